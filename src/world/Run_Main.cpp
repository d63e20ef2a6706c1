// PlayGame, the main loop with its frame timer and wait, serving NewRoom, and one step in its
// fixed order of phases.
#include "world/Run_Main.h"

#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "code/Variable_BuiltIn.h"
#include "platform/Platform_Signal.h"
#include "platform/Platform_Window.h"
#include "runner/Runner_Data.h"
#include "runner/Runner_Form.h"
#include "world/Event_Context.h"
#include "world/Event_Dispatch.h"
#include "world/Event_Kind.h"
#include "world/Event_Main.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"
#include "world/Room_Main.h"
#include "world/TimeLine_Main.h"
#include "world/Variable_World.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <thread>
#ifdef __EMSCRIPTEN__
#include "platform/web/Web_Loop.h"
#endif

namespace qx {

// Runs the game as a loop of steps paced to the room speed, with room changes made between steps
// and not inside them. Event code asks for a change by setting NewRoom; DoStep tests it after its
// event phases and returns early, and ServeNewRoom then changes room, restarts, loads or clears
// Running. Input, collisions and drawing are reached through the function pointers in Hooks(),
// which are skipped when null. PlayGame starts a game unless one is already running, and ends it
// when the loop exits with Running false, but not when it exits for a pause.
bool Running = false;
bool Paused = false;
int32_t cursor_frame = 0;
int32_t Fps = 0;
bool AutomaticDraw = true;
int32_t KeyboardLastKey = 0;

// The table is built on first use, so static initializers in other source files can fill in hooks
// whatever order they run in.
WorldHooks &Hooks() {
    static WorldHooks hooks;
    return hooks;
}

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point clock_start = Clock::now();
// Steps run since the program started, for QX_MAX_STEPS.
int64_t steps_run = 0;

void Call(void (*hook)()) {
    if (hook) hook();
}

// Any value but -1 counts, so the negative codes such as -100 stop a step just as a room number
// does.
bool Pending() {
    return NewRoom != -1;
}

// A key that matches is set to 0 so that it acts once and not again in each step until another key
// is pressed.
void RunnerKeys() {
    const GameSettingsBlock &s = Game().settings;
    const int32_t key = KeyboardLastKey;
    WorldHooks &h = Hooks();
    if (key == 112 && s.LetF1ShowInfo) {
        KeyboardLastKey = 0;
        Call(h.show_game_information);
        Call(h.clear_input);
    } else if (key == 27 && s.LetEscEndGame) {
        KeyboardLastKey = 0;
        NewRoom = -100;
    } else if (key == 115 && s.LetF4SwitchFullscreen) {
        KeyboardLastKey = 0;
        Call(h.switch_fullscreen);
    } else if (key == 116 && s.LetF5SaveF6Load) {
        KeyboardLastKey = 0;
        if (h.save_game_now) h.save_game_now(Game().GameId);
    } else if (key == 117 && s.LetF5SaveF6Load) {
        KeyboardLastKey = 0;
        if (h.load_game_now) h.load_game_now(Game().GameId);
    }
}

void Alarms() {
    for (int alarm = 0; alarm < AlarmCount; ++alarm) {
        // An instance whose object has no event for this alarm is never counted down.
        DispatchWhere(EventAlarm, alarm, [alarm](CInstance *inst) {
            // An alarm set to 3 goes to 2, 1 and then 0, where it fires; the next pass takes it to
            // -1, and there it rests.
            int32_t &clock = inst->alarm[size_t(alarm)];
            return clock >= 0 && --clock == 0;
        });
        if (Pending()) return;
    }
}

void Motion() {
    CInstanceList &list = Instances();
    WorldHooks &h = Hooks();
    // The count is taken once, so instances appended by an end-of-path event are not moved in this
    // step; the second test in the loop keeps the index valid if the list gets shorter.
    const int32_t count = list.Count();
    for (int32_t i = 0; i < count && i < list.Count(); ++i) {
        CInstance *inst = list.At(i);
        if (h.friction_and_gravity) h.friction_and_gravity(inst);
        if (h.path_step && h.path_step(inst)) PerformEvent(inst, inst, EventOther, OtherEndOfPath);
        inst->SetPosition(inst->x + inst->hspeed, inst->y + inst->vspeed);
    }
}

void RoomEdges() {
    const CRoom &room = CurrentRoomSettings();
    // The size is copied, so both passes use the same edges even if an Outside Room event changes
    // the room. With a width of 640, a box from 630 to 660 only meets the boundary; one from 641
    // on is outside and meets it too.
    const int32_t w = room.width, h = room.height;
    DispatchWhere(EventOther, OtherOutsideRoom, [&](const CInstance *i) {
        return !(i->bbox_right >= 0 && i->bbox_left <= w && i->bbox_bottom >= 0 && i->bbox_top <= h);
    });
    if (Pending()) return;
    DispatchWhere(EventOther, OtherIntersectBoundary, [&](const CInstance *i) {
        return !(i->bbox_left >= 0 && i->bbox_right <= w && i->bbox_top >= 0 && i->bbox_bottom <= h);
    });
}

void MoveBackgrounds() {
    CLiveRoom *room = CurrentRoom();
    if (!room) return;
    for (CBack &layer : room->room.backgrounds) {
        layer.x += layer.hspeed;
        layer.y += layer.vspeed;
    }
}

void Animate() {
    CInstanceList &list = Instances();
    // Which objects have an Animation End event, own or inherited; kept between steps so that a
    // step allocates nothing here.
    static std::vector<bool> has_end;
    const std::vector<int32_t> &with_end = EventObjects(EventOther, OtherAnimationEnd);
    // Sized to the highest object number plus one, so objects 2 and 7 give 8 entries. The empty
    // case is split off because max_element of an empty range must not be dereferenced.
    has_end.assign(with_end.empty() ? 0 : size_t(*std::max_element(with_end.begin(), with_end.end())) + 1, false);
    for (int32_t object : with_end)
        has_end[size_t(object)] = true;
    const int32_t count = list.Count();
    for (int32_t i = 0; i < count && i < list.Count(); ++i) {
        CInstance *inst = list.At(i);
        inst->image_index += inst->image_speed;
        const int32_t images = inst->ImageNumber();
        if (std::floor(inst->image_index) >= images) {
            // Subtracting keeps the fraction: with 4 images, 3.75 plus a speed of 0.5 gives 4.25
            // and wraps to 0.25.
            inst->image_index -= images;
            // A negative object_index becomes a huge unsigned number here and fails the size test
            // below.
            const size_t object = size_t(inst->object_index);
            if (!inst->deleted && object < has_end.size() && has_end[object])
                PerformEvent(inst, inst, EventOther, OtherAnimationEnd);
        }
    }
}

// Ends the game once QX_MAX_STEPS steps have run, as game_end would.
void CountStepForAutomation() {
    ++steps_run;
    // A negative max_steps means no limit.
    const int64_t max = Automation().max_steps;
    if (max >= 0 && steps_run >= max) NewRoom = -100;
}

// A run asked to end from outside (SIGTERM, SIGINT) ends the game as game_end would, whatever else
// the step asked for.
void EndOnRequest() {
    if (EndRequested()) NewRoom = -100;
}

} // namespace

