// The text layer: the current font and alignment, lines with "#" as line break, word wrapping,
// measuring, and text drawn glyph by glyph from the font's atlas or sprite.
#pragma once
#include "graphics/Font_Class.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qx {

struct RValue;

enum TextAlign : int32_t { AlignLeft = 0, AlignCenter = 1, AlignRight = 2 };
enum TextVAlign : int32_t { AlignTop = 0, AlignMiddle = 1, AlignBottom = 2 };

struct TextState {
    int32_t font = -1; // -1: the default font
    int32_t halign = AlignLeft;
    int32_t valign = AlignTop;
};
TextState &TextSettings();
void ResetTextState();
// draw_set_font and the alignments: a font that does not exist sets -1; an alignment outside 1 and 2
// sets left or top.
void SetTextFont(int32_t font);
void SetTextHAlign(int32_t halign);
void SetTextVAlign(int32_t valign);
// The font text is measured and drawn with: the current font while it exists, else the default font.
CFont &TextFont();

// The lines of a text: every "#" is a line break except "\#", which is a plain "#"; the text is cut
// at every carriage return and line feed. With w >= 0 each piece is wrapped at words (a word runs up
// to and including a space or hyphen) into lines no wider than w where the words allow it.
class RTextLines {
public:
    void Split(const CFont &font, std::string_view text, int64_t w);
    size_t Count() const { return spans_.size(); }
    std::string_view Line(size_t i) const {
        return std::string_view(text_).substr(spans_[i].first, spans_[i].second);
    }
    std::vector<std::string> Lines() const;

private:
    void Piece(const CFont &font, size_t start, size_t end, int64_t w);
    std::string text_; // the text with its line breaks resolved to line feeds
    std::vector<std::pair<size_t, size_t>> spans_;
};

// Measuring with a font: the widest line (at least 1); the height of the first character plus sep
// for every further line (sep < 0: the glyph height), 1 without lines.
int64_t StringWidth(const CFont &font, std::string_view text, int64_t w);
int64_t StringHeight(const CFont &font, std::string_view text, int64_t sep, int64_t w);

// Where a text's glyphs go.
struct RTextForm {
    double x = 0, y = 0;
    int64_t sep = -1, w = -1;
    bool transformed = false;
    double xscale = 1, yscale = 1, angle = 0; // angle in degrees, counter-clockwise
    int32_t halign = AlignLeft, valign = AlignTop;
};
struct RGlyphPlace {
    uint8_t code = 0;
    double x = 0, y = 0;    // the glyph's place: the pen plus the glyph's offset
    int64_t before = 0;     // the pen's distance from the line start before the glyph's advance
    int64_t after = 0;      // and after it
    int64_t line_width = 0; // the line's width
};
// The glyphs a text draws (characters outside the font's range draw nothing), in drawing order.
void PlaceText(const CFont &font, std::string_view text, const RTextForm &form, std::vector<RGlyphPlace> &out);

// Draws a text in the current font and alignment: in the drawing colour and alpha, or with the four
// corner colours of every line (c1 top-left, c2 top-right, c3 bottom-right, c4 bottom-left) and an
// alpha.
void DrawText(double x, double y, std::string_view text, int64_t sep, int64_t w);
void DrawTextTransformed(double x, double y, std::string_view text, int64_t sep, int64_t w, double xscale,
                         double yscale, double angle);
void DrawTextColour(double x, double y, std::string_view text, int64_t sep, int64_t w, int32_t c1, int32_t c2,
                    int32_t c3, int32_t c4, double alpha);
void DrawTextTransformedColour(double x, double y, std::string_view text, int64_t sep, int64_t w,
                               double xscale, double yscale, double angle, int32_t c1, int32_t c2, int32_t c3,
                               int32_t c4, double alpha);

// The text a value draws as: a string as it is; a whole real as that integer; any other real with two
// decimals (rounded to ten significant digits first).
std::string TextOfValue(const RValue &v);

} // namespace qx
