// Script functions of the keyboard, the mouse, the joysticks and input handling.
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Window.h"
#include "world/Input_Main.h"
#include "world/Input_Record.h"
#include "world/Run_Main.h"

#include <chrono>
#include <thread>

namespace qx {

namespace {

// keyboard_check and its kin: 0 no key, 1 any key, 2 to 255 that key, else 0.
double CheckKey(const std::array<bool, KeyCount> &flags, int64_t key) {
    // With some key flagged, 1 gives 1 and 0 gives 0; with none flagged the two answers swap.
    if (key == 0 || key == 1) {
        bool any = false;
        for (bool f : flags)
            any = any || f;
        return (key == 1) == any ? 1 : 0;
    }
    // The range is tested before the array is indexed, so negative or too large keys give 0.
    return key >= 2 && key < KeyCount && flags[size_t(key)] ? 1 : 0;
}

// mouse_check_button and its kin: -1 any button, 0 none, 1 to 3 that button, else 0.
double CheckButton(const std::array<bool, ButtonCount + 1> &flags, int64_t b) {
    // Buttons are stored from index 1, so the array has one entry more than there are buttons and
    // entry 0 is not read here.
    const bool any = flags[1] || flags[2] || flags[3];
    if (b == -1) return any ? 1 : 0;
    if (b == 0) return any ? 0 : 1;
    return b >= 1 && b <= ButtonCount && flags[size_t(b)] ? 1 : 0;
}

// The event is handed to SendOwnInput; the key arrays of Input() are not written here.
void SendKey(InputEventKind kind, int32_t key) {
    RInputEvent e;
    e.kind = kind;
    e.a = key;
    SendOwnInput(e);
}

// Processes messages every 50 ms until arrived() holds. A replay hands over its next event when
// none is due (the game waits for it); a non-interactive run with nothing to replay does not wait.
template <typename Arrived> void WaitForInput(Arrived arrived) {
    for (;;) {
        // Messages are handled before the first test, so input that is already pending can end the
        // wait without a sleep.
        ProcessMessages();
        if (arrived()) return;
        if (Replaying()) {
            RInputEvent e;
            // With no further event to replay the wait ends although arrived() does not hold, so
            // the callers can return with their last key or button still 0.
            if (!NextReplayedEventNow(e)) return;
            ReceiveReplayedEvent(e);
            if (arrived()) return;
            // Replayed events follow one another without the sleep below.
            continue;
        }
        // This comes after the replay branch, so a non-interactive run that is replaying still
        // receives its events.
        if (IsNonInteractive()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The three check functions differ only in the array they read; the meaning of the key number is
// settled in CheckKey.
void keyboard_check(QX_ARGS) {
    result.SetReal(CheckKey(Input().KeyDown, ArgInt(args[0])));
}
void keyboard_check_pressed(QX_ARGS) {
    result.SetReal(CheckKey(Input().KeyPressed, ArgInt(args[0])));
}
void keyboard_check_released(QX_ARGS) {
    result.SetReal(CheckKey(Input().KeyReleased, ArgInt(args[0])));
}
// Reads system_down rather than KeyDown and does not go through CheckKey, so 0 and 1 are plain
// indexes here, not "no key" and "any key".
void keyboard_check_direct(QX_ARGS) {
    const int64_t key = ArgInt(args[0]);
    result.SetReal(key >= 0 && key < KeyCount && Input().system_down[size_t(key)] ? 1 : 0);
}
void keyboard_get_numlock(QX_ARGS) {
    result.SetReal(Input().numlock ? 1 : 0);
}
void keyboard_set_numlock(QX_ARGS) {
    // The lock is a toggle, so a press and release is sent only if the state differs from the
    // wanted one; sending it regardless would switch a correct state off again.
    if (Input().numlock == ArgFlag(args[0])) return;
    SendKey(InputEventKind::KeyDown, 144);
    SendKey(InputEventKind::KeyUp, 144);
}
void keyboard_key_press(QX_ARGS) {
    SendKey(InputEventKind::KeyDown, ArgInt32(args[0]));
}
void keyboard_key_release(QX_ARGS) {
    SendKey(InputEventKind::KeyUp, ArgInt32(args[0]));
}
void keyboard_set_map(QX_ARGS) {
    const int64_t key = ArgInt(args[0]);
    // Keys outside the table are ignored without an error.
    if (key >= 0 && key < KeyCount) Input().KeyMap[size_t(key)] = ArgInt32(args[1]);
}
void keyboard_get_map(QX_ARGS) {
    const int64_t key = ArgInt(args[0]);
    // A key outside the table is reported as mapped to itself, so -1 gives -1.
    result.SetReal(key >= 0 && key < KeyCount ? double(Input().KeyMap[size_t(key)]) : double(key));
}
// Maps each key to itself, which undoes earlier calls of keyboard_set_map.
void keyboard_unset_map(QX_ARGS) {
    for (int32_t k = 0; k < KeyCount; ++k)
        Input().KeyMap[size_t(k)] = k;
}
void keyboard_clear(QX_ARGS) {
    // Pending messages are handled first, so a press still waiting in the queue is cleared as well
    // instead of showing up afterwards.
    ProcessMessages();
    const int64_t key = ArgInt(args[0]);
    if (key < 0 || key >= KeyCount) return;
    InputState &in = Input();
    in.KeyDown[size_t(key)] = in.KeyPressed[size_t(key)] = in.KeyReleased[size_t(key)] = false;
}
void keyboard_wait(QX_ARGS) {
    // Reset first, or a key pressed before the call would end the wait at once.
    KeyboardLastKey = 0;
    WaitForInput([] { return KeyboardLastKey != 0; });
}

void mouse_check_button(QX_ARGS) {
    result.SetReal(CheckButton(Input().ButtonDown, ArgInt(args[0])));
}
void mouse_check_button_pressed(QX_ARGS) {
    result.SetReal(CheckButton(Input().ButtonPressed, ArgInt(args[0])));
}
void mouse_check_button_released(QX_ARGS) {
    result.SetReal(CheckButton(Input().ButtonReleased, ArgInt(args[0])));
}
// Only real button numbers are cleared: -1 and 0, which have a meaning when checking, do nothing
// here.
void mouse_clear(QX_ARGS) {
    ProcessMessages();
    const int64_t b = ArgInt(args[0]);
    if (b < 1 || b > ButtonCount) return;
    InputState &in = Input();
    in.ButtonDown[size_t(b)] = in.ButtonPressed[size_t(b)] = in.ButtonReleased[size_t(b)] = false;
}
void mouse_wait(QX_ARGS) {
    // Reset for the same reason as in keyboard_wait: an earlier click must not end the wait.
    Input().mouse_lastbutton = 0;
    WaitForInput([] { return Input().mouse_lastbutton != 0; });
}
// Handling messages before clearing also drops input that was still queued.
void io_clear(QX_ARGS) {
    ProcessMessages();
    ClearInput();
}
void io_handle(QX_ARGS) {
    ProcessMessages();
}

// Callers test present before relying on the other fields, so a missing joystick gives a fixed
// answer: 0, an empty name, 101 for the direction or -1 for the hat.
const RJoystick &Stick(const RValue &id) {
    return Joystick(ArgInt32(id));
}
void joystick_exists(QX_ARGS) {
    result.SetReal(Stick(args[0]).present ? 1 : 0);
}
void joystick_name(QX_ARGS) {
    const RJoystick &j = Stick(args[0]);
    result.SetString(j.present ? j.name : std::string());
}
void joystick_axes(QX_ARGS) {
    const RJoystick &j = Stick(args[0]);
    result.SetReal(j.present ? j.axes : 0);
}
void joystick_buttons(QX_ARGS) {
    const RJoystick &j = Stick(args[0]);
    result.SetReal(j.present ? j.buttons : 0);
}
void joystick_has_pov(QX_ARGS) {
    const RJoystick &j = Stick(args[0]);
    result.SetReal(j.present && j.pov ? 1 : 0);
}
void joystick_direction(QX_ARGS) {
    const RJoystick &j = Stick(args[0]);
    if (!j.present) {
        // The same number that a centred stick gives: 96 + 2 + 3.
        result.SetReal(101);
        return;
    }
    const int32_t x = j.axis[0], y = j.axis[1];
    // Both axes share the middle band 20000 to 44000. With x and y at 10000 the result is 96 + 1 +
    // 6 = 103; the possible results run from 97 to 105.
    const int column = x < 20000 ? 1 : x > 44000 ? 3 : 2;
    const int row = y <= 19999 ? 6 : y < 44001 ? 3 : 0;
    result.SetReal(96 + column + row);
}
void joystick_check_button(QX_ARGS) {
    const RJoystick &j = Stick(args[0]);
    const int64_t b = ArgInt(args[1]);
    // Button 1 is bit 0 of the mask. The range test must come before the shift, which is defined
    // only for 0 to 31.
    result.SetReal(j.present && b >= 1 && b <= 32 && (j.button_mask & (uint32_t(1) << (b - 1))) ? 1 : 0);
}
// One body serves the six axis functions. A raw 0 gives -1, 32767 gives 0 and 65534 gives 1.
template <int Axis> void joystick_pos(QX_ARGS) {
    const RJoystick &j = Stick(args[0]);
    result.SetReal(j.present ? j.axis[Axis] / 32767.0 - 1 : 0);
}
void joystick_pov(QX_ARGS) {
    const RJoystick &j = Stick(args[0]);
    // The hat is stored in hundredths, so 9000 gives 90. Values above 36000 count as no direction
    // and give -1, as does a missing joystick.
    result.SetReal(j.present && j.hat <= 36000 ? j.hat / 100.0 : -1);
}

const FunctionRegistrar registrar([] {
    AddFunction("keyboard_check", keyboard_check, 1);
    AddFunction("keyboard_check_pressed", keyboard_check_pressed, 1);
    AddFunction("keyboard_check_released", keyboard_check_released, 1);
    AddFunction("keyboard_check_direct", keyboard_check_direct, 1);
    AddFunction("keyboard_get_numlock", keyboard_get_numlock, 0);
    AddFunction("keyboard_set_numlock", keyboard_set_numlock, 1);
    AddFunction("keyboard_key_press", keyboard_key_press, 1);
    AddFunction("keyboard_key_release", keyboard_key_release, 1);
    AddFunction("keyboard_set_map", keyboard_set_map, 2);
    AddFunction("keyboard_get_map", keyboard_get_map, 1);
    AddFunction("keyboard_unset_map", keyboard_unset_map, 0);
    AddFunction("keyboard_clear", keyboard_clear, 1);
    AddFunction("keyboard_wait", keyboard_wait, 0);
    AddFunction("mouse_check_button", mouse_check_button, 1);
    AddFunction("mouse_check_button_pressed", mouse_check_button_pressed, 1);
    AddFunction("mouse_check_button_released", mouse_check_button_released, 1);
    AddFunction("mouse_clear", mouse_clear, 1);
    AddFunction("mouse_wait", mouse_wait, 0);
    AddFunction("io_clear", io_clear, 0);
    AddFunction("io_handle", io_handle, 0);
    AddFunction("joystick_exists", joystick_exists, 1);
    AddFunction("joystick_name", joystick_name, 1);
    AddFunction("joystick_axes", joystick_axes, 1);
    AddFunction("joystick_buttons", joystick_buttons, 1);
    AddFunction("joystick_has_pov", joystick_has_pov, 1);
    AddFunction("joystick_direction", joystick_direction, 1);
    AddFunction("joystick_check_button", joystick_check_button, 2);
    AddFunction("joystick_xpos", joystick_pos<0>, 1);
    AddFunction("joystick_ypos", joystick_pos<1>, 1);
    AddFunction("joystick_zpos", joystick_pos<2>, 1);
    AddFunction("joystick_rpos", joystick_pos<3>, 1);
    AddFunction("joystick_upos", joystick_pos<4>, 1);
    AddFunction("joystick_vpos", joystick_pos<5>, 1);
    AddFunction("joystick_pov", joystick_pov, 1);
});

} // namespace

} // namespace qx
