// The input state with its notification handlers, the keyboard, joystick and mouse phases of the
// step, and the input variables.
#include "world/Input_Main.h"

#include "code/Variable_BuiltIn.h"
#include "graphics/Graphics_Window.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Window.h"
#include "runner/Runner_Form.h"
#include "world/Collision_Main.h"
#include "world/Event_Dispatch.h"
#include "world/Event_Kind.h"
#include "world/Input_Record.h"
#include "world/Run_Main.h"

#include <cstdlib>
#include <vector>

namespace qx {

// Starts the key map as the identity, so until an entry changes, key 65 arrives as 65.
InputState::InputState() {
    for (int32_t k = 0; k < KeyCount; ++k)
        KeyMap[size_t(k)] = k;
}

InputState &Input() {
    // Built on the first call, so a caller that runs during static initialization still gets a
    // finished object with its key map filled in.
    static InputState state;
    return state;
}

RJoystick &Joystick(int32_t id) {
    static RJoystick sticks[2];
    return sticks[id == 2 ? 1 : 0];
}

namespace {

// Key k after the key map, or -1 when the map sends it outside 0 to 255.
int32_t MappedKey(int32_t key) {
    // The bounds test comes before the lookup because the key also indexes KeyMap. The mapped
    // value is tested again since map entries are plain integers; callers use the result as an
    // array index once they have ruled out -1.
    if (key < 0 || key >= KeyCount) return -1;
    const int32_t k = Input().KeyMap[size_t(key)];
    return k >= 0 && k < KeyCount ? k : -1;
}

bool ValidButton(int32_t b) {
    return b >= 1 && b <= ButtonCount;
}

std::vector<RInputEvent> &OwnInput() {
    // Input waits here between SendOwnInput and the next DeliverOtherInput, which empties the
    // queue.
    static std::vector<RInputEvent> queue;
    return queue;
}

} // namespace

void OnKeyDown(int32_t key) {
    InputState &in = Input();
    const int32_t k = MappedKey(key);
    if (k < 0) return;
    // The mapped code is what scripts see: with KeyMap[65] = 66, pressing 65 sets the last key,
    // the current key and the flags of 66.
    KeyboardLastKey = k;
    in.keyboard_key = k;
    // A press is flagged only on the change from up to down, so repeated key-down events for a
    // held key raise no new press. The test has to come before KeyDown is set.
    if (!in.KeyDown[size_t(k)]) in.KeyPressed[size_t(k)] = true;
    in.KeyDown[size_t(k)] = true;
}

void OnKeyUp(int32_t key) {
    InputState &in = Input();
    const int32_t k = MappedKey(key);
    if (k < 0) return;
    // Releasing an older key leaves the current one alone: with 37 pressed and then 39, letting go
    // of 37 keeps keyboard_key at 39.
    if (k == in.keyboard_key) in.keyboard_key = 0;
    in.KeyDown[size_t(k)] = false;
    in.KeyReleased[size_t(k)] = true;
}

void OnCharTyped(uint8_t c) {
    InputState &in = Input();
    in.keyboard_lastchar = c;
    std::string &s = in.keyboard_string;
    // Trimming happens before the new character is added and drops the oldest ones, so the string
    // can hold 1025 characters until the next call.
    if (s.size() > size_t(KeepTypedCharacters)) s.erase(0, s.size() - size_t(KeepTypedCharacters));
    // Character 8 removes the last character, if there is one. Other codes up to 31 change
    // keyboard_lastchar but not the string.
    if (c == 8) {
        if (!s.empty()) s.pop_back();
    } else if (c > 31) {
        s.push_back(char(c));
    }
}

void OnMouseDown(int32_t b) {
    // Buttons outside 1 to 3 are dropped here, which keeps the array indexes below within bounds.
    if (!ValidButton(b)) return;
    InputState &in = Input();
    in.mouse_lastbutton = b;
    in.mouse_button = b;
    in.ButtonDown[size_t(b)] = true;
    in.ButtonPressed[size_t(b)] = true;
}

void OnMouseUp(int32_t b) {
    if (!ValidButton(b)) return;
    InputState &in = Input();
    // The current button becomes 0 whichever button was released; others still held stay visible
    // through ButtonDown.
    in.mouse_button = 0;
    in.ButtonDown[size_t(b)] = false;
    in.ButtonReleased[size_t(b)] = true;
}

void OnWheel(bool up) {
    (up ? Input().WheelUp : Input().WheelDown) = true;
}

void OnCloseRequest() {
    InputState &in = Input();
    // A close request appears to the game as key 27 being held. It bypasses the key map, so
    // remapping 27 does not affect it, and it sets no pressed flag, so the keyboard phase raises
    // the held-key event but no key-press event.
    in.KeyDown[27] = true;
    in.keyboard_key = 27;
    KeyboardLastKey = 27;
}

void ApplyInputEvent(const RInputEvent &e) {
    InputState &in = Input();
    switch (e.kind) {
    case InputEventKind::KeyDown:
        // system_down takes the unmapped code, and the range test guards the index because
        // OnKeyDown does its own checking only later.
        if (e.a >= 0 && e.a < KeyCount) in.system_down[size_t(e.a)] = true;
        // Key 144 flips the stored Num Lock state before being handled as an ordinary key.
        if (e.a == 144) {
            in.numlock = !in.numlock;
            SetNumLock(in.numlock); // the keypad's keys follow it
        }
        OnKeyDown(e.a);
        break;
    case InputEventKind::KeyUp:
        if (e.a >= 0 && e.a < KeyCount) in.system_down[size_t(e.a)] = false;
        OnKeyUp(e.a);
        break;
    case InputEventKind::Char:
        OnCharTyped(uint8_t(e.a));
        break;
    case InputEventKind::MouseMove:
        SetTrackedMouse(e.a, e.b);
        break;
    case InputEventKind::MouseDown:
        OnMouseDown(e.a);
        break;
    case InputEventKind::MouseUp:
        OnMouseUp(e.a);
        break;
    case InputEventKind::WheelUp:
        OnWheel(true);
        break;
    case InputEventKind::WheelDown:
        OnWheel(false);
        break;
    case InputEventKind::Close:
        OnCloseRequest();
        break;
    case InputEventKind::JoyAdd: {
        RJoystick &j = Joystick(e.a);
        // Starting from a fresh record puts the axes back at 32767, the hat at centred and all
        // buttons up, so nothing of an earlier joystick in this slot survives.
        j = RJoystick();
        j.present = true;
        j.axes = e.b;
        j.buttons = e.c;
        j.pov = e.d != 0;
        j.name = e.text;
        break;
    }
    case InputEventKind::JoyRemove:
        Joystick(e.a) = RJoystick();
        break;
    case InputEventKind::JoyAxis:
        if (e.b >= 0 && e.b < 6) Joystick(e.a).axis[size_t(e.b)] = e.c;
        break;
    case InputEventKind::JoyButton:
        // Button 1 is bit 0 and button 32 is bit 31. The range test also keeps the shift within
        // the 32-bit mask.
        if (e.b >= 1 && e.b <= 32) {
            uint32_t &mask = Joystick(e.a).button_mask;
            const uint32_t bit = uint32_t(1) << (e.b - 1);
            mask = e.c ? (mask | bit) : (mask & ~bit);
        }
        break;
    case InputEventKind::JoyHat:
        Joystick(e.a).hat = e.b;
        break;
    }
}

void SendOwnInput(const RInputEvent &e) {
    OwnInput().push_back(e);
}

void ClearInput() {
    InputState &in = Input();
    // The key map, system_down, Num Lock, the mouse positions and the joysticks are left as they
    // are.
    in.keyboard_string.clear();
    KeyboardLastKey = 0;
    in.keyboard_key = 0;
    in.keyboard_lastchar = 0;
    in.KeyDown.fill(false);
    in.KeyPressed.fill(false);
    in.KeyReleased.fill(false);
    in.mouse_lastbutton = 0;
    in.mouse_button = 0;
    in.ButtonDown.fill(false);
    in.ButtonPressed.fill(false);
    in.ButtonReleased.fill(false);
    in.WheelUp = in.WheelDown = false;
}

void ClearStepInput() {
    InputState &in = Input();
    // The held state in KeyDown and ButtonDown survives, so a key kept down raises its keyboard
    // event again in the next step.
    in.KeyPressed.fill(false);
    in.KeyReleased.fill(false);
    in.ButtonPressed.fill(false);
    in.ButtonReleased.fill(false);
    in.WheelUp = in.WheelDown = false;
}

namespace {

// One part of the keyboard phase: the event (type, k) for each key the flags select, then the
// event 0 when none did or 1 when one did.
template <typename Selected> void KeyEvents(int type, Selected selected) {
    bool any = false;
    // Codes start at 8, which keeps them apart from sub-events 0 and 1 that report whether no key
    // or some key was selected.
    for (int32_t k = 8; k < KeyCount; ++k) {
        if (!selected(size_t(k))) continue;
        any = true;
        Dispatch(type, k);
        // Once an event has asked for another room, the remaining keys and the closing 0 or 1
        // event are skipped.
        if (NewRoom != -1) return;
    }
    Dispatch(type, any ? 1 : 0);
}

} // namespace

void DispatchKeyboard() {
    const InputState &in = Input();
    // Pressed counts as held, so a key that goes down and up within one step still gets its
    // keyboard event.
    KeyEvents(EventKeyboard, [&](size_t k) { return in.KeyDown[k] || in.KeyPressed[k]; });
    if (NewRoom != -1) return;
    KeyEvents(EventKeyPress, [&](size_t k) { return bool(in.KeyPressed[k]); });
    if (NewRoom != -1) return;
    KeyEvents(EventKeyRelease, [&](size_t k) { return bool(in.KeyReleased[k]); });
}

void DispatchJoysticks() {
    for (int32_t id = 1; id <= 2; ++id) {
        const RJoystick &j = Joystick(id);
        if (!j.present) {
            // A missing first joystick must not hide the second, so only the second one ends the
            // phase here.
            if (id == 2) return;
            continue;
        }
        const int base = id == 1 ? MouseJoystick1 : MouseJoystick2;
        const int32_t x = j.axis[0], y = j.axis[1];
        // The resting value 32767 lies between the two limits and raises nothing. The order is low
        // x, high x, low y, high y, giving base + 0 to base + 3; x = 10000 with y = 50000 raises
        // base + 0 and base + 3.
        const bool raise[4] = {x<20000, x> 44000, y<20000, y> 44000};
        for (int i = 0; i < 4; ++i) {
            if (!raise[i]) continue;
            Dispatch(EventMouse, base + i);
            if (NewRoom != -1) return;
        }
        // Only the first 8 of the 32 buttons in the mask raise events.
        for (int b = 0; b < 8; ++b) {
            if (!(j.button_mask & (uint32_t(1) << b))) continue;
            Dispatch(EventMouse, base + JoystickButton1 + b);
            if (NewRoom != -1) return;
        }
    }
}

void DispatchMouse() {
    InputState &in = Input();
    // The old position must be saved before ViewsMousePosition overwrites it; the enter and leave
    // tests at the end compare the two.
    in.previous_x = in.current_x;
    in.previous_y = in.current_y;
    ViewsMousePosition(in.current_x, in.current_y);
    const double cx = in.current_x, cy = in.current_y;
    const double px = in.previous_x, py = in.previous_y;
    const auto under = [cx, cy](const CInstance *i) { return ContainsPoint(*i, true, cx, cy); };
    // Both helpers return false when a room change is pending, and the short-circuit conditions
    // below use that to end the whole phase at once.
    const auto local = [&](int n) {
        DispatchWhere(EventMouse, n, under);
        return NewRoom == -1;
    };
    const auto global = [](int n) {
        Dispatch(EventMouse, n);
        return NewRoom == -1;
    };
    bool any = false;
    for (int b = 1; b <= ButtonCount; ++b) {
        if (!in.ButtonDown[size_t(b)] && !in.ButtonPressed[size_t(b)]) continue;
        any = true;
        // Button events are found by offset, so the constants of left, right and middle must stay
        // consecutive: button 2 uses MouseLeftButton + 1.
        if (!local(MouseLeftButton + b - 1) || !global(MouseGlobalLeftButton + b - 1)) return;
    }
    // The no-button event depends only on held or pressed buttons, so it can occur in the same
    // phase as a release.
    if (!any && !local(MouseNoButton)) return;
    for (int b = 1; b <= ButtonCount; ++b) {
        if (!in.ButtonPressed[size_t(b)]) continue;
        // Each press raises three events in this order: the one for instances under the mouse, the
        // general global press, and the global press of that button.
        if (!local(MouseLeftPressed + b - 1) || !global(MouseGlobalPress) ||
            !global(MouseGlobalLeftPressed + b - 1))
            return;
    }
    for (int b = 1; b <= ButtonCount; ++b) {
        if (!in.ButtonReleased[size_t(b)]) continue;
        if (!local(MouseLeftReleased + b - 1) || !global(MouseGlobalRelease) ||
            !global(MouseGlobalLeftReleased + b - 1))
            return;
    }
    // Enter needs the instance to contain the new point but not the old one; leave is the reverse.
    // An instance that moves under a resting mouse gets neither, since both points are tested
    // against its present place.
    DispatchWhere(EventMouse, MouseEnter, [&](const CInstance *i) {
        return ContainsPoint(*i, true, cx, cy) && !ContainsPoint(*i, true, px, py);
    });
    if (NewRoom != -1) return;
    DispatchWhere(EventMouse, MouseLeave, [&](const CInstance *i) {
        return ContainsPoint(*i, true, px, py) && !ContainsPoint(*i, true, cx, cy);
    });
    if (NewRoom != -1) return;
    if (in.WheelUp && !global(MouseWheelUp)) return;
    if (in.WheelDown) global(MouseWheelDown);
}

namespace {

// The expression is evaluated anew on every read, inside a lambda without captures, so it can use
// only globals and functions.
#define QX_INPUT_GET(expr)                                                                                   \
    [](CInstance *, int64_t, RValue &o) {                                                                    \
        o.SetReal(double(expr));                                                                             \
        return true;                                                                                         \
    }

// Integer writes keep only values in [low, high].
template <int32_t &(*Field)(), int32_t Low, int32_t High>
bool SetInRange(CInstance *, int64_t, const RValue &v) {
    // A value that is not a real counts as 0: that sets the key variables to 0 but leaves the
    // button variables unchanged, as their range starts at 1. Out-of-range values are ignored
    // without an error.
    const double r = v.kind == ty_real ? v.real : 0.0;
    const int32_t n = RoundToInt32(r);
    if (n >= Low && n <= High) Field() = n;
    return true;
}
// These functions give SetInRange its target as a template argument, which a field of the state
// object could not be directly.
int32_t &KeyboardKey() {
    return Input().keyboard_key;
}
int32_t &LastKey() {
    return KeyboardLastKey;
}
int32_t &MouseButton() {
    return Input().mouse_button;
}
int32_t &LastButton() {
    return Input().mouse_lastbutton;
}

int32_t MouseRoom(bool y) {
    int32_t mx = 0, my = 0;
    // The position is worked out at the time of reading, so mouse_x can differ from the current_x
    // taken in the last mouse phase.
    ViewsMousePosition(mx, my);
    return y ? my : mx;
}

} // namespace

void AttachInputVariables() {
    SetBuiltinVariableAccess("mouse_x", QX_INPUT_GET(MouseRoom(false)), nullptr);
    SetBuiltinVariableAccess("mouse_y", QX_INPUT_GET(MouseRoom(true)), nullptr);
    SetBuiltinVariableAccess("keyboard_key", QX_INPUT_GET(Input().keyboard_key),
                             SetInRange<KeyboardKey, 0, 255>);
    SetBuiltinVariableAccess("keyboard_lastkey", QX_INPUT_GET(KeyboardLastKey), SetInRange<LastKey, 0, 255>);
    SetBuiltinVariableAccess("mouse_button", QX_INPUT_GET(Input().mouse_button),
                             SetInRange<MouseButton, 1, 3>);
    SetBuiltinVariableAccess("mouse_lastbutton", QX_INPUT_GET(Input().mouse_lastbutton),
                             SetInRange<LastButton, 1, 3>);
    SetBuiltinVariableAccess(
        "keyboard_lastchar",
        [](CInstance *, int64_t, RValue &o) {
            o.SetString(std::string(1, char(Input().keyboard_lastchar)));
            return true;
        },
        [](CInstance *, int64_t, const RValue &v) {
            // Only the first byte of the text is kept; an empty text or a number changes nothing.
            if (v.kind == ty_string && !v.str.view().empty())
                Input().keyboard_lastchar = uint8_t(v.str.view()[0]);
            return true;
        });
    SetBuiltinVariableAccess(
        "keyboard_string",
        [](CInstance *, int64_t, RValue &o) {
            o.SetString(Input().keyboard_string);
            return true;
        },
        [](CInstance *, int64_t, const RValue &v) {
            // Anything but a string empties the typed text. A long string is stored whole and is
            // cut only when the next character is typed.
            Input().keyboard_string = v.kind == ty_string ? std::string(v.str.view()) : std::string();
            return true;
        });
}

namespace {

// Device input: dropped while a file is replayed (except a request to close the window), recorded
// with the step it arrives before once the game runs.
void ReceiveDeviceEvent(const RInputEvent &e) {
    // Returning before the recording step keeps dropped device input out of a record made during a
    // replay.
    if (Replaying() && e.kind != InputEventKind::Close) return;
    // Input arriving now is first seen by the step after those already run, hence the + 1;
    // DeliverOtherInput asks for replayed events with the same number, so recorded input returns
    // before the same step.
    if (Recording() && Running) RecordInputEvent(StepsRun() + 1, e);
    ApplyInputEvent(e);
}

} // namespace

void ReceiveReplayedEvent(const RInputEvent &e) {
    if (Recording() && Running) RecordInputEvent(StepsRun() + 1, e);
    ApplyInputEvent(e);
}

namespace {

// After the device messages: the game's own input, then the replayed events now due.
void DeliverOtherInput() {
    if (!OwnInput().empty()) {
        // The queue is swapped out before the loop, so input sent while these events are applied
        // would wait for the next round instead of disturbing the iteration.
        std::vector<RInputEvent> pending;
        pending.swap(OwnInput());
        for (const RInputEvent &e : pending)
            ApplyInputEvent(e);
    }
    if (Replaying() && Running) {
        RInputEvent e;
        while (NextReplayedEvent(StepsRun() + 1, e))
            ReceiveReplayedEvent(e);
    }
}

bool AttachInput() {
    std::string error;
    // An unset or empty variable means no replay. A file that cannot be used shows its message and
    // makes this startup phase fail.
    if (const char *replay = std::getenv("QX_REPLAY"); replay && *replay) {
        if (!StartReplay(replay, error)) {
            ShowMessage(error);
            return false;
        }
        SetMouseTracking(true);
    }
    if (const char *record = std::getenv("QX_RECORD"); record && *record) {
        if (!StartRecording(record, error)) {
            ShowMessage(error);
            return false;
        }
        SetMouseTracking(true);
    }
    StartInputDevices();
    // A replay starts from Num Lock off whatever this machine's keyboard says, so it repeats.
    Input().numlock = Replaying() ? false : NumLockOn();
    // Passes the chosen state on, so the platform side starts from the same Num Lock value as
    // InputState.
    SetNumLock(Input().numlock);
    return true;
}

// The initializer runs during static initialization and only registers functions; files and
// devices are opened later, when the startup phase calls AttachInput.
const bool installed = [] {
    WorldHooks &h = Hooks();
    h.keyboard_events = DispatchKeyboard;
    h.joystick_events = DispatchJoysticks;
    h.mouse_events = DispatchMouse;
    h.clear_step_input = ClearStepInput;
    h.clear_input = ClearInput;
    SetInputSink(ReceiveDeviceEvent);
    SetMessageHook(DeliverOtherInput);
    SetAfterDialogHook(ClearInput);
    SetPhaseHandler(StartupPhase::AttachInput, AttachInput);
    return true;
}();

} // namespace

} // namespace qx
