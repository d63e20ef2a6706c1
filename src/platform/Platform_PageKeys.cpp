// The keys and the mouse wheel that page through a page window (the game information), on the
// desktop and in a page.
#include "platform/Platform_PageWindow.h"

#include <SDL.h>

namespace qx {

PageEvent::Kind PageKeyEvent(int32_t key) {
    switch (key) {
    case SDLK_ESCAPE:
        return PageEvent::Close;
    case SDLK_UP:
        return PageEvent::LineUp;
    case SDLK_DOWN:
        return PageEvent::LineDown;
    case SDLK_PAGEUP:
        return PageEvent::PageUp;
    case SDLK_PAGEDOWN:
    case SDLK_SPACE:
        return PageEvent::PageDown;
    case SDLK_HOME:
        return PageEvent::Home;
    case SDLK_END:
        return PageEvent::End;
    default:
        return PageEvent::None;
    }
}

PageEvent::Kind PageWheelEvent(int32_t y, bool flipped, int &lines) {
    if (flipped) y = -y;
    lines = 3 * (y < 0 ? -y : y);
    return y > 0 ? PageEvent::LineUp : y < 0 ? PageEvent::LineDown : PageEvent::None;
}

} // namespace qx
