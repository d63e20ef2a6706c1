// Loading form layout, composition and display.
#include "runner/Load_Form.h"

#include "platform/Platform_Font.h"
#include "platform/Platform_Window.h"
#include "runner/Option_Main.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qx {

namespace {
constexpr uint32_t FormColor = 0xF0F0F0;     // the form's face colour (RGB)
constexpr uint32_t EmptyBarColor = 0x808080; // bars drawn when the game gives no bar pictures
constexpr uint32_t FullBarColor = 0x3060C0;

// Clips to the bitmap, so y0 may be negative when ComposeRows shifts the form up. The colour is
// 0xRRGGBB, while the pixels are stored as B, G, R, A bytes.
void Fill(CBitmap32 &dst, int x0, int y0, int w, int h, uint32_t rgb) {
    for (int y = std::max(0, y0); y < std::min(dst.height, y0 + h); ++y)
        for (int x = std::max(0, x0); x < std::min(dst.width, x0 + w); ++x) {
            uint8_t *p = &dst.pixels[(size_t(y) * size_t(dst.width) + size_t(x)) * 4];
            p[0] = uint8_t(rgb);
            p[1] = uint8_t(rgb >> 8);
            p[2] = uint8_t(rgb >> 16);
            p[3] = 255;
        }
}

// Draws src at (x0, y0) scaled to w x h (nearest pixel), clipped to the destination and to
// clip_w columns from x0.
void Blit(CBitmap32 &dst, const CBitmap32 &src, int x0, int y0, int w, int h, int clip_w = INT32_MAX) {
    if (!src.HasPixels() || w <= 0 || h <= 0) return;
    // Taking the smaller width before adding x0 keeps the default INT32_MAX from overflowing the
    // sum.
    int x_end = std::min(dst.width, x0 + std::min(w, clip_w));
    for (int y = std::max(0, y0); y < std::min(dst.height, y0 + h); ++y) {
        // The source row is reckoned from the unclipped y0, so a partly hidden picture keeps its
        // scale and position. A 10-row source drawn 20 high uses row 0 for rows 0 and 1, row 1 for
        // 2 and 3. The 64-bit product avoids overflow.
        int sy = int(int64_t(y - y0) * src.height / h);
        for (int x = std::max(0, x0); x < x_end; ++x) {
            int sx = int(int64_t(x - x0) * src.width / w);
            const uint8_t *s = &src.pixels[(size_t(sy) * size_t(src.width) + size_t(sx)) * 4];
            uint8_t *d = &dst.pixels[(size_t(y) * size_t(dst.width) + size_t(x)) * 4];
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = 255;
        }
    }
}

// Draws black text centred in height, one character per byte. The face is opened on the first call
// and kept; without it no caption is drawn. For height 20, line height 12 and ascent 9, the
// baseline is top + 4 + 9.
void DrawCaption(CBitmap32 &dst, const std::string &text, int x0, int top, int height) {
    static std::unique_ptr<FontFace> face = FontFace::Open("Liberation Sans", 8, false, false);
    if (!face || text.empty()) return;
    int baseline = top + (height - face->LineHeight()) / 2 + face->Ascent();
    int pen = x0;
    for (unsigned char ch : text) {
        GlyphBitmap g;
        if (!face->Glyph(ch, g)) continue;
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                int dx = pen + g.left + x, dy = baseline - g.top + y;
                if (dx < 0 || dy < 0 || dx >= dst.width || dy >= dst.height) continue;
                uint8_t a = g.coverage[size_t(y * g.width + x)];
                uint8_t *d = &dst.pixels[(size_t(dy) * size_t(dst.width) + size_t(dx)) * 4];
                // Darkens the background by the coverage: 240 under coverage 128 becomes 240 * 127
                // / 255 = 119.
                for (int c = 0; c < 3; ++c)
                    d[c] = uint8_t(d[c] * (255 - a) / 255); // black text
            }
        pen += g.advance;
    }
}
} // namespace

// Halves go to the even number in the default rounding mode: 25 percent of 250 is 62.5 and gives
// 62. The percentage is not clamped here.
int ProgressWidth(int percent, int empty_width) {
    return int(std::nearbyint(double(percent) * double(empty_width) / 100.0));
}

TLoadForm::TLoadForm() = default;
TLoadForm::~TLoadForm() = default;

