// FormWindow and PageWindow in a page: each is a canvas of the page's own (Module.qxForms in
// index.html) placed over the game's canvas. Keys reach the game's canvas and are read from SDL's
// queue as usual; the page lets clicks through a form to the game's canvas, and ToFormPoint takes
// their positions back to the form's.
#include "platform/web/Web_Form.h"

#include "graphics/Bitmap_Class.h"
#include "platform/Platform_PageWindow.h"
#include "platform/Platform_Signal.h"
#include "platform/Platform_Window.h"

#include <SDL.h>
#include <emscripten.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace qx {

namespace {

// The page's side is JavaScript, which the C++ formatter must leave as it is.
// clang-format off
// Shows a form's picture (BGRA rows) from row top on, at (left, top) of the game's canvas or, when
// centred, in the middle of the page; pixels of the key colour (0xRRGGBB, or -1) are left clear.
EM_JS(void, qx_form_show, (int id, const uint8_t *bgra, int width, int height, int row, int left, int top,
                           int centred, int alpha, int key), {
    const forms = Module['qxForms'];
    if (!forms) return;
    const src = HEAPU8.subarray(bgra, bgra + width * height * 4);
    const rgba = new Uint8ClampedArray(width * height * 4);
    for (let i = 0; i < rgba.length; i += 4) {
        rgba[i] = src[i + 2];
        rgba[i + 1] = src[i + 1];
        rgba[i + 2] = src[i];
        rgba[i + 3] = key >= 0 && (src[i + 2] << 16 | src[i + 1] << 8 | src[i]) === key ? 0 : 255;
    }
    forms.show(id, new ImageData(rgba, width, height), row, left, top, centred !== 0, alpha / 255);
});
EM_JS(void, qx_form_hide, (int id, int remove), {
    if (Module['qxForms']) Module['qxForms'].hide(id, remove !== 0);
});
// Writes the position on form id of the point (x, y) of the game's canvas back to x and y.
EM_JS(void, qx_form_point, (int id, int *x, int *y), {
    if (!Module['qxForms']) return;
    const p = Module['qxForms'].point(id, HEAP32[x >> 2], HEAP32[y >> 2]);
    HEAP32[x >> 2] = p[0];
    HEAP32[y >> 2] = p[1];
});
// clang-format on

int g_next_id = 1;
// The forms shown, the last one on top.
std::vector<int> g_shown;

void Raise(int id) {
    g_shown.erase(std::remove(g_shown.begin(), g_shown.end(), id), g_shown.end());
    g_shown.push_back(id);
}

void Drop(int id, bool remove) {
    g_shown.erase(std::remove(g_shown.begin(), g_shown.end(), id), g_shown.end());
    qx_form_hide(id, remove ? 1 : 0);
}

// Where a form goes on the game's canvas: centred on it, unless placed. Before the game's window
// exists, forms are centred in the page.
struct Spot {
    int left = 0, top = 0;
    bool centred = true;
};

Spot PlaceOnCanvas(int width, int height, const FormPlacement &place) {
    Spot s;
    SDL_Window *game = GameWindow();
    if (!game) return s;
    int w = 0, h = 0;
    SDL_GetWindowSize(game, &w, &h);
    s.centred = false;
    s.left = place.positioned ? place.x : (w - width) / 2;
    s.top = place.positioned ? place.y : (h - height) / 2;
    return s;
}

void Show(int id, const CBitmap32 &picture, int row, const Spot &spot, int alpha, int key) {
    Raise(id);
    qx_form_show(id, picture.pixels.data(), picture.width, picture.height, row, spot.left, spot.top,
                 spot.centred ? 1 : 0, alpha, key);
}

} // namespace

namespace web {
void ToFormPoint(int &x, int &y) {
    if (!g_shown.empty()) qx_form_point(g_shown.back(), &x, &y);
}
} // namespace web

struct FormWindow::Impl {
    int id = 0;
    int width = 0, height = 0;
    int alpha = 255;
    int key_color = -1;
    Spot spot;
    ~Impl() { Drop(id, true); }
};

