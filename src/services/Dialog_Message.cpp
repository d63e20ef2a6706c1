// The message box: layout, composition and the modal loop.
#include "services/Dialog_Message.h"

#include "platform/Platform_Dialog.h"
#include "platform/Platform_Font.h"
#include "platform/Platform_Text.h"
#include "platform/Platform_Window.h"
#include "services/Dialog_Paint.h"
#include "world/Input_Record.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

namespace qx {

namespace {
constexpr int Margin = 24;        // left and right of the text, the buttons and the input field
constexpr int TextTop = 16;       // the text's top
constexpr int Gap = 16;           // below the buttons and between the input field and the buttons
constexpr int InputPadding = 8;   // input field height beyond one line of its font
constexpr int DefaultWidth = 320; // the built-in background picture
constexpr int DefaultHeight = 120;
constexpr int ButtonWidth = 80; // the built-in button pictures
constexpr int ButtonHeight = 24;
constexpr int MaxClient = 8192; // the largest side of the box, whatever the screen says

using namespace dialog;

// The built-in background: a dark slate gradient inside a light rim.
CBitmap32 DefaultBackground() {
    CBitmap32 b(DefaultWidth, DefaultHeight);
    for (int y = 0; y < b.height; ++y) {
        const int t = y * 255 / (b.height - 1);
        const Rgb c{uint8_t(52 - t * 24 / 255), uint8_t(60 - t * 26 / 255), uint8_t(82 - t * 34 / 255)};
        for (int x = 0; x < b.width; ++x) {
            const bool rim = x == 0 || y == 0 || x == b.width - 1 || y == b.height - 1;
            Put(b, x, y, rim ? Rgb{132, 148, 180} : c);
        }
    }
    return b;
}

// The built-in button in one of its three states: a flat face with a bevel.
CBitmap32 DefaultButton(int state) {
    static constexpr Rgb Faces[3] = {{70, 84, 116}, {96, 114, 156}, {40, 48, 68}};
    const Rgb face = Faces[state];
    const Rgb light{uint8_t(std::min(255, face.r + 60)), uint8_t(std::min(255, face.g + 60)),
                    uint8_t(std::min(255, face.b + 60))};
    const Rgb dark{uint8_t(face.r / 2), uint8_t(face.g / 2), uint8_t(face.b / 2)};
    CBitmap32 b(ButtonWidth, ButtonHeight);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const bool top_left = x == 0 || y == 0, bottom_right = x == b.width - 1 || y == b.height - 1;
            const bool sunken = state == 2;
            Rgb c = face;
            if (top_left) c = sunken ? dark : light;
            if (bottom_right) c = sunken ? light : dark;
            Put(b, x, y, c);
        }
    return b;
}

std::unique_ptr<FontFace> OpenFont(const MessageFont &f) {
    return FontFace::Open(f.name, std::max(1, f.size), f.bold, f.italic);
}

// Breaks the text into lines no wider than width, at spaces; a word wider than a line stands alone.
std::vector<std::string> WrapText(const FontFace *face, const std::string &text, int width) {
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
        if (caption[i] == '&' && i + 1 < caption.size())
            ++i;
        else if (caption[i] == '&')
            continue;
        out += caption[i];
    }
    return out;
}

const CBitmap32 &ButtonPicture(const MessageSettings &s, int state) {
    static const std::array<CBitmap32, 3> builtin{DefaultButton(0), DefaultButton(1), DefaultButton(2)};
    return s.buttons[0].HasPixels() ? s.buttons[size_t(state)] : builtin[size_t(state)];
}

const CBitmap32 &BackgroundPicture(const MessageSettings &s) {
    static const CBitmap32 builtin = DefaultBackground();
    return s.background.HasPixels() ? s.background : builtin;
}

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

MessageSettings &MessageOptions() {
    static MessageSettings s;
    return s;
}

std::string MessageDisplayText(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '#') {
            out += '#';
            ++i;
        } else if (text[i] == '#') {
            out += '\n';
        } else if (text[i] == '\r') {
            out += '\n';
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
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        return char(std::toupper(static_cast<unsigned char>(caption[i + 1])));
    }
    return 0;
}

int MessageKeyResult(const MessageRequest &r, const MessageKey &key) {
    switch (key.kind) {
    case MessageKey::Escape:
        return 0;
    case MessageKey::Enter:
        return 1;
    case MessageKey::Space:
        return r.input ? -1 : 1;
    case MessageKey::Backspace:
        return -1;
    case MessageKey::Char:
    case MessageKey::Control: {
        const char want =
            key.kind == MessageKey::Char ? char(std::toupper(static_cast<unsigned char>(key.ch))) : key.ch;
        for (int b = 0; b < 3; ++b) {
            const char s = MessageShortcut(r.buttons[size_t(b)]);
            if (s != 0 && s == want) return b + 1;
        }
        return -1;
    }
    }
    return -1;
}

