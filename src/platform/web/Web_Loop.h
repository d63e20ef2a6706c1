// The player's loop in a page. The engine keeps its own loop (steps, modal windows, splashes);
// with Asyncify each shown frame hands control back to the browser until its next animation frame,
// and waits sleep in the browser instead of spinning, so the page never freezes.
#pragma once

namespace qx::web {

// Called after every frame shown: feeds the sound streams and yields to the browser until its next
// animation frame. A frame of the game window also takes the player's forms (the loading form,
// pictures drawn without the 3D device) off the page: they lie over the game's canvas only until
// the game draws.
void FrameShown(bool game_window);

// Waits this many milliseconds, the browser running meanwhile.
void Sleep(int milliseconds);

} // namespace qx::web
