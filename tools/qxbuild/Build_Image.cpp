// Picture decoding with GIF frames, the colour key rule, smoothing, bounding boxes and PNG writing.
#include "Build_Image.h"

#include "code/Code_Limits.h"

#include <gif_lib.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace qx {

namespace {

// Turns picture bytes into BGRA canvases, applies the colour key, edge smoothing and bounds to
// them, and writes canvases out as PNG. DecodePictureFrames sends GIF data to giflib, where images
// are composed one after another on a shared canvas, and other data to DecodeImage. Keyed frames
// come out fully opaque, so MakeTransparent has to run on them before SmoothEdges or the bounds
// functions have transparent pixels to work with. The PNG encoders stand apart from this path and
// share Png and PutChunk.
struct GifInput {
    const std::vector<uint8_t> *bytes;
    size_t pos = 0;
};

// giflib calls this for its input and finds the GifInput through UserData. Near the end of the
// data it copies what is left and returns the smaller count, which giflib takes as a failed read.
// pos stays at or below the size, so the subtraction cannot wrap.
int ReadGifBytes(GifFileType *gif, GifByteType *dest, int count) {
    auto *in = static_cast<GifInput *>(gif->UserData);
    size_t n = std::min(size_t(count), in->bytes->size() - in->pos);
    std::memcpy(dest, in->bytes->data() + in->pos, n);
    in->pos += n;
    return int(n);
}

// Comparing four bytes accepts both GIF87a and GIF89a; six is the length of the whole signature.
bool IsGif(const std::vector<uint8_t> &bytes) {
    return bytes.size() >= 6 && std::memcmp(bytes.data(), "GIF8", 4) == 0;
}

void FillCanvas(CBitmap32 &c, bool keyed) {
    for (size_t i = 0; i < c.pixels.size(); i += 4) {
        c.pixels[i + 0] = keyed ? KeyCanvasBlue : 0;
        c.pixels[i + 1] = keyed ? KeyCanvasGreen : 0;
        c.pixels[i + 2] = keyed ? KeyCanvasRed : 0;
        c.pixels[i + 3] = keyed ? 255 : 0;
    }
}

// Appends one canvas copy per image. On failure nothing has been appended, because the checks come
// before the composing.
bool DecodeGif(const std::vector<uint8_t> &bytes, bool keyed, std::vector<CBitmap32> &frames) {
    GifInput in{&bytes};
    int err = 0;
    // giflib keeps the address of in, so in must outlive gif.
    GifFileType *gif = DGifOpen(&in, ReadGifBytes, &err);
    if (!gif) return false;
    // Every frame is a whole canvas: the canvas and all frames together keep to the image limits.
    bool ok = ImageSizeAllowed(gif->SWidth, gif->SHeight) && DGifSlurp(gif) == GIF_OK &&
              gif->ImageCount > 0 && int64_t(gif->SWidth) * gif->SHeight * gif->ImageCount <= MaxImagePixels;
    if (ok) {
        CBitmap32 canvas(gif->SWidth, gif->SHeight);
        FillCanvas(canvas, keyed);
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage &image = gif->SavedImages[i];
            const GifImageDesc &d = image.ImageDesc;
            // An image's own colour table wins over the shared one. With neither, map is null, the
            // drawing loop is skipped and the frame repeats the canvas as it stands.
            const ColorMapObject *map = d.ColorMap ? d.ColorMap : gif->SColorMap;
            GraphicsControlBlock gcb;
            // These values stand for an image without a graphics control block: no disposal
            // request, and a transparent index that no pixel can equal.
            gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
            gcb.TransparentColor = NO_TRANSPARENT_COLOR;
            DGifSavedExtensionToGCB(gif, i, &gcb);
            // Taken before drawing, since DISPOSE_PREVIOUS has to bring back the canvas without
            // this image.
            const CBitmap32 before = canvas;
            for (int y = 0; y < d.Height && map; ++y) {
                for (int x = 0; x < d.Width; ++x) {
                    int cx = d.Left + x, cy = d.Top + y;
                    // An image may reach past the canvas; the part outside is dropped.
                    if (cx < 0 || cy < 0 || cx >= canvas.width || cy >= canvas.height) continue;
                    int index = image.RasterBits[size_t(y) * size_t(d.Width) + size_t(x)];
                    // Transparent indexes and those beyond the colour table leave the canvas pixel
                    // showing.
                    if (index == gcb.TransparentColor || index >= map->ColorCount) continue;
                    uint8_t *p = canvas.pixels.data() + (size_t(cy) * size_t(canvas.width) + size_t(cx)) * 4;
                    p[0] = map->Colors[index].Blue;
                    p[1] = map->Colors[index].Green;
                    p[2] = map->Colors[index].Red;
                    p[3] = 255;
                }
            }
            // The frame is stored before disposal, which only prepares the canvas for the next
            // image.
            frames.push_back(canvas);
            if (keyed) {
                // The key canvas comes back after every image that does not ask to stay.
                if (gcb.DisposalMode != DISPOSE_DO_NOT) FillCanvas(canvas, true);
            } else if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
                // The rectangle is clipped to the canvas, as the drawing was.
                for (int y = std::max(0, d.Top); y < std::min(canvas.height, d.Top + d.Height); ++y)
                    for (int x = std::max(0, d.Left); x < std::min(canvas.width, d.Left + d.Width); ++x)
                        std::memset(canvas.pixels.data() + (size_t(y) * size_t(canvas.width) + size_t(x)) * 4,
                                    0, 4);
            } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
                canvas = before;
            }
        }
    }
    DGifCloseFile(gif, &err);
    return ok;
}

