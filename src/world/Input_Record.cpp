// Recorded input files: the line format, the recorder and the replay.
#include "world/Input_Record.h"

#include "code/Code_Constant.h"
#include "platform/Platform_Text.h"

#include <charconv>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <memory>

namespace qx {

namespace {

// Largest step a line may carry. NextReplayedEventNow also passes it as a limit that no parsed
// step can exceed, so the two uses must stay in agreement.
constexpr int64_t MaxStep = 1000000000000LL;
// The error text for mouse_move spells this limit out, so both have to change together.
constexpr int32_t MaxMouseCoordinate = 1000000;

// The key names written: the script constants of keys other than letters and digits.
const std::map<int32_t, std::string> &KeyNames() {
    // The table is built once, on the first call, and a name FindConstant does not know at that
    // moment stays out; its key is then written as a letter or a number.
    static const std::map<int32_t, std::string> names = [] {
        std::map<int32_t, std::string> m;
        std::vector<std::string> list = {
            "vk_backspace", "vk_tab",    "vk_enter",    "vk_shift",    "vk_control",  "vk_alt",
            "vk_pause",     "vk_escape", "vk_space",    "vk_pageup",   "vk_pagedown", "vk_end",
            "vk_home",      "vk_left",   "vk_up",       "vk_right",    "vk_down",     "vk_printscreen",
            "vk_insert",    "vk_delete", "vk_multiply", "vk_add",      "vk_subtract", "vk_decimal",
            "vk_divide",    "vk_lshift", "vk_rshift",   "vk_lcontrol", "vk_rcontrol", "vk_lalt",
            "vk_ralt"};
        for (int i = 0; i <= 9; ++i)
            list.push_back("vk_numpad" + std::to_string(i));
        for (int i = 1; i <= 12; ++i)
            list.push_back("vk_f" + std::to_string(i));
        for (const std::string &name : list) {
            // emplace keeps the first name when two constants share a code, so the order of the
            // list decides which one is written.
            RValue v;
            if (FindConstant(name, v) && v.kind == ty_real) m.emplace(RoundToInt32(v.real), name);
        }
        return m;
    }();
    return names;
}

std::string KeyName(int32_t key) {
    // Names come first, then capital letters, then the plain number. The digit key 5 is written as
    // 53, because a bare 5 would be read back as key code 5.
    auto it = KeyNames().find(key);
    if (it != KeyNames().end()) return it->second;
    if (key >= 'A' && key <= 'Z') return std::string(1, char(key));
    return std::to_string(key);
}

// Indexed by button number, so the empty element 0 only fills the place before button 1.
const char *const ButtonNames[] = {"", "left", "right", "middle"};
// The place of a letter is the axis index used by the events: z is 2 and v is 5.
const char AxisNames[] = "xyzruv";

// The quoted flag lets the parser tell the text "5" from the number 5, and accept an empty text
// where a word cannot be empty.
struct Token {
    std::string text;
    bool quoted = false;
};

// Splits a line into words and quoted texts; a quoted text may hold \" \\ and \xNN (a byte).
bool Tokenize(std::string_view line, std::vector<Token> &out, std::string &error) {
    size_t i = 0;
    while (i < line.size()) {
        // Skipping the carriage return lets files with Windows line endings be read as well.
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        Token t;
        if (line[i] == '"') {
            t.quoted = true;
            std::string utf8;
            ++i;
            bool closed = false;
            // The text is gathered as UTF-8 and converted once at the end, so characters typed
            // directly and those given as byte escapes go through the same conversion.
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c != '\\') {
                    utf8 += c;
                    continue;
                }
                // A backslash as the last character leaves the loop with closed still false and is
                // reported as a missing closing quote.
                if (i >= line.size()) break;
                const char e = line[i++];
                if (e == '"' || e == '\\') {
                    utf8 += e;
                } else if (e == 'x' && i + 2 <= line.size()) {
                    int byte = 0;
                    auto r = std::from_chars(line.data() + i, line.data() + i + 2, byte, 16);
                    // The end pointer must lie past both characters: in \x4G only the 4 is read,
                    // so the escape is refused.
                    if (r.ec != std::errc() || r.ptr != line.data() + i + 2) {
                        error = "bad \\x escape in a text";
                        return false;
                    }
                    i += 2;
                    // A byte escape is a Windows-1252 character: carried through as UTF-8.
                    utf8 += Cp1252ToUtf8(std::string(1, char(byte)));
                } else {
                    error = "unknown escape in a text";
                    return false;
                }
            }
            if (!closed) {
                error = "a text without its closing quote";
                return false;
            }
            auto text = Utf8ToCp1252(utf8);
            // A character that Windows-1252 lacks rejects the line rather than being replaced,
            // since typed characters are single bytes.
            if (!text) {
                error = "a text with a character outside Windows-1252";
                return false;
            }
            t.text = *text;
        } else {
            const size_t start = i;
            // A word ends only at a blank, so a quote in its middle is part of the word and starts
            // no text.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                ++i;
            t.text = std::string(line.substr(start, i - start));
        }
        out.push_back(std::move(t));
    }
    return true;
}

