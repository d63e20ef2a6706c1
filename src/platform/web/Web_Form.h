// The player's own windows in a page (forms, the game information) are canvases of the page laid
// over the game's: SDL's windows in a page all share the game's canvas, so one made for a form would
// take the canvas's size and, when closed, the game's keyboard and mouse with it.
#pragma once

namespace qx::web {

// Turns a mouse position on the game's canvas into one on the form on top, which is where a modal
// window reads its clicks; unchanged when no form is shown.
void ToFormPoint(int &x, int &y);

} // namespace qx::web
