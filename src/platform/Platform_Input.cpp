// SDL keyboard, mouse and joystick messages turned into the game's input events.
#include "platform/Platform_Input.h"

#include "platform/Platform_Text.h"

#include <SDL.h>

#include <array>

namespace qx {

namespace {

// Receives each event from Emit. While it is null, events are dropped, but joystick slots and held
// modifiers are still updated.
void (*g_sink)(const RInputEvent &) = nullptr;
// True only after this file's own SDL_InitSubSystem call succeeded, so StopInputDevices gives back
// exactly that one reference.
bool g_joysticks = false;
bool g_tracking = false;
int g_mouse_x = 0, g_mouse_y = 0;
// Which Shift, Control and Alt keys are held, so the plain code goes up only with the last one.
std::array<bool, 6> g_sides{};

constexpr int32_t SlotCount = 2;
// Lies outside the real directions, which run from 0 to 31500, so it cannot be taken for an angle.
constexpr int32_t HatCentred = 65535;

// A null joystick marks the slot as free. The id is SDL's instance id, which stays with a device
// while it is connected, unlike the device index.
struct RSlot {
    SDL_Joystick *joystick = nullptr;
    SDL_JoystickID id = -1;
};
std::array<RSlot, SlotCount> g_slots;

// Calls the sink directly, before returning. The event is a local, so a sink that wants to keep it
// must copy it.
void Emit(InputEventKind kind, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0,
          std::string text = {}) {
    if (!g_sink) return;
    RInputEvent e;
    e.kind = kind;
    e.a = a;
    e.b = b;
    e.c = c;
    e.d = d;
    e.text = std::move(text);
    g_sink(e);
}

// Angles run clockwise from up in steps of 4500, so right is 9000. The centred hat ends in the
// default case.
int32_t HatHundredths(Uint8 hat) {
    switch (hat) {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 4500;
    case SDL_HAT_RIGHT:
        return 9000;
    case SDL_HAT_RIGHTDOWN:
        return 13500;
    case SDL_HAT_DOWN:
        return 18000;
    case SDL_HAT_LEFTDOWN:
        return 22500;
    case SDL_HAT_LEFT:
        return 27000;
    case SDL_HAT_LEFTUP:
        return 31500;
    default:
        return HatCentred;
    }
}

// Gives the slot number used in events, counted from 1, so 0 can mean "not open here". Subtract 1
// before indexing g_slots.
int32_t SlotOf(SDL_JoystickID id) {
    for (int32_t s = 0; s < SlotCount; ++s)
        if (g_slots[size_t(s)].joystick && g_slots[size_t(s)].id == id) return s + 1;
    return 0;
}

// Opens the device at index into the first free slot and announces it with its positions.
void OpenDevice(int index) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
    // A device that already has a slot is skipped, so a rescan or a late "added" message does not
    // announce it twice.
    if (id < 0 || SlotOf(id)) return;
    for (int32_t s = 0; s < SlotCount; ++s) {
        RSlot &slot = g_slots[size_t(s)];
        if (slot.joystick) continue;
        SDL_Joystick *j = SDL_JoystickOpen(index);
        // On failure the slot has not been touched and stays free for another device.
        if (!j) return;
        slot.joystick = j;
        slot.id = SDL_JoystickInstanceID(j);
        const char *name = SDL_JoystickName(j);
        // The name becomes one byte per character here, so the cut to 32 below cannot split a
        // character.
        std::string text = TypedCharacters(name ? name : "");
        if (text.size() > 32) text.resize(32);
        // SDL returns a negative count on error. The loops below then do not run, and the JoyAdd
        // event reports 0.
        const int axes = std::min(SDL_JoystickNumAxes(j), 6);
        const int buttons = std::min(SDL_JoystickNumButtons(j), 32);
        const bool hat = SDL_JoystickNumHats(j) > 0;
        // JoyAdd goes out before the positions, so the sink knows the slot before it gets values
        // for it.
        Emit(InputEventKind::JoyAdd, s + 1, std::max(axes, 0), std::max(buttons, 0), hat ? 1 : 0,
             std::move(text));
        // Adding 32768 moves SDL's range of -32768 to 32767 onto 0 to 65535, so a stick at rest on
        // 0 reads 32768.
        for (int a = 0; a < axes; ++a)
            Emit(InputEventKind::JoyAxis, s + 1, a, int32_t(SDL_JoystickGetAxis(j, a)) + 32768);
        // Only buttons held at this moment are sent. Button numbers in events start at 1.
        for (int b = 0; b < buttons; ++b)
            if (SDL_JoystickGetButton(j, b)) Emit(InputEventKind::JoyButton, s + 1, b + 1, 1);
        if (hat) Emit(InputEventKind::JoyHat, s + 1, HatHundredths(SDL_JoystickGetHat(j, 0)));
        return;
    }
}

// Offers every connected device to OpenDevice, which passes over those already open and does
// nothing once both slots are taken.
void OpenWaitingDevices() {
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        OpenDevice(i);
}

void CloseDevice(SDL_JoystickID id) {
    const int32_t s = SlotOf(id);
    // A device that never got a slot leaves without an event.
    if (!s) return;
    RSlot &slot = g_slots[size_t(s - 1)];
    SDL_JoystickClose(slot.joystick);
    // The slot must be cleared before the rescan below, or OpenDevice would find no room.
    // JoyRemove also goes out first, so a following JoyAdd for the same slot is a new device.
    slot = RSlot();
    Emit(InputEventKind::JoyRemove, s);
    OpenWaitingDevices(); // a third device takes the free slot
}

// Shift, Control and Alt: index 0 to 5 for left/right Shift, Control, Alt, or -1.
int SideIndex(int32_t code) {
    // Even results are left keys and odd ones right keys, so side / 2 names the pair and side ^ 1
    // the partner. Right Control, 163, gives 3, and 16 + 3 / 2 is 17, plain Control.
    return code >= 160 && code <= 165 ? code - 160 : -1;
}

// Sends the key's own code first, then the plain modifier or a character where one applies.
// Repeats from a held key are not filtered, so they produce the same events again.
void KeyDown(const SDL_KeyboardEvent &k) {
    const bool numlock = (k.keysym.mod & KMOD_NUM) != 0;
    const int32_t code = WindowsKeyCode(k.keysym.scancode, k.keysym.sym, numlock);
    if (!code) return;
    Emit(InputEventKind::KeyDown, code);
    const int side = SideIndex(code);
    if (side >= 0) {
        g_sides[size_t(side)] = true;
        Emit(InputEventKind::KeyDown, 16 + side / 2); // the plain Shift, Control or Alt
        return;
    }
    // Keys whose character the text messages do not carry, as Windows types them.
    switch (code) {
    case 8:
    case 9:
    case 13:
    case 27:
        Emit(InputEventKind::Char, code);
        return;
    default:
        break;
    }
    // Control with a letter types a control character: Ctrl+C is 67 - 64 = 3. Alt is excluded
    // because Ctrl+Alt, as AltGr may appear, is used to type other characters.
    if (code >= 65 && code <= 90 && (k.keysym.mod & KMOD_CTRL) && !(k.keysym.mod & KMOD_ALT))
        Emit(InputEventKind::Char, code - 64);
}

void KeyUp(const SDL_KeyboardEvent &k) {
    const bool numlock = (k.keysym.mod & KMOD_NUM) != 0;
    const int32_t code = WindowsKeyCode(k.keysym.scancode, k.keysym.sym, numlock);
    if (!code) return;
    Emit(InputEventKind::KeyUp, code);
    const int side = SideIndex(code);
    if (side < 0) return;
    g_sides[size_t(side)] = false;
    // With both Shifts down, releasing the left one (0) finds the right one (1) still held, so
    // code 16 stays down until that goes up too.
    if (!g_sides[size_t(side ^ 1)]) Emit(InputEventKind::KeyUp, 16 + side / 2);
}

// SDL numbers the middle button 2 and the right one 3, the reverse of the game's order. Further
// buttons give 0 and cause no event.
int32_t GameButton(Uint8 button) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        return 1;
    case SDL_BUTTON_RIGHT:
        return 2;
    case SDL_BUTTON_MIDDLE:
        return 3;
    default:
        return 0;
    }
}

} // namespace

