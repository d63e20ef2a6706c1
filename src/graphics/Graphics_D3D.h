// The drawing device: its creation at the graphics preparation, render states, view and projection,
// viewport, clearing, presenting a frame into the window and grabbing the back buffer.
#pragma once
#include "graphics/Bitmap_Class.h"
#include "graphics/Graphics_Window.h"

#include <cstdint>
#include <memory>

namespace qx {

class GameDevice;

struct DeviceState {
    std::unique_ptr<GameDevice> device;
    int32_t viewport_width = 640, viewport_height = 480;
    bool vsync = false;
    int32_t src_blend = 5, dst_blend = 6;
    bool interpolation = true;
    bool texture_blending = true;
    bool texture_repeat = false;
    double depth = 0;
    // 3D mode and the states it uses.
    bool mode3d = false;
    bool perspective = true;
    bool hidden = true;
    bool culling = false, lighting = false;
    bool shading = true;
    bool fog_on = false;
    int32_t fog_color = 0;
    double fog_start = 0, fog_end = 1;
};
DeviceState &DeviceInfo();
// The device, or nullptr while there is none.
GameDevice *Device();

bool CreateDrawDevice(int32_t width, int32_t height, bool vsync);
void ReleaseDrawDevice();
void ApplyRenderStates();
void SetBlendFactors(int32_t src, int32_t dst);
void SetInterpolation(bool on);
void SetTextureBlending(bool on);
void SetTextureRepeat(bool on);
// The z of every vertex drawn from now on: the depth clamped to -16000 .. 16000 in 3D mode, always 0
// outside it.
void SetDrawDepth(double depth);
// Clears the depth buffer in 3D mode; nothing otherwise.
void ClearDepth();
// Shows the room rectangle (left, top, w, h) rotated by angle degrees in the current viewport.
void SetViewProjection(double angle, double h, double w, double top, double left);
void SetViewport(int32_t x, int32_t y, int32_t w, int32_t h);
// Clears the viewport to a script colour with an alpha from 0 to 1.
void ClearColor(int32_t colour, double alpha);
void SetRegionViewport(int32_t w, int32_t h);
// Presents the viewport-sized back buffer into the window's drawing rectangle; a failing present
// resets the device.
void PresentFrame();
// Shows the frame through room transition kind 1 ... 13 (any other kind: PresentFrame). The
// environment variable QX_TRANSITION_STEPS=N stops every transition after its Nth step.
void PresentWithTransition(int32_t kind);
// The same, showing only the steps up to last_step (81 is the whole transition).
void PresentTransitionSteps(int32_t kind, int32_t last_step);
// The rectangles of step 1 ... 81 of transition kind 1 ... 13 (step 81 shows the whole frame): the
// part of the viewport (vw x vh) presented, and where it goes in the client area, given the drawing
// rectangle. False for a kind or step outside those ranges.
bool TransitionRects(int32_t kind, int32_t step, int32_t vw, int32_t vh, const RRect &drawing, RRect &source,
                     RRect &destination);
// Makes the device anew after a display mode change or a failed present: frees every surface,
// keeps the textures, clears the back buffer to black and sends the render states again; the back
// buffer has a depth buffer in 3D mode, and the world transform and the lights start anew. False
// (and the device as it was) when it cannot; the next present tries again.
bool ResetDevice();
// Marks that the window shows a frame of this device.
void NoteFrameShown();
// Keeps what the window shows for the screenshot at exit, when one was asked for and a frame was
// shown; the device's release calls it.
void RememberShownFrame();
// A rectangle of the back buffer; nullptr when nothing of it lies inside the viewport.
std::unique_ptr<CBitmap32> GrabBackBuffer(int32_t x, int32_t y, int32_t w, int32_t h);
// Pushes the window state (style, placement, caption, visibility) to the window.
void ApplyWindowLayout();
// Saves the client placement before a change, unless in full screen or while the layout is applied.
void SaveWindowPlacement();
// Reads the client placement from the window.
void ReadWindowPlacement();

} // namespace qx
