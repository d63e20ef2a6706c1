// Room drawing rules that do not need a device: how a view follows its instance, and the caption.
#include "graphics/Graphics_Room.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

// Two table-driven tests check FollowEdge, which gets all its inputs as arguments, and
// RoomCaption, which also reads the shared state behind RoomDraw(). Each row names its case, and
// that name is printed when the row fails. The caption test has to set the shared state before
// each call and put it back at the end.
TEST(GraphicsRoom, ViewEdgeFollowsTheInstance) {
    struct Case {
        const char *what;
        int32_t p, border, size, edge, room, speed, want;
    } cases[] = {
        {"inside the borders: no move", 300, 32, 640, 0, 2000, -1, 0},
        {"just inside the left border", 132, 32, 640, 100, 2000, -1, 100},
        {"just inside the right border", 708, 32, 640, 100, 2000, -1, 100},
        {"past the left border", 120, 32, 640, 100, 2000, -1, 88},
        {"past the right border", 720, 32, 640, 100, 2000, -1, 112},
        {"speed limits the move", 720, 32, 640, 0, 2000, 4, 4},
        {"speed limits both ways", 100, 32, 640, 500, 2000, 4, 496},
        {"speed 0 holds the view", 720, 32, 640, 0, 2000, 0, 0},
        {"borders over half the view centre it", 300, 320, 640, 0, 2000, -1, 0},
        {"centred", 1000, 320, 640, 0, 2000, -1, 680},
        {"raised to the room's left edge", 10, 32, 640, 50, 2000, -1, 0},
        {"lowered to the room's right edge", 1990, 32, 640, 1000, 2000, -1, 1360},
        {"room narrower than the view", 100, 32, 640, 0, 400, -1, -240},
        {"extreme positions do not overflow", 2147483647, 32, 640, 0, 2147483647, -1, 2147483647 - 640},
    };
    // Past the right border the edge becomes p + border - size, 720 + 32 - 640 = 112; past the
    // left, p - border, 120 - 32 = 88. In a room narrower than the view the right-edge limit wins:
    // 400 - 640 = -240, not 0. In the last row p + border exceeds int32_t, so the sum needs a
    // wider type.
    for (const Case &c : cases)
        EXPECT_EQ(FollowEdge(c.p, c.border, c.size, c.edge, c.room, c.speed), c.want) << c.what;
}

TEST(GraphicsRoom, CaptionShowsTheValuesAsAsked) {
    struct Case {
        const char *what;
        bool show_score, show_lives, show_health, assigned;
        int32_t score, lives;
        double health;
        std::string want;
    } cases[] = {
        {"score 0 never assigned", true, false, false, false, 0, -1, 100, "Room"},
        {"score above 0", true, false, false, false, 10, -1, 100, "Room Score: 10"},
        {"score 0 once assigned", true, false, false, true, 0, -1, 100, "Room Score: 0"},
        {"negative score unassigned", true, false, false, false, -5, -1, 100, "Room"},
        {"score hidden", false, false, false, true, 10, -1, 100, "Room"},
        {"all three, health rounded", true, true, true, false, 7, 3, 49.6, "Room Score: 7 Lives: 3 Health: 50"},
        {"health rounds halves to even", false, false, true, false, 0, 0, 12.5, "Room Health: 12"},
    };
    RoomDrawState saved = RoomDraw();
    for (const Case &c : cases) {
        // Starts from defaults so no flag carries over from the previous row.
        RoomDraw() = RoomDrawState();
        RoomDraw().show_score = c.show_score;
        RoomDraw().show_lives = c.show_lives;
        RoomDraw().show_health = c.show_health;
        RoomDraw().score_assigned = c.assigned;
        // An unassigned score appears only above 0, so -5 is left out.
        EXPECT_EQ(RoomCaption("Room", c.score, c.lives, c.health), c.want) << c.what;
    }
    // EXPECT_EQ does not stop the test on a mismatch, so this restore still runs after a failed
    // row.
    RoomDraw() = saved;
}

} // namespace
} // namespace qx
