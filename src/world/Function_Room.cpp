// Script functions of rooms: changing room, ending and restarting the game, the room order, and
// editing room resources (settings, layers, views, placed instances and tiles).
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "runner/Runner_Data.h"
#include "world/Event_Context.h"
#include "world/Room_Main.h"

namespace qx {

namespace {

int32_t Int(const RValue &v) {
    return RoundToInt32(ArgReal(v));
}

bool Flag(const RValue &v) {
    // Flags are read as reals and judged by IsTrue, not rounded through Int first.
    return IsTrue(ArgReal(v));
}

void room_goto(QX_ARGS) {
    // The index is passed on as given; this function does not test whether the room exists.
    RequestRoom(Int(args[0]));
}

void room_goto_previous(QX_ARGS) {
    // Tested first because there is no room before the first one to ask PreviousRoom for.
    if (CurrentRoomIndex == FirstRoom()) {
        ReportActionError("Moving to previous room before the first room.", true);
        // NewRoom is written directly here, bypassing RequestRoom, and the early return keeps the
        // value from being replaced by a request.
        NewRoom = -400;
        return;
    }
    RequestRoom(PreviousRoom(CurrentRoomIndex));
}

void room_goto_next(QX_ARGS) {
    if (CurrentRoomIndex == LastRoom()) {
        ReportActionError("Moving to next room after the last room.", true);
        NewRoom = -400;
        return;
    }
    RequestRoom(NextRoom(CurrentRoomIndex));
}

void room_previous(QX_ARGS) {
    const int32_t n = Int(args[0]);
    // Unlike room_goto_previous, this only answers a question: a missing room or the first one
    // gives -1 without an error, and PreviousRoom is not called for either.
    result.SetReal(!RoomExists(n) || n == FirstRoom() ? -1 : PreviousRoom(n));
}

void room_next(QX_ARGS) {
    const int32_t n = Int(args[0]);
    // With the room order 3, 7, 5 the room after 7 is 5, and asking for the one after 5 gives -1.
    result.SetReal(!RoomExists(n) || n == LastRoom() ? -1 : NextRoom(n));
}

void room_restart(QX_ARGS) {
    RequestRoom(CurrentRoomIndex);
}

void game_end(QX_ARGS) {
    // Negative values of NewRoom are codes and not room indexes: -100 here, -200 in game_restart
    // and -400 after a failed move. The handler only sets the value and returns; the game is not
    // ended inside this call.
    NewRoom = -100;
}

void game_restart(QX_ARGS) {
    NewRoom = -200;
}

void room_exists(QX_ARGS) {
    result.SetReal(RoomExists(Int(args[0])) ? 1 : 0);
}

void room_get_name(QX_ARGS) {
    result.SetString(RoomName(Int(args[0])));
}

// The room resource named by argument 0, or nullptr.
CRoom *Room(const RValue *args) {
    return GetRoom(Int(args[0]));
}

void room_set_width(QX_ARGS) {
    // The setters change the room resource that argument 0 names, and skip a missing room without
    // an error.
    if (CRoom *r = Room(args)) r->width = Int(args[1]);
}
void room_set_height(QX_ARGS) {
    if (CRoom *r = Room(args)) r->height = Int(args[1]);
}
void room_set_caption(QX_ARGS) {
    if (CRoom *r = Room(args)) r->caption = args[1].str.str();
}
void room_set_persistent(QX_ARGS) {
    if (CRoom *r = Room(args)) r->persistent = Flag(args[1]);
}
void room_set_code(QX_ARGS) {
    // The code is stored as text; nothing is run here.
    if (CRoom *r = Room(args)) r->creation_code = args[1].str.str();
}
void room_set_background_color(QX_ARGS) {
    if (CRoom *r = Room(args)) {
        r->background_color = Int(args[1]);
        r->draw_background_color = Flag(args[2]);
    }
}

void room_set_background(QX_ARGS) {
    CRoom *r = Room(args);
    const int32_t layer = Int(args[1]);
    // The layer must be tested before it is used as an index; valid layers run from 0 to
    // RoomLayerCount - 1, and others are ignored.
    if (!r || layer < 0 || layer >= RoomLayerCount) return;
    CBack &b = r->backgrounds[size_t(layer)];
    b.visible = Flag(args[2]);
    b.foreground = Flag(args[3]);
    b.background = Int(args[4]);
    b.x = ArgReal(args[5]);
    b.y = ArgReal(args[6]);
    b.htiled = Flag(args[7]);
    b.vtiled = Flag(args[8]);
    b.hspeed = ArgReal(args[9]);
    b.vspeed = ArgReal(args[10]);
    b.alpha = ArgReal(args[11]);
    // The script passes no scale, so both factors go back to 1, whatever the layer had before.
    b.xscale = b.yscale = 1;
}

void room_set_view(QX_ARGS) {
    CRoom *r = Room(args);
    const int32_t view = Int(args[1]);
    if (!r || view < 0 || view >= RoomViewCount) return;
    CView &v = r->views[size_t(view)];
    v.visible = Flag(args[2]);
    // The order of this table is the order of the script's arguments: args[3] goes to view_x,
    // args[7] to port_x and args[15] to follow. Moving an entry would silently swap two settings.
    int32_t *fields[] = {&v.view_x, &v.view_y,  &v.view_w,  &v.view_h, &v.port_x, &v.port_y, &v.port_w,
                         &v.port_h, &v.hborder, &v.vborder, &v.hspeed, &v.vspeed, &v.follow};
    // Thirteen fields from args[3] on end at args[15], which fits the 16 arguments registered for
    // the function.
    for (size_t i = 0; i < std::size(fields); ++i)
        *fields[i] = Int(args[3 + i]);
}

void room_set_view_enabled(QX_ARGS) {
    if (CRoom *r = Room(args)) r->views_enabled = Flag(args[1]);
}

void room_add(QX_ARGS) {
    result.SetReal(AddRoom());
}

void room_duplicate(QX_ARGS) {
    const int32_t n = DuplicateRoom(Int(args[0]));
    if (n < 0) ReportActionError("Trying to duplicate non-existing room.", false);
    // Runs on failure too, so the script gets the negative number after the error.
    result.SetReal(n);
}

void room_assign(QX_ARGS) {
    if (!AssignRoom(Int(args[0]), Int(args[1]))) ReportActionError("Error assigning a room.", false);
}

void room_instance_add(QX_ARGS) {
    CRoom *r = Room(args);
    // Returning here also leaves the id counter alone, so a failed call uses up no id.
    if (!r) {
        result.SetReal(-1);
        return;
    }
    RRoomInstance placed;
    placed.x = ArgReal(args[1]);
    placed.y = ArgReal(args[2]);
    placed.object = Int(args[3]);
    // Incremented before use: if the last id was 100012, this instance gets 100013. Taking ids
    // from the one counter in Game() keeps them distinct from those it gave before.
    placed.id = ++Game().LastInstanceId;
    r->instances.push_back(placed);
    result.SetReal(placed.id);
}

void room_instance_clear(QX_ARGS) {
    if (CRoom *r = Room(args)) r->instances.clear();
}

// room_tile_add and room_tile_add_ext; missing is what they return for a room that does not exist.
void AddTileTo(RValue &result, RValue *args, double xscale, double yscale, double alpha, double missing) {
    CRoom *r = Room(args);
    const int32_t back = Int(args[1]);
    // The background is tested before the room. When both are missing, the error is reported and
    // result is not set, so missing is returned only if the background exists.
    if (!Game().backgrounds.Exists(back)) {
        ReportActionError("Background does not exist.", false);
        return;
    }
    if (!r) {
        result.SetReal(missing);
        return;
    }
    RTile t;
    t.background = back;
    t.left = Int(args[2]);
    t.top = Int(args[3]);
    t.width = Int(args[4]);
    t.height = Int(args[5]);
    t.x = ArgReal(args[6]);
    t.y = ArgReal(args[7]);
    t.depth = ArgReal(args[8]);
    t.xscale = xscale;
    t.yscale = yscale;
    t.alpha = alpha;
    // AddTile needs a variable for this, but there is no earlier search to go on from, so it
    // starts at -1 and is dropped afterwards.
    int32_t last_found = -1;
    result.SetReal(AddTile(*r, last_found, t));
}

void room_tile_add(QX_ARGS) {
    // Scales and alpha are 1 for a plain tile. A missing room gives -1 here but 0 in
    // room_tile_add_ext, so scripts must not test both in the same way.
    AddTileTo(result, args, 1, 1, 1, -1);
}

void room_tile_add_ext(QX_ARGS) {
    AddTileTo(result, args, ArgReal(args[9]), ArgReal(args[10]), ArgReal(args[11]), 0);
}

void room_tile_clear(QX_ARGS) {
    if (CRoom *r = Room(args)) r->tiles.clear();
}

// Each count is the highest args index read plus one, with the reads inside Room and AddTileTo
// included: room_tile_add reads up to args[8] there and has 9.
const FunctionRegistrar registrar([] {
    AddFunction("room_goto", room_goto, 1);
    AddFunction("room_goto_previous", room_goto_previous, 0);
    AddFunction("room_goto_next", room_goto_next, 0);
    AddFunction("room_previous", room_previous, 1);
    AddFunction("room_next", room_next, 1);
    AddFunction("room_restart", room_restart, 0);
    AddFunction("game_end", game_end, 0);
    AddFunction("game_restart", game_restart, 0);
    AddFunction("room_exists", room_exists, 1);
    AddFunction("room_get_name", room_get_name, 1);
    AddFunction("room_name", room_get_name, 1);
    AddFunction("room_set_width", room_set_width, 2);
    AddFunction("room_set_height", room_set_height, 2);
    AddFunction("room_set_caption", room_set_caption, 2);
    AddFunction("room_set_persistent", room_set_persistent, 2);
    AddFunction("room_set_code", room_set_code, 2);
    AddFunction("room_set_background_color", room_set_background_color, 3);
    AddFunction("room_set_background", room_set_background, 12);
    AddFunction("room_set_view", room_set_view, 16);
    AddFunction("room_set_view_enabled", room_set_view_enabled, 2);
    AddFunction("room_add", room_add, 0);
    AddFunction("room_duplicate", room_duplicate, 1);
    AddFunction("room_assign", room_assign, 2);
    AddFunction("room_instance_add", room_instance_add, 4);
    AddFunction("room_instance_clear", room_instance_clear, 1);
    AddFunction("room_tile_add", room_tile_add, 9);
    AddFunction("room_tile_add_ext", room_tile_add_ext, 12);
    AddFunction("room_tile_clear", room_tile_clear, 1);
});

} // namespace

} // namespace qx
