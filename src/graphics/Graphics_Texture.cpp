// The texture table and the textured quads: simple, extended, part, general and tiled.
#include "graphics/Graphics_Texture.h"

#include "code/Code_Value.h"
#include "graphics/Graphics_D3D.h"
#include "platform/Platform_GL.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace qx {

namespace {

// Larger textures are refused: one of 8192 x 8192 already takes 256 MB.
constexpr int64_t MaxTexturePixels = int64_t(8192) * 8192;

// Null for a number out of range or a free slot. The pointer lasts only until the table grows,
// which FreeSlot can cause.
RTexture *Valid(int32_t id) {
    std::vector<RTexture> &t = Textures();
    if (id < 0 || id >= int32_t(t.size()) || !t[size_t(id)].used) return nullptr;
    return &t[size_t(id)];
}

// Returns the lowest free slot, adding one if none is free. It does not mark the slot as used;
// TextureCreate does that once the device has made the texture.
int32_t FreeSlot() {
    std::vector<RTexture> &t = Textures();
    for (size_t i = 0; i < t.size(); ++i)
        if (!t[i].used) return int32_t(i);
    t.emplace_back();
    return int32_t(t.size() - 1);
}

// A quad given by its local corners around (x, y), rotated by angle degrees, with corner colours.
void Quad(const RTexture &t, double x, double y, double l, double top, double r, double b, double angle,
          double u0, double v0, double u1, double v1, const uint32_t colours[4]) {
    // Corners run clockwise from the top left, and the texture coordinates and colours follow the
    // same order.
    const double lx[4] = {l, r, r, l}, ly[4] = {top, top, b, b};
    const double us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    const double a = angle * M_PI / 180.0;
    // Angles under 0.01 radians, about 0.57 degrees, are drawn unturned: 0.5 degrees has no
    // effect, 1 degree has.
    const bool turn = std::fabs(a) >= 0.01;
    const double c = turn ? std::cos(a) : 1, s = turn ? std::sin(a) : 0;
    const float z = float(DeviceInfo().depth);
    QuadVertex q[4];
    // With y growing downwards these signs turn counter-clockwise: at 90 degrees the local corner
    // (10, 0) lands at (x, y - 10).
    for (int i = 0; i < 4; ++i)
        q[i] = {float(x + lx[i] * c + ly[i] * s),
                float(y - lx[i] * s + ly[i] * c),
                z,
                colours[i],
                float(us[i]),
                float(vs[i])};
    // There is no device check here, so callers must make it before they call.
    Device()->DrawQuad(t.handle, q);
}

} // namespace

std::vector<RTexture> &Textures() {
    static std::vector<RTexture> table;
    return table;
}

void ClearTextureTable() {
    // Only the table is emptied; no handle is given back to the device.
    Textures().clear();
}

uint32_t VertexColour(int32_t colour, double alpha) {
    // Clamping before the conversion keeps an alpha of 2 at 255 and one of -1 at 0 instead of
    // spilling into other bits.
    const uint32_t a = uint32_t(RoundToInt64(std::clamp(alpha * 255.0, 0.0, 255.0)));
    const uint32_t u = uint32_t(colour);
    // The lowest and third bytes change places under the alpha: 0x0000FF at alpha 1 becomes
    // 0xFFFF0000. Bits above the lower 24 of the colour are dropped.
    return (a << 24) | ((u & 0xFF) << 16) | (u & 0xFF00) | ((u >> 16) & 0xFF);
}

int32_t TextureCreate(int32_t w, int32_t h, bool render_target) {
    const int32_t slot = FreeSlot();
    // The product is taken in 64 bits so that large sizes can't overflow past the limit. A refusal
    // leaves the slot unused for the next call.
    if (!Device() || w < 1 || h < 1 || int64_t(w) * h > MaxTexturePixels) return -1;
    // The device takes any size, so the texture is exactly the image.
    const uint32_t handle = Device()->CreateTexture(w, h, render_target);
    if (!handle) return -1;
    RTexture &t = Textures()[size_t(slot)];
    // Image size and texture size are set alike, so the ratios come out as 1 for textures made
    // here.
    t = {handle, w, h, w, h, true};
    return slot;
}

