// The game information window: its placement, its page with the scroll bar, and show_info and
// load_info in a whole game run without a player.
#include "GameFixture.h"
#include "PlayerRun.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Theme.h"
#include "platform/Platform_Window.h"
#include "runner/Runner_Data.h"
#include "services/Dialog_Info.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

using namespace qx;

namespace {

uint32_t PixelAt(const CBitmap32 &f, int x, int y) {
    const uint8_t *p = &f.pixels[(size_t(y) * size_t(f.width) + size_t(x)) * 4];
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// The game's information record set for a test and put back afterwards.
struct InfoFixture : testing::Test {
    void SetUp() override { saved = Game().game_info; }
    void TearDown() override { Game().game_info = saved; }
    GameInformation saved;
};

} // namespace

TEST(InfoPlacement, FromTheRecord) {
    struct Case {
        int left, top, width, height;
        bool border, sizeable;
        InfoPlacement want;
    };
    const Case cases[] = {
        // a negative left or top centres the window on the 1024 x 768 screen
        {-1, -1, 600, 400, true, true, {212, 184, 600, 400, true, true, false}},
        {10, -5, 600, 400, true, false, {10, 184, 600, 400, true, false, false}},
        // sizes limited to the screen's
        {-1, 20, 5000, 9000, true, true, {0, 20, 1024, 768, true, true, false}},
        {0, 0, 0, -3, true, true, {0, 0, 1, 1, true, true, false}},
        // no border: neither caption nor resizing
        {5, 6, 300, 200, false, true, {5, 6, 300, 200, false, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        GameInformation info;
        info.left = c.left, info.top = c.top, info.width = c.width, info.height = c.height;
        info.show_border = c.border, info.sizeable = c.sizeable;
        EXPECT_EQ(PlaceInfoWindow(info, 1024, 768), c.want);
    }
    GameInformation on_top;
    on_top.stay_on_top = true;
    EXPECT_EQ(PlaceInfoInGameWindow(on_top, 100, 50, 640, 480),
              (InfoPlacement{100, 50, 640, 480, false, false, true}));
}

TEST_F(InfoFixture, PageScrollsWhenTheTextIsTaller) {
    Game().game_info.background_color = 0x80FFFF; // BGR: a light yellow
    Game().game_info.text = "{\\rtf1 short}";
    THelpForm form;
    const CBitmap32 short_page = form.Compose(200, 100, 50);
    ASSERT_EQ(short_page.width, 200);
    ASSERT_EQ(short_page.height, 100);
    EXPECT_EQ(PixelAt(short_page, 199, 99), 0xFFFF80u); // the background, no scroll bar
    EXPECT_EQ(PixelAt(short_page, 199, 0), 0xFFFF80u);

    std::string rtf = "{\\rtf1 ";
    for (int i = 0; i < 40; ++i)
        rtf += "line " + std::to_string(i) + "\\par ";
    Game().game_info.text = rtf + "}";
    const CBitmap32 top = form.Compose(200, 100, 0);
    const CBitmap32 end = form.Compose(200, 100, 1 << 20); // limited to the text's end
    // The bar's track at the right edge; the thumb at the top, then at the bottom.
    EXPECT_EQ(PixelAt(top, 199, 50), theme::ScrollTrack);
    EXPECT_EQ(PixelAt(top, 194, 2), theme::ScrollThumb);
    EXPECT_NE(PixelAt(top, 194, 97), theme::ScrollThumb);
    EXPECT_EQ(PixelAt(end, 194, 97), theme::ScrollThumb);
    EXPECT_NE(PixelAt(end, 194, 2), theme::ScrollThumb);
    EXPECT_NE(top.pixels, end.pixels);
}

// Shown on a display with the game going on: the window has the record's size and colour, takes the
// keys pressed on it out of the game's input, and closes on Escape between steps.
TEST_F(InfoFixture, ModelessWindowShownAndClosedByEscape) {
    if (!StartVideo()) GTEST_SKIP() << "no video system";
    GameInformation &info = Game().game_info;
    info.caption = "Modeless help";
    info.pause_game = false;
    info.width = 300, info.height = 200, info.left = 10, info.top = 20;
    info.background_color = 0x00FF00;
    info.text = "{\\rtf1\\fs40 Text}";
    const std::string shot = testing::TempDir() + "qx_info_window_" + std::to_string(getpid()) + ".bmp";
    setenv("QX_SCREENSHOT", shot.c_str(), 1);
    SetNonInteractive(false);
    HelpForm().Show();
    SetNonInteractive(true);
    ASSERT_TRUE(HelpForm().IsOpen());
    SaveScreenshotIfAsked();
    unsetenv("QX_SCREENSHOT");
    const std::string bytes = test::ReadText(shot);
    const std::unique_ptr<CBitmap32> frame = DecodeBmp(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    std::remove(shot.c_str());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 300);
    EXPECT_EQ(frame->height, 200);
    EXPECT_EQ(PixelAt(*frame, 299, 199), 0x00FF00u);
    bool text = false;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x)
            text = text || PixelAt(*frame, x, y) != 0x00FF00u;
    EXPECT_TRUE(text);

    uint32_t id = 0;
    for (uint32_t i = 1; i < 1000 && !id; ++i)
        if (SDL_Window *w = SDL_GetWindowFromID(i);
            w && std::strcmp(SDL_GetWindowTitle(w), "Modeless help") == 0)
            id = i;
    ASSERT_NE(id, 0u);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = id;
    e.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&e);
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN), 0); // not for the game
    EXPECT_TRUE(HelpForm().IsOpen());
    ProcessMessages();
    EXPECT_FALSE(HelpForm().IsOpen());
}

TEST(InfoGame, ShownWithoutAPlayerAndReplacedByLoadInfo) {
    test::TestFolder folder;
    {
        std::ofstream f(folder.path + "/page.rtf", std::ios::binary);
        f << "{\\rtf1\\ansi Caf\\'e9 \\b menu\\b0\\par second}";
    }
    GameData game;
    game.game_info.caption = "How to play";
    game.game_info.text = "{\\rtf1 Own text}";
    auto obj = std::make_unique<CObject>();
    obj->SetEvent(0, 0).actions.push_back(
        test::CodeAction("show_info() show_debug_message(string(load_info('nothing.rtf'))) show_info() "
                         "show_debug_message(string(load_info('page.rtf'))) show_info() game_end()"));
    game.objects.Add("obj", std::move(obj));
    auto room = std::make_unique<CRoom>();
    room->instances.push_back({0, 0, 0, 100001, ""});
    game.rooms.Add("room0", std::move(room));
    game.room_order = {0};

    const test::RunResult r = test::PlayGameData(folder.path, game);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0\n1\n");
    // Twice the game's own text (the missing file changed nothing), then the loaded page.
    const std::string own = "How to play\nOwn text\n";
    const size_t first = r.err.find(own);
    ASSERT_NE(first, std::string::npos) << r.err;
    EXPECT_NE(r.err.find(own, first + own.size()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("How to play\nCaf\xC3\xA9 menu\nsecond\n"), std::string::npos) << r.err;
}
