// Pictures in tests: bitmap files read back, pixels read as RGB, and our windows compared with
// reference pictures kept in tests/unit/data/dialogs.
#pragma once
#include "graphics/Bitmap_Class.h"
#include "runner/Support_Stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace qx {

// The pixel at (x, y) as 0xRRGGBB.
inline uint32_t Pixel(const CBitmap32 &b, int x, int y) {
    const uint8_t *p = &b.pixels[(size_t(y) * size_t(b.width) + size_t(x)) * 4];
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// A bitmap file the player wrote; null when it is missing or does not decode.
inline std::unique_ptr<CBitmap32> ReadBmp(const std::string &path) {
    CStream s;
    if (!s.LoadFromFile(path)) return nullptr;
    return DecodeBmp(s.Bytes());
}

// Compares a picture with its reference in tests/unit/data/dialogs: the same size, and no pixel
// farther than a small tolerance in any channel except on a few text edges (font versions differ).
// A missing or different reference is written beside the test's temporary files for inspection.
inline void ExpectLooksLike(const CBitmap32 &shown, const std::string &name) {
    const std::string path = std::string(QX_SOURCE_DIR) + "/tests/unit/data/dialogs/" + name;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::unique_ptr<CBitmap32> want = DecodeBmp(file);
    const auto keep = [&] {
        const std::vector<uint8_t> bmp = EncodeBmp(shown);
        std::ofstream(testing::TempDir() + name, std::ios::binary)
            .write(reinterpret_cast<const char *>(bmp.data()), std::streamsize(bmp.size()));
    };
    if (!want) {
        keep();
        ADD_FAILURE() << "no reference " << path << "; the picture is in " << testing::TempDir() + name;
        return;
    }
    ASSERT_EQ(want->width, shown.width);
    ASSERT_EQ(want->height, shown.height);
    size_t off = 0;
    for (size_t i = 0; i < shown.pixels.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int(shown.pixels[i + c]) - int(want->pixels[i + c])) > 24) {
                ++off;
                break;
            }
    const size_t allowed = shown.pixels.size() / 4 / 100; // 1 %
    if (off > allowed) keep();
    EXPECT_LE(off, allowed) << name << ": " << off << " pixels differ; the picture is in "
                            << testing::TempDir() + name;
}

} // namespace qx
