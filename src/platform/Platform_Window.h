// A plain top-level window that shows a picture we compose ourselves (the loading form and
// other simple forms), over SDL.
#pragma once
#include <memory>
#include <string>

struct SDL_Window;
union SDL_Event;

namespace qx {

class CBitmap32;

// Starts the video system once; headless runs use the offscreen driver. False when there is none.
bool StartVideo();
void StopVideo();
// Processes pending window messages: input messages go to the input layer; then the hook runs
// (input that does not come from a device: replayed or sent by the game itself).
void ProcessMessages();
void SetMessageHook(void (*hook)());
// Adds a routine that runs after each ProcessMessages, for windows that stay open while the game
// runs (modeless windows serve their own input there).
void AddWindowService(void (*service)());
// The size of the main screen in pixels (a default size when there is none).
void ScreenSize(int &width, int &height);
// The mouse pointer on the screen (0, 0 when there is no video system).
void MouseScreenPosition(int &x, int &y);

// The game window, while there is one: the player's own windows belong to it, and input that reaches
// another window of ours never counts as the game's. repaint shows its picture again when some of it
// was uncovered (also while a modal window of ours holds the game).
void SetGameWindow(SDL_Window *window, void (*repaint)() = nullptr);
SDL_Window *GameWindow();
// Whether a window event, key, text or mouse message belongs to the game (or to no window at all).
bool IsGameInput(const SDL_Event &e);
// Shows a window of the player's own as a transient child of the game window, so that it stays above
// it (also in full screen), raised and holding the keyboard focus.
void ShowOwnWindow(SDL_Window *window);
// Marks a window whose picture is a window surface of ours: it is put on the screen again whenever the
// window system says some of it was uncovered.
void RepaintOnExpose(SDL_Window *window);

// Where a form window goes and how it is framed: centred and borderless unless asked otherwise.
struct FormPlacement {
    bool positioned = false; // at (x, y) on the screen rather than centred
    int x = 0, y = 0;
    bool bordered = false;    // a dialog border with a caption
    std::string caption_utf8; // the caption of a bordered window
    bool on_top = false;      // above every other window (pop-up menus)
};

// The last frame any window showed, kept only when a screenshot was asked for (QX_SCREENSHOT);
// rows shown again replace their rows in it.
void RememberFrame(const CBitmap32 &frame);
void RememberRows(const CBitmap32 &part, int top);
// Shows or hides the mouse pointer over every window; returns whether it was shown before.
bool ShowPointer(bool shown);
// Saves the last frame as a bitmap file to the QX_SCREENSHOT path, if one was asked for and shown.
void SaveScreenshotIfAsked();

class FormWindow {
public:
    // A window of the given client size, placed and framed as asked; key_color (0xRRGGBB, or -1)
    // makes the pixels of that colour transparent where the window system allows it.
    static std::unique_ptr<FormWindow> Create(int width, int height, int key_color, int alpha,
                                              const FormPlacement &place = {});
    ~FormWindow();
    // Shows the picture, which has the window's client size.
    void Present(const CBitmap32 &frame);
    // Shows rows of the window again from top on, after a Present: part has the client width.
    void PresentRows(const CBitmap32 &part, int top);
    void Hide();
    // Moves the window's client area to (left, top) on the screen and keeps it above other windows
    // when asked.
    void Place(int left, int top, bool on_top);

private:
    FormWindow() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qx
