// Input: the key mapping from SDL, typed characters in Windows-1252, the handler rules the events
// are built on, the dispatch of keyboard and mouse events to the objects that have them, the
// functions' results out of range, the variables' write rules, recorded input lines and replay
// files, and joysticks through SDL's virtual joystick.
#include "FunctionFixture.h"
#include "WorldFixture.h"
#include "code/Code_Exec.h"
#include "code/Code_Main.h"
#include "code/Variable_BuiltIn.h"
#include "platform/Platform_Input.h"
#include "platform/Platform_Window.h"
#include "world/Input_Main.h"
#include "world/Input_Record.h"
#include "world/Object_Main.h"
#include "world/Run_Main.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace qx {
namespace {

// Input state is shared by the whole process, so a key, mapping or joystick left by one test would
// show up in the next. The map is made the identity, each code k giving k, because the functions
// under test can change it.
void ResetInput() {
    ClearInput();
    for (int32_t k = 0; k < KeyCount; ++k)
        Input().KeyMap[size_t(k)] = k;
    Input().system_down.fill(false);
    Joystick(1) = RJoystick();
    Joystick(2) = RJoystick();
}

// The letter rows show which of the two SDL codes wins. A Latin keycode decides: the Q key with
// keycode a gives 65. When the keycode has no Windows letter, as with 0x3b1, the scancode decides,
// so the key in the Z position gives 90.
TEST(InputKeys, SdlKeysGiveTheirWindowsCodes) {
    struct Case {
        int scancode;
        int32_t keycode;
        // Num Lock matters for the keypad digits and the period: keypad 7 is 103 with it on and 36
        // with it off. Plus and divide keep 107 and 111 even with it off.
        bool numlock;
        int32_t code;
    } cases[] = {
        {SDL_SCANCODE_A, SDLK_a, false, 65},
        {SDL_SCANCODE_Q, SDLK_a, false, 65}, // a French layout's A sits on the Q key
        {SDL_SCANCODE_Z, 0x3b1, false, 90},  // a Greek letter: the key's place
        {SDL_SCANCODE_0, SDLK_0, false, 48},
        {SDL_SCANCODE_1, '&', false, 49}, // the digit row of a French layout
        {SDL_SCANCODE_F1, SDLK_F1, false, 112},
        {SDL_SCANCODE_F12, SDLK_F12, false, 123},
        {SDL_SCANCODE_F13, SDLK_F13, false, 124},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, false, 37},
        {SDL_SCANCODE_UP, SDLK_UP, false, 38},
        {SDL_SCANCODE_RIGHT, SDLK_RIGHT, false, 39},
        {SDL_SCANCODE_DOWN, SDLK_DOWN, false, 40},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, false, 13},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, true, 13},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false, 27},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, false, 8},
        {SDL_SCANCODE_SPACE, SDLK_SPACE, false, 32},
        {SDL_SCANCODE_KP_0, SDLK_KP_0, true, 96},
        {SDL_SCANCODE_KP_7, SDLK_KP_7, true, 103},
        {SDL_SCANCODE_KP_7, SDLK_KP_7, false, 36}, // Home with Num Lock off
        {SDL_SCANCODE_KP_5, SDLK_KP_5, false, 12},
        {SDL_SCANCODE_KP_0, SDLK_KP_0, false, 45},
        {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, true, 110},
        {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, false, 46},
        {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, false, 107},
        {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, false, 111},
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false, 160},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, false, 163},
        {SDL_SCANCODE_RALT, SDLK_RALT, false, 165},
        {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, false, 186},
        {SDL_SCANCODE_SLASH, SDLK_SLASH, false, 191},
        {SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, false, 222},
        {SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, true, 144},
        {SDL_SCANCODE_PAUSE, SDLK_PAUSE, false, 19},
        {SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, false, 44},
        {SDL_SCANCODE_INSERT, SDLK_INSERT, false, 45},
        {SDL_SCANCODE_DELETE, SDLK_DELETE, false, 46},
        {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, false, 34},
        {SDL_SCANCODE_LGUI, SDLK_LGUI, false, 91},
        {SDL_SCANCODE_MODE, SDLK_MODE, false, 0},
        {SDL_SCANCODE_UNKNOWN, SDLK_RIGHT, false, 39}, // a key the driver could not place
        {SDL_SCANCODE_UNKNOWN, SDLK_RETURN, false, 13},
        {SDL_SCANCODE_UNKNOWN, SDLK_KP_4, true, 100},
    };
    // The scancode's name is added to tell the rows apart on a failure. Rows with
    // SDL_SCANCODE_UNKNOWN have no name to print, so there the expected code is the clue.
    for (const Case &c : cases)
        EXPECT_EQ(WindowsKeyCode(c.scancode, c.keycode, c.numlock), c.code)
            << SDL_GetScancodeName(SDL_Scancode(c.scancode));
}

