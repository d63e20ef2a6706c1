// Rendering a typeface into a font's glyph table and coverage atlas.
#include "Build_Font.h"

#include "platform/Platform_Font.h"

#include <algorithm>

namespace qx {

std::string RenderFontAtlas(CFont &f) {
    std::unique_ptr<FontFace> face = FontFace::Open(f.name, f.size, f.bold, f.italic);
    if (!face) return "no typeface found for \"" + f.name + "\"";
    f.glyphs = {};
    const int h = std::max(1, face->LineHeight());
    const int ascent = face->Ascent();

    std::vector<GlyphBitmap> images(256);
    std::vector<bool> rendered(256, false);
    for (int c = f.first; c <= f.last; ++c) {
        rendered[size_t(c)] = face->Glyph(uint8_t(c), images[size_t(c)]);
        RGlyph &g = f.glyphs[size_t(c)];
        const GlyphBitmap &gb = images[size_t(c)];
        // Leading bearing, black box and advance: the cell holds the black box plus one column.
        g.w = (rendered[size_t(c)] ? gb.width : 0) + 1;
        g.h = h;
        g.shift = rendered[size_t(c)] ? gb.advance : 0;
        g.offset = rendered[size_t(c)] ? gb.left : 0;
    }

    // Rows of cells; the atlas width doubles from 128 until the rows fit in a square or wider atlas.
    int width = 128, height = 0;
    for (;;) {
        int x = 0, y = 0;
        for (int c = f.first; c <= f.last; ++c) {
            RGlyph &g = f.glyphs[size_t(c)];
            if (x > 0 && x + g.w >= width) {
                x = 0;
                y += h + 1;
            }
            g.x = x;
            g.y = y;
            x += g.w + 1;
        }
        height = y + h + 1;
        if (height <= width) break;
        width *= 2;
    }

    f.texture_width = width;
    f.texture_height = height;
    f.texture.assign(size_t(width) * size_t(height), 0);
    for (int c = f.first; c <= f.last; ++c) {
        if (!rendered[size_t(c)]) continue;
        const RGlyph &g = f.glyphs[size_t(c)];
        const GlyphBitmap &gb = images[size_t(c)];
        // The black box starts at the cell's left; the baseline lies ascent rows below its top.
        const int top = g.y + ascent - gb.top;
        for (int row = 0; row < gb.height; ++row) {
            const int ty = top + row;
            if (ty < g.y || ty >= g.y + g.h || ty >= height) continue;
            for (int col = 0; col < gb.width; ++col) {
                const int tx = g.x + col;
                if (tx >= width) continue;
                f.texture[size_t(ty) * size_t(width) + size_t(tx)] =
                    gb.coverage[size_t(row) * size_t(gb.width) + size_t(col)];
            }
        }
    }
    return {};
}

} // namespace qx
