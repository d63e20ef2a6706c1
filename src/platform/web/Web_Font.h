// Typefaces in the browser build: the page carries the Liberation fonts (metric-compatible with
// the common Windows faces) in the player's file system, and a name picks among them as the
// desktop's font configuration aliases it.
#pragma once
#include <string>

namespace qx::web {

// The font file for a face name and style; is_bold and is_italic tell the style the file has.
std::string MatchFontFile(const std::string &name, bool bold, bool italic, bool &is_bold, bool &is_italic);

// The folder the fonts are found in.
constexpr const char *FontFolder = "/usr/share/fonts/truetype/liberation/";

} // namespace qx::web