// Each side's press is reported as its own key and then as the plain vk_shift, so the second side
// repeats vk_shift down. Releasing the left side gives just vk_lshift, because the right one is
// still held; the release of the last side adds vk_shift up.
TEST(InputKeys, ModifierSidesAlsoHoldThePlainKeyUntilBothAreUp) {
    std::vector<RInputEvent> got;
    // The sink is a plain function pointer, so the lambda cannot capture the local vector and
    // reaches it through this static pointer.
    static std::vector<RInputEvent> *sink_target = nullptr;
    sink_target = &got;
    auto *const before = SetInputSink([](const RInputEvent &e) { sink_target->push_back(e); });
    auto key = [](Uint32 type, SDL_Scancode sc, SDL_Keycode kc) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = kc;
        HandleInputMessage(e);
    };
    key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT);
    key(SDL_KEYDOWN, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT);
    key(SDL_KEYUP, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT);
    key(SDL_KEYUP, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT);
    // Backspace yields two events from one key message: the key itself and the character 8, which
    // has no SDL text event sent for it here.
    key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
    std::vector<std::string> lines;
    // Events are compared as recorded lines, which covers kind and key together and makes a
    // failure readable. The step number 1 is just a filler.
    for (const RInputEvent &e : got)
        lines.push_back(FormatInputEvent(1, e));
    const std::vector<std::string> want = {
        "1 key_down vk_lshift", "1 key_down vk_shift",     "1 key_down vk_rshift",
        "1 key_down vk_shift",  "1 key_up vk_lshift",      "1 key_up vk_rshift",
        "1 key_up vk_shift",    "1 key_down vk_backspace", "1 char 8"};
    EXPECT_EQ(lines, want);
    // The old sink must return before the test ends, since the one set here writes to a local
    // vector that is about to be destroyed.
    SetInputSink(before);
}

// Input is UTF-8 and the result holds one byte per character. The two bytes C3 A9 become E9, and
// the three bytes E2 82 AC become 80. A character without a Windows-1252 code vanishes while its
// neighbours stay.
TEST(InputKeys, TypedTextBecomesWindows1252AndDropsWhatItCannotHold) {
    EXPECT_EQ(TypedCharacters("Hello"), "Hello");
    EXPECT_EQ(TypedCharacters("\xC3\xA9\xE2\x82\xAC"), "\xE9\x80"); // e acute, euro sign
    // The literal is split in two because a hex escape takes every hex digit that follows it:
    // written together, the b would be read as part of \xA5.
    EXPECT_EQ(TypedCharacters("a\xE6\x97\xA5"
                              "b"),
              "ab");                                      // a CJK character between
    EXPECT_EQ(TypedCharacters("\xF0\x9F\x98\x80!"), "!"); // an emoji
    EXPECT_EQ(TypedCharacters("\xC3"), "");               // cut short
}

// The reset runs before each test and again after it, so tests outside the fixture do not inherit
// keys or mappings from here.
class InputFunctions : public test::FunctionTest {
protected:
    void SetUp() override {
        FunctionTest::SetUp();
        ResetInput();
    }
    void TearDown() override { ResetInput(); }
};

// The two ends of a mapping are treated differently. A target of 300 is stored and read back, but
// a source of -5 has no slot, so that write is dropped and the lookup answers with the code it was
// given.
TEST_F(InputFunctions, KeysMappedOutsideTheCodesAreIgnored) {
    Call("keyboard_set_map", {RValue(37.0), RValue(300.0)});
    Call("keyboard_set_map", {RValue(-5.0), RValue(65.0)}); // ignored
    EXPECT_EQ(Real("keyboard_get_map", {RValue(37.0)}), 300);
    EXPECT_EQ(Real("keyboard_get_map", {RValue(300.0)}), 300);
    EXPECT_EQ(Real("keyboard_get_map", {RValue(-5.0)}), -5);
    // Key 37 now maps to 300, which is outside the codes, so the press leaves no trace: the last
    // key stays 0 and the check for code 1, any key, stays 0. After the map is unset, the same
    // press counts as 37.
    OnKeyDown(37);
    EXPECT_EQ(KeyboardLastKey, 0);
    EXPECT_EQ(Real("keyboard_check", {RValue(1.0)}), 0);
    Call("keyboard_unset_map");
    OnKeyDown(37);
    EXPECT_EQ(Real("keyboard_check", {RValue(37.0)}), 1);
    OnKeyDown(999); // outside the codes
    EXPECT_EQ(KeyboardLastKey, 37);
}

