// The native identity of the game window, for libraries that the game hands it to.
#pragma once
#include <cstdint>

namespace qx {

// The window system's id of the game window read as an unsigned 32-bit number (an X11 window id);
// 0 when there is no game window or the window system has no such id (offscreen, Wayland).
uint32_t NativeWindowHandle();

} // namespace qx