std::unique_ptr<FormWindow> FormWindow::Create(int width, int height, int key_color, int alpha,
                                               const FormPlacement &place) {
    if (!StartVideo() || width <= 0 || height <= 0) return nullptr;
    std::unique_ptr<FormWindow> f(new FormWindow());
    f->impl_ = std::make_unique<Impl>();
    Impl &m = *f->impl_;
    m.id = g_next_id++;
    m.width = width;
    m.height = height;
    m.alpha = std::clamp(alpha, 0, 255);
    // As on the desktop, a bordered form drops the transparency.
    m.key_color = place.bordered ? -1 : key_color;
    m.spot = PlaceOnCanvas(width, height, place);
    return f;
}

FormWindow::~FormWindow() = default;

void FormWindow::Present(const CBitmap32 &frame) {
    if (!frame.HasPixels()) return;
    RememberFrame(frame);
    Show(impl_->id, frame, 0, impl_->spot, impl_->alpha, impl_->key_color);
}

void FormWindow::PresentRows(const CBitmap32 &part, int top) {
    if (!part.HasPixels()) return;
    RememberRows(part, top);
    Show(impl_->id, part, top, impl_->spot, impl_->alpha, impl_->key_color);
}

void FormWindow::Hide() {
    Drop(impl_->id, false);
}

void FormWindow::Place(int left, int top, bool) {
    impl_->spot.left = left;
    impl_->spot.top = top;
    impl_->spot.centred = false;
}

// The game information: a form centred on the game's canvas. While it is the form on top, the keys
// are its own (the page has one keyboard), read as page events by an event filter as they arrive.
struct PageWindow::Impl {
    int id = 0;
    int width = 1, height = 1;
    std::deque<PageEvent> events;
    SDL_EventFilter previous = nullptr;
    void *previous_data = nullptr;

    ~Impl() {
        SDL_EventFilter now = nullptr;
        void *data = nullptr;
        if (SDL_GetEventFilter(&now, &data) && now == Filter && data == this)
            SDL_SetEventFilter(previous, previous_data);
        Drop(id, true);
    }

    void Add(PageEvent::Kind k, int times = 1) {
        for (int i = 0; i < times && events.size() < 256; ++i)
            events.push_back(PageEvent{k});
    }

    bool Take(const SDL_Event &e) {
        if (g_shown.empty() || g_shown.back() != id) return false;
        switch (e.type) {
        case SDL_KEYDOWN:
            if (const PageEvent::Kind k = PageKeyEvent(e.key.keysym.sym); k != PageEvent::None) Add(k);
            return true;
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
            return true;
        case SDL_MOUSEWHEEL: {
            int lines;
            const PageEvent::Kind k =
                PageWheelEvent(e.wheel.y, e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED, lines);
            if (k != PageEvent::None) Add(k, lines);
            return true;
        }
        default:
            return false;
        }
    }

    static int SDLCALL Filter(void *data, SDL_Event *e) {
        Impl *self = static_cast<Impl *>(data);
        if (self->Take(*e)) return 0;
        return self->previous ? self->previous(self->previous_data, e) : 1;
    }
};

std::unique_ptr<PageWindow> PageWindow::Create(const PageWindowOptions &o) {
    if (!StartVideo() || o.width < 1 || o.height < 1) return nullptr;
    std::unique_ptr<PageWindow> w(new PageWindow());
    w->impl_ = std::make_unique<Impl>();
    Impl &m = *w->impl_;
    m.id = g_next_id++;
    m.width = o.width;
    m.height = o.height;
    if (!SDL_GetEventFilter(&m.previous, &m.previous_data)) m.previous = nullptr, m.previous_data = nullptr;
    SDL_SetEventFilter(Impl::Filter, &m);
    return w;
}

PageWindow::~PageWindow() = default;

void PageWindow::Present(const CBitmap32 &page) {
    if (!page.HasPixels()) return;
    RememberFrame(page);
    Show(impl_->id, page, 0, PlaceOnCanvas(page.width, page.height, FormPlacement{}), 255, -1);
}

void PageWindow::ClientSize(int &width, int &height) const {
    width = impl_->width;
    height = impl_->height;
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
        if (e.type == SDL_QUIT) impl_->Add(PageEvent::Close);
    } while (SDL_PollEvent(&e));
}

} // namespace qx