TEST_F(InputFunctions, ChecksOutsideTheirRangesAnswerZero) {
    // Code 0 asks whether nothing is held, which is why it answers 1 on a fresh state, while code
    // 1 asks for any key and answers 0. An absent joystick still has resting values: direction
    // 101, the centre of the numeric keypad's layout, and -1 for the pov.
    struct Case {
        const char *function;
        double arg, want;
    } cases[] = {
        {"keyboard_check", 0, 1},
        {"keyboard_check", 1, 0},
        {"keyboard_check", 256, 0},
        {"keyboard_check", -1, 0},
        {"keyboard_check_direct", 300, 0},
        {"mouse_check_button", 0, 1},
        {"mouse_check_button", -1, 0},
        {"mouse_check_button", 4, 0},
        {"mouse_check_button_pressed", 0, 1},
        {"joystick_exists", 1, 0},
        {"joystick_axes", 7, 0},
        {"joystick_direction", 1, 101},
        {"joystick_pov", 2, -1},
        {"joystick_xpos", 1, 0},
        {"joystick_has_pov", 1, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Real(c.function, {RValue(c.arg)}), c.want) << c.function << "(" << c.arg << ")";
    EXPECT_EQ(Real("joystick_check_button", {RValue(1.0), RValue(1.0)}), 0);
    EXPECT_EQ(Text("joystick_name", {RValue(1.0)}), "");
}

TEST_F(InputFunctions, CloseRequestHoldsEscapeAsTheCurrentAndLastKey) {
    // Key 27 is Escape. Code that polls keyboard_check sees the close request, while code that
    // waits for a fresh press does not, so the two checks must stay apart.
    OnCloseRequest();
    EXPECT_EQ(Real("keyboard_check", {RValue(27.0)}), 1);
    EXPECT_EQ(KeyboardLastKey, 27);
    EXPECT_EQ(Input().keyboard_key, 27);
    EXPECT_EQ(Real("keyboard_check_pressed", {RValue(27.0)}), 0); // held, not pressed
}

// The string is cut to 1024 before a character is handled, not after. Typing 1100 characters
// therefore ends at 1024 + 1 = 1025. Backspace cuts 1025 to 1024 first and then removes one, which
// leaves 1023.
TEST_F(InputFunctions, TypedStringKeeps1024CharactersBeforeEachNewOne) {
    for (int i = 0; i < 1100; ++i)
        OnCharTyped(uint8_t('a' + i % 26));
    EXPECT_EQ(Input().keyboard_string.size(), 1025u);
    OnCharTyped(8);
    EXPECT_EQ(Input().keyboard_string.size(), 1023u);
    OnCharTyped(13); // a control character is remembered but not typed
    EXPECT_EQ(Input().keyboard_string.size(), 1023u);
    EXPECT_EQ(Input().keyboard_lastchar, 13);
    Input().keyboard_string.clear();
    OnCharTyped(8); // nothing to remove
    EXPECT_EQ(Input().keyboard_string, "");
}

TEST_F(InputFunctions, VariablesKeepOnlyWritesInTheirRanges) {
    // The getters and setters are attached before the table is searched, as the assertions below
    // require them to be present in the entries found.
    AttachInputVariables();
    // Finds the entry by name, or gives null when there is none. The callers assert on the pointer
    // before using it, so a renamed variable fails the test instead of crashing it.
    auto var = [](const char *name) -> const RBuiltinVariable * {
        for (int32_t i = 0; i < BuiltinVariableTableSize; ++i)
            if (BuiltinVariableTable[i].name == name) return &BuiltinVariableTable[i];
        return nullptr;
    };
    struct Case {
        const char *name;
        RValue value;
        double want; // after writing over the value 2
    } cases[] = {
        {"keyboard_key", RValue(255.0), 255},   {"keyboard_key", RValue(256.0), 2},
        {"keyboard_key", RValue(-1.0), 2},      {"keyboard_lastkey", RValue(0.0), 0},
        {"keyboard_lastkey", RValue(300.0), 2}, {"mouse_button", RValue(0.0), 2},
        {"mouse_button", RValue(3.0), 3},       {"mouse_lastbutton", RValue(4.0), 2},
        {"mouse_lastbutton", RValue(1.0), 1},
    };
    for (const Case &c : cases) {
        const RBuiltinVariable *v = var(c.name);
        ASSERT_TRUE(v && v->getter && v->setter) << c.name;
        // Writing 2 first makes a refused write visible. For keyboard_key, 255 reads back as 255
        // but 256 leaves the 2 in place. Zero is not treated alike everywhere: keyboard_lastkey
        // takes it, mouse_button refuses it.
        ASSERT_TRUE(v->setter(nullptr, 0, RValue(2.0)));
        v->setter(nullptr, 0, c.value);
        RValue out;
        v->getter(nullptr, 0, out);
        EXPECT_EQ(out.real, c.want) << c.name << " := " << c.value.real;
    }
    const RBuiltinVariable *last = var("keyboard_lastchar");
    ASSERT_TRUE(last && last->setter);
    // A string write keeps its first character, so "xyz" stores "x". The empty string and the
    // number that follow must both leave that x alone, which the single read at the end checks for
    // the two together.
    last->setter(nullptr, 0, RValue("xyz"));
    last->setter(nullptr, 0, RValue(""));
    last->setter(nullptr, 0, RValue(65.0));
    RValue out;
    last->getter(nullptr, 0, out);
    EXPECT_EQ(out.str.str(), "x");
    const RBuiltinVariable *mx = var("mouse_x");
    ASSERT_TRUE(mx && mx->getter);
    // Having no setter is what marks mouse_x as read-only.
    EXPECT_FALSE(mx->setter);
}

TEST_F(InputFunctions, OwnKeysArriveWithTheNextMessagesAndNumLockToggles) {
    // Num Lock may be on or off when the test begins, so its state is read first, the test works
    // on the opposite, and the original is put back at the end.
    const bool was = Real("keyboard_get_numlock") != 0;
    Call("keyboard_set_numlock", {RValue(was ? 0.0 : 1.0)});
    Call("keyboard_key_press", {RValue(70.0)});
    EXPECT_EQ(Real("keyboard_check", {RValue(70.0)}), 0); // sent, not yet arrived
    Call("io_handle");
    EXPECT_EQ(Real("keyboard_check", {RValue(70.0)}), 1);
    EXPECT_EQ(Real("keyboard_check_direct", {RValue(70.0)}), 1);
    EXPECT_EQ(Real("keyboard_get_numlock") != 0, !was);
    // The release is still waiting when keyboard_clear is called. The direct check reading 0 shows
    // that the release did arrive, and the released check reading 0 shows that the clearing came
    // after it. With the order reversed, the released flag would survive the clear.
    Call("keyboard_key_release", {RValue(70.0)});
    Call("keyboard_clear", {RValue(70.0)}); // processes messages first, then clears
    EXPECT_EQ(Real("keyboard_check_released", {RValue(70.0)}), 0);
    EXPECT_EQ(Real("keyboard_check_direct", {RValue(70.0)}), 0);
    Call("keyboard_set_numlock", {RValue(was ? 1.0 : 0.0)});
    // The restored Num Lock state is also a sent key, so it takes effect once messages are
    // handled.
    Call("io_handle");
    EXPECT_EQ(Real("keyboard_get_numlock") != 0, was);
}

// Dispatch through the event lists: objects with the event, and only under the mouse for local ones.
class InputDispatch : public WorldFixture {
protected:
    void SetUp() override {
        WorldFixture::SetUp();
        ResetInput();
    }
    // Input and mouse tracking are put back while the world still exists; the world's own teardown
    // comes last.
    void TearDown() override {
        ResetInput();
        SetMouseTracking(false);
        WorldFixture::TearDown();
    }
    int32_t AddObject(const std::string &name) {
        return Game().objects.Add(name, std::make_unique<CObject>());
    }
    // Reads a global counter that event code has changed. A missing variable gives -1, which
    // cannot be mistaken for a counter still at 0.
    static double Global(const std::string &name) {
        RValue v;
        return GlobalVariables().GetValue(FindVariableId(name), 0, v) ? v.real : -1;
    }
};

// Event type 5 is a held key, with number 1 for any key and 0 for none, and type 9 is a key press.
// Two instances share the object, so each event that is raised adds 2 to its counter.
TEST_F(InputDispatch, KeysAbove128CountAsAnyKeyButRaiseNoEventOfTheirOwn) {
    const int32_t o = AddObject("obj");
    AddCode(o, 5, 1, "global.any += 1;");
    AddCode(o, 5, 0, "global.none += 1;");
    AddCode(o, 9, 65, "global.press_a += 1;");
    // Dispatch works from the event lists, so they are built after the last AddCode; an event
    // added later would not be in them.
    BuildEventObjects();
    ASSERT_TRUE(Instances().Add(100001, o, 0, 0));
    ASSERT_TRUE(Instances().Add(100002, o, 0, 0));
    // The event code uses +=, which needs a value to add to, so the counters are created at 0
    // before the first dispatch.
    GlobalVariables().SetValue(FindVariableId("any"), 0, RValue(0.0));
    GlobalVariables().SetValue(FindVariableId("none"), 0, RValue(0.0));
    GlobalVariables().SetValue(FindVariableId("press_a"), 0, RValue(0.0));
    DispatchKeyboard();
    EXPECT_EQ(Global("none"), 2);
    OnKeyDown(200);
    DispatchKeyboard();
    EXPECT_EQ(Global("any"), 2);
    // A is pressed, the step's input is cleared, and A is released and pressed again before a
    // single dispatch. The press event runs once in each instance, taking press_a from 0 to 2. The
    // any-key event also runs once per dispatch, not once per key, so any goes from 2 to 4.
    OnKeyDown(65);
    ClearStepInput();
    OnKeyUp(65);
    OnKeyDown(65);
    DispatchKeyboard();
    EXPECT_EQ(Global("press_a"), 2);
    EXPECT_EQ(Global("any"), 4);
}

TEST_F(InputDispatch, LocalButtonEventsReachOnlyInstancesUnderTheMouse) {
    auto s = std::make_unique<CSprite>();
    // The box edges are inclusive: a width of 10 spans pixels 0 to 9. The instance at x 100
    // therefore covers 100 to 109 and contains the mouse at 105, while the one at 0 ends at 9.
    s->width = s->height = 10;
    s->bbox_right = s->bbox_bottom = 9;
    s->images.resize(1);
    const int32_t spr = Game().sprites.Add("spr", std::move(s));
    const int32_t o = AddObject("obj");
    Game().objects.Get(o)->sprite_index = spr;
    // Adding x instead of 1 makes the sum tell which instance ran: 100 comes from the one at x
    // 100. The global event counts by 1, and its 2 shows that it reached both instances wherever
    // the mouse was.
    AddCode(o, 6, 4, "global.hits += x;");     // left pressed
    AddCode(o, 6, 53, "global.globals += 1;"); // global left pressed
    AddCode(o, 6, 10, "global.entered += x;");
    BuildEventObjects();
    Instances().Add(100001, o, 0, 0);
    Instances().Add(100002, o, 100, 0);
    for (const char *g : {"hits", "globals", "entered"})
        GlobalVariables().SetValue(FindVariableId(g), 0, RValue(0.0));
    // With tracking on, the mouse position is the one given to SetTrackedMouse, so the test does
    // not depend on a real pointer.
    SetMouseTracking(true);
    SetTrackedMouse(105, 5);
    OnMouseDown(1);
    DispatchMouse();
    EXPECT_EQ(Global("hits"), 100);
    EXPECT_EQ(Global("globals"), 2);
    EXPECT_EQ(Global("entered"), 100);
    ClearStepInput();
    DispatchMouse(); // the mouse stays: no second enter
    EXPECT_EQ(Global("entered"), 100);
}

// Recorded input lines.
TEST(InputRecord, LinesReadBackAsTheyWereWritten) {
    // Each line must be in exactly the form that FormatInputEvent writes, since the text is
    // compared after a round trip. Key 200 stays a number, a quote inside a name is escaped, and
    // the byte E9 is written as \xE9.
    const char *lines[] = {
        "12 key_down vk_left",
        "12 key_up A",
        "3 key_down 200",
        "4 char 8",
        "5 text \"a\"",
        "55 mouse_move 100 -20",
        "56 mouse_down left",
        "57 mouse_up middle",
        "58 wheel_up",
        "59 wheel_down",
        "60 close",
        "61 joy_add 1 6 12 1 \"Pad \\\"X\\\"\"",
        "70 joy_axis 1 x 65535",
        "71 joy_axis 2 v 0",
        "72 joy_button 1 32 down",
        "73 joy_button 2 1 up",
        "74 joy_hat 1 9000",
        "75 joy_hat 1 centred",
        "76 joy_remove 2",
        "77 text \"\\xE9\"",
    };
    for (const char *line : lines) {
        int64_t step = 0;
        std::vector<RInputEvent> events;
        std::string error;
        ASSERT_TRUE(ParseInputLine(line, step, events, error)) << line << ": " << error;
        ASSERT_EQ(events.size(), 1u) << line;
        EXPECT_EQ(FormatInputEvent(step, events[0]), line);
    }
    int64_t step = 0;
    std::vector<RInputEvent> events;
    std::string error;
    // One text line unfolds into one character event per letter. The accented letter takes two
    // bytes in the UTF-8 line but becomes the single code E9, so the text gives 5 events, not 6.
    ASSERT_TRUE(ParseInputLine("40 text \"H\xC3\xA9llo\"", step, events, error)) << error;
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[1].a, 0xE9);
    events.clear();
    // A comment line is a success without events, not an error. The step variable is reused from
    // the call above, so reading 0 shows that the parser resets it.
    ASSERT_TRUE(ParseInputLine("   # a comment", step, events, error));
    EXPECT_EQ(step, 0);
    EXPECT_TRUE(events.empty());
}

