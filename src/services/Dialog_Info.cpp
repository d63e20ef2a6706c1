// The game information window: placement, the page with its scroll bar, and the modal and modeless
// ways of showing it.
#include "services/Dialog_Info.h"

#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Window.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Files.h"
#include "platform/Platform_GL.h"
#include "platform/Platform_PageWindow.h"
#include "platform/Platform_Text.h"
#include "platform/Platform_Theme.h"
#include "platform/Platform_Window.h"
#include "runner/Runner_Data.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace qx {

namespace {

constexpr int TextMargin = 4;      // between the window's edge and the text
constexpr int ScrollBarWidth = 12; // shown at the right when the text is taller than the window
// Lower limit for the thumb of a long text: a 400 pixel window on a 40000 pixel text would get a
// thumb of 4 pixels, so 16 are drawn.
constexpr int MinThumb = 16;
constexpr int LineStep = 16; // pixels per line scrolled by a key or a wheel notch
constexpr uint32_t TrackColor = theme::ScrollTrack, ThumbColor = theme::ScrollThumb; // 0xRRGGBB
constexpr size_t MaxInfoFileBytes = size_t(64) << 20; // a larger file is refused by load_info

// Paints the half-open rectangle [x0, x1) by [y0, y1) after clipping it to the bitmap, so edges
// may lie outside and an inverted rectangle paints nothing. Bytes go in as blue, green, red and an
// opaque alpha.
void Fill(CBitmap32 &b, int x0, int y0, int x1, int y1, uint32_t rgb) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, b.width), y1 = std::min(y1, b.height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            uint8_t *p = &b.pixels[(size_t(y) * size_t(b.width) + size_t(x)) * 4];
            p[0] = uint8_t(rgb), p[1] = uint8_t(rgb >> 8), p[2] = uint8_t(rgb >> 16), p[3] = 255;
        }
}

// The game window's client area on the screen.
void GameClientRect(int &x, int &y, int &w, int &h) {
    const WindowState &win = Window();
    x = win.client_left, y = win.client_top, w = win.client_width, h = win.client_height;
    // The device's rectangle wins only when it has an area; otherwise the window state's values
    // stay.
    if (GameDevice *d = Device()) {
        int dx, dy, dw, dh;
        d->ClientRect(dx, dy, dw, dh);
        if (dw > 0 && dh > 0) x = dx, y = dy, w = dw, h = dh;
    }
}

// Handed to AddWindowService by Show. It reaches the window through HelpForm(), so a call after
// the window has closed finds none and does nothing.
void ServeOpenWindow() {
    HelpForm().Serve();
}

} // namespace

InfoPlacement PlaceInfoWindow(const GameInformation &info, int screen_width, int screen_height) {
    InfoPlacement p;
    // The inner max keeps the upper bound at 1 or more, since std::clamp needs bounds in order. A
    // width of 2000 on a 1280 pixel screen becomes 1280.
    p.width = std::clamp(info.width, 1, std::max(1, screen_width));
    p.height = std::clamp(info.height, 1, std::max(1, screen_height));
    // Centring uses the width already limited above: 600 on a 1920 pixel screen gives 660. A left
    // of 0 or more is taken as it is.
    p.left = info.left < 0 ? (screen_width - p.width) / 2 : info.left;
    p.top = info.top < 0 ? (screen_height - p.height) / 2 : info.top;
    p.border = info.show_border;
    p.sizeable = info.show_border && info.sizeable;
    p.on_top = info.stay_on_top;
    return p;
}

InfoPlacement PlaceInfoInGameWindow(const GameInformation &info, int x, int y, int width, int height) {
    InfoPlacement p;
    p.left = x, p.top = y;
    p.width = std::max(1, width), p.height = std::max(1, height);
    p.border = false;
    p.sizeable = false;
    p.on_top = info.stay_on_top;
    return p;
}

THelpForm::THelpForm() = default;
THelpForm::~THelpForm() = default;

// One form serves the whole program, so the loaded text and an open window last from one call to
// the next.
THelpForm &HelpForm() {
    static THelpForm form;
    return form;
}

