// The player's windows in a real X server under a window manager: what the window shows after a
// swap, which window is on top and holds the focus, whose keys are whose, and repainting what was
// uncovered. Input comes as a user's would, through the server.
#include "PictureCompare.h"
#include "PlayerRun.h"
#include "XServerFixture.h"

#include "graphics/Bitmap_Class.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

using namespace qx;
using test::XWindowId;

namespace {

// Every game here has a 400 x 300 room, so its window is told from the player's other windows by size.
constexpr int GameWidth = 400, GameHeight = 300;

class WindowManager : public test::XServerTest {
protected:
    // Builds the project (game.json text) into the test's folder and starts it on the X server.
    pid_t Play(const std::string &json, const std::vector<std::string> &env = {}) {
        std::ofstream(dir.path + "/game.json") << json;
        const std::string build = std::string("'") + QX_QXBUILD + "' --player '" + QX_QXRUN + "' '" +
                                  dir.path + "' -o '" + dir.path + "/game' >'" + dir.path +
                                  "/build.txt' 2>&1";
        if (std::system(build.c_str()) != 0) {
            ADD_FAILURE() << test::ReadText(dir.path + "/build.txt");
            return -1;
        }
        // On a display the video system opens a D-Bus connection, whose library keeps memory for the
        // life of the process: leak checking in sanitizer builds leaves it out.
        std::ofstream(dir.path + "/lsan.supp") << "leak:libdbus-1.so\n";
        std::vector<std::string> all = {"HOME=" + dir.path, "XDG_DATA_HOME=" + dir.path + "/data",
                                        "XDG_CONFIG_HOME=" + dir.path + "/config", "temp=" + dir.path,
                                        "LSAN_OPTIONS=suppressions=" + dir.path + "/lsan.supp"};
        all.insert(all.end(), env.begin(), env.end());
        const std::string lib = std::string(QX_QXRUN).substr(0, std::string(QX_QXRUN).rfind('/'));
        return x.Launch(dir.path, "LD_LIBRARY_PATH='" + lib + "' exec ./game >out.txt 2>err.txt", all);
    }
    std::string Out() { return test::ReadText(dir.path + "/out.txt"); }
    static void SettleFocus() { std::this_thread::sleep_for(std::chrono::seconds(1)); }
    std::string Err() { return test::ReadText(dir.path + "/err.txt"); }

    bool IsGameWindow(XWindowId w) {
        int wx, wy, ww, wh;
        return x.Geometry(w, wx, wy, ww, wh) && ww == GameWidth && wh == GameHeight;
    }
    // The first window of the game process that the test tells apart by the predicate; 0 when none
    // comes in time.
    XWindowId WaitForWindow(pid_t pid, const std::function<bool(XWindowId)> &which) {
        XWindowId found = 0;
        x.WaitUntil([&] {
            for (XWindowId w : x.WindowsOf(pid))
                if (which(w)) return (found = w) != 0;
            return false;
        });
        return found;
    }
    XWindowId WaitForGameWindow(pid_t pid) {
        return WaitForWindow(pid, [&](XWindowId w) { return IsGameWindow(w); });
    }
    // A window of the player's own (any but the game window, known or told by its size) that is shown
    // on the screen.
    XWindowId WaitForOwnWindow(pid_t pid, XWindowId game = 0) {
        int wx, wy, ww, wh;
        return WaitForWindow(
            pid, [&](XWindowId w) { return w != game && !IsGameWindow(w) && x.Geometry(w, wx, wy, ww, wh); });
    }
    bool Gone(XWindowId w) {
        const std::vector<XWindowId> s = x.Stacking();
        return std::find(s.begin(), s.end(), w) == s.end();
    }
    size_t StackIndex(XWindowId w) {
        const std::vector<XWindowId> s = x.Stacking();
        return size_t(std::find(s.begin(), s.end(), w) - s.begin());
    }

