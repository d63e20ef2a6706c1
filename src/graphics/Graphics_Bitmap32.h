// Operations on 32-bit images: key-colour transparency, edge smoothing, opaque bounds, resampling,
// parts, filled and gradient images, alpha from another image, and reading picture files.
#pragma once
#include "graphics/Bitmap_Class.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qx {

struct RBounds {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The word 0xAARRGGBB of pixel (x, y).
uint32_t PixelAt(const CBitmap32 &b, int32_t x, int32_t y);
void MakeTransparent(CBitmap32 &b);
void SmoothEdges(CBitmap32 &b);
// Copies colours with alpha 255 (with_alpha false) or all four bytes, then the key colour and smoothing.
CBitmap32 ConvertImage(const CBitmap32 &source, bool with_alpha, bool smooth, bool transparent);
RBounds OpaqueBounds(const CBitmap32 &b);
void ResizeBitmap(CBitmap32 &b, int32_t width, int32_t height);
// A copy of a sub-rectangle; empty unless the rectangle lies inside the source.
CBitmap32 CreatePart(const CBitmap32 &b, int32_t left, int32_t top, int32_t width, int32_t height);
CBitmap32 CreateFilled(int32_t width, int32_t height, int32_t colour);
CBitmap32 CreateGradient(int32_t width, int32_t height, int32_t colour1, int32_t colour2, int32_t kind);
void SetAlphaFrom(CBitmap32 &b, const CBitmap32 &other);

// A decoded picture file: the pictures of an animated GIF built up with their disposal, each on a
// canvas first filled with the colour 32832, or one picture of any other kind.
struct RPicture {
    bool gif = false;
    std::vector<CBitmap32> images;
};
// Reads and decodes a file; false when it is missing or does not decode.
bool LoadPicture(const std::string &file_name, RPicture &picture);

} // namespace qx