bool Number(const Token &t, int64_t low, int64_t high, int64_t &out) {
    // A quoted number is refused. The value must fill the whole word, so 12a fails, as does a
    // number too large for 64 bits; out is written only on success.
    if (t.quoted || t.text.empty()) return false;
    int64_t v = 0;
    auto r = std::from_chars(t.text.data(), t.text.data() + t.text.size(), v);
    if (r.ec != std::errc() || r.ptr != t.text.data() + t.text.size()) return false;
    if (v < low || v > high) return false;
    out = v;
    return true;
}

bool KeyCode(const Token &t, int32_t &key) {
    int64_t n;
    // Numbers are tried before letters and names, so a single digit is a key code and not the key
    // with that digit on it.
    if (Number(t, 0, 255, n)) {
        key = int32_t(n);
        return true;
    }
    if (t.quoted) return false;
    // Capital letters equal their own key codes, A being 65. A lower-case letter matches none of
    // the forms and is refused.
    if (t.text.size() == 1 && t.text[0] >= 'A' && t.text[0] <= 'Z') {
        key = t.text[0];
        return true;
    }
    RValue v;
    // The vk_ prefix is required so that other script constants with a numeric value are not taken
    // for keys.
    if (t.text.rfind("vk_", 0) != 0 || !FindConstant(t.text, v) || v.kind != ty_real) return false;
    key = RoundToInt32(v.real);
    return key >= 0 && key <= 255;
}

bool Button(const Token &t, int32_t &b) {
    // Names are compared first, then the numbers 1 to 3, so right and 2 both give button 2.
    for (int32_t i = 1; i <= 3; ++i)
        if (t.text == ButtonNames[i]) {
            b = i;
            return true;
        }
    int64_t n;
    if (!Number(t, 1, 3, n)) return false;
    b = int32_t(n);
    return true;
}

std::string Quote(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        const uint8_t u = uint8_t(c);
        // The escapes are those Tokenize reads back. Bytes outside printable ASCII become \xNN,
        // byte 233 giving \xE9, so the written file is pure ASCII.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u >= 32 && u < 127) {
            out += c;
        } else {
            // An escape takes four characters and the terminator, which fits in the buffer.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", unsigned(u));
            out += buf;
        }
    }
    return out + "\"";
}

} // namespace

