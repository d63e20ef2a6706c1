// Reference of the built-in functions: input.
#include "code/Code_Reference.h"

namespace qx {
namespace {

// Documents keyboard, mouse and joystick functions as rows of name, parameters and text. For keys
// the rows separate three sources: a state that lasts while the key is held, changes that count
// for the current step only, and keyboard_check_direct, which asks the system at the moment of the
// call. The key_press and key_release functions go the other way and send input to the system, so
// a press needs its own release call to let the key up again.
const ReferenceTable table(
    "Input", ReferenceKind::Function,
    {
        {"keyboard_check", "key", "1 when the key is held, else 0."},
        {"keyboard_check_pressed", "key", "1 when the key was pressed this step, else 0."},
        {"keyboard_check_released", "key", "1 when the key was released this step, else 0."},
        {"keyboard_check_direct", "key", "1 when the system reports the key as down right now, else 0."},
        {"keyboard_get_numlock", "", "1 when num lock is on, else 0."},
        {"keyboard_set_numlock", "on",
         "On if the Num Lock state differs from on (>= 0.5), a Num Lock key press and release is sent "
         "to the system."},
        {"keyboard_key_press", "key", "Sends a key-down of the key to the system."},
        {"keyboard_key_release", "key", "Sends a key-up of the key to the system."},
        {"keyboard_set_map", "key1, key2", "Maps key1 to key2."},
        {"keyboard_get_map", "key", "The key a key is mapped to."},
        {"keyboard_unset_map", "", "Removes every key mapping."},
        {"keyboard_clear", "key", "Clears the state of the key."},
        {"keyboard_wait", "", "Waits for a key press."},
        {"mouse_check_button", "numb", "1 when the mouse button is held, else 0."},
        {"mouse_check_button_pressed", "numb", "1 when the button was pressed this step, else 0."},
        {"mouse_check_button_released", "numb", "1 when the button was released this step, else 0."},
        {"mouse_clear", "button", "Clears the state of the mouse button."},
        {"mouse_wait", "", "Waits for a mouse button press."},
        {"io_clear", "", "Clears the keyboard and mouse state."},
        {"io_handle", "", "Handles input events now."},
        {"joystick_exists", "id", "1 when the joystick exists, else 0."},
        {"joystick_name", "id", "The name of the joystick."},
        {"joystick_axes", "id", "The number of axes of the joystick."},
        {"joystick_buttons", "id", "The number of buttons of the joystick."},
        {"joystick_has_pov", "id", "1 when the joystick has a point-of-view control, else 0."},
        {"joystick_direction", "id", "The direction of the joystick as a numeric keypad key code."},
        {"joystick_check_button", "id, numb", "1 when button numb of the joystick is pressed, else 0."},
        {"joystick_xpos", "id", "The position of the joystick's x axis, -1 to 1."},
        {"joystick_ypos", "id", "The position of the joystick's y axis, -1 to 1."},
        {"joystick_zpos", "id", "The position of the joystick's z axis, -1 to 1."},
        {"joystick_rpos", "id", "The position of the joystick's r axis, -1 to 1."},
        {"joystick_upos", "id", "The position of the joystick's u axis, -1 to 1."},
        {"joystick_vpos", "id", "The position of the joystick's v axis, -1 to 1."},
        {"joystick_pov", "id", "The point-of-view direction of the joystick in degrees, or -1."},
    });

} // namespace
} // namespace qx
