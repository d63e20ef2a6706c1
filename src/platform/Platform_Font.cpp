// FreeType and fontconfig behind FontFace.
#include "platform/Platform_Font.h"

#include "platform/Platform_Text.h"

#ifdef __EMSCRIPTEN__
#include "platform/web/Web_Font.h"
#else
#include <fontconfig/fontconfig.h>
#endif
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>

namespace qx {

// Finds a font file for a typeface name, opens it with FreeType and renders single characters into
// 8-bit coverage bitmaps. FontFace::Open asks MatchFontFile for the file and for the styles it
// really has, then notes in Impl which asked styles must be synthesized. Slant is set once on the
// face, while bold is applied anew in each Glyph call. The metrics come from the pixel size that
// Open sets.
struct FontFace::Impl {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    bool synth_bold = false;
    bool synth_italic = false;
    // The face goes before the library it was made from. Either may be null when Open gave up
    // halfway.
    ~Impl() {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
};

namespace {
#ifdef __EMSCRIPTEN__
using web::MatchFontFile;
#else
std::string MatchFontFile(const std::string &name, bool bold, bool italic, bool &is_bold, bool &is_italic) {
    std::string file;
    FcConfig *config = FcInitLoadConfigAndFonts();
    if (!config) return file;
    FcPattern *pat = FcPatternCreate();
    std::string family = Cp1252ToUtf8(name);
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Both substitutions must come before FcFontMatch, which expects a completed pattern.
    FcConfigSubstitute(config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern *match = FcFontMatch(config, pat, &result);
    if (match) {
        FcChar8 *path = nullptr;
        // The path belongs to the match, so it is copied into file before the match is destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
            file = reinterpret_cast<const char *>(path);
        int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(match, FC_SLANT, 0, &slant);
        // A semi-bold file already counts as bold and is not emboldened again.
        is_bold = weight >= FC_WEIGHT_DEMIBOLD;
        is_italic = slant != FC_SLANT_ROMAN;
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    FcConfigDestroy(config);
    return file;
}
#endif

// The Unicode character of a Windows-1252 byte.
uint32_t CodePointOf(uint8_t ch) {
    std::string utf8 = Cp1252ToUtf8(std::string(1, char(ch)));
    uint32_t cp = 0;
    unsigned char c0 = static_cast<unsigned char>(utf8[0]);
    if (c0 < 0x80) return c0;
    // Windows-1252 characters need at most three UTF-8 bytes. The euro sign, byte 0x80, is E2 82
    // AC: 0x02, then 0x82, then 0x20AC.
    int extra = (c0 & 0xE0) == 0xC0 ? 1 : 2;
    cp = c0 & (extra == 1 ? 0x1F : 0x0F);
    for (int k = 1; k <= extra; ++k)
        cp = cp << 6 | (static_cast<unsigned char>(utf8[size_t(k)]) & 0x3F);
    return cp;
}
} // namespace

std::unique_ptr<FontFace> FontFace::Open(const std::string &name, int points, bool bold, bool italic) {
    bool is_bold = false, is_italic = false;
    std::string file = MatchFontFile(name, bold, italic, is_bold, is_italic);
    if (file.empty()) return nullptr;
    std::unique_ptr<FontFace> f(new FontFace());
    f->impl_ = std::make_unique<Impl>();
    f->file_ = file;
    if (FT_Init_FreeType(&f->impl_->lib) != 0) return nullptr;
    if (FT_New_Face(f->impl_->lib, file.c_str(), 0, &f->impl_->face) != 0) return nullptr;
    // 12 points give 16 pixels, 10 points give 13, and the result is never below 1.
    int pixels = std::max(1, int(std::lround(points * 96.0 / 72.0)));
    if (FT_Set_Pixel_Sizes(f->impl_->face, 0, FT_UInt(pixels)) != 0) return nullptr;
    // A face without the asked style gets it synthesized, as the system's fonts do.
    f->impl_->synth_bold = bold && !is_bold;
    f->impl_->synth_italic = italic && !is_italic;
    if (f->impl_->synth_italic) {
        // The matrix is in 16.16 fixed point: 0x366A is about 0.21, so a point 20 pixels up moves
        // about 4 pixels right.
        FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};
        FT_Set_Transform(f->impl_->face, &shear, nullptr);
    }
    return f;
}

FontFace::~FontFace() = default;

bool FontFace::Glyph(uint8_t ch, GlyphBitmap &out) const {
    FT_Face face = impl_->face;
    // A character the font lacks gives index 0, the font's missing-character glyph, and is still
    // rendered.
    FT_UInt index = FT_Get_Char_Index(face, CodePointOf(ch));
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) return false;
    // Works on the outline, so it must come before rendering. 1 << 6 is one pixel in 26.6 units.
    if (impl_->synth_bold) FT_Outline_Embolden(&face->glyph->outline, 1 << 6);
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap &bm = face->glyph->bitmap;
    out.width = int(bm.width);
    out.height = int(bm.rows);
    out.left = face->glyph->bitmap_left;
    out.top = face->glyph->bitmap_top;
    // Rounds 26.6 units to the nearest pixel: 480, or 7.5 pixels, gives 8. Synthesized bold adds
    // the pixel it widened by.
    out.advance = int((face->glyph->advance.x + 32) >> 6) + (impl_->synth_bold ? 1 : 0);
    out.coverage.assign(size_t(out.width) * size_t(out.height), 0);
    // Source rows are pitch bytes apart, which may exceed the width, and the copy is packed. A
    // blank glyph has no rows but keeps its advance.
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.coverage[size_t(y * out.width + x)] = bm.buffer[y * bm.pitch + x];
    return true;
}

int FontFace::Ascent() const {
    // Rounds up, so that no part of a pixel is cut off: 784 units, or 12.25 pixels, give 13.
    return int((impl_->face->size->metrics.ascender + 63) >> 6);
}

int FontFace::LineHeight() const {
    return int((impl_->face->size->metrics.height + 63) >> 6);
}

} // namespace qx
