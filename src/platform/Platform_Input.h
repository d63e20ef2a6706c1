// The keyboard, mouse and joystick layer over SDL: device messages turned into input events in
// the game's terms (Windows virtual-key codes, Windows-1252 characters, buttons 1 left, 2 right,
// 3 middle, joystick slots 1 and 2 with axes on 0 to 65535 and the hat in hundredths of degrees).
#pragma once
#include <cstdint>
#include <string>

union SDL_Event;

namespace qx {

enum class InputEventKind {
    KeyDown,   // a: key code
    KeyUp,     // a: key code
    Char,      // a: Windows-1252 character
    MouseMove, // a, b: position in the client area
    MouseDown, // a: button 1 to 3
    MouseUp,   // a: button 1 to 3
    WheelUp,   //
    WheelDown, //
    Close,     // the window is asked to close
    JoyAdd,    // a: slot 1 or 2, b: axes, c: buttons, d: has a hat, text: product name
    JoyRemove, // a: slot
    JoyAxis,   // a: slot, b: axis 0 to 5 (x, y, z, r, u, v), c: position 0 to 65535
    JoyButton, // a: slot, b: button 1 to 32, c: 1 down, 0 up
    JoyHat,    // a: slot, b: hundredths of degrees, 65535 centred
};

struct RInputEvent {
    InputEventKind kind = InputEventKind::KeyDown;
    int32_t a = 0, b = 0, c = 0, d = 0;
    std::string text;
};

// Where translated device events go; returns the sink it replaces.
using InputSink = void (*)(const RInputEvent &);
InputSink SetInputSink(InputSink sink);
// Opens the joystick service and text input; joysticks already plugged in are announced as they
// are found.
void StartInputDevices();
void StopInputDevices();
// Turns one SDL message into input events for the sink (other messages are ignored).
void HandleInputMessage(const SDL_Event &e);

// The Windows virtual-key code of a key, 0 when it has none. Letters, digits and punctuation
// follow the keyboard layout (keycode); the numeric keypad follows Num Lock as Windows does.
int32_t WindowsKeyCode(int scancode, int32_t keycode, bool numlock);
// Windows-1252 characters of UTF-8 text; a character 1252 cannot hold is dropped.
std::string TypedCharacters(const char *utf8);

// Num Lock as the game sees it; setting it changes the game's own view only.
bool NumLockOn();
void SetNumLock(bool on);

// The mouse position the game reads while input is recorded or replayed: the one the last input
// event gave (replays have no real mouse). False when the live mouse is read instead.
bool TrackedMouse(int &x, int &y);
void SetMouseTracking(bool on);
void SetTrackedMouse(int x, int y);

} // namespace qx
