// The room table and order, live rooms, the room sequence and the tile operations.
#include "world/Room_Main.h"

#include "code/Code_Error.h"
#include "code/Code_Exec.h"
#include "code/Code_Main.h"
#include "code/Code_Random.h"
#include "code/Code_Variable.h"
#include "code/Variable_BuiltIn.h"
#include "runner/Runner_Data.h"
#include "world/Event_Context.h"
#include "world/Event_Kind.h"
#include "world/Event_Main.h"
#include "world/Object_Main.h"
#include "world/Run_Main.h"

namespace qx {

// Takes the game from room to room and keeps the state of the rooms that are live. StartGame
// prepares the lists and values and enters the first room; LeaveRoom runs the end events and sets
// persistent instances aside in carried; GotoRoom builds or re-enters a live room and takes them
// in, so leaving has to come before entering. Room changes are requested through NewRoom, where -1
// means no request and -400 ends the game. The tile functions stand apart and work on the room
// they are given.
int32_t CurrentRoomIndex = -1;

namespace {

// Indexed by room number; an empty slot means that the room is not live. Each live room has its
// own copy of the settings, so changes during play do not reach the room table.
std::vector<std::unique_ptr<CLiveRoom>> live_rooms;
// Points into live_rooms without owning, so it has to be cleared before its slot is emptied.
CLiveRoom *current_room = nullptr;
// Persistent instances on their way from the room left to the room entered.
std::vector<std::unique_ptr<CInstance>> carried;

// The current room and the current instance list are changed together here so that they cannot
// disagree.
void MakeCurrent(CLiveRoom *room) {
    current_room = room;
    SetCurrentInstanceList(room ? &room->instances : nullptr);
}

// Hooks may be unset, and then nothing happens.
void Call(void (*hook)()) {
    if (hook) hook();
}

} // namespace

bool RoomExists(int32_t n) {
    return Game().rooms.Exists(n);
}

CRoom *GetRoom(int32_t n) {
    return Game().rooms.Get(n);
}

std::string RoomName(int32_t n) {
    return RoomExists(n) ? Game().rooms.Name(n) : std::string("<undefined>");
}

int32_t FindRoomByName(const std::string &name) {
    return Game().rooms.Find(name);
}

int32_t AddRoom() {
    auto &rooms = Game().rooms;
    return rooms.Add("__newroom" + std::to_string(rooms.Count()), std::make_unique<CRoom>());
}

int32_t DuplicateRoom(int32_t n) {
    if (!RoomExists(n)) return -1;
    auto &rooms = Game().rooms;
    auto copy = std::make_unique<CRoom>(*rooms.Get(n));
    return rooms.Add("__newroom" + std::to_string(rooms.Count()), std::move(copy));
}

bool AssignRoom(int32_t n, int32_t source) {
    auto &rooms = Game().rooms;
    // The target needs only to lie within the table, so an empty entry can be filled this way.
    if (!RoomExists(source) || n < 0 || n >= rooms.Count()) return false;
    // Returns before the record is replaced by a copy of itself.
    if (n == source) return true;
    rooms.Set(n, std::make_unique<CRoom>(*rooms.Get(source)));
    return true;
}

int32_t FirstRoom() {
    const auto &order = Game().room_order;
    return order.empty() ? -1 : order.front();
}

int32_t LastRoom() {
    const auto &order = Game().room_order;
    return order.empty() ? -1 : order.back();
}

int32_t PreviousRoom(int32_t r) {
    const auto &order = Game().room_order;
    // Guards the subtraction at the end, which would wrap round for an empty order.
    if (order.size() < 2) return -1;
    for (size_t i = 1; i < order.size(); ++i)
        if (order[i] == r) return order[i - 1];
    return order[order.size() - 2];
}

int32_t NextRoom(int32_t r) {
    const auto &order = Game().room_order;
    if (order.size() < 2) return -1;
    // Starts at the last but one entry, so order[i + 1] stays in range. In the order 4, 7, 9, room
    // 7 gives 9.
    for (size_t i = order.size() - 1; i-- > 0;)
        if (order[i] == r) return order[i + 1];
    return order[1];
}

CLiveRoom *CurrentRoom() {
    return current_room;
}

CRoom &CurrentRoomSettings() {
    static CRoom no_room;
    return current_room ? current_room->room : no_room;
}

GameState &GameValues() {
    static GameState state;
    return state;
}

void SetLives(int32_t v) {
    GameState &g = GameValues();
    // The event fires on the step from above 0 to 0 or less: 3 to 0 fires, 0 to -1 does not, and
    // neither does a change from the starting value -1 to 0. The new value is stored first, so the
    // event code sees it.
    const bool dropped = g.lives > 0 && v <= 0;
    g.lives = v;
    if (dropped) PerformEventAll(EventOther, OtherNoMoreLives);
}

void SetHealth(double v) {
    GameState &g = GameValues();
    const bool dropped = g.health > 0 && v <= 0;
    g.health = v;
    if (dropped) PerformEventAll(EventOther, OtherNoMoreHealth);
}

std::vector<std::unique_ptr<CLiveRoom>> &LiveRooms() {
    return live_rooms;
}

// Makes a room current without running events. A number without a live room leaves no current
// room, though CurrentRoomIndex still takes the number.
void ResumeLiveRoom(int32_t n) {
    carried.clear();
    CurrentRoomIndex = n;
    MakeCurrent(n >= 0 && size_t(n) < live_rooms.size() ? live_rooms[size_t(n)].get() : nullptr);
}

// Only records the wish; the room in play stays current. For an unknown room, -400 is set after
// the report, so it is the value that remains.
void RequestRoom(int32_t n) {
    NewRoom = n;
    if (!RoomExists(n)) {
        ReportActionError("Unexisting room number: " + std::to_string(n), true);
        NewRoom = -400;
    }
}

void RunPieceOfCode(CInstance *self, const std::string &text, const char *context, bool fatal) {
    CCode code(text, false);
    if (!code.Compile()) {
        ShowError(std::string(context) + "\r" + CodeErrorMessage, fatal);
        // The error has been shown, so the flag is cleared to keep it from counting against code
        // that runs later.
        CodeErrorFlag = false;
        return;
    }
    RValue result;
    ExecuteCodeAndReport(self, self, code, result);
}

void StartGame() {
    // Comes before any code runs, since the lists decide which objects receive events.
    BuildEventObjects();
    GlobalVariables().Clear();
    GameValues().lives = -1;
    GameValues().cursor_sprite = -1;
    GameVariables().score = 0;
    GameVariables().transition_kind = 0;
    cursor_frame = 0;
    RandomizeAtGameStart();
    for (const std::string &piece : Game().library_init_code) {
        if (piece.empty()) continue;
        // Code needs an instance to run in. Each piece gets a new one, so variables set on it do
        // not carry over to the next piece.
        CInstance temporary(0, 0, 0, 0);
        RunPieceOfCode(&temporary, piece, "COMPILATION ERROR in library initialization code", true);
        // An abort leaves the function before any room is entered.
        if (Errors().aborting) return;
    }
    Call(Hooks().apply_cursor_setting);
    live_rooms.clear();
    live_rooms.resize(size_t(Game().rooms.Count()));
    carried.clear();
    GotoRoom(FirstRoom(), true);
}

// The end events need the room still in place, so LeaveRoom comes first. It keeps persistent rooms
// and fills carried, which is why both are emptied here.
void EndGame() {
    if (current_room) LeaveRoom(true);
    MakeCurrent(nullptr);
    live_rooms.clear();
    carried.clear();
    CurrentRoomIndex = -1;
    Call(Hooks().restore_cursor);
}

void LeaveRoom(bool game_end) {
    CLiveRoom *room = current_room;
    if (!room) return;
    CInstanceList &list = room->instances;
    list.RemoveDeleted();
    // The end events run with no request pending, and a room they ask for is replaced by the
    // earlier one: with 5 requested and 8 asked for by an event, 5 remains.
    const int32_t request = NewRoom;
    NewRoom = -1;
    PerformEventAll(EventOther, OtherRoomEnd);
    if (game_end) PerformEventAll(EventOther, OtherGameEnd);
    // A fatal error during these events must still end the game.
    if (NewRoom != -400) NewRoom = request;
    carried.clear();
    for (int32_t i = 0; i < list.Count(); ++i) {
        CInstance *inst = list.At(i);
        if (inst->deleted || !inst->persistent) continue;
        // The instance travels as a copy and the original is marked deleted, so a persistent room
        // entered again later does not hold a second one.
        auto copy = std::make_unique<CInstance>(inst->id, inst->object_index, inst->x, inst->y);
        copy->CopyFrom(*inst);
        carried.push_back(std::move(copy));
        inst->deleted = true;
    }
    // A persistent room stays in its slot and remains current until the next MakeCurrent. Any
    // other is first detached, then destroyed, so that nothing points into freed memory.
    if (!room->room.persistent) {
        MakeCurrent(nullptr);
        for (auto &slot : live_rooms)
            if (slot.get() == room) slot.reset();
    }
}

void GotoRoom(int32_t n, bool game_start) {
    NewRoom = -1;
    Call(Hooks().clear_input);
    Call(Hooks().clear_effects);
    // A room that is already live can be entered even when the table no longer has its record.
    if (!RoomExists(n) && !(n >= 0 && size_t(n) < live_rooms.size() && live_rooms[size_t(n)])) {
        ShowError("Unexisting room number: " + std::to_string(n), true);
        NewRoom = -400;
        return;
    }
    // Rooms added during play have numbers beyond the size set by StartGame. The resize must
    // precede taking slot, a reference into this vector.
    if (size_t(n) >= live_rooms.size()) live_rooms.resize(size_t(n) + 1);
    CurrentRoomIndex = n;
    std::unique_ptr<CLiveRoom> &slot = live_rooms[size_t(n)];
    const bool fresh = !slot;
    if (fresh) {
        slot = std::make_unique<CLiveRoom>();
        slot->room = *GetRoom(n);
        // The placed instances are moved out of the copied settings because from here on they live
        // in slot->instances.
        std::vector<RRoomInstance> placed = std::move(slot->room.instances);
        slot->room.instances.clear();
        MakeCurrent(slot.get());
        // All instances are added before any of their code runs, so creation code can find
        // instances placed later in the list.
        for (const RRoomInstance &p : placed) {
            CInstance *inst = slot->instances.Add(p.id, p.object, p.x, p.y);
            inst->creation_code = p.creation_code;
        }
        slot->instances.RebuildIndexes();
    } else {
        MakeCurrent(slot.get());
    }
    CInstanceList &list = slot->instances;
    // Counted before the carried instances arrive, so that the creation loop below covers the
    // room's own instances and not those that were created in an earlier room.
    const int32_t own = list.Count();
    Call(Hooks().set_room_region);
    for (auto &c : carried) {
        // A carried instance replaces one with the same id in this room; the one marked here is
        // skipped by the creation loop.
        for (int32_t i = 0; i < list.Count(); ++i)
            if (list.At(i)->id == c->id) list.At(i)->deleted = true;
        CInstance *inst = list.Create(c->object_index, c->x, c->y);
        inst->CopyFrom(*c);
    }
    carried.clear();
    if (fresh) {
        for (int32_t i = 0; i < own; ++i) {
            CInstance *inst = list.At(i);
            // Checked on each turn because the code of an earlier instance may have deleted this
            // one.
            if (inst->deleted) continue;
            if (!inst->creation_code.empty())
                RunPieceOfCode(inst, inst->creation_code,
                               "COMPILATION ERROR in initialization code for instance", false);
            PerformEvent(inst, inst, EventCreate, 0);
        }
    }
    if (game_start) PerformEventAll(EventOther, OtherGameStart);
    // The room's creation code runs when the live room is first built, after the instances' create
    // events and before the room start event. Re-entering a persistent room skips it.
    if (fresh && !slot->room.creation_code.empty()) {
        CInstance temporary(0, 0, 0, 0);
        RunPieceOfCode(&temporary, slot->room.creation_code, "COMPILATION ERROR in room script", false);
    }
    PerformEventAll(EventOther, OtherRoomStart);
    // If one of these events asked for another room, this one is not drawn, and the transition
    // kind is kept for the room that follows. Once used, it is reset so that it applies to one
    // change.
    if (NewRoom == -1 && AutomaticDraw) {
        Call(Hooks().draw_room_frame);
        if (Hooks().present_frame) Hooks().present_frame(GameVariables().transition_kind);
        GameVariables().transition_kind = 0;
    }
    Call(Hooks().show_game_window);
}

// Tiles.

int32_t AddTile(CRoom &room, int32_t &last_found, RTile tile) {
    // Ids come from a counter shared by the whole game: after 10 the new tile gets 11. The
    // returned value is the tile's index, not its id.
    tile.id = ++Game().LastTileId;
    room.tiles.push_back(tile);
    last_found = int32_t(room.tiles.size()) - 1;
    return last_found;
}

int32_t FindTileById(const CRoom &room, int32_t &last_found, int32_t id) {
    // last_found is just a hint. Its range and id are both checked, so an index gone stale after a
    // deletion leads to the full search.
    if (last_found >= 0 && size_t(last_found) < room.tiles.size() && room.tiles[size_t(last_found)].id == id)
        return last_found;
    for (size_t i = 0; i < room.tiles.size(); ++i) {
        if (room.tiles[i].id == id) {
            last_found = int32_t(i);
            return last_found;
        }
    }
    return -1;
}

// Later tiles move down by one, so indexes held for them no longer fit. An index out of range is
// ignored.
void DeleteTile(CRoom &room, int32_t index) {
    if (index >= 0 && size_t(index) < room.tiles.size()) room.tiles.erase(room.tiles.begin() + index);
}

namespace {
// Right and bottom edges are excluded: a tile at 0 with width 16 holds 15.9 but not 16, so
// adjoining tiles do not both claim a point.
bool Inside(const RTile &t, double x, double y) {
    return t.x <= x && x < t.x + t.width && t.y <= y && y < t.y + t.height;
}
template <typename Pred> void EraseTiles(CRoom &room, Pred pred) {
    std::erase_if(room.tiles, pred);
}
} // namespace

int32_t FindTileAt(const CRoom &room, double x, double y, bool foreground) {
    for (size_t i = 0; i < room.tiles.size(); ++i) {
        const RTile &t = room.tiles[i];
        // Depths below 0 are foreground and 0 counts as background. The first match in list order
        // wins.
        if (Inside(t, x, y) && (t.depth < 0) == foreground) return int32_t(i);
    }
    return -1;
}

void DeleteTilesAt(CRoom &room, double x, double y, bool foreground) {
    EraseTiles(room, [&](const RTile &t) {
        // Wider than the test in FindTileAt: the right and bottom edges count, and a tile at depth
        // 0 matches both foreground and background.
        const bool at = t.x <= x && x <= t.x + t.width && t.y <= y && y <= t.y + t.height;
        return at && (foreground ? t.depth <= 0 : t.depth >= 0);
    });
}

// A layer is simply the set of tiles with exactly this depth; no separate record of it exists.
void HideLayer(CRoom &room, double depth) {
    for (RTile &t : room.tiles)
        if (t.depth == depth) t.visible = false;
}

void ShowLayer(CRoom &room, double depth) {
    for (RTile &t : room.tiles)
        if (t.depth == depth) t.visible = true;
}

void DeleteLayer(CRoom &room, double depth) {
    EraseTiles(room, [&](const RTile &t) { return t.depth == depth; });
}

void ShiftLayer(CRoom &room, double depth, double dx, double dy) {
    for (RTile &t : room.tiles) {
        if (t.depth != depth) continue;
        t.x += dx;
        t.y += dy;
    }
}

// Tiles moved to a depth already in use merge with those there, and later layer calls cannot tell
// them apart.
void SetLayerDepth(CRoom &room, double depth, double new_depth) {
    for (RTile &t : room.tiles)
        if (t.depth == depth) t.depth = new_depth;
}

int32_t FindLayerTileAt(const CRoom &room, double depth, double x, double y) {
    for (size_t i = 0; i < room.tiles.size(); ++i)
        if (room.tiles[i].depth == depth && Inside(room.tiles[i], x, y)) return int32_t(i);
    return -1;
}

void DeleteLayerTilesAt(CRoom &room, double depth, double x, double y) {
    EraseTiles(room, [&](const RTile &t) { return t.depth == depth && Inside(t, x, y); });
}

// Called before a deleted object's record is let go. Instances can sit in live rooms, active or
// deactivated, in the current list or in carried, so each place is gone through. The object number
// stays and just the pointer is cleared, so visiting a list twice does no harm.
void ForgetObjectInRooms(int32_t n) {
    auto forget = [n](CInstanceList &list) {
        for (int32_t i = 0; i < list.Count(); ++i)
            if (list.At(i)->object_index == n) list.At(i)->object = nullptr;
        for (const auto &inst : list.Deactivated())
            if (inst->object_index == n) inst->object = nullptr;
    };
    for (auto &room : live_rooms)
        if (room) forget(room->instances);
    forget(Instances());
    for (auto &c : carried)
        if (c->object_index == n) c->object = nullptr;
}

} // namespace qx