// The message is searched for as a part of the error, so the wording around it may change. Several
// rows sit one past a limit: key 256, axis value 65536, button 33 and hat angle 36000. Others give
// a known name of the wrong sort, such as c_red for a key.
TEST(InputRecord, MalformedLinesAreRefusedWithTheReason) {
    struct Case {
        const char *line, *message;
    } cases[] = {
        {"key_down vk_left", "step number"},
        {"0 key_down vk_left", "step number"},
        {"-3 close", "step number"},
        {"12", "no event"},
        {"12 key_press vk_left", "unknown event \"key_press\""},
        {"12 key_down vk_nosuchkey", "key_down: expects one key"},
        {"12 key_down vk_anykey vk_left", "key_down: expects one key"},
        {"12 key_down 256", "key_down: expects one key"},
        {"12 key_down c_red", "key_down: expects one key"},
        {"12 char 300", "char: expects"},
        {"12 text Hello", "text: expects one quoted text"},
        {"12 text \"Hello", "closing quote"},
        {"12 text \"\xE6\x97\xA5\"", "outside Windows-1252"},
        {"12 mouse_move 100", "mouse_move: expects x and y"},
        {"12 mouse_move 1e9 0", "mouse_move: expects x and y"},
        {"12 mouse_move 99999999999 0", "mouse_move: expects x and y"},
        {"12 mouse_down 4", "mouse_down: expects left"},
        {"12 wheel_up 3", "wheel_up: takes no arguments"},
        {"12 joy_axis 3 x 0", "joystick 1 or 2"},
        {"12 joy_axis 1 w 0", "an axis x, y"},
        {"12 joy_axis 1 x 65536", "an axis x, y"},
        {"12 joy_button 1 33 down", "button from 1 to 32"},
        {"12 joy_hat 1 36000", "hundredths"},
        {"12 joy_add 1 7 4 0 \"pad\"", "axes 0 to 6"},
    };
    for (const Case &c : cases) {
        int64_t step = 0;
        std::vector<RInputEvent> events;
        std::string error;
        EXPECT_FALSE(ParseInputLine(c.line, step, events, error)) << c.line;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.line << " gave: " << error;
    }
}

