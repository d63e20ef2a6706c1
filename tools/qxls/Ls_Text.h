// Text positions as the protocol counts them (lines and UTF-16 code units), file URIs and words.
#pragma once
#include <cstdint>
#include <string>

namespace qx {

struct LsPosition {
    int32_t line = 0, character = 0;
};

// The position of a byte offset of UTF-8 text; CR LF, LF and a lone CR each end a line.
LsPosition PositionAt(const std::string &text, size_t offset);
// The byte offset of a position (clamped to its line and to the text).
size_t OffsetAt(const std::string &text, LsPosition pos);

std::string UriToPath(const std::string &uri);
std::string PathToUri(const std::string &path);

inline bool IsNameChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}
// The name (letters, digits, underscores, not starting with a digit) around offset; empty when none.
std::string WordAt(const std::string &text, size_t offset, size_t *start = nullptr, size_t *end = nullptr);

} // namespace qx