// Members change only after the whole file has been read, so a failure at any step leaves the
// earlier text in force.
bool THelpForm::LoadTextFile(const std::string &host_path) {
    if (!FileExists(host_path)) return false;
    std::ifstream f(host_path, std::ios::binary);
    if (!f) return false;
    f.seekg(0, std::ios::end);
    const std::streamoff size = f.tellg();
    // tellg gives -1 on failure, which must be caught before the cast to unsigned.
    if (size < 0 || uint64_t(size) > MaxInfoFileBytes) return false;
    f.seekg(0);
    std::string text(size_t(size), '\0');
    if (!f.read(text.data(), size)) return false;
    loaded_text_ = std::move(text);
    parsed_ = false;
    return true;
}

GameInformation THelpForm::Information() const {
    GameInformation info = Game().game_info;
    if (loaded_text_) info.text = *loaded_text_;
    return info;
}

// Parses only when the text differs from the one last parsed, which also catches a change in the
// game's own record. A new parse also discards the layout kept by MaxScroll.
const RichDocument &THelpForm::Document() {
    const std::string &text = loaded_text_ ? *loaded_text_ : Game().game_info.text;
    if (!parsed_ || text != parsed_text_) {
        doc_ = ParseRtf(text);
        parsed_text_ = text;
        parsed_ = true;
        doc_width_ = -1;
    }
    return doc_;
}

// Returns the furthest scroll, 600 for a 1000 pixel text in a 400 pixel window. It also refreshes
// doc_height_, paragraph_heights_ and heights_width_, which Compose reads, so Compose must call it
// first.
int THelpForm::MaxScroll(int width, int height) {
    const RichDocument &doc = Document();
    if (doc_width_ != width || doc_window_height_ != height) {
        // Whether the text needs the scroll bar is known after a window's worth of text; only a
        // text that fits is measured whole at the full width.
        RichMeasure m = MeasureRichText(doc, width, TextMargin, height);
        heights_width_ = width;
        if (m.height > height) {
            // Beside the bar the text wraps at a smaller width and can grow taller, so the scroll
            // range has to come from this second layout.
            m = MeasureRichText(doc, width - ScrollBarWidth, TextMargin);
            heights_width_ = width - ScrollBarWidth;
        }
        doc_height_ = m.height;
        paragraph_heights_ = std::move(m.heights);
        doc_width_ = width;
        doc_window_height_ = height;
    }
    return std::max(0, doc_height_ - height);
}

CBitmap32 THelpForm::Compose(int width, int height, int scroll) {
    width = std::max(width, 1), height = std::max(height, 1);
    const int max_scroll = MaxScroll(width, height);
    // A window no wider than the bar goes without one, as no width would be left for text.
    const bool bar = doc_height_ > height && width > ScrollBarWidth;
    scroll = std::clamp(scroll, 0, max_scroll);
    const uint32_t background = uint32_t(Game().game_info.background_color) & 0xFFFFFF;
    const int text_width = bar ? width - ScrollBarWidth : width;
    // The kept paragraph heights are passed on only if they were laid out at the width drawn here;
    // a tall text in a window too narrow for the bar gets nullptr instead.
    CBitmap32 page =
        RichImageToBitmap(RenderRichText(Document(), text_width, height, background, TextMargin, scroll,
                                         text_width == heights_width_ ? &paragraph_heights_ : nullptr));
    if (!bar && page.width == width && page.height == height) return page;
    // The text beside the scroll bar (or cut by the renderer's size limits) on the background.
    CBitmap32 out(width, height);
    // The record's colour has red in its low byte while Fill expects blue there, so the outer
    // bytes swap: 0x0000FF becomes 0xFF0000.
    Fill(out, 0, 0, width, height,
         (background & 0xFF) << 16 | (background & 0xFF00) | (background >> 16 & 0xFF));
    for (int y = 0; y < std::min(height, page.height); ++y)
        std::copy_n(&page.pixels[size_t(y) * size_t(page.width) * 4], size_t(std::min(page.width, width)) * 4,
                    &out.pixels[size_t(y) * size_t(width) * 4]);
    if (bar) {
        Fill(out, text_width, 0, width, height, TrackColor);
        // The thumb is to the window as the window is to the text: 400 pixels showing a 1600 pixel
        // text give 100. The product is taken in 64 bits so that it cannot overflow.
        const int thumb = std::max(MinThumb, int(int64_t(height) * height / std::max(doc_height_, 1)));
        // Maps the scroll range onto the free track: with that thumb, scroll 600 of 1200 puts the
        // top at 150, and full scroll brings the thumb to the bottom edge.
        const int top = max_scroll > 0 ? int(int64_t(scroll) * std::max(0, height - thumb) / max_scroll) : 0;
        Fill(out, text_width + 2, top, width - 2, top + thumb, ThumbColor);
    }
    return out;
}

