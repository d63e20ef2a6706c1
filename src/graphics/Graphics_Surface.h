// The surface table: textures that drawing can go into, grabbing and copying their pixels.
#pragma once
#include "graphics/Bitmap_Class.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qx {

struct RSurface {
    int32_t texture = -1;
    int32_t width = 0, height = 0;
    bool used = false;
};
std::vector<RSurface> &Surfaces();
// The surface drawing goes into, -1 for the back buffer.
int32_t CurrentSurfaceTarget();

int32_t SurfaceCreate(int32_t w, int32_t h);
bool SurfaceExists(int32_t id);
void SurfaceFree(int32_t id);
void SurfaceFreeAll();
bool SurfaceSetTarget(int32_t id);
bool SurfaceResetTarget();
std::unique_ptr<CBitmap32> SurfaceGrab(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);
void SurfaceCopyPart(int32_t destination, int32_t x, int32_t y, int32_t source, int32_t xs, int32_t ys,
                     int32_t ws, int32_t hs);
// Forgets every slot without releasing anything (the device that held them is gone).
void ClearSurfaceTable();

} // namespace qx
