// Modal message boxes: SDL message boxes on a display; written to standard error and answered
// at once when the run is non-interactive, so that no run ever blocks.
#pragma once
#include <string>

namespace qx {

// True when QX_NONINTERACTIVE=1 or when no display is present.
bool IsNonInteractive();
void SetNonInteractive(bool on);

// A plain message with one OK button.
void ShowMessage(const std::string &text);

enum class ErrorAnswer { Abort, Ignore };
// An error box: Abort only when fatal, else Abort and Ignore. Non-interactive runs answer Ignore.
ErrorAnswer ShowErrorBox(const std::string &text, bool fatal);

// Called after every modal dialog shown for the game; the input layer hooks it to clear its state.
void SetAfterDialogHook(void (*hook)());

} // namespace qx