// Draws the picture over the key canvas colour: what is left is opaque.
void FlattenOverKey(CBitmap32 &b) {
    const uint8_t key[3] = {KeyCanvasBlue, KeyCanvasGreen, KeyCanvasRed};
    for (size_t i = 0; i < b.pixels.size(); i += 4) {
        unsigned a = b.pixels[i + 3];
        // Adding 127 rounds to the nearest value. Red 255 at alpha 128 over key red 64 gives
        // (32640 + 8128 + 127) / 255 = 160, where plain division would give 159.
        for (int c = 0; c < 3; ++c)
            b.pixels[i + size_t(c)] = uint8_t((b.pixels[i + size_t(c)] * a + key[c] * (255 - a) + 127) / 255);
        b.pixels[i + 3] = 255;
    }
}

} // namespace

bool DecodePictureFrames(const std::vector<uint8_t> &bytes, bool keyed, std::vector<CBitmap32> &frames) {
    frames.clear();
    // The signature decides: a GIF that fails to decode is not tried again with DecodeImage.
    if (IsGif(bytes)) return DecodeGif(bytes, keyed, frames);
    std::unique_ptr<CBitmap32> b = DecodeImage(bytes);
    if (!b) return false;
    if (keyed) FlattenOverKey(*b);
    frames.push_back(std::move(*b));
    return true;
}

void MakeTransparent(CBitmap32 &b) {
    if (!b.HasPixels()) return;
    const int w = b.width, h = b.height;
    auto px = [&](int x, int y) { return b.pixels.data() + (size_t(y) * size_t(w) + size_t(x)) * 4; };
    const uint8_t *k = px(0, h - 1);
    // Three bytes, so alpha plays no part in the match. Matching pixels anywhere in the picture
    // are cleared, not just those connected to the corner.
    const uint8_t key[3] = {k[0], k[1], k[2]};
    for (size_t i = 0; i < b.pixels.size(); i += 4)
        if (std::memcmp(b.pixels.data() + i, key, 3) == 0) b.pixels[i + 3] = 0;
    // Bleeding: a transparent pixel takes the colour of its first opaque neighbour.
    const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t *p = px(x, y);
            if (p[3] != 0) continue;
            for (int n = 0; n < 4; ++n) {
                int nx = x + dx[n], ny = y + dy[n];
                if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                const uint8_t *q = px(nx, ny);
                if (q[3] == 0) continue;
                // Alpha stays 0, so a filled pixel is not a source for its neighbours and the
                // colour spreads one pixel deep.
                std::memcpy(p, q, 3);
                break;
            }
        }
    }
}

// Works in place. A pixel that starts at 255 cannot reach 0: seven transparent neighbours bring it
// to 255 - 7 * 32 = 31, and the test for 32 stops an eighth. Such pixels are therefore not
// mistaken for transparent ones later in the scan.
void SmoothEdges(CBitmap32 &b) {
    if (!b.HasPixels()) return;
    const int w = b.width, h = b.height;
    auto alpha = [&](int x, int y) -> uint8_t & {
        return b.pixels[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3];
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (alpha(x, y) != 0) continue;
            for (int ny = std::max(0, y - 1); ny <= std::min(h - 1, y + 1); ++ny)
                for (int nx = std::max(0, x - 1); nx <= std::min(w - 1, x + 1); ++nx)
                    if (alpha(nx, ny) >= 32) alpha(nx, ny) = uint8_t(alpha(nx, ny) - 32);
        }
}

