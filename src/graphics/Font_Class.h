// CFont: a bitmap font. For each character code from first to last it holds the glyph's cell in one
// coverage atlas (or, for a sprite font, a frame of a sprite) and the glyph's metrics.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

class CStream;
class CSprite;

struct RGlyph {
    int32_t x = 0, y = 0, w = 0, h = 0; // the glyph's cell in the atlas (h is the font's glyph height)
    int32_t shift = 0;                  // advance to the next character
    int32_t offset = 0;                 // horizontal drawing offset from the pen
    bool operator==(const RGlyph &) const = default;
};

class CFont {
public:
    std::string name; // the system font's name; empty for a sprite font
    int32_t size = 12;
    bool bold = false;
    bool italic = false;
    int32_t first = 32;
    int32_t last = 128;
    int32_t sprite = -1; // the sprite of a sprite font; -1 for an atlas font
    std::array<RGlyph, 256> glyphs{};
    int32_t texture_width = 0;
    int32_t texture_height = 0;
    std::vector<uint8_t> texture; // the atlas: one coverage byte per texel, rows from the top

    // The texture made from the atlas (-1 none) and the device handle it had, so that a slot of the
    // texture table that now holds another texture is not taken for it.
    int32_t texture_id = -1;
    uint32_t texture_handle = 0;
    bool texture_failed = false; // making the texture failed on the present device

    // Frees the texture and sets every field to its default.
    void Clear();
    bool LoadFromStream(CStream &s);
    void SaveToStream(CStream &s) const;

    // Renders the system font (found by name: the font itself or its closest installed substitute)
    // into the glyph table and the atlas, without a texture. first is raised to 0 and last lowered to
    // 255. False, with the font cleared but for its fields, when no typeface can be opened.
    bool RenderSystemFont(const std::string &fontname, int32_t points, bool is_bold, bool is_italic,
                          int32_t first_code, int32_t last_code);
    // Clear, RenderSystemFont, CreateTexture.
    void CreateFromSystemFont(const std::string &fontname, int32_t points, bool is_bold, bool is_italic,
                              int32_t first_code, int32_t last_code);
    // Clear; then, when the sprite exists (spr not null), the glyphs are the sprite's frames from
    // first_code on: proportional glyphs span each frame's opaque columns, others the whole frame.
    void CreateFromSprite(const CSprite *spr, int32_t sprite_index, int32_t first_code, bool proportional,
                          int32_t separation);

    // The texture of an atlas font (non-empty name, no sprite): TextureFromAlpha of the atlas, -1
    // when that fails. Needs the drawing device; without one nothing is made.
    void CreateTexture();
    void FreeTexture();
    // The texture id while it is still the one made for this font, else -1.
    int32_t Texture() const;

    // The glyph of a code clamped to 0..255 (so that ranges read from damaged data stay inside).
    const RGlyph &Glyph(int64_t code) const;
    // The height of the glyphs: that of the first character.
    int32_t GlyphHeight() const { return Glyph(first).h; }
    bool Contains(int32_t code) const { return code >= first && code <= last; }
    // How far the pen moves after the character: its advance inside the range, else the space's
    // when the font has the space, else the first character's.
    int32_t Advance(uint8_t code) const;
    // The sum of the advances of the characters.
    int64_t TextWidth(std::string_view s) const;
};

} // namespace qx
