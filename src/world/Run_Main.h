// The main loop: PlayGame, the loop with its microsecond timer and wait, serving NewRoom, one
// step (DoStep) in its fixed order, and the points where later subsystems plug in.
#pragma once
#include <cstdint>

namespace qx {

class CInstance;

extern bool Running;
extern bool Paused;
// Steps done since the game started; also the image of the cursor sprite.
extern int32_t cursor_frame;
// Steps shown during the last whole second.
extern int32_t Fps;
// Draw and show every step (set_automatic_draw).
extern bool AutomaticDraw;
// The last key pressed, tested for the runner keys; the input subsystem keeps it.
extern int32_t KeyboardLastKey;

// Where subsystems that come later plug into the step and the room sequence. A hook left empty
// does nothing: until those subsystems exist there is no window, no drawing, no input, no motion
// beyond the position update, no paths and no collisions.
struct WorldHooks {
    bool (*game_window_active)() = nullptr;           // for FreezeOnLoseFocus
    void (*show_game_information)() = nullptr;        // F1
    void (*switch_fullscreen)() = nullptr;            // F4
    void (*save_game_now)(int32_t game_id) = nullptr; // F5
    void (*load_game_now)(int32_t game_id) = nullptr; // F6
    void (*load_requested_game)() = nullptr;          // NewRoom -300
    void (*keyboard_events)() = nullptr;              // step phase 7
    void (*joystick_events)() = nullptr;              // step phase 8
    void (*mouse_events)() = nullptr;                 // step phase 9
    void (*friction_and_gravity)(CInstance *) = nullptr;
    bool (*path_step)(CInstance *) = nullptr; // true at the end of the path
    void (*collision_events)() = nullptr;     // step phase 13
    void (*update_particle_systems)() = nullptr;
    void (*draw_room_frame)() = nullptr;
    void (*present_frame)(int32_t transition_kind) = nullptr;
    void (*refresh_debug_window)() = nullptr;
    void (*service_network)() = nullptr;  // after every step, so peers see the game alive
    void (*clear_step_input)() = nullptr; // pressed and released flags, wheel
    void (*clear_input)() = nullptr;      // all keyboard and mouse state (io_clear)
    void (*clear_effects)() = nullptr;
    void (*set_room_region)() = nullptr;
    void (*show_game_window)() = nullptr;
    void (*apply_cursor_setting)() = nullptr;
    void (*restore_cursor)() = nullptr;
};
WorldHooks &Hooks();

bool PlayGame();
// The debug window's controls: hold the loop after the current step, run one step while held,
// and end the game.
void PauseGame();
void StepOnce();
void StopGame();
void MainLoop();
void DoStep();
// Steps run since the program started (across restarts), the clock of recorded input.
int64_t StepsRun();
// Serves the pending request; false when the game is to end.
void ServeNewRoom();
// The frame timer: microseconds since ResetClock.
void ResetClock();
int64_t Now();
// Waits that long, processing window messages; sleeps all but the last millisecond.
void Wait(int64_t microseconds);

} // namespace qx
