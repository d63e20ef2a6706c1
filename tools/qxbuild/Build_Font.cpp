// Rendering a typeface into a font's glyph table and coverage atlas: the player's own rendering, so
// that a project font and a font the game adds at run time look the same.
#include "Build_Font.h"

namespace qx {

std::string RenderFontAtlas(CFont &f) {
    const std::string name = f.name;
    if (!f.RenderSystemFont(name, f.size, f.bold, f.italic, f.first, f.last))
        return "no typeface found for \"" + name + "\"";
    return {};
}

} // namespace qx