    test::TestFolder dir;
};

// The screenshot at exit and the old picture under a transition come from what the window showed,
// which cannot be read back from a swapped window: the screenshot of a kind 1 transition stopped
// halfway shows the new room on the left and, on the right, exactly what the game saved of the old one.
TEST_F(WindowManager, ScreenshotAndTransitionShowWhatTheWindowShowed) {
    const pid_t pid =
        Play(R"({
 "objects": [
  {"name": "obj_go", "events": {
    "create": [{"code": "n = 0;"}],
    "draw": [{"code": "draw_set_color(c_yellow); draw_rectangle(10, 10, 389, 59, false);\ndraw_set_color(c_white); draw_rectangle(300, 200, 389, 289, false);"}],
    "step": [{"code": "n += 1;\nif (n == 3) { screen_save('old.bmp'); transition_kind = 1; room_goto_next(); }"}]}},
  {"name": "obj_end", "events": {"step_begin": [{"code": "game_end();"}]}}],
 "rooms": [
  {"name": "room_old", "width": 400, "height": 300, "background_color": "#FF0000", "instances": [{"object": "obj_go"}]},
  {"name": "room_new", "width": 400, "height": 300, "background_color": "#0000FF", "instances": [{"object": "obj_end"}]}]})",
             {"QX_NONINTERACTIVE=1", "QX_NO_WAIT=1", "QX_TRANSITION_STEPS=40", "QX_SCREENSHOT=shown.bmp"});
    ASSERT_GT(pid, 0);
    ASSERT_EQ(x.WaitExit(pid), 0) << Err();
    const auto shown = ReadBmp(dir.path + "/shown.bmp");
    const auto old = ReadBmp(dir.path + "/old.bmp");
    ASSERT_TRUE(shown && old) << Err();
    ASSERT_EQ(shown->width, GameWidth);
    ASSERT_EQ(shown->height, GameHeight);
    ASSERT_EQ(old->width, GameWidth);
    EXPECT_EQ(Pixel(*old, 200, 30), 0xFFFF00u);
    EXPECT_EQ(Pixel(*old, 250, 100), 0xFF0000u);
    int new_wrong = 0, old_wrong = 0;
    for (int y = 0; y < GameHeight; ++y)
        for (int px = 0; px < GameWidth; ++px) {
            if (px < GameWidth / 2)
                new_wrong += Pixel(*shown, px, y) != 0x0000FFu;
            else
                old_wrong += Pixel(*shown, px, y) != Pixel(*old, px, y);
        }
    EXPECT_EQ(new_wrong, 0);
    EXPECT_EQ(old_wrong, 0);
}

