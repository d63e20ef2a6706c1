// SDL window behind PageWindow. An event filter takes the window's own input out of the queue as it
// arrives and keeps it as page events; every other event passes on to whatever filter was there.
#include "platform/Platform_PageWindow.h"

#include "graphics/Bitmap_Class.h"
#include "platform/Platform_Signal.h"
#include "platform/Platform_Window.h"

#include <SDL.h>

#include <deque>

namespace qx {

// Shows a composed page in an SDL window and turns the input meant for that window into page
// events. Create installs Filter, which sees SDL events as they arrive; Take claims those with
// this window's id and puts their meaning into the deque, and NextEvent reads from its front. Wait
// keeps events flowing and adds a Close when the program is to end. SDL holds a bare pointer to
// this object, so the destructor, if Filter is still installed, puts the earlier filter back
// before the window goes.
struct PageWindow::Impl {
    SDL_Window *window = nullptr;
    uint32_t id = 0;
    std::deque<PageEvent> events;
    SDL_EventFilter previous = nullptr;
    void *previous_data = nullptr;

    ~Impl() {
        SDL_EventFilter now = nullptr;
        void *data = nullptr;
        if (SDL_GetEventFilter(&now, &data) && now == Filter && data == this)
            SDL_SetEventFilter(previous, previous_data);
        if (window) SDL_DestroyWindow(window);
    }

    // Past 256 unread events further ones are dropped, so a reader that falls behind does not make
    // the deque grow without limit.
    void Add(PageEvent::Kind k, int times = 1) {
        for (int i = 0; i < times && events.size() < 256; ++i)
            events.push_back(PageEvent{k});
    }

    // True when the event belongs to this window (and is kept here).
    bool Take(const SDL_Event &e) {
        switch (e.type) {
        case SDL_WINDOWEVENT:
            if (e.window.windowID != id) return false;
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) Add(PageEvent::Close);
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_EXPOSED)
                Add(PageEvent::Resized);
            return true;
        case SDL_KEYDOWN:
            if (e.key.windowID != id) return false;
            // A key with no paging meaning is still claimed, so it does not reach the game.
            if (const PageEvent::Kind k = PageKeyEvent(e.key.keysym.sym); k != PageEvent::None) Add(k);
            return true;
        case SDL_KEYUP:
            return e.key.windowID == id;
        case SDL_TEXTINPUT:
            return e.text.windowID == id;
        case SDL_MOUSEMOTION:
            return e.motion.windowID == id;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            return e.button.windowID == id;
        case SDL_MOUSEWHEEL: {
            if (e.wheel.windowID != id) return false;
            int lines;
            const PageEvent::Kind k =
                PageWheelEvent(e.wheel.y, e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED, lines);
            // One event is kept per line: an unflipped y of -2 gives lines = 6, so six LineDown
            // events are added.
            if (k != PageEvent::None) Add(k, lines);
            return true;
        }
        default:
            return false;
        }
    }

    static int SDLCALL Filter(void *data, SDL_Event *e) {
        Impl *self = static_cast<Impl *>(data);
        // For an SDL event filter, 0 drops the event and 1 lets it into the queue.
        if (self->Take(*e)) return 0;
        return self->previous ? self->previous(self->previous_data, e) : 1;
    }
};

std::unique_ptr<PageWindow> PageWindow::Create(const PageWindowOptions &o) {
    if (!StartVideo() || o.width < 1 || o.height < 1) return nullptr;
    std::unique_ptr<PageWindow> w(new PageWindow());
    w->impl_ = std::make_unique<Impl>();
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (!o.border) flags |= SDL_WINDOW_BORDERLESS;
    if (o.sizeable && o.border) flags |= SDL_WINDOW_RESIZABLE;
    if (o.on_top) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    if (!o.border) flags |= SDL_WINDOW_SKIP_TASKBAR;
    Impl &m = *w->impl_;
    m.window = SDL_CreateWindow(o.caption.c_str(), o.left, o.top, o.width, o.height, flags);
    if (!m.window) return nullptr;
    m.id = SDL_GetWindowID(m.window);
    if (!SDL_GetEventFilter(&m.previous, &m.previous_data)) m.previous = nullptr, m.previous_data = nullptr;
    // In place before the window is shown, so the events that showing brings are already caught.
    SDL_SetEventFilter(Impl::Filter, &m);
    RepaintOnExpose(m.window);
    ShowOwnWindow(m.window);
    return w;
}

PageWindow::~PageWindow() = default;

void PageWindow::Present(const CBitmap32 &page) {
    if (!page.HasPixels()) return;
    RememberFrame(page);
    // Wraps the page's pixels without copying them, so the surface may be used only while the page
    // exists.
    SDL_Surface *src =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t *>(page.pixels.data()), page.width, page.height,
                                           32, page.width * 4, SDL_PIXELFORMAT_BGRA32);
    if (!src) return;
    // Fetched each time because a resize invalidates the window surface; it belongs to the window
    // and is not freed here.
    if (SDL_Surface *dst = SDL_GetWindowSurface(impl_->window)) {
        SDL_BlitSurface(src, nullptr, dst, nullptr);
        SDL_UpdateWindowSurface(impl_->window);
    }
    SDL_FreeSurface(src);
}

void PageWindow::ClientSize(int &width, int &height) const {
    SDL_GetWindowSize(impl_->window, &width, &height);
}

bool PageWindow::NextEvent(PageEvent &e) {
    if (impl_->events.empty()) return false;
    e = impl_->events.front();
    impl_->events.pop_front();
    return true;
}

void PageWindow::Wait(int timeout_ms) {
    if (EndRequested()) {
        impl_->Add(PageEvent::Close);
        return;
    }
    SDL_Event e;
    if (!SDL_WaitEventTimeout(&e, timeout_ms)) return;
    do {
        // A quit carries no window id, so Take does not claim it; here it closes the page.
        if (e.type == SDL_QUIT) impl_->Add(PageEvent::Close);
    } while (SDL_PollEvent(&e));
}

} // namespace qx
