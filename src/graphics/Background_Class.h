// CBackground: a background resource as stored.
#pragma once
#include "graphics/Bitmap_Class.h"

namespace qx {

class CStream;

class CBackground {
public:
    int32_t width = 0;
    int32_t height = 0;
    bool transparent = false;
    bool smooth_edges = false;
    bool preload = true;
    bool has_image = false;
    CBitmap32 image;

    bool LoadFromStream(CStream &s);
    void SaveToStream(CStream &s) const;
};

} // namespace qx