class InputReplay : public ::testing::Test {
protected:
    // The process id keeps test programs running at the same time in one directory from
    // overwriting each other's file.
    std::string path = "input_replay_" + std::to_string(getpid()) + ".txt";
    // The stream is a temporary that ends with the statement, so the text is flushed and closed
    // before StartReplay opens the path.
    void Write(const std::string &text) { std::ofstream(path) << text; }
    // Runs even when an assertion ends a test early, so no replay or recording stays active for
    // the next one. Both are stopped before the file is removed.
    void TearDown() override {
        StopReplay();
        StopRecording();
        std::remove(path.c_str());
    }
};

TEST_F(InputReplay, BadFilesNameTheFileAndLine) {
    struct Case {
        const char *text, *message;
    } cases[] = {
        {"# ok\n5 close\n4 close\n", ", line 3: step 4 comes after step 5"},
        {"1 key_down vk_left\n\n2 key_down vk_lefty\n", ", line 3: key_down: expects one key"},
        {"1 joy_axis 1 x 0\n", ", line 1: joystick 1 is not connected"},
        {"1 joy_add 1 2 2 0 \"p\"\n2 joy_remove 1\n3 joy_button 1 1 down\n",
         ", line 3: joystick 1 is not connected"},
    };
    for (const Case &c : cases) {
        Write(c.text);
        std::string error;
        EXPECT_FALSE(StartReplay(path, error)) << c.text;
        // Searching backwards from position 0 can match just at the start, so this tests that the
        // message begins with the file's name.
        EXPECT_EQ(error.rfind("Error in the input file " + path, 0), 0u) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_FALSE(Replaying());
    }
    std::string error;
    EXPECT_FALSE(StartReplay(path + ".missing", error));
    EXPECT_NE(error.find("Cannot read the input file"), std::string::npos);
}

