// Pictures for the builder: decoding (every frame of a GIF), the colour key rule, edge smoothing,
// bounding boxes, and PNG files for unpacked projects.
#pragma once
#include "graphics/Bitmap_Class.h"

#include <cstdint>
#include <vector>

namespace qx {

// The colour (red 0x40, green 0x80, blue 0) under pictures that the colour key rule is applied to.
constexpr uint8_t KeyCanvasRed = 0x40, KeyCanvasGreen = 0x80, KeyCanvasBlue = 0x00;

// Decodes PNG, BMP, JPEG or GIF into frames (a GIF gives one frame per image, composed with its
// transparency and disposal; other pictures one frame). With keyed set, every frame is made opaque
// the way the colour key rule expects: pictures are drawn over the key canvas colour and a GIF
// composes on it, refilling the canvas after each image unless it says "do not dispose". Without
// keyed, frames keep their alpha and a GIF composes on a transparent canvas with the usual disposal.
// False when the bytes are no picture of these kinds.
bool DecodePictureFrames(const std::vector<uint8_t> &bytes, bool keyed, std::vector<CBitmap32> &frames);

// The key colour rule: pixels of the bottom-left pixel's colour get alpha 0, then their colours bleed
// from opaque neighbours (left, right, above, below).
void MakeTransparent(CBitmap32 &b);
// Every pixel next to (or on) a transparent one loses 32 of alpha per transparent neighbour.
void SmoothEdges(CBitmap32 &b);

struct RBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const RBox &) const = default;
};
// The bounds of the pixels whose alpha is not 0; (w-1, h-1, 0, 0) when there are none.
RBox OpaqueBounds(const CBitmap32 &b);
// A sprite's bounding box for a mode (0 automatic, 1 full image, 2 manual: the full image here too).
RBox SpriteBBox(int32_t mode, bool transparent, int32_t width, int32_t height,
                const std::vector<CBitmap32> &frames);

// PNG files: 8-bit RGBA from a BGRA picture, and 8-bit grey from one byte per pixel.
std::vector<uint8_t> EncodePng(const CBitmap32 &b);
std::vector<uint8_t> EncodePngGray(int width, int height, const std::vector<uint8_t> &grey);

} // namespace qx
