// The background record.
#include "graphics/Background_Class.h"

#include "graphics/Graphics_Bitmap32.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Sprite_Class.h"
#include "runner/Support_Stream.h"

namespace qx {

namespace {
// Fills a background from a stream, a picture file, a bitmap, a plain colour or a gradient, and
// draws it through its texture number. The creating methods and AssignFrom go through SetImage,
// which drops the old state, stores the pixels and makes the texture. Loading from a stream brings
// in pixels only, so CreateTexture must be called afterwards, once a device exists. The drawing
// methods pass on just the texture number, so a change to the pixels shows only after
// CreateTexture has run again.
constexpr int32_t BackgroundVersion = 543;
}

// Reads the fields in exactly the order SaveToStream writes them. With another version it stops
// after that one integer and returns false, the fields being at their defaults.
bool CBackground::LoadFromStream(CStream &s) {
    *this = CBackground();
    if (s.ReadInt() != BackgroundVersion) return false;
    width = s.ReadInt();
    height = s.ReadInt();
    transparent = s.ReadBool();
    smooth_edges = s.ReadBool();
    preload = s.ReadBool();
    has_image = s.ReadBool();
    // The image record is in the stream only when the flag was true; reading it regardless would
    // eat the data that follows.
    if (has_image) image.LoadFromStream(s);
    return true;
}

void CBackground::SaveToStream(CStream &s) const {
    s.WriteInt(BackgroundVersion);
    s.WriteInt(width);
    s.WriteInt(height);
    s.WriteBool(transparent);
    s.WriteBool(smooth_edges);
    s.WriteBool(preload);
    s.WriteBool(has_image);
    if (has_image) image.SaveToStream(s);
}

} // namespace qx

// Behaviour.

namespace qx {

void CBackground::Clear() {
    // Must come before the reset, which sets texture to -1 and so loses the number needed to free
    // it.
    FreeTexture();
    *this = CBackground();
}

void CBackground::CreateTexture() {
    // Freeing first lets this be called again after the pixels change; with no device or no image,
    // texture is then left at -1.
    FreeTexture();
    if (!Device() || !has_image) return; // made at the graphics preparation
    texture = TextureFromBitmap(&image);
}

void CBackground::FreeTexture() {
    if (texture >= 0) TextureFree(texture);
    texture = -1;
}

namespace {
// The image comes by value because Clear wipes b.image, which may be what the caller copied from.
void SetImage(CBackground &b, CBitmap32 image, bool transparent, bool smooth, bool preload) {
    b.Clear();
    b.width = image.width;
    b.height = image.height;
    b.image = std::move(image);
    // Taken from the pixels, so a bitmap of 0 by 0 gives a background without an image or texture.
    b.has_image = b.image.HasPixels();
    b.transparent = transparent;
    b.smooth_edges = smooth;
    b.preload = preload;
    // Last, because it reads has_image and image.
    b.CreateTexture();
}
} // namespace

bool CBackground::LoadFromFile(const std::string &file_name, bool transparent_flag, bool smooth,
                               bool preload_flag) {
    RPicture picture;
    // Returns before SetImage, so a file that fails to load leaves the present background as it
    // was.
    if (!LoadPicture(file_name, picture) || picture.images.empty()) return false;
    // A GIF gives its first image; any other picture is drawn as one.
    CBitmap32 img = picture.gif ? ConvertImage(picture.images[0], false, smooth, transparent_flag)
                                : CreateFromGraphic(picture.images[0], smooth, transparent_flag);
    SetImage(*this, std::move(img), transparent_flag, smooth, preload_flag);
    return true;
}

void CBackground::CreateFromBitmap(const CBitmap32 &bitmap, bool with_alpha, bool transparent_flag,
                                   bool smooth, bool preload_flag) {
    // The conversion is finished before SetImage clears anything, so bitmap may be this
    // background's own image.
    SetImage(*this, ConvertImage(bitmap, with_alpha, smooth, transparent_flag), transparent_flag, smooth,
             preload_flag);
}

void CBackground::CreateColor(int32_t w, int32_t h, int32_t colour, bool preload_flag) {
    SetImage(*this, CreateFilled(w, h, colour), false, false, preload_flag);
}

void CBackground::CreateGradient(int32_t w, int32_t h, int32_t colour1, int32_t colour2, int32_t kind,
                                 bool preload_flag) {
    SetImage(*this, qx::CreateGradient(w, h, colour1, colour2, kind), false, false, preload_flag);
}

void CBackground::SetAlphaFrom(const CBackground &other) {
    if (!has_image || !other.has_image) return;
    const CBitmap32 source = other.image; // other may be this background
    qx::SetAlphaFrom(image, source);
    // The texture still has the old alpha and must be made anew.
    CreateTexture();
}

void CBackground::AssignFrom(const CBackground &other) {
    // With itself as source, the lines after SetImage would read fields that SetImage has already
    // replaced.
    if (&other == this) return;
    SetImage(*this, other.image, other.transparent, other.smooth_edges, other.preload);
    // SetImage derived these three from the bitmap; the source's own values are restored because a
    // loaded record stores them apart from its image.
    width = other.width;
    height = other.height;
    has_image = other.has_image;
}

void CBackground::DrawSimple(double x, double y) const {
    TextureDrawSimple(texture, x, y);
}

void CBackground::DrawExt(double x, double y, double xscale, double yscale, double angle, int32_t colour,
                          double alpha) const {
    TextureDrawExt(texture, 0, 0, x, y, xscale, yscale, angle, colour, alpha);
}

void CBackground::DrawStretched(double x, double y, double w, double h, int32_t colour, double alpha) const {
    // Written as !(w > 0) so that NaN is refused as well; the size test prevents a division by
    // zero below.
    if (!(w > 0) || !(h > 0) || width <= 0 || height <= 0) return;
    // The wanted size becomes a scale: a background 64 wide drawn 160 wide gets 160 / 64 = 2.5.
    TextureDrawExt(texture, 0, 0, x, y, w / width, h / height, 0, colour, alpha);
}

void CBackground::DrawPart(double left, double top, double w, double h, double x, double y, double xscale,
                           double yscale, int32_t colour, double alpha) const {
    TextureDrawPart(texture, left, top, w, h, x, y, xscale, yscale, 0, colour, alpha);
}

void CBackground::DrawGeneral(double left, double top, double w, double h, double x, double y, double xscale,
                              double yscale, double angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                              double alpha) const {
    TextureDrawGeneral(texture, left, top, w, h, x, y, xscale, yscale, angle, c1, c2, c3, c4, alpha);
}

void CBackground::DrawTiled(double x, double y, double xscale, double yscale, bool htiled, bool vtiled,
                            double area_left, double area_top, double area_width, double area_height,
                            int32_t colour, double alpha) const {
    TextureDrawTiled(texture, 0, 0, x, y, xscale, yscale, htiled, vtiled, area_left, area_top, area_width,
                     area_height, colour, alpha);
}

} // namespace qx
