// Drawing into the pictures of our composed dialogs: pixels, filled rectangles, stretched pictures
// and lines of text in a FreeType face.
#pragma once
#include "graphics/Bitmap_Class.h"
#include "platform/Platform_Font.h"

#include <climits>
#include <cstdint>
#include <string>

namespace qx::dialog {

struct Rgb {
    uint8_t r, g, b;
};

// A game colour (0xBBGGRR).
inline Rgb FromGame(int c) {
    return Rgb{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)};
}

// A colour of the theme (0xRRGGBB).
inline Rgb FromTheme(uint32_t c) {
    return Rgb{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
}

// Sets one opaque pixel; outside the picture nothing happens.
void Put(CBitmap32 &dst, int x, int y, Rgb c);
// Fills the rectangle, clipped to the picture.
void Fill(CBitmap32 &dst, int x0, int y0, int w, int h, Rgb c);
// Draws the outline of the rectangle, thickness pixels wide inwards, clipped to the picture.
void Outline(CBitmap32 &dst, int x0, int y0, int w, int h, int thickness, Rgb c);
// Draws src stretched over the rectangle; with masked, pixels of its bottom-left colour are left out.
void Stretch(CBitmap32 &dst, const CBitmap32 &src, int x0, int y0, int w, int h, bool masked);
// The width of one line of Windows-1252 text; 0 without a face.
int TextWidth(const FontFace *face, const std::string &text);
// Draws one line with its top at y, clipped to the columns [clip_left, clip_right).
void DrawLine(CBitmap32 &dst, const FontFace *face, const std::string &text, int x, int y, Rgb color,
              int clip_left = 0, int clip_right = INT32_MAX);

} // namespace qx::dialog
