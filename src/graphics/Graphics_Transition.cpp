// Room transitions: the new frame comes into view over the old one in 80 steps, one part of the back
// buffer presented at each vertical blank, then the whole frame.
#include "code/Code_Value.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Window.h"
#include "platform/Platform_GL.h"

#include <cstdlib>

namespace qx {

namespace {

constexpr int32_t kSteps = 80;

// A rectangle (left, top, right, bottom) in 160ths of the picture: every edge of every step is a whole
// number of them, so the rounding to pixels below is exact.
struct Frac {
    int32_t l, t, r, b;
};
constexpr int32_t kWhole = 160;

// Edge n/160 of a size, placed at an offset, rounded to whole pixels (halves to even).
int32_t Edge(int32_t size, int32_t n, int32_t offset) {
    return int32_t(RoundToInt64((double(size) * n + double(offset) * kWhole) / kWhole));
}

RRect ToPixels(const Frac &f, int32_t w, int32_t h, int32_t left, int32_t top) {
    const int32_t l = Edge(w, f.l, left), t = Edge(h, f.t, top);
    return {l, t, Edge(w, f.r, left) - l, Edge(h, f.b, top) - t};
}

// The source and destination parts of step i (1 ... 80) of a kind.
void StepFractions(int32_t kind, int32_t i, Frac &src, Frac &dst) {
    const int32_t F = 2 * i; // f = i / 80
    const int32_t W = kWhole;
    switch (kind) {
    case 1: // create from left
        src = dst = {0, 0, F, W};
        break;
    case 2: // create from right
        src = dst = {W - F, 0, W, W};
        break;
    case 3: // create from top
        src = dst = {0, 0, W, F};
        break;
    case 4: // create from bottom
        src = dst = {0, W - F, W, W};
        break;
    case 5: // create from centre: 0.5 -+ f / 2
        src = dst = {80 - i, 80 - i, 80 + i, 80 + i};
        break;
    case 6: // shift from left
        src = {W - F, 0, W, W};
        dst = {0, 0, F, W};
        break;
    case 7: // shift from right
        src = {0, 0, F, W};
        dst = {W - F, 0, W, W};
        break;
    case 8: // shift from top
        src = {0, W - F, W, W};
        dst = {0, 0, W, F};
        break;
    case 9: // shift from bottom
        src = {0, 0, W, F};
        dst = {0, W - F, W, W};
        break;
    case 10: // interlaced from left: every other strip, then a sweep over the gaps
        src = dst = i < 40 ? Frac{2 * (2 * i - 1), 0, 4 * i, W} : Frac{0, 0, 2 * (2 * i - 80), W};
        break;
    case 11: // interlaced from right
        src = dst =
            i < 40 ? Frac{2 * (81 - 2 * i), 0, 2 * (82 - 2 * i), W} : Frac{2 * (160 - 2 * i), 0, W, W};
        break;
    case 12: // interlaced from top
        src = dst = i < 40 ? Frac{0, 2 * (2 * i - 1), W, 4 * i} : Frac{0, 0, W, 2 * (2 * i - 80)};
        break;
    default: // 13, interlaced from bottom
        src = dst =
            i < 40 ? Frac{0, 2 * (81 - 2 * i), W, 2 * (82 - 2 * i)} : Frac{0, 2 * (160 - 2 * i), W, W};
        break;
    }
}

// QX_TRANSITION_STEPS=N: transitions stop after their Nth step (automated tests look at a middle frame).
int32_t StepLimit() {
    static const int32_t limit = [] {
        const char *p = std::getenv("QX_TRANSITION_STEPS");
        if (!p || !*p) return kSteps + 1;
        char *end = nullptr;
        const long n = std::strtol(p, &end, 10);
        if (end == p) return kSteps + 1; // not a number: whole transitions
        return n < 0 ? 0 : n > kSteps + 1 ? kSteps + 1 : int32_t(n);
    }();
    return limit;
}

} // namespace

bool TransitionRects(int32_t kind, int32_t step, int32_t vw, int32_t vh, const RRect &drawing, RRect &source,
                     RRect &destination) {
    if (kind < 1 || kind > 13 || step < 1 || step > kSteps + 1) return false;
    Frac src{0, 0, kWhole, kWhole}, dst = src;
    if (step <= kSteps) StepFractions(kind, step, src, dst);
    source = ToPixels(src, vw, vh, 0, 0);
    destination = ToPixels(dst, drawing.width, drawing.height, drawing.left, drawing.top);
    return true;
}

void PresentTransitionSteps(int32_t kind, int32_t last_step) {
    GameDevice *d = Device();
    if (kind < 1 || kind > 13 || !d) {
        PresentFrame();
        return;
    }
    const DeviceState &s = DeviceInfo();
    d->Flush(); // the scene ends
    bool shown = false;
    for (int32_t step = 1; step <= kSteps + 1 && step <= last_step; ++step) {
        int x, y, cw, ch;
        d->ClientRect(x, y, cw, ch);
        if (cw <= 0 || ch <= 0 || d->Minimised()) return; // nothing to show into
        RRect src, dst;
        TransitionRects(kind, step, s.viewport_width, s.viewport_height, DrawingRect(Window(), cw, ch), src,
                        dst);
        // Every step waits for its vertical blank, whatever the synchronisation setting.
        WaitVerticalBlank();
        // A failing step is left out; the following ones try again.
        shown = d->PresentPart(src.left, src.top, src.width, src.height, dst.left, dst.top, dst.width,
                               dst.height, false) ||
                shown;
    }
    if (shown) NoteFrameShown();
}

void PresentWithTransition(int32_t kind) {
    PresentTransitionSteps(kind, StepLimit());
}

} // namespace qx
