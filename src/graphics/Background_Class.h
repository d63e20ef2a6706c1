// CBackground: a background resource: one image with its texture, and the operations that set it.
#pragma once
#include "graphics/Bitmap_Class.h"

#include <string>

namespace qx {

// Holds one picture in memory together with the number of the texture made from it. The pixels are
// the lasting copy, which is saved and from which the texture can be made again, while the texture
// number is never written to a stream. Set the content through the creating methods, then draw.
class CStream;

class CBackground {
public:
    // The size DrawStretched divides by; it is stored in the record separately from the size
    // inside image.
    int32_t width = 0;
    int32_t height = 0;
    bool transparent = false;
    bool smooth_edges = false;
    bool preload = true;
    // Decides whether an image record is saved or read and whether CreateTexture makes anything.
    bool has_image = false;
    CBitmap32 image;

    // -1 means no texture. Plain copying of the object copies this number too, leaving two owners
    // of one texture; AssignFrom makes a separate one.
    int32_t texture = -1;

    bool LoadFromStream(CStream &s);
    void SaveToStream(CStream &s) const;
    void Clear();
    bool LoadFromFile(const std::string &file_name, bool transparent, bool smooth, bool preload);
    void CreateFromBitmap(const CBitmap32 &bitmap, bool with_alpha, bool transparent, bool smooth,
                          bool preload);
    void CreateColor(int32_t w, int32_t h, int32_t colour, bool preload);
    void CreateGradient(int32_t w, int32_t h, int32_t colour1, int32_t colour2, int32_t kind, bool preload);
    void SetAlphaFrom(const CBackground &other);
    void AssignFrom(const CBackground &other);
    void CreateTexture();
    void FreeTexture();
    int32_t GetTexture() const { return texture; }

    // Drawn as a sprite frame with its origin at the top-left corner.
    void DrawSimple(double x, double y) const;
    void DrawExt(double x, double y, double xscale, double yscale, double angle, int32_t colour,
                 double alpha) const;
    void DrawStretched(double x, double y, double w, double h, int32_t colour, double alpha) const;
    void DrawPart(double left, double top, double width, double height, double x, double y, double xscale,
                  double yscale, int32_t colour, double alpha) const;
    void DrawGeneral(double left, double top, double width, double height, double x, double y, double xscale,
                     double yscale, double angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                     double alpha) const;
    void DrawTiled(double x, double y, double xscale, double yscale, bool htiled, bool vtiled, double area_left,
                   double area_top, double area_width, double area_height, int32_t colour, double alpha) const;
};

} // namespace qx
