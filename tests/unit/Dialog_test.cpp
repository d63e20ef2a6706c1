// The message box: its layout, keys, text field, focus, text conversion, composition and
// non-interactive answers.
#include "graphics/Bitmap_Class.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Theme.h"
#include "platform/Platform_Window.h"
#include "services/Dialog_Message.h"

#include "PictureCompare.h"

#include <gtest/gtest.h>

using namespace qx;

namespace {
// Pixels are stored four bytes each in the order blue, green, red, alpha, row after row from the
// top. The result is 0xRRGGBB without the alpha, so it compares directly with the theme's colours.
// Nothing checks x and y; the caller keeps them inside the picture.
uint32_t PixelAt(const CBitmap32 &f, int x, int y) {
    const uint8_t *p = &f.pixels[(size_t(y) * size_t(f.width) + size_t(x)) * 4];
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
// The three strings fill the box's fixed button places from left to right, and an empty one leaves
// its place hidden. Answers count these places from 1, so a lone OK in the middle is button 2. The
// number flag has no parameter; a caller that needs it sets it on the result.
MessageRequest Request(std::string text, std::string b1, std::string b2, std::string b3, bool input = false,
                       std::string def = {}) {
    MessageRequest r;
    r.text = std::move(text);
    r.buttons = {std::move(b1), std::move(b2), std::move(b3)};
    r.input = input;
    r.input_default = std::move(def);
    return r;
}
// Shorthands for the events a box receives.
ModalEvent Key(ModalEvent::Kind kind, bool shift = false) {
    // Fields not set here keep the defaults of ModalEvent. A key made this way carries no text,
    // which is why the tables pair the Space key with a separate Typed(" ").
    ModalEvent e;
    e.kind = kind;
    e.shift = shift;
    return e;
}
ModalEvent Typed(std::string text) {
    ModalEvent e;
    e.kind = ModalEvent::Text;
    e.text = std::move(text);
    return e;
}
ModalEvent Control(char letter) {
    // The letter has to be upper case, because it stands for a key code and not for a typed
    // character.
    ModalEvent e;
    e.kind = ModalEvent::KeyCode;
    e.control = true;
    e.code = letter;
    return e;
}
// Settings back to their defaults for each test.
struct MessageFixture : testing::Test {
    // MessageOptions() is shared by the whole process. Resetting it before a test gives a known
    // start, and resetting it afterwards keeps a changed size or background out of later tests,
    // including those that do not use this fixture.
    void SetUp() override { MessageOptions() = MessageSettings{}; }
    void TearDown() override { MessageOptions() = MessageSettings{}; }
};
} // namespace

// The parts' sizes are passed in as plain numbers, so this arithmetic depends on no font or theme.
// The margins are 24 at the sides, 16 at top and bottom and 16 between the parts.
TEST(MessageLayout, Table) {
    struct Case {
        int set_w, set_h;
        bool input;
        int bg_w, text_h, btn_w, btn_h, input_h;
        int client_w, client_h, b2_left, b3_left, button_top, input_top, label_w;
    };
    // First row: height 16+30+16+24+16 = 102, button top 102-16-24 = 62, middle button (320-80)/2
    // = 120, right button 320-24-80 = 216, label 320-2*24 = 272. An input field adds its 20 and
    // another gap of 16, giving 138. With a set height the buttons hang from the bottom edge:
    // 300-16-30 = 254 in the last row.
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
        // The row's index is added to each failure below. It comes from pointer subtraction, so
        // the loop has to take the row by reference and not as a copy.
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(l.client_width, c.client_w);
        EXPECT_EQ(l.client_height, c.client_h);
        EXPECT_EQ(l.label.left, 24);
        EXPECT_EQ(l.label.top, 16);
        EXPECT_EQ(l.label.width, c.label_w);
        EXPECT_EQ(l.buttons[0].left, 24);
        EXPECT_EQ(l.buttons[1].left, c.b2_left);
        EXPECT_EQ(l.buttons[2].left, c.b3_left);
        // All three rectangles are checked, the hidden second one too: a button without text still
        // has its place, and the others do not move up to fill it.
        for (const MessageRect &b : l.buttons) {
            EXPECT_EQ(b.top, c.button_top);
            EXPECT_EQ(b.top + b.height, l.client_height - 16);
        }
        EXPECT_TRUE(l.buttons[0].visible);
        EXPECT_FALSE(l.buttons[1].visible); // a button without text is hidden
        EXPECT_TRUE(l.buttons[2].visible);
        // The field's rectangle is worked out whether or not the box has a field; only its visible
        // flag differs. In the first row it would start at 62-16-20 = 26, which lies over the
        // label.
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
    // The doubled ampersand is a literal one and has to be skipped as a pair. Otherwise its second
    // half would mark the space behind it and the E would not be found.
    EXPECT_EQ(MessageShortcut("Save && &exit"), 'E');
    // Zero means no shortcut. Unlike the menus, which hand out free letters, a message button gets
    // a shortcut only from its mark.
    EXPECT_EQ(MessageShortcut("OK"), 0);
    EXPECT_EQ(MessageShortcut("trailing&"), 0);
}

TEST(MessageKeys, Table) {
    const MessageRequest plain = Request("t", "&Retry", "", "&Quit");
    // Only the middle place has a button here, yet Enter answers 1 in the table below: the answer
    // is fixed by the key and does not look for the first visible button.
    const MessageRequest input = Request("t", "", "OK", "", true, "x");
    const MessageRequest same = Request("t", "&Abc", "&apple", "");
    struct Case {
        const MessageRequest *r;
        MessageKey key;
        int want;
    };
    // The wanted values are 1 to 3 for a button, 0 for Escape and -1 for a key that leaves the box
    // open. Typed characters match a shortcut in either case, but a Control key code has to be
    // upper case. The 'o' row stays at -1 because OK carries no mark.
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
    // The number sign breaks the text, hence the two lines expected below.
    const MessageRequest r = Request("Hello there#second line", "", "OK", "", true, "abc");
    TMessageForm form(r);
    MessageBoxState state(r);
    const MessageLayout &l = form.Layout();
    ASSERT_EQ(form.Lines().size(), 2u);
    // The second argument is the button under the mouse, counted from 0 with -1 for none, and the
    // third says whether it is pressed. Answers and focus count buttons from 1, so index 1 here is
    // the button that answers 2.
    const CBitmap32 frame = form.Compose(state, -1, false);
    ASSERT_EQ(frame.width, l.client_width);
    ASSERT_EQ(frame.height, l.client_height);
    EXPECT_EQ(l.client_width, theme::MessageMinWidth); // a short text keeps the narrowest box
    // the built-in background's rim and face
    EXPECT_EQ(PixelAt(frame, 0, 0), theme::WindowBorder);
    EXPECT_EQ(PixelAt(frame, 4, l.client_height - 4), theme::Window);
    // white text within the label's rectangle
    bool white = false;
    // One pure white pixel anywhere in the label is enough, so the check does not depend on the
    // shapes of the letters or their exact place.
    for (int y = l.label.top; y < l.label.top + l.label.height; ++y)
        for (int x = l.label.left; x < l.label.left + l.label.width; ++x)
            white |= PixelAt(frame, x, y) == 0xFFFFFFu;
    EXPECT_TRUE(white);
    // the input field in its colour 3947580 (0x3C3C3C) with the focus ring around it; only button 2
    // drawn
    EXPECT_EQ(PixelAt(frame, l.input.left + 1, l.input.top + 1), 0x3C3C3Cu);
    // The ring lies one pixel outside the field. It is there without any key because a box with a
    // field opens with the focus on the field.
    EXPECT_EQ(PixelAt(frame, l.input.left - 1, l.input.top - 1), theme::Accent);
    const MessageRect &b2 = l.buttons[1];
    EXPECT_EQ(PixelAt(frame, b2.left + 2, b2.top + 2), theme::Button);
    // The hidden first button still has a rectangle, so this point is where its face would appear
    // if it were drawn by mistake.
    EXPECT_NE(PixelAt(frame, l.buttons[0].left + 2, l.buttons[0].top + 2), theme::Button);
    // under the mouse and pressed the button changes picture
    EXPECT_EQ(PixelAt(form.Compose(state, 1, false), b2.left + 2, b2.top + 2), theme::ButtonHot);
    EXPECT_EQ(PixelAt(form.Compose(state, 1, true), b2.left + 2, b2.top + 2), theme::ButtonDown);
}

TEST_F(MessageFixture, BoxSizedToItsText) {
    // a long line widens the box up to its limit, then wraps; the built-in buttons fit their captions
    const std::string word = "wordy ";
    // Forty times six characters make 240, with a space after each word to break at. That is long
    // enough to reach the width limit and still need more than two lines.
    std::string longer;
    for (int i = 0; i < 40; ++i)
        longer += word;
    TMessageForm narrow(Request("Hi", "", "OK", ""));
    TMessageForm wide(Request("A line somewhat longer than the narrowest box holds, surely", "", "OK", ""));
    TMessageForm wrapped(Request(longer, "&Yes", "", "&No, not at all, never"));
    EXPECT_EQ(narrow.Layout().client_width, theme::MessageMinWidth);
    EXPECT_GT(wide.Layout().client_width, theme::MessageMinWidth);
    EXPECT_EQ(wide.Lines().size(), 1u);
    EXPECT_EQ(wrapped.Layout().client_width, theme::MessageMaxWidth);
    EXPECT_GT(wrapped.Lines().size(), 2u);
    // A short caption may sit exactly at the minimum width, so equality is allowed here. The long
    // caption below has to go beyond it.
    EXPECT_GE(narrow.Layout().buttons[1].width, theme::ButtonMinWidth);
    EXPECT_GT(wrapped.Layout().buttons[2].width, theme::ButtonMinWidth);
}

TEST_F(MessageFixture, SettingsChangeTheBox) {
    MessageSettings &s = MessageOptions();
    s.width = 500;
    s.height = 240;
    // Game colours hold red in the lowest byte, while PixelAt puts it in the highest. The value
    // set here is therefore read back as 0xFF0000 at the end.
    s.input_color = 0x0000FF; // red in game colours
    CBitmap32 bg(10, 10);
    // The bytes are blue 200, green 10, red 20 and full alpha, which PixelAt reads as 0x140AC8.
    // Since the picture has one colour throughout, stretching it cannot change the value expected.
    for (size_t i = 0; i < bg.pixels.size(); i += 4)
        bg.pixels[i] = 200, bg.pixels[i + 1] = 10, bg.pixels[i + 2] = 20, bg.pixels[i + 3] = 255;
    s.background = bg;
    const MessageRequest r = Request("x", "", "OK", "", true);
    TMessageForm form(r);
    const CBitmap32 frame = form.Compose(MessageBoxState(r), -1, false);
    EXPECT_EQ(frame.width, 500);
    EXPECT_EQ(frame.height, 240);
    // This is the last pixel of the 500 x 240 client area, far outside the picture's own 10 x 10.
    // It has the colour only if the background is stretched over the whole box.
    EXPECT_EQ(PixelAt(frame, 499, 239), 0x140AC8u); // the picture stretched over the client area
    const MessageLayout &l = form.Layout();
    EXPECT_EQ(PixelAt(frame, l.input.left + 1, l.input.top + 1), 0xFF0000u);
}

TEST_F(MessageFixture, NonInteractiveAnswersAsEnter) {
    SetNonInteractive(true);
    // Being static, the counter can be used by the hook's lambda without a capture. It is set to 0
    // separately because the initialiser runs once per process, and a repeated run would otherwise
    // carry on from the old count.
    static int cleared = 0;
    cleared = 0;
    SetAfterDialogHook([] { ++cleared; });
    testing::internal::CaptureStderr();
    MessageAnswer a = ShowMessageBox(Request("Your name?", "", "OK", "", true, "player"));
    MessageAnswer q = ShowMessageBox(Request("a#b", "&Yes", "", "&No"));
    const std::string err = testing::internal::GetCapturedStderr();
    // The hook is shared, so it is removed before the checks; boxes shown by later tests then no
    // longer count here.
    SetAfterDialogHook(nullptr);
    // The answer is 1 although the only caption is in the second place, the same as for Enter in
    // an open box. The text returned is the default, unedited.
    EXPECT_EQ(a.button, 1);
    EXPECT_EQ(a.text, "player");
    EXPECT_EQ(q.button, 1);
    EXPECT_EQ(cleared, 2); // input is cleared after every box
    // The log holds the text, the field's default in square brackets and the captions in angle
    // brackets. Hidden buttons are left out and, as the next line shows, marks are removed and
    // number signs become line breaks.
    EXPECT_NE(err.find("Your name?\n[player]\n<OK>"), std::string::npos) << err;
    EXPECT_NE(err.find("a\nb\n<Yes> <No>"), std::string::npos) << err;
}

TEST_F(MessageFixture, BoxNeverLargerThanTheScreen) {
    // a text of many lines and a huge set size: the box is cut to the screen, buttons at its bottom
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "line#";
    // The pairs reach the limit in two ways: 0 x 0 sizes the box automatically from 5000 lines of
    // text, and the huge pair asks for the size outright with a short text.
    const std::pair<int, int> sizes[] = {{0, 0}, {1000000, 1000000}};
    for (auto [w, h] : sizes) {
        MessageOptions().width = w;
        MessageOptions().height = h;
        const MessageRequest r = Request(w ? "short" : text, "", "OK", "");
        TMessageForm form(r);
        const MessageLayout &l = form.Layout();
        int sw = 0, sh = 0;
        ScreenSize(sw, sh);
        EXPECT_LE(l.client_width, sw);
        EXPECT_LE(l.client_height, sh);
        // Cutting the box has to happen before the buttons are placed, or they would end up below
        // the visible part. The bottom margin of 16 holds here as in any other box.
        EXPECT_EQ(l.buttons[1].top + l.buttons[1].height, l.client_height - 16);
        const CBitmap32 frame = form.Compose(MessageBoxState(r), -1, false);
        EXPECT_EQ(frame.height, l.client_height);
    }
}

// Key sequences typed into the input field of get_string and get_integer, as the open box receives
// them: the text they leave and the answer that closes the box (-1: still open).
TEST(MessageField, KeySequences) {
    using K = ModalEvent;
    // The initial text is wholly selected when the box opens, so the first typed character
    // replaces it unless a key moves the caret first.
    struct Case {
        const char *what;
        std::string initial;
        bool number;
        std::vector<ModalEvent> keys;
        std::string text;
        int answer;
        // Rows may leave this out. The default is all digits so that one value can be pasted into
        // both text and number fields.
        std::string clipboard = "12";
    };
    // The caret trace of "Right, Left, Left": Right collapses the selection to the end at 3, two
    // Lefts go to 1, and x gives "axbc". In a number field typed text is filtered character by
    // character, so "1.2.3" loses its second point and becomes "1.23". A paste is taken or refused
    // whole: "12abc" leaves "5" as it was.
    const Case cases[] = {
        {"typing replaces the selected default", "ab", false, {Typed("cd")}, "cd", -1},
        {"End then typing appends", "ab", false, {Key(K::End), Typed("c")}, "abc", -1},
        {"Home then typing prepends", "ab", false, {Key(K::Home), Typed("x")}, "xab", -1},
        {"Left collapses the selection to its start", "abc", false, {Key(K::Left), Typed("x")}, "xabc", -1},
        {"Right, Left, Left",
         "abc",
         false,
         {Key(K::Right), Key(K::Left), Key(K::Left), Typed("x")},
         "axbc",
         -1},
        {"Shift+Left selects",
         "abc",
         false,
         {Key(K::End), Key(K::Left, true), Key(K::Left, true), Typed("x")},
         "ax",
         -1},
        {"Shift+Right then Delete",
         "abc",
         false,
         {Key(K::Home), Key(K::Right, true), Key(K::Delete)},
         "bc",
         -1},
        {"Shift+Home selects to the start",
         "abc",
         false,
         {Key(K::End), Key(K::Left), Key(K::Home, true), Key(K::Backspace)},
         "c",
         -1},
        {"Backspace at the end", "abc", false, {Key(K::End), Key(K::Backspace)}, "ab", -1},
        {"Backspace removes the selection", "abc", false, {Key(K::Backspace)}, "", -1},
        {"Backspace at the start does nothing", "abc", false, {Key(K::Home), Key(K::Backspace)}, "abc", -1},
        {"Delete at the end does nothing", "abc", false, {Key(K::End), Key(K::Delete)}, "abc", -1},
        {"Delete in the middle", "abc", false, {Key(K::Home), Key(K::Right), Key(K::Delete)}, "ac", -1},
        {"Control+A selects all", "abc", false, {Key(K::End), Control('A'), Typed("z")}, "z", -1},
        {"Control+V pastes at the caret", "abc", false, {Key(K::End), Control('V')}, "abc12", -1},
        {"Control+V pastes over the selection", "abc", false, {Control('V')}, "12", -1},
        {"Control+X cuts", "abc", false, {Control('X')}, "", -1},
        {"the Space key leaves the space to the typed text",
         "a",
         false,
         {Key(K::End), Key(K::Space), Typed(" ")},
         "a ",
         -1},
        {"Enter answers 1 with the text", "ab", false, {Key(K::End), Typed("c"), Key(K::Enter)}, "abc", 1},
        {"Escape answers 0 with the text", "ab", false, {Typed("z"), Key(K::Escape)}, "z", 0},
        {"letters are refused in a number field", "5", true, {Typed("31x"), Key(K::Enter)}, "31", 1},
        {"a full number with sign, point and exponent", "5", true, {Typed("-1.5e-3")}, "-1.5e-3", -1},
        {"a second decimal point is refused", "5", true, {Typed("1.2.3")}, "1.23", -1},
        {"an exponent needs a mantissa", "5", true, {Key(K::Backspace), Typed("e5")}, "5", -1},
        {"a number pasted into a number field", "5", true, {Key(K::End), Control('V')}, "512", -1},
        {"a paste that is no number is refused", "5", true, {Key(K::End), Control('V')}, "5", -1, "12abc"},
        {"a sign goes only in front", "7", true, {Key(K::End), Typed("-")}, "7", -1},
    };
    for (const Case &c : cases) {
        // The flag is set before the state is built from the request, so that the state starts out
        // as a number field.
        MessageRequest r = Request("?", "", "OK", "", true, c.initial);
        r.number = c.number;
        MessageBoxState state(r);
        // Both clipboard functions are replaced, so the pasted text is known and the cut text can
        // be examined without using the desktop's clipboard.
        state.clipboard.paste = [&] { return c.clipboard; };
        std::string copied;
        state.clipboard.copy = [&](const std::string &t) { copied = t; };
        int answer = -1;
        // Once a key has answered, the remaining ones are skipped, as a closed box receives no
        // more events. This also keeps the first answer from being overwritten.
        for (const ModalEvent &e : c.keys)
            if (answer < 0) answer = state.Apply(e);
        EXPECT_EQ(state.Field().Text(), c.text) << c.what;
        EXPECT_EQ(answer, c.answer) << c.what;
        // Control+X is recognised by its key and not by the row's title. An emptied field alone
        // would not show that the cut text reached the clipboard.
        if (c.keys.size() == 1 && c.keys[0].kind == K::KeyCode && c.keys[0].code == 'X') {
            EXPECT_EQ(copied, "abc") << c.what;
        }
    }
}

// The focus moves with Tab, Shift+Tab and the arrow keys; Enter and Space answer with the focused
// button once the focus was moved, else as the box's own keys say.
TEST(MessageFocus, KeysMoveTheFocus) {
    using K = ModalEvent;
    // The middle place is empty, so moving the focus has to step over it: from 1 to 3, then round
    // to 1 again.
    const MessageRequest question = Request("?", "Yes", "", "No");
    const MessageRequest message = Request("!", "", "OK", "");
    const MessageRequest middle = Request("?", "", "&Middle", "");
    const MessageRequest three = Request("?", "&One", "&Two", "&Three");
    const MessageRequest input = Request("?", "", "OK", "", true, "x");
    struct Case {
        const char *what;
        const MessageRequest *r;
        std::vector<ModalEvent> keys;
        // Buttons count from 1 by their place in the box, hidden ones included; InputFocus stands
        // for the field.
        int focus;  // after the keys
        int answer; // of the keys, -1 while open
    };
    // Focus and answer can differ. With only a middle button the focus opens on 2, yet Enter at
    // once answers 1; in the input box, Tab followed by Space answers 2 because the focus was
    // moved. In the last row "t" fits both &Two and &Three, and the earlier button wins.
    const Case cases[] = {
        {"a question opens on Yes", &question, {}, 1, -1},
        {"Enter at once answers Yes", &question, {Key(K::Enter)}, 1, 1},
        {"Space at once answers Yes", &question, {Key(K::Space)}, 1, 1},
        {"Tab moves to No", &question, {Key(K::Tab)}, 3, -1},
        {"Tab, Enter answers No", &question, {Key(K::Tab), Key(K::Enter)}, 3, 3},
        {"Tab, Space answers No", &question, {Key(K::Tab), Key(K::Space)}, 3, 3},
        {"Tab goes round", &question, {Key(K::Tab), Key(K::Tab), Key(K::Enter)}, 1, 1},
        {"Shift+Tab goes back", &question, {Key(K::Tab, true)}, 3, -1},
        {"Right and Left", &question, {Key(K::Right), Key(K::Right), Key(K::Left)}, 3, -1},
        {"Down and Up among buttons", &three, {Key(K::Down), Key(K::Down), Key(K::Up)}, 2, -1},
        {"Escape answers 0 wherever the focus is", &question, {Key(K::Tab), Key(K::Escape)}, 3, 0},
        {"a message opens on OK", &message, {}, 2, -1},
        {"a hidden first button: Enter still answers 1", &middle, {Key(K::Enter)}, 2, 1},
        {"an input box opens on the field", &input, {}, MessageBoxState::InputFocus, -1},
        {"Tab moves from the field to OK and back",
         &input,
         {Key(K::Tab), Key(K::Tab)},
         MessageBoxState::InputFocus,
         -1},
        {"Down leaves the field, Up returns",
         &input,
         {Key(K::Down), Key(K::Up)},
         MessageBoxState::InputFocus,
         -1},
        {"Left in the field moves the caret, not the focus",
         &input,
         {Key(K::Left)},
         MessageBoxState::InputFocus,
         -1},
        {"Space on OK presses it", &input, {Key(K::Tab), Key(K::Space)}, 2, 2},
        {"a shortcut answers wherever the focus is", &three, {Key(K::Tab), Typed("t")}, 2, 2},
    };
    for (const Case &c : cases) {
        MessageBoxState state(*c.r);
        int answer = -1;
        for (const ModalEvent &e : c.keys)
            if (answer < 0) answer = state.Apply(e);
        EXPECT_EQ(state.Focus(), c.focus) << c.what;
        EXPECT_EQ(answer, c.answer) << c.what;
    }
}

TEST(MessageField, NumberText) {
    struct Case {
        const char *text;
        bool number;
        double value;
    };
    // Spaces around the number are allowed but not inside it, and a point needs a digit on at
    // least one side. Out of range (1e999), hexadecimal and "inf" are refused, although strtod
    // would recognise those forms. The accepted values are exact in binary, so they can be
    // compared with plain equality.
    const Case cases[] = {
        {"31", true, 31},  {" 7 ", true, 7},    {"-1.5e2", true, -150}, {"+.5", true, 0.5},
        {"2.", true, 2},   {"1e", false, 0},    {"-", false, 0},        {"", false, 0},
        {".", false, 0},   {"1e999", false, 0}, {"0x10", false, 0},     {"inf", false, 0},
        {"31x", false, 0}, {"1 2", false, 0},
    };
    for (const Case &c : cases) {
        double v = -1;
        EXPECT_EQ(ParseNumberText(c.text, v), c.number) << c.text;
        // The value is compared only after success; what a refused text leaves in v is not laid
        // down here.
        if (c.number) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    // while typing, what can still become a number is taken
    EXPECT_TRUE(IsNumberPrefix("-"));
    // ParseNumberText refuses an unfinished "1e-", but one more digit completes it. The empty text
    // has to pass as well, or the field could not be cleared before a new number is typed.
    EXPECT_TRUE(IsNumberPrefix("1e-"));
    EXPECT_TRUE(IsNumberPrefix(""));
    EXPECT_FALSE(IsNumberPrefix("e"));
    EXPECT_FALSE(IsNumberPrefix("1-"));
    EXPECT_FALSE(IsNumberPrefix("1e5.0"));
}

// The question box as drawn, against its reference picture: the theme's face, text, buttons and the
// focus ring, first on Yes and, after Tab, on No.
TEST_F(MessageFixture, QuestionLooksAsItsReference) {
    const MessageRequest r = Request("Do you want to save the game before you quit?", "&Yes", "", "&No");
    TMessageForm form(r);
    MessageBoxState state(r);
    const CBitmap32 first = form.Compose(state, -1, false);
    // Tab only moves the focus, so its result is not needed. The first picture has to be composed
    // before this line, since both are drawn from the same state.
    state.Apply(Key(ModalEvent::Tab));
    const CBitmap32 moved = form.Compose(state, -1, false);
    // the ring follows the focus
    const MessageRect &yes = form.Layout().buttons[0], &no = form.Layout().buttons[2];
    EXPECT_EQ(PixelAt(first, yes.left - 1, yes.top - 1), theme::Accent);
    EXPECT_NE(PixelAt(first, no.left - 1, no.top - 1), theme::Accent);
    EXPECT_NE(PixelAt(moved, yes.left - 1, yes.top - 1), theme::Accent);
    EXPECT_EQ(PixelAt(moved, no.left - 1, no.top - 1), theme::Accent);
    // Only the opening picture is compared as a whole; the moved focus is covered by the four
    // pixel checks above.
    ExpectLooksLike(first, "question.bmp");
}

// The player's own messages and error boxes use this box: the text as it is, the buttons placed in
// the box and the answers mapped back to the caller's buttons.
TEST(PlayerMessage, ButtonsAndAnswers) {
    // A number sign in these messages is meant literally, although the box would turn it into a
    // line break. The request therefore has to hold it in guarded form, and the next line checks
    // that it is displayed unchanged.
    const MessageRequest one = PlayerMessageRequest("50# done", {"&OK"}, 0, 0);
    EXPECT_EQ(MessageDisplayText(one.text), "50# done");
    // A single button goes into the middle place, so the box's answer 2 has to be mapped back to
    // the caller's index 0.
    EXPECT_EQ(one.buttons[1], "&OK");
    EXPECT_TRUE(one.buttons[0].empty() && one.buttons[2].empty());
    // Enter gives 2 here and not the usual 1, because this kind of request carries its own answer
    // for the key.
    EXPECT_EQ(MessageKeyResult(one, {MessageKey::Enter}), 2);
    EXPECT_EQ(PlayerMessageChoice(one, 2), 0);
    EXPECT_FALSE(one.replayable);

    // an error box: Abort and Ignore, Enter and Escape both Ignore
    const MessageRequest error = PlayerMessageRequest("bad", {"&Abort", "&Ignore"}, 1, 1);
    // Two buttons take the outer places and leave the middle one empty. Ignore is thus answer 3 in
    // the box and index 1 for the caller.
    EXPECT_EQ(error.buttons[0], "&Abort");
    EXPECT_EQ(error.buttons[2], "&Ignore");
    const struct {
        MessageKey key;
        int choice;
    } cases[] = {{{MessageKey::Enter}, 1},
                 {{MessageKey::Escape}, 1},
                 {{MessageKey::Space}, 1},
                 {{MessageKey::Char, 'a'}, 0},
                 {{MessageKey::Char, 'i'}, 1}};
    // Each key goes through both steps: 'i' gives box answer 3, which maps to choice 1. Escape
    // also ends at 1, so here it must not produce the usual 0, which the last check maps to -1 for
    // no button.
    for (const auto &c : cases)
        EXPECT_EQ(PlayerMessageChoice(error, MessageKeyResult(error, c.key)), c.choice) << int(c.key.kind);
    EXPECT_EQ(PlayerMessageChoice(error, 0), -1);
}
