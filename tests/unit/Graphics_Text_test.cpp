// Fonts and text: line splitting with "#" and its escape, word wrapping, measuring, where glyphs are
// placed for every alignment and transformation, fonts made from sprites and system fonts, the font
// functions, and text drawn on the headless device.
#include "DeviceFixture.h"
#include "FunctionFixture.h"
#include "graphics/Font_Main.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Text.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Sprite_Class.h"
#include "platform/Platform_GL.h"
#include "runner/Runner_Data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qx::test {
namespace {

using Lines = std::vector<std::string>;

// Characters 32 to 126, 10 pixels high. Advances: space 4, "a" 6, "b" 7, "-" 3, "W" 12, anything
// else 5; "j" is drawn one pixel left of the pen, "f" two pixels right.
CFont FixtureFont() {
    CFont f;
    f.name = "Fixture";
    f.first = 32;
    f.last = 126;
    for (int c = 32; c <= 126; ++c) {
        RGlyph &g = f.glyphs[size_t(c)];
        g.h = 10;
        g.w = 5;
        g.shift = 5;
    }
    f.glyphs[' '].shift = 4;
    f.glyphs['a'].shift = 6;
    f.glyphs['b'].shift = 7;
    f.glyphs['-'].shift = 3;
    f.glyphs['W'].shift = 12;
    f.glyphs['j'].offset = -1;
    f.glyphs['f'].offset = 2;
    return f;
}

Lines Split(const CFont &f, const std::string &text, int64_t w) {
    RTextLines lines;
    lines.Split(f, text, w);
    return lines.Lines();
}

TEST(TextLines, HashBreaksCarriageReturnsAndLineFeedsAndWrapping) {
    const CFont f = FixtureFont();
    struct Case {
        std::string text;
        int64_t w;
        Lines lines;
    } cases[] = {
        {"A#B", -1, {"A", "B"}},
        {"A\\#B", -1, {"A#B"}},
        {"a\\\\#b", -1, {"a\\#b"}}, // only the backslash right before the "#" goes
        {"#", -1, {""}},
        {"##x", -1, {"", "", "x"}},
        {"A\r\nB", -1, {"A", "", "B"}},
        {"A\r\nB", 100, {"A", "B"}}, // empty pieces give no line when wrapping
        {"A\n", -1, {"A"}},
        {"", -1, {}},
        {"", 10, {}},
        {"\n\n", -1, {"", ""}},
        // "aaa " is 22 wide, "aaa bbb" 43: the line stops once it is as wide as w.
        {"aaa bbb", 22, {"aaa ", "bbb"}},
        {"aaa bbb", 21, {"aaa ", "bbb"}},
        {"aaa bbb", 43, {"aaa bbb"}},
        {"aaa bbb", 42, {"aaa ", "bbb"}},
        // A word runs up to and including a hyphen; a word wider than w stands alone.
        {"ab-cd", 16, {"ab-", "cd"}},
        {"ab-cd", 26, {"ab-cd"}},
        {"x WWWW y", 10, {"x ", "WWWW ", "y"}},
        {"a b c", 0, {"a ", "b ", "c"}},
        {"a  b", 100, {"a  b"}},
        {"one#two three", 30, {"one", "two ", "three"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Split(f, c.text, c.w), c.lines) << "\"" << c.text << "\" at " << c.w;
}

TEST(TextLines, AdvancesOutsideTheRangeAndMeasuring) {
    CFont f = FixtureFont();
    EXPECT_EQ(f.Advance('a'), 6);
    EXPECT_EQ(f.Advance(200), 4); // outside the range: the space's advance
    EXPECT_EQ(f.TextWidth("ab\xC8"), 17);
    CFont upper = FixtureFont();
    upper.first = 65; // no space in the range: the first character's advance
    EXPECT_EQ(upper.Advance(' '), 5);
    upper.glyphs[65].shift = 9;
    EXPECT_EQ(upper.Advance(' '), 9);
    EXPECT_EQ(upper.Advance(20), 9);

    struct Case {
        std::string text;
        int64_t sep, w;
        int64_t width, height;
    } cases[] = {
        {"", -1, -1, 1, 1},          {"#", -1, -1, 1, 10},        {"a", -1, -1, 6, 10},
        {"ab#aab", -1, -1, 19, 20},  {"ab#aab", 3, -1, 19, 13},   {"ab#aab", 0, -1, 19, 10},
        {"aaa bbb", -1, 22, 22, 20}, {"aaa bbb", 12, 22, 22, 22}, {"x\r\ny", -1, -1, 5, 30},
        {"x\r\ny", -1, 50, 5, 20},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StringWidth(f, c.text, c.w), c.width) << c.text;
        EXPECT_EQ(StringHeight(f, c.text, c.sep, c.w), c.height) << c.text << " sep " << c.sep;
    }
}

struct Place {
    char code;
    double x, y;
    bool operator==(const Place &) const = default;
};
std::ostream &operator<<(std::ostream &o, const Place &p) {
    return o << p.code << "@(" << p.x << ", " << p.y << ")";
}

std::vector<Place> Places(const CFont &f, const std::string &text, const RTextForm &form) {
    std::vector<RGlyphPlace> out;
    PlaceText(f, text, form, out);
    std::vector<Place> places;
    for (const RGlyphPlace &p : out)
        places.push_back({char(p.code), std::round(p.x * 1e9) / 1e9, std::round(p.y * 1e9) / 1e9});
    return places;
}

RTextForm Plain(double x, double y, int32_t halign, int32_t valign, int64_t sep = -1, int64_t w = -1) {
    RTextForm f;
    f.x = x, f.y = y, f.halign = halign, f.valign = valign, f.sep = sep, f.w = w;
    return f;
}
RTextForm Turned(double x, double y, int32_t halign, int32_t valign, double xs, double ys, double angle,
                 int64_t sep = -1) {
    RTextForm f = Plain(x, y, halign, valign, sep);
    f.transformed = true;
    f.xscale = xs, f.yscale = ys, f.angle = angle;
    return f;
}

TEST(TextPlacing, PlainFormsAlignLinesAndBlocks) {
    const CFont f = FixtureFont();
    struct Case {
        const char *what;
        std::string text;
        RTextForm form;
        std::vector<Place> places;
    } cases[] = {
        {"left, top", "ab#c", Plain(10, 20, 0, 0), {{'a', 10, 20}, {'b', 16, 20}, {'c', 10, 30}}},
        // Right: each line ends at x.
        {"right", "ab#c", Plain(50, 0, AlignRight, 0), {{'a', 37, 0}, {'b', 43, 0}, {'c', 45, 10}}},
        // Centre: half the width, truncated (13 / 2 = 6).
        {"centre", "ab#c", Plain(50, 0, AlignCenter, 0), {{'a', 44, 0}, {'b', 50, 0}, {'c', 48, 10}}},
        // Middle: (3 lines x 7) div 2 = 10 above y; bottom: all 21.
        {"middle", "a#a#a", Plain(0, 100, 0, AlignMiddle, 7), {{'a', 0, 90}, {'a', 0, 97}, {'a', 0, 104}}},
        {"bottom", "a#a#a", Plain(0, 100, 0, AlignBottom, 7), {{'a', 0, 79}, {'a', 0, 86}, {'a', 0, 93}}},
        // Offsets move the glyph, not the pen; a character outside the range draws nothing but
        // moves the pen by the space's advance.
        {"offsets", "jf\xC8j", Plain(0, 0, 0, 0), {{'j', -1, 0}, {'f', 7, 0}, {'j', 13, 0}}},
        {"wrapped",
         "aaa bbb",
         Plain(0, 0, 0, 0, 12, 22),
         {{'a', 0, 0}, {'a', 6, 0}, {'a', 12, 0}, {' ', 18, 0}, {'b', 0, 12}, {'b', 7, 12}, {'b', 14, 12}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Places(f, c.text, c.form), c.places) << c.what;
}

TEST(TextPlacing, TransformedFormsStepAlongTheTurnedAxes) {
    const CFont f = FixtureFont();
    struct Case {
        const char *what;
        std::string text;
        RTextForm form;
        std::vector<Place> places;
    } cases[] = {
        {"scaled", "ab#c", Turned(10, 20, 0, 0, 2, 3, 0), {{'a', 10, 20}, {'b', 22, 20}, {'c', 10, 50}}},
        // 90 degrees: the pen moves up the screen, lines step to the right.
        {"turned", "ab#c", Turned(10, 20, 0, 0, 1, 1, 90), {{'a', 10, 20}, {'b', 10, 14}, {'c', 20, 20}}},
        // Right: the line starts xscale x width back along the line (2 x 13).
        {"right", "ab", Turned(100, 0, AlignRight, 0, 2, 1, 0), {{'a', 74, 0}, {'b', 86, 0}}},
        {"right turned", "ab", Turned(0, 100, AlignRight, 0, 1, 1, 90), {{'a', 0, 113}, {'b', 0, 107}}},
        // Centre: round(2 x 13 / 2) = 13; round(13 / 2) = 6.5 goes to 6, halves to even.
        {"centre", "ab", Turned(100, 0, AlignCenter, 0, 2, 1, 0), {{'a', 87, 0}, {'b', 99, 0}}},
        {"centre halves", "ab", Turned(100, 0, AlignCenter, 0, 1, 1, 0), {{'a', 94, 0}, {'b', 100, 0}}},
        // Middle: one line of 9 gives round(4.5) = 4 above; bottom subtracts the whole 9.
        {"middle", "a", Turned(0, 50, 0, AlignMiddle, 1, 1, 0, 9), {{'a', 0, 46}}},
        {"middle halves up",
         "a#a#a",
         Turned(0, 50, 0, AlignMiddle, 1, 1, 0, 5),
         {{'a', 0, 42}, {'a', 0, 47}, {'a', 0, 52}}},
        {"bottom", "a", Turned(0, 50, 0, AlignBottom, 1, 2, 0, 9), {{'a', 0, 32}}},
        {"middle turned", "a", Turned(50, 50, 0, AlignMiddle, 1, 1, 270, 9), {{'a', 54, 50}}},
        // Offsets scale with xscale and turn with the line.
        {"offset", "jf", Turned(0, 0, 0, 0, 2, 1, 90), {{'j', 0, 2}, {'f', 0, -14}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Places(f, c.text, c.form), c.places) << c.what;
}

TEST(TextPlacing, PenDistancesRunAcrossEachLine) {
    const CFont f = FixtureFont();
    std::vector<RGlyphPlace> out;
    PlaceText(f,
              "ab\xC8"
              "a#b",
              Plain(0, 0, AlignRight, 0), out);
    ASSERT_EQ(out.size(), 4u);
    const int64_t expected[4][3] = {{0, 6, 23}, {6, 13, 23}, {17, 23, 23}, {0, 7, 7}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(out[i].before, expected[i][0]) << i;
        EXPECT_EQ(out[i].after, expected[i][1]) << i;
        EXPECT_EQ(out[i].line_width, expected[i][2]) << i;
    }
}

TEST(TextValues, NumbersAreWrittenAsTheyAreDrawn) {
    const std::pair<RValue, std::string> cases[] = {
        {RValue(2.5), "2.50"},   {RValue(3.0), "3"},
        {RValue(-0.5), "-0.50"}, {RValue(0.125), "0.13"},
        {RValue(-7.0), "-7"},    {RValue(123456789.126), "123456789.10"}, // ten significant digits
        {RValue("a#b"), "a#b"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(TextOfValue(value), text);
}

// A sprite of frames 12 x 6 whose frame i is opaque white in the columns listed, rows 1 to 4.
CSprite StripSprite(const std::vector<std::pair<int, int>> &columns) {
    CSprite s;
    s.width = 12;
    s.height = 6;
    for (auto [a, b] : columns) {
        CBitmap32 frame(12, 6);
        for (int x = a; x <= b; ++x)
            for (int y = 1; y < 5; ++y)
                for (int k = 0; k < 4; ++k)
                    frame.pixels[size_t(y * 12 + x) * 4 + size_t(k)] = 255;
        s.images.push_back(std::move(frame));
    }
    return s;
}

TEST(FontFromSprite, GlyphsSpanTheOpaqueColumnsOrTheWholeFrame) {
    const CSprite s = StripSprite({{2, 9}, {0, 11}, {5, 5}});
    CFont f;
    f.CreateFromSprite(&s, 4, 65, true, 3);
    EXPECT_EQ(f.sprite, 4);
    EXPECT_TRUE(f.name.empty());
    EXPECT_EQ(f.first, 65);
    EXPECT_EQ(f.last, 67);
    EXPECT_EQ(f.glyphs[65], (RGlyph{0, 0, 0, 6, 10, -2})); // 7 + separation, offset -2
    EXPECT_EQ(f.glyphs[66].shift, 14);
    EXPECT_EQ(f.glyphs[67].shift, 3);
    EXPECT_EQ(f.glyphs[67].offset, -5);
    EXPECT_EQ(f.Texture(), -1);

    f.CreateFromSprite(&s, 4, 254, false, -1);
    EXPECT_EQ(f.first, 254);
    EXPECT_EQ(f.last, 255); // the third frame has no code left
    EXPECT_EQ(f.glyphs[254], (RGlyph{0, 0, 0, 6, 11, 0}));
    f.CreateFromSprite(&s, 4, -20, false, 0);
    EXPECT_EQ(f.first, 0);
    EXPECT_EQ(f.last, 2);

    // Without the sprite the font stays cleared and holds no characters with glyphs.
    f.CreateFromSprite(nullptr, 9, 65, true, 0);
    EXPECT_EQ(f.sprite, -1);
    EXPECT_EQ(f.first, 32);
    EXPECT_EQ(f.glyphs[65], RGlyph{});
}

TEST(FontFromSystemFont, AtlasHoldsEveryCellOfTheClampedRange) {
    CFont f;
    f.CreateFromSystemFont("Arial", 12, true, false, -5, 300);
    EXPECT_EQ(f.name, "Arial");
    EXPECT_TRUE(f.bold);
    EXPECT_EQ(f.first, 0);
    EXPECT_EQ(f.last, 255);
    EXPECT_EQ(f.Texture(), -1); // no device, no texture
    ASSERT_GT(f.texture_width, 0);
    // The width doubles from 128 until the rows fit in a square or wider atlas.
    EXPECT_EQ(f.texture_width & (f.texture_width - 1), 0);
    EXPECT_GE(f.texture_width, 128);
    EXPECT_LE(f.texture_height, f.texture_width);
    EXPECT_EQ(f.texture.size(), size_t(f.texture_width) * size_t(f.texture_height));
    const int32_t h = f.glyphs[0].h;
    EXPECT_GT(h, 10);
    std::vector<bool> used(f.texture.size(), false);
    for (int c = 0; c <= 255; ++c) {
        const RGlyph &g = f.glyphs[size_t(c)];
        EXPECT_EQ(g.h, h);
        ASSERT_GE(g.w, 1);
        ASSERT_LE(g.x + g.w, f.texture_width) << c;
        ASSERT_LE(g.y + g.h, f.texture_height) << c;
        for (int y = g.y; y < g.y + g.h; ++y)
            for (int x = g.x; x < g.x + g.w; ++x) {
                EXPECT_FALSE(used[size_t(y * f.texture_width + x)]) << "cells overlap at " << c;
                used[size_t(y * f.texture_width + x)] = true;
            }
    }
    // "W" has ink in its cell and moves the pen further than "i"; the space has no ink.
    const auto ink = [&](int c) {
        const RGlyph &g = f.glyphs[size_t(c)];
        int n = 0;
        for (int y = g.y; y < g.y + g.h; ++y)
            for (int x = g.x; x < g.x + g.w; ++x)
                n += f.texture[size_t(y * f.texture_width + x)] > 0;
        return n;
    };
    EXPECT_GT(ink('W'), 20);
    EXPECT_EQ(ink(' '), 0);
    EXPECT_GT(f.glyphs['W'].shift, f.glyphs['i'].shift);
    EXPECT_GT(f.glyphs[' '].shift, 0);

    // A range that holds nothing leaves one empty row.
    f.CreateFromSystemFont("Arial", 12, false, false, 100, 50);
    EXPECT_EQ(f.texture_width, 128);
    EXPECT_EQ(f.texture_height, h + 1);
}

class FontFunctions : public FunctionTest {
protected:
    void SetUp() override {
        FunctionTest::SetUp();
        Game().fonts.Clear();
        Game().sprites.Clear();
        ResetTextState();
    }
    void TearDown() override {
        Game().fonts.Clear();
        Game().sprites.Clear();
        ResetTextState();
    }
};

TEST_F(FontFunctions, TableAddsReplacesAndDeletes) {
    Game().fonts.Add("fnt_fixture", std::make_unique<CFont>(FixtureFont()));
    EXPECT_EQ(Real("font_exists", {RValue(0.0)}), 1);
    EXPECT_EQ(Real("font_exists", {RValue(1.0)}), 0);
    EXPECT_EQ(Text("font_get_name", {RValue(0.0)}), "fnt_fixture");
    EXPECT_EQ(Text("font_name", {RValue(0.4)}), "fnt_fixture");
    EXPECT_EQ(Text("font_get_name", {RValue(3.0)}), "<undefined>");
    EXPECT_EQ(Text("font_get_fontname", {RValue(0.0)}), "Fixture");
    EXPECT_EQ(Text("font_get_fontname", {RValue(3.0)}), "");
    for (const char *f :
         {"font_get_size", "font_get_bold", "font_get_italic", "font_get_first", "font_get_last"})
        EXPECT_EQ(Real(f, {RValue(-1.0)}), -1) << f;

    const double added = Real(
        "font_add", {RValue("Arial"), RValue(10.0), RValue(0.0), RValue(1.0), RValue(48.0), RValue(57.0)});
    EXPECT_EQ(added, 1);
    EXPECT_EQ(Text("font_get_name", {RValue(1.0)}), "__newfont1");
    EXPECT_EQ(Real("font_get_size", {RValue(1.0)}), 10);
    EXPECT_EQ(Real("font_get_bold", {RValue(1.0)}), 0);
    EXPECT_EQ(Real("font_get_italic", {RValue(1.0)}), 1);
    EXPECT_EQ(Real("font_get_first", {RValue(1.0)}), 48);
    EXPECT_EQ(Real("font_get_last", {RValue(1.0)}), 57);

    // Replacing keeps the slot's name.
    EXPECT_EQ(Real("font_replace", {RValue(1.0), RValue("Arial"), RValue(14.0), RValue(1.0), RValue(0.0),
                                    RValue(65.0), RValue(70.0)}),
              1);
    EXPECT_EQ(Text("font_get_name", {RValue(1.0)}), "__newfont1");
    EXPECT_EQ(Real("font_get_size", {RValue(1.0)}), 14);
    EXPECT_EQ(Real("font_get_bold", {RValue(1.0)}), 1);
    EXPECT_EQ(Real("font_replace", {RValue(5.0), RValue("Arial"), RValue(14.0), RValue(1.0), RValue(0.0),
                                    RValue(65.0), RValue(70.0)}),
              0);
    EXPECT_EQ(TakeError(), "Trying to replace non-existing font.");

    EXPECT_EQ(Real("font_delete", {RValue(1.0)}), 1);
    EXPECT_EQ(Real("font_exists", {RValue(1.0)}), 0);
    EXPECT_EQ(Text("font_get_name", {RValue(1.0)}), "<undefined>");
    EXPECT_EQ(Real("font_delete", {RValue(1.0)}), 0);
    EXPECT_EQ(TakeError(), "Trying to delete non-existing font.");
    // Slots are not reused.
    EXPECT_EQ(Real("font_add",
                   {RValue("Arial"), RValue(10.0), RValue(0.0), RValue(0.0), RValue(32.0), RValue(127.0)}),
              2);
}

TEST_F(FontFunctions, SpriteFontsNeedTheirSprite) {
    Game().sprites.Add("spr", std::make_unique<CSprite>(StripSprite({{2, 9}, {0, 11}})));
    EXPECT_EQ(Real("font_add_sprite", {RValue(0.0), RValue(48.0), RValue(1.0), RValue(0.0)}), 0);
    EXPECT_EQ(Text("font_get_fontname", {RValue(0.0)}), "");
    EXPECT_EQ(Real("font_get_last", {RValue(0.0)}), 49);
    EXPECT_EQ(TakeError(), "");
    EXPECT_EQ(Real("font_add_sprite", {RValue(3.0), RValue(48.0), RValue(1.0), RValue(0.0)}), -1);
    EXPECT_EQ(TakeError(), "Trying to create font from non-existing sprite.");
    EXPECT_EQ(Game().fonts.Count(), 1);

    EXPECT_EQ(Real("font_replace_sprite", {RValue(0.0), RValue(0.0), RValue(65.0), RValue(0.0), RValue(2.0)}),
              1);
    EXPECT_EQ(Real("font_get_first", {RValue(0.0)}), 65);
    EXPECT_EQ(FontGet(0)->glyphs[65].shift, 14);
    EXPECT_EQ(Real("font_replace_sprite", {RValue(0.0), RValue(7.0), RValue(48.0), RValue(0.0), RValue(2.0)}),
              0);
    EXPECT_EQ(TakeError(), "Trying to replace font from non-existing sprite.");
    EXPECT_EQ(Real("font_get_first", {RValue(0.0)}), 65);
    EXPECT_EQ(Real("font_replace_sprite", {RValue(4.0), RValue(0.0), RValue(48.0), RValue(0.0), RValue(2.0)}),
              0);
    EXPECT_EQ(TakeError(), "Trying to replace non-existing font.");
}

TEST_F(FontFunctions, CurrentFontAndAlignment) {
    Game().fonts.Add("fnt_fixture", std::make_unique<CFont>(FixtureFont()));
    EXPECT_EQ(&TextFont(), &DefaultFont());
    EXPECT_EQ(DefaultFont().name, "Arial");
    EXPECT_EQ(DefaultFont().size, 12);
    EXPECT_EQ(DefaultFont().first, 32);
    EXPECT_EQ(DefaultFont().last, 127);

    Call("draw_set_font", {RValue(0.0)});
    EXPECT_EQ(&TextFont(), FontGet(0));
    EXPECT_EQ(Real("string_width", {RValue("ab#a")}), 13);
    EXPECT_EQ(Real("string_height", {RValue("ab#a")}), 20);
    EXPECT_EQ(Real("string_width", {RValue(2.5)}), 20); // as drawn: "2.50"
    EXPECT_EQ(Real("string_width_ext", {RValue("aaa bbb"), RValue(3.0), RValue(22.0)}), 22);
    EXPECT_EQ(Real("string_height_ext", {RValue("aaa bbb"), RValue(3.0), RValue(22.0)}), 13);
    EXPECT_EQ(Real("string_height_ext", {RValue("aaa bbb"), RValue(-1.0), RValue(-1.0)}), 10);

    // Deleting the current font makes text fall back to the default font.
    Call("font_delete", {RValue(0.0)});
    EXPECT_EQ(&TextFont(), &DefaultFont());
    Call("draw_set_font", {RValue(0.0)});
    EXPECT_EQ(TextSettings().font, -1);

    const std::pair<double, int32_t> aligns[] = {{0, 0}, {1, 1}, {2, 2}, {1.4, 1}, {2.5, 2}, {3, 0}, {-1, 0}};
    for (auto [value, align] : aligns) {
        Call("draw_set_halign", {RValue(value)});
        Call("draw_set_valign", {RValue(value)});
        EXPECT_EQ(TextSettings().halign, align) << value;
        EXPECT_EQ(TextSettings().valign, align) << value;
    }
}

// Text drawn on the headless device with a font whose glyphs are boxes: rows 0 to 4 of every cell
// are fully covered, rows 5 to 9 half.
class TextDevice : public FontFunctions {
protected:
    void SetUp() override {
        FontFunctions::SetUp();
        ASSERT_TRUE(OpenTestDevice());
        CFont f = FixtureFont();
        f.texture_width = 8;
        f.texture_height = 10;
        f.texture.assign(80, 0);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 4; ++x)
                f.texture[size_t(y * 8 + x)] = y < 5 ? 255 : 128;
        for (RGlyph &g : f.glyphs)
            g.x = g.y = 0, g.w = 5;
        Game().fonts.Add("fnt_boxes", std::make_unique<CFont>(std::move(f)));
        Call("draw_set_font", {RValue(0.0)});
    }
    void TearDown() override {
        FreeFontTextures();
        CloseTestDevice();
        FontFunctions::TearDown();
    }
    static double Pixel(double x, double y) { return Real("draw_getpixel", {RValue(x), RValue(y)}); }
};

TEST_F(TextDevice, GlyphsTakeTheDrawingColourAndTheirCoverage) {
    Call("draw_set_color", {RValue(255.0)});
    Call("draw_text", {RValue(10.0), RValue(5.0), RValue("ab")});
    EXPECT_EQ(Pixel(10, 5), 255);
    EXPECT_EQ(Pixel(13, 9), 255);
    EXPECT_EQ(Pixel(14, 5), 0); // the cell's empty column
    EXPECT_EQ(Pixel(9, 5), 0);
    EXPECT_NEAR(Pixel(10, 12), 128, 2); // half coverage over black
    EXPECT_EQ(Pixel(16, 5), 255);       // "b" after the advance of 6
    EXPECT_EQ(Pixel(15, 5), 0);
    // The atlas became one texture, made on the first draw.
    const int32_t tex = FontGet(0)->Texture();
    ASSERT_GE(tex, 0);
    EXPECT_EQ(Textures()[size_t(tex)].width, 8);
    Call("draw_text", {RValue(30.0), RValue(30.0), RValue("a")});
    EXPECT_EQ(FontGet(0)->Texture(), tex);
    FreeFontTextures();
    EXPECT_EQ(FontGet(0)->Texture(), -1);
    EXPECT_FALSE(TextureExists(tex));
}

TEST_F(TextDevice, CornerColoursRunAcrossTheLine) {
    // Red to blue across "aa" (12 wide): the first glyph's left edge is red, the second's right blue.
    Call("draw_text_color", {RValue(0.0), RValue(0.0), RValue("aa"), RValue(255.0), RValue(16711680.0),
                             RValue(16711680.0), RValue(255.0), RValue(1.0)});
    const auto red = [](double c) { return int(c) & 255; };
    const auto blue = [](double c) { return int(c) >> 16 & 255; };
    EXPECT_GT(red(Pixel(0, 0)), 220);
    EXPECT_LT(blue(Pixel(0, 0)), 35);
    EXPECT_LT(red(Pixel(9, 0)), 128);
    EXPECT_GT(blue(Pixel(9, 0)), 128);
    // Top and bottom: white to black down the glyph.
    Call("draw_clear", {RValue(0.0)});
    Call("draw_text_color", {RValue(0.0), RValue(0.0), RValue("a"), RValue(16777215.0), RValue(16777215.0),
                             RValue(0.0), RValue(0.0), RValue(1.0)});
    EXPECT_GT(red(Pixel(1, 0)), 220);
    EXPECT_LT(red(Pixel(1, 4)), red(Pixel(1, 0)));
    EXPECT_GT(red(Pixel(1, 4)), 80);
    // An empty line width draws without dividing by it.
    FontGet(0)->glyphs['a'].shift = 0;
    Call("draw_clear", {RValue(0.0)});
    Call("draw_text_color", {RValue(0.0), RValue(0.0), RValue("a"), RValue(255.0), RValue(16711680.0),
                             RValue(16711680.0), RValue(255.0), RValue(1.0)});
    EXPECT_EQ(Pixel(1, 0), 255);
}

TEST_F(TextDevice, HugeTextStreamsThroughAndLostCoordinatesDrawNothing) {
    // Forty thousand glyphs of one texture: the device draws them in several bounded batches, and
    // the first glyph and the last (on the second line) both arrive.
    Call("draw_set_color", {RValue(255.0)});
    const int64_t calls = Device()->DrawCalls();
    Call("draw_text", {RValue(10.0), RValue(5.0), RValue(std::string(40000, 'a') + "#a")});
    Device()->Flush();
    EXPECT_GE(Device()->DrawCalls() - calls, 2);
    EXPECT_EQ(Pixel(10, 5), 255);
    EXPECT_EQ(Pixel(10, 15), 255);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::vector<RValue>> lost = {
        {RValue(nan), RValue(5.0), RValue("a")},
        {RValue(10.0), RValue(inf), RValue("a")},
    };
    const std::vector<std::vector<RValue>> lost_transformed = {
        {RValue(10.0), RValue(5.0), RValue("a"), RValue(nan), RValue(1.0), RValue(0.0)},
        {RValue(10.0), RValue(5.0), RValue("a"), RValue(1.0), RValue(-inf), RValue(0.0)},
        {RValue(10.0), RValue(5.0), RValue("a"), RValue(1.0), RValue(1.0), RValue(nan)},
    };
    const int64_t before = Device()->DrawCalls();
    for (const auto &args : lost)
        Call("draw_text", args);
    for (const auto &args : lost_transformed)
        Call("draw_text_transformed", args);
    Device()->Flush();
    EXPECT_EQ(Device()->DrawCalls(), before);
}

TEST_F(TextDevice, FontsWithoutTextureOrSpriteDrawNothing) {
    FontGet(0)->texture_width = 0; // an atlas no texture can be made of
    FontGet(0)->texture.clear();
    Call("draw_set_color", {RValue(255.0)});
    Call("draw_text", {RValue(0.0), RValue(0.0), RValue("a")});
    EXPECT_EQ(Pixel(1, 1), 0);
    EXPECT_EQ(FontGet(0)->Texture(), -1);

    // A sprite font whose sprite was deleted.
    Game().sprites.Add("spr", std::make_unique<CSprite>(StripSprite({{0, 11}})));
    Game().sprites.Get(0)->CreateTextures();
    Call("draw_set_font", {Real("font_add_sprite", {RValue(0.0), RValue(97.0), RValue(0.0), RValue(0.0)})});
    Call("draw_text", {RValue(0.0), RValue(0.0), RValue("a")});
    EXPECT_EQ(Pixel(1, 1), 255);
    Call("draw_clear", {RValue(0.0)});
    Call("sprite_delete", {RValue(0.0)});
    Call("draw_text", {RValue(0.0), RValue(0.0), RValue("a")});
    EXPECT_EQ(Pixel(1, 1), 0);
}

} // namespace
} // namespace qx::test
