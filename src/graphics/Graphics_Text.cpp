// The text layer: current font and alignment, line splitting and wrapping, measuring and drawing.
#include "graphics/Graphics_Text.h"

#include "code/Code_Value.h"
#include "code/Function_String.h"
#include "graphics/Font_Main.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Sprite_Class.h"
#include "runner/Runner_Data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qx {

namespace {

// The one text state, built on first use; the setters write it and Form copies the alignment out
// of it for each drawing call.
TextState &State() {
    static TextState state;
    return state;
}

bool IsBreak(char c) {
    return c == '\r' || c == '\n';
}

// Buffers reused by every measurement and drawing, so that text drawn each step does not allocate.
RTextLines &SharedLines() {
    static RTextLines lines;
    return lines;
}
// Kept apart from the lines because PlaceText fills it while reading them. Draw walks this buffer
// as it draws, so nothing called from that loop may place another text into it.
std::vector<RGlyphPlace> &SharedPlaces() {
    static std::vector<RGlyphPlace> places;
    return places;
}

} // namespace

TextState &TextSettings() {
    return State();
}

void ResetTextState() {
    // Assigning a fresh value brings back the defaults in the struct: font -1, left and top.
    State() = TextState();
}

void SetTextFont(int32_t font) {
    State().font = FontExists(font) ? font : -1;
}

void SetTextHAlign(int32_t halign) {
    State().halign = halign == AlignCenter || halign == AlignRight ? halign : AlignLeft;
}

void SetTextVAlign(int32_t valign) {
    State().valign = valign == AlignMiddle || valign == AlignBottom ? valign : AlignTop;
}

// The font is looked up again at each use, because one that existed when SetTextFont checked it
// may be gone by now.
CFont &TextFont() {
    if (CFont *f = FontGet(State().font)) return *f;
    return DefaultFont();
}

// ---- lines ----

void RTextLines::Split(const CFont &font, std::string_view text, int64_t w) {
    // Clearing the buffers also makes every view handed out by Line before this call invalid.
    text_.clear();
    spans_.clear();
    text_.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The test looks at the source text, where the previous character was just appended, so
        // back() is there to overwrite. "a\#b" becomes "a#b", and two backslashes before the "#"
        // leave one of them.
        if (text[i] != '#')
            text_ += text[i];
        else if (i > 0 && text[i - 1] == '\\')
            text_.back() = '#'; // the backslash is dropped, the "#" stays
        else
            text_ += '\n';
    }
    // Every carriage return and line feed ends a piece; what follows the last one is a piece when it
    // is not empty.
    size_t start = 0;
    for (size_t i = 0; i < text_.size(); ++i) {
        if (!IsBreak(text_[i])) continue;
        // "\r\n" counts as two breaks with an empty piece between them. Without wrapping that
        // piece is an empty line; with w >= 0 Piece adds no line for it.
        Piece(font, start, i, w);
        start = i + 1;
    }
    // "a#b#" therefore has two lines, not three, and an empty text has none.
    if (start < text_.size()) Piece(font, start, text_.size(), w);
}

// Adds the lines of text_[start, end) as offset and length pairs. With wrapping it fills each line
// greedily, word by word, and measures a line as the sum of its word widths.
void RTextLines::Piece(const CFont &font, size_t start, size_t end, int64_t w) {
    if (w < 0) {
        spans_.emplace_back(start, end - start);
        return;
    }
    // A word runs up to and including the first space or hyphen.
    const auto word_end = [&](size_t p) {
        while (p < end) {
            const char c = text_[p++];
            if (c == ' ' || c == '-') break;
        }
        return p;
    };
    const std::string_view all(text_);
    size_t pos = start;
    while (pos < end) {
        const size_t line_start = pos;
        size_t next = word_end(pos);
        // The first word is taken whatever its width. That keeps pos moving, so the loop ends, and
        // a word wider than w stands on a line of its own instead of being split.
        int64_t width = font.TextWidth(all.substr(pos, next - pos));
        pos = next;
        // With w = 50 and words of 20, 25 and 10, the first two make a line of 45 and the third
        // would reach 55, so it starts the next line. A space or hyphen counts in the width of the
        // word it ends.
        while (pos < end && width < w) {
            next = word_end(pos);
            const int64_t word = font.TextWidth(all.substr(pos, next - pos));
            if (width + word > w) break;
            width += word;
            pos = next;
        }
        spans_.emplace_back(line_start, pos - line_start);
    }
}