// Expects tightly packed rows, width * height * 4 bytes in all; the length can't be checked from
// the pointer.
bool TextureFill(int32_t id, const uint8_t *bgra) {
    RTexture *t = Valid(id);
    if (!t || !Device() || !bgra) return false;
    if (t->tex_width == t->width && t->tex_height == t->height)
        return Device()->FillTexture(t->handle, t->width, t->height, bgra);
    // A larger texture gets the image plus a copy of its last column and row, so that linear
    // filtering at the right and bottom edge mixes in nothing from outside the image.
    const int32_t dw = std::min(t->width + 1, t->tex_width), dh = std::min(t->height + 1, t->tex_height);
    std::vector<uint8_t> buffer(size_t(dw) * size_t(dh) * 4);
    for (int32_t y = 0; y < dh; ++y) {
        // The extra row repeats the last one: for a height of 10, y = 10 reads row 9 again.
        const uint8_t *src = bgra + size_t(std::min(y, t->height - 1)) * size_t(t->width) * 4;
        uint8_t *dst = buffer.data() + size_t(y) * size_t(dw) * 4;
        std::copy(src, src + size_t(t->width) * 4, dst);
        if (dw > t->width)
            std::copy(src + size_t(t->width - 1) * 4, src + size_t(t->width) * 4, dst + size_t(t->width) * 4);
    }
    return Device()->FillTexture(t->handle, dw, dh, buffer.data());
}

int32_t TextureFromBitmap(const CBitmap32 *bitmap) {
    // The buffer's size is compared with the dimensions because TextureFill reads that many bytes
    // without checking.
    if (!bitmap || !bitmap->HasPixels() ||
        bitmap->pixels.size() < size_t(bitmap->width) * size_t(bitmap->height) * 4)
        return -1;
    const int32_t id = TextureCreate(bitmap->width, bitmap->height, false);
    if (id < 0) return -1;
    // A texture that could not be filled is freed again, so a failure leaves no slot taken.
    if (!TextureFill(id, bitmap->pixels.data())) {
        TextureFree(id);
        return -1;
    }
    return id;
}

int32_t TextureFromAlpha(int32_t w, int32_t h, const uint8_t *alpha) {
    // The size is checked here as well, before a bitmap of that size is allocated.
    if (w < 1 || h < 1 || !alpha || int64_t(w) * h > MaxTexturePixels) return -1;
    CBitmap32 bmp(w, h);
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
        // The pixels are white so that the drawing colour alone decides the tint, while the mask
        // supplies the alpha.
        bmp.pixels[i * 4] = bmp.pixels[i * 4 + 1] = bmp.pixels[i * 4 + 2] = 255;
        bmp.pixels[i * 4 + 3] = alpha[i];
    }
    return TextureFromBitmap(&bmp);
}

void TextureFree(int32_t id) {
    RTexture *t = Valid(id);
    if (!t) return;
    if (Device()) Device()->DeleteTexture(t->handle);
    *t = RTexture();
}

bool TextureExists(int32_t id) {
    return Valid(id) != nullptr;
}

double TextureWidthRatio(int32_t id) {
    const RTexture *t = Valid(id);
    // This is the texture coordinate where the image ends: 100 columns in a texture 128 wide give
    // 0.78125. A missing texture gives 1.
    return t ? double(t->width) / t->tex_width : 1.0;
}

double TextureHeightRatio(int32_t id) {
    const RTexture *t = Valid(id);
    return t ? double(t->height) / t->tex_height : 1.0;
}

void TextureDrawSimple(int32_t id, double x, double y) {
    TextureDrawExt(id, 0, 0, x, y, 1, 1, 0, 0xFFFFFF, 1);
}

void TextureDrawExt(int32_t id, double xorig, double yorig, double x, double y, double xscale, double yscale,
                    double angle, int32_t colour, double alpha) {
    const RTexture *t = Valid(id);
    if (!t || !Device()) return;
    // The origin is scaled with the image, the half pixel is not: 32 columns with xorig 16 and
    // xscale 2 reach from -32.5 to 31.5. The other quads in this table's drawing functions use the
    // same half pixel, so they line up.
    const double l = -xscale * xorig - 0.5, top = -yscale * yorig - 0.5;
    const uint32_t c = VertexColour(colour, alpha);
    const uint32_t cs[4] = {c, c, c, c};
    Quad(*t, x, y, l, top, l + t->width * xscale, top + t->height * yscale, angle, 0, 0,
         double(t->width) / t->tex_width, double(t->height) / t->tex_height, cs);
}

