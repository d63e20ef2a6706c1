// Recorded key events as window events.
#include "services/Dialog_Replay.h"

#include "world/Input_Record.h"

namespace qx {

namespace {
// Virtual-key codes of the keys our windows react to.
enum VirtualKey : int32_t {
    VkBackspace = 8,
    VkTab = 9,
    VkEnter = 13,
    VkShift = 16,
    VkControl = 17,
    VkAlt = 18,
    VkEscape = 27,
    VkSpace = 32,
    VkEnd = 35,
    VkHome = 36,
    VkLeft = 37,
    VkUp = 38,
    VkRight = 39,
    VkDown = 40,
    VkDelete = 46,
};

// Shift and Control have no case here and give None, because Next follows them itself and reports
// them as flags on the other keys.
ModalEvent::Kind KindOf(int32_t vk) {
    switch (vk) {
    case VkBackspace:
        return ModalEvent::Backspace;
    case VkTab:
        return ModalEvent::Tab;
    case VkEnter:
        return ModalEvent::Enter;
    case VkAlt:
        return ModalEvent::Alt;
    case VkEscape:
        return ModalEvent::Escape;
    case VkSpace:
        return ModalEvent::Space;
    case VkEnd:
        return ModalEvent::End;
    case VkHome:
        return ModalEvent::Home;
    case VkLeft:
        return ModalEvent::Left;
    case VkUp:
        return ModalEvent::Up;
    case VkRight:
        return ModalEvent::Right;
    case VkDown:
        return ModalEvent::Down;
    case VkDelete:
        return ModalEvent::Delete;
    default:
        return ModalEvent::None;
    }
}
} // namespace

bool ReplayedKeys::Next(ModalEvent &m) {
    RInputEvent e;
    if (!NextReplayedEventNow(e)) return false;
    // Starts from a fresh event so that nothing of the caller's previous one, such as its text or
    // flags, remains.
    m = ModalEvent{};
    if (e.kind == InputEventKind::KeyUp) {
        if (e.a == VkShift) shift_ = false;
        if (e.a == VkControl) control_ = false;
        // A release yields an event of kind None but still returns true, because false is kept for
        // the end of the recording.
        return true;
    }
    if (e.kind == InputEventKind::KeyDown) {
        m.press = true;
        // The flags show the state before this key, so the press of Shift itself is reported
        // without the shift flag and the next key carries it.
        m.shift = shift_;
        m.control = control_;
        if (e.a == VkShift) {
            shift_ = true;
            return true;
        }
        if (e.a == VkControl) {
            control_ = true;
            return true;
        }
        m.kind = KindOf(e.a);
        // Control with a plain key gives its code, as the keyboard does (Control+Space included).
        if (control_ && e.a > 0 && e.a < 128 && KindOf(e.a) != ModalEvent::Enter &&
            KindOf(e.a) != ModalEvent::Escape && KindOf(e.a) != ModalEvent::Backspace &&
            KindOf(e.a) != ModalEvent::Tab) {
            // This overrides the kind found above. With Control held, code 65 becomes KeyCode 65,
            // which EditField reads as Control+A, and Space becomes KeyCode 32 rather than Space.
            m.kind = ModalEvent::KeyCode;
            m.code = e.a;
        }
        return true;
    }
    // A character recorded while Control is down passes as kind None. Otherwise Control+V would
    // paste and also type.
    if (e.kind == InputEventKind::Char && !control_) {
        m.kind = ModalEvent::Text;
        m.text = std::string(1, char(e.a));
    }
    return true;
}

} // namespace qx