// Takes the pictures out of settings, which no longer holds them afterwards. The layout is worked
// out in order: the client size comes first, as the bar positions, the window and the first frame
// depend on it.
void TLoadForm::Show(GameSettingsBlock &settings, bool show_caption) {
    LoadFormLayout &l = layout_;
    image_ = std::move(settings.LoadingImage);
    if (image_ && image_->HasPixels()) {
        if (settings.LoadingImageTransparent) {
            // The transparent colour is that of the picture's bottom-left pixel, the first of the
            // last row, turned from B, G, R bytes into 0xRRGGBB.
            const uint8_t *p = &image_->pixels[size_t(image_->height - 1) * size_t(image_->width) * 4];
            l.key_color = int(p[2]) << 16 | int(p[1]) << 8 | int(p[0]);
        }
        l.client_width = image_->width;
        l.client_height = image_->height;
    }
    l.alpha = settings.LoadingImageAlpha;
    if (settings.ShowProgressBar) {
        empty_bar_ = std::move(settings.BackBarImage);
        full_bar_ = std::move(settings.FrontBarImage);
    }
    // With the bar switched off the pictures were not moved out, so this frees them.
    settings.BackBarImage.reset();
    settings.FrontBarImage.reset();
    l.bars_visible = settings.ShowProgressBar;
    l.stretch_full = settings.ScaleProgressBar;
    l.label_visible = show_caption && settings.ShowProgressBar;
    if (empty_bar_ && empty_bar_->HasPixels()) l.empty_height = empty_bar_->height;
    if (full_bar_ && full_bar_->HasPixels()) l.full_height = full_bar_->height;
    // The bars hang from the bottom edge: a client height of 240 puts the empty bar and caption at
    // 208 and the full bar at 210. The empty bar leaves bar_left free on both sides.
    l.empty_top = l.client_height - 32;
    l.empty_width = l.client_width - 2 * l.bar_left;
    l.full_top = l.client_height - 30;
    l.label_top = l.client_height - 32;
    // The window may stay null; SetProgress then still records the progress and handles messages.
    if (StartVideo()) window_ = FormWindow::Create(l.client_width, l.client_height, l.key_color, l.alpha);
    shown_ = true;
    SetProgress(0, "Loading");
}

void TLoadForm::SetProgress(int percent, const std::string &caption) {
    layout_.full_width = ProgressWidth(percent, layout_.empty_width);
    caption_ = caption;
    if (window_) {
        // The bars and the caption lie in the bottom 32 rows: only those change with the progress, so a
        // large loading picture is composed and shown once.
        const int top = std::max(0, layout_.client_height - 32);
        // The first call must send the whole form, since the later strips cover just the bottom
        // rows. A form lower than 32 rows has top 0 and is redrawn whole.
        if (!presented_)
            window_->Present(Compose());
        else
            window_->PresentRows(ComposeRows(top, layout_.client_height - top), top);
        presented_ = true;
    }
    // Pumped with or without a window, so loading does not leave the system's messages waiting.
    ProcessMessages();
}

void TLoadForm::Hide() {
    if (window_) window_->Hide();
    window_.reset();
    image_.reset();
    empty_bar_.reset();
    full_bar_.reset();
    shown_ = false;
    // Makes the next Show begin with a whole frame again, as its window will be new.
    presented_ = false;
}

CBitmap32 TLoadForm::Compose() const {
    return ComposeRows(0, layout_.client_height);
}

// Everything is drawn shifted up by top into a bitmap of the rows asked for; the drawing clips to it,
// so the cost is that of those rows.
CBitmap32 TLoadForm::ComposeRows(int top, int height) const {
    // Later layers cover earlier ones: face colour, picture, empty bar, full bar, caption. For a
    // 240-row form and top 208, the picture starts at -208, so its row 208 lands on row 0 of the
    // strip.
    const LoadFormLayout &l = layout_;
    CBitmap32 frame(l.client_width, std::max(height, 0));
    Fill(frame, 0, 0, l.client_width, height, FormColor);
    if (image_) Blit(frame, *image_, 0, -top, image_->width, image_->height);
    if (l.bars_visible) {
        if (empty_bar_ && empty_bar_->HasPixels())
            Blit(frame, *empty_bar_, l.bar_left, l.empty_top - top, l.empty_width, l.empty_height);
        else
            Fill(frame, l.bar_left, l.empty_top - top, l.empty_width, l.empty_height, EmptyBarColor);
        if (full_bar_ && full_bar_->HasPixels()) {
            // Unstretched, the picture keeps its own size and is cut off at the filled width.
            if (l.stretch_full)
                Blit(frame, *full_bar_, l.bar_left, l.full_top - top, l.full_width, l.full_height);
            else
                Blit(frame, *full_bar_, l.bar_left, l.full_top - top, full_bar_->width, l.full_height,
                     l.full_width);
        } else {
            // A plain bar has no picture to scale, so stretch_full makes no difference here.
            Fill(frame, l.bar_left, l.full_top - top, l.full_width, l.full_height, FullBarColor);
        }
    }
    // Given the empty bar's height, the caption is centred on that bar, 4 pixels in from its left
    // end.
    if (l.label_visible) DrawCaption(frame, caption_, l.bar_left + 4, l.label_top - top, l.empty_height);
    return frame;
}

} // namespace qx
