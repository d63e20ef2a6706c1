// The colour chooser: our own window with a colour picker.
#pragma once

namespace qx {

// The chosen colour (0xBBGGRR) starting from the default, or -1 when cancelled. Runs without a
// player write the question to standard error and answer -1 at once.
int ChooseColor(int default_color);

enum class ChooserAnswer;
// The chooser's content for one frame: the picker over the colour (red, green, blue from 0 to 1),
// fitted to the window, and the OK and Cancel buttons.
ChooserAnswer ColorChooserFrame(float rgb[3]);

} // namespace qx
