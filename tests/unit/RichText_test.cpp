// Rich text: RTF read into paragraphs and styled runs, hostile input bounded, and the text drawn.
#include "services/RichText.h"

#include <gtest/gtest.h>

#include <string>

using namespace qx;

namespace {

// A compact picture of a document: paragraphs separated by "|", each run as [text] preceded by its
// style letters (b bold, i italic, u underline, s strike), the alignment letter (l c r j) first.
std::string Shape(const RichDocument &doc) {
    std::string out;
    for (const RichParagraph &p : doc.paragraphs) {
        if (!out.empty()) out += '|';
        out += "lcrj"[int(p.align)];
        for (const RichRun &r : p.runs) {
            if (r.bold) out += 'b';
            if (r.italic) out += 'i';
            if (r.underline) out += 'u';
            if (r.strike) out += 's';
            out += "[" + r.text + "]";
        }
    }
    return out;
}

constexpr const char *Head = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New "
                             "Roman;}}{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}";

} // namespace

TEST(RichTextRead, TextStylesAndParagraphs) {
    struct Case {
        std::string body; // after the tables, before the closing brace
        std::string shape;
    };
    const Case cases[] = {
        {"Hello", "l[Hello]"},
        {"a\\par b\\par", "l[a]|l[b]"},
        {"a\\par\\par b", "l[a]|l[]|l[b]"},
        {"\\b bold\\b0  plain", "lb[bold][ plain]"},
        {"{\\i it}\\ul un\\ulnone x\\strike s", "li[it]u[un][x]s[s]"},
        {"\\b a\\plain b", "lb[a][b]"},
        {"{\\b a}b", "lb[a][b]"},
        // alignment is the paragraph's state when it ends; \pard resets it
        {"\\qc mid\\par\\qr right\\par\\pard left\\par\\qj just", "c[mid]|r[right]|l[left]|j[just]"},
        // escapes
        {"\\'e9t\\'e9 \\'80", "l[\xC3\xA9t\xC3\xA9 \xE2\x82\xAC]"},
        {"\\u8364?5", "l[\xE2\x82\xAC"
                      "5]"},
        {"\\uc2\\u8364??x", "l[\xE2\x82\xAC"
                            "x]"},
        {"\\uc0\\u8364 x", "l[\xE2\x82\xAC"
                           "x]"},
        {"\\u-4064?", "l[\xEF\x80\xA0]"},               // negative: 65536 added
        {"\\u-10179?\\u-8704?", "l[\xF0\x9F\x98\x80]"}, // a surrogate pair
        {"\\u8364\\'80x", "l[\xE2\x82\xAC"
                          "x]"}, // the \'hh is the stand-in
        {"a\\{b\\}c\\\\d", "l[a{b}c\\d]"},
        {"a\\tab b\\line c", "l[a\tb\nc]"},
        {"\\trowd a\\cell b\\cell\\row c", "l[a\tb\t]|l[c]"},
        {"\\~\\emdash\\bullet\\ldblquote", "l[\xC2\xA0\xE2\x80\x94\xE2\x80\xA2\xE2\x80\x9C]"},
        // line breaks in the source are not text
        {"a\r\nb", "l[ab]"},
        // skipped: starred destinations, known ones, unknown words, binary data
        {"{\\*\\generator Writer 1.0;}text", "l[text]"},
        {"{\\*\\unknowndest {nested} more}x", "l[x]"},
        {"{\\info{\\title T}{\\author A}}x", "l[x]"},
        {"{\\stylesheet{\\s0 Normal;}}x", "l[x]"},
        {"\\frobnicate42 x\\viewkind4 y", "l[xy]"},
        {"{\\pict\\pngblip 89504e47}x", "l[x]"},
        {"{\\*\\pn\\pnlvlblt{\\pntxtb B}}{\\pntext\\'b7\\tab}item", "l[\xC2\xB7\titem]"},
        {"\\bin3 {}}x", "l[x]"},
        {"\\bin99999999 x", ""},
        // a \u stand-in that is a control word is skipped too
        {"\\u8364\\par x", "l[\xE2\x82\xAC"
                           "x]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        const RichDocument doc = ParseRtf(std::string(Head) + c.body + "}");
        EXPECT_EQ(Shape(doc), c.shape);
        EXPECT_FALSE(doc.truncated);
    }
}

