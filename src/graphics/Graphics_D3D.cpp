// The drawing device over the platform's GL device: creation, render states, projection,
// presenting, grabbing, and the graphics preparation and release phases of the start-up.
#include "graphics/Graphics_D3D.h"

#include "graphics/Bitmap_Class.h"
#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Window.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_GL.h"
#include "platform/Platform_Text.h"
#include "platform/Platform_Window.h"
#include "runner/Option_Main.h"
#include "runner/Runner_Data.h"
#include "runner/Runner_Form.h"
#include "world/Room_Main.h"
#include "world/Run_Main.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qx {

DeviceState &DeviceInfo() {
    static DeviceState state;
    return state;
}

GameDevice *Device() {
    return DeviceInfo().device.get();
}

namespace {

uint32_t ScriptColourToRgb(int32_t c) {
    const uint32_t u = uint32_t(c);
    return ((u & 0xFF) << 16) | (u & 0xFF00) | ((u >> 16) & 0xFF);
}

std::string CaptionForHost(const std::string &text) {
    return Cp1252ToUtf8(text);
}

void DisplaySize(int32_t &w, int32_t &h) {
    int dw, dh, depth, freq;
    DisplayMode(dw, dh, depth, freq);
    w = dw;
    h = dh;
}

} // namespace

void SaveWindowPlacement() {
    WindowState &w = Window();
    if (w.fullscreen || w.updating || !Device()) return;
    ReadWindowPlacement();
}

void ReadWindowPlacement() {
    if (!Device()) return;
    WindowState &w = Window();
    int x, y, cw, ch;
    Device()->ClientRect(x, y, cw, ch);
    if (cw <= 0 || ch <= 0) return; // minimised: keep the last known placement
    w.client_left = x;
    w.client_top = y;
    w.client_width = cw;
    w.client_height = ch;
}

void ApplyWindowLayout() {
    GameDevice *d = Device();
    if (!d) return;
    WindowState &w = Window();
    w.updating = true;
    if (w.fullscreen) {
        d->SetFullscreen(true);
    } else {
        d->SetFullscreen(false);
        d->SetBordered(w.showborder);
        d->SetResizable(w.sizeable);
        d->SetClientRect(w.client_left, w.client_top, std::max(w.client_width, 1),
                         std::max(w.client_height, 1));
    }
    d->SetStayOnTop(w.stayontop);
    d->SetCaption(CaptionForHost(w.caption));
    w.updating = false;
}

void ApplyRenderStates() {
    GameDevice *d = Device();
    if (!d) return;
    DeviceState &s = DeviceInfo();
    d->SetBlend(s.src_blend, s.dst_blend);
    d->SetInterpolation(s.interpolation);
    d->SetTextureBlending(s.texture_blending);
    d->SetTextureRepeat(s.texture_repeat);
    d->SetDepthTest(s.mode3d && s.hidden);
    d->SetCulling(s.culling);
    d->SetLighting(s.lighting);
    d->SetSmoothShading(s.shading);
    // The device always has linear fog by the distance to the camera.
    d->SetFog(s.fog_on, ScriptColourToRgb(s.fog_color), float(s.fog_start), float(s.fog_end));
}

void SetDrawDepth(double depth) {
    DeviceState &s = DeviceInfo();
    s.depth = s.mode3d ? (std::isnan(depth) ? 0.0 : std::clamp(depth, -16000.0, 16000.0)) : 0.0;
}

void ClearDepth() {
    if (DeviceInfo().mode3d && Device()) Device()->ClearDepth();
}

void SetBlendFactors(int32_t src, int32_t dst) {
    DeviceInfo().src_blend = src;
    DeviceInfo().dst_blend = dst;
    if (Device()) Device()->SetBlend(src, dst);
}
void SetInterpolation(bool on) {
    DeviceInfo().interpolation = on;
    if (Device()) Device()->SetInterpolation(on);
}
void SetTextureBlending(bool on) {
    DeviceInfo().texture_blending = on;
    if (Device()) Device()->SetTextureBlending(on);
}
void SetTextureRepeat(bool on) {
    DeviceInfo().texture_repeat = on;
    if (Device()) Device()->SetTextureRepeat(on);
}

void SetViewProjection(double angle, double h, double w, double top, double left) {
    GameDevice *d = Device();
    if (!d || w == 0 || h == 0) return;
    if (DeviceInfo().mode3d) {
        SetRoomViewProjection(DeviceInfo().perspective, angle, h, w, top, left);
        return;
    }
    // Camera at the rectangle's centre with its up vector turned by the angle; orthographic. Rows of
    // the target grow downwards from row 0, so the room's top lands on row 0.
    const double cx = left + w / 2, cy = top + h / 2;
    const double a = angle * M_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    // View space x' = c dx + s dy, y' = -s dx + c dy; x_ndc = 2x'/w, y_ndc = 2y'/h.
    const double ax = 2.0 / w, ay = 2.0 / h;
    DeviceMatrix m{};
    m[0] = float(ax * c);
    m[4] = float(ax * s);
    m[12] = float(-ax * (c * cx + s * cy));
    m[1] = float(-ay * s);
    m[5] = float(ay * c);
    m[13] = float(-ay * (-s * cx + c * cy));
    // z: camera at -16000, near 1, far 32000, mapped onto -1..1.
    m[10] = float(2.0 / 31999.0);
    m[14] = float(2.0 * (16000.0 - 1.0) / 31999.0 - 1.0);
    m[15] = 1.0f;
    d->SetProjection(m);
    CurrentProjection() = MatrixOrtho(w, -h, 1, 32000);
    // The camera alone, for distances to it (fog).
    const double ua = -angle * M_PI / 180.0;
    d->SetView(ToDevice(MatrixLookAt({cx, cy, -16000}, {cx, cy, 0}, {std::sin(ua), std::cos(ua), 0})));
}

void SetViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (Device()) Device()->SetViewport(x, y, w, h);
}

void ClearColor(int32_t colour, double alpha) {
    if (!Device()) return;
    const int32_t a = int32_t(RoundToInt64(std::clamp(alpha * 255.0, 0.0, 255.0)));
    Device()->Clear((uint32_t(a) << 24) | ScriptColourToRgb(colour));
}

void SetRegionViewport(int32_t w, int32_t h) {
    int32_t dw, dh;
    DisplaySize(dw, dh);
    w = std::min(w, dw);
    h = std::min(h, dh);
    DeviceState &s = DeviceInfo();
    if (w == s.viewport_width && h == s.viewport_height) return;
    if (w < 1 || h < 1) return;
    s.viewport_width = w;
    s.viewport_height = h;
    if (!Device()) return;
    // The back buffer has the viewport's size: a clear of the viewport is a clear of the whole buffer.
    Device()->SetBackBufferSize(w, h);
    SetViewport(0, 0, w, h);
    SetViewProjection(0, h, w, 0, 0);
}

bool CreateDrawDevice(int32_t width, int32_t height, bool vsync) {
    int32_t dw, dh;
    DisplaySize(dw, dh);
    DeviceState &s = DeviceInfo();
    s.viewport_width = std::max(1, std::min(width, dw));
    s.viewport_height = std::max(1, std::min(height, dh));
    s.vsync = vsync;
    std::string error;
    const WindowState &w = Window();
    // The back buffer has the viewport's size (nothing outside the viewport is ever shown or read).
    s.device = GameDevice::Create(std::max(w.client_width, 1), std::max(w.client_height, 1), s.viewport_width,
                                  s.viewport_height, error);
    if (!s.device) {
#ifdef __EMSCRIPTEN__
        std::fprintf(stderr, "the WebGL 2 device cannot be made: %s\n", error.c_str()); // the page's console
#endif
        ShowMessage("Failed to initialize drawing surfaces. Please check that you graphics card meets the "
                    "minimum requirements and that your drivers are up-to-date. If you graphics card has "
                    "little memory, try switching your computer to a lower resolution.");
        return false;
    }
    ClearTextureTable();
    ClearSurfaceTable();
    SetViewport(0, 0, s.viewport_width, s.viewport_height);
    SetViewProjection(0, s.viewport_height, s.viewport_width, 0, 0);
    ApplyRenderStates();
    return true;
}

// Whether the window has shown a frame of this device: its picture is read back once, when the
// device goes, rather than at every present.
static bool frame_shown = false;

void ReleaseDrawDevice() {
    RememberShownFrame();
    frame_shown = false;
    // The device owns every texture and render target; the tables go with it.
    DeviceInfo().device.reset();
    ClearTextureTable();
    ClearSurfaceTable();
}

std::unique_ptr<CBitmap32> GrabBackBuffer(int32_t x, int32_t y, int32_t w, int32_t h) {
    GameDevice *d = Device();
    if (!d) return nullptr;
    const DeviceState &s = DeviceInfo();
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    w = std::min(w, s.viewport_width - x);
    h = std::min(h, s.viewport_height - y);
    if (w <= 0 || h <= 0) return nullptr;
    auto bmp = std::make_unique<CBitmap32>();
    if (!d->ReadPixels(0, x, y, w, h, bmp->pixels)) return nullptr;
    bmp->width = w;
    bmp->height = h;
    return bmp;
}

void RememberShownFrame() {
    static const bool asked = [] {
        const char *p = std::getenv("QX_SCREENSHOT");
        return p && *p;
    }();
    GameDevice *d = Device();
    if (!asked || !d || !frame_shown) return;
    CBitmap32 frame;
    if (d->ReadShown(frame.pixels, frame.width, frame.height)) RememberFrame(frame);
}

void NoteFrameShown() {
    frame_shown = true;
}

void PresentFrame() {
    GameDevice *d = Device();
    if (!d) return;
    const DeviceState &s = DeviceInfo();
    int x, y, cw, ch;
    d->ClientRect(x, y, cw, ch);
    if (cw <= 0 || ch <= 0 || d->Minimised()) return; // nothing to show into
    const RRect r = DrawingRect(Window(), cw, ch);
    if (!d->Present(s.viewport_width, s.viewport_height, r.left, r.top, r.width, r.height,
                    ScriptColourToRgb(Window().color), s.vsync)) {
        ResetDevice();
        return;
    }
    NoteFrameShown();
}

bool ResetDevice() {
    GameDevice *d = Device();
    if (!d) return false;
    int32_t dw, dh;
    DisplaySize(dw, dh);
    if (dw <= 0 || dh <= 0) return false;
    SurfaceFreeAll();
    DeviceState &s = DeviceInfo();
    if (!d->Reset(s.viewport_width, s.viewport_height, s.mode3d)) return false;
    ForgetWorldTransform();
    SetViewport(0, 0, s.viewport_width, s.viewport_height);
    SetViewProjection(0, s.viewport_height, s.viewport_width, 0, 0);
    ApplyRenderStates();
    return true;
}

} // namespace qx
