// TMessageForm: the game's message box with up to three buttons and an optional input field. The
// form is composed into a picture here and shown modally through a platform window; runs without a
// player answer it at once.
#pragma once
#include "graphics/Bitmap_Class.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Font.h"
#include "platform/Platform_Theme.h"
#include "services/Dialog_TextField.h"

#include <memory>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qx {

// One of the three fonts of the message box.
struct MessageFont {
    std::string name = theme::FontName;
    int size = theme::FontPoints;
    int color = 0xFFFFFF; // BGR, as the game's colours
    bool bold = false, italic = false;
};

// The settings the message_ functions change; kept for the whole run.
struct MessageSettings {
    CBitmap32 background;                // empty: the built-in picture
    bool background_transparent = false; // the bottom-left colour becomes transparent
    std::array<CBitmap32, 3> buttons;    // normal, mouse over, pressed; empty: built-in
    bool buttons_transparent = false;    // masked by their bottom-left colour
    MessageFont text_font, button_font{.bold = true}, input_font;
    int mouse_color = 0xFFFF80; // button text under the mouse (BGR)
    int input_color = 3947580;  // input field colour (BGR)
    int alpha = 255;
    bool position_set = false;
    int x = 0, y = 0;
    int width = 0, height = 0; // below 1: automatic
    bool show_caption = false;
    std::string caption;
};
MessageSettings &MessageOptions();

// What one box shows: the text, the button captions ("" hides a button) and the input field.
struct MessageRequest {
    std::string text;
    std::array<std::string, 3> buttons;
    bool input = false;
    std::string input_default;
    bool number = false;    // the field takes only what can become a number
    int enter_button = 1;   // the answer of Enter (and of Space without an input field)
    int escape_button = 0;  // the answer of Escape and of closing the window
    bool replayable = true; // a replay answers the box from its file
};

struct MessageAnswer {
    int button = 0;   // 1 ... 3, or 0 for Escape
    std::string text; // the input field's text
};

struct MessageRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool visible = true;
};

struct MessageLayout {
    int client_width = 0, client_height = 0;
    MessageRect label;
    std::array<MessageRect, 3> buttons;
    MessageRect input;
};

// The form's layout from the sizes of its parts: the background picture's width, the wrapped text's
// height, one button's size and the input field's height.
MessageLayout LayoutMessage(const MessageSettings &s, const MessageRequest &r, int background_width,
                            int text_height, int button_width, int button_height, int input_height);

// The text as shown: "#" becomes a line break and "\#" a literal "#".
std::string MessageDisplayText(const std::string &text);
// The shortcut of a caption: the character after "&", upper case; 0 when there is none.
char MessageShortcut(const std::string &caption);

// A key the open box receives: a typed character, or a key code (with Control held or not).
struct MessageKey {
    enum Kind { Escape, Enter, Space, Backspace, Char, Control } kind;
    char ch = 0; // the typed character, or the key code for Control
};
// The button a key closes the box with (0 ... 3), or -1 when the key does not close it.
int MessageKeyResult(const MessageRequest &r, const MessageKey &key);

// What the keyboard does to an open box: the input field's text, which control has the focus and
// the answer a key closes the box with. Tab, Shift+Tab and the arrow keys move the focus; Enter and
// Space answer with the focused button once the focus was moved, else as the box's keys say.
class MessageBoxState {
public:
    static constexpr int InputFocus = 0; // Focus(): the input field; 1 ... 3 a button
    explicit MessageBoxState(const MessageRequest &request);
    // The answer the event closes the box with, or -1 while it stays open. Mouse events are the
    // window's own business and change nothing here.
    int Apply(const ModalEvent &e);
    const TextField &Field() const { return field_; }
    TextField &Field() { return field_; }
    int Focus() const { return focus_; }
    void SetFocus(int control);
    // The clipboard of Control+C, X and V: the system's unless replaced.
    FieldClipboard clipboard = FieldClipboard::System();

private:
    bool Focusable(int control) const;
    void MoveFocus(int direction, bool buttons_only);

    const MessageRequest &request_;
    TextField field_;
    int focus_ = InputFocus;
    bool moved_ = false; // the player moved the focus
};

// The message box laid out and composed with the current settings.
class TMessageForm {
public:
    // The box in the given settings: the game's message settings, or plain ones for the player's
    // own messages.
    explicit TMessageForm(MessageRequest request, const MessageSettings &settings = MessageOptions());
    ~TMessageForm();
    const MessageLayout &Layout() const { return layout_; }
    const std::vector<std::string> &Lines() const { return lines_; }
    // The form as it looks in that state, with the button under the mouse (-1 none) and whether that
    // button is held.
    CBitmap32 Compose(const MessageBoxState &state, int hot, bool pressed) const;
    // The caret position in the input field nearest to a point of the window at column x.
    int FieldPositionAt(const MessageBoxState &state, int x) const;
    // Shows the form modally until the player closes it; non-interactive runs write the text to
    // standard error and answer as Enter does (button 1, the default text), or from the recorded input
    // when a replay runs.
    MessageAnswer Run();

private:
    void WriteToStderr() const;
    // Answers from the recorded input file: its keys and typed characters, until the box closes.
    MessageAnswer Replay();

    int FieldScroll(const MessageBoxState &state) const;

    MessageRequest request_;
    const MessageSettings &settings_;
    std::array<CBitmap32, 3> builtin_buttons_; // sized to the captions when the game set none
    CBitmap32 builtin_background_;             // sized to the text when the game set none
    std::unique_ptr<FontFace> text_font_, button_font_, input_font_; // opened once per box
    MessageLayout layout_;
    std::vector<std::string> lines_;
};

// Text of our forms: the width of a Windows-1252 line, and the line drawn with its top at y in a game
// colour (0xBBGGRR), clipped to the columns [clip_left, clip_right).
int FormTextWidth(const FontFace *face, const std::string &text);
void DrawFormText(CBitmap32 &dst, const FontFace *face, const std::string &text, int x, int y, int color,
                  int clip_left, int clip_right);

// The box of one of the player's own messages: the text shown as it is, one button in the middle,
// two at the sides, three in order, Enter and Escape on the given buttons (indices into buttons).
MessageRequest PlayerMessageRequest(const std::string &text, const std::vector<std::string> &buttons,
                                    int enter_button, int escape_button);
// The index into those buttons of the box's answer (1 ... 3); -1 for none of them.
int PlayerMessageChoice(const MessageRequest &request, int button);

// Shows a message box and clears the keyboard and mouse state afterwards.
MessageAnswer ShowMessageBox(const MessageRequest &request);

} // namespace qx
