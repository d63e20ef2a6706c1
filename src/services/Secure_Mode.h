// Secure mode: the per-user preference that keeps game code from reaching outside its folder,
// running programs, calling native libraries and the like. Read once per run.
#pragma once

namespace qx {

bool SecureMode();
// Sets the preference for the rest of the run (the preference reader at start, tests).
void SetSecureMode(bool on);

} // namespace qx