int64_t StepsRun() {
    return steps_run;
}

void ResetClock() {
    clock_start = Clock::now();
}

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - clock_start).count();
}

void Wait(int64_t microseconds) {
    const int64_t start = Now();
    // Sleeps in whole milliseconds and polls for the rest: a wait of 16666 sleeps 15 ms and spins
    // for about 1.7 ms.
    if (microseconds >= 2000)
#ifdef __EMSCRIPTEN__
        web::Sleep(int((microseconds - 1000) / 1000));
#else
        std::this_thread::sleep_for(std::chrono::milliseconds((microseconds - 1000) / 1000));
#endif
    // The body runs at least once, so messages are handled even for a wait of 0. A clock reset
    // from within a message makes now smaller than start, which also ends the wait.
    for (;;) {
        ProcessMessages();
        const int64_t now = Now();
        if (now - start >= microseconds || now < start || EndRequested()) break;
    }
}

void DoStep() {
    EventScope scope;
    WorldHooks &h = Hooks();
    if (Game().settings.FreezeOnLoseFocus && h.game_window_active && !h.game_window_active()) return;
    RunnerKeys();
    CInstanceList &list = Instances();
    // Done for the whole list before any event runs, so that every event of the step sees the
    // positions the step began with.
    for (int32_t i = 0; i < list.Count(); ++i) {
        CInstance *inst = list.At(i);
        inst->xprevious = inst->x;
        inst->yprevious = inst->y;
        inst->SetPathPositionPrevious(inst->path_position);
    }
    Dispatch(EventStep, StepBegin);
    // Returning here or at a later check leaves out the rest of the step, drawing and animation
    // included.
    if (Pending()) return;
    AdvanceTimeLines();
    if (Pending()) return;
    Alarms();
    if (Pending()) return;
    Call(h.keyboard_events);
    if (Pending()) return;
    Call(h.joystick_events);
    if (Pending()) return;
    Call(h.mouse_events);
    if (Pending()) return;
    Dispatch(EventStep, StepNormal);
    if (Pending()) return;
    // Comes before the edge and collision phases because both must test the new positions.
    Motion();
    RoomEdges();
    if (Pending()) return;
    Call(h.collision_events);
    if (Pending()) return;
    Dispatch(EventStep, StepEnd);
    if (Pending()) return;
    Call(h.update_particle_systems);
    Instances().RemoveDeleted();
    if (AutomaticDraw) Call(h.draw_room_frame); // the Draw events are the drawing subsystem's
    // Backgrounds and images move on after drawing, so the change shows in the next frame.
    MoveBackgrounds();
    Animate();
    ++cursor_frame;
    if (Game().DebugEnabled) Call(h.refresh_debug_window);
    Call(h.clear_step_input);
}