void TextureDrawPart(int32_t id, double left, double top, double w, double h, double x, double y,
                     double xscale, double yscale, double angle, int32_t colour, double alpha) {
    TextureDrawGeneral(id, left, top, w, h, x, y, xscale, yscale, angle, colour, colour, colour, colour,
                       alpha);
}

void TextureDrawGeneral(int32_t id, double left, double top, double w, double h, double x, double y,
                        double xscale, double yscale, double angle, int32_t c1, int32_t c2, int32_t c3,
                        int32_t c4, double alpha) {
    const RTexture *t = Valid(id);
    if (!t || !Device()) return;
    const uint32_t cs[4] = {VertexColour(c1, alpha), VertexColour(c2, alpha), VertexColour(c3, alpha),
                            VertexColour(c4, alpha)};
    // The part's top left corner lies at (x, y), with no origin. Pixels become texture coordinates
    // by dividing by the texture size: left 32 and w 32 in a width of 128 give 0.25 to 0.5.
    Quad(*t, x, y, -0.5, -0.5, w * xscale - 0.5, h * yscale - 0.5, angle, left / t->tex_width,
         top / t->tex_height, (left + w) / t->tex_width, (top + h) / t->tex_height, cs);
}

// Finds the first tile position and the number of tiles along one axis. Without tiling the answer
// is the one position pos, whether or not it lies in the area.
void TiledRange(int32_t pos, int32_t step, bool tiled, double area_start, double area_size, int32_t &first,
                int32_t &count) {
    if (!tiled || step < 1) {
        first = pos;
        count = 1;
        return;
    }
    // The smallest position congruent to pos whose tile reaches the area: c + step >= area_start.
    const double k = std::ceil((area_start - step - pos) / step);
    const double c = pos + k * step;
    const double end = area_start + area_size;
    // Written as a negated comparison so that NaN ends up here too. The range tests must come
    // before the casts below, which are undefined for values that do not fit.
    if (!(c < end) || c < INT32_MIN || c > INT32_MAX || (end - c) / step > 1e6) {
        first = 0;
        count = 0; // nothing of the area to cover, or an area no screen can show
        return;
    }
    first = int32_t(c);
    // Rounding up includes the tile cut by the far edge: from 74 to 300 at step 32 is 7.06 steps,
    // so 8 tiles, the last starting at 298.
    count = int32_t(std::ceil((end - c) / step));
}

void TextureDrawTiled(int32_t id, double xorig, double yorig, double x, double y, double xscale,
                      double yscale, bool htiled, bool vtiled, double area_left, double area_top,
                      double area_width, double area_height, int32_t colour, double alpha) {
    const RTexture *t = Valid(id);
    if (!t || !Device()) return;
    // Tiles are spaced by whole pixels, while each quad keeps its unrounded size. A scale that
    // rounds a side below 1, negative ones included, draws nothing.
    const int32_t tw = RoundToInt32(t->width * xscale), th = RoundToInt32(t->height * yscale);
    if (tw < 1 || th < 1) return;
    int32_t c0, nc, r0, nr;
    TiledRange(RoundToInt32(x), tw, htiled, area_left, area_width, c0, nc);
    TiledRange(RoundToInt32(y), th, vtiled, area_top, area_height, r0, nr);
    const double l = -xscale * xorig - 0.5, top = -yscale * yorig - 0.5;
    const double r = l + t->width * xscale, b = top + t->height * yscale;
    const uint32_t c = VertexColour(colour, alpha);
    const uint32_t cs[4] = {c, c, c, c};
    const double u1 = double(t->width) / t->tex_width, v1 = double(t->height) / t->tex_height;
    // Positions are computed as doubles because index times step can exceed 32 bits.
    for (int32_t j = 0; j < nr; ++j)
        for (int32_t i = 0; i < nc; ++i)
            Quad(*t, double(c0) + double(i) * tw, double(r0) + double(j) * th, l, top, r, b, 0, 0, 0, u1, v1,
                 cs);
}

} // namespace qx
