// The debug window: its value and line formats, watches, executed code, the room speed, the
// information windows and the window itself drawn under the offscreen driver.
#include "WorldFixture.h"
#include "code/Code_Function.h"
#include "code/Function_Debug.h"
#include "graphics/Bitmap_Class.h"
#include "platform/Platform_ImGui.h"
#include "platform/Platform_Theme.h"
#include "platform/Platform_Window.h"
#include "services/Debug_Format.h"
#include "services/Debug_Main.h"
#include "services/Debug_Window.h"
#include "world/Room_Main.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace qx {
namespace {

// The expected texts have no decimals for a whole number and otherwise an even count from two to
// ten, which is why 0.125 shows as 0.1250. Rounding noise disappears, as in 0.1 + 0.2 and
// -7.0000000000001, negative zero loses its sign, and 1e15 is written without an exponent.
TEST(DebugFormat, Values) {
    struct Case {
        RValue value;
        const char *shown;
    };
    const Case cases[] = {
        {RValue(1.0 / 3.0), "0.3333333333"},
        {RValue(2.5), "2.50"},
        {RValue(7.0), "7"},
        {RValue(-7.0000000000001), "-7"},
        {RValue(0.1 + 0.2), "0.30"},
        {RValue(0.125), "0.1250"},
        {RValue(-2.5), "-2.50"},
        {RValue(0.000125), "0.000125"},
        {RValue(1e-7), "0.00000010"},
        {RValue(100.0 / 3.0), "33.3333333300"}, // ten significant digits, ten decimals
        {RValue(-0.0), "0"},
        {RValue(1e15), "1000000000000000"},
        {RValue("text"), "text"},
        {RValue(""), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DebugFormatValue(c.value), c.shown) << c.value.real;
}

TEST(DebugFormat, Lines) {
    // The name and its colon are padded to 20 columns, so "x:" gets 18 spaces and
    // "path_orientation:" gets 3.
    EXPECT_EQ(DebugLine("x", RValue(3.0)), "x:                  3\n");
    EXPECT_EQ(DebugLine("path_orientation", RValue(2.5)), "path_orientation:   2.50\n");
    // This name has 22 characters, past the value column. It is neither cut nor followed by a
    // space.
    EXPECT_EQ(DebugLine("a_name_of_twenty_chars", RValue(1.0)), "a_name_of_twenty_chars:1\n");
    // Zero characters are dropped.
    EXPECT_EQ(DebugLine("s", RValue(std::string("a\0b", 3))), "s:                  ab\n");
}

// Fixture for tests of the debug form. DebugForm() hands out one shared form, so it is reset both
// before and after each test to keep watches and windows from leaking into the next.
class Debug : public WorldFixture {
protected:
    void SetUp() override {
        WorldFixture::SetUp();
        DebugForm().Reset();
        // Refresh computes nothing for a form that is not visible, so without this the watch and
        // window texts would stay as they were.
        DebugForm().visible = true;
    }
    void TearDown() override {
        DebugForm().Reset();
        WorldFixture::TearDown();
    }
    int32_t AddObject(const std::string &name) {
        return Game().objects.Add(name, std::make_unique<CObject>());
    }
    // Gives -12345 for a variable that is not set, so a missing global cannot pass for a 0 or
    // another expected value.
    static double Global(const std::string &name) {
        RValue v;
        return GlobalVariables().GetValue(FindVariableId(name), 0, v) ? v.real : -12345;
    }
};

TEST_F(Debug, WatchesShowValuesOrCompileError) {
    TDebugForm &form = DebugForm();
    form.WatchAdd("1/3");
    form.WatchAdd("");
    form.WatchAdd("2.5 +");
    form.WatchAdd("global.speed_watch * 2");
    // The empty expression was not added, while the one that does not compile was kept and will
    // show its error as the value.
    ASSERT_EQ(form.watches.size(), 3u);
    // The variable gets its value only after the watch on it was added; Refresh evaluates again
    // and finds 3.5 * 2 = 7.
    GlobalVariables().SetValue(FindVariableId("speed_watch"), 0, RValue(3.5));
    form.Refresh();
    EXPECT_EQ(form.watches[0].value, "0.3333333333");
    EXPECT_EQ(form.watches[1].value, DebugCompileError);
    EXPECT_EQ(form.watches[2].value, "7");

    // A change computes the value at once: it is checked below with no Refresh between. An index
    // equal to the number of watches appends a new one.
    form.WatchChange(1, "'abc'");
    form.WatchChange(3, "7"); // the empty last row adds
    EXPECT_EQ(form.watches[1].value, "abc");
    EXPECT_EQ(form.watches[3].value, "7");
    // Three watches are left after this, at 0 to 2, so index 3 in the next call is the empty row
    // and must be ignored.
    form.WatchDelete(0);
    form.WatchDelete(3); // the empty last row is not a watch
    ASSERT_EQ(form.watches.size(), 3u);
    EXPECT_EQ(form.watches[0].expression, "'abc'");

    // Saved one per line, loaded appended.
    const std::string path = testing::TempDir() + "qx_watches_" + std::to_string(::getpid()) + ".txt";
    ASSERT_TRUE(form.WatchSave(path));
    form.WatchClear();
    EXPECT_TRUE(form.watches.empty());
    ASSERT_TRUE(form.WatchLoad(path));
    ASSERT_TRUE(form.WatchLoad(path));
    // Three watches loaded twice. Index 4 is the second copy of the global.speed_watch expression,
    // which already has its value 7 without a Refresh.
    ASSERT_EQ(form.watches.size(), 6u);
    EXPECT_EQ(form.watches[5].expression, "7");
    EXPECT_EQ(form.watches[4].value, "7");
    std::remove(path.c_str());
    EXPECT_FALSE(form.WatchLoad(path));
    // Nothing is computed while the window is not on screen.
    form.visible = false;
    // A marker that no evaluation of 'abc' would give, so any recomputation would show.
    form.watches[0].value = "old";
    form.Refresh();
    EXPECT_EQ(form.watches[0].value, "old");
}

TEST_F(Debug, ExecuteCodeRunsOrReportsCompileError) {
    TDebugForm &form = DebugForm();
    EXPECT_TRUE(form.ExecuteCode("global.ran = 5; x = 3"));
    EXPECT_EQ(Global("ran"), 5.0);
    EXPECT_FALSE(form.ExecuteCode("global.ran = "));
    // The text that failed to compile is kept, and the global error flag is left clear, so a
    // typing mistake here does not count as an error of the game.
    EXPECT_EQ(form.last_code, "global.ran = ");
    EXPECT_FALSE(CodeErrorFlag);
}

TEST_F(Debug, SetSpeedTakesOnlyIntegers) {
    CRoom &room = CurrentRoomSettings();
    room.speed = 30;
    struct Case {
        const char *answer;
        bool taken;
        int32_t speed;
    };
    // The rows depend on their order, since a refused answer must leave the speed of the last
    // accepted one: the 60 set by " 60 " stays until "+20". Spaces around the number and a plus
    // sign are accepted; 99999999999 is refused because it does not fit 32 bits.
    const Case cases[] = {{"45", true, 45},   {" 60 ", true, 60}, {"12.5", false, 60},
                          {"abc", false, 60}, {"", false, 60},    {"99999999999", false, 60},
                          {"+20", true, 20}};
    for (const Case &c : cases) {
        EXPECT_EQ(TDebugForm::SetSpeed(c.answer), c.taken) << c.answer;
        EXPECT_EQ(room.speed, c.speed) << c.answer;
    }
    room.speed = 30;
}

TEST_F(Debug, LocalVariablesWindows) {
    TDebugForm &form = DebugForm();
    const int32_t ball = AddObject("obj_ball");
    AddObject("obj_wall");
    CInstance *inst = Instances().Add(100007, ball, 12, 34);
    inst->variables.SetValue(FindVariableId("lives_left"), 0, RValue(2.5));

    // ShowLocal takes an instance id or an object name and returns the index of the window. A
    // window opens even when nothing matches.
    const int by_id = form.ShowLocal("100007");
    const int by_name = form.ShowLocal("obj_ball");
    const int none = form.ShowLocal("obj_wall");
    ASSERT_EQ(by_id, 0);
    ASSERT_EQ(by_name, 1);
    ASSERT_EQ(none, 2);
    EXPECT_EQ(form.locals[0].form.title, "Local Variables for 100007");
    // The id and the object name lead to the same instance, so the texts are equal.
    EXPECT_EQ(form.locals[0].form.text, form.locals[1].form.text);
    const std::string &text = form.locals[0].form.text;
    // rfind with position 0 can match only at the start, so this checks that the text begins with
    // x and y.
    EXPECT_EQ(text.rfind(DebugLine("x", RValue(12.0)) + DebugLine("y", RValue(34.0)), 0), 0u);
    EXPECT_NE(text.find(DebugLine("id", RValue(100007.0))), std::string::npos);
    // A rule line directly before a name shows that the name opens a new section. Variables set by
    // the game, such as lives_left, come in a section of their own.
    EXPECT_NE(text.find(DebugRule(32) + DebugLine("path_index", RValue(-1.0))), std::string::npos);
    EXPECT_NE(text.find(DebugRule(32) + DebugLine("lives_left", RValue(2.5))), std::string::npos);
    EXPECT_EQ(form.locals[2].form.text, "NO SUCH INSTANCE EXISTS\n");
    // The instance goes: its windows say so at the next refresh.
    inst->deleted = true;
    form.Refresh();
    EXPECT_EQ(form.locals[0].form.text, "NO SUCH INSTANCE EXISTS\n");

    // At most 100 windows; a closed one is reused first.
    for (int i = 3; i < MaxLocalWindows; ++i)
        EXPECT_EQ(form.ShowLocal("obj_wall"), i);
    // Windows 0 to 99 are all shown now, so the request is refused with -1.
    EXPECT_EQ(form.ShowLocal("obj_wall"), -1);
    // Clearing the shown flag is what frees a slot; the next request takes index 5 rather than
    // failing.
    form.locals[5].form.shown = false;
    EXPECT_EQ(form.ShowLocal("100007"), 5);
}

TEST_F(Debug, GlobalAndInstanceWindowsAndStatus) {
    TDebugForm &form = DebugForm();
    const int32_t ball = AddObject("obj_ball");
    Instances().Add(100001, ball, 0, 0);
    // Marked as deleted at once, so it must be missing from both the count in the status panel and
    // the list.
    Instances().Add(100002, ball, 50, 50)->deleted = true;
    GlobalVariables().SetValue(FindVariableId("level_name"), 0, RValue("cave"));
    form.global.shown = true;
    form.instances.shown = true;
    form.Refresh();
    EXPECT_EQ(form.panels[1], "1 inst");
    // The frame rate varies from run to run, so only the ending is compared.
    EXPECT_EQ(form.panels[0].substr(form.panels[0].size() - 4), " fps");
    EXPECT_EQ(form.panels[2].rfind("mouse id: ", 0), 0u);
    EXPECT_EQ(form.instances.text, "   Id     Object Name    Sprite Name\n" + DebugRule(36) +
                                       "100001       obj_ball               \n");
    const std::string &g = form.global.text;
    EXPECT_EQ(g.rfind("mouse_x:", 0), 0u);
    const size_t rule1 = g.find(DebugRule(32));
    ASSERT_NE(rule1, std::string::npos);
    // The rule is 32 characters and a line break, so the next section starts 33 characters after
    // it.
    EXPECT_EQ(g.compare(rule1 + 33, 6, "score:"), 0);
    EXPECT_NE(g.find(DebugLine("level_name", RValue("cave"))), std::string::npos);
    // Compares the end of the text: variables set by the game come after the built-in ones.
    EXPECT_EQ(g.substr(g.size() - DebugLine("level_name", RValue("cave")).size()),
              DebugLine("level_name", RValue("cave")));
}

TEST_F(Debug, MessagesAreCollectedWhileHidden) {
    DebugMessages().clear();
    // The handler is found by name and called directly with no instances, so no script has to be
    // compiled.
    const RFunction &f = GetFunction(FindFunction("show_debug_message"));
    RValue result, args[MaxFunctionArguments];
    args[0] = RValue("first");
    f.handler(nullptr, nullptr, 1, result, args);
    args[0] = RValue("second");
    f.handler(nullptr, nullptr, 1, result, args);
    EXPECT_FALSE(DebugForm().messages.shown);
    // Each message is followed by an empty line, and messages are kept although their window is
    // not shown.
    EXPECT_EQ(TDebugForm::MessagesText(), "first\n\nsecond\n\n");
    DebugMessages().clear();
}

TEST_F(Debug, RunControlsFollowTheLoop) {
    struct Case {
        bool running, paused, run, pause, restart;
    };
    // Run is offered only for a paused game and Pause only for one that is going on, while Restart
    // needs just a running game. With no game running, all three are off.
    const Case cases[] = {{false, false, false, false, false},
                          {true, false, false, true, true},
                          {true, true, true, false, true}};
    for (const Case &c : cases) {
        Running = c.running;
        Paused = c.paused;
        EXPECT_EQ(TDebugForm::CanRun(), c.run);
        EXPECT_EQ(TDebugForm::CanPause(), c.pause);
        EXPECT_EQ(TDebugForm::CanRestart(), c.restart);
    }
    // Restart of a running game asks the loop for it.
    Running = true;
    Paused = false;
    TDebugForm::Restart();
    // Restart does not restart anything itself; it leaves the request -200 in NewRoom for the loop
    // to act on.
    EXPECT_EQ(NewRoom, -200);
    // Running and NewRoom are globals, so they are put back lest a later test sees a running game
    // with a pending restart.
    Running = false;
    NewRoom = -1;
}

// The run controls act on the loop as the window performs them; Run and Step wait for a frame that
// is not inside a step.
TEST_F(Debug, RunControlsActThroughTheWindow) {
    ASSERT_TRUE(StartVideo());
    ASSERT_TRUE(OpenDebugWindow());
    Game().DebugEnabled = true; // each step refreshes the window again
    Running = true;
    Paused = false;
    // Choosing an action only records it; ServeDebugWindow carries it out. Its argument is true
    // for a frame that is not inside a step. Pause does not wait for that.
    ChooseDebugAction(DebugAction::Pause);
    ServeDebugWindow(false);
    EXPECT_TRUE(Paused);
    const int32_t frame = cursor_frame;
    ChooseDebugAction(DebugAction::Step);
    ServeDebugWindow(false);
    // The step was held back, not dropped: the next call performs it without the action being
    // chosen again.
    EXPECT_EQ(cursor_frame, frame);
    ServeDebugWindow(true);
    // cursor_frame serves as a step counter here. Exactly one step ran, and the game is still
    // paused after it.
    EXPECT_EQ(cursor_frame, frame + 1);
    EXPECT_TRUE(Paused);
    // Stop also acts inside a step, and it clears Paused as well, so the next game does not begin
    // paused.
    ChooseDebugAction(DebugAction::Stop);
    ServeDebugWindow(false);
    EXPECT_FALSE(Running);
    EXPECT_FALSE(Paused);
    CloseDebugWindow();
}

// The window drawn under the offscreen driver: it has the form's size and shows its widgets.
TEST_F(Debug, WindowScreenshot) {
    ASSERT_TRUE(StartVideo());
    DebugForm().WatchAdd("1/3");
    ASSERT_TRUE(OpenDebugWindow());
    ImGuiWindow *w = DebugWindow();
    ASSERT_NE(w, nullptr);
    // Set before the frames are drawn, so that ReadShown has one to return.
    w->KeepFrames(true);
    ServeDebugWindow(false);
    ServeDebugWindow(false);
    std::vector<uint8_t> bgra;
    int width = 0, height = 0;
    ASSERT_TRUE(w->ReadShown(bgra, width, height));
    EXPECT_GE(width, 260);
    EXPECT_GE(height, 400);
    // Light text on the player's window face: both kinds of pixels are present.
    size_t face = 0, light = 0;
    // Four bytes a pixel, in the order blue, green, red, alpha. They are put together as 0xRRGGBB
    // to compare with the theme colour, and alpha is ignored. A light pixel is one whose three
    // channels average above 200.
    for (size_t i = 0; i + 3 < bgra.size(); i += 4) {
        const uint32_t c = uint32_t(bgra[i + 2]) << 16 | uint32_t(bgra[i + 1]) << 8 | bgra[i];
        face += c == theme::Window;
        light += (bgra[i] + bgra[i + 1] + bgra[i + 2]) / 3 > 200;
    }
    // A quarter of the byte count is the number of pixels, so more than an eighth of them must
    // have the face colour. At 260 by 400 that is 13,000 of 104,000.
    EXPECT_GT(face, bgra.size() / 4 / 8);
    EXPECT_GT(light, 200u);
    CBitmap32 shot(width, height);
    shot.pixels = bgra;
    const std::vector<uint8_t> bmp = EncodeBmp(shot);
    // The picture is left in the temporary directory for a person to look at; the test does not
    // read it back.
    std::ofstream(testing::TempDir() + "qx_debug_window.bmp", std::ios::binary)
        .write(reinterpret_cast<const char *>(bmp.data()), std::streamsize(bmp.size()));
    CloseDebugWindow();
    // Closing must also clear the pointer that DebugWindow() returns, so w is not used after this.
    EXPECT_EQ(DebugWindow(), nullptr);
}

} // namespace
} // namespace qx
