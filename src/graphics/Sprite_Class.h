// CSprite: a sprite resource: its frames, origin, bounding box, collision masks and textures, and the
// operations that change and draw them.
#pragma once
#include "graphics/Bitmap_Class.h"

#include <string>

#include <vector>

namespace qx {

class CStream;

class CSprite {
public:
    int32_t width = 0;
    int32_t height = 0;
    int32_t bbox_left = 0;
    int32_t bbox_right = 0;
    int32_t bbox_bottom = 0;
    int32_t bbox_top = 0;
    bool transparent = false;
    bool smooth_edges = false;
    bool preload = true;
    int32_t bbox_mode = 0;
    bool precise = false;
    int32_t xoffset = 0;
    int32_t yoffset = 0;
    std::vector<CBitmap32> images; // the frames

    // Collision masks, one per frame, over the part of the sprite's rectangle the frame covers:
    // masks[f][x * mask_heights[f] + y] is true where the frame is opaque; outside it, nothing is.
    // (Sized by the frame's own pixels, so sizes read from damaged data cannot demand huge masks.)
    std::vector<std::vector<bool>> masks;
    std::vector<int32_t> mask_heights;
    bool masks_built = false;
    // Texture of each frame; -1 where none.
    std::vector<int32_t> textures;

    int32_t FrameCount() const { return int32_t(images.size()); }
    // Frame number wrapped into 0..FrameCount()-1 (-1 is the last frame).
    int32_t WrapFrame(int32_t frame) const;

    bool LoadFromStream(CStream &s);
    void SaveToStream(CStream &s) const;
    void Clear();
    bool LoadFromFile(const std::string &file_name, int32_t frame_count, bool precise, bool transparent,
                      bool smooth, bool preload, int32_t xoffset, int32_t yoffset);
    void CreateFromBitmap(const CBitmap32 &bitmap, bool with_alpha, bool precise, bool transparent,
                          bool smooth, bool preload, int32_t xoffset, int32_t yoffset);
    void AddFrameFromBitmap(const CBitmap32 &bitmap, bool with_alpha);
    void MergeFrom(const CSprite &other);
    void AssignFrom(const CSprite &other);
    void SetAlphaFrom(const CSprite &other);
    void SetBBoxMode(int32_t mode);
    void SetBBox(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void SetPrecise(bool flag);
    void SetOffset(int32_t x, int32_t y);
    void ComputeBBox();
    void BuildMasks();
    // Replaces the sprite by these frames with the given settings, then makes textures, box and masks.
    void TakeFrames(std::vector<CBitmap32> frames, int32_t w, int32_t h, bool precise_flag,
                    bool transparent_flag, bool smooth, bool preload_flag, int32_t xoff, int32_t yoff);
    void FreeMasks();
    void CreateTextures();
    void FreeTextures();
    int32_t GetTexture(int32_t frame) const;

    // Mask tests: the instance at (x, y) with scales sx, sy and angle a (degrees); boxes are room pixels,
    // edges inclusive.
    bool PointInMask(int32_t frame, double x, double y, double sx, double sy, double a, double px,
                     double py) const;
    bool RectangleInMask(int32_t frame, const int32_t box[4], double x, double y, double sx, double sy,
                         double a, const int32_t rect[4]) const;
    bool EllipseInMask(int32_t frame, const int32_t box[4], double x, double y, double sx, double sy,
                       double a, const int32_t rect[4]) const;
    bool LineInMask(int32_t frame, const int32_t box[4], double x, double y, double sx, double sy, double a,
                    double x1, double y1, double x2, double y2) const;
    bool MasksOverlap(int32_t frame1, const int32_t box1[4], double x1, double y1, double sx1, double sy1,
                      double a1, const CSprite &sprite2, int32_t frame2, const int32_t box2[4], double x2,
                      double y2, double sx2, double sy2, double a2) const;
    // Whether room pixel (px, py) hits the frame (already wrapped) of the instance so placed.
    bool Hits(int32_t frame, double x, double y, double sx, double sy, double a, double px, double py) const;

    void DrawSimple(int32_t frame, double x, double y) const;
    void DrawExt(int32_t frame, double x, double y, double xscale, double yscale, double angle,
                 int32_t colour, double alpha) const;
    void DrawStretched(int32_t frame, double x, double y, double w, double h, int32_t colour,
                       double alpha) const;
    void DrawPart(int32_t frame, double left, double top, double width, double height, double x, double y,
                  double xscale, double yscale, int32_t colour, double alpha) const;
    void DrawGeneral(int32_t frame, double left, double top, double width, double height, double x, double y,
                     double xscale, double yscale, double angle, int32_t c1, int32_t c2, int32_t c3,
                     int32_t c4, double alpha) const;
    void DrawTiled(int32_t frame, double x, double y, double xscale, double yscale, bool htiled, bool vtiled,
                   double area_left, double area_top, double area_width, double area_height, int32_t colour,
                   double alpha) const;
};

// A picture drawn over a canvas of the colour 32832 (when transparent) or black, as 24-bit colour.
CBitmap32 CreateFromGraphic(const CBitmap32 &picture, bool smooth, bool transparent);

} // namespace qx
