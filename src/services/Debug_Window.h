// The debug window on screen: TDebugForm drawn in a window of its own, its menus, tool buttons,
// shortcuts and questions, the refresh after every step and the wait while the game is paused.
#pragma once

namespace qx {

class ImGuiWindow;

// The run controls of the menu, the tool buttons and the shortcuts.
enum class DebugAction { None, Run, Pause, Step, Restart, Stop };

// Creates and shows the window at (10, 10); false without a video system.
bool OpenDebugWindow();
void CloseDebugWindow();
ImGuiWindow *DebugWindow();
// Draws one frame of the window and performs the actions chosen in it. When may_run, Run and Step
// run the game from here; otherwise they wait for the next frame that may.
void ServeDebugWindow(bool may_run);
// Chooses a run control as a click would: it is performed after the next frame that may.
void ChooseDebugAction(DebugAction a);

} // namespace qx