RBox OpaqueBounds(const CBitmap32 &b) {
    if (!b.HasPixels()) return {};
    // Starts inside out, so the first opaque pixel sets all four edges. In a 4x4 picture with just
    // (2, 1) opaque, (3, 3, 0, 0) becomes (2, 1, 2, 1). Right and bottom are inclusive.
    RBox r{b.width - 1, b.height - 1, 0, 0};
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            if (b.pixels[(size_t(y) * size_t(b.width) + size_t(x)) * 4 + 3] == 0) continue;
            r.left = std::min(r.left, x);
            r.right = std::max(r.right, x);
            r.top = std::min(r.top, y);
            r.bottom = std::max(r.bottom, y);
        }
    return r;
}

// The automatic box of a transparent sprite is the union over its frames: (3, 2, 9, 12) and (5, 1,
// 8, 10) give (3, 1, 9, 12). A fully transparent frame of the sprite's size returns the inside-out
// box and leaves the union unchanged.
RBox SpriteBBox(int32_t mode, bool transparent, int32_t width, int32_t height,
                const std::vector<CBitmap32> &frames) {
    if (!(transparent && mode == 0)) return {0, 0, width - 1, height - 1};
    if (frames.empty()) return {};
    RBox r{width - 1, height - 1, 0, 0};
    for (const CBitmap32 &f : frames) {
        RBox o = OpaqueBounds(f);
        r.left = std::min(r.left, o.left);
        r.top = std::min(r.top, o.top);
        r.right = std::max(r.right, o.right);
        r.bottom = std::max(r.bottom, o.bottom);
    }
    return r;
}

namespace {

// The length counts the data alone, while the checksum covers type and data; start is therefore
// taken after the length is written. Numbers go out high byte first, as PNG requires.
void PutChunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &data) {
    auto put32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(uint8_t(v >> s));
    };
    put32(uint32_t(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// rows: the raw pixel rows, channels bytes per pixel; colour_type 6 RGBA or 0 grey.
std::vector<uint8_t> Png(int width, int height, int channels, int colour_type, const uint8_t *rows) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    for (uint32_t v : {uint32_t(width), uint32_t(height)})
        for (int s = 24; s >= 0; s -= 8)
            ihdr.push_back(uint8_t(v >> s));
    // Bit depth 8, the colour type, then standard compression, standard filtering and no
    // interlacing.
    ihdr.insert(ihdr.end(), {8, uint8_t(colour_type), 0, 0, 0});
    PutChunk(out, "IHDR", ihdr);
    const size_t row = size_t(width) * size_t(channels);
    std::vector<uint8_t> raw;
    raw.reserve((row + 1) * size_t(height));
    for (int y = 0; y < height; ++y) {
        // PNG wants a filter byte before each row, so a 2x2 RGBA picture takes (8 + 1) * 2 = 18
        // raw bytes.
        raw.push_back(0); // no filter
        raw.insert(raw.end(), rows + size_t(y) * row, rows + size_t(y + 1) * row);
    }
    // compressBound gives the largest possible size; compress2 replaces it with the real one, and
    // the resize cuts the unused tail.
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(size);
    compress2(packed.data(), &size, raw.data(), uLong(raw.size()), 9);
    packed.resize(size);
    PutChunk(out, "IDAT", packed);
    PutChunk(out, "IEND", {});
    return out;
}

} // namespace

// PNG stores red first, so blue and red change places.
std::vector<uint8_t> EncodePng(const CBitmap32 &b) {
    std::vector<uint8_t> rgba(b.pixels.size());
    for (size_t i = 0; i < b.pixels.size(); i += 4) {
        rgba[i + 0] = b.pixels[i + 2];
        rgba[i + 1] = b.pixels[i + 1];
        rgba[i + 2] = b.pixels[i + 0];
        rgba[i + 3] = b.pixels[i + 3];
    }
    return Png(b.width, b.height, 4, 6, rgba.data());
}

// grey must hold at least width * height bytes, because Png reads that many without knowing the
// vector's size.
std::vector<uint8_t> EncodePngGray(int width, int height, const std::vector<uint8_t> &grey) {
    return Png(width, height, 1, 0, grey.data());
}

} // namespace qx
