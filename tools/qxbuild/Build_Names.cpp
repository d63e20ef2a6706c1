// Event keys of project files and the names of keys, mouse events and other events.
#include "Build_Names.h"

#include <array>
#include <cctype>
#include <map>
#include <vector>

namespace qx {

namespace {

// Turns an event key such as "mouse:left_press" into a type and a number, and such a pair back
// into text. The type is the position of a word in TypeNames; the number comes from the name table
// of that type, from the caller's object lookup or from plain digits. ParseEventKey tries the
// spellings without a colon first and then TYPE:ARGUMENT, while FormatEventKey writes the short
// spelling for alarms, steps and user events. Both directions read the same tables, each built on
// its first use and constant afterwards, so one entry serves reading and writing.
constexpr int32_t MaxEventNumber = 65535;
// The order is the numbering: a name's position is its event type, and the switches below use
// these numbers directly (collision is 4, other is 7). A name put in the middle would shift the
// types after it.
const std::array<const char *, 11> TypeNames = {"create",    "destroy",  "alarm",     "step",
                                                "collision", "keyboard", "mouse",     "other",
                                                "draw",      "keypress", "keyrelease"};

using NameTable = std::vector<std::pair<std::string, int32_t>>;

// The digit keys have no name here, because digits after the colon are read as a key code:
// "keyboard:5" is code 5, while the key 5 itself is written "keyboard:53".
const NameTable &KeyNames() {
    static const NameTable table = [] {
        NameTable t = {{"nokey", 0},      {"anykey", 1},    {"backspace", 8},  {"tab", 9},
                       {"enter", 13},     {"shift", 16},    {"control", 17},   {"alt", 18},
                       {"pause", 19},     {"escape", 27},   {"space", 32},     {"pageup", 33},
                       {"pagedown", 34},  {"end", 35},      {"home", 36},      {"left", 37},
                       {"up", 38},        {"right", 39},    {"down", 40},      {"printscreen", 44},
                       {"insert", 45},    {"delete", 46},   {"multiply", 106}, {"add", 107},
                       {"subtract", 109}, {"decimal", 110}, {"divide", 111}};
        // Letters are stored in upper case, so C is 67; ParseEventKey looks keys up without regard
        // to case, which is why "keyboard:c" finds it too.
        for (int i = 0; i < 26; ++i)
            t.emplace_back(std::string(1, char('A' + i)), 65 + i);
        for (int i = 0; i < 10; ++i)
            t.emplace_back("numpad" + std::to_string(i), 96 + i);
        for (int i = 0; i < 12; ++i) { // appended, not "f" + ..., which an optimiser misreads
            std::string name = "f";
            name += std::to_string(i + 1);
            t.emplace_back(std::move(name), 112 + i);
        }
        return t;
    }();
    return table;
}

const NameTable &MouseNames() {
    static const NameTable table = [] {
        NameTable t = {{"left_button", 0},
                       {"right_button", 1},
                       {"middle_button", 2},
                       {"no_button", 3},
                       {"left_press", 4},
                       {"right_press", 5},
                       {"middle_press", 6},
                       {"left_release", 7},
                       {"right_release", 8},
                       {"middle_release", 9},
                       {"mouse_enter", 10},
                       {"mouse_leave", 11},
                       {"global_press", 12},
                       {"global_release", 13},
                       {"global_left_button", 50},
                       {"global_right_button", 51},
                       {"global_middle_button", 52},
                       {"global_left_press", 53},
                       {"global_right_press", 54},
                       {"global_middle_press", 55},
                       {"global_left_release", 56},
                       {"global_right_release", 57},
                       {"global_middle_release", 58},
                       {"mouse_wheel_up", 60},
                       {"mouse_wheel_down", 61}};
        // The two joysticks share one layout at different bases: left, right, up and down take
        // base to base + 3.
        for (int j = 1; j <= 2; ++j) {
            const std::string p = "joystick" + std::to_string(j) + "_";
            const int32_t base = j == 1 ? 16 : 31;
            t.emplace_back(p + "left", base);
            t.emplace_back(p + "right", base + 1);
            t.emplace_back(p + "up", base + 2);
            t.emplace_back(p + "down", base + 3);
            // b counts from 1, so button1 of the first joystick is 16 + 4 + 1 = 21 and number 20
            // stays without a name; the second joystick's buttons run from 36 to 43.
            for (int b = 1; b <= 8; ++b)
                t.emplace_back(p + "button" + std::to_string(b), base + 4 + b);
        }
        return t;
    }();
    return table;
}

const NameTable &OtherNames() {
    static const NameTable table = [] {
        NameTable t = {{"outside", 0},     {"boundary", 1},      {"game_start", 2},    {"game_end", 3},
                       {"room_start", 4},  {"room_end", 5},      {"no_more_lives", 6}, {"animation_end", 7},
                       {"end_of_path", 8}, {"no_more_health", 9}};
        // user0 is number 10 and user15 is number 25.
        for (int i = 0; i < 16; ++i)
            t.emplace_back("user" + std::to_string(i), 10 + i);
        return t;
    }();
    return table;
}

const NameTable &StepNames() {
    static const NameTable table = {{"normal", 0}, {"begin", 1}, {"end", 2}};
    return table;
}

std::optional<int32_t> ParseNumber(const std::string &s) {
    // Nine digits are at most 999,999,999, which fits an int32_t, so the conversion cannot
    // overflow. A sign is not a digit, so negative numbers are refused as well.
    if (s.empty() || s.size() > 9) return std::nullopt;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    return int32_t(std::stol(s));
}

std::optional<int32_t> Lookup(const NameTable &t, const std::string &name, bool ignore_case) {
    for (const auto &[n, v] : t) {
        if (n == name) return v;
        // Comparing the lengths first keeps the loop from reading past the end of name.
        if (ignore_case && n.size() == name.size()) {
            bool same = true;
            for (size_t i = 0; i < n.size() && same; ++i)
                same = std::tolower(static_cast<unsigned char>(n[i])) ==
                       std::tolower(static_cast<unsigned char>(name[i]));
            if (same) return v;
        }
    }
    return std::nullopt;
}

// A number without a name comes back as its digits, a form that ParseEventKey accepts after the
// colon.
std::string NameOf(const NameTable &t, int32_t v) {
    for (const auto &[n, value] : t)
        if (value == v) return n;
    return std::to_string(v);
}

} // namespace

std::optional<EventKey> ParseEventKey(const std::string &key,
                                      const std::function<int32_t(const std::string &)> &find_object,
                                      std::string &error) {
    EventKey k;
    std::string type_name = key, arg;
    bool has_arg = false;
    // Only the first colon splits the key; later ones stay part of the argument.
    if (size_t colon = key.find(':'); colon != std::string::npos) {
        type_name = key.substr(0, colon);
        arg = key.substr(colon + 1);
        has_arg = true;
    }
    // Short forms.
    if (!has_arg) {
        if (key == "step_begin" || key == "step_end") return EventKey{3, key == "step_begin" ? 1 : 2};
        // "alarm3" gives type 2, number 3. A bare "alarm" is too short for this branch and ends
        // below in the message that a number is needed.
        if (key.rfind("alarm", 0) == 0 && key.size() > 5) {
            if (auto n = ParseNumber(key.substr(5))) return EventKey{2, *n};
        }
        // Of the "other" events only the user ones may stand without their type: "user2" works,
        // but "outside" must be written "other:outside".
        if (auto n = Lookup(OtherNames(), key, false); n && key.rfind("user", 0) == 0) return EventKey{7, *n};
    }
    int type = -1;
    for (size_t i = 0; i < TypeNames.size(); ++i)
        if (type_name == TypeNames[i]) type = int(i);
    if (type < 0) {
        error = "unknown event \"" + key + "\"";
        return std::nullopt;
    }
    k.type = type;
    if (!has_arg) {
        // Create, destroy, step and draw have a plain form, which means number 0. The remaining
        // types say nothing without an argument.
        if (type == 0 || type == 1 || type == 3 || type == 8) return k;
        error = "the event \"" + key + "\" needs a number or name after a colon";
        return std::nullopt;
    }
    std::optional<int32_t> n;
    switch (type) {
    case 3:
        n = Lookup(StepNames(), arg, false);
        break;
    case 4:
        // An unknown object leaves n empty, so that "collision:12" can still be read as object
        // index 12 further down.
        if (int32_t o = find_object(arg); o >= 0) n = o;
        break;
    case 5:
    case 9:
    case 10:
        n = Lookup(KeyNames(), arg, true);
        break;
    case 6:
        n = Lookup(MouseNames(), arg, false);
        break;
    case 7:
        n = Lookup(OtherNames(), arg, false);
        break;
    default:
        break;
    }
    // Names are tried before digits, so an object that is itself called "12" wins over index 12.
    if (!n) n = ParseNumber(arg);
    if (!n) {
        error = type == 4 ? "unknown object \"" + arg + "\""
                          : "unknown " + std::string(TypeNames[size_t(type)]) + " event \"" + arg + "\"";
        return std::nullopt;
    }
    if (*n > MaxEventNumber) {
        error = "event number " + arg + " is above " + std::to_string(MaxEventNumber);
        return std::nullopt;
    }
    k.number = *n;
    return k;
}

// The type must be a position in TypeNames, 0 to 10, since it is used as an index without a check.
std::string FormatEventKey(int type, int32_t number, const std::function<std::string(int32_t)> &object_name) {
    const std::string type_name = TypeNames[size_t(type)];
    switch (type) {
    case 0:
    case 1:
    case 8:
        return number == 0 ? type_name : type_name + ":" + std::to_string(number);
    case 2:
        return "alarm" + std::to_string(number);
    case 3:
        // Step numbers other than 0, 1 and 2 leave the switch and are written with their number,
        // for example "step:3".
        if (number == 0) return "step";
        if (number == 1) return "step_begin";
        if (number == 2) return "step_end";
        break;
    case 4: {
        std::string name = object_name(number);
        return type_name + ":" + (name.empty() ? std::to_string(number) : name);
    }
    case 5:
    case 9:
    case 10:
        return type_name + ":" + NameOf(KeyNames(), number);
    case 6:
        return type_name + ":" + NameOf(MouseNames(), number);
    case 7: {
        std::string name = NameOf(OtherNames(), number);
        // User events drop the type, giving "user2"; others keep it, as in "other:outside" or, for
        // a number without a name, "other:30".
        return name.rfind("user", 0) == 0 ? name : type_name + ":" + name;
    }
    default:
        break;
    }
    return type_name + ":" + std::to_string(number);
}

} // namespace qx
