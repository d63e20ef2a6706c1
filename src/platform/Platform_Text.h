// Text at the edges: game text is Windows-1252 bytes, the host speaks UTF-8.
#pragma once
#include <optional>
#include <string>

namespace qx {

std::string Cp1252ToUtf8(const std::string &text);
// Empty optional when the text holds a character that Windows-1252 cannot represent or is not UTF-8.
std::optional<std::string> Utf8ToCp1252(const std::string &text);

} // namespace qx
