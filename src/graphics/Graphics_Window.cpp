// Window state and the coordinate mappings between screen, client area, region and views.
#include "graphics/Graphics_Window.h"

#include "code/Code_Value.h"
#include "graphics/Graphics_D3D.h"
#include "platform/Platform_GL.h"
#include "platform/Platform_Input.h"

#include <algorithm>
#include <cmath>

namespace qx {

namespace {
// Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
int32_t Round(double v) {
    return int32_t(RoundToInt64(v));
}
// The scale the region is drawn with: the fixed scale, or the largest that fits.
double EffectiveScale(const WindowState &w, int32_t cw, int32_t ch) {
    // A positive scale is used as it is. The mappings deal with a scale of 0 (stretch) before they
    // ask, so for them only a negative scale reaches the fitting below, which keeps the aspect
    // ratio: a 640 x 480 region in a 1000 x 600 client area gets min(1.25, 1.5625) = 1.25.
    if (w.region_scale > 0) return w.region_scale;
    // An empty region would divide by zero below; the 0 returned here is what ScreenToRegion tests
    // for.
    if (w.region_width <= 0 || w.region_height <= 0) return 0;
    return std::min(double(ch) / w.region_height, double(cw) / w.region_width);
}
// The argument is negative when the region is drawn larger than the client area: -5 gives -2.
int32_t FloorDiv2(int32_t v) {
    return v / 2; // the original div truncates toward zero
}
} // namespace

WindowState &Window() {
    static WindowState state;
    return state;
}

std::array<RViewMap, 32> &ViewMaps() {
    static std::array<RViewMap, 32> maps;
    return maps;
}

RRect DrawingRect(const WindowState &w, int32_t cw, int32_t ch) {
    // Scale 0 fills the whole client area, so the two axes may be stretched differently.
    if (w.region_scale == 0) return {0, 0, cw, ch};
    const double s = EffectiveScale(w, cw, ch);
    RRect r;
    r.width = Round(w.region_width * s);
    r.height = Round(w.region_height * s);
    // Centres the picture: 640 x 480 at scale 1 in 1000 x 600 gives left 180 and top 60. Both turn
    // negative when the region is larger than the client area.
    r.left = FloorDiv2(cw - r.width);
    r.top = FloorDiv2(ch - r.height);
    return r;
}

void ScreenToRegion(const WindowState &w, int32_t cx, int32_t cy, int32_t cw, int32_t ch, double sx,
                    double sy, int32_t &x, int32_t &y) {
    if (w.region_scale == 0) {
        x = cw > 0 ? Round((sx - cx) * w.region_width / cw) : 0;
        y = ch > 0 ? Round((sy - cy) * w.region_height / ch) : 0;
        return;
    }
    const double s = EffectiveScale(w, cw, ch);
    if (s == 0) {
        x = y = 0;
        return;
    }
    // The same offsets as in DrawingRect, so a click maps to the pixel drawn under it. They are in
    // client pixels and must come off before the division by the scale.
    const int32_t offx = FloorDiv2(cw - Round(w.region_width * s));
    const int32_t offy = FloorDiv2(ch - Round(w.region_height * s));
    x = Round((sx - cx - offx) / s);
    y = Round((sy - cy - offy) / s);
}

void RegionToScreen(const WindowState &w, int32_t cx, int32_t cy, int32_t cw, int32_t ch, double x, double y,
                    int32_t &sx, int32_t &sy) {
    if (w.region_scale == 0) {
        sx = cx + (w.region_width > 0 ? Round(x * cw / w.region_width) : 0);
        sy = cy + (w.region_height > 0 ? Round(y * ch / w.region_height) : 0);
        return;
    }
    const double s = EffectiveScale(w, cw, ch);
    sx = cx + FloorDiv2(cw) + Round(x * s) - FloorDiv2(Round(w.region_width * s));
    sy = cy + FloorDiv2(ch) + Round(y * s) - FloorDiv2(Round(w.region_height * s));
}

void RegionToRoom(const RViewMap &v, double x, double y, int32_t &rx, int32_t &ry) {
    // Without an active slot or a port size to divide by, the region point is taken as the room
    // point.
    if (!v.active || v.port_w == 0 || v.port_h == 0) {
        rx = Round(x);
        ry = Round(y);
        return;
    }
    // The offset inside the port in view units: a 320 wide view in a 640 wide port turns an offset
    // of 100 into 50.
    const double px = (x - v.port_x) * v.view_w / v.port_w;
    const double py = (y - v.port_y) * v.view_h / v.port_h;
    if (std::fabs(v.angle) < 0.01) {
        rx = Round(px + v.view_x);
        ry = Round(py + v.view_y);
        return;
    }
    // Turns about the centre of the view, against the sense of RoomToRegion: at 90 degrees an
    // offset of (10, 0) becomes (0, 10) here and (0, -10) there.
    const double a = -v.angle * M_PI / 180.0;
    const double dx = px - v.view_w / 2, dy = py - v.view_h / 2;
    rx = Round(v.view_x + v.view_w / 2 + dx * std::cos(a) + dy * std::sin(a));
    ry = Round(v.view_y + v.view_h / 2 - dx * std::sin(a) + dy * std::cos(a));
}

void RoomToRegion(const RViewMap &v, double x, double y, int32_t &px, int32_t &py) {
    // The divisors are the view sizes here, so these are tested instead of the port's.
    if (!v.active || v.view_w == 0 || v.view_h == 0) {
        px = Round(x);
        py = Round(y);
        return;
    }
    const double rx = (x - v.view_x) * v.port_w / v.view_w;
    const double ry = (y - v.view_y) * v.port_h / v.view_h;
    if (std::fabs(v.angle) < 0.01) {
        px = Round(rx + v.port_x);
        py = Round(ry + v.port_y);
        return;
    }
    const double a = v.angle * M_PI / 180.0;
    const double dx = rx - v.port_w / 2, dy = ry - v.port_h / 2;
    px = Round(v.port_x + v.port_w / 2 + dx * std::cos(a) + dy * std::sin(a));
    py = Round(v.port_y + v.port_h / 2 - dx * std::sin(a) + dy * std::cos(a));
}

void RegionToRoomThroughViews(const std::array<RViewMap, 32> &maps, double x, double y, int32_t &rx,
                              int32_t &ry) {
    int32_t lowest = -1;
    for (int32_t i = int32_t(maps.size()) - 1; i >= 0; --i) {
        const RViewMap &v = maps[size_t(i)];
        if (!v.active) continue;
        lowest = i;
        RegionToRoom(v, x, y, rx, ry);
        // Tests the rounded point against the unrotated view rectangle, with the right and bottom
        // edges outside it. On a match rx and ry already hold the answer.
        if (v.view_x <= rx && rx < v.view_x + v.view_w && v.view_y <= ry && ry < v.view_y + v.view_h) return;
    }
    if (lowest >= 0)
        RegionToRoom(maps[size_t(lowest)], x, y, rx, ry);
    else
        RegionToRoom(RViewMap(), x, y, rx, ry);
}

void RoomToRegionThroughViews(const std::array<RViewMap, 32> &maps, double x, double y, int32_t &px,
                              int32_t &py) {
    // The first active slot decides even when its view does not contain the point, so the result
    // may lie outside the port.
    for (const RViewMap &v : maps)
        if (v.active) {
            RoomToRegion(v, x, y, px, py);
            return;
        }
    RoomToRegion(RViewMap(), x, y, px, py);
}

namespace {
// The client area's size, from the window when there is one.
void ClientSize(int32_t &cw, int32_t &ch) {
    // The stored size stays in force when the window reports an empty client area, so the mappings
    // still have a size to work with.
    cw = Window().client_width;
    ch = Window().client_height;
    if (GameDevice *d = Device()) {
        int x, y, w, h;
        d->ClientRect(x, y, w, h);
        if (w > 0 && h > 0) cw = w, ch = h;
    }
}
} // namespace

void MouseRegionPosition(int32_t &x, int32_t &y) {
    int mx = 0, my = 0;
    // A tracked position takes precedence; the device is asked only when there is none.
    if (!TrackedMouse(mx, my) && Device()) Device()->MousePosition(mx, my);
    int32_t cw, ch;
    ClientSize(cw, ch);
    ScreenToRegion(Window(), 0, 0, cw, ch, mx, my, x, y);
}

void SetMouseRegionPosition(double x, double y) {
    int32_t cw, ch, sx, sy;
    ClientSize(cw, ch);
    RegionToScreen(Window(), 0, 0, cw, ch, x, y, sx, sy);
    int tx, ty;
    // Called only for its result. The tracked position has to move too, as MouseRegionPosition
    // prefers it to the device's.
    if (TrackedMouse(tx, ty)) SetTrackedMouse(sx, sy);
    if (GameDevice *d = Device()) d->SetMousePosition(sx, sy);
}

void ViewsMousePosition(int32_t &x, int32_t &y) {
    int32_t px, py;
    MouseRegionPosition(px, py);
    RegionToRoomThroughViews(ViewMaps(), px, py, x, y);
}

void SetWindowCursor(int32_t shape) {
    WindowState &w = Window();
    w.cursor = shape;
    w.cursor_shown = shape != -1;
    if (Device()) Device()->SetCursorShape(shape);
}

void ApplyCursorSetting() {
    WindowState &w = Window();
    // Only the flag counts: a shape of 5 set earlier comes back as 0, a hidden cursor as -1.
    w.cursor = w.cursor_shown ? 0 : -1;
    if (Device()) Device()->SetCursorShape(w.cursor);
}

void RestoreCursor() {
    Window().cursor = 0;
    if (Device()) Device()->SetCursorShape(0);
}

void LimitedClientSize(const WindowState &w, int32_t &cw, int32_t &ch) {
    if (w.region_scale <= 0) return;
    // Only ever enlarges: at scale 2 a 640 x 480 region turns a request of 800 x 1000 into 1280 x
    // 1000.
    cw = std::max(cw, Round(w.region_scale * w.region_width));
    ch = std::max(ch, Round(w.region_scale * w.region_height));
}

} // namespace qx