MessageLayout LayoutMessage(const MessageSettings &s, const MessageRequest &r, int background_width,
                            int text_height, int button_width, int button_height, int input_height) {
    MessageLayout l;
    l.client_width = s.width >= 1 ? s.width : background_width;
    l.label = {Margin, TextTop, l.client_width - 2 * Margin, text_height, true};
    if (s.height >= 1)
        l.client_height = s.height;
    else
        l.client_height = text_height + button_height + 48 + (r.input ? input_height + Gap : 0);
    const int top = l.client_height - Gap - button_height;
    const int lefts[3] = {Margin, (l.client_width - button_width) / 2,
                          l.client_width - button_width - Margin};
    for (size_t b = 0; b < 3; ++b)
        l.buttons[b] = {lefts[b], top, button_width, button_height, !r.buttons[b].empty()};
    l.input = {Margin, top - Gap - input_height, l.client_width - 2 * Margin, input_height, r.input};
    return l;
}

TMessageForm::TMessageForm(MessageRequest request) : request_(std::move(request)) {
    const MessageSettings &s = MessageOptions();
    const CBitmap32 &bg = BackgroundPicture(s);
    const CBitmap32 &button = ButtonPicture(s, 0);
    text_font_ = OpenFont(s.text_font);
    button_font_ = OpenFont(s.button_font);
    input_font_ = OpenFont(s.input_font);
    const FontFace *text = text_font_.get(), *input = input_font_.get();
    const int width = (s.width >= 1 ? s.width : bg.width) - 2 * Margin;
    lines_ = WrapText(text, MessageDisplayText(request_.text), width);
    const int line = text ? text->LineHeight() : 0;
    const int input_height = (input ? input->LineHeight() : 0) + InputPadding;
    const int text_height = int(std::min<size_t>(lines_.size(), MaxClient)) * line;
    layout_ = LayoutMessage(s, request_, bg.width, text_height, button.width, button.height, input_height);
    // A box larger than the screen (a long text, a huge set size) is cut to it: its buttons stay in
    // reach and its picture stays within bounded memory.
    int screen_w = 0, screen_h = 0;
    ScreenSize(screen_w, screen_h);
    screen_w = std::clamp(screen_w, 1, MaxClient);
    screen_h = std::clamp(screen_h, 1, MaxClient);
    if (layout_.client_width > screen_w || layout_.client_height > screen_h || layout_.client_width < 1 ||
        layout_.client_height < 1) {
        MessageSettings cut = s;
        cut.width = std::clamp(layout_.client_width, 1, screen_w);
        cut.height = std::clamp(layout_.client_height, 1, screen_h);
        layout_ =
            LayoutMessage(cut, request_, bg.width, text_height, button.width, button.height, input_height);
    }
}

TMessageForm::~TMessageForm() = default;

