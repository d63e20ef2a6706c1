// A top-level window that shows a page we compose ourselves (the game information): with or without
// a border and caption, at a given place, resizable or not, optionally above other windows. Its input
// is taken out of the event stream, so keys pressed on it never reach the game, and read as page
// events: close, scroll, resize.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace qx {

class CBitmap32;

struct PageWindowOptions {
    std::string caption;   // UTF-8
    int left = 0, top = 0; // screen position of the client area
    int width = 1, height = 1;
    bool border = true;    // a frame with the caption
    bool sizeable = false; // the player may resize it
    bool on_top = false;
};

struct PageEvent {
    enum Kind { None, Close, LineUp, LineDown, PageUp, PageDown, Home, End, Resized };
    Kind kind = None;
};

// The page event of a key (an SDL key code) pressed on a page window, or None.
PageEvent::Kind PageKeyEvent(int32_t key);
// The page event of a turn of the mouse wheel by y notches (flipped: the system reverses them),
// three lines a notch, and in lines how many; None for no turn.
PageEvent::Kind PageWheelEvent(int32_t y, bool flipped, int &lines);

class PageWindow {
public:
    // nullptr when there is no video system or the window cannot be made.
    static std::unique_ptr<PageWindow> Create(const PageWindowOptions &options);
    ~PageWindow();
    // Shows the picture; it should have the client size.
    void Present(const CBitmap32 &page);
    void ClientSize(int &width, int &height) const;
    // The next event of this window already received; false when there is none.
    bool NextEvent(PageEvent &e);
    // Waits up to timeout_ms for events (those of other windows are dropped, as in any modal loop).
    void Wait(int timeout_ms);

private:
    PageWindow() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qx
