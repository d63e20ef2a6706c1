// 32-bit image operations and picture files (GIF through giflib, the rest through the image decoder).
#include "graphics/Graphics_Bitmap32.h"

#include "code/Code_Limits.h"

#include "code/Code_Value.h"
#include "platform/Platform_Files.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace qx {

namespace {

// No bounds check: callers must pass a pixel inside a bitmap that passed Valid. Each factor is
// widened to size_t before multiplying, so a large image cannot overflow 32 bits. With width 10,
// pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92, and its four bytes are blue, green, red,
// alpha.
uint8_t *Px(CBitmap32 &b, int32_t x, int32_t y) {
    return &b.pixels[(size_t(y) * size_t(b.width) + size_t(x)) * 4];
}
const uint8_t *Px(const CBitmap32 &b, int32_t x, int32_t y) {
    return &b.pixels[(size_t(y) * size_t(b.width) + size_t(x)) * 4];
}
// Guards the unchecked Px accesses: the buffer may be larger than width * height * 4 but not
// smaller.
bool Valid(const CBitmap32 &b) {
    return b.HasPixels() && b.pixels.size() >= size_t(b.width) * size_t(b.height) * 4;
}
// A script colour (red in the low byte) as B, G, R bytes.
void ColourBytes(int32_t colour, uint8_t out[3]) {
    // Script colour 255 is pure red and gives the bytes 0, 0, 255.
    out[0] = uint8_t(colour >> 16);
    out[1] = uint8_t(colour >> 8);
    out[2] = uint8_t(colour);
}
// Fills columns x0..x1-1 and rows y0..y1-1 with opaque pixels. The rectangle is clipped to the
// bitmap first, so callers may pass edges outside it, and an empty or inverted rectangle draws
// nothing.
void FillRect(CBitmap32 &b, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t c[3]) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, b.width), y1 = std::min(y1, b.height);
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            uint8_t *p = Px(b, x, y);
            p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
        }
}
// Blends each of the three colour bytes separately, f = 0 giving c1 and f = 1 giving c2. Between
// bytes 0 and 255, f = 0.25 gives 63.75, stored as 64. The clamp keeps a result from spilling into
// the next byte.
int32_t Mix(int32_t c1, int32_t c2, double f) {
    int32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const double v = (1 - f) * ((c1 >> shift) & 255) + f * ((c2 >> shift) & 255);
        out |= int32_t(std::clamp<int64_t>(RoundToInt64(v), 0, 255)) << shift;
    }
    return out;
}

} // namespace

// Builds the word by shifts, so the result does not depend on the machine's byte order. The pixel
// must lie inside the bitmap.
uint32_t PixelAt(const CBitmap32 &b, int32_t x, int32_t y) {
    const uint8_t *p = Px(b, x, y);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The key colour is that of the bottom-left pixel. Matching is exact and ignores alpha, so that
// corner itself always becomes transparent.
void MakeTransparent(CBitmap32 &b) {
    if (!Valid(b)) return;
    const uint8_t *k = Px(b, 0, b.height - 1);
    const uint8_t key[3] = {k[0], k[1], k[2]};
    for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = 0; x < b.width; ++x) {
            uint8_t *p = Px(b, x, y);
            if (p[0] == key[0] && p[1] == key[1] && p[2] == key[2]) p[3] = 0;
        }
    // Transparent pixels take the colour of an opaque neighbour, so filtering shows no key fringe.
    const int32_t dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
    for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = 0; x < b.width; ++x) {
            uint8_t *p = Px(b, x, y);
            if (p[3] != 0) continue;
            for (int i = 0; i < 4; ++i) {
                const int32_t nx = x + dx[i], ny = y + dy[i];
                if (nx < 0 || ny < 0 || nx >= b.width || ny >= b.height) continue;
                const uint8_t *n = Px(b, nx, ny);
                // Only pixels with alpha above 0 give their colour. This pass changes no alpha, so
                // a recoloured pixel is never a source itself: colour spreads by exactly one
                // pixel, whatever the scan order.
                if (n[3] == 0) continue;
                p[0] = n[0], p[1] = n[1], p[2] = n[2];
                break;
            }
        }
}

