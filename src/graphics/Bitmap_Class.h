// CBitmap32: a 32-bit picture, rows from the top, each pixel the bytes blue, green, red, alpha.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace qx {

class CStream;

class CBitmap32 {
public:
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width * height * 4 bytes, BGRA

    CBitmap32() = default;
    CBitmap32(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h) * 4) {}
    bool HasPixels() const { return width > 0 && height > 0 && !pixels.empty(); }

    // The image record of sprites and backgrounds.
    void LoadFromStream(CStream &s);
    void SaveToStream(CStream &s) const;
};

// Decodes a Windows bitmap file; nullptr when it does not decode.
std::unique_ptr<CBitmap32> DecodeBmp(const std::vector<uint8_t> &file);
// Decodes PNG, BMP, JPEG and the first image of a GIF; nullptr when it does not decode.
std::unique_ptr<CBitmap32> DecodeImage(const std::vector<uint8_t> &file);
// A 32-bit Windows bitmap file of the picture.
std::vector<uint8_t> EncodeBmp(const CBitmap32 &picture);

} // namespace qx