TEST(RichTextRead, FontsSizesAndColours) {
    const RichDocument doc =
        ParseRtf(std::string(Head) + "a\\f1\\fs40 b\\cf1 c\\cf2\\highlight1 d\\cf0\\highlight0\\f7 e"
                                     "\\fs0 f}");
    ASSERT_EQ(doc.paragraphs.size(), 1u);
    const std::vector<RichRun> &r = doc.paragraphs[0].runs;
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[0].font, "Arial"); // \deff0
    EXPECT_EQ(r[0].points, 12);
    EXPECT_FALSE(r[0].has_color);
    EXPECT_EQ(r[1].font, "Times New Roman");
    EXPECT_EQ(r[1].points, 20);
    EXPECT_TRUE(r[2].has_color);
    EXPECT_EQ(r[2].color, 0xFF0000u);
    EXPECT_EQ(r[3].color, 0x000080u);
    EXPECT_TRUE(r[3].has_highlight);
    EXPECT_EQ(r[3].highlight, 0xFF0000u);
    EXPECT_FALSE(r[4].has_color); // \cf0: automatic
    EXPECT_FALSE(r[4].has_highlight);
    EXPECT_EQ(r[4].font, "");   // a font the table does not have: the default family
    EXPECT_EQ(r[5].points, 12); // \fs0 is the default size
}

TEST(RichTextRead, TableForms) {
    struct Case {
        std::string rtf;
        std::string font;
        bool has_color;
        uint32_t color;
    };
    const Case cases[] = {
        // entries without their own groups, a name without ";", alternates skipped
        {"{\\rtf1{\\fonttbl\\f0 Courier New;\\f1 Arial;}\\f0 x}", "Courier New", false, 0},
        {"{\\rtf1{\\fonttbl{\\f3 Verdana}}\\f3 x}", "Verdana", false, 0},
        {"{\\rtf1{\\fonttbl{\\f0 Georgia{\\*\\falt Serif};}}{\\colortbl;\\red1\\green2\\blue3;}\\cf1 x}",
         "Georgia", true, 0x010203},
        // a colour entry without values is the automatic colour; out-of-range values are limited
        {"{\\rtf1{\\colortbl;;\\red300\\blue-5;}\\cf1 x\\cf2 y}", "", false, 0},
        {"{\\rtf1{\\colortbl;;\\red300\\blue-5;}\\cf2 y}", "", true, 0xFF0000},
        // a colour index past the table
        {"{\\rtf1{\\colortbl;\\red9;}\\cf40 x}", "", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rtf);
        const RichDocument doc = ParseRtf(c.rtf);
        ASSERT_EQ(doc.paragraphs.size(), 1u);
        const RichRun &r = doc.paragraphs[0].runs.at(0);
        EXPECT_EQ(r.font, c.font);
        EXPECT_EQ(r.has_color, c.has_color);
        EXPECT_EQ(r.color, c.color);
    }
}

TEST(RichTextRead, IndentsAndSpacingInPixels) {
    const RichDocument doc = ParseRtf("{\\rtf1\\li1440\\ri150\\fi-300\\sb240\\sa120 x}");
    ASSERT_EQ(doc.paragraphs.size(), 1u);
    const RichParagraph &p = doc.paragraphs[0];
    EXPECT_EQ(p.left_indent, 96);
    EXPECT_EQ(p.right_indent, 10);
    EXPECT_EQ(p.first_indent, -20);
    EXPECT_EQ(p.space_before, 16);
    EXPECT_EQ(p.space_after, 8);
}