// The copies own their text, so unlike the views from Line they outlive the next Split.
std::vector<std::string> RTextLines::Lines() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < Count(); ++i)
        out.emplace_back(Line(i));
    return out;
}

// ---- measuring ----

int64_t StringWidth(const CFont &font, std::string_view text, int64_t w) {
    RTextLines &lines = SharedLines();
    lines.Split(font, text, w);
    // Starting at 1 gives the least width for a text without lines or with only empty ones.
    int64_t width = 1;
    for (size_t i = 0; i < lines.Count(); ++i)
        width = std::max(width, font.TextWidth(lines.Line(i)));
    return width;
}

int64_t StringHeight(const CFont &font, std::string_view text, int64_t sep, int64_t w) {
    RTextLines &lines = SharedLines();
    lines.Split(font, text, w);
    // Returning here also keeps Count() - 1 below from wrapping round, as the count is unsigned.
    if (lines.Count() == 0) return 1;
    if (sep < 0) sep = font.GlyphHeight();
    // Only the steps between lines use sep: three lines with a glyph height of 16 and sep 20 give
    // 16 + 2 * 20 = 56.
    return font.GlyphHeight() + sep * int64_t(lines.Count() - 1);
}

// ---- placing ----

void PlaceText(const CFont &font, std::string_view text, const RTextForm &form, std::vector<RGlyphPlace> &out) {
    out.clear();
    RTextLines &lines = SharedLines();
    lines.Split(font, text, form.w);
    // Signed, because the alignment below computes with it next to signed separations.
    const int64_t n = int64_t(lines.Count());
    const int64_t sep = form.sep < 0 ? font.GlyphHeight() : form.sep;

    // Glyphs of one line from the pen at (px, py), moving by (dx, dy) per unit of advance.
    const auto line = [&](std::string_view s, int64_t width, double px, double py, double dx, double dy) {
        // The distance is counted in unscaled advances, like the line width, so the colour
        // fractions taken from it do not depend on scale or angle.
        int64_t dist = 0;
        for (char ch : s) {
            // Going through uint8_t keeps bytes above 127 from becoming negative indices where
            // char is signed.
            const uint8_t c = uint8_t(ch);
            const int32_t advance = font.Advance(c);
            // A character outside the font adds no glyph, but the pen still moves by the advance
            // the font reports for it.
            if (font.Contains(c)) {
                const double off = font.glyphs[c].offset;
                out.push_back({c, px + off * dx, py + off * dy, dist, dist + advance, width});
            }
            px += advance * dx;
            py += advance * dy;
            dist += advance;
        }
    };

    if (!form.transformed) {
        double top = form.y;
        // The block counts as n * sep high, not as StringHeight measures it, and is halved in
        // whole numbers: 3 lines at sep 15 move up by 22.
        if (form.valign == AlignMiddle) top -= double(n * sep / 2);
        if (form.valign == AlignBottom) top -= double(n * sep);
        for (int64_t i = 0; i < n; ++i) {
            const std::string_view s = lines.Line(size_t(i));
            const int64_t width = font.TextWidth(s);
            const int64_t dx = form.halign == AlignCenter ? -(width / 2) : form.halign == AlignRight ? -width : 0;
            line(s, width, form.x + double(dx), top + double(i * sep), 1, 0);
        }
        return;
    }

    const double a = form.angle * M_PI / 180.0;
    const double sn = std::sin(a), co = std::cos(a);
    // The step from one line to the next, turned with the text. At 90 degrees sn is 1 and co is 0,
    // so lines follow each other to the right while each one runs upwards.
    const double step_x = double(sep) * form.yscale * sn, step_y = double(sep) * form.yscale * co;
    double x = form.x, y = form.y;
    // Vertical alignment moves the start back along the line step, so it follows the rotation;
    // each component is rounded to a whole number.
    if (form.valign == AlignMiddle) {
        x -= double(RoundToInt64(double(n) * step_x / 2));
        y -= double(RoundToInt64(double(n) * step_y / 2));
    } else if (form.valign == AlignBottom) {
        x -= double(RoundToInt64(double(n) * step_x));
        y -= double(RoundToInt64(double(n) * step_y));
    }
    for (int64_t i = 0; i < n; ++i) {
        const std::string_view s = lines.Line(size_t(i));
        const int64_t width = font.TextWidth(s);
        double dx = 0;
        // The shift is measured along the baseline after scaling: a width of 30 at xscale 2 gives
        // -30 when centred.
        if (form.halign == AlignCenter) dx = -double(RoundToInt64(form.xscale * double(width) / 2));
        if (form.halign == AlignRight) dx = -double(RoundToInt64(form.xscale * double(width)));
        line(s, width, x + dx * co, y - dx * sn, form.xscale * co, -form.xscale * sn);
        x += step_x;
        y += step_y;
    }
}

