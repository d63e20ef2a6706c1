// Loading and checking a project with the builder and the compiler, and indexing its names.
#include "Ls_Project.h"

#include "Ls_Text.h"

#include "Build_Check.h"
#include "Build_JsonText.h"
#include "Build_Project.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Code_Phase1.h"
#include "platform/Platform_Files.h"
#include "platform/Platform_Text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace qx {

namespace fs = std::filesystem;

namespace {

const char *const ResourceLists[] = {"sounds", "sprites",   "backgrounds", "paths", "scripts",
                                     "fonts",  "timelines", "objects",     "rooms"};

// Walks a builder's field path ("objects[obj_ball].events.step[0].code") through the document:
// the deepest value it reaches.
const ProjectJson *FollowField(const ProjectJson &root, const std::string &field) {
    const ProjectJson *at = &root;
    size_t i = 0;
    while (i < field.size()) {
        if (field[i] == '.') {
            ++i;
            continue;
        }
        if (field[i] == '[') {
            const size_t close = field.find(']', i);
            if (close == std::string::npos) break;
            const std::string inner = field.substr(i + 1, close - i - 1);
            i = close + 1;
            if (!at->is_array()) break;
            const ProjectJson *next = nullptr;
            for (const ProjectJson &e : *at) // a resource by its name
                if (e.is_object() && e.contains("name") && e["name"].is_string() && e["name"] == inner)
                    next = &e;
            if (!next && !inner.empty() && inner.find_first_not_of("0123456789") == std::string::npos &&
                std::stoul(inner) < at->size())
                next = &(*at)[std::stoul(inner)];
            if (!next) break;
            at = next;
            continue;
        }
        size_t stop = field.find_first_of(".[", i);
        if (stop == std::string::npos) stop = field.size();
        const std::string key = field.substr(i, stop - i);
        i = stop;
        if (!at->is_object()) break;
        auto it = at->find(key);
        if (it == at->end()) break;
        at = &*it;
    }
    return at;
}

// The end of the JSON value or name starting at offset (a string with its quotes, else a word).
uint32_t ValueEnd(const std::string &t, uint32_t offset) {
    size_t p = offset;
    if (p < t.size() && t[p] == '"') {
        for (++p; p < t.size() && t[p] != '"'; ++p)
            if (t[p] == '\\') ++p;
        return uint32_t(std::min(p + 1, t.size()));
    }
    while (p < t.size() && t[p] != ',' && t[p] != '}' && t[p] != ']' && t[p] != '\n' && t[p] != '\r')
        ++p;
    return uint32_t(p);
}

} // namespace

LsProject::LsProject(std::string root) : root_(std::move(root)) {
    std::error_code ec;
    lone_ = fs::path(root_).extension() == ".qxs" && !fs::is_directory(root_, ec);
    dir_ = lone_ ? fs::path(root_).parent_path().string() : root_;
}

std::string LsProject::Absolute(const std::string &relative) const {
    fs::path p(relative);
    return (p.is_absolute() ? p : fs::path(dir_) / p).lexically_normal().string();
}

void LsProject::SetDocument(const std::string &path, std::string text, int64_t version) {
    documents_[path] = std::move(text);
    versions_[path] = version;
    dirty_ = true;
}

int64_t LsProject::Version(const std::string &path) const {
    auto it = versions_.find(path);
    return it == versions_.end() ? -1 : it->second;
}

void LsProject::CloseDocument(const std::string &path) {
    versions_.erase(path);
    if (documents_.erase(path)) dirty_ = true;
}

std::string LsProject::Text(const std::string &path) const {
    if (auto it = documents_.find(path); it != documents_.end()) return it->second;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) return {};
    return std::string(bytes.begin(), bytes.end());
}

bool LsProject::Contains(const std::string &path) const {
    if (lone_) return path == Absolute(root_);
    const std::string d = fs::path(dir_).lexically_normal().string();
    return path.rfind(d + "/", 0) == 0;
}

void LsProject::Refresh() {
    if (!dirty_) return;
    dirty_ = false;
    unpublished_ = true;
    Load();
}

const LsResource *LsProject::FindResource(const std::string &name) const {
    auto it = resource_index_.find(name);
    return it == resource_index_.end() ? nullptr : &resources_[it->second];
}

std::vector<LsPlace> LsProject::Uses(const std::string &name) const {
    auto it = uses_.find(name);
    return it == uses_.end() ? std::vector<LsPlace>() : it->second;
}

