#include "platform/web/Web_Loop.h"

#include "sound/Sound_Main.h"

#include <emscripten.h>

namespace qx::web {

EM_ASYNC_JS(void, qx_next_animation_frame, (), { await new Promise(resolve => requestAnimationFrame(resolve)); });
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
