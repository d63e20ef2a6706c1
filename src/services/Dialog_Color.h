// The colour chooser: our own window with a colour picker.
#pragma once

namespace qx {

// The chosen colour (0xBBGGRR) starting from the default, or -1 when cancelled. Runs without a
// player write the question to standard error and answer -1 at once.
int ChooseColor(int default_color);

} // namespace qx
