// The video system, the game window's place among the player's windows, and screenshots, over SDL.
#include "platform/Platform_Window.h"

#include "graphics/Bitmap_Class.h"
#include "platform/Platform_Input.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qx {

namespace {
bool g_video = false;
void (*g_message_hook)() = nullptr;
std::vector<void (*)()> g_window_services;
CBitmap32 g_last_frame;
SDL_Window *g_game_window = nullptr;
void (*g_game_repaint)() = nullptr;
// Marks (as window data) a window whose surface is put on the screen again when it is uncovered.
constexpr const char *kRepaintKey = "qx.repaint";

// Serves the marked windows as the window system reports them uncovered, whoever reads the events
// then (a modal loop, the game's message processing): the window surface still holds the picture.
int SDLCALL RepaintWatch(void *, SDL_Event *e) {
    if (e->type != SDL_WINDOWEVENT || e->window.event != SDL_WINDOWEVENT_EXPOSED) return 0;
    SDL_Window *w = SDL_GetWindowFromID(e->window.windowID);
    if (w && w == g_game_window && g_game_repaint) g_game_repaint();
    if (w && SDL_GetWindowData(w, kRepaintKey)) SDL_UpdateWindowSurface(w);
    return 0;
}

const char *ScreenshotPath() {
    const char *p = std::getenv("QX_SCREENSHOT");
    return p && *p ? p : nullptr;
}
} // namespace

void RememberFrame(const CBitmap32 &frame) {
    if (ScreenshotPath()) g_last_frame = frame;
}

void RememberRows(const CBitmap32 &part, int top) {
    if (!ScreenshotPath() || g_last_frame.width != part.width || top < 0) return;
    const size_t row = size_t(part.width) * 4;
    const int rows = std::min(part.height, g_last_frame.height - top);
    for (int y = 0; y < rows; ++y)
        std::memcpy(&g_last_frame.pixels[size_t(top + y) * row], &part.pixels[size_t(y) * row], row);
}

void SaveScreenshotIfAsked() {
    const char *path = ScreenshotPath();
    if (!path || !g_last_frame.HasPixels()) return;
    std::vector<uint8_t> bmp = EncodeBmp(g_last_frame);
    if (std::FILE *f = std::fopen(path, "wb")) {
        std::fwrite(bmp.data(), 1, bmp.size(), f);
        std::fclose(f);
    }
}

bool StartVideo() {
    if (g_video) return true;
#ifndef __EMSCRIPTEN__ // a page always has its canvas
    const char *d = std::getenv("DISPLAY");
    const char *w = std::getenv("WAYLAND_DISPLAY");
    if (!(d && *d) && !(w && *w)) setenv("SDL_VIDEODRIVER", "offscreen", 0);
#endif
    // Forms are pictures we compose ourselves: their window surfaces need no 3D device behind them.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The click that brings a window to the front also acts on it: a dialog's button answers the first
    // click, as on every desktop.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    g_video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (g_video) SDL_AddEventWatch(RepaintWatch, nullptr);
    return g_video;
}

void StopVideo() {
    if (!g_video) return;
    SDL_DelEventWatch(RepaintWatch, nullptr);
    SetGameWindow(nullptr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    g_video = false;
}

void SetMessageHook(void (*hook)()) {
    g_message_hook = hook;
}

void SetGameWindow(SDL_Window *window, void (*repaint)()) {
    g_game_window = window;
    g_game_repaint = window ? repaint : nullptr;
}

SDL_Window *GameWindow() {
    return g_game_window;
}

bool IsGameInput(const SDL_Event &e) {
    uint32_t id = 0;
    switch (e.type) {
    case SDL_WINDOWEVENT:
        id = e.window.windowID;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        id = e.key.windowID;
        break;
    case SDL_TEXTINPUT:
        id = e.text.windowID;
        break;
    case SDL_MOUSEMOTION:
        id = e.motion.windowID;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        id = e.button.windowID;
        break;
    case SDL_MOUSEWHEEL:
        id = e.wheel.windowID;
        break;
    default:
        return true;
    }
    return id == 0 || !g_game_window || id == SDL_GetWindowID(g_game_window);
}

void ShowOwnWindow(SDL_Window *window) {
    if (!window) return;
    // A transient window stays above the window it belongs to, also when that one fills the screen,
    // and leaves the task bar to it.
    if (g_game_window && g_game_window != window && (SDL_GetWindowFlags(g_game_window) & SDL_WINDOW_SHOWN))
        SDL_SetWindowModalFor(window, g_game_window);
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
}

void RepaintOnExpose(SDL_Window *window) {
    if (window) SDL_SetWindowData(window, kRepaintKey, window);
}

void ProcessMessages() {
    if (g_video || SDL_WasInit(SDL_INIT_JOYSTICK)) {
        SDL_Event e;
        // Input that reached another window of ours (the debug window, a chooser) is that window's own.
        while (SDL_PollEvent(&e))
            if (IsGameInput(e)) HandleInputMessage(e);
    }
    if (g_message_hook) g_message_hook();
    for (void (*service)() : g_window_services)
        service();
}

void AddWindowService(void (*service)()) {
    if (std::find(g_window_services.begin(), g_window_services.end(), service) == g_window_services.end())
        g_window_services.push_back(service);
}

void ScreenSize(int &width, int &height) {
    SDL_DisplayMode mode;
    if (g_video && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
        width = mode.w;
        height = mode.h;
    } else {
        width = 1024;
        height = 768;
    }
}

void MouseScreenPosition(int &x, int &y) {
    x = y = 0;
    if (g_video) SDL_GetGlobalMouseState(&x, &y);
}

bool ShowPointer(bool shown) {
    if (!g_video) return shown;
    const bool before = SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
    return before;
}

} // namespace qx
