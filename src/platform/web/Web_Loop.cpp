#include "platform/web/Web_Loop.h"

#include "sound/Sound_Main.h"

#include <emscripten.h>

#include <cerrno>
#include <ctime>

namespace qx::web {

// Waits for the browser's next animation frame, counting the frames and the time the player worked
// between them (the page reports both).
EM_ASYNC_JS(void, qx_next_animation_frame, (), {
    const now = performance.now();
    if (Module['qxResumed']) Module['qxBusyMs'] = (Module['qxBusyMs'] || 0) + now - Module['qxResumed'];
    Module['qxFrames'] = (Module['qxFrames'] || 0) + 1;
    await new Promise(resolve => requestAnimationFrame(resolve));
    Module['qxResumed'] = performance.now();
});
EM_JS(void, qx_game_frame_shown, (), {
    if (Module['qxGameFrameShown']) Module['qxGameFrameShown']();
});

void FrameShown(bool game_window) {
    if (game_window) qx_game_frame_shown();
    ServiceSoundStreams();
    qx_next_animation_frame();
}

void Sleep(int milliseconds) {
    if (milliseconds > 0) emscripten_sleep(unsigned(milliseconds));
}

} // namespace qx::web

// Every sleep of the engine (std::this_thread::sleep_for in the loops of its windows and waits)
// lets the browser run meanwhile, instead of spinning on the page's only thread.
extern "C" int nanosleep(const struct timespec *request, struct timespec *remaining) {
    if (!request || request->tv_nsec < 0 || request->tv_nsec >= 1000000000 || request->tv_sec < 0) {
        errno = EINVAL;
        return -1;
    }
    const double ms = double(request->tv_sec) * 1000.0 + double(request->tv_nsec) / 1e6;
    const double until = emscripten_get_now() + ms;
    emscripten_sleep(unsigned(ms));
    // A timer of the browser may fire early by a fraction of a millisecond.
    while (emscripten_get_now() < until) {
    }
    if (remaining) *remaining = {};
    return 0;
}