// The previous sink is returned so that a caller can put it back later.
InputSink SetInputSink(InputSink sink) {
    const InputSink before = g_sink;
    g_sink = sink;
    return before;
}

void StartInputDevices() {
    if (!g_joysticks) {
        // Lets joystick input arrive while none of the program's windows has the focus.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        // If this fails the flag stays false, and the next StartInputDevices tries again.
        g_joysticks = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    }
    // Text input belongs to SDL's video part, so it is started only when that is running.
    // SDL_TEXTINPUT messages supply the printable Char events.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StartTextInput();
    // Devices present at start arrive as "added" messages with the next processing of messages.
}

// Joysticks are closed before their subsystem is shut down, and no JoyRemove events are sent. The
// sink stays set.
void StopInputDevices() {
    for (RSlot &slot : g_slots) {
        if (slot.joystick) SDL_JoystickClose(slot.joystick);
        slot = RSlot();
    }
    // Forgets held modifiers, so a key released while input is stopped does not count as held
    // after a restart.
    g_sides = {};
    if (g_joysticks) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    g_joysticks = false;
}

void HandleInputMessage(const SDL_Event &e) {
    switch (e.type) {
    case SDL_KEYDOWN:
        KeyDown(e.key);
        break;
    case SDL_KEYUP:
        KeyUp(e.key);
        break;
    case SDL_TEXTINPUT:
        // One message can carry several characters. The cast through uint8_t keeps those above 127
        // positive: 0xE9 becomes 233, not -23.
        for (char c : TypedCharacters(e.text.text))
            Emit(InputEventKind::Char, int32_t(uint8_t(c)));
        break;
    case SDL_MOUSEMOTION:
        Emit(InputEventKind::MouseMove, e.motion.x, e.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (const int32_t b = GameButton(e.button.button))
            Emit(e.type == SDL_MOUSEBUTTONDOWN ? InputEventKind::MouseDown : InputEventKind::MouseUp, b);
        break;
    case SDL_MOUSEWHEEL: {
        // A flipped wheel reports the opposite sign, so it is turned back first. One message gives
        // at most one event however far the wheel moved, and purely sideways scrolling gives none.
        const int32_t y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (y > 0) Emit(InputEventKind::WheelUp);
        if (y < 0) Emit(InputEventKind::WheelDown);
        break;
    }
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) Emit(InputEventKind::Close);
        break;
    case SDL_QUIT:
        Emit(InputEventKind::Close);
        break;
    case SDL_JOYDEVICEADDED:
        // For an added device "which" is a device index, but for a removed one below it is an
        // instance id, hence the different parameters of OpenDevice and CloseDevice.
        OpenDevice(e.jdevice.which);
        break;
    case SDL_JOYDEVICEREMOVED:
        CloseDevice(e.jdevice.which);
        break;
    case SDL_JOYAXISMOTION:
        // Slot 0 means the joystick is not open here. The limit of 6 axes matches the count
        // announced by OpenDevice, as do 32 buttons and the single hat below.
        if (const int32_t s = SlotOf(e.jaxis.which); s && e.jaxis.axis < 6)
            Emit(InputEventKind::JoyAxis, s, e.jaxis.axis, int32_t(e.jaxis.value) + 32768);
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        if (const int32_t s = SlotOf(e.jbutton.which); s && e.jbutton.button < 32)
            Emit(InputEventKind::JoyButton, s, e.jbutton.button + 1, e.type == SDL_JOYBUTTONDOWN ? 1 : 0);
        break;
    case SDL_JOYHATMOTION:
        if (const int32_t s = SlotOf(e.jhat.which); s && e.jhat.hat == 0)
            Emit(InputEventKind::JoyHat, s, HatHundredths(e.jhat.value));
        break;
    default:
        break;
    }
}

