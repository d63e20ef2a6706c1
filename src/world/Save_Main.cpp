// The saved-game record, written from the live state and read into a new state that replaces the
// running game only when the whole record has been read.
#include "world/Save_Main.h"

#include "code/Code_Error.h"
#include "code/Code_Variable.h"
#include "code/Variable_BuiltIn.h"
#include "platform/Platform_Files.h"
#include "runner/Runner_Data.h"
#include "runner/Support_Stream.h"
#include "services/File_Path.h"
#include "services/Secure_Mode.h"
#include "services/Write_Failure.h"
#include "world/Event_Context.h"
#include "world/Object_Main.h"
#include "world/Room_Main.h"
#include "world/Run_Main.h"

#include <cerrno>
#include <memory>
#include <vector>

namespace qx {

namespace {

// Instance record.

void WriteInstance(CStream &s, const CInstance &i) {
    // No field names are written: ReadInstance takes the values back by position alone. A field
    // added, removed or moved here needs the same change there, and a new SaveFileVersion so that
    // files with the old layout are refused.
    s.WriteInt(i.id);
    s.WriteInt(i.sprite_index);
    s.WriteReal(i.image_index);
    s.WriteReal(i.image_speed);
    s.WriteReal(i.image_xscale);
    s.WriteReal(i.image_yscale);
    s.WriteReal(i.image_angle);
    s.WriteReal(i.image_alpha);
    s.WriteInt(i.image_blend);
    s.WriteInt(i.mask_index);
    s.WriteReal(i.depth);
    s.WriteBool(i.precise);
    s.WriteReal(i.x);
    s.WriteReal(i.y);
    s.WriteReal(i.xstart);
    s.WriteReal(i.ystart);
    s.WriteReal(i.xprevious);
    s.WriteReal(i.yprevious);
    // Direction and speed are stored beside hspeed and vspeed and read back by plain assignment,
    // so neither pair is worked out from the other on loading.
    s.WriteReal(i.direction);
    s.WriteReal(i.speed);
    s.WriteReal(i.friction);
    s.WriteReal(i.gravity_direction);
    s.WriteReal(i.gravity);
    s.WriteReal(i.hspeed);
    s.WriteReal(i.vspeed);
    s.WriteInt(i.bbox_left);
    s.WriteInt(i.bbox_right);
    s.WriteInt(i.bbox_top);
    s.WriteInt(i.bbox_bottom);
    s.WriteBool(i.visible);
    s.WriteBool(i.solid);
    s.WriteBool(i.persistent);
    s.WriteInt(i.object_index);
    // Unlike the layers and views of a room, the alarms have no count before them, so another
    // number of alarms would shift every field that follows.
    for (int32_t a : i.alarm)
        s.WriteInt(a);
    // An instance marked deleted stays in the list until DoStep calls RemoveDeleted, so a save
    // made before that includes it and must keep the mark.
    s.WriteBool(i.deleted);
    s.WriteBool(i.deactivated);
    s.WriteInt(i.path_index);
    s.WriteReal(i.path_position);
    s.WriteReal(i.path_positionprevious);
    s.WriteReal(i.path_speed);
    s.WriteReal(i.path_scale);
    s.WriteReal(i.path_orientation);
    s.WriteInt(i.path_endaction);
    s.WriteReal(i.path_xorigin);
    s.WriteReal(i.path_yorigin);
    s.WriteInt(i.timeline_index);
    s.WriteReal(i.timeline_position);
    s.WriteReal(i.timeline_speed);
    s.WriteString(i.creation_code);
    i.variables.SaveTo(s);
}

// The id is the first value of the record because the constructor needs it. The instance is owned
// by a unique_ptr from the start, so a stream error halfway through frees it.
std::unique_ptr<CInstance> ReadInstance(CStream &s) {
    // Made without an object so that nothing is taken from it; every field comes from the file.
    auto inst = std::make_unique<CInstance>(s.ReadInt(), -1, 0.0, 0.0);
    CInstance &i = *inst;
    i.sprite_index = s.ReadInt();
    i.image_index = s.ReadReal();
    i.image_speed = s.ReadReal();
    i.image_xscale = s.ReadReal();
    i.image_yscale = s.ReadReal();
    i.image_angle = s.ReadReal();
    i.image_alpha = s.ReadReal();
    i.image_blend = s.ReadInt();
    i.mask_index = s.ReadInt();
    i.depth = s.ReadReal();
    i.precise = s.ReadBool();
    i.x = s.ReadReal();
    i.y = s.ReadReal();
    i.xstart = s.ReadReal();
    i.ystart = s.ReadReal();
    i.xprevious = s.ReadReal();
    i.yprevious = s.ReadReal();
    i.direction = s.ReadReal();
    i.speed = s.ReadReal();
    i.friction = s.ReadReal();
    i.gravity_direction = s.ReadReal();
    i.gravity = s.ReadReal();
    i.hspeed = s.ReadReal();
    i.vspeed = s.ReadReal();
    i.bbox_left = s.ReadInt();
    i.bbox_right = s.ReadInt();
    i.bbox_top = s.ReadInt();
    i.bbox_bottom = s.ReadInt();
    i.visible = s.ReadBool();
    i.solid = s.ReadBool();
    i.persistent = s.ReadBool();
    i.object_index = s.ReadInt();
    // The record holds only the object's number, since a pointer means nothing in another run; the
    // pointer is looked up again here.
    i.object = GetObject(i.object_index);
    for (int32_t &a : i.alarm)
        a = s.ReadInt();
    i.deleted = s.ReadBool();
    i.deactivated = s.ReadBool();
    i.path_index = s.ReadInt();
    i.path_position = s.ReadReal();
    i.path_positionprevious = s.ReadReal();
    i.path_speed = s.ReadReal();
    i.path_scale = s.ReadReal();
    i.path_orientation = s.ReadReal();
    i.path_endaction = s.ReadInt();
    i.path_xorigin = s.ReadReal();
    i.path_yorigin = s.ReadReal();
    i.timeline_index = s.ReadInt();
    i.timeline_position = s.ReadReal();
    i.timeline_speed = s.ReadReal();
    i.creation_code = s.ReadString();
    // Read last, as WriteInstance writes it; the next record starts where this call leaves the
    // stream.
    i.variables.LoadFrom(s);
    return inst;
}

// Room record.

void WriteTile(CStream &s, const RTile &t) {
    // ReadTile must ask for the same types in the same order; the position, depth, scales and
    // alpha are reals, the source rectangle integers.
    s.WriteReal(t.x);
    s.WriteReal(t.y);
    s.WriteInt(t.background);
    s.WriteInt(t.left);
    s.WriteInt(t.top);
    s.WriteInt(t.width);
    s.WriteInt(t.height);
    s.WriteReal(t.depth);
    s.WriteInt(t.id);
    s.WriteReal(t.xscale);
    s.WriteReal(t.yscale);
    s.WriteInt(t.blend);
    s.WriteReal(t.alpha);
    s.WriteBool(t.visible);
}

RTile ReadTile(CStream &s) {
    RTile t;
    t.x = s.ReadReal();
    t.y = s.ReadReal();
    t.background = s.ReadInt();
    t.left = s.ReadInt();
    t.top = s.ReadInt();
    t.width = s.ReadInt();
    t.height = s.ReadInt();
    t.depth = s.ReadReal();
    t.id = s.ReadInt();
    t.xscale = s.ReadReal();
    t.yscale = s.ReadReal();
    t.blend = s.ReadInt();
    t.alpha = s.ReadReal();
    t.visible = s.ReadBool();
    return t;
}

// The stretch flag is left out here; ReadRoom takes it from the room resource.
void WriteBack(CStream &s, const CBack &b) {
    s.WriteBool(b.visible);
    s.WriteBool(b.foreground);
    s.WriteInt(b.background);
    s.WriteReal(b.x);
    s.WriteReal(b.y);
    s.WriteBool(b.htiled);
    s.WriteBool(b.vtiled);
    s.WriteReal(b.xscale);
    s.WriteReal(b.yscale);
    s.WriteReal(b.hspeed);
    s.WriteReal(b.vspeed);
    s.WriteInt(b.blend);
    s.WriteReal(b.alpha);
}

// Fills a layer that already exists, which leaves its stretch flag alone and lets ReadRoom pass a
// spare layer for records it has no place for.
void ReadBack(CStream &s, CBack &b) {
    b.visible = s.ReadBool();
    b.foreground = s.ReadBool();
    b.background = s.ReadInt();
    b.x = s.ReadReal();
    b.y = s.ReadReal();
    b.htiled = s.ReadBool();
    b.vtiled = s.ReadBool();
    b.xscale = s.ReadReal();
    b.yscale = s.ReadReal();
    b.hspeed = s.ReadReal();
    b.vspeed = s.ReadReal();
    b.blend = s.ReadInt();
    b.alpha = s.ReadReal();
}

void WriteView(CStream &s, const CView &v) {
    s.WriteBool(v.visible);
    // Eight integers come before the angle and five after it; ReadView has the same two groups,
    // and the order of names within each must agree.
    for (int32_t n : {v.view_x, v.view_y, v.view_w, v.view_h, v.port_x, v.port_y, v.port_w, v.port_h})
        s.WriteInt(n);
    s.WriteReal(v.angle);
    for (int32_t n : {v.hborder, v.vborder, v.hspeed, v.vspeed, v.follow})
        s.WriteInt(n);
}

void ReadView(CStream &s, CView &v) {
    v.visible = s.ReadBool();
    // The list holds pointers, so that each value read is stored in the view itself and not in a
    // copy.
    for (int32_t *n :
         {&v.view_x, &v.view_y, &v.view_w, &v.view_h, &v.port_x, &v.port_y, &v.port_w, &v.port_h})
        *n = s.ReadInt();
    v.angle = s.ReadReal();
    for (int32_t *n : {&v.hborder, &v.vborder, &v.hspeed, &v.vspeed, &v.follow})
        *n = s.ReadInt();
}

void WriteRoom(CStream &s, const CLiveRoom &live) {
    const CRoom &r = live.room;
    // Each room record carries the version too, besides the one at the head of the save, and
    // ReadRoom checks it.
    s.WriteInt(SaveFileVersion);
    s.WriteString(r.caption);
    s.WriteInt(r.width);
    s.WriteInt(r.height);
    s.WriteInt(r.speed);
    s.WriteBool(r.persistent);
    s.WriteInt(r.background_color);
    s.WriteBool(r.draw_background_color);
    s.WriteString(r.creation_code);
    // The count is written although it is a constant, so that a reader built with another number
    // of layers still knows how many records to consume.
    s.WriteInt(RoomLayerCount);
    for (const CBack &b : r.backgrounds)
        WriteBack(s, b);
    s.WriteBool(r.views_enabled);
    s.WriteInt(RoomViewCount);
    for (const CView &v : r.views)
        WriteView(s, v);
    const CInstanceList &list = live.instances;
    // Active and deactivated instances are two separate lists, each with its own count, in the
    // order in which ReadRoom hands them to Restore.
    s.WriteInt(list.Count());
    for (const auto &inst : list.items())
        WriteInstance(s, *inst);
    s.WriteInt(int32_t(list.Deactivated().size()));
    for (const auto &inst : list.Deactivated())
        WriteInstance(s, *inst);
    s.WriteInt(int32_t(r.tiles.size()));
    for (const RTile &t : r.tiles)
        WriteTile(s, t);
}

// Counts come from the file: the lists grow as their records arrive, so a false count fails at
// the end of the data instead of reserving memory on trust.
std::unique_ptr<CLiveRoom> ReadRoom(CStream &s, int32_t number) {
    // The exception is caught in ReadSaveRecord, so a wrong version here is reported as a damaged
    // file, not as one of another version.
    if (s.ReadInt() != SaveFileVersion) throw StreamError("room record of another version");
    auto live = std::make_unique<CLiveRoom>();
    CRoom &r = live->room;
    r.caption = s.ReadString();
    r.width = s.ReadInt();
    r.height = s.ReadInt();
    r.speed = s.ReadInt();
    r.persistent = s.ReadBool();
    r.background_color = s.ReadInt();
    r.draw_background_color = s.ReadBool();
    r.creation_code = s.ReadString();
    const int32_t layers = s.ReadInt();
    for (int32_t i = 0; i < layers; ++i) {
        // Surplus layers are still read, to keep the stream in step, and then dropped. If the file
        // held 10 and RoomLayerCount were 8, the last two would land here; with 6 in the file, the
        // last two of the room would keep their defaults.
        CBack dropped;
        ReadBack(s, i < RoomLayerCount ? r.backgrounds[size_t(i)] : dropped);
    }
    // The stretch flags are not in the record: they stay those of the room resource.
    if (const CRoom *resource = GetRoom(number))
        for (size_t i = 0; i < r.backgrounds.size(); ++i)
            r.backgrounds[i].stretch = resource->backgrounds[i].stretch;
    r.views_enabled = s.ReadBool();
    // A negative count, here or in the other lists, runs its loop no times and so reads as an
    // empty list.
    const int32_t views = s.ReadInt();
    for (int32_t i = 0; i < views; ++i) {
        CView dropped;
        ReadView(s, i < RoomViewCount ? r.views[size_t(i)] : dropped);
    }
    // Both lists are gathered first and handed over in one call, so the room never holds half of
    // its instances.
    std::vector<std::unique_ptr<CInstance>> active, deactivated;
    for (auto *list : {&active, &deactivated}) {
        const int32_t n = s.ReadInt();
        for (int32_t i = 0; i < n; ++i)
            list->push_back(ReadInstance(s));
    }
    live->instances.Restore(std::move(active), std::move(deactivated));
    const int32_t tiles = s.ReadInt();
    for (int32_t i = 0; i < tiles; ++i)
        r.tiles.push_back(ReadTile(s));
    return live;
}

// The whole state a record holds, read before any of it replaces the running game.
struct SavedState {
    // A save made with no current room has -1 here and is refused once it has been read.
    int32_t room = -1;
    int32_t transition_kind = 0;
    int32_t score = 0;
    int32_t lives = 0;
    double health = 0;
    int32_t cursor_sprite = -1;
    int32_t cursor_frame = 0;
    bool automatic_draw = true;
    CVariableList globals;
    // The slot index is the room number; a null entry is a room with no live state.
    std::vector<std::unique_ptr<CLiveRoom>> rooms;
    int32_t last_instance_id = 0;
    int32_t last_tile_id = 0;
};

// Called only after the whole record was read and its current room found, because nothing here can
// be undone. The globals and rooms are moved out, so st must not be used afterwards.
void Apply(SavedState &st) {
    GameVariables().transition_kind = st.transition_kind;
    GameVariables().score = st.score;
    GameValues().lives = st.lives;
    GameValues().health = st.health;
    GameValues().cursor_sprite = st.cursor_sprite;
    cursor_frame = st.cursor_frame;
    AutomaticDraw = st.automatic_draw;
    GlobalVariables() = std::move(st.globals);
    // The former live rooms are destroyed by this assignment, so pointers into them are dead from
    // here on. It has to come before ResumeLiveRoom, which looks up its room in the new table.
    LiveRooms() = std::move(st.rooms);
    Game().LastInstanceId = st.last_instance_id;
    Game().LastTileId = st.last_tile_id;
    ResumeLiveRoom(st.room);
    if (Hooks().set_room_region) Hooks().set_room_region();
}

} // namespace

void WriteSaveRecord(CStream &s) {
    // The version and game number come first so that ReadSaveRecord can refuse a file before it
    // reads anything else.
    s.WriteInt(SaveFileVersion);
    s.WriteInt(Game().GameId);
    s.WriteInt(CurrentRoomIndex);
    s.WriteInt(GameVariables().transition_kind);
    s.WriteInt(GameVariables().score);
    s.WriteInt(GameValues().lives);
    s.WriteReal(GameValues().health);
    s.WriteInt(GameValues().cursor_sprite);
    s.WriteInt(cursor_frame);
    s.WriteBool(AutomaticDraw);
    GlobalVariables().SaveTo(s);
    const auto &rooms = LiveRooms();
    s.WriteInt(int32_t(rooms.size()));
    for (const auto &room : rooms) {
        // Empty slots are written as a lone false to keep the numbering: with rooms 0 and 2 live,
        // the three slots give true and a record, false, then true and a record.
        s.WriteBool(room != nullptr);
        if (room) WriteRoom(s, *room);
    }
    s.WriteInt(Game().LastInstanceId);
    s.WriteInt(Game().LastTileId);
}

SaveReadResult ReadSaveRecord(CStream &s) {
    SavedState st;
    try {
        // Tested before the game number, as the layout of the rest is known only for this version.
        // A file too short to hold these values ends in the handler below.
        if (s.ReadInt() != SaveFileVersion) return SaveReadResult::OtherVersion;
        if (s.ReadInt() != Game().GameId) return SaveReadResult::OtherGame;
        st.room = s.ReadInt();
        st.transition_kind = s.ReadInt();
        st.score = s.ReadInt();
        st.lives = s.ReadInt();
        st.health = s.ReadReal();
        st.cursor_sprite = s.ReadInt();
        st.cursor_frame = s.ReadInt();
        st.automatic_draw = s.ReadBool();
        st.globals.LoadFrom(s);
        const int32_t slots = s.ReadInt();
        for (int32_t i = 0; i < slots; ++i)
            st.rooms.push_back(s.ReadBool() ? ReadRoom(s, i) : nullptr);
        st.last_instance_id = s.ReadInt();
        st.last_tile_id = s.ReadInt();
    } catch (const StreamError &) {
        // All that was read so far lives in st, so the running game is unchanged. Exceptions other
        // than StreamError pass through to the caller.
        return SaveReadResult::Damaged;
    }
    // The game goes on in the saved current room, which must be among the saved live rooms.
    if (st.room < 0 || size_t(st.room) >= st.rooms.size() || !st.rooms[size_t(st.room)])
        return SaveReadResult::Damaged;
    // The saved room is now known to have a filled slot; with 4 slots, room 4 would have been
    // refused.
    Apply(st);
    return SaveReadResult::Loaded;
}

bool SaveGame(const std::string &filename) {
    // In secure mode the name must pass PlainFileName; the test uses the name as the game gave it,
    // before it is turned into a host path.
    if (SecureMode() && !PlainFileName(filename)) {
        ReportActionError("In secure mode you cannot save game to file " + filename, false);
        return false;
    }
    CStream s;
    // A starting capacity of 65536 bytes to save regrowth, not a limit. The record is completed in
    // memory before the file is touched, so an exception while writing it leaves an earlier save
    // as it was.
    s.Bytes().reserve(size_t(1) << 16);
    WriteSaveRecord(s);
    const std::vector<uint8_t> &bytes = s.Bytes();
    const std::string path = GamePathToHost(filename);
    if (!ReplaceFileContents(path, bytes.data(), bytes.size())) {
        ReportWriteFailure("Failed to save game to file " + filename, path, errno);
        return false;
    }
    return true;
}

void LoadGame(const std::string &filename) {
    const std::string path = GamePathToHost(filename);
    RemoveStaleTemporary(path); // left by a save that was killed
    // A missing file is not reported: the call returns and the game goes on.
    if (!FileExists(path)) return;
    CStream s;
    // A file that exists but cannot be read is treated like one with bad contents. In each of the
    // failing cases the running game continues unchanged.
    SaveReadResult r = s.LoadFromFile(path) ? ReadSaveRecord(s) : SaveReadResult::Damaged;
    switch (r) {
    case SaveReadResult::Loaded:
        break;
    case SaveReadResult::OtherVersion:
        ReportActionError("Cannot load game saved with other version.", false);
        break;
    case SaveReadResult::OtherGame:
        ReportActionError("This is a save file for a different game!", false);
        break;
    case SaveReadResult::Damaged:
        ReportActionError("Failed to load game from file " + filename, false);
        break;
    }
}

// Holds the name between RequestLoadGame and the moment the request is served; the reference lets
// callers set it as well as read it.
std::string &LoadFileName() {
    static std::string name;
    return name;
}

void RequestLoadGame(const std::string &filename) {
    LoadFileName() = filename;
    // Only marks the request. ServeNewRoom acts on it after the step, so the calling event can
    // finish before its room is replaced. Of several calls in one step the last name counts, and a
    // later change of NewRoom cancels the load.
    NewRoom = -300;
}

std::string QuickSaveFileName(int32_t game_id) {
    // Depends on the game number alone, so 1234 gives _save1234.sav and each game has a single
    // quick save name.
    return "_save" + std::to_string(game_id) + ".sav";
}

} // namespace qx
