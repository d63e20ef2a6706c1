// The sprite record.
#include "graphics/Sprite_Class.h"

#include "graphics/Graphics_Bitmap32.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Texture.h"
#include "runner/Support_Stream.h"

#include <algorithm>
#include <cmath>

namespace qx {

namespace {
// SaveToStream writes this number first and LoadFromStream accepts no other, so the two methods
// must keep the same field order and change together.
constexpr int32_t SpriteVersion = 542;
}

// The sprite goes back to its defaults before anything is read, so a wrong version number returns
// false and leaves an empty sprite with only that number taken from the stream.
bool CSprite::LoadFromStream(CStream &s) {
    *this = CSprite();
    if (s.ReadInt() != SpriteVersion) return false;
    width = s.ReadInt();
    height = s.ReadInt();
    // The box is stored as left, right, bottom, top, which is not the left, top, right, bottom
    // order that SetBBox takes.
    bbox_left = s.ReadInt();
    bbox_right = s.ReadInt();
    bbox_bottom = s.ReadInt();
    bbox_top = s.ReadInt();
    transparent = s.ReadBool();
    smooth_edges = s.ReadBool();
    preload = s.ReadBool();
    bbox_mode = s.ReadInt();
    precise = s.ReadBool();
    xoffset = s.ReadInt();
    yoffset = s.ReadInt();
    // A count of zero or below gives a sprite without frames.
    int32_t m = s.ReadInt();
    for (int32_t i = 0; i < m; ++i) {
        images.emplace_back();
        images.back().LoadFromStream(s);
    }
    // Masks are not in the stream and are derived from the frames here. The box is kept as read,
    // not recomputed.
    BuildMasks();
    return true;
}

// Masks and textures are left out because both can be made again from the frames.
void CSprite::SaveToStream(CStream &s) const {
    s.WriteInt(SpriteVersion);
    s.WriteInt(width);
    s.WriteInt(height);
    s.WriteInt(bbox_left);
    s.WriteInt(bbox_right);
    s.WriteInt(bbox_bottom);
    s.WriteInt(bbox_top);
    s.WriteBool(transparent);
    s.WriteBool(smooth_edges);
    s.WriteBool(preload);
    s.WriteInt(bbox_mode);
    s.WriteBool(precise);
    s.WriteInt(xoffset);
    s.WriteInt(yoffset);
    s.WriteInt(int32_t(images.size()));
    for (const CBitmap32 &b : images)
        b.SaveToStream(s);
}

} // namespace qx

// Behaviour.

