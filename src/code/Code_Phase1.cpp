// The tokenizer: comments, names and keywords, numbers, strings and symbols.
#include "code/Code_Phase1.h"

#include "code/Code_Error.h"
#include "code/Code_Main.h"

#include <cstring>

namespace qx {

namespace {

// Cuts code text into a flat list of tokens, each with a kind, its text and a 1-based position.
// Tokenize skips blanks and comments, then picks the sort of token from its first character. Names
// go through KeywordCode, which falls back to an identifier; symbols are looked up in the
// two-character table before the one-character one. The list ends with an end token on success,
// and the first symbol found in neither table stops the work with an error.
struct Keyword {
    const char *text;
    int32_t code;
};
// Word operators carry the same codes as their symbols (and is &&, begin is {), so later phases
// can't tell the spellings apart.
constexpr Keyword keywords[] = {
    {"begin", TokBegin},
    {"end", TokEndBlock},
    {"if", TokIf},
    {"then", TokThen},
    {"else", TokElse},
    {"while", TokWhile},
    {"do", TokDo},
    {"for", TokFor},
    {"until", TokUntil},
    {"repeat", TokRepeat},
    {"exit", TokExit},
    {"break", TokBreak},
    {"continue", TokContinue},
    {"with", TokWith},
    {"return", TokReturn},
    {"switch", TokSwitch},
    {"case", TokCase},
    {"default", TokDefault},
    {"var", TokVar},
    {"and", OpAnd},
    {"or", OpOr},
    {"not", OpNot},
    {"div", OpDiv},
    {"mod", OpMod},
    {"xor", OpXor},
};
// Each entry must be exactly two characters long, since the lookup compares two characters and
// then advances by two.
constexpr Keyword two_char[] = {
    {":=", TokAssign},
    {"+=", TokAddAssign},
    {"-=", TokSubtractAssign},
    {"*=", TokMultiplyAssign},
    {"/=", TokDivideAssign},
    {"&&", OpAnd},
    {"||", OpOr},
    {"<=", OpLessEqual},
    {"==", OpEqual},
    {"!=", OpNotEqual},
    {"<>", OpNotEqual},
    {">=", OpGreaterEqual},
    {"|=", TokOrAssign},
    {"&=", TokAndAssign},
    {"^=", TokXorAssign},
    {"<<", OpShiftLeft},
    {">>", OpShiftRight},
    {"^^", OpXor},
};
// A single = has the same code as :=, so whether it assigns or compares is settled by the parser
// from where it stands.
constexpr Keyword one_char[] = {
    {"{", TokBegin},     {"}", TokEndBlock}, {"=", TokAssign},    {"(", TokOpen},       {")", TokClose},
    {";", TokSemicolon}, {",", TokComma},    {"[", TokOpenIndex}, {"]", TokCloseIndex}, {".", TokDot},
    {":", TokColon},     {"!", OpNot},       {"<", OpLess},       {">", OpGreater},     {"+", OpAdd},
    {"-", OpSubtract},   {"*", OpMultiply},  {"/", OpDivide},     {"|", OpBitOr},       {"&", OpBitAnd},
    {"^", OpBitXor},     {"~", OpBitNot},
};

// ASCII only: a byte of 128 or above can't be part of a name.
bool IsLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool IsHexDigit(unsigned char c) {
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int32_t KeywordCode(const std::string &word) {
    // The match is case-sensitive, so "If" is an ordinary identifier.
    for (const Keyword &k : keywords)
        if (word == k.text) return k.code;
    return TokIdentifier;
}

} // namespace

bool Tokenize(const CCode &code, std::vector<RToken1> &tokens) {
    CodeErrorFlag = false;
    // Three spaces after the text let every look-ahead stay inside it; p is 0-based here.
    const std::string s = code.text + "   ";
    const size_t n = s.size();
    // Gives 0 past the end, which is neither letter nor digit, so look-ahead needs no bounds check
    // of its own.
    auto at = [&](size_t i) -> unsigned char { return i < n ? (unsigned char)s[i] : 0; };
    tokens.clear();
    size_t p = 0;
    for (;;) {
        RToken1 t;
        // Repeats because blanks and comments can follow each other in any order.
        for (;;) {
            while (p < n && (unsigned char)s[p] <= 32)
                ++p;
            if (p >= n) break;
            if (s[p] == '/' && at(p + 1) == '/') {
                while (p < n && s[p] != '\r' && s[p] != '\n')
                    ++p;
                // Takes one line-end character; the second one of a CR LF pair is skipped as a
                // blank on the next turn.
                if (p < n) ++p;
                continue;
            }
            if (s[p] == '/' && at(p + 1) == '*') {
                // Comments don't nest. An unclosed one stops at n - 1, and adding 2 gives n + 1,
                // so the end tests must use >= and not ==.
                while (p < n - 1 && !(s[p] == '*' && s[p + 1] == '/'))
                    ++p;
                p += 2;
                continue;
            }
            break;
        }
        // Set after skipping, so it points at the token itself. For empty text p is 3 after the
        // padding, and the end token gets position 4.
        t.pos = int32_t(p + 1);
        if (p >= n) {
            t.kind = TokEnd;
            tokens.push_back(std::move(t));
            return true;
        }
        unsigned char c = (unsigned char)s[p];
        if (IsLetter(c)) {
            size_t start = p;
            while (p < n && (IsLetter(at(p)) || IsDigit(at(p))))
                ++p;
            t.text = s.substr(start, p - start);
            t.kind = KeywordCode(t.text);
        } else if (IsDigit(c) || c == '$' || (c == '.' && IsDigit(at(p + 1)))) {
            size_t start = p;
            if (c == '$') {
                ++p;
                while (p < n && IsHexDigit(at(p)))
                    ++p;
            } else {
                // No sign or exponent belongs to a number: -5 is two tokens, and 1e5 is the number
                // 1 followed by the name e5.
                while (p < n && (IsDigit(at(p)) || at(p) == '.'))
                    ++p;
            }
            t.text = s.substr(start, p - start);
            t.kind = TokNumber;
        } else if (c == '"' || c == '\'') {
            // The string runs to the next quote of the same sort, so the other sort may stand
            // inside it. There are no escapes; a backslash is an ordinary character.
            size_t start = ++p;
            while (p < n && (unsigned char)s[p] != c)
                ++p;
            t.text = s.substr(start, p - start);
            if (p < n) ++p;
            t.kind = TokString;
        } else {
            t.kind = TokBad;
            // Longer symbols go first, or <= would be read as < and =. The text <<= gives << and
            // then =.
            for (const Keyword &k : two_char)
                if (s[p] == k.text[0] && at(p + 1) == (unsigned char)k.text[1]) {
                    t.kind = k.code;
                    t.text = k.text;
                    p += 2;
                    break;
                }
            if (t.kind == TokBad)
                for (const Keyword &k : one_char)
                    if (s[p] == k.text[0]) {
                        t.kind = k.code;
                        t.text = k.text;
                        p += 1;
                        break;
                    }
            if (t.kind == TokBad) {
                code.Error(t.pos, "Unexpected symbol.");
                // The list now ends with the bad token and has no end token, so it must not be
                // passed on to the parser.
                tokens.push_back(std::move(t));
                return false;
            }
        }
        tokens.push_back(std::move(t));
    }
}

} // namespace qx
