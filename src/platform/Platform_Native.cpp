#include "platform/Platform_Native.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace qx {

uint32_t NativeWindowHandle() {
    // The game window is the window of the drawing device's context, which is always the current one
    // outside the moments another window draws.
    SDL_Window *window = SDL_GL_GetCurrentWindow();
    if (!window) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return uint32_t(info.info.x11.window);
#endif
    return 0;
}

} // namespace qx