namespace qx {

// Maps any frame number onto an existing frame. The C++ remainder keeps the sign of the dividend,
// so negatives are shifted up: with 4 frames, -1 gives -1 + 4 = 3 and 5 gives 1. Without frames
// the result is 0, which also avoids dividing by zero.
int32_t CSprite::WrapFrame(int32_t frame) const {
    const int32_t n = FrameCount();
    if (n == 0) return 0;
    int32_t f = frame % n;
    return f < 0 ? f + n : f;
}

// The textures have to go first, since the assignment below would drop their ids while they are
// still held.
void CSprite::Clear() {
    FreeTextures();
    *this = CSprite();
    width = height = 1;
    precise = true;
    transparent = true;
}

// Flattens a picture with alpha onto an opaque canvas, then converts it. The canvas is black, or
// the fixed fill colour when transparent is set, so see-through pixels end up in that fill.
CBitmap32 CreateFromGraphic(const CBitmap32 &picture, bool smooth, bool transparent) {
    // An empty picture still gives a canvas of at least 1 x 1.
    CBitmap32 canvas(std::max(picture.width, 1), std::max(picture.height, 1));
    const uint8_t fill[3] = {uint8_t(transparent ? 0x00 : 0), uint8_t(transparent ? 0x80 : 0),
                             uint8_t(transparent ? 0x40 : 0)};
    for (size_t i = 0; i < canvas.pixels.size(); i += 4)
        canvas.pixels[i] = fill[0], canvas.pixels[i + 1] = fill[1], canvas.pixels[i + 2] = fill[2],
        canvas.pixels[i + 3] = 255;
    if (picture.HasPixels())
        for (size_t i = 0; i < picture.pixels.size() && i < canvas.pixels.size(); i += 4) {
            // Alpha 255 replaces the canvas and 0 leaves it; adding 127 before the division rounds
            // to the nearest. A value of 200 with alpha 128 over a fill of 128 gives (25600 +
            // 16256 + 127) / 255 = 164.
            const int a = picture.pixels[i + 3];
            for (int k = 0; k < 3; ++k)
                canvas.pixels[i + k] =
                    uint8_t((picture.pixels[i + k] * a + canvas.pixels[i + k] * (255 - a) + 127) / 255);
        }
    return ConvertImage(canvas, false, smooth, transparent);
}

// The frames are built in a local list and handed to TakeFrames only at the end, so each false
// return leaves the sprite as it was.
bool CSprite::LoadFromFile(const std::string &file_name, int32_t frame_count, bool precise_flag,
                           bool transparent_flag, bool smooth, bool preload_flag, int32_t xoff,
                           int32_t yoff) {
    RPicture picture;
    if (!LoadPicture(file_name, picture) || picture.images.empty()) return false;
    std::vector<CBitmap32> frames;
    int32_t w = 0, h = 0;
    if (picture.gif) {
        w = picture.images[0].width;
        h = picture.images[0].height;
        // For a GIF, frame_count plays no part: each image becomes a frame, and the first one sets
        // the size of the sprite.
        for (const CBitmap32 &img : picture.images)
            frames.push_back(ConvertImage(img, false, smooth, transparent_flag));
    } else {
        const CBitmap32 whole = CreateFromGraphic(picture.images[0], smooth, transparent_flag);
        const int32_t n = frame_count <= 0 ? 1 : frame_count;
        // Whole division drops the columns left over: a strip 100 wide cut into 3 frames gives 33
        // each, and the last column is not used.
        w = whole.width / n;
        h = whole.height;
        if (w < 1) return false; // more frames than columns: no frame can hold a pixel
        for (int32_t i = 0; i < n; ++i)
            frames.push_back(CreatePart(whole, i * w, 0, w, h));
    }
    TakeFrames(std::move(frames), w, h, precise_flag, transparent_flag, smooth, preload_flag, xoff, yoff);
    return true;
}

void CSprite::CreateFromBitmap(const CBitmap32 &bitmap, bool with_alpha, bool precise_flag,
                               bool transparent_flag, bool smooth, bool preload_flag, int32_t xoff,
                               int32_t yoff) {
    std::vector<CBitmap32> frames;
    frames.push_back(ConvertImage(bitmap, with_alpha, smooth, transparent_flag));
    TakeFrames(std::move(frames), bitmap.width, bitmap.height, precise_flag, transparent_flag, smooth,
               preload_flag, xoff, yoff);
}

// Replaces the whole content of the sprite. Clear must come first because it resets the fields set
// below, and the box and masks come last because they read the size, the flags and the frames.
void CSprite::TakeFrames(std::vector<CBitmap32> frames, int32_t w, int32_t h, bool precise_flag,
                         bool transparent_flag, bool smooth, bool preload_flag, int32_t xoff, int32_t yoff) {
    Clear();
    images = std::move(frames);
    width = w;
    height = h;
    // Mode 0 makes ComputeBBox derive the box from the new frames, whatever mode the sprite had
    // before.
    bbox_mode = 0;
    precise = precise_flag;
    transparent = transparent_flag;
    smooth_edges = smooth;
    preload = preload_flag;
    xoffset = xoff;
    yoffset = yoff;
    CreateTextures();
    ComputeBBox();
    BuildMasks();
}

// The first frame of an empty sprite decides its size; later ones are resized to fit it. A bitmap
// without pixels is ignored.
void CSprite::AddFrameFromBitmap(const CBitmap32 &bitmap, bool with_alpha) {
    if (!bitmap.HasPixels()) return;
    if (images.empty()) {
        width = bitmap.width;
        height = bitmap.height;
    }
    CBitmap32 frame = ConvertImage(bitmap, with_alpha, smooth_edges, transparent);
    ResizeBitmap(frame, width, height);
    images.push_back(std::move(frame));
    // This frees and remakes the textures of all frames, so texture ids fetched earlier must not
    // be kept.
    CreateTextures();
    ComputeBBox();
    BuildMasks();
}

// Appends the frames of the other sprite, resized to this one. An empty sprite first takes over
// the other's size; merging a sprite with itself doubles its frames.
void CSprite::MergeFrom(const CSprite &other) {
    if (images.empty() && !other.images.empty()) {
        width = other.width;
        height = other.height;
    }
    std::vector<CBitmap32> copies = other.images; // other may be this sprite
    for (CBitmap32 &f : copies) {
        ResizeBitmap(f, width, height);
        images.push_back(std::move(f));
    }
    CreateTextures();
    ComputeBBox();
    BuildMasks();
}

void CSprite::AssignFrom(const CSprite &other) {
    // Clear would wipe the source if both were the same sprite.
    if (&other == this) return;
    Clear();
    width = other.width, height = other.height;
    // The box is copied and not recomputed, so one set by hand in mode 2 survives.
    bbox_left = other.bbox_left, bbox_top = other.bbox_top, bbox_right = other.bbox_right,
    bbox_bottom = other.bbox_bottom;
    transparent = other.transparent, smooth_edges = other.smooth_edges, preload = other.preload;
    bbox_mode = other.bbox_mode, precise = other.precise;
    xoffset = other.xoffset, yoffset = other.yoffset;
    images = other.images;
    CreateTextures();
    BuildMasks();
}

// The source frames are reused in turn when there are fewer of them: 5 frames with 2 sources take
// 0, 1, 0, 1, 0.
void CSprite::SetAlphaFrom(const CSprite &other) {
    if (other.images.empty()) return;
    const std::vector<CBitmap32> source = other.images; // other may be this sprite
    for (size_t i = 0; i < images.size(); ++i)
        qx::SetAlphaFrom(images[i], source[i % source.size()]);
    CreateTextures();
}

// Mode 0 fits the box to the opaque pixels if the sprite is transparent, 1 takes the full image
// and 2 is set by hand. Changing to 2 keeps the current box, as ComputeBBox then returns at once.
void CSprite::SetBBoxMode(int32_t mode) {
    if (mode < 0 || mode > 2 || mode == bbox_mode) return;
    bbox_mode = mode;
    ComputeBBox();
}

// The values are stored unchecked, and only in mode 2; in the other modes the box belongs to
// ComputeBBox.
void CSprite::SetBBox(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (bbox_mode != 2) return;
    bbox_left = left, bbox_top = top, bbox_right = right, bbox_bottom = bottom;
}

void CSprite::SetPrecise(bool flag) {
    if (flag == precise) return;
    precise = flag;
    BuildMasks();
}

// Nothing needs rebuilding: the box and masks are in image coordinates, and the origin is read
// afresh at each test or draw.
void CSprite::SetOffset(int32_t x, int32_t y) {
    xoffset = x;
    yoffset = y;
}

void CSprite::ComputeBBox() {
    if (bbox_mode == 2) return;
    if (transparent && bbox_mode == 0) {
        if (images.empty()) {
            bbox_left = bbox_top = bbox_right = bbox_bottom = 0;
            return;
        }
        // The start is turned inside out so that the first frame's bounds replace it. The result
        // covers all frames: columns 10..20 in one and 5..15 in another give 5..20.
        RBounds r{width - 1, height - 1, 0, 0};
        for (const CBitmap32 &f : images) {
            const RBounds o = OpaqueBounds(f);
            r.left = std::min(r.left, o.left), r.top = std::min(r.top, o.top);
            r.right = std::max(r.right, o.right), r.bottom = std::max(r.bottom, o.bottom);
        }
        bbox_left = r.left, bbox_top = r.top, bbox_right = r.right, bbox_bottom = r.bottom;
        return;
    }
    // Both edges are inclusive, so a width of 64 gives 0..63.
    bbox_left = 0, bbox_top = 0, bbox_right = width - 1, bbox_bottom = height - 1;
}

void CSprite::FreeMasks() {
    masks.clear();
    mask_heights.clear();
    masks_built = false;
}

// Only a sprite that is both precise and transparent gets masks. For others masks_built stays
// false, and the tests below treat the image as solid.
void CSprite::BuildMasks() {
    FreeMasks();
    if (!precise || !transparent || images.empty()) return;
    for (const CBitmap32 &f : images) {
        // A frame may be smaller than the sprite, so the mask covers only pixels that exist. A
        // frame without pixels still gets an empty mask, which keeps mask and frame numbers in
        // step.
        const int32_t w = f.HasPixels() ? std::clamp(width, 0, f.width) : 0;
        const int32_t h = f.HasPixels() ? std::clamp(height, 0, f.height) : 0;
        std::vector<bool> m(size_t(w) * size_t(h), false);
        // Masks are stored by column: with a height of 4, pixel (2, 1) is at 2 * 4 + 1 = 9. Hits
        // uses the same formula. Any alpha above 0 counts as solid.
        for (int32_t x = 0; x < w; ++x)
            for (int32_t y = 0; y < h; ++y)
                m[size_t(x) * size_t(h) + size_t(y)] =
                    f.pixels[(size_t(y) * size_t(f.width) + size_t(x)) * 4 + 3] != 0;
        masks.push_back(std::move(m));
        mask_heights.push_back(h);
    }
    masks_built = true;
}

// Makes one texture per frame in the same order, so a frame number indexes both lists. Without a
// device the list stays empty and GetTexture returns -1.
void CSprite::CreateTextures() {
    FreeTextures();
    if (!Device()) return; // made at the graphics preparation
    for (const CBitmap32 &f : images)
        textures.push_back(TextureFromBitmap(&f));
}

void CSprite::FreeTextures() {
    for (int32_t &t : textures)
        if (t >= 0) TextureFree(t), t = -1;
    textures.clear();
}

int32_t CSprite::GetTexture(int32_t frame) const {
    if (images.empty()) return -1;
    const size_t f = size_t(WrapFrame(frame));
    return f < textures.size() ? textures[f] : -1;
}

// Takes a room point back into the image by undoing position, rotation and scale, then looks it up
// in the mask. The frame must already be wrapped, since it indexes the masks directly.
bool CSprite::Hits(int32_t frame, double x, double y, double sx, double sy, double a, double px,
                   double py) const {
    const double dx = px - x, dy = py - y;
    int64_t fx, fy;
    if (a == 0 && sx == 1 && sy == 1) {
        fx = int64_t(std::floor(xoffset + dx));
        fy = int64_t(std::floor(yoffset + dy));
    } else {
        const double c = std::cos(-a * M_PI / 180.0), s = std::sin(-a * M_PI / 180.0);
        if (sx == 0 || sy == 0) return false;
        // With x = 100, px = 105, a scale of 2, no rotation and an origin of 3, ux is 5 / 2 + 3 =
        // 5.5, so column 5.
        const double ux = (dx * c + dy * s) / sx + xoffset, uy = (dy * c - dx * s) / sy + yoffset;
        if (!std::isfinite(ux) || !std::isfinite(uy)) return false;
        // A tiny scale can give huge values; the clamp keeps them within what the integer
        // conversion can hold.
        fx = int64_t(std::floor(std::clamp(ux, -1e9, 1e9)));
        fy = int64_t(std::floor(std::clamp(uy, -1e9, 1e9)));
    }
    if (fx < 0 || fy < 0 || fx >= width || fy >= height) return false;
    // Without a mask, each point inside the image is a hit.
    if (!masks_built || size_t(frame) >= masks.size()) return true;
    const int64_t mh = mask_heights[size_t(frame)];
    const std::vector<bool> &m = masks[size_t(frame)];
    if (fy >= mh || fx * mh + fy >= int64_t(m.size())) return false; // beyond the frame's pixels
    return m[size_t(fx * mh + fy)];
}

bool CSprite::PointInMask(int32_t frame, double x, double y, double sx, double sy, double a, double px,
                          double py) const {
    // Without masks the answer is true whatever the point, so the caller has to have tested the
    // box itself.
    if (!masks_built) return true;
    if (images.empty()) return false;
    return Hits(WrapFrame(frame), x, y, sx, sy, a, px, py);
}

namespace {
// Visits the room pixels of the intersection of two inclusive boxes, columns outer; stops at a true.
template <typename F> bool AnyInBoxes(const int32_t a[4], const int32_t b[4], F test) {
    // Boxes are left, top, right, bottom. Boxes 0..10 and 8..20 share columns 8..10; if they do
    // not meet, the start lies past the end and nothing is visited. The 64-bit counters can step
    // past the largest 32-bit edge without overflow.
    const int64_t l = std::max(a[0], b[0]), t = std::max(a[1], b[1]), r = std::min(a[2], b[2]),
                  btm = std::min(a[3], b[3]);
    for (int64_t i = l; i <= r; ++i)
        for (int64_t j = t; j <= btm; ++j)
            if (test(double(i), double(j))) return true;
    return false;
}
} // namespace

bool CSprite::RectangleInMask(int32_t frame, const int32_t box[4], double x, double y, double sx, double sy,
                              double a, const int32_t rect[4]) const {
    if (!masks_built) return true;
    if (images.empty()) return false;
    const int32_t f = WrapFrame(frame);
    return AnyInBoxes(box, rect, [&](double i, double j) { return Hits(f, x, y, sx, sy, a, i, j); });
}

bool CSprite::EllipseInMask(int32_t frame, const int32_t box[4], double x, double y, double sx, double sy,
                            double a, const int32_t rect[4]) const {
    if (!masks_built) return true;
    if (images.empty()) return false;
    const int32_t f = WrapFrame(frame);
    // The centre and radii come from the inclusive edges: 10..20 gives centre 15 and radius 5, so
    // column 20 on the centre row has d = 1 and still counts.
    const double cx = (rect[0] + rect[2]) / 2.0, rx = (rect[2] - rect[0]) / 2.0;
    const double cy = (rect[1] + rect[3]) / 2.0, ry = (rect[3] - rect[1]) / 2.0;
    return AnyInBoxes(box, rect, [&](double i, double j) {
        const double ex = (i - cx) / rx, ey = (j - cy) / ry; // a zero radius gives NaN or infinity
        const double d = ex * ex + ey * ey;
        // NaN arises when a zero radius meets its own centre line; then only the exact centre
        // pixel passes.
        if (std::isnan(d) ? !(i == cx && j == cy) : d > 1) return false;
        return Hits(f, x, y, sx, sy, a, i, j);
    });
}

bool CSprite::LineInMask(int32_t frame, const int32_t box[4], double x, double y, double sx, double sy,
                         double a, double x1, double y1, double x2, double y2) const {
    if (!masks_built) return true;
    if (images.empty()) return false;
    const int32_t f = WrapFrame(frame);
    // A straight line is tested as a rectangle one pixel thick, with its ends cut to whole
    // numbers. The rows are sorted here but the columns are not, so x1 must not be above x2.
    if (y1 == y2 || x1 == x2) {
        const int32_t rect[4] = {int32_t(x1), int32_t(std::min(y1, y2)), int32_t(x2),
                                 int32_t(std::max(y1, y2))};
        return RectangleInMask(frame, box, x, y, sx, sy, a, rect);
    }
    // A steep line is walked by row, so no row is skipped: from (0, 0) to (2, 10), row 5 tests x =
    // 1. The ends are swapped together to make the rows ascend.
    if (std::fabs(x2 - x1) < std::fabs(y2 - y1)) {
        if (y1 > y2) std::swap(x1, x2), std::swap(y1, y2);
        for (int64_t r = int64_t(std::ceil(std::max<double>(box[1], y1)));
             r <= int64_t(std::floor(std::min<double>(box[3], y2))); ++r)
            if (Hits(f, x, y, sx, sy, a, x1 + (double(r) - y1) * (x2 - x1) / (y2 - y1), double(r)))
                return true;
        return false;
    }
    // A shallow line is walked by column, from x1 up to x2: from (0, 0) to (10, 5), column 4 tests
    // y = 2.
    for (int64_t r = int64_t(std::ceil(std::max<double>(box[0], x1)));
         r <= int64_t(std::floor(std::min<double>(box[2], x2))); ++r)
        if (Hits(f, x, y, sx, sy, a, double(r), y1 + (double(r) - x1) * (y2 - y1) / (x2 - x1))) return true;
    return false;
}

// Looks for a room pixel in both boxes that is solid in both sprites. There is no early exit for
// missing masks, because Hits treats a sprite without them as solid while the other may still be
// precise. The cost grows with the shared area until a hit is found.
bool CSprite::MasksOverlap(int32_t frame1, const int32_t box1[4], double x1, double y1, double sx1,
                           double sy1, double a1, const CSprite &sprite2, int32_t frame2,
                           const int32_t box2[4], double x2, double y2, double sx2, double sy2,
                           double a2) const {
    if (images.empty() || sprite2.images.empty()) return false;
    const int32_t f1 = WrapFrame(frame1), f2 = sprite2.WrapFrame(frame2);
    return AnyInBoxes(box1, box2, [&](double i, double j) {
        return Hits(f1, x1, y1, sx1, sy1, a1, i, j) && sprite2.Hits(f2, x2, y2, sx2, sy2, a2, i, j);
    });
}

// The origin can simply be subtracted here; DrawExt passes it on instead, because there scale and
// angle are involved too.
void CSprite::DrawSimple(int32_t frame, double x, double y) const {
    TextureDrawSimple(GetTexture(frame), x - xoffset, y - yoffset);
}

void CSprite::DrawExt(int32_t frame, double x, double y, double xscale, double yscale, double angle,
                      int32_t colour, double alpha) const {
    TextureDrawExt(GetTexture(frame), xoffset, yoffset, x, y, xscale, yscale, angle, colour, alpha);
}

void CSprite::DrawStretched(int32_t frame, double x, double y, double w, double h, int32_t colour,
                            double alpha) const {
    // Written as a negation so that NaN sizes are refused as well; the checks on width and height
    // prevent a division by zero.
    if (!(w > 0) || !(h > 0) || images.empty() || width <= 0 || height <= 0) return;
    // The origin is given as 0, so (x, y) is the top left corner. A sprite 32 wide drawn at w = 96
    // gets a scale of 3.
    TextureDrawExt(GetTexture(frame), 0, 0, x, y, w / width, h / height, 0, colour, alpha);
}

void CSprite::DrawPart(int32_t frame, double left, double top, double w, double h, double x, double y,
                       double xscale, double yscale, int32_t colour, double alpha) const {
    // The sprite's origin is not applied to a part, and the angle is fixed at 0.
    TextureDrawPart(GetTexture(frame), left, top, w, h, x, y, xscale, yscale, 0, colour, alpha);
}

void CSprite::DrawGeneral(int32_t frame, double left, double top, double w, double h, double x, double y,
                          double xscale, double yscale, double angle, int32_t c1, int32_t c2, int32_t c3,
                          int32_t c4, double alpha) const {
    TextureDrawGeneral(GetTexture(frame), left, top, w, h, x, y, xscale, yscale, angle, c1, c2, c3, c4,
                       alpha);
}

void CSprite::DrawTiled(int32_t frame, double x, double y, double xscale, double yscale, bool htiled,
                        bool vtiled, double area_left, double area_top, double area_width, double area_height,
                        int32_t colour, double alpha) const {
    // Unlike the part drawing above, tiling passes on the sprite's origin.
    TextureDrawTiled(GetTexture(frame), xoffset, yoffset, x, y, xscale, yscale, htiled, vtiled, area_left,
                     area_top, area_width, area_height, colour, alpha);
}

} // namespace qx