void LsProject::Load() {
    // Files that had messages are listed again, so that an editor clears what was fixed.
    std::map<std::string, std::vector<LsDiagnostic>> next;
    for (const auto &[path, list] : diagnostics_)
        if (!list.empty()) next[path];
    auto add = [&](const std::string &path, uint32_t offset, uint32_t end, const std::string &message) {
        next[path].push_back(LsDiagnostic{offset, std::max(end, offset), message});
    };

    LoadOptions options;
    ProjectSources sources;
    options.sources = &sources;
    options.read_file = [this](const std::string &path, std::vector<uint8_t> &bytes) {
        const std::string abs = Absolute(path);
        if (auto it = documents_.find(abs); it != documents_.end()) {
            bytes.assign(it->second.begin(), it->second.end());
            return true;
        }
        return ReadWholeFile(path, bytes);
    };
    const std::string game_json = lone_ ? std::string() : Absolute("game.json");
    const std::string json_text = lone_ ? std::string() : Text(game_json);
    GameData g;
    bool loaded = false;
    try {
        LoadProject(root_, g, options);
        loaded = true;
    } catch (const BuildError &e) {
        // A fault of game.json stands at the value its field names (or at its line and column);
        // a fault of another file at the line it names, else at its start.
        const std::string file =
            lone_ ? Absolute(root_) : Absolute(e.file == "game.json" ? "game.json" : e.file);
        const std::string text = Text(file);
        uint32_t at = 0;
        int line = 0, column = 0;
        if (std::sscanf(e.field.c_str(), "line %d, column %d", &line, &column) == 2) {
            at = uint32_t(OffsetAt(text, LsPosition{line - 1, column - 1}));
        } else if (size_t l = e.message.rfind("(line "); l != std::string::npos) {
            at = uint32_t(OffsetAt(text, LsPosition{std::atoi(e.message.c_str() + l + 6) - 1, 0}));
        } else if (file == game_json) {
            try {
                const ProjectJson root = ProjectJson::parse(text);
                JsonPositions positions;
                positions.Scan(std::vector<uint8_t>(text.begin(), text.end()), root);
                const ProjectJson *node = FollowField(root, e.field);
                positions.Value(*node, at);
            } catch (const std::exception &) {
            }
        }
        add(file, at, ValueEnd(text, at), e.field + ": " + e.message);
    }
    if (loaded) {
        for (const CodeProblem &p : CheckProjectCode(g, sources)) {
            const std::string file = Absolute(p.position.file.empty() ? "game.json" : p.position.file);
            const std::string text = Text(file);
            size_t end = p.position.offset;
            while (end < text.size() && IsNameChar(static_cast<unsigned char>(text[end])))
                ++end;
            if (end == p.position.offset && end < text.size()) ++end;
            add(file, p.position.offset, uint32_t(end), p.message + " (in " + p.where + ")");
        }
        IndexCode(sources);
    }
    if (!lone_) IndexGameJson(json_text, loaded);
    diagnostics_ = std::move(next);
}

void LsProject::IndexGameJson(const std::string &text, bool uses) {
    ProjectJson root;
    try {
        root = ProjectJson::parse(text);
    } catch (const std::exception &) {
        return; // keep what the last good text gave
    }
    JsonPositions positions;
    positions.Scan(std::vector<uint8_t>(text.begin(), text.end()), root);
    resources_.clear();
    resource_index_.clear();
    const std::string game_json = Absolute("game.json");
    if (!root.is_object()) return;
    for (const char *list : ResourceLists) {
        auto it = root.find(list);
        if (it == root.end() || !it->is_array()) continue;
        for (size_t i = 0; i < it->size(); ++i) {
            const ProjectJson &e = (*it)[i];
            if (!e.is_object() || !e.contains("name") || !e["name"].is_string()) continue;
            LsResource r;
            r.name = e["name"].get<std::string>();
            r.kind = list;
            r.index = int32_t(i);
            uint32_t at = 0;
            positions.Value(e["name"], at);
            r.place = LsPlace{game_json, at, ValueEnd(text, at)};
            if (std::string(list) == "scripts" && e.contains("file") && e["file"].is_string())
                r.file = Absolute(e["file"].get<std::string>());
            resource_index_.emplace(r.name, resources_.size());
            resources_.push_back(std::move(r));
        }
    }
    if (!uses) return;
    // Names given as string values (references between resources).
    // References stand a few levels deep; deeper values are not walked.
    std::function<void(const ProjectJson &, int)> walk = [&](const ProjectJson &v, int depth) {
        if (v.is_string()) {
            const std::string s = v.get<std::string>();
            if (resource_index_.count(s)) {
                uint32_t at = 0;
                if (positions.Value(v, at))
                    uses_[s].push_back(LsPlace{game_json, at + 1, uint32_t(at + 1 + s.size())});
            }
        } else if (v.is_structured() && depth < 64) {
            for (const ProjectJson &c : v)
                walk(c, depth + 1);
        }
    };
    walk(root, 0);
}

void LsProject::IndexCode(const ProjectSources &sources) {
    uses_.clear();
    std::set<std::pair<std::string, uint32_t>> done; // a file's text is indexed once
    for (const auto &[key, origin] : sources.origins) {
        if (origin.form == TextOrigin::Form::JsonNumber || !done.emplace(origin.file, origin.offset).second)
            continue;
        const std::vector<uint32_t> chars = sources.Characters(origin);
        auto f = sources.files.find(origin.file);
        if (f == sources.files.end()) continue;
        // One byte per character, as the compiler reads it: characters outside ASCII are never
        // part of a name, so any such byte stands for them.
        const std::vector<uint8_t> &bytes = f->second;
        std::string text;
        text.reserve(chars.size());
        for (uint32_t at : chars) {
            uint8_t c = bytes[at];
            if (origin.form == TextOrigin::Form::JsonString && c == '\\' && at + 1 < bytes.size()) {
                const uint8_t e = bytes[at + 1];
                c = e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e == 'u' ? 0x80 : e;
            }
            text += char(c >= 0x80 ? 0x80 : c);
        }
        CCode code(text, false);
        std::vector<RToken1> tokens;
        Tokenize(code, tokens);
        CodeErrorFlag = false;
        const std::string path = Absolute(origin.file);
        for (const RToken1 &t : tokens) {
            if (t.kind != TokIdentifier || t.pos < 1 || size_t(t.pos) > chars.size()) continue;
            const uint32_t at = chars[size_t(t.pos) - 1];
            uses_[t.text].push_back(LsPlace{path, at, uint32_t(at + t.text.size())});
        }
    }
}

} // namespace qx
