// What the game window shows, read back as the player's screenshot at exit, against what the game
// drew (screen_save), for rooms larger than the window the device starts with.
#include "PictureCompare.h"
#include "PlayerRun.h"

#include "graphics/Bitmap_Class.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace qx;

namespace {

struct RoomSize {
    int width, height;
};

class ShownLargeRoom : public testing::TestWithParam<RoomSize> {};

// A room larger than 640 x 480 without views, with a square of its own colour in each corner: the
// screenshot of the window holds the whole room, the same as the game's own screen_save.
TEST_P(ShownLargeRoom, TheWindowShowsTheWholeRoom) {
    const RoomSize size = GetParam();
    test::TestFolder dir;
    std::ofstream(dir.path + "/game.json")
        << R"({"objects": [{"name": "obj_corners", "events": {
  "create": [{"code": "n = 0;"}],
  "draw": [{"code": "draw_set_color(c_red); draw_rectangle(0, 0, 10, 10, false);\ndraw_set_color(c_lime); draw_rectangle(room_width - 10, 0, room_width, 10, false);\ndraw_set_color(c_blue); draw_rectangle(0, room_height - 10, 10, room_height, false);\ndraw_set_color(c_yellow); draw_rectangle(room_width - 10, room_height - 10, room_width, room_height, false);"}],
  "step": [{"code": "if (n == 1) screen_save('saved.bmp');\nn += 1;"}]}}],
 "rooms": [{"name": "room_big", "width": )"
        << size.width << R"(, "height": )" << size.height
        << R"(, "background_color": "#404040", "instances": [{"object": "obj_corners"}]}]})";
    const std::string build = std::string("'") + QX_QXBUILD + "' --player '" + QX_QXRUN + "' '" + dir.path +
                              "' -o '" + dir.path + "/game' >'" + dir.path + "/build.txt' 2>&1";
    ASSERT_EQ(std::system(build.c_str()), 0) << test::ReadText(dir.path + "/build.txt");
    const test::RunResult r = test::RunInFolder(dir.path, "env QX_SCREENSHOT=shown.bmp ./game");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto shown = ReadBmp(dir.path + "/shown.bmp");
    const auto saved = ReadBmp(dir.path + "/saved.bmp");
    ASSERT_TRUE(shown && saved);
    ASSERT_EQ(saved->width, size.width);
    ASSERT_EQ(saved->height, size.height);
    ASSERT_EQ(shown->width, size.width);
    ASSERT_EQ(shown->height, size.height);
    const int r0 = size.width - 1, b0 = size.height - 1;
    const struct {
        int x, y;
        uint32_t rgb;
    } corners[] = {{0, 0, 0xFF0000},   {9, 9, 0xFF0000},
                   {r0, 0, 0x00FF00},  {r0 - 9, 9, 0x00FF00},
                   {0, b0, 0x0000FF},  {9, b0 - 9, 0x0000FF},
                   {r0, b0, 0xFFFF00}, {r0 - 9, b0 - 9, 0xFFFF00},
                   {10, 10, 0x404040}, {r0 - 10, b0 - 10, 0x404040}};
    for (const auto &c : corners) {
        EXPECT_EQ(Pixel(*saved, c.x, c.y), c.rgb) << "drawn at " << c.x << ", " << c.y;
        EXPECT_EQ(Pixel(*shown, c.x, c.y), c.rgb) << "shown at " << c.x << ", " << c.y;
    }
    int differing = 0;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            differing += Pixel(*shown, x, y) != Pixel(*saved, x, y);
    EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShownLargeRoom, testing::Values(RoomSize{900, 700}, RoomSize{1024, 768}),
                         [](const testing::TestParamInfo<RoomSize> &i) {
                             return std::to_string(i.param.width) + "x" + std::to_string(i.param.height);
                         });

} // namespace
