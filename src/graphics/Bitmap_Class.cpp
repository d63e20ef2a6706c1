// Picture decoding and the image record.
#include "graphics/Bitmap_Class.h"

#include "code/Code_Limits.h"
#include "runner/Support_Stream.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#pragma GCC diagnostic pop

#include <cstring>

namespace qx {

namespace {
// Moves pictures between three forms: the stored image record, picture files, and pixels in memory
// ordered blue, green, red, alpha. Decoding is done by stb_image, whose red-first output is
// reordered here. Encoding writes a 32-bit bitmap file with its rows turned upside down.
constexpr int32_t ImageRecordVersion = 540;
} // namespace

void CBitmap32::LoadFromStream(CStream &s) {
    // Emptied first, so each early return and each throw below leaves an image without pixels.
    width = height = 0;
    pixels.clear();
    if (s.ReadInt() != ImageRecordVersion) return;
    if (!s.ReadBool()) return;
    int32_t w = s.ReadInt();
    int32_t h = s.ReadInt();
    std::unique_ptr<CStream> block = s.ReadCompressed();
    if (w <= 0 || h <= 0) {
        if (block->Size() == 0) return; // an image of no pixels
        throw StreamError("Image record does not match its size");
    }
    // The block must hold exactly the pixels; the sizes are checked against the data, not trusted.
    if (uint64_t(w) * uint64_t(h) * 4 != block->Size())
        throw StreamError("Image record does not match its size");
    // Set only once the block is known to match, so size and pixels change together.
    width = w;
    height = h;
    pixels = std::move(block->Bytes());
}

void CBitmap32::SaveToStream(CStream &s) const {
    s.WriteInt(ImageRecordVersion);
    s.WriteBool(HasPixels());
    // An image without pixels is stored as just the version and a false flag, where LoadFromStream
    // also stops.
    if (!HasPixels()) return;
    s.WriteInt(width);
    s.WriteInt(height);
    s.WriteCompressed(pixels);
}

std::unique_ptr<CBitmap32> DecodeBmp(const std::vector<uint8_t> &file) {
    if (file.size() < 2 || file[0] != 'B' || file[1] != 'M') return nullptr;
    return DecodeImage(file);
}

std::unique_ptr<CBitmap32> DecodeImage(const std::vector<uint8_t> &file) {
    // stb_image takes the length as an int, so a larger file can't be passed on.
    if (file.empty() || file.size() > size_t(INT32_MAX)) return nullptr;
    int w = 0, h = 0, n = 0;
    // Reads only the header, so the size limit is applied before memory is spent on the pixels.
    if (!stbi_info_from_memory(file.data(), int(file.size()), &w, &h, &n)) return nullptr;
    if (!ImageSizeAllowed(w, h)) return nullptr;
    // The 4 asks for four channels whatever the file has; n still reports the file's own count.
    unsigned char *rgba = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, 4);
    if (!rgba) return nullptr;
    auto bmp = std::make_unique<CBitmap32>(w, h);
    size_t count = size_t(w) * size_t(h);
    // Swaps red and blue: the bytes 10, 20, 30, 255 become 30, 20, 10, 255.
    for (size_t i = 0; i < count; ++i) {
        bmp->pixels[i * 4 + 0] = rgba[i * 4 + 2];
        bmp->pixels[i * 4 + 1] = rgba[i * 4 + 1];
        bmp->pixels[i * 4 + 2] = rgba[i * 4 + 0];
        bmp->pixels[i * 4 + 3] = rgba[i * 4 + 3];
    }
    stbi_image_free(rgba);
    return bmp;
}

std::vector<uint8_t> EncodeBmp(const CBitmap32 &picture) {
    // Four bytes a pixel keeps rows on the 4-byte boundary the format demands, without padding. A
    // 2 by 2 picture has rows of 8, 16 bytes of pixels and a file of 122 + 16 = 138 bytes.
    const uint32_t row = uint32_t(picture.width) * 4;
    const uint32_t image = row * uint32_t(picture.height);
    const uint32_t header = 14 + 108; // BITMAPV4HEADER keeps the alpha channel meaningful
    std::vector<uint8_t> out(header + image, 0);
    auto put16 = [&](size_t at, uint32_t v) {
        out[at] = uint8_t(v);
        out[at + 1] = uint8_t(v >> 8);
    };
    // Lowest byte first, as the format requires, whatever the byte order of the machine.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, header + image);
    put32(10, header);
    put32(14, 108);
    put32(18, uint32_t(picture.width));
    put32(22, uint32_t(picture.height)); // bottom-up rows
    put16(26, 1);
    put16(28, 32);
    put32(30, 3); // BI_BITFIELDS
    put32(34, image);
    put32(38, 2835);
    put32(42, 2835);
    put32(54, 0x00FF0000); // red mask
    put32(58, 0x0000FF00); // green mask
    put32(62, 0x000000FF); // blue mask
    put32(66, 0xFF000000); // alpha mask
    put32(70, 0x73524742); // 'sRGB'
    // The first row in the file is the picture's last: with a height of 3, y = 0 copies row 2.
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t *src = picture.pixels.data() + size_t(picture.height - 1 - y) * row;
        std::memcpy(out.data() + header + size_t(y) * row, src, row);
    }
    return out;
}

} // namespace qx
