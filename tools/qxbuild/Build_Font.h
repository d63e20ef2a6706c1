// Font atlases for the builder: a typeface rendered with FreeType into the glyph table and atlas.
#pragma once
#include "graphics/Font_Class.h"

#include <string>

namespace qx {

// Fills f's glyph table and atlas from its name, size, bold, italic, first and last (0 <= first <=
// last <= 255). Codes outside first..last get zeros. Returns an error text, or an empty string.
std::string RenderFontAtlas(CFont &f);

} // namespace qx