// Each call hands out one event, and an event is due once its step has been reached. The two
// letters belong to step 2 but are asked for at step 3, and they are still delivered in order.
// NextReplayedEventNow ignores the step: it returns the mouse press of step 5 right after step 4
// had nothing.
TEST_F(InputReplay, EventsComeAtTheirStepsAndWaitsTakeTheNextOne) {
    Write("2 key_down vk_left\n2 text \"ab\"\n5 mouse_down right\n9 close\n");
    std::string error;
    ASSERT_TRUE(StartReplay(path, error)) << error;
    RInputEvent e;
    EXPECT_FALSE(NextReplayedEvent(1, e));
    ASSERT_TRUE(NextReplayedEvent(2, e));
    EXPECT_EQ(e.kind, InputEventKind::KeyDown);
    ASSERT_TRUE(NextReplayedEvent(3, e));
    EXPECT_EQ(e.a, 'a');
    ASSERT_TRUE(NextReplayedEvent(3, e));
    EXPECT_EQ(e.a, 'b');
    EXPECT_FALSE(NextReplayedEvent(4, e));
    ASSERT_TRUE(NextReplayedEventNow(e));
    EXPECT_EQ(e.kind, InputEventKind::MouseDown);
    ASSERT_TRUE(NextReplayedEvent(9, e));
    EXPECT_EQ(e.kind, InputEventKind::Close);
    EXPECT_FALSE(NextReplayedEventNow(e));
}

