// The font record, fonts rendered from system fonts and made from sprites, their textures and metrics.
#include "graphics/Font_Class.h"

#include "code/Code_Limits.h"
#include "graphics/Graphics_Bitmap32.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Sprite_Class.h"
#include "platform/Platform_Font.h"
#include "runner/Support_Stream.h"

#include <algorithm>
#include <memory>

namespace qx {

namespace {
// Builds fonts in three ways: from a saved record, by rendering a system font into one coverage
// atlas, or from the frames of a sprite. The first two keep the atlas in memory, and CreateTexture
// turns it into a device texture as a separate step. Sprite fonts have metrics only and never get
// a texture of their own. The texture is known by its number plus its device handle, and Texture
// checks both before the number is used. Text measuring needs just the glyph table, so it works
// without a device.
constexpr int32_t FontVersion = 540;
constexpr int32_t FirstAtlasWidth = 128;
} // namespace

void CFont::Clear() {
    // Before the reset, which overwrites the number and handle needed to free the texture.
    FreeTexture();
    *this = CFont();
}

bool CFont::LoadFromStream(CStream &s) {
    Clear();
    if (s.ReadInt() != FontVersion) return false;
    name = s.ReadString();
    size = s.ReadInt();
    bold = s.ReadBool();
    italic = s.ReadBool();
    first = s.ReadInt();
    last = s.ReadInt();
    // The record holds all 256 glyphs, whatever first and last say.
    for (RGlyph &g : glyphs) {
        g.x = s.ReadInt();
        g.y = s.ReadInt();
        g.w = s.ReadInt();
        g.h = s.ReadInt();
        g.shift = s.ReadInt();
        g.offset = s.ReadInt();
    }
    texture_width = s.ReadInt();
    texture_height = s.ReadInt();
    texture = std::move(s.ReadCompressed()->Bytes());
    // The atlas must hold exactly its texels; a mismatch is damaged data.
    if (texture_width < 0 || texture_height < 0 ||
        uint64_t(texture_width) * uint64_t(texture_height) != texture.size())
        throw StreamError("Font texture does not match its size");
    return true;
}

void CFont::SaveToStream(CStream &s) const {
    s.WriteInt(FontVersion);
    s.WriteString(name);
    s.WriteInt(size);
    s.WriteBool(bold);
    s.WriteBool(italic);
    s.WriteInt(first);
    s.WriteInt(last);
    for (const RGlyph &g : glyphs) {
        s.WriteInt(g.x);
        s.WriteInt(g.y);
        s.WriteInt(g.w);
        s.WriteInt(g.h);
        s.WriteInt(g.shift);
        s.WriteInt(g.offset);
    }
    s.WriteInt(texture_width);
    s.WriteInt(texture_height);
    s.WriteCompressed(texture);
}

bool CFont::RenderSystemFont(const std::string &fontname, int32_t points, bool is_bold, bool is_italic,
                             int32_t first_code, int32_t last_code) {
    name = fontname;
    size = points;
    bold = is_bold;
    italic = is_italic;
    // Both ends are limited because each code directly indexes tables of 256 entries. If first
    // ends up above last, the loops below do nothing.
    first = std::max(0, first_code);
    last = std::min(255, last_code);
    sprite = -1;
    glyphs = {};
    texture_width = texture_height = 0;
    texture.clear();
    std::unique_ptr<FontFace> face = FontFace::Open(fontname, points, is_bold, is_italic);
    if (!face) return false;

    // The cell of a glyph holds its black box plus one column; the pen advances by the glyph's
    // advance, and the black box starts at the leading bearing from the pen.
    const int32_t h = std::max(1, face->LineHeight());
    const int32_t ascent = face->Ascent();
    std::vector<GlyphBitmap> images(256);
    std::array<bool, 256> rendered{};
    for (int32_t c = first; c <= last; ++c) {
        GlyphBitmap &gb = images[size_t(c)];
        rendered[size_t(c)] = face->Glyph(uint8_t(c), gb);
        RGlyph &g = glyphs[size_t(c)];
        // A code that can't be rendered still gets a cell one column wide, but with no advance, so
        // it takes no room in text.
        g.w = (rendered[size_t(c)] ? gb.width : 0) + 1;
        g.h = h;
        g.shift = rendered[size_t(c)] ? gb.advance : 0;
        g.offset = rendered[size_t(c)] ? gb.left : 0;
    }

    // Rows of cells, one pixel apart; the atlas width doubles until the rows fit in a square or wider
    // atlas.
    int32_t width = FirstAtlasWidth, height = 0;
    // Each pass lays out all cells afresh for the present width. With h = 20 a row takes 21, so
    // six rows need 126 and fit in 128; a seventh makes 147 and the width becomes 256.
    for (;;) {
        int32_t x = 0, y = 0;
        for (int32_t c = first; c <= last; ++c) {
            RGlyph &g = glyphs[size_t(c)];
            // The x > 0 test keeps a cell wider than the atlas from opening a new row while its
            // own is still empty.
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
        if (width > MaxImageSide) return false; // glyphs too large for any texture
    }

    if (!ImageSizeAllowed(width, height)) return false;
    texture_width = width;
    texture_height = height;
    texture.assign(size_t(width) * size_t(height), 0);
    for (int32_t c = first; c <= last; ++c) {
        // The cell stays at zero coverage.
        if (!rendered[size_t(c)]) continue;
        const RGlyph &g = glyphs[size_t(c)];
        const GlyphBitmap &gb = images[size_t(c)];
        // The glyph's top lies at the cell's top, its baseline ascent rows below.
        const int32_t top = g.y + ascent - gb.top;
        for (int32_t row = 0; row < gb.height; ++row) {
            const int32_t ty = top + row;
            // Rows outside the glyph's own cell are dropped, so a tall glyph can't write into the
            // cells above or below.
            if (ty < g.y || ty >= g.y + g.h || ty >= height) continue;
            for (int32_t col = 0; col < gb.width; ++col) {
                const int32_t tx = g.x + col;
                // Cuts off a glyph that is wider than the whole atlas, which would otherwise run
                // on into the next row.
                if (tx >= width) continue;
                texture[size_t(ty) * size_t(width) + size_t(tx)] =
                    gb.coverage[size_t(row) * size_t(gb.width) + size_t(col)];
            }
        }
    }
    return true;
}

void CFont::CreateFromSystemFont(const std::string &fontname, int32_t points, bool is_bold, bool is_italic,
                                 int32_t first_code, int32_t last_code) {
    Clear();
    RenderSystemFont(fontname, points, is_bold, is_italic, first_code, last_code);
    CreateTexture();
}

void CFont::CreateFromSprite(const CSprite *spr, int32_t sprite_index, int32_t first_code, bool proportional,
                             int32_t separation) {
    Clear();
    if (!spr) return;
    name.clear();
    sprite = sprite_index;
    first = std::clamp(first_code, 0, 255);
    // Worked out in 64 bits so that a huge first plus count can't overflow. From 32 with 10 frames
    // last is 41; with no frames it is 31, an empty range.
    last = int32_t(std::min<int64_t>(255, int64_t(first) + spr->FrameCount() - 1));
    for (int32_t c = first; c <= last; ++c) {
        RBounds r{0, 0, spr->width, spr->height};
        if (proportional) r = OpaqueBounds(spr->images[size_t(c - first)]);
        RGlyph &g = glyphs[size_t(c)];
        g.h = spr->height;
        // Opaque columns from 3 to 10 with separation 2 give an advance of 10 + 2 - 3 = 9, and the
        // offset of -3 moves the first opaque column onto the pen.
        g.shift = int32_t(std::clamp<int64_t>(int64_t(r.right) + separation - r.left, INT32_MIN, INT32_MAX));
        g.offset = -r.left;
    }
}

void CFont::CreateTexture() {
    FreeTexture();
    if (name.empty() || sprite >= 0 || !Device()) return;
    texture_id = TextureFromAlpha(texture_width, texture_height, texture.data());
    if (texture_id < 0) {
        // Remembered so that FontTexture doesn't try again at every draw; FreeTexture resets it.
        texture_failed = true;
        return;
    }
    // Kept to recognise the texture later, since its slot in the table may be reused.
    texture_handle = Textures()[size_t(texture_id)].handle;
}

void CFont::FreeTexture() {
    // Asks Texture() rather than texture_id, so a slot that now holds another texture is not
    // freed.
    if (Texture() >= 0) TextureFree(texture_id);
    texture_id = -1;
    texture_handle = 0;
    texture_failed = false;
}

int32_t CFont::Texture() const {
    // The existence test must come first: it guards the indexing of the table that follows.
    if (!TextureExists(texture_id) || Textures()[size_t(texture_id)].handle != texture_handle) return -1;
    return texture_id;
}

const RGlyph &CFont::Glyph(int64_t code) const {
    return glyphs[size_t(std::clamp<int64_t>(code, 0, 255))];
}

int32_t CFont::Advance(uint8_t code) const {
    if (Contains(code)) return glyphs[code].shift;
    // With a range of 48 to 57 there is no space, so a letter advances like the glyph of code 48.
    return Contains(32) ? glyphs[32].shift : Glyph(first).shift;
}

int64_t CFont::TextWidth(std::string_view s) const {
    int64_t w = 0;
    // Each char goes through uint8_t, as char may be signed and codes above 127 would turn
    // negative.
    for (char ch : s)
        w += Advance(uint8_t(ch));
    return w;
}

} // namespace qx
