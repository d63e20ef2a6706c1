// Rich text: a reader for RTF (the game information's and text pages' format) into paragraphs of
// styled runs, and a renderer that lays the runs out with Pango and draws them with cairo into a
// picture. Plain text (anything not starting with "{\rtf") is read as paragraphs of default style.
#pragma once
#include "graphics/Bitmap_Class.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// Limits on what a document may declare; past one the reader keeps what came before and sets
// RichDocument::truncated. Extra font or colour entries are dropped, the rest of the input is read.
constexpr size_t MaxRichDepth = 1024;                 // nested groups
constexpr size_t MaxRichFonts = 4096;                 // font table entries
constexpr size_t MaxRichColors = 4096;                // colour table entries
constexpr size_t MaxRichFontName = 256;               // bytes of one font name
constexpr size_t MaxRichTextBytes = size_t(16) << 20; // the document's text, UTF-8
constexpr size_t MaxRichParagraphs = 1000000;

enum class RichAlign { Left, Center, Right, Justify };

// A stretch of text in one style. Colours are 0xRRGGBB.
struct RichRun {
    std::string text; // UTF-8; "\t" is a tab
    std::string font; // family name; empty: the default family
    double points = 12;
    bool bold = false, italic = false, underline = false, strike = false;
    uint32_t color = 0x000000;
    bool has_color = false; // false: the automatic colour (black)
    uint32_t highlight = 0;
    bool has_highlight = false;
    bool operator==(const RichRun &) const = default;
};

struct RichParagraph {
    RichAlign align = RichAlign::Left;
    int left_indent = 0, right_indent = 0, first_indent = 0; // pixels
    int space_before = 0, space_after = 0;                   // pixels
    std::vector<RichRun> runs;
    bool operator==(const RichParagraph &) const = default;
};

struct RichDocument {
    std::vector<RichParagraph> paragraphs;
    // Set when the input went past a limit (nesting, table sizes, text length): what came before
    // is kept, the rest is dropped.
    bool truncated = false;
};

// Reads RTF, or plain text when the input does not start with "{\rtf". Never fails: damaged input
// yields what could be read.
RichDocument ParseRtf(std::string_view input);

// The document's text without styles: paragraphs end with "\n".
std::string RichPlainText(const RichDocument &doc);

// A picture: width * height pixels, rows from the top, each pixel a uint32_t 0xAARRGGBB (not
// premultiplied; alpha is always 255). On a little-endian machine its bytes are B, G, R, A, the
// layout of CBitmap32.
struct RichImage {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// Height in pixels of the laid-out text at this width, margins included.
int RichTextHeight(const RichDocument &doc, int width, int margin = 0);

// The paragraphs' heights laid out at this width (their space before and after included), in
// order, and the text's height with the margins. Laying out stops once the height passes
// stop_after, so that asking whether a long text is taller than a window costs a window's worth;
// complete tells whether every paragraph was measured.
struct RichMeasure {
    std::vector<int> heights;
    int height = 0;
    bool complete = true;
};
RichMeasure MeasureRichText(const RichDocument &doc, int width, int margin = 0, int stop_after = INT32_MAX);

// Draws the document into a width x height picture filled with the background colour (a game
// colour, 0xBBGGRR), the text wrapped at width - 2 * margin, starting margin pixels in and scrolled
// up by scroll_y pixels. A height of 0 or less takes the text's whole height. Sizes are limited to
// the largest picture the player makes; an empty picture comes back when width is below 1.
// Paragraph heights measured at the same width (MeasureRichText, complete) let it skip the
// paragraphs above the scrolled-to place without laying them out.
RichImage RenderRichText(const RichDocument &doc, int width, int height, uint32_t background, int margin = 0,
                         int scroll_y = 0, const std::vector<int> *heights = nullptr);

// The picture as a CBitmap32 (the same pixels, byte for byte).
CBitmap32 RichImageToBitmap(const RichImage &image);

} // namespace qx