// A message at game start opens focused and Enter answers it; after F4 a message opens over the full
// screen game, as its transient child, on top and focused; once the game window took the focus back,
// one click on the message's button answers it.
TEST_F(WindowManager, DialogsOpenFocusedAboveTheGameAlsoInFullScreen) {
    const pid_t pid = Play(R"({
 "objects": [{"name": "obj_ask", "events": {
   "create": [{"code": "stage = 0;\nshow_debug_message('welcome');\nshow_message('Welcome');\nshow_debug_message('welcome answered');"}],
   "step": [{"code": "if (stage == 0 && window_get_fullscreen()) {\n  stage = 1;\n  show_message('Over the full screen');\n  show_debug_message('full screen message answered');\n  game_end();\n}"}]}}],
 "rooms": [{"name": "room_main", "width": 400, "height": 300, "background_color": "#FF00FF",
            "instances": [{"object": "obj_ask"}]}]})");
    ASSERT_GT(pid, 0);
    // The loading form has gone once the game runs.
    ASSERT_TRUE(x.WaitUntil([&] { return Out() == "welcome\n"; })) << Err();
    const XWindowId welcome = WaitForOwnWindow(pid);
    ASSERT_NE(welcome, 0u) << Err();
    EXPECT_TRUE(x.WaitUntil([&] { return x.Active() == welcome; })) << "the message at start has no focus";
    ASSERT_TRUE(x.Xdotool("key Return"));
    ASSERT_TRUE(x.WaitUntil([&] { return Gone(welcome); })) << "Enter did not answer the message";

    const XWindowId game = WaitForGameWindow(pid);
    ASSERT_NE(game, 0u);
    ASSERT_TRUE(x.Xdotool("windowactivate --sync " + std::to_string(game)));
    ASSERT_TRUE(x.WaitUntil([&] { return x.Active() == game; }));
    ASSERT_TRUE(x.Xdotool("key F4"));
    ASSERT_TRUE(x.WaitUntil([&] { return x.Fullscreen(game); })) << "F4 did not make the game full screen";

    const XWindowId message = WaitForOwnWindow(pid, game);
    ASSERT_NE(message, 0u);
    EXPECT_EQ(x.TransientFor(message), game);
    EXPECT_TRUE(x.WaitUntil([&] { return StackIndex(message) > StackIndex(game); }))
        << "the message is below the full-screen game";
    EXPECT_TRUE(x.WaitUntil([&] { return x.Active() == message; })) << "the message has no focus";
    int mx = 0, my = 0, mw = 0, mh = 0;
    ASSERT_TRUE(x.Geometry(message, mx, my, mw, mh));
    // Seen on the screen, not only listed above: the message's middle is not the game's magenta.
    EXPECT_TRUE(x.WaitUntil([&] { return x.ScreenPixel(mx + mw / 2, my + mh / 2) != 0xFF00FFu; }));

    // The game window takes the focus; the first click on the message's (centred) button answers it.
    ASSERT_TRUE(x.Xdotool("windowfocus --sync " + std::to_string(game)));
    ASSERT_TRUE(x.WaitUntil([&] { return x.Active() == game; }));
    ASSERT_TRUE(x.Xdotool("mousemove --sync " + std::to_string(mx + mw / 2) + " " +
                          std::to_string(my + mh - 22) + " click 1"));
    EXPECT_TRUE(x.WaitUntil([&] { return Gone(message); })) << "the first click was swallowed";
    EXPECT_EQ(x.WaitExit(pid), 0);
    EXPECT_EQ(Out(), "welcome\nwelcome answered\nfull screen message answered\n");
}

// The high-score window, and the game window under it, once covered by another window and uncovered,
// show their pictures again while the table holds the game.
TEST_F(WindowManager, WindowsRepaintWhatWasUncovered) {
    const pid_t pid = Play(R"({
 "objects": [{"name": "obj_table", "events": {
   "create": [{"code": "highscore_clear();\nn = 0;"}],
   "step": [{"code": "n += 1;\nif (n == 5) {\n  show_debug_message('table');\n  highscore_show(500);\n  show_debug_message('first place ' + highscore_name(1));\n  game_end();\n}"}]}}],
 "rooms": [{"name": "room_main", "width": 400, "height": 300, "background_color": "#FF00FF",
            "instances": [{"object": "obj_table"}]}]})");
    ASSERT_GT(pid, 0);
    const XWindowId game = WaitForGameWindow(pid);
    ASSERT_NE(game, 0u) << Err();
    ASSERT_TRUE(x.WaitUntil([&] { return Out() == "table\n"; })) << Err();
    const XWindowId table = WaitForOwnWindow(pid);
    ASSERT_NE(table, 0u) << Err();
    EXPECT_TRUE(x.WaitUntil([&] { return x.Active() == table; })) << "the table has no focus";
    int tx = 0, ty = 0, tw = 0, th = 0;
    ASSERT_TRUE(x.Geometry(table, tx, ty, tw, th));
    // A grid of points over the table, read once it has drawn (its background is not black) and the
    // picture holds still between two readings, so a frame caught while it is still drawing is not
    // taken for the table.
    std::vector<std::pair<int, int>> points;
    for (int gy = 1; gy < 8; ++gy)
        for (int gx = 1; gx < 8; ++gx)
            points.push_back({tx + tw * gx / 8, ty + th * gy / 8});
    std::vector<uint32_t> before, previous;
    ASSERT_TRUE(x.WaitUntil([&] {
        before.clear();
        int lit = 0;
        for (auto [px, py] : points) {
            before.push_back(x.ScreenPixel(px, py));
            lit += before.back() != 0;
        }
        const bool steady = before == previous;
        previous = before;
        return steady && lit > int(points.size()) / 2;
    })) << "the table never drew";
    const XWindowId cover = x.Cover(tx, ty, tw, th);
    EXPECT_TRUE(x.WaitUntil([&] { return x.ScreenPixel(tx + tw / 2, ty + th / 2) == 0; }));
    x.Uncover(cover);
    EXPECT_TRUE(x.WaitUntil([&] {
        for (size_t i = 0; i < points.size(); ++i)
            if (x.ScreenPixel(points[i].first, points[i].second) != before[i]) return false;
        return true;
    })) << "the uncovered table stays black";
    // A point of the game window beside the table.
    int gx = 0, gy = 0, gw = 0, gh = 0;
    ASSERT_TRUE(x.Geometry(game, gx, gy, gw, gh));
    const int px = gx + 2, py = gy + gh / 2;
    ASSERT_TRUE(px < tx || py < ty || py >= ty + th) << "the table covers the game window";
    EXPECT_EQ(x.ScreenPixel(px, py), 0xFF00FFu);
    const XWindowId cover_game = x.Cover(gx, gy, 8, gh);
    EXPECT_TRUE(x.WaitUntil([&] { return x.ScreenPixel(px, py) == 0; }));
    x.Uncover(cover_game);
    EXPECT_TRUE(x.WaitUntil([&] { return x.ScreenPixel(px, py) == 0xFF00FFu; }))
        << "the uncovered game window stays black";
    ASSERT_TRUE(x.Xdotool("type Ann"));
    ASSERT_TRUE(x.Xdotool("key Return"));
    EXPECT_EQ(x.WaitExit(pid), 0);
    EXPECT_EQ(Out(), "table\nfirst place Ann\n");
}