// Each transparent pixel takes 32 from the alpha of its up to eight neighbours. An opaque pixel
// beside a straight transparent edge touches three such pixels and falls from 255 to 159.
void SmoothEdges(CBitmap32 &b) {
    if (!Valid(b)) return;
    for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = 0; x < b.width; ++x) {
            if (Px(b, x, y)[3] != 0) continue;
            for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, b.height - 1); ++ny)
                for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, b.width - 1); ++nx) {
                    uint8_t *n = Px(b, nx, ny);
                    // The test stops the byte from wrapping below 0. Starting at 255, seven
                    // transparent neighbours leave 31 and an eighth changes nothing.
                    if (n[3] >= 32) n[3] = uint8_t(n[3] - 32);
                }
        }
}

// Smoothing takes effect only together with transparent. An invalid source gives an empty bitmap.
CBitmap32 ConvertImage(const CBitmap32 &source, bool with_alpha, bool smooth, bool transparent) {
    if (!Valid(source)) return CBitmap32();
    CBitmap32 b = source;
    // Drops bytes beyond the last pixel, which Valid tolerates, so the alpha loop covers exactly
    // the image.
    b.pixels.resize(size_t(b.width) * size_t(b.height) * 4);
    if (!with_alpha)
        for (size_t i = 3; i < b.pixels.size(); i += 4)
            b.pixels[i] = 255;
    if (transparent) {
        MakeTransparent(b);
        if (smooth) SmoothEdges(b);
    }
    return b;
}

RBounds OpaqueBounds(const CBitmap32 &b) {
    if (!Valid(b)) return {};
    // The bounds are inclusive and start inverted, so the first visible pixel sets all four sides.
    // An 8 x 8 image with no visible pixel keeps left and top 7, right and bottom 0.
    RBounds r{b.width - 1, b.height - 1, 0, 0};
    for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = 0; x < b.width; ++x)
            if (Px(b, x, y)[3] != 0) {
                r.left = std::min(r.left, x), r.right = std::max(r.right, x);
                r.top = std::min(r.top, y), r.bottom = std::max(r.bottom, y);
            }
    return r;
}

