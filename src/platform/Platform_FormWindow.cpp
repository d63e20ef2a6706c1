// SDL windows behind FormWindow.
#include "platform/Platform_Window.h"

#include "graphics/Bitmap_Class.h"

#include <SDL.h>
#include <SDL_shape.h>

namespace qx {

// Opens SDL windows for forms and paints 32-bit frames into them. Create chooses between a shaped
// window, whose key color is cut out, and a plain one, then sets its opacity and shows it. Present
// paints a whole frame and PresentRows a strip of one, each passing its picture on to be
// remembered before painting. Only Present sets the shape, so a shaped window needs it first and
// again whenever its outline changes.
struct FormWindow::Impl {
    SDL_Window *window = nullptr;
    bool shaped = false;
    int key_color = -1;
    ~Impl() {
        if (window) SDL_DestroyWindow(window);
    }
};

std::unique_ptr<FormWindow> FormWindow::Create(int width, int height, int key_color, int alpha,
                                               const FormPlacement &place) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) || width <= 0 || height <= 0) return nullptr;
    std::unique_ptr<FormWindow> f(new FormWindow());
    f->impl_ = std::make_unique<Impl>();
    // Created hidden, so that the opacity is set before the window is shown.
    Uint32 flags = SDL_WINDOW_HIDDEN;
    // A window that belongs to the game window, and a pop-up, leave the task bar to the game window;
    // one that opens before it (or without it) must be found there.
    if (place.on_top || (GameWindow() && (SDL_GetWindowFlags(GameWindow()) & SDL_WINDOW_SHOWN)))
        flags |= SDL_WINDOW_SKIP_TASKBAR;
    if (!place.bordered) flags |= SDL_WINDOW_BORDERLESS;
    if (place.on_top) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    const int x = place.positioned ? place.x : int(SDL_WINDOWPOS_CENTERED);
    const int y = place.positioned ? place.y : int(SDL_WINDOWPOS_CENTERED);
    const char *title = place.bordered ? place.caption_utf8.c_str() : "";
    // A shaped window has no frame: a bordered form keeps its border and drops the transparency.
    if (key_color >= 0 && !place.bordered) {
        f->impl_->window =
            SDL_CreateShapedWindow(title, unsigned(x), unsigned(y), unsigned(width), unsigned(height), flags);
        f->impl_->shaped = f->impl_->window != nullptr;
        f->impl_->key_color = key_color;
    }
    // Also the fallback when a shaped window cannot be made: shaped then stays false, and Present
    // paints the full rectangle.
    if (!f->impl_->window) f->impl_->window = SDL_CreateWindow(title, x, y, width, height, flags);
    if (!f->impl_->window) return nullptr;
    // 128 gives about 0.5, a negative alpha counts as 0, and 255 or more leaves the window opaque.
    if (alpha < 255) SDL_SetWindowOpacity(f->impl_->window, float(alpha < 0 ? 0 : alpha) / 255.0f);
    RepaintOnExpose(f->impl_->window);
    ShowOwnWindow(f->impl_->window);
    return f;
}

FormWindow::~FormWindow() = default;

void FormWindow::Present(const CBitmap32 &frame) {
    if (!frame.HasPixels()) return;
    RememberFrame(frame);
    // The surface borrows the frame's pixels without copying them, so the frame must outlive it.
    // SDL takes a non-const pointer, but the pixels are only read here.
    SDL_Surface *src =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t *>(frame.pixels.data()), frame.width,
                                           frame.height, 32, frame.width * 4, SDL_PIXELFORMAT_BGRA32);
    if (!src) return;
    if (impl_->shaped) {
        SDL_WindowShapeMode mode;
        mode.mode = ShapeModeColorKey;
        // The key color is 0xRRGGBB, and each cast keeps the low 8 bits: 0xFF8000 gives red 255,
        // green 128, blue 0.
        mode.parameters.colorKey = SDL_Color{Uint8(impl_->key_color >> 16), Uint8(impl_->key_color >> 8),
                                             Uint8(impl_->key_color), 255};
        SDL_SetWindowShape(impl_->window, src, &mode);
    }
    if (SDL_Surface *dst = SDL_GetWindowSurface(impl_->window)) {
        SDL_BlitSurface(src, nullptr, dst, nullptr);
        SDL_UpdateWindowSurface(impl_->window);
    }
    SDL_FreeSurface(src);
}

// The part's first row lands on window row top, at the left edge. The rest of the window and its
// shape stay as they are.
void FormWindow::PresentRows(const CBitmap32 &part, int top) {
    if (!part.HasPixels()) return;
    RememberRows(part, top);
    SDL_Surface *src =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t *>(part.pixels.data()), part.width, part.height,
                                           32, part.width * 4, SDL_PIXELFORMAT_BGRA32);
    if (!src) return;
    if (SDL_Surface *dst = SDL_GetWindowSurface(impl_->window)) {
        SDL_Rect at{0, top, part.width, part.height};
        SDL_BlitSurface(src, nullptr, dst, &at);
        // SDL_BlitSurface writes the clipped rectangle back into at, so the update gets a
        // rectangle of its own.
        SDL_Rect shown{0, top, part.width, part.height};
        SDL_UpdateWindowSurfaceRects(impl_->window, &shown, 1);
    }
    SDL_FreeSurface(src);
}

void FormWindow::Place(int left, int top, bool on_top) {
    SDL_SetWindowPosition(impl_->window, left, top);
    SDL_SetWindowAlwaysOnTop(impl_->window, on_top ? SDL_TRUE : SDL_FALSE);
}

void FormWindow::Hide() {
    // The window is only hidden and can still be painted; it is destroyed with the FormWindow.
    if (impl_->window) SDL_HideWindow(impl_->window);
}

} // namespace qx
