// Surfaces: render-target textures with their table, the drawing target, grabbing and copying.
#include "graphics/Graphics_Surface.h"

#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Texture.h"
#include "platform/Platform_GL.h"

#include <algorithm>

namespace qx {

namespace {
// The target state belongs together: g_target is the surface slot drawn into, and g_remembered
// tells whether g_saved_target holds a device target to go back to. SurfaceSetTarget fills all
// three and SurfaceResetTarget ends them.
int32_t g_target = -1;
bool g_remembered = false;
uint32_t g_saved_target = 0;

// Null for a number that is negative, past the end or a free slot. The pointer goes stale when the
// table grows, so it must not be held across SurfaceCreate.
RSurface *Valid(int32_t id) {
    std::vector<RSurface> &s = Surfaces();
    if (id < 0 || id >= int32_t(s.size()) || !s[size_t(id)].used) return nullptr;
    return &s[size_t(id)];
}
} // namespace

std::vector<RSurface> &Surfaces() {
    static std::vector<RSurface> table;
    return table;
}

int32_t CurrentSurfaceTarget() {
    return g_target;
}

void ClearSurfaceTable() {
    Surfaces().clear();
    g_target = -1;
    g_remembered = false;
}

int32_t SurfaceCreate(int32_t w, int32_t h) {
    std::vector<RSurface> &s = Surfaces();
    size_t slot = 0;
    while (slot < s.size() && s[slot].used)
        ++slot;
    if (slot == s.size()) s.emplace_back();
    // The slot is filled only after the texture exists, so a failure leaves it unused and the next
    // search finds it again.
    const int32_t texture = TextureCreate(w, h, true);
    if (texture < 0) return -1;
    s[slot] = {texture, w, h, true};
    return int32_t(slot);
}

bool SurfaceExists(int32_t id) {
    return Valid(id) != nullptr;
}

void SurfaceFree(int32_t id) {
    RSurface *s = Valid(id);
    if (!s) return;
    // The device has to leave the surface before its texture is deleted.
    if (g_target == id) SurfaceResetTarget();
    TextureFree(s->texture);
    *s = RSurface();
}

void SurfaceFreeAll() {
    for (size_t i = 0; i < Surfaces().size(); ++i)
        SurfaceFree(int32_t(i));
}

bool SurfaceSetTarget(int32_t id) {
    GameDevice *d = Device();
    RSurface *s = Valid(id);
    if (!d || !s) return false;
    if (g_target == id) return true;
    if (!TextureExists(s->texture)) return false;
    // Leaving the old surface first makes the target saved below the one from before any surface,
    // not the texture of another surface.
    if (g_target >= 0) SurfaceResetTarget();
    g_saved_target = d->Target();
    g_remembered = true;
    if (!d->SetTarget(Textures()[size_t(s->texture)].handle)) {
        g_remembered = false;
        return false;
    }
    SetViewport(0, 0, s->width, s->height);
    SetViewProjection(0, s->height, s->width, 0, 0);
    g_target = id;
    return true;
}

bool SurfaceResetTarget() {
    GameDevice *d = Device();
    if (!d || !g_remembered) return false;
    // Target 0 is the fallback when the saved one can no longer be set.
    if (!d->SetTarget(g_saved_target) && !d->SetTarget(0)) return false;
    g_remembered = false;
    g_target = -1;
    return true;
}

std::unique_ptr<CBitmap32> SurfaceGrab(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    GameDevice *d = Device();
    const RSurface *s = Valid(id);
    if (!d || !s || !TextureExists(s->texture)) return nullptr;
    x = std::max(x, 0);
    y = std::max(y, 0);
    // A negative x was moved to 0 without shortening w: x = -10 with w = 50 reads columns 0 to 49
    // of a surface at least 50 wide.
    w = std::min(w, s->width - x);
    h = std::min(h, s->height - y);
    if (w <= 0 || h <= 0) return nullptr;
    auto bmp = std::make_unique<CBitmap32>();
    if (!d->ReadPixels(Textures()[size_t(s->texture)].handle, x, y, w, h, bmp->pixels)) return nullptr;
    bmp->width = w;
    bmp->height = h;
    return bmp;
}

void SurfaceCopyPart(int32_t destination, int32_t x, int32_t y, int32_t source, int32_t xs, int32_t ys,
                     int32_t ws, int32_t hs) {
    GameDevice *d = Device();
    const RSurface *dst = Valid(destination), *src = Valid(source);
    if (!d || !dst || !src || !TextureExists(dst->texture) || !TextureExists(src->texture)) return;
    // 64-bit arithmetic: the arguments come from scripts and may be anything.
    int64_t X = x, Y = y, XS = xs, YS = ys, WS = ws, HS = hs;
    // Cutting the left of the source moves the destination by as much: XS = -5, X = 10, WS = 20
    // become XS = 0, X = 15, WS = 15.
    if (XS < 0) WS += XS, X -= XS, XS = 0;
    if (YS < 0) HS += YS, Y -= YS, YS = 0;
    WS = std::min<int64_t>(WS, src->width - XS);
    HS = std::min<int64_t>(HS, src->height - YS);
    // XS + WS stays the same here, so the source limit applied above still holds.
    if (X < 0) XS -= X, WS += X, X = 0;
    if (Y < 0) YS -= Y, HS += Y, Y = 0;
    WS = std::min<int64_t>(WS, dst->width - X);
    HS = std::min<int64_t>(HS, dst->height - Y);
    if (WS <= 0 || HS <= 0) return;
    d->CopyRect(Textures()[size_t(src->texture)].handle, int(XS), int(YS), int(WS), int(HS),
                Textures()[size_t(dst->texture)].handle, int(X), int(Y));
}

} // namespace qx