// Takes the nearest source pixel by rounding down, without blending: going from 2 columns to 4
// reads columns 0, 0, 1, 1. The products are 64-bit so they cannot overflow, and the largest index
// stays below the source size. Invalid sizes leave the bitmap as it is.
void ResizeBitmap(CBitmap32 &b, int32_t width, int32_t height) {
    if (!Valid(b) || width < 1 || height < 1 || (width == b.width && height == b.height)) return;
    CBitmap32 out(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            std::memcpy(Px(out, x, y),
                        Px(b, int32_t(int64_t(x) * b.width / width), int32_t(int64_t(y) * b.height / height)),
                        4);
    b = std::move(out);
}

// The sums are made in 64 bits so that a huge left or width cannot wrap round and pass the test.
CBitmap32 CreatePart(const CBitmap32 &b, int32_t left, int32_t top, int32_t width, int32_t height) {
    if (!Valid(b) || left < 0 || top < 0 || width < 1 || height < 1 || int64_t(left) + width > b.width ||
        int64_t(top) + height > b.height)
        return CBitmap32();
    CBitmap32 out(width, height);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(Px(out, 0, y), Px(b, left, top + y), size_t(width) * 4);
    return out;
}

CBitmap32 CreateFilled(int32_t width, int32_t height, int32_t colour) {
    // Sizes below 1 become 1, so the result always has at least one pixel.
    CBitmap32 b(std::max(width, 1), std::max(height, 1));
    uint8_t c[3];
    ColourBytes(colour, c);
    FillRect(b, 0, 0, b.width, b.height, c);
    return b;
}

CBitmap32 CreateGradient(int32_t width, int32_t height, int32_t colour1, int32_t colour2, int32_t kind) {
    // This opaque black base is also the result for a kind outside 0 .. 5.
    CBitmap32 b = CreateFilled(width, height, 0);
    const int32_t w = b.width, h = b.height;
    uint8_t c[3];
    auto colour_at = [&](double f) { ColourBytes(Mix(colour1, colour2, f), c); };
    switch (kind) {
    case 0:
        // The last column stops short of colour2: with w = 4 the fractions are 0, 0.25, 0.5 and
        // 0.75.
        for (int32_t i = 0; i < w; ++i)
            colour_at(double(i) / w), FillRect(b, i, 0, i + 1, h, c);
        break;
    case 1:
        for (int32_t i = 0; i < h; ++i)
            colour_at(double(i) / h), FillRect(b, 0, i, w, i + 1, c);
        break;
    case 2:
    case 3: {
        // The ellipses leave the corners uncovered, so these get the first colour beforehand.
        if (kind == 3) colour_at(0), FillRect(b, 0, 0, w, h, c);
        const int32_t steps = std::min(w, h) / 2;
        // Painted from the outside in: each smaller shape covers the middle of the one before,
        // leaving a ring of the earlier colour.
        for (int32_t l = 0; l <= steps; ++l) {
            colour_at(steps > 0 ? double(l) / steps : 0); // one step: the first colour
            if (kind == 2) {
                FillRect(b, l, l, w - l, h - l, c);
                continue;
            }
            // The filled ellipse inscribed in columns l..w-l-1 and rows l..h-l-1.
            const double cx = w / 2.0, cy = h / 2.0, rx = (w - 2.0 * l) / 2, ry = (h - 2.0 * l) / 2;
            // At the innermost step of an even size the radius is 0, which would divide by zero
            // below.
            if (rx <= 0 || ry <= 0) continue;
            for (int32_t y = l; y < h - l; ++y)
                for (int32_t x = l; x < w - l; ++x) {
                    // Pixel centres are tested, hence the 0.5.
                    const double ex = (x + 0.5 - cx) / rx, ey = (y + 0.5 - cy) / ry;
                    if (ex * ex + ey * ey <= 1) FillRect(b, x, y, x + 1, y + 1, c);
                }
        }
        break;
    }
    case 4:
    case 5: {
        const int32_t steps = (kind == 4 ? w : h) / 2;
        for (int32_t i = 0; i <= steps; ++i) {
            colour_at(steps > 0 ? double(i) / steps : 0);
            if (kind == 4) {
                FillRect(b, i, 0, i + 1, h, c);
                // At i = 0 this is column w, which FillRect clips away. With w = 4 the columns get
                // the fractions 0, 0.5, 1, 0.5.
                FillRect(b, w - i, 0, w - i + 1, h, c);
            } else {
                FillRect(b, 0, i, w, i + 1, c);
                FillRect(b, 0, h - i, w, h - i + 1, c);
            }
        }
        break;
    }
    default:
        break;
    }
    return b;
}

// The mean of the other image's three colour bytes acts as a mask, its own alpha being ignored.
// Taking the minimum means alpha can only fall, and pixels outside the common area keep theirs.
void SetAlphaFrom(CBitmap32 &b, const CBitmap32 &other) {
    if (!Valid(b) || !Valid(other)) return;
    const int32_t w = std::min(b.width, other.width), h = std::min(b.height, other.height);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t *o = Px(other, x, y);
            uint8_t *p = Px(b, x, y);
            p[3] = std::min<uint8_t>(p[3], uint8_t((o[0] + o[1] + o[2]) / 3));
        }
}