// Typed characters in a row are joined into one text line as long as the step stays the same. H
// and E9 share step 1, so they make one line; i starts another at step 2; and character 8 cannot
// be part of a text, so it gets its own char line.
TEST_F(InputReplay, RecordedFileReplaysTheSameEvents) {
    std::string error;
    ASSERT_TRUE(StartRecording(path, error)) << error;
    auto ev = [](InputEventKind kind, int32_t a, int32_t b = 0) {
        RInputEvent e;
        e.kind = kind;
        e.a = a;
        e.b = b;
        return e;
    };
    const std::vector<std::pair<int64_t, RInputEvent>> sent = {
        {1, ev(InputEventKind::KeyDown, 37)}, {1, ev(InputEventKind::Char, 'H')},
        {1, ev(InputEventKind::Char, 0xE9)},  {2, ev(InputEventKind::Char, 'i')},
        {2, ev(InputEventKind::Char, 8)},     {3, ev(InputEventKind::MouseMove, 5, 6)},
    };
    for (const auto &[step, e] : sent)
        RecordInputEvent(step, e);
    // Recording is stopped before the file is read, so the last lines have been written out.
    StopRecording();
    std::ifstream in(path);
    // The extra brackets around the first iterator keep the compiler from reading this line as a
    // function declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("1 text \"H\\xE9\"\n2 text \"i\"\n2 char 8\n"), std::string::npos) << text;
    ASSERT_TRUE(StartReplay(path, error)) << error;
    for (const auto &[step, want] : sent) {
        RInputEvent got;
        ASSERT_TRUE(NextReplayedEvent(step, got));
        EXPECT_EQ(FormatInputEvent(step, got), FormatInputEvent(step, want));
    }
}

