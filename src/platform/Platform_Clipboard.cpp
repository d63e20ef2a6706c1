// Clipboard access through SDL's video system.
#include "platform/Platform_Clipboard.h"

#include <SDL.h>

namespace qx {

namespace {
// Checks for SDL's video system, on which its clipboard depends, before each clipboard call below.
bool HaveClipboard() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}
} // namespace

bool ClipboardHasText() {
    return HaveClipboard() && SDL_HasClipboardText() == SDL_TRUE;
}

std::string ClipboardGetText() {
    if (!HaveClipboard()) return {};
    char *text = SDL_GetClipboardText();
    if (!text) return {};
    std::string out(text);
    // SDL returns an allocated copy, which must go back through SDL_free.
    SDL_free(text);
    return out;
}

bool ClipboardSetText(const std::string &text) {
    return HaveClipboard() && SDL_SetClipboardText(text.c_str()) == 0;
}

} // namespace qx