// Moves scroll without limiting it; Redraw brings it back into range.
bool THelpForm::Apply(int kind, int &scroll, int height) {
    // A page is one line step short of the window, so part of the previous view stays visible: 384
    // pixels of 400.
    const int page = std::max(LineStep, height - LineStep);
    switch (PageEvent::Kind(kind)) {
    case PageEvent::Close:
        return false;
    case PageEvent::LineUp:
        scroll -= LineStep;
        break;
    case PageEvent::LineDown:
        scroll += LineStep;
        break;
    case PageEvent::PageUp:
        scroll -= page;
        break;
    case PageEvent::PageDown:
        scroll += page;
        break;
    case PageEvent::Home:
        scroll = 0;
        break;
    case PageEvent::End:
        // Stands for the end of the text until Redraw clamps it, and leaves room below the int
        // limit for further steps.
        scroll = 1 << 30;
        break;
    // The scroll stays, but returning true makes Serve redraw, which fits the page to a new window
    // size.
    case PageEvent::Resized:
    case PageEvent::None:
        break;
    }
    return true;
}

void THelpForm::Redraw() {
    int w = 1, h = 1;
    window_->ClientSize(w, h);
    // The member itself is clamped, not just the copy Compose gets, so the next key starts from
    // the position shown.
    scroll_ = std::clamp(scroll_, 0, MaxScroll(w, h));
    window_->Present(Compose(w, h, scroll_));
}

void THelpForm::Show() {
    const GameInformation info = Information();
    if (IsNonInteractive()) {
        std::fprintf(stderr, "%s\n%s", Cp1252ToUtf8(info.caption).c_str(), RichPlainText(Document()).c_str());
        std::fflush(stderr);
        return;
    }
    // A window still open from an earlier call is replaced.
    Close();
    InfoPlacement p;
    if (info.in_game_window) {
        int x, y, w, h;
        GameClientRect(x, y, w, h);
        p = PlaceInfoInGameWindow(info, x, y, w, h);
    } else {
        int sw, sh;
        ScreenSize(sw, sh);
        p = PlaceInfoWindow(info, sw, sh);
    }
    PageWindowOptions o;
    o.caption = Cp1252ToUtf8(info.caption);
    o.left = p.left, o.top = p.top, o.width = p.width, o.height = p.height;
    o.border = p.border, o.sizeable = p.sizeable, o.on_top = p.on_top;
    window_ = PageWindow::Create(o);
    if (!window_) return;
    scroll_ = 0;
    Redraw();
    if (!info.pause_game) {
        // Modeless: the window stays while the game goes on and serves its keys between steps.
        AddWindowService(ServeOpenWindow);
        return;
    }
    // Modal: the loop ends when Serve closes the window and so empties window_.
    while (window_) {
        window_->Wait(30);
        Serve();
    }
}

// Takes all waiting events first and redraws once at the end, so a burst of keys costs one
// composition.
void THelpForm::Serve() {
    if (!window_) return;
    PageEvent e;
    bool dirty = false;
    while (window_->NextEvent(e)) {
        int w = 1, h = 1;
        window_->ClientSize(w, h);
        if (!Apply(e.kind, scroll_, h)) {
            Close();
            // Must leave at once: window_ is null now and the loop condition would use it.
            return;
        }
        dirty = true;
    }
    if (dirty) Redraw();
}

void THelpForm::Close() {
    window_.reset();
}

void ShowGameInformation() {
    HelpForm().Show();
    // For a modeless window this runs right after it opens, not when it closes.
    AfterDialog();
}

} // namespace qx