// Joysticks through SDL's virtual device: no hardware needed.
TEST(InputJoystick, VirtualDeviceIsReadComesAndGoes) {
    ResetInput();
    static std::vector<RInputEvent> seen;
    seen.clear();
    // The sink set here takes the place of the usual one, so it must pass each event on to
    // ApplyInputEvent itself. Without that the joystick state would never change and the functions
    // below would see nothing.
    auto *const before = SetInputSink([](const RInputEvent &e) {
        seen.push_back(e);
        ApplyInputEvent(e);
    });
    StartInputDevices();
    ASSERT_TRUE(SDL_WasInit(SDL_INIT_JOYSTICK));
    // SDL's joystick part has to be running before a virtual device can be attached, hence the
    // check above. The device has 4 axes, 10 buttons and 1 hat, the counts that the functions must
    // report.
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 4, 10, 1);
    ASSERT_GE(index, 0) << SDL_GetError();
    // The test needs its own handle, because the SDL calls that move the virtual controls take an
    // open joystick.
    SDL_Joystick *j = SDL_JoystickOpen(index);
    ASSERT_TRUE(j);
    ProcessMessages();
    // Calls a function by name through its handler, with no instances, as the InputFunctions
    // fixture is not available here. The arguments are copied into a fixed array, so there may be
    // at most MaxFunctionArguments of them.
    auto real = [](const char *f, std::vector<RValue> args) {
        const RFunction &fn = GetFunction(FindFunction(f));
        RValue a[MaxFunctionArguments], r;
        for (size_t i = 0; i < args.size(); ++i)
            a[i] = args[i];
        fn.handler(nullptr, nullptr, int(args.size()), r, a);
        return r;
    };
    EXPECT_EQ(real("joystick_exists", {RValue(1.0)}).real, 1);
    EXPECT_EQ(real("joystick_exists", {RValue(7.0)}).real, 1); // every id but 2 is the first
    EXPECT_EQ(real("joystick_exists", {RValue(2.0)}).real, 0);
    EXPECT_EQ(real("joystick_axes", {RValue(1.0)}).real, 4);
    EXPECT_EQ(real("joystick_buttons", {RValue(1.0)}).real, 10);
    EXPECT_EQ(real("joystick_has_pov", {RValue(1.0)}).real, 1);
    EXPECT_FALSE(real("joystick_name", {RValue(1.0)}).str.str().empty());
    EXPECT_EQ(real("joystick_pov", {RValue(1.0)}).real, -1); // centred

    // SDL's signed axis range is shifted to 0 to 65535: -32768 becomes 0 and 32767 becomes 65535.
    // The position is that value / 32767 - 1, so the low end is exactly -1 and the high end lands
    // just above 1.
    SDL_JoystickSetVirtualAxis(j, 0, -32768);
    SDL_JoystickSetVirtualAxis(j, 1, 32767);
    SDL_JoystickSetVirtualButton(j, 2, 1);
    SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_RIGHT);
    // The new values reach the program in two steps: SDL_JoystickUpdate turns them into SDL
    // events, then ProcessMessages handles those.
    SDL_JoystickUpdate();
    ProcessMessages();
    EXPECT_EQ(Joystick(1).axis[0], 0);
    EXPECT_EQ(Joystick(1).axis[1], 65535);
    EXPECT_NEAR(real("joystick_xpos", {RValue(1.0)}).real, -1, 1e-9);
    EXPECT_NEAR(real("joystick_ypos", {RValue(1.0)}).real, 65535 / 32767.0 - 1, 1e-9);
    EXPECT_EQ(real("joystick_direction", {RValue(1.0)}).real, 97); // down-left
    // SDL counts buttons from 0 and the functions count from 1, so SDL's button 2 is button 3
    // here, and button 2 must still read as up.
    EXPECT_EQ(real("joystick_check_button", {RValue(1.0), RValue(3.0)}).real, 1);
    EXPECT_EQ(real("joystick_check_button", {RValue(1.0), RValue(2.0)}).real, 0);
    EXPECT_EQ(real("joystick_pov", {RValue(1.0)}).real, 90);

    // The handle is closed before the device goes away. The removal is seen only after messages
    // are processed, and it must be the last event recorded.
    SDL_JoystickClose(j);
    SDL_JoystickDetachVirtual(index);
    ProcessMessages();
    EXPECT_EQ(real("joystick_exists", {RValue(1.0)}).real, 0);
    EXPECT_EQ(seen.back().kind, InputEventKind::JoyRemove);
    StopInputDevices();
    SetInputSink(before);
    ResetInput();
}

} // namespace
} // namespace qx