void ServeNewRoom() {
    const int32_t request = NewRoom;
    if (request == -1) return;
    if (request == -100 || request == -400) {
        Running = false;
    } else if (request == -200) {
        EndGame();
        StartGame();
    } else if (request == -300) {
        // Cleared before the hooks run, so that a request made while loading is not lost.
        NewRoom = -1;
        Call(Hooks().clear_input);
        Call(Hooks().load_requested_game);
    } else if (request >= 0) {
        // The destination is the copy taken at the top: a Room End event that asks for another
        // room does not change it.
        LeaveRoom(false);
        // A fatal error in a Room End event ends the game instead.
        if (NewRoom == -400)
            Running = false;
        else
            GotoRoom(request, false);
    } else {
        NewRoom = -1;
    }
}

void MainLoop() {
    // The step limit is otherwise tested after a step, which would let one step run with a limit
    // of 0.
    if (Automation().max_steps == 0) NewRoom = -100;
    EndOnRequest();
    ServeNewRoom();
    ResetClock();
    Fps = 0;
    ProcessMessages();
    int32_t counter = 0;
    int64_t second_start = Now();
    int64_t slot_start = Now();
    while (Running && !Paused) {
        try {
            DoStep();
            CountStepForAutomation();
            const int64_t now = Now();
            // Guards against a clock that was reset during the step, which would leave the slot
            // start in the future.
            slot_start = std::min(slot_start, now);
            CRoom &room = CurrentRoomSettings();
            // Written back to the room itself; it also keeps the division below from dividing by
            // zero.
            if (room.speed < 1) room.speed = 1;
            const int64_t slot = 1000000 / room.speed;
            // At speed 30 a slot is 33333 microseconds; if it began at 100000 and the step ended
            // at 112000, 21333 are left. A late step gives 0.
            int64_t wait = std::clamp<int64_t>(slot_start + slot - now, 0, 1000000);
            if (Automation().no_wait) wait = 0;
            Wait(wait);
            // After a late step the next slot starts at now, so lost time is not made up by a
            // burst of short steps.
            slot_start = now + wait;
            if (slot_start < second_start) second_start = slot_start;
            // Compares whole seconds of the timer: going from 1990000 to 2010000 crosses from 1 to
            // 2 and publishes the count.
            if (slot_start / 1000000 > second_start / 1000000) {
                Fps = counter;
                counter = 0;
                second_start = slot_start;
            }
            ++counter;
            EndOnRequest();
            // With a request pending the step may have stopped before drawing, so no frame is
            // shown. The transition applies to one shown frame and is then cleared.
            if (NewRoom == -1 && AutomaticDraw) {
                if (Hooks().present_frame) Hooks().present_frame(GameVariables().transition_kind);
                GameVariables().transition_kind = 0;
            }
            ServeNewRoom();
            ProcessMessages();
            Call(Hooks().service_network);
        } catch (const std::exception &) {
            // A failure ends this pass only; the loop goes on.
        }
    }
}

bool PlayGame() {
    AttachWorldVariables();
    if (!Running) {
        Running = true;
        // Drops a code left by an earlier run. It must come before StartGame, whose events may
        // make requests of their own.
        NewRoom = -1;
        StartGame();
    }
    Running = true;
    Paused = false;
    MainLoop();
    if (!Running) EndGame();
    return true;
}

void PauseGame() {
    Paused = true;
}

// Runs outside the timer, so it changes neither Fps nor the count behind StepsRun.
void StepOnce() {
    if (!Running || !Paused) return;
    ProcessMessages();
    DoStep();
    if (NewRoom == -1 && AutomaticDraw) {
        if (Hooks().present_frame) Hooks().present_frame(GameVariables().transition_kind);
        GameVariables().transition_kind = 0;
    }
    ServeNewRoom();
    ProcessMessages();
}

void StopGame() {
    // While paused, MainLoop has already returned and PlayGame can no longer end the game. While
    // the loop runs, clearing Running is enough, since PlayGame then calls EndGame itself.
    if (Paused) EndGame();
    Running = false;
    Paused = false;
}

namespace {
// The constant exists for its initializer, which registers PlayGame while the program's static
// objects are being set up.
const bool installed = [] {
    SetPhaseHandler(StartupPhase::PlayGame, PlayGame);
    return true;
}();

void sleep(QX_ARGS) {
    const double ms = ArgReal(args[0]);
    // Milliseconds become microseconds, so 1.5 waits 1500. Zero and negative values return at
    // once, without processing messages.
    if (ms > 0) Wait(int64_t(ms * 1000));
}

const FunctionRegistrar registrar([] { AddFunction("sleep", sleep, 1); });
} // namespace

} // namespace qx
