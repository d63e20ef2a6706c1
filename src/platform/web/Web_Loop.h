// The player's loop in a page. The engine keeps its own loop (steps, modal windows, splashes);
// with Asyncify each shown frame hands control back to the browser until its next animation frame,
// and waits sleep in the browser instead of spinning, so the page never freezes.
#pragma once

namespace qx::web {

// Called after every frame shown: feeds the sound streams and yields to the browser until its next
// animation frame. The page learns of the game window's first frame, from which on the player's forms
// are placed on the game's canvas.
void FrameShown(bool game_window);

// Waits this many milliseconds, the browser running meanwhile.
void Sleep(int milliseconds);

} // namespace qx::web
