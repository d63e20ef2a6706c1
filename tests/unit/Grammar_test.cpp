// The TextMate grammar of .qxs code: current with the registry, and scoping a few snippets as an
// editor would (a small matcher over its patterns, line by line).
#include "Doc_Grammar.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>
#include <utility>
#include <vector>

namespace qx {
namespace {

using Json = nlohmann::json;

struct Pattern {
    std::string scope;
    std::regex match, begin, end;
    bool block = false;
};

// The scope of each piece of text, as TextMate assigns it: at each place the pattern whose match
// starts first (the earlier one on a tie); a begin/end pattern holds until its end, across lines.
std::vector<std::pair<std::string, std::string>> Scopes(const Json &grammar, const std::string &text) {
    std::vector<Pattern> patterns;
    for (const Json &p : grammar["patterns"]) {
        Pattern q;
        q.scope = p["name"];
        if (p.contains("match")) {
            q.match = std::regex(p["match"].get<std::string>());
        } else {
            q.block = true;
            q.begin = std::regex(p["begin"].get<std::string>());
            q.end = std::regex(p["end"].get<std::string>());
        }
        patterns.push_back(std::move(q));
    }
    std::vector<std::pair<std::string, std::string>> out;
    const Pattern *open = nullptr;
    size_t line_start = 0;
    while (line_start <= text.size()) {
        size_t line_end = text.find('\n', line_start);
        if (line_end == std::string::npos) line_end = text.size();
        const std::string line = text.substr(line_start, line_end - line_start);
        size_t pos = 0;
        while (pos < line.size()) {
            const auto flags =
                pos > 0 ? std::regex_constants::match_prev_avail : std::regex_constants::match_default;
            std::smatch m;
            if (open) {
                if (std::regex_search(line.cbegin() + long(pos), line.cend(), m, open->end, flags)) {
                    const size_t stop = pos + size_t(m.position(0) + m.length(0));
                    out.emplace_back(line.substr(pos, stop - pos), open->scope);
                    pos = stop;
                    open = nullptr;
                } else {
                    out.emplace_back(line.substr(pos), open->scope);
                    pos = line.size();
                }
                continue;
            }
            const Pattern *best = nullptr;
            std::smatch best_m;
            for (const Pattern &p : patterns) {
                if (std::regex_search(line.cbegin() + long(pos), line.cend(), m, p.block ? p.begin : p.match,
                                      flags) &&
                    (!best || m.position(0) < best_m.position(0))) {
                    best = &p;
                    best_m = m;
                }
            }
            if (!best) break;
            const size_t at = pos + size_t(best_m.position(0));
            if (at > pos) out.emplace_back(line.substr(pos, at - pos), "");
            out.emplace_back(best_m.str(0), best->scope);
            pos = at + size_t(best_m.length(0));
            if (best->block) open = best;
        }
        line_start = line_end + 1;
    }
    return out;
}

// The scope given to the first piece that is exactly this text.
std::string ScopeOf(const std::vector<std::pair<std::string, std::string>> &pieces, const std::string &text) {
    for (const auto &[t, scope] : pieces)
        if (t == text) return scope;
    return "(no such piece)";
}

TEST(Grammar, CommittedGrammarIsCurrent) {
    std::ifstream f(std::string(QX_SOURCE_DIR) + "/editors/vscode/syntaxes/qxs.tmLanguage.json",
                    std::ios::binary);
    const std::string committed((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Regenerate with: build/qxdoc --grammar > editors/vscode/syntaxes/qxs.tmLanguage.json
    EXPECT_TRUE(committed == QxsGrammar()) << "the grammar is not what qxdoc --grammar writes now";
}

TEST(Grammar, ScopesSnippets) {
    const Json g = Json::parse(QxsGrammar());
    auto p = Scopes(g, "draw_sprite_ext(spr, 0, x, y, 1, 1, 0, c_white, 1); // done");
    EXPECT_EQ(ScopeOf(p, "draw_sprite_ext"), "support.function.builtin.qxs");
    EXPECT_EQ(ScopeOf(p, "x"), "variable.language.builtin.qxs");
    EXPECT_EQ(ScopeOf(p, "c_white"), "support.constant.builtin.qxs");
    EXPECT_EQ(ScopeOf(p, "0"), "constant.numeric.qxs");
    EXPECT_EQ(ScopeOf(p, "// done"), "comment.line.double-slash.qxs");

    p = Scopes(g, "var s; s = \"it's\" + 'say \"hi\"';");
    EXPECT_EQ(ScopeOf(p, "var"), "storage.type.var.qxs");
    EXPECT_EQ(ScopeOf(p, "it's\""), "string.quoted.double.qxs");
    EXPECT_EQ(ScopeOf(p, "say \"hi\"'"), "string.quoted.single.qxs");

    p = Scopes(g, "if (a <> $1F and not b) { exit } /* two\nlines */ score += 1.5");
    EXPECT_EQ(ScopeOf(p, "if"), "keyword.control.qxs");
    EXPECT_EQ(ScopeOf(p, "<>"), "keyword.operator.qxs");
    EXPECT_EQ(ScopeOf(p, "$1F"), "constant.numeric.hex.qxs");
    EXPECT_EQ(ScopeOf(p, "and"), "keyword.operator.word.qxs");
    EXPECT_EQ(ScopeOf(p, "exit"), "keyword.control.qxs");
    EXPECT_EQ(ScopeOf(p, " two"), "comment.block.qxs");
    EXPECT_EQ(ScopeOf(p, "lines */"), "comment.block.qxs");
    EXPECT_EQ(ScopeOf(p, "score"), "variable.language.builtin.qxs");
    EXPECT_EQ(ScopeOf(p, "1.5"), "constant.numeric.qxs");

    // A name that only contains a built-in one, or a function's name without a call, is not one.
    p = Scopes(g, "my_draw_sprite(1); d = draw_sprite;");
    EXPECT_EQ(ScopeOf(p, "my_draw_sprite"), "");
    for (const auto &[text, scope] : p)
        EXPECT_NE(scope, "support.function.builtin.qxs") << text;
}

} // namespace
} // namespace qx
