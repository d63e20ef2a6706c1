// The game window's state: placement, style, the region and its scale, and every mapping of
// points between the screen, the region and the views.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace qx {

struct WindowState {
    bool fullscreen = false;
    bool showborder = true;
    bool showicons = true;
    bool sizeable = true;
    bool stayontop = false;
    bool visible = false;
    int32_t client_left = 100, client_top = 100;
    int32_t client_width = 640, client_height = 480;
    int32_t frame_width = 8, frame_height = 32;
    int32_t region_width = 640, region_height = 480;
    double region_scale = 1.0;
    bool updating = false;
    int32_t color = 0;  // script colour of the strips outside the region
    int32_t cursor = 0; // cr_ constant
    bool cursor_shown = true;
    std::string caption; // Windows-1252
};
WindowState &Window();

// A rectangle in pixels.
struct RRect {
    int32_t left = 0, top = 0, width = 0, height = 0;
};

// One slot of the view mapping table.
struct RViewMap {
    bool active = false;
    double view_x = 0, view_y = 0, view_w = 0, view_h = 0;
    double port_x = 0, port_y = 0, port_w = 0, port_h = 0;
    double angle = 0;
};
std::array<RViewMap, 32> &ViewMaps();

// Where the region is drawn inside a client area of (cw, ch).
RRect DrawingRect(const WindowState &w, int32_t cw, int32_t ch);
// Screen point to region point for a client area at (cx, cy) of size (cw, ch), and back.
void ScreenToRegion(const WindowState &w, int32_t cx, int32_t cy, int32_t cw, int32_t ch, double sx,
                    double sy, int32_t &x, int32_t &y);
void RegionToScreen(const WindowState &w, int32_t cx, int32_t cy, int32_t cw, int32_t ch, double x, double y,
                    int32_t &sx, int32_t &sy);
// Region point to room point through a view slot, and back.
void RegionToRoom(const RViewMap &v, double x, double y, int32_t &rx, int32_t &ry);
void RoomToRegion(const RViewMap &v, double x, double y, int32_t &px, int32_t &py);

// The room point seen at region point (x, y) through the view slots: through the highest active slot
// whose view contains it, else through the lowest active slot; the region point itself with none.
void RegionToRoomThroughViews(const std::array<RViewMap, 32> &maps, double x, double y, int32_t &rx,
                              int32_t &ry);
// The region point that shows room point (x, y) through the lowest active slot (the point itself
// with none).
void RoomToRegionThroughViews(const std::array<RViewMap, 32> &maps, double x, double y, int32_t &px,
                              int32_t &py);

// The mouse as a region point, from its place in the client area; moving it to a region point.
void MouseRegionPosition(int32_t &x, int32_t &y);
void SetMouseRegionPosition(double x, double y);
// The room position of the mouse through the view under it (the cursor sprite is drawn there).
void ViewsMousePosition(int32_t &x, int32_t &y);

// window_set_cursor: the shape (a cr_ number) over the window, and the record of whether a cursor is
// shown (any shape but cr_none).
void SetWindowCursor(int32_t shape);
// Game start: the default cursor, or none, as the record says.
void ApplyCursorSetting();
// Game end: the default cursor back (the record stays).
void RestoreCursor();

// The client size window_set_size gives for a request (raised to the scaled region when scale > 0).
void LimitedClientSize(const WindowState &w, int32_t &cw, int32_t &ch);

} // namespace qx