// Keys typed into the debug window are its own: Escape that cancels a watch prompt does not end the
// game, and the text typed there never reaches keyboard_string.
TEST_F(WindowManager, DebugWindowKeepsItsKeysFromTheGame) {
    const pid_t pid = Play(R"({"debug": true,
 "objects": [{"name": "obj_keys", "events": {
   "step": [{"code": "if (keyboard_check_pressed(vk_f9)) { show_debug_message('typed [' + keyboard_string + ']'); game_end(); }"}]}}],
 "rooms": [{"name": "room_main", "width": 400, "height": 300, "instances": [{"object": "obj_keys"}]}]})");
    ASSERT_GT(pid, 0);
    const XWindowId debug =
        WaitForWindow(pid, [&](XWindowId w) { return x.Title(w) == "Debug Information"; });
    ASSERT_NE(debug, 0u) << Err();
    const XWindowId game = WaitForGameWindow(pid);
    ASSERT_NE(game, 0u);
    ASSERT_TRUE(x.Xdotool("windowactivate --sync " + std::to_string(debug)));
    ASSERT_TRUE(x.WaitUntil([&] { return x.Active() == debug; }));
    // The video system takes a focus change in a moment after the server reports it: keys typed
    // before then would still count for the window that had the focus.
    SettleFocus();
    // A watch prompt opened, typed into and cancelled; then keys with no prompt open.
    ASSERT_TRUE(x.Xdotool("key ctrl+a"));
    ASSERT_TRUE(x.Xdotool("type --delay 30 abc"));
    ASSERT_TRUE(x.Xdotool("key Escape"));
    ASSERT_TRUE(x.Xdotool("type --delay 30 xyz"));
    ASSERT_TRUE(x.Xdotool("key Escape"));
    ASSERT_TRUE(x.Xdotool("windowactivate --sync " + std::to_string(game)));
    ASSERT_TRUE(x.WaitUntil([&] { return x.Active() == game; }));
    // F9 again until the game takes it: one pressed before the game window counts as focused is the
    // debug window's.
    for (int tries = 0; tries < 10 && Out().empty(); ++tries) {
        ASSERT_TRUE(x.Xdotool("key F9"));
        x.WaitUntil([&] { return !Out().empty(); }, 1000);
    }
    EXPECT_EQ(x.WaitExit(pid), 0);
    EXPECT_EQ(Out(), "typed []\n");
}

} // namespace