bool ParseInputLine(std::string_view line, int64_t &step, std::vector<RInputEvent> &events,
                    std::string &error) {
    // Step 0 with a true result marks a blank line or a comment; a real line has at least step 1.
    // Events are appended to what the caller passes in, so the caller clears the list.
    step = 0;
    std::vector<Token> t;
    if (!Tokenize(line, t, error)) return false;
    // An unquoted word has at least one character, so reading its first one is valid. A # later in
    // the line starts no comment.
    if (t.empty() || (!t[0].quoted && t[0].text[0] == '#')) return true;
    if (!Number(t[0], 1, MaxStep, step)) {
        error = "the line does not start with a step number from 1 to " + std::to_string(MaxStep);
        return false;
    }
    if (t.size() < 2 || t[1].quoted) {
        error = "no event after the step";
        return false;
    }
    const std::string &what = t[1].text;
    const size_t args = t.size() - 2;
    // Arguments start at the third word. Each branch below tests the argument count first, and the
    // short-circuit keeps arg from reaching past the end.
    auto arg = [&](size_t i) -> const Token & { return t[i + 2]; };
    // Puts the event name before the message and returns false, so a branch can report and leave
    // in one statement.
    auto fail = [&](const std::string &message) {
        error = what + ": " + message;
        return false;
    };
    RInputEvent e;
    int64_t n = 0, m = 0;
    if (what == "key_down" || what == "key_up") {
        if (args != 1 || !KeyCode(arg(0), e.a))
            return fail("expects one key: a vk_ name, a letter or 0 to 255");
        e.kind = what == "key_down" ? InputEventKind::KeyDown : InputEventKind::KeyUp;
    } else if (what == "char") {
        if (args != 1 || !Number(arg(0), 0, 255, n)) return fail("expects a character code from 0 to 255");
        e.kind = InputEventKind::Char;
        e.a = int32_t(n);
    } else if (what == "text") {
        if (args != 1 || !arg(0).quoted) return fail("expects one quoted text");
        // One text line gives one Char event per byte, all sharing the step. Going through uint8_t
        // keeps bytes above 127 positive, so byte 233 stays 233 instead of -23.
        for (char c : arg(0).text) {
            RInputEvent ch;
            ch.kind = InputEventKind::Char;
            ch.a = uint8_t(c);
            events.push_back(ch);
        }
        // The events are already in the list, so this returns before the common push at the end,
        // which would add an empty one. An empty text is valid and gives no events.
        return true;
    } else if (what == "mouse_move") {
        if (args != 2 || !Number(arg(0), -MaxMouseCoordinate, MaxMouseCoordinate, n) ||
            !Number(arg(1), -MaxMouseCoordinate, MaxMouseCoordinate, m))
            return fail("expects x and y from -1000000 to 1000000");
        e.kind = InputEventKind::MouseMove;
        e.a = int32_t(n);
        e.b = int32_t(m);
    } else if (what == "mouse_down" || what == "mouse_up") {
        if (args != 1 || !Button(arg(0), e.a)) return fail("expects left, right or middle");
        e.kind = what == "mouse_down" ? InputEventKind::MouseDown : InputEventKind::MouseUp;
    } else if (what == "wheel_up" || what == "wheel_down" || what == "close") {
        if (args != 0) return fail("takes no arguments");
        e.kind = what == "wheel_up"     ? InputEventKind::WheelUp
                 : what == "wheel_down" ? InputEventKind::WheelDown
                                        : InputEventKind::Close;
    } else if (what.rfind("joy_", 0) == 0) {
        // The joystick number is checked once for all joy_ events, which lets StartReplay use e.a
        // - 1 as an index into two elements.
        if (args < 1 || !Number(arg(0), 1, 2, n)) return fail("expects the joystick 1 or 2 first");
        e.a = int32_t(n);
        if (what == "joy_add") {
            int64_t axes, buttons, hat;
            if (args != 5 || !Number(arg(1), 0, 6, axes) || !Number(arg(2), 0, 32, buttons) ||
                !Number(arg(3), 0, 1, hat) || !arg(4).quoted || arg(4).text.size() > 32)
                return fail("expects joystick, axes 0 to 6, buttons 0 to 32, hat 0 or 1, and a quoted name");
            e.kind = InputEventKind::JoyAdd;
            e.b = int32_t(axes);
            e.c = int32_t(buttons);
            e.d = int32_t(hat);
            e.text = arg(4).text;
        } else if (what == "joy_remove") {
            if (args != 1) return fail("expects only the joystick");
            e.kind = InputEventKind::JoyRemove;
        } else if (what == "joy_axis") {
            // A std::string is used so that find returns the axis index, or npos for an unknown
            // letter: the line joy_axis 1 y 0 gives axis 1 at position 0.
            const std::string axes = AxisNames;
            if (args != 3 || arg(1).text.size() != 1 || axes.find(arg(1).text[0]) == std::string::npos ||
                !Number(arg(2), 0, 65535, m))
                return fail("expects joystick, an axis x, y, z, r, u or v, and a position from 0 to 65535");
            e.kind = InputEventKind::JoyAxis;
            e.b = int32_t(axes.find(arg(1).text[0]));
            e.c = int32_t(m);
        } else if (what == "joy_button") {
            if (args != 3 || !Number(arg(1), 1, 32, m) || (arg(2).text != "down" && arg(2).text != "up"))
                return fail("expects joystick, a button from 1 to 32, and down or up");
            e.kind = InputEventKind::JoyButton;
            e.b = int32_t(m);
            e.c = arg(2).text == "down" ? 1 : 0;
        } else if (what == "joy_hat") {
            if (args != 2) return fail("expects joystick and hundredths of degrees (0 to 35999) or centred");
            // The word centred becomes 65535, above the largest angle of 35999; FormatInputEvent
            // turns such values back into the word.
            if (arg(1).text == "centred" && !arg(1).quoted)
                m = 65535;
            else if (!Number(arg(1), 0, 35999, m))
                return fail("expects joystick and hundredths of degrees (0 to 35999) or centred");
            e.kind = InputEventKind::JoyHat;
            e.b = int32_t(m);
        } else {
            return fail("unknown joystick event");
        }
    } else {
        error = "unknown event \"" + what + "\"";
        return false;
    }
    events.push_back(std::move(e));
    return true;
}