// ---- drawing ----

namespace {

// Either one colour for the whole text or four for the corners of each line; corners selects which
// fields Draw reads.
struct Colours {
    bool corners = false;
    int32_t colour = 0;            // plain forms
    int32_t c1 = 0, c2 = 0, c3 = 0, c4 = 0; // corner forms
    double alpha = 1;
};

void Draw(const RTextForm &form, std::string_view text, const Colours &colours) {
    // Text placed by coordinates or a transform that went wrong (NaN, infinity) lands nowhere.
    if (!std::isfinite(form.x) || !std::isfinite(form.y)) return;
    if (form.transformed && !(std::isfinite(form.xscale) && std::isfinite(form.yscale) && std::isfinite(form.angle)))
        return;
    CFont &font = TextFont();
    const CSprite *spr = nullptr;
    int32_t texture = -1;
    // A sprite font draws frames of its sprite, any other font draws parts of its atlas texture.
    // If the source can't be had, no text is drawn.
    if (font.sprite >= 0) {
        spr = Game().sprites.Get(font.sprite);
        if (!spr) return;
    } else {
        texture = FontTexture(font);
        if (texture < 0) return;
    }
    std::vector<RGlyphPlace> &places = SharedPlaces();
    PlaceText(font, text, form, places);
    // The places already include scale and angle for the pen's path; these values apply them to
    // each glyph image as well. A plain form ignores its scale and angle fields.
    const double xs = form.transformed ? form.xscale : 1, ys = form.transformed ? form.yscale : 1;
    const double angle = form.transformed ? form.angle : 0;
    for (const RGlyphPlace &p : places) {
        const RGlyph &g = font.glyphs[p.code];
        // Frames count from the font's first character: with first = 32, code 65 is frame 33.
        const int32_t frame = int32_t(p.code) - font.first;
        if (!colours.corners) {
            if (spr)
                spr->DrawExt(frame, p.x, p.y, xs, ys, angle, colours.colour, colours.alpha);
            else
                TextureDrawPart(texture, g.x, g.y, g.w, g.h, p.x, p.y, xs, ys, angle, colours.colour,
                                colours.alpha);
            continue;
        }
        // The colours run across each line from its start to its end.
        const double w = double(p.line_width);
        const double fa = w != 0 ? double(p.before) / w : 0, fb = w != 0 ? double(p.after) / w : 0;
        // The top edge blends from c1 to c2 and the bottom edge from c4 to c3, each taken at the
        // glyph's left and right side.
        const int32_t tl = MergeColour(colours.c1, colours.c2, fa), tr = MergeColour(colours.c1, colours.c2, fb);
        const int32_t bl = MergeColour(colours.c4, colours.c3, fa), br = MergeColour(colours.c4, colours.c3, fb);
        if (spr)
            spr->DrawGeneral(frame, 0, 0, spr->width, spr->height, p.x, p.y, xs, ys, angle, tl, tr, br, bl,
                             colours.alpha);
        else
            TextureDrawGeneral(texture, g.x, g.y, g.w, g.h, p.x, p.y, xs, ys, angle, tl, tr, br, bl,
                               colours.alpha);
    }
}

// The alignment is copied at the moment of the call, so later changes to the text state do not
// touch this form.
RTextForm Form(double x, double y, int64_t sep, int64_t w) {
    RTextForm f;
    f.x = x;
    f.y = y;
    f.sep = sep;
    f.w = w;
    f.halign = State().halign;
    f.valign = State().valign;
    return f;
}

RTextForm Transformed(double x, double y, int64_t sep, int64_t w, double xscale, double yscale, double angle) {
    RTextForm f = Form(x, y, sep, w);
    f.transformed = true;
    f.xscale = xscale;
    f.yscale = yscale;
    f.angle = angle;
    return f;
}

Colours DrawingColour() {
    // The drawing colour is turned back into script order because VertexColour, which the texture
    // functions use, swaps the bytes itself.
    Colours c;
    c.colour = DeviceToScriptColour(Drawing().color);
    c.alpha = Drawing().alpha;
    return c;
}

Colours Corners(int32_t c1, int32_t c2, int32_t c3, int32_t c4, double alpha) {
    Colours c;
    c.corners = true;
    c.c1 = c1;
    c.c2 = c2;
    c.c3 = c3;
    c.c4 = c4;
    c.alpha = alpha;
    return c;
}

} // namespace