// Tries the layout's keycode first, then the key's physical place. On a French layout the key at
// the place of Q has keycode 'a' and gives 65, while the one at the place of 1 has '&' and falls
// through to 49.
int32_t WindowsKeyCode(int scancode, int32_t keycode, bool numlock) {
    // Letters and digits as the layout names them; other layouts fall back to the key's place.
    if (keycode >= 'a' && keycode <= 'z') return keycode - 'a' + 65;
    if (keycode >= '0' && keycode <= '9') return keycode;
    switch (keycode) {
    case ';':
        return 186;
    case '=':
        return 187;
    case ',':
        return 188;
    case '-':
        return 189;
    case '.':
        return 190;
    case '/':
        return 191;
    case '`':
        return 192;
    case '[':
        return 219;
    case '\\':
        return 220;
    case ']':
        return 221;
    case '\'':
        return 222;
    default:
        break;
    }
    SDL_Scancode sc = SDL_Scancode(scancode);
    if (sc == SDL_SCANCODE_UNKNOWN) {
        // A key the keyboard driver could not place: keycodes of non-printing keys carry their place.
        if (keycode & SDLK_SCANCODE_MASK) sc = SDL_Scancode(keycode & ~SDLK_SCANCODE_MASK);
        // These keycodes are plain character values without the scancode bit, so the place cannot
        // be recovered from them and they are matched directly.
        switch (keycode) {
        case SDLK_BACKSPACE:
            return 8;
        case SDLK_TAB:
            return 9;
        case SDLK_RETURN:
            return 13;
        case SDLK_ESCAPE:
            return 27;
        case SDLK_SPACE:
            return 32;
        case SDLK_DELETE:
            return 46;
        default:
            break;
        }
    }
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return sc - SDL_SCANCODE_A + 65;
    // SDL puts 0 after 9, both in the digit row and on the keypad, so zero is handled apart in the
    // switch below.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return sc - SDL_SCANCODE_1 + 49;
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return sc - SDL_SCANCODE_F1 + 112;
    if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return sc - SDL_SCANCODE_F13 + 124;
    // The keypad's digits and point: numbers with Num Lock on, the movement keys with it off.
    static constexpr int32_t keypad_on[10] = {96, 97, 98, 99, 100, 101, 102, 103, 104, 105};
    // Indexed by the digit on the key: keypad 7 gives 103 with Num Lock on and 36, Home, with it
    // off.
    static constexpr int32_t keypad_off[10] = {45, 35, 40, 34, 37, 12, 39, 36, 38, 33};
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) {
        const int n = sc - SDL_SCANCODE_KP_1 + 1;
        return numlock ? keypad_on[n] : keypad_off[n];
    }
    switch (sc) {
    case SDL_SCANCODE_0:
        return 48;
    case SDL_SCANCODE_KP_0:
        return numlock ? keypad_on[0] : keypad_off[0];
    case SDL_SCANCODE_KP_PERIOD:
        return numlock ? 110 : 46;
    case SDL_SCANCODE_KP_DIVIDE:
        return 111;
    case SDL_SCANCODE_KP_MULTIPLY:
        return 106;
    case SDL_SCANCODE_KP_MINUS:
        return 109;
    case SDL_SCANCODE_KP_PLUS:
        return 107;
    case SDL_SCANCODE_KP_ENTER:
        return 13;
    case SDL_SCANCODE_BACKSPACE:
        return 8;
    case SDL_SCANCODE_TAB:
        return 9;
    case SDL_SCANCODE_CLEAR:
        return 12;
    case SDL_SCANCODE_RETURN:
        return 13;
    case SDL_SCANCODE_PAUSE:
        return 19;
    case SDL_SCANCODE_CAPSLOCK:
        return 20;
    case SDL_SCANCODE_ESCAPE:
        return 27;
    case SDL_SCANCODE_SPACE:
        return 32;
    case SDL_SCANCODE_PAGEUP:
        return 33;
    case SDL_SCANCODE_PAGEDOWN:
        return 34;
    case SDL_SCANCODE_END:
        return 35;
    case SDL_SCANCODE_HOME:
        return 36;
    case SDL_SCANCODE_LEFT:
        return 37;
    case SDL_SCANCODE_UP:
        return 38;
    case SDL_SCANCODE_RIGHT:
        return 39;
    case SDL_SCANCODE_DOWN:
        return 40;
    case SDL_SCANCODE_PRINTSCREEN:
        return 44;
    case SDL_SCANCODE_INSERT:
        return 45;
    case SDL_SCANCODE_DELETE:
        return 46;
    case SDL_SCANCODE_LGUI:
        return 91;
    case SDL_SCANCODE_RGUI:
        return 92;
    case SDL_SCANCODE_APPLICATION:
        return 93;
    case SDL_SCANCODE_SLEEP:
        return 95;
    case SDL_SCANCODE_NUMLOCKCLEAR:
        return 144;
    case SDL_SCANCODE_SCROLLLOCK:
        return 145;
    case SDL_SCANCODE_LSHIFT:
        return 160;
    case SDL_SCANCODE_RSHIFT:
        return 161;
    case SDL_SCANCODE_LCTRL:
        return 162;
    case SDL_SCANCODE_RCTRL:
        return 163;
    case SDL_SCANCODE_LALT:
        return 164;
    case SDL_SCANCODE_RALT:
        return 165;
    case SDL_SCANCODE_MUTE:
        return 173;
    case SDL_SCANCODE_VOLUMEDOWN:
        return 174;
    case SDL_SCANCODE_VOLUMEUP:
        return 175;
    case SDL_SCANCODE_AUDIONEXT:
        return 176;
    case SDL_SCANCODE_AUDIOPREV:
        return 177;
    case SDL_SCANCODE_AUDIOSTOP:
        return 178;
    case SDL_SCANCODE_AUDIOPLAY:
        return 179;
    // Punctuation again, this time by place, for layouts whose keycode matched none of the
    // characters above.
    case SDL_SCANCODE_SEMICOLON:
        return 186;
    case SDL_SCANCODE_EQUALS:
        return 187;
    case SDL_SCANCODE_COMMA:
        return 188;
    case SDL_SCANCODE_MINUS:
        return 189;
    case SDL_SCANCODE_PERIOD:
        return 190;
    case SDL_SCANCODE_SLASH:
        return 191;
    case SDL_SCANCODE_GRAVE:
        return 192;
    case SDL_SCANCODE_LEFTBRACKET:
        return 219;
    case SDL_SCANCODE_BACKSLASH:
        return 220;
    case SDL_SCANCODE_RIGHTBRACKET:
        return 221;
    case SDL_SCANCODE_APOSTROPHE:
        return 222;
    case SDL_SCANCODE_NONUSBACKSLASH:
        return 226;
    default:
        // KeyDown and KeyUp send nothing for a key with code 0.
        return 0;
    }
}