std::string FormatInputEvent(int64_t step, const RInputEvent &e) {
    // Each result is a line ParseInputLine can read for events within its ranges: key 65 going
    // down before step 12 gives 12 key_down A.
    std::string s = std::to_string(step) + " ";
    const std::string slot = std::to_string(e.a);
    switch (e.kind) {
    case InputEventKind::KeyDown:
        return s + "key_down " + KeyName(e.a);
    case InputEventKind::KeyUp:
        return s + "key_up " + KeyName(e.a);
    case InputEventKind::Char:
        // Codes from 32 up are written as text and control codes by number, so backspace becomes
        // char 8.
        if (e.a >= 32) return s + "text " + Quote(std::string(1, char(e.a)));
        return s + "char " + std::to_string(e.a);
    case InputEventKind::MouseMove:
        return s + "mouse_move " + std::to_string(e.a) + " " + std::to_string(e.b);
    case InputEventKind::MouseDown:
        // A button outside 1 to 3 is written as left, which keeps the index inside the name table.
        return s + "mouse_down " + ButtonNames[e.a >= 1 && e.a <= 3 ? e.a : 1];
    case InputEventKind::MouseUp:
        return s + "mouse_up " + ButtonNames[e.a >= 1 && e.a <= 3 ? e.a : 1];
    case InputEventKind::WheelUp:
        return s + "wheel_up";
    case InputEventKind::WheelDown:
        return s + "wheel_down";
    case InputEventKind::Close:
        return s + "close";
    case InputEventKind::JoyAdd:
        // Any non-zero hat value is written as 1, since the parser takes only 0 or 1 there.
        return s + "joy_add " + slot + " " + std::to_string(e.b) + " " + std::to_string(e.c) + " " +
               std::to_string(e.d ? 1 : 0) + " " + Quote(e.text);
    case InputEventKind::JoyRemove:
        return s + "joy_remove " + slot;
    case InputEventKind::JoyAxis:
        // An axis outside 0 to 5 is written as x, again to keep the index in range.
        return s + "joy_axis " + slot + " " + std::string(1, AxisNames[e.b >= 0 && e.b < 6 ? e.b : 0]) + " " +
               std::to_string(e.c);
    case InputEventKind::JoyButton:
        return s + "joy_button " + slot + " " + std::to_string(e.b) + (e.c ? " down" : " up");
    case InputEventKind::JoyHat:
        return s + "joy_hat " + slot + " " + (e.b > 35999 ? std::string("centred") : std::to_string(e.b));
    }
    return s;
}

namespace {

// Owns the open record file and the typed text not yet written to it. A null file means that
// nothing is being recorded.
struct Recorder {
    std::FILE *file = nullptr;
    // Characters typed in one step are written as one text line.
    int64_t text_step = 0;
    std::string text;
    // Needs an open file whenever text is waiting. Close and RecordInputEvent both make sure of
    // that before calling it.
    void FlushText() {
        if (text.empty()) return;
        std::fprintf(file, "%lld text %s\n", static_cast<long long>(text_step), Quote(text).c_str());
        text.clear();
    }
    // The global recorder is destroyed at normal program exit, so waiting text and buffered lines
    // reach the file even without a call to StopRecording.
    ~Recorder() { Close(); }
    void Close() {
        if (!file) return;
        // The waiting text has to be written while the file is still open.
        FlushText();
        std::fclose(file);
        file = nullptr;
    }
};
Recorder g_recorder;

// Reads the file one line at a time. The events in ready all belong to ready_step, so a new line
// may be read only when the queue is empty.
struct Replay {
    std::string path;
    std::ifstream in;
    std::deque<RInputEvent> ready; // the events of the line read last
    int64_t ready_step = 0;
    bool open = false;
    // Reads lines until one gives events; false at the end of the file.
    bool Fill() {
        std::string line, error;
        std::vector<RInputEvent> events;
        // With events still waiting nothing is read and ready_step stays valid. Comments, blank
        // lines and empty texts add no events, so the loop moves on past them.
        while (ready.empty() && std::getline(in, line)) {
            events.clear();
            int64_t step = 0;
            // StartReplay has already parsed every line, so this is reached only if the file
            // changed in between; the replay then gets no further events from that line.
            if (!ParseInputLine(line, step, events, error)) return false; // checked at start
            for (RInputEvent &e : events)
                ready.push_back(std::move(e));
            ready_step = step;
        }
        return !ready.empty();
    }
};
Replay g_replay;

} // namespace

bool StartRecording(const std::string &path, std::string &error) {
    // Closes an earlier record first, so its waiting text goes to its own file.
    StopRecording();
    // Opening for writing discards what the file held before.
    g_recorder.file = std::fopen(path.c_str(), "w");
    if (!g_recorder.file) {
        error = "Cannot write the input record file " + path + ".";
        return false;
    }
    // The leading # makes this line a comment for the parser, so a record can be replayed as it
    // is.
    std::fprintf(g_recorder.file, "# input record: step event arguments\n");
    return true;
}