TEST(RichTextRead, PlainText) {
    struct Case {
        std::string text, shape;
    };
    const Case cases[] = {
        {"", ""},
        {"one\r\ntwo\n", "l[one]|l[two]"},
        {"a\n\nb", "l[a]|l[]|l[b]"},
        {"caf\xC3\xA9", "l[caf\xC3\xA9]"}, // UTF-8 kept
        {"caf\xE9", "l[caf\xC3\xA9]"},     // otherwise Windows-1252
        {"{\\rt not rich", "l[{\\rt not rich]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Shape(ParseRtf(c.text)), c.shape);
    }
    EXPECT_EQ(RichPlainText(ParseRtf("{\\rtf1 a\\par\\b b\\tab c}")), "a\nb\tc\n");
}

TEST(RichTextRead, HostileInputIsBounded) {
    struct Case {
        std::string name, rtf, text; // the text kept before the limit
        bool truncated;
    };
    const std::string deep =
        "{\\rtf1 before" + std::string(1000000, '{') + "x" + std::string(1000000, '}') + "}";
    std::string fonts = "{\\rtf1{\\fonttbl";
    for (size_t i = 0; i < MaxRichFonts + 100; ++i)
        fonts += "{\\f" + std::to_string(i) + " F" + std::to_string(i) + ";}";
    fonts += "}\\f5 kept}";
    std::string colors = "{\\rtf1{\\colortbl";
    for (size_t i = 0; i < MaxRichColors + 100; ++i)
        colors += "\\red1;";
    colors += "}\\cf1 kept}";
    const std::string huge_number = "{\\rtf1\\fs99999999999999999999 a\\u99999999999? b\\uc999999 c}";
    const Case cases[] = {
        {"nesting", deep, "before\n", true},           {"fonts", fonts, "kept\n", true},
        {"colours", colors, "kept\n", true},           {"numbers", huge_number, "a\xEF\xBF\xBD bc\n", false},
        {"unclosed", "{\\rtf1{{{\\b x", "x\n", false}, {"lone backslash", "{\\rtf1 a\\", "a\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RichDocument doc = ParseRtf(c.rtf);
        EXPECT_EQ(doc.truncated, c.truncated);
        EXPECT_EQ(RichPlainText(doc), c.text);
    }
}

TEST(RichTextRead, MegabyteTextIsKeptUpToItsLimit) {
    const std::string big(MaxRichTextBytes + 1000, 'a');
    const RichDocument doc = ParseRtf("{\\rtf1 " + big + "}");
    EXPECT_TRUE(doc.truncated);
    ASSERT_EQ(doc.paragraphs.size(), 1u);
    EXPECT_EQ(doc.paragraphs[0].runs.at(0).text.size(), MaxRichTextBytes);
}

namespace {

// The box around the pixels that differ from the background, and whether any has colour c.
struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool Any() const { return right >= 0; }
};
Ink InkOf(const RichImage &img, uint32_t background_argb) {
    Ink ink;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.pixels[size_t(y) * size_t(img.width) + size_t(x)] != background_argb) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}
bool HasReddish(const RichImage &img) {
    for (uint32_t p : img.pixels) {
        const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
        if (r > 150 && g < 80 && b < 80) return true;
    }
    return false;
}

} // namespace

TEST(RichTextDraw, BackgroundAlignmentAndColour) {
    const uint32_t cream = 0xE0FFFF; // a game colour, 0xBBGGRR
    const uint32_t cream_argb = 0xFFFFFFE0;
    // Nothing to draw: the whole picture is the background, in the stated pixel format.
    const RichImage empty = RenderRichText(ParseRtf(""), 40, 30, cream);
    ASSERT_EQ(empty.width, 40);
    ASSERT_EQ(empty.height, 30);
    EXPECT_FALSE(InkOf(empty, cream_argb).Any());
    const CBitmap32 bmp = RichImageToBitmap(empty);
    EXPECT_EQ(bmp.pixels[0], 0xE0); // blue
    EXPECT_EQ(bmp.pixels[1], 0xFF);
    EXPECT_EQ(bmp.pixels[2], 0xFF);
    EXPECT_EQ(bmp.pixels[3], 0xFF);

    struct Case {
        const char *align;
        int min_left, max_right; // where the ink of "WWW" must lie in a 300-pixel line
    };
    const Case cases[] = {{"\\ql", 0, 150}, {"\\qc", 80, 220}, {"\\qr", 150, 300}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.align);
        const RichImage img =
            RenderRichText(ParseRtf(std::string("{\\rtf1") + c.align + " WWW}"), 300, 40, cream);
        const Ink ink = InkOf(img, cream_argb);
        ASSERT_TRUE(ink.Any());
        EXPECT_GE(ink.left, c.min_left);
        EXPECT_LE(ink.right, c.max_right);
        EXPECT_FALSE(HasReddish(img));
    }
    const RichImage red = RenderRichText(
        ParseRtf("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\cf1\\fs48\\b WWW}"), 200, 60, cream);
    EXPECT_TRUE(HasReddish(red));
}

