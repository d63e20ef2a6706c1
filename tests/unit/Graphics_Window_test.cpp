// The window's coordinate mappings: drawing rectangle, screen to region and back, views.
#include "graphics/Graphics_Window.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

WindowState Region(int32_t w, int32_t h, double scale) {
    WindowState s;
    s.region_width = w;
    s.region_height = h;
    s.region_scale = scale;
    return s;
}

TEST(GraphicsWindow, DrawingRectangleForEachScaleMode) {
    struct Case {
        double scale;
        int32_t cw, ch;
        RRect want;
    } cases[] = {
        {-1, 1000, 600, {100, 0, 800, 600}}, // keeps the aspect ratio, strips at the sides
        {-1, 640, 1000, {0, 260, 640, 480}},
        {0, 1000, 600, {0, 0, 1000, 600}},   // stretched over the client area
        {1, 1000, 600, {180, 60, 640, 480}}, // fixed scale, centred
        {1.5, 960, 720, {0, 0, 960, 720}},
        {2, 640, 480, {-320, -240, 1280, 960}}, // larger than the client: centred, cut by the window
    };
    for (const Case &c : cases) {
        const RRect r = DrawingRect(Region(640, 480, c.scale), c.cw, c.ch);
        EXPECT_EQ(r.left, c.want.left) << c.scale << " " << c.cw;
        EXPECT_EQ(r.top, c.want.top) << c.scale << " " << c.cw;
        EXPECT_EQ(r.width, c.want.width) << c.scale << " " << c.cw;
        EXPECT_EQ(r.height, c.want.height) << c.scale << " " << c.cw;
    }
}

TEST(GraphicsWindow, ScreenAndRegionPointsMapBothWays) {
    struct Case {
        double scale;
        int32_t cw, ch;
    } cases[] = {{0, 1000, 600}, {0, 320, 240}, {1, 1000, 600}, {2, 1280, 960}, {-1, 1000, 600}};
    const int32_t cx = 50, cy = 70;
    for (const Case &c : cases) {
        const WindowState s = Region(640, 480, c.scale);
        for (int32_t x : {0, 1, 320, 639})
            for (int32_t y : {0, 240, 479}) {
                int32_t sx, sy, rx, ry;
                RegionToScreen(s, cx, cy, c.cw, c.ch, x, y, sx, sy);
                ScreenToRegion(s, cx, cy, c.cw, c.ch, sx, sy, rx, ry);
                EXPECT_NEAR(rx, x, c.scale == 0 && c.cw < 640 ? 1 : 0) << c.scale << " " << x;
                EXPECT_NEAR(ry, y, c.scale == 0 && c.ch < 480 ? 1 : 0) << c.scale << " " << y;
            }
    }
    // The point under the left strip of an aspect-kept region lies left of the region.
    int32_t x, y;
    ScreenToRegion(Region(640, 480, -1), 0, 0, 1000, 600, 50, 300, x, y);
    EXPECT_EQ(x, -40); // (50 - 100) / 1.25
    EXPECT_EQ(y, 240);
}

TEST(GraphicsWindow, ViewsMapRegionAndRoomPoints) {
    RViewMap v;
    v.active = true;
    v.view_x = 100, v.view_y = 50, v.view_w = 320, v.view_h = 240;
    v.port_x = 10, v.port_y = 20, v.port_w = 640, v.port_h = 480;
    int32_t rx, ry, px, py;
    RegionToRoom(v, 10, 20, rx, ry);
    EXPECT_EQ(rx, 100);
    EXPECT_EQ(ry, 50);
    RegionToRoom(v, 650, 500, rx, ry);
    EXPECT_EQ(rx, 420);
    EXPECT_EQ(ry, 290);
    for (double angle : {0.0, 30.0, 90.0, -45.0}) {
        v.angle = angle;
        for (auto [x, y] : {std::pair{200, 100}, {120, 60}, {400, 280}}) {
            RoomToRegion(v, x, y, px, py);
            RegionToRoom(v, px, py, rx, ry);
            EXPECT_NEAR(rx, x, 1) << angle;
            EXPECT_NEAR(ry, y, 1) << angle;
        }
    }
    // A quarter turn: the room point right of the view's centre appears above the port's centre.
    v.angle = 90;
    RoomToRegion(v, 260 + 100, 170, px, py);
    EXPECT_EQ(px, 330);
    EXPECT_EQ(py, 260 - 200);
    // Inactive slots and empty ports pass the point through.
    v.active = false;
    RegionToRoom(v, 7.4, 8.6, rx, ry);
    EXPECT_EQ(rx, 7);
    EXPECT_EQ(ry, 9);
    v.active = true;
    v.port_w = 0;
    RegionToRoom(v, 7, 8, rx, ry);
    EXPECT_EQ(rx, 7);
    EXPECT_EQ(ry, 8);
}

TEST(GraphicsWindow, ClientSizeIsRaisedToTheScaledRegion) {
    struct Case {
        double scale;
        int32_t w, h, want_w, want_h;
    } cases[] = {{1, 100, 100, 640, 480},
                 {0, 100, 100, 100, 100},
                 {-1, 100, 100, 100, 100},
                 {0.5, 100, 300, 320, 300},
                 {1, 800, 600, 800, 600}};
    for (const Case &c : cases) {
        int32_t w = c.w, h = c.h;
        LimitedClientSize(Region(640, 480, c.scale), w, h);
        EXPECT_EQ(w, c.want_w) << c.scale;
        EXPECT_EQ(h, c.want_h) << c.scale;
    }
}

} // namespace
} // namespace qx
