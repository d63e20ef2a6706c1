// The window's coordinate mappings: drawing rectangle, screen to region and back, views; the
// rectangles of the room transitions.
#include "graphics/Graphics_D3D.h"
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

TEST(GraphicsWindow, MouseThroughAllViewsTakesTheHighestViewContainingIt) {
    auto slot = [](double vx, double vy, double vw, double vh, double px, double py, double pw, double ph,
                   double angle = 0) {
        RViewMap v;
        v.active = true;
        v.view_x = vx, v.view_y = vy, v.view_w = vw, v.view_h = vh;
        v.port_x = px, v.port_y = py, v.port_w = pw, v.port_h = ph;
        v.angle = angle;
        return v;
    };
    std::array<RViewMap, 32> none{};
    // Slot 0 shows the room's corner 1:1 on the left; slot 1 a far part at half size (port twice the
    // view) on the right; slot 5 a turned view over the same port as slot 0's left part; slot 3 is
    // inactive but would contain everything.
    std::array<RViewMap, 32> plain{};
    plain[0] = slot(0, 0, 320, 240, 0, 0, 320, 240);
    plain[1] = slot(1000, 1000, 100, 100, 320, 0, 200, 200);
    plain[3] = slot(-9999, -9999, 99999, 99999, 0, 0, 640, 480);
    plain[3].active = false;
    std::array<RViewMap, 32> turned = plain;
    turned[5] = slot(0, 0, 100, 100, 0, 0, 100, 100, 90);
    std::array<RViewMap, 32> from_two{};
    from_two[2] = slot(500, 500, 100, 100, 0, 0, 100, 100);
    from_two[7] = slot(0, 0, 50, 50, 100, 0, 50, 50);
    struct Case {
        const char *what;
        const std::array<RViewMap, 32> *maps;
        double x, y;
        int32_t want_x, want_y;
    } cases[] = {
        {"no active slot: the region point", &none, 12.4, 7.6, 12, 8},
        {"inside the first view only", &plain, 10, 10, 10, 10},
        {"inside the half-size view", &plain, 420, 100, 1050, 1050},
        {"in no view: through the lowest slot", &plain, 600, 300, 600, 300},
        {"the turned view is higher and contains it", &turned, 50, 10, 90, 50},
        {"outside the turned view's port: the next one down", &turned, 150, 10, 150, 10},
        {"lowest active slot need not be slot 0", &from_two, 300, 300, 800, 800},
        {"highest slot containing the point", &from_two, 110, 20, 10, 20},
    };
    for (const Case &c : cases) {
        int32_t rx, ry;
        RegionToRoomThroughViews(*c.maps, c.x, c.y, rx, ry);
        EXPECT_EQ(rx, c.want_x) << c.what;
        EXPECT_EQ(ry, c.want_y) << c.what;
    }
    // Placing the mouse goes through the lowest active slot, or maps nothing with none.
    int32_t px, py;
    RoomToRegionThroughViews(from_two, 550, 520, px, py);
    EXPECT_EQ(px, 50);
    EXPECT_EQ(py, 20);
    RoomToRegionThroughViews(plain, 1050, 1050, px, py);
    EXPECT_EQ(px, 1050);
    EXPECT_EQ(py, 1050);
    RoomToRegionThroughViews(none, 3.5, 4.5, px, py);
    EXPECT_EQ(px, 4);
    EXPECT_EQ(py, 4);
}

TEST(GraphicsWindow, TransitionStepRectangles) {
    const RRect same{0, 0, 320, 240}, scaled{100, 0, 800, 600};
    struct Case {
        int32_t kind, step;
        RRect drawing, src, dst;
    } cases[] = {
        {1, 40, same, {0, 0, 160, 240}, {0, 0, 160, 240}},
        {1, 81, same, {0, 0, 320, 240}, {0, 0, 320, 240}}, // the final whole frame
        {2, 40, same, {160, 0, 160, 240}, {160, 0, 160, 240}},
        {3, 20, same, {0, 0, 320, 60}, {0, 0, 320, 60}},
        {4, 20, same, {0, 180, 320, 60}, {0, 180, 320, 60}},
        {5, 40, same, {80, 60, 160, 120}, {80, 60, 160, 120}},
        {5, 40, scaled, {80, 60, 160, 120}, {300, 150, 400, 300}},
        // 240 * 79 / 160 = 118.5 and 240 * 81 / 160 = 121.5: halves go to the even pixel.
        {5, 1, same, {158, 118, 4, 4}, {158, 118, 4, 4}},
        {5, 80, scaled, {0, 0, 320, 240}, {100, 0, 800, 600}},
        {6, 40, same, {160, 0, 160, 240}, {0, 0, 160, 240}},
        {6, 20, scaled, {240, 0, 80, 240}, {100, 0, 200, 600}},
        {7, 20, same, {0, 0, 80, 240}, {240, 0, 80, 240}},
        {8, 40, same, {0, 120, 320, 120}, {0, 0, 320, 120}},
        {9, 10, same, {0, 0, 320, 30}, {0, 210, 320, 30}},
        // Interlaced: single strips up to step 39, then a sweep over the whole.
        {10, 1, same, {4, 0, 4, 240}, {4, 0, 4, 240}},
        {10, 39, same, {308, 0, 4, 240}, {308, 0, 4, 240}},
        {10, 40, same, {0, 0, 0, 240}, {0, 0, 0, 240}},
        {10, 60, same, {0, 0, 160, 240}, {0, 0, 160, 240}},
        {11, 1, same, {316, 0, 4, 240}, {316, 0, 4, 240}},
        {11, 39, same, {12, 0, 4, 240}, {12, 0, 4, 240}},
        {11, 60, same, {160, 0, 160, 240}, {160, 0, 160, 240}},
        {12, 2, same, {0, 9, 320, 3}, {0, 9, 320, 3}},
        {12, 70, same, {0, 0, 320, 180}, {0, 0, 320, 180}},
        {13, 2, same, {0, 231, 320, 3}, {0, 231, 320, 3}},
        {13, 70, same, {0, 60, 320, 180}, {0, 60, 320, 180}},
        // The destination edge is rounded after the drawing rectangle's offset is added.
        {1, 40, {1, 1, 1, 1}, {0, 0, 160, 240}, {1, 1, 1, 1}},
        {1, 40, {0, 0, 1, 1}, {0, 0, 160, 240}, {0, 0, 0, 1}},
    };
    auto same_rect = [](const RRect &a, const RRect &b) {
        return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
    };
    auto text = [](const RRect &r) {
        return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.width) + "x" +
               std::to_string(r.height);
    };
    for (const Case &c : cases) {
        RRect src, dst;
        ASSERT_TRUE(TransitionRects(c.kind, c.step, 320, 240, c.drawing, src, dst)) << c.kind;
        EXPECT_TRUE(same_rect(src, c.src)) << "kind " << c.kind << " step " << c.step << ": " << text(src);
        EXPECT_TRUE(same_rect(dst, c.dst)) << "kind " << c.kind << " step " << c.step << ": " << text(dst);
    }
    RRect src, dst;
    for (auto [kind, step] : {std::pair{0, 1}, {14, 1}, {-3, 5}, {5, 0}, {5, 82}})
        EXPECT_FALSE(TransitionRects(kind, step, 320, 240, same, src, dst)) << kind << " " << step;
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
