// The message box: layout, composition and the modal loop.
#include "services/Dialog_Message.h"

#include "platform/Platform_Dialog.h"
#include "platform/Platform_Font.h"
#include "platform/Platform_Text.h"
#include "platform/Platform_Window.h"
#include "services/Dialog_Paint.h"
#include "services/Dialog_Replay.h"
#include "world/Input_Record.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

namespace qx {

namespace {
// Turns a message request into a picture and an answer. TMessageForm's constructor opens the
// fonts, wraps the text and fixes the layout once; Compose then draws whole frames from these and
// from a MessageBoxState, which holds the focus and the field's text. Run handles mouse events
// itself, passes the others to that state, and loops while the answer is -1. Without a window the
// contents go to standard error and the answer comes from recorded keys or the Enter button. The
// player's own messages use the same form with separate settings.
constexpr int Margin = 24;      // left and right of the text, the buttons and the input field
constexpr int TextTop = 16;     // the text's top
constexpr int Gap = 16;         // below the buttons and between the input field and the buttons
constexpr int MaxClient = 8192; // the largest side of the box, whatever the screen says

using namespace dialog;

// The built-in background: the theme's face inside a one-pixel rim.
CBitmap32 DefaultBackground(int width, int height) {
    CBitmap32 b(std::max(width, 1), std::max(height, 1));
    Fill(b, 0, 0, b.width, b.height, FromTheme(theme::WindowBorder));
    Fill(b, 1, 1, b.width - 2, b.height - 2, FromTheme(theme::Window));
    return b;
}

// The built-in button in one of its three states (normal, under the mouse, pressed).
CBitmap32 DefaultButton(int state, int width, int height) {
    // The order is that of MessageSettings::buttons and of the index Compose picks. The state
    // indexes the array directly, so it must be 0, 1 or 2.
    static constexpr uint32_t Faces[3] = {theme::Button, theme::ButtonHot, theme::ButtonDown};
    CBitmap32 b(std::max(width, 1), std::max(height, 1));
    Fill(b, 0, 0, b.width, b.height, FromTheme(theme::WindowBorder));
    Fill(b, 1, 1, b.width - 2, b.height - 2, FromTheme(Faces[state]));
    return b;
}

// Callers must allow for a null face: the constructor then falls back to fixed line heights and
// Compose leaves out the text.
std::unique_ptr<FontFace> OpenFont(const MessageFont &f) {
    return FontFace::Open(f.name, std::max(1, f.size), f.bold, f.italic);
}

// Breaks the text into lines no wider than width, at spaces; a word wider than a line stands alone.
std::vector<std::string> WrapText(const FontFace *face, const std::string &text, int width) {
    // Each "\n" ends a paragraph, and an empty paragraph still yields an empty line. An empty text
    // therefore gives one line, and a text ending in "\n" gives an extra empty line at the end.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string para = text.substr(start, end - start);
        std::string line;
        size_t i = 0;
        while (i < para.size()) {
            size_t j = para.find(' ', i);
            if (j == std::string::npos) j = para.size();
            const std::string word = para.substr(i, j - i);
            const std::string joined = line.empty() ? word : line + ' ' + word;
            // The width counts only once the line holds something. A first word that is too wide
            // is thus accepted as it is, instead of pushing an empty line before it.
            if (!line.empty() && TextWidth(face, joined) > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = joined;
            }
            i = j + 1;
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The caption without the "&" marks ("&&" shows one "&").
std::string ShownCaption(const std::string &caption) {
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        // Skipping the mark and then copying whatever follows handles both cases: "E&xit" gives
        // "Exit" and "A && B" gives "A & B". A mark at the very end has nothing to follow it and
        // is dropped.
        if (caption[i] == '&' && i + 1 < caption.size())
            ++i;
        else if (caption[i] == '&')
            continue;
        out += caption[i];
    }
    return out;
}

// The right and bottom edges lie outside: left 24 and width 100 cover columns 24 to 123. Hidden
// rectangles never match, so the mouse can't reach a hidden button or field.
bool Inside(const MessageRect &r, int x, int y) {
    return r.visible && x >= r.left && y >= r.top && x < r.left + r.width && y < r.top + r.height;
}
} // namespace

int FormTextWidth(const FontFace *face, const std::string &text) {
    return TextWidth(face, text);
}

void DrawFormText(CBitmap32 &dst, const FontFace *face, const std::string &text, int x, int y, int color,
                  int clip_left, int clip_right) {
    DrawLine(dst, face, text, x, y, FromGame(color), clip_left, clip_right);
}

// The one shared object is built at the first call. Forms keep a reference to it rather than a
// copy.
MessageSettings &MessageOptions() {
    static MessageSettings s;
    return s;
}

std::string MessageDisplayText(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The escape is tested before the plain "#", otherwise its number sign would break the
        // line. For example "a\#b#c" becomes "a#b", a line break, then "c"; a backslash before
        // anything else is kept.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '#') {
            out += '#';
            ++i;
        } else if (text[i] == '#') {
            out += '\n';
        } else if (text[i] == '\r') {
            out += '\n';
            // "\r\n" must count as one line break, or such texts would show an empty line after
            // each line.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

char MessageShortcut(const std::string &caption) {
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        // Both characters of "&&" are skipped, so the second can't be taken for a mark: "A && &B"
        // gives 'B', not '&'.
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        return char(std::toupper(static_cast<unsigned char>(caption[i + 1])));
    }
    return 0;
}

// Button 0 is a valid closing answer, so callers must test for 0 or more, not for nonzero. Space
// is no answer when there is a field, because it has to be typed there.
int MessageKeyResult(const MessageRequest &r, const MessageKey &key) {
    switch (key.kind) {
    case MessageKey::Escape:
        return r.escape_button;
    case MessageKey::Enter:
        return r.enter_button;
    case MessageKey::Space:
        return r.input ? -1 : r.enter_button;
    case MessageKey::Backspace:
        return -1;
    case MessageKey::Char:
    case MessageKey::Control: {
        // Shortcuts are upper case, so a typed character is raised to match, while a key code is
        // compared as it comes.
        const char want =
            key.kind == MessageKey::Char ? char(std::toupper(static_cast<unsigned char>(key.ch))) : key.ch;
        for (int b = 0; b < 3; ++b) {
            // A caption without a mark has shortcut 0, which must never match a zero character.
            // When two captions share a shortcut, the lower button wins.
            const char s = MessageShortcut(r.buttons[size_t(b)]);
            if (s != 0 && s == want) return b + 1;
        }
        return -1;
    }
    }
    return -1;
}

// The state keeps only a reference to the request, so the request must outlive it.
MessageBoxState::MessageBoxState(const MessageRequest &request)
    : request_(request),
      field_(request.input_default, request.number ? TextField::Accepts::Number : TextField::Accepts::Any) {
    if (request_.input) {
        focus_ = InputFocus;
    } else if (Focusable(request_.enter_button)) {
        focus_ = request_.enter_button;
    } else {
        focus_ = -1;
        // Enter's button is hidden or 0, so the first shown button takes the focus; with none
        // shown it stays at -1. MoveFocus marks the focus as moved, which is undone because the
        // player did nothing yet and Enter must still give enter_button.
        MoveFocus(1, true);
        moved_ = false;
    }
}

bool MessageBoxState::Focusable(int control) const {
    if (control == InputFocus) return request_.input;
    return control >= 1 && control <= 3 && !request_.buttons[size_t(control - 1)].empty();
}

void MessageBoxState::SetFocus(int control) {
    if (!Focusable(control)) return;
    // Once set, the mark stays. Setting the focus where it already is doesn't count as a move.
    moved_ = moved_ || control != focus_;
    focus_ = control;
}

void MessageBoxState::MoveFocus(int direction, bool buttons_only) {
    // Controls in order: the input field, then buttons 1 to 3; the focus goes round.
    const int first = buttons_only ? 1 : InputFocus;
    const int count = 4 - first;
    // A focus outside the range starts just beyond the end it enters from. From the field with
    // buttons only, going right starts at 0 and tries 1 first; going left starts at 4 and tries 3
    // first.
    int at = focus_ < first ? (direction > 0 ? first - 1 : 4) : focus_;
    // One full round also comes back to the starting control, so a lone control keeps the focus
    // and still counts as moved. With nothing focusable, neither the focus nor the mark changes.
    for (int tried = 0; tried < count; ++tried) {
        at += direction;
        if (at > 3) at = first;
        if (at < first) at = 3;
        if (Focusable(at)) {
            focus_ = at;
            moved_ = true;
            return;
        }
    }
}

int MessageBoxState::Apply(const ModalEvent &e) {
    const bool on_field = request_.input && focus_ == InputFocus;
    const bool on_button = focus_ >= 1 && focus_ <= 3;
    switch (e.kind) {
    case ModalEvent::Escape:
        return MessageKeyResult(request_, {MessageKey::Escape});
    case ModalEvent::Close:
        return request_.escape_button;
    case ModalEvent::Enter:
        // The focused button answers only after a move. If the player moved back to the field,
        // Enter gives enter_button again.
        return moved_ && on_button ? focus_ : MessageKeyResult(request_, {MessageKey::Enter});
    case ModalEvent::Space:
        if (on_field) return -1; // the space arrives as typed text
        return moved_ && on_button ? focus_ : MessageKeyResult(request_, {MessageKey::Space});
    case ModalEvent::Tab:
        MoveFocus(e.shift ? -1 : 1, false);
        return -1;
    case ModalEvent::Left:
    case ModalEvent::Right:
        if (on_field) {
            EditField(field_, e, clipboard);
            return -1;
        }
        MoveFocus(e.kind == ModalEvent::Left ? -1 : 1, true);
        return -1;
    case ModalEvent::Up:
        // The field sits above the row of buttons, so Up leads to it from any button; without a
        // field, Up steps back through the buttons.
        if (on_button && request_.input)
            SetFocus(InputFocus);
        else if (on_button)
            MoveFocus(-1, true);
        return -1;
    case ModalEvent::Down:
        MoveFocus(1, true);
        return -1;
    case ModalEvent::Home:
    case ModalEvent::End:
    case ModalEvent::Backspace:
    case ModalEvent::Delete:
        if (on_field) EditField(field_, e, clipboard);
        return -1;
    case ModalEvent::KeyCode:
        // The field gets the key first, so its editing keys win over a button's shortcut. Only a
        // key it doesn't use goes on to the shortcuts.
        if (on_field && EditField(field_, e, clipboard)) return -1;
        return MessageKeyResult(request_, {MessageKey::Control, char(e.code)});
    case ModalEvent::Text:
        // Characters are taken one by one, with shortcuts tested before insertion. A shortcut
        // closes the box even with the focus in the field: the characters before it are already
        // inserted, the rest are dropped.
        for (char ch : e.text) {
            const int closed = MessageKeyResult(request_, {MessageKey::Char, ch});
            if (closed >= 0) return closed;
            if (on_field) field_.Insert(std::string_view(&ch, 1));
        }
        return -1;
    default:
        return -1;
    }
}

MessageLayout LayoutMessage(const MessageSettings &s, const MessageRequest &r, int background_width,
                            int text_height, int button_width, int button_height, int input_height) {
    MessageLayout l;
    l.client_width = s.width >= 1 ? s.width : background_width;
    l.label = {Margin, TextTop, l.client_width - 2 * Margin, text_height, true};
    // The 48 is TextTop plus two Gaps. With a text height of 40 and buttons 24 high the box is 112
    // high: the text ends at 56 and the buttons start at 72. A field 20 high makes it 148, with
    // the field at 72 and the buttons at 108.
    if (s.height >= 1)
        l.client_height = s.height;
    else
        l.client_height = text_height + button_height + 48 + (r.input ? input_height + Gap : 0);
    const int top = l.client_height - Gap - button_height;
    // The three places are fixed whichever buttons are shown. A client width of 400 and buttons
    // 100 wide give lefts of 24, 150 and 276.
    const int lefts[3] = {Margin, (l.client_width - button_width) / 2,
                          l.client_width - button_width - Margin};
    for (size_t b = 0; b < 3; ++b)
        l.buttons[b] = {lefts[b], top, button_width, button_height, !r.buttons[b].empty()};
    l.input = {Margin, top - Gap - input_height, l.client_width - 2 * Margin, input_height, r.input};
    return l;
}

TMessageForm::TMessageForm(MessageRequest request, const MessageSettings &settings)
    : request_(std::move(request)), settings_(settings) {
    // The constructor and Compose both test these settings for pictures, so they must not lose a
    // picture while the form lives: no built-in one was made to replace it.
    const MessageSettings &s = settings_;
    text_font_ = OpenFont(s.text_font);
    button_font_ = OpenFont(s.button_font);
    input_font_ = OpenFont(s.input_font);
    const FontFace *text = text_font_.get(), *input = input_font_.get();
    const std::string shown = MessageDisplayText(request_.text);

    // The built-in button fits the widest caption; the built-in background the text and the buttons.
    int button_w = 0, button_h = 0, visible = 0;
    // The normal picture alone decides for all three states and sets the size of every button.
    if (s.buttons[0].HasPixels()) {
        button_w = s.buttons[0].width, button_h = s.buttons[0].height;
    } else {
        button_w = theme::ButtonMinWidth;
        for (const std::string &b : request_.buttons)
            button_w =
                std::max(button_w, TextWidth(button_font_.get(), ShownCaption(b)) + 2 * theme::ButtonPadX);
        button_w = std::min(button_w, theme::MessageMaxWidth / 3);
        button_h = (button_font_ ? button_font_->LineHeight() : 12) + 2 * theme::ButtonPadY;
    }
    for (const std::string &b : request_.buttons)
        visible += b.empty() ? 0 : 1;
    int background_w = 0;
    if (s.background.HasPixels()) {
        background_w = s.background.width;
    } else {
        int widest = 0;
        size_t start = 0;
        // Measuring stops once a line reaches the maximum, since the clamp below would cut any
        // greater width.
        while (start <= shown.size() && widest < theme::MessageMaxWidth) {
            size_t end = shown.find('\n', start);
            if (end == std::string::npos) end = shown.size();
            widest = std::max(widest, TextWidth(text, shown.substr(start, end - start)));
            start = end + 1;
        }
        // Two buttons stand at the outer places or beside the middle one, so more than one shown
        // button reserves room for all three.
        const int buttons_w = visible > 1 ? 3 * button_w + 2 * theme::Spacing : button_w;
        // The upper limit grows with the buttons, because three at their widest plus margins
        // exceed the normal maximum and would otherwise overlap.
        background_w = std::clamp(std::max(widest, buttons_w) + 2 * Margin, theme::MessageMinWidth,
                                  std::max(theme::MessageMaxWidth, buttons_w + 2 * Margin));
    }
    const int width = (s.width >= 1 ? s.width : background_w) - 2 * Margin;
    lines_ = WrapText(text, shown, width);
    const int line = text ? text->LineHeight() : 0;
    const int input_height = (input ? input->LineHeight() : 0) + 2 * theme::FieldPadY;
    // Limiting the line count before multiplying keeps a huge text from overflowing the height;
    // the box is cut to the screen anyway.
    const int text_height = int(std::min<size_t>(lines_.size(), MaxClient)) * line;
    layout_ = LayoutMessage(s, request_, background_w, text_height, button_w, button_h, input_height);
    // A box larger than the screen (a long text, a huge set size) is cut to it: its buttons stay in
    // reach and its picture stays within bounded memory.
    int screen_w = 0, screen_h = 0;
    ScreenSize(screen_w, screen_h);
    screen_w = std::clamp(screen_w, 1, MaxClient);
    screen_h = std::clamp(screen_h, 1, MaxClient);
    if (layout_.client_width > screen_w || layout_.client_height > screen_h || layout_.client_width < 1 ||
        layout_.client_height < 1) {
        // Both sides are passed as set sizes of at least 1, so LayoutMessage skips its automatic
        // sizes and places the buttons from the new bottom edge.
        MessageSettings cut;
        cut.width = std::clamp(layout_.client_width, 1, screen_w);
        cut.height = std::clamp(layout_.client_height, 1, screen_h);
        layout_ = LayoutMessage(cut, request_, background_w, text_height, button_w, button_h, input_height);
    }
    if (!s.buttons[0].HasPixels())
        for (int state = 0; state < 3; ++state)
            builtin_buttons_[size_t(state)] = DefaultButton(state, button_w, button_h);
    // This has to wait for the final layout, as the picture is made in the exact client size.
    if (!s.background.HasPixels())
        builtin_background_ = DefaultBackground(layout_.client_width, layout_.client_height);
}

TMessageForm::~TMessageForm() = default;

int TMessageForm::FieldScroll(const MessageBoxState &state) const {
    // The text slides left as far as needed to keep the caret in the field.
    const TextField &f = state.Field();
    // The last pixel is kept for the caret itself. With 100 pixels inside and the caret at 130,
    // the text slides by 30 and the caret stands in the last inner column.
    const int inner = layout_.input.width - 2 * theme::FieldPadX - 1;
    const int caret_x = TextWidth(input_font_.get(), f.Text().substr(0, size_t(f.Caret())));
    return std::max(0, caret_x - inner);
}

int TMessageForm::FieldPositionAt(const MessageBoxState &state, int x) const {
    const std::string &text = state.Field().Text();
    const int at = x - layout_.input.left - theme::FieldPadX + FieldScroll(state);
    int pen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const int w = TextWidth(input_font_.get(), text.substr(i, 1));
        // The half of the character decides: in one 8 wide, offsets 0 to 3 put the caret before it
        // and 4 to 7 after it. Points left of the text give 0, points right of it the end.
        if (at < pen + w / 2) return int(i);
        pen += w;
    }
    return int(text.size());
}

CBitmap32 TMessageForm::Compose(const MessageBoxState &state, int hot, bool pressed) const {
    const MessageSettings &s = settings_;
    const MessageLayout &l = layout_;
    CBitmap32 frame(std::max(l.client_width, 1), std::max(l.client_height, 1));
    Stretch(frame, s.background.HasPixels() ? s.background : builtin_background_, 0, 0, l.client_width,
            l.client_height, false);

    if (const FontFace *text = text_font_.get()) {
        int y = l.label.top;
        for (const std::string &line : lines_) {
            // Lines below the frame can't show, so a long text in a cut box costs no drawing.
            if (y >= l.client_height) break;
            DrawLine(frame, text, line, l.label.left, y, FromGame(s.text_font.color), l.label.left,
                     l.label.left + l.label.width);
            y += text->LineHeight();
        }
    }

    const auto ring = [&](const MessageRect &r) {
        Outline(frame, r.left - theme::FocusRing, r.top - theme::FocusRing, r.width + 2 * theme::FocusRing,
                r.height + 2 * theme::FocusRing, theme::FocusRing, FromTheme(theme::Accent));
    };
    if (l.input.visible) {
        const MessageRect &r = l.input;
        Fill(frame, r.left, r.top, r.width, r.height, FromGame(s.input_color));
        if (const FontFace *font = input_font_.get()) {
            const TextField &f = state.Field();
            const std::string &t = f.Text();
            const int clip_l = r.left + 2, clip_r = r.left + r.width - 2;
            const int x0 = r.left + theme::FieldPadX - FieldScroll(state);
            const int y = r.top + (r.height - font->LineHeight()) / 2;
            const auto x_at = [&](int pos) { return x0 + TextWidth(font, t.substr(0, size_t(pos))); };
            const Rgb color = FromGame(s.input_font.color);
            DrawLine(frame, font, t, x0, y, color, clip_l, clip_r);
            if (f.HasSelection()) {
                const int a = std::max(x_at(f.SelectionStart()), clip_l),
                          b = std::min(x_at(f.SelectionEnd()), clip_r);
                Fill(frame, a, y, b - a, font->LineHeight(), FromTheme(theme::Accent));
                // The selected part is drawn again over its bar, from the same start as the whole
                // text so that the letters fall in the same place, and clipped to the bar so that
                // the rest keeps its colour.
                DrawLine(frame, font, t.substr(0, size_t(f.SelectionEnd())), x0, y,
                         FromTheme(theme::AccentText), a, b);
            }
            if (state.Focus() == MessageBoxState::InputFocus) {
                const int cx = x_at(f.Caret());
                if (cx >= clip_l && cx < clip_r) Fill(frame, cx, y, 1, font->LineHeight(), color);
            }
        }
        if (state.Focus() == MessageBoxState::InputFocus) ring(r);
    }

    const FontFace *bfont = button_font_.get();
    for (int b = 0; b < 3; ++b) {
        const MessageRect &r = l.buttons[size_t(b)];
        if (!r.visible) continue;
        // A button looks pressed only while the mouse is over it; the caller passes pressed as
        // false once the mouse has left the button it went down on.
        const int look = b == hot ? (pressed ? 2 : 1) : 0;
        const CBitmap32 &picture =
            s.buttons[0].HasPixels() ? s.buttons[size_t(look)] : builtin_buttons_[size_t(look)];
        Stretch(frame, picture, r.left, r.top, r.width, r.height, s.buttons_transparent);
        if (state.Focus() == b + 1) ring(r);
        if (!bfont) continue;
        const std::string caption = ShownCaption(request_.buttons[size_t(b)]);
        const int x = r.left + (r.width - TextWidth(bfont, caption)) / 2;
        const int y = r.top + (r.height - bfont->LineHeight()) / 2;
        DrawLine(frame, bfont, caption, x, y, FromGame(b == hot ? s.mouse_color : s.button_font.color),
                 r.left, r.left + r.width);
    }
    return frame;
}

void TMessageForm::WriteToStderr() const {
    std::string shown;
    for (const std::string &line : lines_)
        shown += line + "\n";
    if (request_.input) shown += "[" + request_.input_default + "]\n";
    for (const std::string &b : request_.buttons)
        if (!b.empty()) shown += "<" + ShownCaption(b) + "> ";
    // Each caption adds a trailing space, and the last one is taken off. Captions "&Yes" and "&No"
    // end as "<Yes> <No>".
    if (!shown.empty() && shown.back() == ' ') shown.pop_back();
    std::fprintf(stderr, "%s\n", Cp1252ToUtf8(shown).c_str());
    std::fflush(stderr);
}

MessageAnswer TMessageForm::Replay() {
    MessageBoxState state(request_);
    state.clipboard = {}; // a replay never uses the machine's clipboard
    ReplayedKeys keys;
    ModalEvent e;
    while (keys.Next(e)) {
        const int closed = state.Apply(e);
        if (closed >= 0) return {closed, state.Field().Text()};
    }
    // The file ended: answered as Enter does.
    ModalEvent enter;
    // Going through Apply respects a focus the recorded keys have moved, and the answer carries
    // the text typed so far.
    enter.kind = ModalEvent::Enter;
    return {state.Apply(enter), state.Field().Text()};
}

MessageAnswer TMessageForm::Run() {
    const bool replay = Replaying() && request_.replayable;
    std::unique_ptr<FormWindow> window;
    // StartVideo comes last, so runs that answer by themselves don't start the video. If it fails,
    // or no window can be created, the box is answered without one.
    if (!IsNonInteractive() && !replay && StartVideo()) {
        const MessageSettings &s = settings_;
        int key = -1;
        if (s.background_transparent && s.background.HasPixels()) {
            // The first pixel of the last row is the bottom-left one. Its first three bytes are
            // packed with the third highest: 10, 20, 30 give 0x1E140A. Without transparency the
            // key stays -1.
            const uint8_t *p =
                &s.background.pixels[size_t(s.background.height - 1) * size_t(s.background.width) * 4];
            key = int(p[2]) << 16 | int(p[1]) << 8 | int(p[0]);
        }
        FormPlacement place;
        place.positioned = s.position_set;
        place.x = s.x;
        place.y = s.y;
        place.bordered = s.show_caption;
        place.caption_utf8 = Cp1252ToUtf8(s.caption);
        window = FormWindow::Create(layout_.client_width, layout_.client_height, key, s.alpha, place);
    }
    if (!window) {
        // No player to answer: show what the box holds; a replay answers from its file, else the box
        // is answered as Enter does.
        WriteToStderr();
        if (replay) return Replay();
        return {request_.enter_button, request_.input_default};
    }

    MessageBoxState state(request_);
    int hot = -1, down = -1, closed = -1;
    bool dirty = true;
    ModalTextInput(true);
    while (closed < 0) {
        // The frame is composed again only after something may have changed; a wait that brings no
        // event leaves the picture as it is.
        if (dirty) window->Present(Compose(state, hot, down >= 0 && down == hot));
        dirty = false;
        ModalEvent e;
        if (!WaitModalEvent(e, 50)) continue;
        switch (e.kind) {
        case ModalEvent::MouseMove:
        case ModalEvent::MouseDown:
        case ModalEvent::MouseUp: {
            int now = -1;
            for (int b = 0; b < 3; ++b)
                if (Inside(layout_.buttons[size_t(b)], e.x, e.y)) now = b;
            if (now != hot) hot = now, dirty = true;
            if (e.kind == ModalEvent::MouseDown) {
                // The button under the press is remembered, or -1 beside the buttons. Moving off
                // it and back shows it pressed again.
                down = hot, dirty = true;
                if (Inside(layout_.input, e.x, e.y)) {
                    state.SetFocus(MessageBoxState::InputFocus);
                    // The position is worked out before the caret moves, so it uses the scroll the
                    // player sees when clicking.
                    state.Field().PlaceCaret(FieldPositionAt(state, e.x));
                }
            }
            if (e.kind == ModalEvent::MouseUp) {
                // Only a release on the button that was pressed closes the box; releasing
                // elsewhere cancels the press.
                if (down >= 0 && down == hot) closed = hot + 1;
                down = -1;
                dirty = true;
            }
            break;
        }
        default:
            closed = state.Apply(e);
            dirty = true;
            break;
        }
    }
    ModalTextInput(false);
    window->Hide();
    return {closed, state.Field().Text()};
}

// The form copies the request and uses the shared settings of MessageOptions().
MessageAnswer ShowMessageBox(const MessageRequest &request) {
    TMessageForm form(request);
    MessageAnswer answer = form.Run();
    AfterDialog();
    return answer;
}

MessageRequest PlayerMessageRequest(const std::string &text, const std::vector<std::string> &buttons,
                                    int enter_button, int escape_button) {
    // One button sits in the middle, two at the sides, three in order.
    static constexpr int Slots[4][3] = {{}, {1}, {0, 2}, {0, 1, 2}};
    MessageRequest r;
    for (char c : text) { // the text is shown as it is: "#" stays a number sign
        // MessageDisplayText would turn a bare "#" into a line break. The added backslash is taken
        // out again there, and a text that already holds "\#" shows both characters.
        if (c == '#') r.text += '\\';
        r.text += c;
    }
    const size_t n = std::min<size_t>(buttons.size(), 3);
    for (size_t i = 0; i < n; ++i)
        r.buttons[size_t(Slots[n][i])] = buttons[i];
    if (n > 0) {
        // Indices into the caller's list become box buttons: with two buttons, index 1 lands in
        // the third place and gives 3. Indices out of range go to the nearest button; without
        // buttons the request's defaults stay.
        r.enter_button = Slots[n][std::clamp(enter_button, 0, int(n) - 1)] + 1;
        r.escape_button = Slots[n][std::clamp(escape_button, 0, int(n) - 1)] + 1;
    }
    // A running replay must not spend its recorded keys on the player's own messages.
    r.replayable = false;
    return r;
}

// The way back from a place in the box to the list, by counting the shown buttons before it: with
// places 1 and 3 in use, button 3 gives 1. Button 0 or a hidden one gives -1.
int PlayerMessageChoice(const MessageRequest &request, int button) {
    int index = 0;
    for (int b = 1; b <= 3; ++b) {
        if (request.buttons[size_t(b - 1)].empty()) continue;
        if (b == button) return index;
        ++index;
    }
    return -1;
}

namespace {
// The player's own messages and error boxes: this box in its plain settings, with a caption.
int PlayerMessageBox(const std::string &text, const std::vector<std::string> &buttons, int enter_button,
                     int escape_button) {
    if (buttons.empty() || buttons.size() > 3 || !StartVideo()) return -1;
    // The form holds a reference to its settings, so they must outlive it; being separate, they
    // keep the game's own settings out of these boxes.
    static const MessageSettings plain = [] {
        MessageSettings s;
        s.show_caption = true;
        s.caption = "Quillex";
        return s;
    }();
    const MessageRequest r = PlayerMessageRequest(text, buttons, enter_button, escape_button);
    const int chosen = PlayerMessageChoice(r, TMessageForm(r, plain).Run().button);
    return chosen >= 0 ? chosen : escape_button;
}

// The comma expression exists for its call, which registers the box during static initialisation.
// SetOwnMessageBox must therefore not rely on objects that other files initialise at run time.
const bool own_box_set = (SetOwnMessageBox(PlayerMessageBox), true);
} // namespace

} // namespace qx