std::string TypedCharacters(const char *utf8) {
    std::string out;
    if (!utf8) return out;
    const std::string text(utf8);
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t lead = uint8_t(text[i]);
        // The top bits of the lead byte give the sequence length: 0xC3 >> 5 is 6, so two bytes. A
        // malformed lead counts as one byte, so the loop still advances.
        size_t n = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
        // Keeps a sequence cut off at the end of the text from reaching past it.
        n = std::min(n, text.size() - i);
        // Converting one character at a time means that one without a 1252 form drops out alone
        // and the rest survive.
        if (auto one = Utf8ToCp1252(text.substr(i, n)); one && one->size() == 1) out += *one;
        i += n;
    }
    return out;
}

bool NumLockOn() {
    return (SDL_GetModState() & KMOD_NUM) != 0;
}

void SetNumLock(bool on) {
    // Starts from the current state so that held Shift, Control and Alt bits are kept.
    const SDL_Keymod mod = SDL_GetModState();
    SDL_SetModState(SDL_Keymod(on ? (mod | KMOD_NUM) : (mod & ~KMOD_NUM)));
}

bool TrackedMouse(int &x, int &y) {
    // x and y are left unchanged in this case.
    if (!g_tracking) return false;
    x = g_mouse_x;
    y = g_mouse_y;
    return true;
}

void SetMouseTracking(bool on) {
    g_tracking = on;
}

// Stores the position even while tracking is off. HandleInputMessage does not call this, so
// whoever records or replays must do so.
void SetTrackedMouse(int x, int y) {
    g_mouse_x = x;
    g_mouse_y = y;
}

} // namespace qx
