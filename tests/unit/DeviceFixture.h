// The headless drawing device the graphics tests draw on: a 64 x 48 region, point filtering, cleared
// to black; closing it fails the test when a GL error was left set.
#pragma once
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Window.h"
#include "platform/Platform_GL.h"

#include <gtest/gtest.h>

namespace qx {

[[nodiscard]] inline bool OpenTestDevice(int32_t width = 64, int32_t height = 48) {
    ResetDrawState();
    Window() = WindowState();
    for (RViewMap &m : ViewMaps())
        m = RViewMap();
    if (!CreateDrawDevice(width, height, false)) return false;
    SetInterpolation(false);
    ClearColor(0, 1);
    return true;
}

inline void CloseTestDevice() {
    if (Device()) {
        EXPECT_EQ(Device()->TakeError(), 0u);
    }
    ReleaseDrawDevice();
    SetBlendFactors(5, 6);
    for (RViewMap &m : ViewMaps())
        m = RViewMap();
    ResetDrawState();
}

} // namespace qx