TEST(RichTextDraw, MarginsScrollingAndHeight) {
    const RichDocument one = ParseRtf("{\\rtf1 line}");
    const RichDocument many = ParseRtf("{\\rtf1 a\\par b\\par c\\par d\\par e}");
    const int h1 = RichTextHeight(one, 200), h5 = RichTextHeight(many, 200);
    EXPECT_GT(h1, 8);
    EXPECT_GE(h5, 5 * h1 - 5);
    EXPECT_EQ(RichTextHeight(one, 200, 20), h1 + 40);
    // Long text wraps into more lines at a narrower width.
    const RichDocument words = ParseRtf("{\\rtf1 " + std::string(40, 'x') + " " + std::string(40, 'y') + "}");
    EXPECT_GT(RichTextHeight(words, 120), RichTextHeight(words, 2000));

    const uint32_t white = 0xFFFFFF, white_argb = 0xFFFFFFFF;
    const Ink framed = InkOf(RenderRichText(one, 200, 80, white, 20), white_argb);
    ASSERT_TRUE(framed.Any());
    EXPECT_GE(framed.left, 20);
    EXPECT_GE(framed.top, 20);
    // Scrolled by 3 lines, the first ink is the fourth paragraph's, near the top.
    const Ink top = InkOf(RenderRichText(many, 200, 200, white), white_argb);
    const Ink scrolled = InkOf(RenderRichText(many, 200, 200, white, 0, 3 * h1), white_argb);
    ASSERT_TRUE(scrolled.Any());
    EXPECT_LT(scrolled.bottom, top.bottom - 2 * h1);
    // Height 0: the picture takes the text's whole height.
    EXPECT_EQ(RenderRichText(many, 200, 0, white).height, h5);
    EXPECT_EQ(RenderRichText(many, 0, 10, white).pixels.size(), 0u);
}

TEST(RichTextDraw, MeasuredHeightsSkipWhatIsScrolledPast) {
    // Paragraphs of different heights (sizes, space before, a wrapped one) with a margin.
    const RichDocument doc = ParseRtf("{\\rtf1 a\\par\\fs48 big\\par\\fs24\\sb200 spaced\\par " +
                                      std::string(300, 'w') + " " + std::string(300, 'v') +
                                      "\\par c\\par d\\par e}");
    const RichMeasure whole = MeasureRichText(doc, 150, 7);
    ASSERT_TRUE(whole.complete);
    ASSERT_EQ(whole.heights.size(), doc.paragraphs.size());
    EXPECT_EQ(whole.height, RichTextHeight(doc, 150, 7));
    // Measuring stops once the text is taller than asked, yet says by how much it is.
    const RichMeasure part = MeasureRichText(doc, 150, 7, 20);
    EXPECT_FALSE(part.complete);
    EXPECT_LT(part.heights.size(), whole.heights.size());
    EXPECT_GT(part.height, 20);

    // The picture scrolled anywhere, at a paragraph's edge and inside one, is the same with the
    // heights as laid out from the top.
    int edge = 7;
    for (size_t i = 0; i < 3; ++i)
        edge += whole.heights[i];
    for (int scroll : {0, 5, 7, edge, edge - 1, edge + 1, whole.height - 40, whole.height + 10}) {
        const RichImage plain = RenderRichText(doc, 150, 60, 0xFFFFFF, 7, scroll);
        const RichImage fast = RenderRichText(doc, 150, 60, 0xFFFFFF, 7, scroll, &whole.heights);
        EXPECT_TRUE(plain.pixels == fast.pixels) << "scrolled by " << scroll;
    }
}

// Leak checking in sanitizer builds leaves out the caches fontconfig keeps for the life of the
// process (Pango's font map loads them for rich text).
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
