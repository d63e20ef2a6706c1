// The input state the step reads: keys and mouse buttons held, pressed and released during the
// step, the last key, button and character, the typed string, the wheel and the two joysticks;
// the window's notification handlers that change it, and the keyboard, joystick and mouse phases
// of the step that turn it into events.
#pragma once
#include "platform/Platform_Input.h"

#include <array>
#include <cstdint>
#include <string>

namespace qx {

constexpr int32_t KeyCount = 256;
constexpr int32_t ButtonCount = 3;
constexpr int32_t KeepTypedCharacters = 1024;

struct InputState {
    std::array<bool, KeyCount> KeyDown{};
    std::array<bool, KeyCount> KeyPressed{};
    std::array<bool, KeyCount> KeyReleased{};
    std::array<int32_t, KeyCount> KeyMap{};
    int32_t keyboard_key = 0; // keyboard_lastkey is the runner's KeyboardLastKey
    uint8_t keyboard_lastchar = 0;
    std::string keyboard_string; // Windows-1252
    // Buttons 1 left, 2 right, 3 middle; element 0 unused.
    std::array<bool, ButtonCount + 1> ButtonDown{};
    std::array<bool, ButtonCount + 1> ButtonPressed{};
    std::array<bool, ButtonCount + 1> ButtonReleased{};
    int32_t mouse_button = 0;
    int32_t mouse_lastbutton = 0;
    bool WheelUp = false, WheelDown = false;
    // Room position of the mouse at the previous and the current mouse phase.
    int32_t previous_x = 0, previous_y = 0, current_x = 0, current_y = 0;
    // Keys held as the keyboard reports them, before the key map and never cleared by the game.
    std::array<bool, KeyCount> system_down{};
    bool numlock = false;
    InputState();
};
InputState &Input();

// One of the two joysticks as its last reports left it.
struct RJoystick {
    bool present = false;
    std::string name;
    int32_t axes = 0, buttons = 0;
    bool pov = false;
    std::array<int32_t, 6> axis{32767, 32767, 32767, 32767, 32767, 32767}; // x y z r u v, 0 to 65535
    uint32_t button_mask = 0;
    int32_t hat = 65535; // hundredths of degrees; above 36000 centred
};
// Id 2 is the second joystick; every other id the first.
RJoystick &Joystick(int32_t id);

// The window's notifications.
void OnKeyDown(int32_t key);
void OnKeyUp(int32_t key);
void OnCharTyped(uint8_t c);
void OnMouseDown(int32_t button);
void OnMouseUp(int32_t button);
void OnWheel(bool up);
void OnCloseRequest();

// Applies one input event, from a device, a replay or the game itself.
void ApplyInputEvent(const RInputEvent &e);
// An event of the replayed file: recorded as well when a record is written, then applied.
void ReceiveReplayedEvent(const RInputEvent &e);
// Input the game sends itself (keyboard_key_press ...): applied at the next processing of
// messages, as a key sent to the system would arrive; never recorded, since a replay sends it again.
void SendOwnInput(const RInputEvent &e);

// io_clear: all keyboard and mouse state.
void ClearInput();
// The per-step flags: pressed and released keys and buttons, the wheel.
void ClearStepInput();

// The input phases of the step.
void DispatchKeyboard();
void DispatchJoysticks();
void DispatchMouse();

// Attaches the input variables (mouse_x ... keyboard_string) to this state.
void AttachInputVariables();

} // namespace qx
