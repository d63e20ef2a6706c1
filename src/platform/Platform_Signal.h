// Ending a run from outside: SIGTERM and SIGINT ask the game to end at once. The main loop ends the
// game (its end events still run) and every window of the player's own answers as if cancelled.
#pragma once

namespace qx {

// Installs the handlers; before the window system starts, so that it keeps them.
void CatchEndSignals();
// The signal that asked the run to end, or 0.
int EndSignal();
inline bool EndRequested() {
    return EndSignal() != 0;
}

} // namespace qx
