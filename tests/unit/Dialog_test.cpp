// The message box: its layout, keys, text conversion, composition and non-interactive answers.
#include "graphics/Bitmap_Class.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Window.h"
#include "services/Dialog_Message.h"

#include <gtest/gtest.h>

using namespace qx;

namespace {
uint32_t PixelAt(const CBitmap32 &f, int x, int y) {
    const uint8_t *p = &f.pixels[(size_t(y) * size_t(f.width) + size_t(x)) * 4];
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
MessageRequest Request(std::string text, std::string b1, std::string b2, std::string b3, bool input = false,
                       std::string def = {}) {
    MessageRequest r;
    r.text = std::move(text);
    r.buttons = {std::move(b1), std::move(b2), std::move(b3)};
    r.input = input;
    r.input_default = std::move(def);
    return r;
}
// Settings back to their defaults for each test.
struct MessageFixture : testing::Test {
    void SetUp() override { MessageOptions() = MessageSettings{}; }
    void TearDown() override { MessageOptions() = MessageSettings{}; }
};
} // namespace

TEST(MessageLayout, Table) {
    struct Case {
        int set_w, set_h;
        bool input;
        int bg_w, text_h, btn_w, btn_h, input_h;
        int client_w, client_h, b2_left, b3_left, button_top, input_top, label_w;
    };
    const Case cases[] = {
        // automatic size from the background's width and the parts' heights
        {0, 0, false, 320, 30, 80, 24, 20, 320, 102, 120, 216, 62, 26, 272},
        {0, 0, true, 320, 30, 80, 24, 20, 320, 138, 120, 216, 98, 62, 272},
        // a set size wins; values below 1 are automatic
        {400, 200, false, 320, 30, 80, 24, 20, 400, 200, 160, 296, 160, 124, 352},
        {-5, 0, false, 200, 14, 60, 30, 20, 200, 92, 70, 116, 46, 10, 152},
        {0, 300, true, 200, 14, 60, 30, 20, 200, 300, 70, 116, 254, 218, 152},
    };
    for (const Case &c : cases) {
        MessageSettings s;
        s.width = c.set_w;
        s.height = c.set_h;
        const MessageLayout l = LayoutMessage(s, Request("t", "a", "", "c", c.input), c.bg_w, c.text_h,
                                              c.btn_w, c.btn_h, c.input_h);
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(l.client_width, c.client_w);
        EXPECT_EQ(l.client_height, c.client_h);
        EXPECT_EQ(l.label.left, 24);
        EXPECT_EQ(l.label.top, 16);
        EXPECT_EQ(l.label.width, c.label_w);
        EXPECT_EQ(l.buttons[0].left, 24);
        EXPECT_EQ(l.buttons[1].left, c.b2_left);
        EXPECT_EQ(l.buttons[2].left, c.b3_left);
        for (const MessageRect &b : l.buttons) {
            EXPECT_EQ(b.top, c.button_top);
            EXPECT_EQ(b.top + b.height, l.client_height - 16);
        }
        EXPECT_TRUE(l.buttons[0].visible);
        EXPECT_FALSE(l.buttons[1].visible); // a button without text is hidden
        EXPECT_TRUE(l.buttons[2].visible);
        EXPECT_EQ(l.input.visible, c.input);
        EXPECT_EQ(l.input.left, 24);
        EXPECT_EQ(l.input.width, c.label_w);
        EXPECT_EQ(l.input.top, c.input_top);
        EXPECT_EQ(l.input.top + l.input.height, c.button_top - 16);
    }
}

TEST(MessageText, NumberSignsAndShortcuts) {
    EXPECT_EQ(MessageDisplayText("a#b"), "a\nb");
    EXPECT_EQ(MessageDisplayText("a\\#b"), "a#b");
    EXPECT_EQ(MessageDisplayText("#\\#\\"), "\n#\\");
    EXPECT_EQ(MessageDisplayText("x\r\ny\rz"), "x\ny\nz");
    EXPECT_EQ(MessageShortcut("&Retry"), 'R');
    EXPECT_EQ(MessageShortcut("&quit"), 'Q');
    EXPECT_EQ(MessageShortcut("Save && &exit"), 'E');
    EXPECT_EQ(MessageShortcut("OK"), 0);
    EXPECT_EQ(MessageShortcut("trailing&"), 0);
}

TEST(MessageKeys, Table) {
    const MessageRequest plain = Request("t", "&Retry", "", "&Quit");
    const MessageRequest input = Request("t", "", "OK", "", true, "x");
    const MessageRequest same = Request("t", "&Abc", "&apple", "");
    struct Case {
        const MessageRequest *r;
        MessageKey key;
        int want;
    };
    const Case cases[] = {
        {&plain, {MessageKey::Escape}, 0},
        {&plain, {MessageKey::Enter}, 1},
        {&plain, {MessageKey::Space}, 1},
        {&input, {MessageKey::Space}, -1}, // types a space into the field
        {&input, {MessageKey::Enter}, 1},
        {&input, {MessageKey::Escape}, 0},
        {&plain, {MessageKey::Char, 'q'}, 3},
        {&plain, {MessageKey::Char, 'R'}, 1},
        {&plain, {MessageKey::Char, 'x'}, -1},
        {&plain, {MessageKey::Control, 'Q'}, 3},
        {&plain, {MessageKey::Control, 'q'}, -1}, // key codes of letters are upper case
        {&plain, {MessageKey::Backspace}, -1},
        {&same, {MessageKey::Char, 'a'}, 1}, // buttons are tested in order
        {&input, {MessageKey::Char, 'o'}, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MessageKeyResult(*c.r, c.key), c.want) << "case " << (&c - cases);
}

TEST_F(MessageFixture, DefaultBoxComposedInSoftware) {
    TMessageForm form(Request("Hello there#second line", "", "OK", "", true, "abc"));
    const MessageLayout &l = form.Layout();
    ASSERT_EQ(form.Lines().size(), 2u);
    const CBitmap32 frame = form.Compose("abc", -1, false);
    ASSERT_EQ(frame.width, l.client_width);
    ASSERT_EQ(frame.height, l.client_height);
    EXPECT_EQ(l.client_width, 320);
    // the built-in background's rim and inside
    EXPECT_EQ(PixelAt(frame, 0, 0), 0x8494B4u);
    EXPECT_EQ(PixelAt(frame, 4, l.client_height / 2) & 0xFF000000u, 0u);
    // white text within the label's rectangle
    bool white = false;
    for (int y = l.label.top; y < l.label.top + l.label.height; ++y)
        for (int x = l.label.left; x < l.label.left + l.label.width; ++x)
            white |= PixelAt(frame, x, y) == 0xFFFFFFu;
    EXPECT_TRUE(white);
    // the input field in its colour 3947580 (0x3C3C3C), only button 2 drawn
    EXPECT_EQ(PixelAt(frame, l.input.left + 1, l.input.top + 1), 0x3C3C3Cu);
    const MessageRect &b2 = l.buttons[1];
    EXPECT_EQ(PixelAt(frame, b2.left + 2, b2.top + 2), 0x465474u);
    EXPECT_NE(PixelAt(frame, l.buttons[0].left + 2, l.buttons[0].top + 2), 0x465474u);
    // under the mouse and pressed the button changes picture
    EXPECT_EQ(PixelAt(form.Compose("abc", 1, false), b2.left + 2, b2.top + 2), 0x60729Cu);
    EXPECT_EQ(PixelAt(form.Compose("abc", 1, true), b2.left + 2, b2.top + 2), 0x283044u);
}

TEST_F(MessageFixture, SettingsChangeTheBox) {
    MessageSettings &s = MessageOptions();
    s.width = 500;
    s.height = 240;
    s.input_color = 0x0000FF; // red in game colours
    CBitmap32 bg(10, 10);
    for (size_t i = 0; i < bg.pixels.size(); i += 4)
        bg.pixels[i] = 200, bg.pixels[i + 1] = 10, bg.pixels[i + 2] = 20, bg.pixels[i + 3] = 255;
    s.background = bg;
    TMessageForm form(Request("x", "", "OK", "", true));
    const CBitmap32 frame = form.Compose("", -1, false);
    EXPECT_EQ(frame.width, 500);
    EXPECT_EQ(frame.height, 240);
    EXPECT_EQ(PixelAt(frame, 499, 239), 0x140AC8u); // the picture stretched over the client area
    const MessageLayout &l = form.Layout();
    EXPECT_EQ(PixelAt(frame, l.input.left + 1, l.input.top + 1), 0xFF0000u);
}

TEST_F(MessageFixture, NonInteractiveAnswersAsEnter) {
    SetNonInteractive(true);
    static int cleared = 0;
    cleared = 0;
    SetAfterDialogHook([] { ++cleared; });
    testing::internal::CaptureStderr();
    MessageAnswer a = ShowMessageBox(Request("Your name?", "", "OK", "", true, "player"));
    MessageAnswer q = ShowMessageBox(Request("a#b", "&Yes", "", "&No"));
    const std::string err = testing::internal::GetCapturedStderr();
    SetAfterDialogHook(nullptr);
    EXPECT_EQ(a.button, 1);
    EXPECT_EQ(a.text, "player");
    EXPECT_EQ(q.button, 1);
    EXPECT_EQ(cleared, 2); // input is cleared after every box
    EXPECT_NE(err.find("Your name?\n[player]\n<OK>"), std::string::npos) << err;
    EXPECT_NE(err.find("a\nb\n<Yes> <No>"), std::string::npos) << err;
}

TEST_F(MessageFixture, BoxNeverLargerThanTheScreen) {
    // a text of many lines and a huge set size: the box is cut to the screen, buttons at its bottom
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "line#";
    const std::pair<int, int> sizes[] = {{0, 0}, {1000000, 1000000}};
    for (auto [w, h] : sizes) {
        MessageOptions().width = w;
        MessageOptions().height = h;
        TMessageForm form(Request(w ? "short" : text, "", "OK", ""));
        const MessageLayout &l = form.Layout();
        int sw = 0, sh = 0;
        ScreenSize(sw, sh);
        EXPECT_LE(l.client_width, sw);
        EXPECT_LE(l.client_height, sh);
        EXPECT_EQ(l.buttons[1].top + l.buttons[1].height, l.client_height - 16);
        const CBitmap32 frame = form.Compose("", -1, false);
        EXPECT_EQ(frame.height, l.client_height);
    }
}