void DrawText(double x, double y, std::string_view text, int64_t sep, int64_t w) {
    Draw(Form(x, y, sep, w), text, DrawingColour());
}

void DrawTextTransformed(double x, double y, std::string_view text, int64_t sep, int64_t w, double xscale,
                         double yscale, double angle) {
    Draw(Transformed(x, y, sep, w, xscale, yscale, angle), text, DrawingColour());
}

void DrawTextColour(double x, double y, std::string_view text, int64_t sep, int64_t w, int32_t c1, int32_t c2,
                    int32_t c3, int32_t c4, double alpha) {
    Draw(Form(x, y, sep, w), text, Corners(c1, c2, c3, c4, alpha));
}

void DrawTextTransformedColour(double x, double y, std::string_view text, int64_t sep, int64_t w,
                               double xscale, double yscale, double angle, int32_t c1, int32_t c2, int32_t c3,
                               int32_t c4, double alpha) {
    Draw(Transformed(x, y, sep, w, xscale, yscale, angle), text, Corners(c1, c2, c3, c4, alpha));
}

std::string TextOfValue(const RValue &v) {
    if (v.kind == ty_string) return v.str.str();
    const double r = v.real;
    // Ten significant digits no longer reach the ones from 1e10 on: 12345678901.5 would lose its
    // last whole digit, so such values skip the rounding below.
    if (!std::isfinite(r) || r == std::nearbyint(r) || std::fabs(r) >= 1e10) return RealToString(r);
    // At most ten significant digits, then two decimals.
    char buf[64];
    // One digit before the point and nine after it make ten: 123456789.94 is read back as
    // 123456789.9 and then gets its two decimals.
    std::snprintf(buf, sizeof buf, "%.9e", r);
    return FormatFixed(std::strtod(buf, nullptr), 2);
}

} // namespace qx
