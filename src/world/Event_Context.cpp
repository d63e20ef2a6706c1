// Event context globals and event names.
#include "world/Event_Context.h"

#include "runner/Runner_Data.h"
#include "world/Event_Kind.h"

namespace qx {

// Holds the global state that describes the event being run and turns an event's type and number
// into readable text. EventName chooses the wording by type and passes the number to KeyName,
// MouseName or OtherName, since its meaning depends on the type. The naming reads none of these
// globals, so any event can be named at any time. Unknown numbers and types yield a placeholder
// text instead of an error.
int32_t EventType = 0;
int32_t EventNumber = 0;
int32_t EventObject = 0;
int32_t EventAction = 0;
bool ActionRelative = false;
int32_t NewRoom = -1;

namespace {
// Takes Windows virtual key codes, with 0 and 1 standing for no key and any key. Named keys return
// from the switch; the regular ranges are computed after it.
std::string KeyName(int key) {
    switch (key) {
    case 0:
        return "<no key>";
    case 1:
        return "<any key>";
    case 8:
        return "<Backspace>";
    case 9:
        return "<Tab>";
    case 13:
        return "<Enter>";
    case 16:
        return "<Shift>";
    case 17:
        return "<Ctrl>";
    case 18:
        return "<Alt>";
    case 27:
        return "<Escape>";
    case 32:
        return "<Space>";
    case 33:
        return "<Page Up>";
    case 34:
        return "<Page Down>";
    case 35:
        return "<End>";
    case 36:
        return "<Home>";
    case 37:
        return "<Left>";
    case 38:
        return "<Up>";
    case 39:
        return "<Right>";
    case 40:
        return "<Down>";
    case 45:
        return "<Insert>";
    case 46:
        return "<Delete>";
    case 106:
        return "Keypad *";
    case 107:
        return "Keypad +";
    case 109:
        return "Keypad -";
    case 110:
        return "Keypad .";
    case 111:
        return "Keypad /";
    default:
        break;
    }
    // Appended rather than concatenated: an optimiser warns falsely on a literal plus a temporary.
    std::string name;
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) {
        // Codes of digits and capital letters equal their ASCII characters, so 65 gives "A-key".
        name.assign(1, char(key));
        name += "-key";
    } else if (key >= 96 && key <= 105) {
        name = "Keypad ";
        name += char('0' + (key - 96));
    } else if (key >= 112 && key <= 123) {
        name = "F";
        // F1 has code 112, hence the 111: 123 gives "F12".
        name += std::to_string(key - 111);
    } else {
        name = "<unknown>";
    }
    return name;
}

// The order of each table is the numbering of the events, so entries must not be moved. Numbers in
// the gaps between the ranges, such as 12 to 15 or 20, end as unknown.
std::string MouseName(int n) {
    static const char *const Basic[] = {"Left Button",     "Right Button",  "Middle Button",
                                        "No Button",       "Left Pressed",  "Right Pressed",
                                        "Middle Pressed",  "Left Released", "Right Released",
                                        "Middle Released", "Mouse Enter",   "Mouse Leave"};
    static const char *const Glob[] = {"Glob Left Button",   "Glob Right Button",   "Glob Middle Button",
                                       "Glob Left Pressed",  "Glob Right Pressed",  "Glob Middle Pressed",
                                       "Glob Left Released", "Glob Right Released", "Glob Middle Released"};
    static const char *const Dirs[] = {"Left", "Right", "Up", "Down"};
    if (n >= 0 && n <= 11) return Basic[n];
    for (int j = 1; j <= 2; ++j) {
        // Each joystick has four directions from its base and eight buttons from base + 5. For the
        // first that is 16 to 19 and 21 to 28, for the second 31 to 34 and 36 to 43; number 21
        // gives 21 - 16 - 4, button 1.
        int base = j == 1 ? 16 : 31;
        if (n >= base && n <= base + 3) return "Joystick " + std::to_string(j) + " " + Dirs[n - base];
        if (n >= base + 5 && n <= base + 12)
            return "Joystick " + std::to_string(j) + " Button " + std::to_string(n - base - 4);
    }
    if (n >= 50 && n <= 58) return Glob[n - 50];
    if (n == 60) return "Mouse Wheel Up";
    if (n == 61) return "Mouse Wheel Down";
    return "<unknown>";
}

std::string OtherName(int n) {
    static const char *const Names[] = {
        "Outside Room", "Intersect Boundary", "Game Start",    "Game End",    "Room Start",
        "Room End",     "No More Lives",      "Animation End", "End Of Path", "No More Health"};
    if (n >= 0 && n <= 9) return Names[n];
    // User events count from 0, so 10 to 25 become 0 to 15.
    if (n >= 10 && n <= 25) return "User Defined " + std::to_string(n - 10);
    return "<unknown>";
}
} // namespace

std::string EventName(int type, int number) {
    switch (type) {
    case EventCreate:
        return "Create Event";
    case EventDestroy:
        return "Destroy Event";
    case EventAlarm:
        return "Alarm Event for alarm " + std::to_string(number);
    case EventStep: {
        const char *step = number == StepNormal  ? ""
                           : number == StepBegin ? "Begin"
                           : number == StepEnd   ? "End"
                                                 : "<unknown>";
        // The conversion is needed because two C strings cannot be joined with +.
        return std::string(step) + " Step Event";
    }
    case EventCollision: {
        // The number is the index of the other object, which may not exist in the game data, so
        // existence is checked before the name is asked for.
        const GameData &g = Game();
        return "Collision Event with object " +
               (g.objects.Exists(number) ? g.objects.Name(number) : std::string("<undefined>"));
    }
    case EventKeyboard:
        return "Keyboard Event for " + KeyName(number) + " Key";
    // Joystick events are numbered among the mouse events and get their names here too.
    case EventMouse:
        return "Mouse Event for " + MouseName(number);
    case EventOther:
        return "Other Event: " + OtherName(number);
    case EventDraw:
        return "Draw Event";
    case EventKeyPress:
        return "Key Press Event for " + KeyName(number) + " Key";
    case EventKeyRelease:
        return "Key Release Event for " + KeyName(number) + " Key";
    default:
        return "<Unknown Event>";
    }
}

} // namespace qx