CBitmap32 TMessageForm::Compose(const std::string &input, int hot, bool pressed) const {
    const MessageSettings &s = MessageOptions();
    const MessageLayout &l = layout_;
    CBitmap32 frame(std::max(l.client_width, 1), std::max(l.client_height, 1));
    Stretch(frame, BackgroundPicture(s), 0, 0, l.client_width, l.client_height, false);

    if (const FontFace *text = text_font_.get()) {
        int y = l.label.top;
        for (const std::string &line : lines_) {
            if (y >= l.client_height) break;
            DrawLine(frame, text, line, l.label.left, y, FromGame(s.text_font.color), l.label.left,
                     l.label.left + l.label.width);
            y += text->LineHeight();
        }
    }

    if (l.input.visible) {
        const MessageRect &r = l.input;
        const Rgb field = FromGame(s.input_color);
        for (int y = r.top; y < r.top + r.height; ++y)
            for (int x = r.left; x < r.left + r.width; ++x)
                Put(frame, x, y, field);
        if (input_font_)
            DrawLine(frame, input_font_.get(), input + "|", r.left + 4, r.top + InputPadding / 2,
                     FromGame(s.input_font.color), r.left, r.left + r.width - 2);
    }

    const FontFace *bfont = button_font_.get();
    for (int b = 0; b < 3; ++b) {
        const MessageRect &r = l.buttons[size_t(b)];
        if (!r.visible) continue;
        const int state = b == hot ? (pressed ? 2 : 1) : 0;
        Stretch(frame, ButtonPicture(s, state), r.left, r.top, r.width, r.height, s.buttons_transparent);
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
    if (!shown.empty() && shown.back() == ' ') shown.pop_back();
    std::fprintf(stderr, "%s\n", Cp1252ToUtf8(shown).c_str());
    std::fflush(stderr);
}

// Virtual-key codes of the keys the box reacts to.
enum VirtualKey : int32_t { VkBackspace = 8, VkEnter = 13, VkControl = 17, VkEscape = 27, VkSpace = 32 };

MessageAnswer TMessageForm::Replay() {
    MessageAnswer answer{1, request_.input_default};
    bool control = false;
    RInputEvent e;
    while (NextReplayedEventNow(e)) {
        int closed = -1;
        if (e.kind == InputEventKind::KeyUp && e.a == VkControl) control = false;
        if (e.kind == InputEventKind::KeyDown) {
            if (e.a == VkControl)
                control = true;
            else if (e.a == VkEscape)
                closed = MessageKeyResult(request_, {MessageKey::Escape});
            else if (e.a == VkEnter)
                closed = MessageKeyResult(request_, {MessageKey::Enter});
            else if (e.a == VkSpace && !control)
                closed = MessageKeyResult(request_, {MessageKey::Space});
            else if (e.a == VkBackspace) {
                if (request_.input && !answer.text.empty()) answer.text.pop_back();
            } else if (control && e.a > 0 && e.a < 128)
                closed = MessageKeyResult(request_, {MessageKey::Control, char(e.a)});
        } else if (e.kind == InputEventKind::Char && !control) {
            const char ch = char(e.a);
            closed = MessageKeyResult(request_, {MessageKey::Char, ch});
            if (closed < 0 && request_.input && static_cast<unsigned char>(ch) >= 32) answer.text += ch;
        }
        if (closed >= 0) {
            answer.button = closed;
            return answer;
        }
    }
    return answer; // the file ended: answered as Enter does
}

MessageAnswer TMessageForm::Run() {
    MessageAnswer answer{1, request_.input_default};
    std::unique_ptr<FormWindow> window;
    if (!IsNonInteractive() && !Replaying() && StartVideo()) {
        const MessageSettings &s = MessageOptions();
        int key = -1;
        if (s.background_transparent && s.background.HasPixels()) {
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
    if (!window || Replaying()) {
        // No player to answer: show what the box holds; a replay answers from its file, else the box
        // is answered as Enter does.
        WriteToStderr();
        if (Replaying()) return Replay();
        return answer;
    }

    std::string input = request_.input_default;
    int hot = -1, down = -1;
    bool dirty = true;
    ModalTextInput(true);
    for (;;) {
        if (dirty) window->Present(Compose(input, hot, down >= 0 && down == hot));
        dirty = false;
        ModalEvent e;
        if (!WaitModalEvent(e, 50)) continue;
        int closed = -1;
        switch (e.kind) {
        case ModalEvent::Escape:
            closed = MessageKeyResult(request_, {MessageKey::Escape});
            break;
        case ModalEvent::Enter:
            closed = MessageKeyResult(request_, {MessageKey::Enter});
            break;
        case ModalEvent::Space:
            closed = MessageKeyResult(request_, {MessageKey::Space});
            break;
        case ModalEvent::Backspace:
            if (request_.input && !input.empty()) input.pop_back(), dirty = true;
            break;
        case ModalEvent::KeyCode:
            closed = MessageKeyResult(request_, {MessageKey::Control, char(e.code)});
            break;
        case ModalEvent::Text:
            for (char ch : e.text) {
                closed = MessageKeyResult(request_, {MessageKey::Char, ch});
                if (closed >= 0) break;
                if (request_.input && static_cast<unsigned char>(ch) >= 32) input += ch, dirty = true;
            }
            break;
        case ModalEvent::MouseMove:
        case ModalEvent::MouseDown:
        case ModalEvent::MouseUp: {
            int now = -1;
            for (int b = 0; b < 3; ++b)
                if (Inside(layout_.buttons[size_t(b)], e.x, e.y)) now = b;
            if (now != hot) hot = now, dirty = true;
            if (e.kind == ModalEvent::MouseDown) down = hot, dirty = true;
            if (e.kind == ModalEvent::MouseUp) {
                if (down >= 0 && down == hot) closed = hot + 1;
                down = -1;
                dirty = true;
            }
            break;
        }
        case ModalEvent::Close:
            closed = 0;
            break;
        case ModalEvent::None:
        case ModalEvent::Up:
        case ModalEvent::Down:
        case ModalEvent::Home:
        case ModalEvent::End:
            break;
        }
        if (closed >= 0) {
            answer.button = closed;
            break;
        }
    }
    ModalTextInput(false);
    window->Hide();
    answer.text = input;
    return answer;
}

MessageAnswer ShowMessageBox(const MessageRequest &request) {
    TMessageForm form(request);
    MessageAnswer answer = form.Run();
    AfterDialog();
    return answer;
}

} // namespace qx
