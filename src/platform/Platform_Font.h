// Font layer: typefaces found by name with fontconfig and rasterized with FreeType.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qx {

struct GlyphBitmap {
    int width = 0, height = 0; // coverage rows from the top
    int left = 0;              // from the pen position to the first column
    int top = 0;               // from the baseline up to the first row
    int advance = 0;           // to the next pen position, in whole pixels
    std::vector<uint8_t> coverage;
};

class FontFace {
public:
    // Finds the typeface by name (fontconfig picks the closest one installed); the size is in
    // points at 96 pixels per inch, as the game's fonts are measured. nullptr when nothing loads.
    static std::unique_ptr<FontFace> Open(const std::string &name, int points, bool bold, bool italic);
    ~FontFace();
    // Renders one character given as a Windows-1252 byte.
    bool Glyph(uint8_t ch, GlyphBitmap &out) const;
    int Ascent() const;     // pixels above the baseline
    int LineHeight() const; // pixels from one baseline to the next
    const std::string &File() const { return file_; }

private:
    FontFace() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string file_;
};

} // namespace qx