namespace {

// Read position in a file held in memory. The data is not owned and must outlive the decoding; at
// never passes its size.
struct GifReader {
    const std::vector<uint8_t> *data;
    size_t at = 0;
};
// The callback giflib reads through. Near the end it returns fewer bytes than asked, which tells
// giflib that the data has run out.
int ReadGif(GifFileType *gif, GifByteType *out, int n) {
    auto *r = static_cast<GifReader *>(gif->UserData);
    const size_t k = std::min(size_t(std::max(n, 0)), r->data->size() - r->at);
    std::memcpy(out, r->data->data() + r->at, k);
    r->at += k;
    return int(k);
}

// Appends one full canvas per image. On failure images is left as it was.
bool DecodeGif(const std::vector<uint8_t> &file, std::vector<CBitmap32> &images) {
    GifReader reader{&file};
    int err = 0;
    GifFileType *gif = DGifOpen(&reader, ReadGif, &err);
    if (!gif) return false;
    // Every image is a whole canvas: the canvas and all of them together keep to the image limits.
    bool ok = ImageSizeAllowed(gif->SWidth, gif->SHeight) && DGifSlurp(gif) == GIF_OK &&
              gif->ImageCount > 0 && int64_t(gif->SWidth) * gif->SHeight * gif->ImageCount <= MaxImagePixels;
    if (ok) {
        // The canvas starts as, and is reset to, the colour 32832 (red 0x40, green 0x80, blue 0).
        const uint8_t background[3] = {0x00, 0x80, 0x40};
        CBitmap32 canvas(gif->SWidth, gif->SHeight);
        FillRect(canvas, 0, 0, canvas.width, canvas.height, background);
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage &img = gif->SavedImages[i];
            GraphicsControlBlock gcb{};
            // These defaults stay in force for an image without a graphics control block; this
            // value matches no palette index.
            gcb.TransparentColor = NO_TRANSPARENT_COLOR;
            gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
            DGifSavedExtensionToGCB(gif, i, &gcb);
            const ColorMapObject *map = img.ImageDesc.ColorMap ? img.ImageDesc.ColorMap : gif->SColorMap;
            const GifImageDesc &d = img.ImageDesc;
            // An image without a palette or raster draws nothing but still adds a canvas, so the
            // count stays that of the file.
            if (map && img.RasterBits)
                for (int y = 0; y < d.Height; ++y)
                    for (int x = 0; x < d.Width; ++x) {
                        const int cx = d.Left + x, cy = d.Top + y;
                        // An image's rectangle may reach beyond the canvas.
                        if (cx < 0 || cy < 0 || cx >= canvas.width || cy >= canvas.height) continue;
                        const int index = img.RasterBits[size_t(y) * size_t(d.Width) + size_t(x)];
                        // Skipped pixels let the canvas show through: the background or what an
                        // earlier image left.
                        if (index == gcb.TransparentColor || index >= map->ColorCount) continue;
                        const GifColorType &c = map->Colors[index];
                        const uint8_t bgr[3] = {c.Blue, c.Green, c.Red};
                        FillRect(canvas, cx, cy, cx + 1, cy + 1, bgr);
                    }
            images.push_back(canvas);
            // Only DISPOSE_DO_NOT keeps the picture for the next image to draw over; every other
            // mode, unspecified included, clears the whole canvas.
            if (gcb.DisposalMode != DISPOSE_DO_NOT)
                FillRect(canvas, 0, 0, canvas.width, canvas.height, background);
        }
    }
    // Also frees the saved images, so it comes after the last use of their rasters and palettes.
    DGifCloseFile(gif, &err);
    return ok;
}

std::string Lower(std::string s) {
    for (char &c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

bool LoadPicture(const std::string &file_name, RPicture &picture) {
    std::string path = file_name;
    std::replace(path.begin(), path.end(), '\\', '/');
    // Only a regular file is read, never a folder ("..", "/").
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) return false;
    // Cleared only once the file has been read: a failed read leaves the caller's picture alone, a
    // failed decode does not.
    picture = RPicture();
    const std::string lower = Lower(path);
    // The extension alone, in any case, chooses the GIF path. The length test keeps size() - 4
    // from wrapping on short names.
    if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".gif") == 0) {
        picture.gif = true;
        return DecodeGif(bytes, picture.images);
    }
    std::unique_ptr<CBitmap32> b = DecodeImage(bytes);
    if (!b) return false;
    picture.images.push_back(std::move(*b));
    return true;
}

} // namespace qx
