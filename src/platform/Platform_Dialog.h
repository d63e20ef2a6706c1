// Modal message boxes: SDL message boxes on a display; written to standard error and answered
// at once when the run is non-interactive, so that no run ever blocks.
#pragma once
#include <string>
#include <vector>

namespace qx {

// True when QX_NONINTERACTIVE=1 or when no display is present.
bool IsNonInteractive();
void SetNonInteractive(bool on);

// A plain message with one OK button.
void ShowMessage(const std::string &text);

enum class ErrorAnswer { Abort, Ignore };
// An error box: Abort only when fatal, else Abort and Ignore. Non-interactive runs answer Ignore.
ErrorAnswer ShowErrorBox(const std::string &text, bool fatal);

// What a modal window of ours receives while it is open.
struct ModalEvent {
    enum Kind {
        None,
        Escape,
        Enter,
        Space,
        Backspace,
        Up,
        Down,
        Left,
        Right,
        Home,
        End,
        Delete,
        Tab,
        Alt, // the Alt key alone: shows the keyboard accelerators
        Text,
        KeyCode,
        MouseMove,
        MouseDown,
        MouseUp,
        Close
    };
    Kind kind = None;
    bool control = false; // Control held with a key
    bool shift = false;   // Shift held with a key
    int code = 0;         // KeyCode: the key's code (letters in upper case)
    std::string text;     // Text: the typed characters, Windows-1252
    int x = 0, y = 0;     // mouse events: the position in the window
    bool press = false;   // any key or any mouse button went down (whatever the kind)
};
// Waits up to timeout_ms for the next event of an open modal window; false when none came.
bool WaitModalEvent(ModalEvent &e, int timeout_ms);
// Starts and stops delivery of typed text.
void ModalTextInput(bool on);
// Runs the hook set below, as a modal window does when it closes.
void AfterDialog();

// The player's own message box, drawn in the look of its other windows, in place of the plain system
// box: the text, the button captions ("&" marks a shortcut), the buttons that Enter and Escape
// choose; it returns the index of the chosen button, or -1 when it could not be shown.
using OwnMessageBox = int (*)(const std::string &text, const std::vector<std::string> &buttons,
                              int enter_button, int escape_button);
void SetOwnMessageBox(OwnMessageBox box);

// Called after every modal dialog shown for the game; the input layer hooks it to clear its state.
void SetAfterDialogHook(void (*hook)());

} // namespace qx
