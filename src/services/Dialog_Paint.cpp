// Pixels, rectangles, pictures and text drawn into dialog pictures.
#include "services/Dialog_Paint.h"

#include <algorithm>

namespace qx::dialog {

void Put(CBitmap32 &dst, int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= dst.width || y >= dst.height) return;
    // Pixels lie row after row without padding, four bytes each in the order blue, green, red and
    // a fourth byte set to 255. In a picture 10 wide, the pixel (3, 2) starts at byte (2 * 10 + 3)
    // * 4 = 92.
    uint8_t *p = &dst.pixels[(size_t(y) * size_t(dst.width) + size_t(x)) * 4];
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
    p[3] = 255;
}

void Fill(CBitmap32 &dst, int x0, int y0, int w, int h, Rgb c) {
    // The loop bounds are already clipped, so a rectangle far larger than the picture costs only
    // its visible part, and a zero or negative size draws nothing.
    for (int y = std::max(0, y0); y < std::min(dst.height, y0 + h); ++y)
        for (int x = std::max(0, x0); x < std::min(dst.width, x0 + w); ++x)
            Put(dst, x, y, c);
}

void Outline(CBitmap32 &dst, int x0, int y0, int w, int h, int thickness, Rgb c) {
    Fill(dst, x0, y0, w, thickness, c);
    // The four strips overlap in the corners, which does not show because Fill writes opaque
    // pixels.
    Fill(dst, x0, y0 + h - thickness, w, thickness, c);
    Fill(dst, x0, y0, thickness, h, c);
    Fill(dst, x0 + w - thickness, y0, thickness, h, c);
}

void Stretch(CBitmap32 &dst, const CBitmap32 &src, int x0, int y0, int w, int h, bool masked) {
    if (!src.HasPixels() || w <= 0 || h <= 0) return;
    // The mask colour is the first pixel of the last row. HasPixels must be checked first, since
    // an empty picture has no such row.
    const uint8_t *key = &src.pixels[size_t(src.height - 1) * size_t(src.width) * 4];
    for (int y = std::max(0, y0); y < std::min(dst.height, y0 + h); ++y) {
        // Picks the nearest source row, rounding down. With 4 source rows stretched to 10, row 7
        // reads 7 * 4 / 10 = 2. Because y - y0 stays below h, the result stays below src.height.
        // The offset counts from the unclipped top, so a picture hanging over the edge keeps its
        // scale.
        const int sy = int(int64_t(y - y0) * src.height / h);
        for (int x = std::max(0, x0); x < std::min(dst.width, x0 + w); ++x) {
            const int sx = int(int64_t(x - x0) * src.width / w);
            const uint8_t *s = &src.pixels[(size_t(sy) * size_t(src.width) + size_t(sx)) * 4];
            if (masked && s[0] == key[0] && s[1] == key[1] && s[2] == key[2]) continue;
            Put(dst, x, y, Rgb{s[2], s[1], s[0]});
        }
    }
}

int TextWidth(const FontFace *face, const std::string &text) {
    if (!face) return 0;
    int w = 0;
    GlyphBitmap g;
    // Adds up the same advances by which DrawLine moves its pen, and like it gives no width to a
    // character without a glyph.
    for (unsigned char ch : text)
        if (face->Glyph(ch, g)) w += g.advance;
    return w;
}

void DrawLine(CBitmap32 &dst, const FontFace *face, const std::string &text, int x, int y, Rgb color,
              int clip_left, int clip_right) {
    if (!face) return;
    const int baseline = y + face->Ascent();
    GlyphBitmap g;
    for (unsigned char ch : text) {
        if (x >= std::min(clip_right, dst.width)) break;
        if (!face->Glyph(ch, g)) continue;
        for (int gy = 0; gy < g.height; ++gy)
            for (int gx = 0; gx < g.width; ++gx) {
                // The glyph's top counts upwards from the baseline while picture rows count
                // downwards, hence the subtraction.
                const int dx = x + g.left + gx, dy = baseline - g.top + gy;
                if (dx < std::max(0, clip_left) || dx >= std::min(clip_right, dst.width) || dy < 0 ||
                    dy >= dst.height)
                    continue;
                const unsigned a = g.coverage[size_t(gy * g.width + gx)];
                uint8_t *d = &dst.pixels[(size_t(dy) * size_t(dst.width) + size_t(dx)) * 4];
                // Blends by coverage: 0 keeps the old value, 255 replaces it. An old value of 200
                // under colour 0 at coverage 51 becomes 200 * 204 / 255 = 160. The fourth byte is
                // left as it was.
                d[0] = uint8_t((d[0] * (255 - a) + color.b * a) / 255);
                d[1] = uint8_t((d[1] * (255 - a) + color.g * a) / 255);
                d[2] = uint8_t((d[2] * (255 - a) + color.r * a) / 255);
            }
        x += g.advance;
    }
}

} // namespace qx::dialog
