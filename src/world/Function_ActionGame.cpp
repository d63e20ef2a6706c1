// Action functions of rooms and the game, and of the window, the cursor, resources replaced from
// files, snapshots and effects.
#include "code/Code_Error.h"
#include "code/Variable_BuiltIn.h"
#include "graphics/Background_Class.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Sprite_Class.h"
#include "platform/Platform_Files.h"
#include "runner/Runner_Data.h"
#include "services/File_Program.h"
#include "services/Secure_Mode.h"
#include "sound/Sound_Class.h"
#include "world/Effect_Main.h"
#include "world/Function_Action.h"
#include "world/Room_Main.h"
#include "world/Run_Main.h"

namespace qx {

namespace {

using namespace action;

// Carries out the actions that change rooms, end or restart the game, and reach the window, files
// and effects. Room actions store the transition kind first and then ask for the room, by
// RequestRoom or a builtin; ending and restarting write a code into NewRoom instead. The replacing
// actions share CanReplace, which must succeed before they touch the resource. Fullscreen,
// snapshot and sleep end in builtins, while the two questions answer through result.
const Builtin room_goto_previous("room_goto_previous");
const Builtin room_goto_next("room_goto_next");
const Builtin window_get_fullscreen("window_get_fullscreen");
const Builtin window_set_fullscreen("window_set_fullscreen");
const Builtin screen_save("screen_save");
const Builtin sleep("sleep");

// The room requests below take no transition argument, so the kind travels through this shared
// variable and has to be stored before the room is asked for.
void SetTransition(const RValue &v) {
    GameVariables().transition_kind = ArgInt32(v);
}

void action_another_room(QX_CALL) {
    SetTransition(args[1]);
    RequestRoom(ArgInt32(args[0]));
}
// Asks for the room that is already current, so a restart takes the same way as a change to
// another room.
void action_current_room(QX_CALL) {
    SetTransition(args[0]);
    RequestRoom(CurrentRoomIndex);
}
// Which room comes before is left to the builtin. A game can ask action_if_previous_room first to
// find out whether the current room is the first.
void action_previous_room(QX_CALL) {
    SetTransition(args[0]);
    room_goto_previous(self, other);
}
void action_next_room(QX_CALL) {
    SetTransition(args[0]);
    room_goto_next(self, other);
}
// Compares with the first room in the game's order, not with index 0. In a game with a single room
// both this question and the next answer no.
void action_if_previous_room(QX_CALL) {
    SetAnswer(result, CurrentRoomIndex != FirstRoom());
}
void action_if_next_room(QX_CALL) {
    SetAnswer(result, CurrentRoomIndex != LastRoom());
}
// NewRoom takes negative codes besides room indices: -100 here to end the game, -200 below to
// restart it. No transition is set for either.
void action_end_game(QX_CALL) {
    NewRoom = -100;
}
void action_restart_game(QX_CALL) {
    NewRoom = -200;
}

// With the second argument set, the room is drawn and presented before the pause, so the player
// sees the current state while the game stands still. The hooks may be unset, so each is tested;
// without the drawing hook nothing is presented either.
void action_sleep(QX_CALL) {
    if (ArgFlag(args[1]) && Hooks().draw_room_frame) {
        Hooks().draw_room_frame();
        if (Hooks().present_frame) Hooks().present_frame(0);
    }
    sleep(self, other, {ArgReal(args[0])});
}

// The visibility is kept both in the game settings and in the window state, so the two must be
// changed together. The hook comes last because it has to find the new values.
void action_set_cursor(QX_CALL) {
    GameValues().cursor_sprite = ArgInt32(args[0]);
    const bool show = ArgFlag(args[1]);
    Game().settings.ShowCursor = show;
    Window().cursor_shown = show;
    if (Hooks().apply_cursor_setting) Hooks().apply_cursor_setting();
}

// The checks every replacing action makes; true when the file may be loaded.
bool CanReplace(bool exists, std::string_view file) {
    // The resource is tested before the file, so when both are missing just the first message
    // appears.
    if (!exists) {
        ReportActionError("Trying to replace non-existing resource.", false);
        return false;
    }
    if (!FileExists(HostPath(std::string(file)))) {
        ReportActionError("File does not exist.", false);
        return false;
    }
    return true;
}

// Get returns a pointer that turns into false when there is no such sprite, so s is used only
// after CanReplace has accepted it. Its own settings and origin are passed back in, so the action
// itself asks just for a new picture and image count.
void action_replace_sprite(QX_CALL) {
    CSprite *s = Game().sprites.Get(ArgInt32(args[0]));
    const std::string_view file = ArgString(args[1]);
    if (!CanReplace(s, file)) return;
    s->LoadFromFile(std::string(file), ArgInt32(args[2]), s->precise, s->transparent, s->smooth_edges,
                    s->preload, s->xoffset, s->yoffset);
}

// Works as for sprites, but there is no image count and no origin to hand over.
void action_replace_background(QX_CALL) {
    CBackground *b = Game().backgrounds.Get(ArgInt32(args[0]));
    const std::string_view file = ArgString(args[1]);
    if (!CanReplace(b, file)) return;
    b->LoadFromFile(std::string(file), b->transparent, b->smooth_edges, b->preload);
}

// Kind and preload are passed on from the sound itself, so the new file is loaded with the same
// settings.
void action_replace_sound(QX_CALL) {
    CSound *s = Game().sounds.Get(ArgInt32(args[0]));
    const std::string_view file = ArgString(args[1]);
    if (!CanReplace(s, file)) return;
    s->LoadFromFile(std::string(file), s->kind, s->preload);
}

// Other values, such as 0, mean a switch to the opposite of the present mode.
enum FullscreenAction : int64_t { Windowed = 1, FullScreen = 2 };

void action_fullscreen(QX_CALL) {
    const int64_t a = ArgInt(args[0]);
    // The present mode is queried only for a switch: with argument 0 and a full screen the query
    // gives true, so full becomes false and the window mode is set.
    const bool full = a == Windowed     ? false
                      : a == FullScreen ? true
                                        : !ArgFlag(window_get_fullscreen(self, other));
    window_set_fullscreen(self, other, {full ? 1.0 : 0.0});
}

// An empty name is stopped here with a message, before the builtin is called.
void action_snapshot(QX_CALL) {
    if (ArgString(args[0]).empty()) {
        ReportActionError("Trying to save screen to empty image file name.", false);
        return;
    }
    screen_save(self, other, {PlainValue(args[0])});
}

// The address goes to the desktop's opener as one argument, never through a shell, so no text in it
// can run a command; the opener starts in the current folder, as the player runs in it.
void action_webpage(QX_CALL) {
    // Tested first, so in secure mode the opener is not started at all.
    if (SecureMode()) {
        ReportActionError("In secure mode you cannot open webpages.", false);
        return;
    }
    // A negative result means that the opener could not be used.
    if (OpenWithDesktop(std::string(ArgString(args[0]))) < 0)
        ReportActionError("Failed to open the webpage.", false);
}

void action_effect(QX_CALL) {
    // The last argument is turned round: 0 passes true as the first parameter of CreateEffect, 1
    // passes false.
    CreateEffect(ArgReal(args[5]) < 0.5, ArgInt32(args[0]), RelX(self, args[1]), RelY(self, args[2]),
                 ArgInt32(args[3]), ArgInt32(args[4]));
}

// Actions registered with 0 never read args; the others must not read beyond their count.
const FunctionRegistrar registrar([] {
    AddFunction("action_another_room", action_another_room, 2);
    AddFunction("action_current_room", action_current_room, 1);
    AddFunction("action_previous_room", action_previous_room, 1);
    AddFunction("action_next_room", action_next_room, 1);
    AddFunction("action_if_previous_room", action_if_previous_room, 0);
    AddFunction("action_if_next_room", action_if_next_room, 0);
    AddFunction("action_end_game", action_end_game, 0);
    AddFunction("action_restart_game", action_restart_game, 0);
    AddFunction("action_sleep", action_sleep, 2);
    AddFunction("action_set_cursor", action_set_cursor, 2);
    AddFunction("action_replace_sprite", action_replace_sprite, 3);
    AddFunction("action_replace_background", action_replace_background, 2);
    AddFunction("action_replace_sound", action_replace_sound, 2);
    AddFunction("action_fullscreen", action_fullscreen, 1);
    AddFunction("action_snapshot", action_snapshot, 1);
    AddFunction("action_effect", action_effect, 6);
    AddFunction("action_webpage", action_webpage, 1);
});

} // namespace

} // namespace qx
