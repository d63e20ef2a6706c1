// CFont: a font resource with its glyph table and coverage atlas as stored.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qx {

class CStream;

struct RGlyph {
    int32_t x = 0, y = 0, w = 0, h = 0;
    int32_t shift = 0;  // advance to the next character
    int32_t offset = 0; // horizontal drawing offset
    bool operator==(const RGlyph &) const = default;
};

class CFont {
public:
    std::string name;
    int32_t size = 12;
    bool bold = false;
    bool italic = false;
    int32_t first = 32;
    int32_t last = 128;
    std::array<RGlyph, 256> glyphs{};
    int32_t texture_width = 0;
    int32_t texture_height = 0;
    std::vector<uint8_t> texture; // one coverage byte per texel, rows from the top

    bool LoadFromStream(CStream &s);
    void SaveToStream(CStream &s) const;
};

} // namespace qx