bool Recording() {
    return g_recorder.file != nullptr;
}

void RecordInputEvent(int64_t step, const RInputEvent &e) {
    Recorder &r = g_recorder;
    if (!r.file) return;
    if (e.kind == InputEventKind::Char && e.a >= 32) {
        // Characters of another step need their own line: a and b before step 7 become one text
        // "ab", and a c before step 8 first writes that line out.
        if (!r.text.empty() && r.text_step != step) r.FlushText();
        r.text_step = step;
        r.text += char(e.a);
        return;
    }
    // Waiting text is written before any other event, so the file keeps the order in which the
    // input arrived.
    r.FlushText();
    std::fprintf(r.file, "%s\n", FormatInputEvent(step, e).c_str());
}

void StopRecording() {
    g_recorder.Close();
}

bool StartReplay(const std::string &path, std::string &error) {
    // An earlier replay ends here, even if the new file turns out to be unusable.
    StopReplay();
    std::ifstream check(path);
    if (!check) {
        error = "Cannot read the input file " + path + ".";
        return false;
    }
    // The whole file is checked before the replay starts, so a mistake near its end is reported at
    // once and not in the middle of a game.
    std::string line, message;
    std::vector<RInputEvent> events;
    int64_t last_step = 0;
    // Follows which joysticks are connected at each point of the file. Both start as absent, so a
    // joystick needs its joy_add before its other events.
    bool connected[2] = {false, false};
    for (int64_t number = 1; std::getline(check, line); ++number) {
        events.clear();
        int64_t step = 0;
        bool ok = ParseInputLine(line, step, events, message);
        // Steps may repeat but not go back: 5, 5, 8 passes and 5, 8, 7 fails. Comments and blank
        // lines have step 0 and take no part.
        if (ok && step && step < last_step) {
            message = "step " + std::to_string(step) + " comes after step " + std::to_string(last_step);
            ok = false;
        }
        for (const RInputEvent &e : events) {
            // Skips the joystick check once the line has failed, so the first message is the one
            // reported.
            if (!ok) break;
            switch (e.kind) {
            case InputEventKind::JoyAdd:
                connected[e.a - 1] = true;
                break;
            case InputEventKind::JoyRemove:
            case InputEventKind::JoyAxis:
            case InputEventKind::JoyButton:
            case InputEventKind::JoyHat:
                if (!connected[e.a - 1]) {
                    message = "joystick " + std::to_string(e.a) + " is not connected (joy_add first)";
                    ok = false;
                }
                if (e.kind == InputEventKind::JoyRemove) connected[e.a - 1] = false;
                break;
            default:
                break;
            }
        }
        if (!ok) {
            // The line number counts comments and blank lines too, so it matches what a text
            // editor shows.
            error = "Error in the input file " + path + ", line " + std::to_string(number) + ": " + message;
            return false;
        }
        if (step) last_step = step;
    }
    g_replay.path = path;
    // The check has read its own stream to the end, so the replay opens the file again from the
    // beginning.
    g_replay.in.open(path);
    g_replay.open = bool(g_replay.in);
    if (!g_replay.open) {
        error = "Cannot read the input file " + path + ".";
        return false;
    }
    return true;
}

bool Replaying() {
    // Reaching the end of the file does not clear this flag; it stays true until StopReplay, and
    // device input stays dropped for as long.
    return g_replay.open;
}

bool NextReplayedEvent(int64_t step, RInputEvent &e) {
    // The order matters: Fill must run before ready_step is compared and the front element is
    // taken. An event is due at its step or later, so one for step 5 is given at 5 or 6 but held
    // back at 4.
    if (!g_replay.open || !g_replay.Fill() || g_replay.ready_step > step) return false;
    e = std::move(g_replay.ready.front());
    g_replay.ready.pop_front();
    return true;
}

bool NextReplayedEventNow(RInputEvent &e) {
    // Gives the next event whatever its step, by asking with the largest step a file can contain.
    return NextReplayedEvent(MaxStep, e);
}

void StopReplay() {
    g_replay.in.close();
    // Closing a stream that is not open sets its fail flag, and reading to the end leaves flags
    // too; clearing them makes the stream ready for another StartReplay.
    g_replay.in.clear();
    // Drops events already read but not yet delivered, so they cannot appear in a later replay.
    g_replay.ready.clear();
    g_replay.open = false;
}

} // namespace qx
