// CSprite: a sprite resource with its subimages and bounding box as stored.
#pragma once
#include "graphics/Bitmap_Class.h"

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
    std::vector<CBitmap32> images;

    bool LoadFromStream(CStream &s);
    void SaveToStream(CStream &s) const;
};

} // namespace qx
