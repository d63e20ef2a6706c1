// Positions, URIs and words of documents.
#include "Ls_Text.h"

namespace qx {

// Columns count UTF-16 units, the protocol's default: a four-byte UTF-8 character counts 2,
// shorter ones 1, continuation bytes nothing. In "é😀x" the x is at byte 6 and character 3. An
// offset past the end is taken as the end.
LsPosition PositionAt(const std::string &t, size_t offset) {
    LsPosition p;
    if (offset > t.size()) offset = t.size();
    for (size_t i = 0; i < offset; ++i) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (c == '\n' || (c == '\r' && (i + 1 >= t.size() || t[i + 1] != '\n'))) {
            ++p.line;
            p.character = 0;
        } else if (c == '\r') {
            // the CR of a CR LF counts with the LF
        } else if ((c & 0xC0) != 0x80) {
            p.character += c >= 0xF0 ? 2 : 1;
        }
    }
    return p;
}

// The inverse of PositionAt. A line past the end gives the size of the text, and a character past
// its line stops at the line break. In valid UTF-8 the result does not fall inside a character.
size_t OffsetAt(const std::string &t, LsPosition pos) {
    size_t i = 0;
    for (int32_t line = 0; line < pos.line && i < t.size(); ++i) {
        if (t[i] == '\n' || (t[i] == '\r' && (i + 1 >= t.size() || t[i + 1] != '\n'))) ++line;
    }
    int32_t units = 0;
    while (i < t.size() && units < pos.character && t[i] != '\n' && t[i] != '\r') {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        units += c >= 0xF0 ? 2 : 1;
        ++i;
        while (i < t.size() && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80)
            ++i;
    }
    return i;
}

std::string UriToPath(const std::string &uri) {
    std::string s = uri.rfind("file://", 0) == 0 ? uri.substr(7) : uri;
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        auto hex = [](char c) {
            return c >= '0' && c <= '9'                     ? c - '0'
                   : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10
                                                            : -1;
        };
        // %20 becomes a space; a percent sign without two hex digits after it is kept as it
        // stands.
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += char(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string PathToUri(const std::string &path) {
    std::string out = "file://";
    const char *digits = "0123456789ABCDEF";
    // unsigned char keeps the shift by 4 within 0 to 15 for bytes above 127.
    for (unsigned char c : path) {
        if (IsNameChar(c) || c == '/' || c == '.' || c == '-' || c == '~')
            out += char(c);
        else
            out += std::string("%") + digits[c >> 4] + digits[c & 15];
    }
    return out;
}

std::string WordAt(const std::string &t, size_t offset, size_t *start, size_t *end) {
    if (offset > t.size()) offset = t.size();
    size_t b = offset, e = offset;
    while (b > 0 && IsNameChar(static_cast<unsigned char>(t[b - 1])))
        --b;
    while (e < t.size() && IsNameChar(static_cast<unsigned char>(t[e])))
        ++e;
    // A name does not start with a digit (a number is no name).
    while (b < e && t[b] >= '0' && t[b] <= '9') {
        // The cursor is at or within the digits, so it is on a number. In "2abc" with the cursor
        // at the end, the 2 is passed and the word is "abc".
        if (b == offset) return "";
        ++b;
    }
    if (start) *start = b;
    if (end) *end = e;
    return t.substr(b, e - b);
}

} // namespace qx
