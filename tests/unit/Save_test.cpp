// Saved games: a rich world saved and loaded back field for field, the byte layout of a small save,
// files that must change nothing, the F5 and F6 keys, game_load between steps, and a failed save
// that keeps the previous file.
#include "FunctionFixture.h"
#include "WorldFixture.h"
#include "code/Code_Variable.h"
#include "code/Variable_BuiltIn.h"
#include "runner/Support_Stream.h"
#include "services/Secure_Mode.h"
#include "world/Room_Main.h"
#include "world/Save_Main.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace qx {
namespace {

namespace fs = std::filesystem;

// Each test builds a live world through the fixture, turns it into bytes or a file, and then
// checks what saving or loading did to it. Equality of two worlds is mostly judged by comparing
// two in-memory save records, so any state the record covers is checked at once; the ExpectSame
// helpers compare field by field to show what differs. BuildRichWorld sets up the state to keep,
// and PlayOn then moves the world away from it so that a load has something to undo. The world is
// global state and file names are relative, so the tests rely on SetUp and TearDown to switch
// folders and reset what they touch.
std::vector<uint8_t> Record() {
    CStream s;
    WriteSaveRecord(s);
    return s.Bytes();
}

// A file that is missing or cannot be opened gives an empty vector, not an error, so callers that
// need the file must check for emptiness themselves.
std::vector<uint8_t> ReadFile(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path &p, const std::vector<uint8_t> &bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// The number and the string are both compared whatever the kind, so the part a value does not use
// must match too. Reals are compared exactly, because a save has to keep the value and not an
// approximation.
void ExpectSameValue(const RValue &a, const RValue &b) {
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.real, b.real);
    EXPECT_EQ(a.str.view(), b.str.view());
}

// Variables are matched by position, so a load that kept every value but changed their order would
// fail here. A fatal assertion leaves just this helper and the caller goes on; its use here is to
// stop before mismatched rows or cells are indexed.
void ExpectSameVariables(const CVariableList &a, const CVariableList &b) {
    ASSERT_EQ(a.count(), b.count());
    for (size_t v = 0; v < a.items().size(); ++v) {
        const RVariable &x = a.items()[v], &y = b.items()[v];
        EXPECT_EQ(x.id, y.id);
        ExpectSameValue(x.value, y.value);
        ASSERT_EQ(x.cells.size(), y.cells.size());
        for (size_t r = 0; r < x.cells.size(); ++r) {
            ASSERT_EQ(x.cells[r].size(), y.cells[r].size());
            for (size_t c = 0; c < x.cells[r].size(); ++c)
                ExpectSameValue(x.cells[r][c], y.cells[r][c]);
        }
    }
}

void ExpectSameInstance(const CInstance &a, const CInstance &b) {
    SCOPED_TRACE("instance " + std::to_string(a.id));
// The macro prints the field's name with a failure, since the expression alone would not stand out
// among so many similar checks. A field added to CInstance needs a line here, or its loss in a
// save goes unseen by this comparison.
#define QX_SAME(field) EXPECT_EQ(a.field, b.field) << #field
    QX_SAME(id);
    QX_SAME(sprite_index);
    QX_SAME(image_index);
    QX_SAME(image_speed);
    QX_SAME(image_xscale);
    QX_SAME(image_yscale);
    QX_SAME(image_angle);
    QX_SAME(image_alpha);
    QX_SAME(image_blend);
    QX_SAME(mask_index);
    QX_SAME(depth);
    QX_SAME(precise);
    QX_SAME(x);
    QX_SAME(y);
    QX_SAME(xstart);
    QX_SAME(ystart);
    QX_SAME(xprevious);
    QX_SAME(yprevious);
    QX_SAME(direction);
    QX_SAME(speed);
    QX_SAME(friction);
    QX_SAME(gravity_direction);
    QX_SAME(gravity);
    QX_SAME(hspeed);
    QX_SAME(vspeed);
    QX_SAME(bbox_left);
    QX_SAME(bbox_right);
    QX_SAME(bbox_top);
    QX_SAME(bbox_bottom);
    QX_SAME(visible);
    QX_SAME(solid);
    QX_SAME(persistent);
    QX_SAME(object_index);
    QX_SAME(object);
    QX_SAME(alarm);
    QX_SAME(deleted);
    QX_SAME(deactivated);
    QX_SAME(path_index);
    QX_SAME(path_position);
    QX_SAME(path_positionprevious);
    QX_SAME(path_speed);
    QX_SAME(path_scale);
    QX_SAME(path_orientation);
    QX_SAME(path_endaction);
    QX_SAME(path_xorigin);
    QX_SAME(path_yorigin);
    QX_SAME(timeline_index);
    QX_SAME(timeline_position);
    QX_SAME(timeline_speed);
    QX_SAME(creation_code);
#undef QX_SAME
    ExpectSameVariables(a.variables, b.variables);
}

// Copies of a room's instances, to compare with after a load.
struct RoomCopy {
    CRoom room;
    // The copies are owned here, so they stay valid when a load replaces the live room they were
    // taken from.
    std::vector<std::unique_ptr<CInstance>> active, deactivated;
};

RoomCopy CopyRoom(const CLiveRoom &live) {
    RoomCopy c;
    c.room = live.room;
    // One generic lambda serves both lists, as they need the same copying. The id goes in through
    // the constructor, and the other constructor arguments are placeholders that come before
    // CopyFrom.
    auto copy = [](const auto &from, auto &to) {
        for (const auto &i : from) {
            to.push_back(std::make_unique<CInstance>(i->id, -1, 0.0, 0.0));
            to.back()->CopyFrom(*i);
            // Assigned by hand so that the later check of object compares with the live instance's
            // own value, whatever CopyFrom does with that field.
            to.back()->object = i->object;
        }
    };
    copy(live.instances.items(), c.active);
    copy(live.instances.Deactivated(), c.deactivated);
    return c;
}

class Save : public WorldFixture {
protected:
    void SetUp() override {
        WorldFixture::SetUp();
        SetSecureMode(false);
        old_dir_ = fs::current_path();
        // The process id and the test name keep test processes running at the same time out of
        // each other's folders. Removing the folder first clears what an earlier run with the same
        // id may have left.
        dir_ = fs::temp_directory_path() / ("qx_save_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // From here on a relative name such as game.sav lands in the test's own folder. The old
        // folder is remembered beforehand, because TearDown has to leave this one before deleting
        // it.
        fs::current_path(dir_);
        // The id goes into the header of each save and into the name of the file the F5 key
        // writes, _save777.sav.
        Game().GameId = 777;
    }
    void TearDown() override {
        EndGame();
        fs::current_path(old_dir_);
        fs::remove_all(dir_);
        ForgetSecureMode();
        // BuildRichWorld turns this global off, so it is put back for the tests that follow.
        AutomaticDraw = true;
        WorldFixture::TearDown();
    }

    // Returns the index of the new object, which follows the order of adding: in BuildRichWorld
    // walker becomes 0 and keeper 1. PlayOn and the ObjectIndex(0) check depend on walker being 0.
    int32_t AddObject(const std::string &name, bool persistent = false) {
        auto o = std::make_unique<CObject>();
        o->persistent = persistent;
        return Game().objects.Add(name, std::move(o));
    }
    int32_t AddRoom(const std::string &name, bool persistent, std::vector<RRoomInstance> placed) {
        auto r = std::make_unique<CRoom>();
        r->persistent = persistent;
        // The caption repeats the name, so each room has its own and a load that swapped two rooms
        // would be noticed.
        r->caption = name;
        r->instances = std::move(placed);
        return Game().rooms.Add(name, std::move(r));
    }

    // Rooms: "hall" (persistent, visited first), "cellar" (current), "attic" (never visited).
    void BuildRichWorld() {
        const int32_t walker = AddObject("walker");
        const int32_t keeper = AddObject("keeper", true);
        // Each placed instance gives x, y, object, instance id and creation code. The ids are
        // fixed so that the tests can look instances up by number later.
        AddRoom("hall", true, {{10, 20, walker, 100001, "hp = 3;"}, {30, 40, keeper, 100002, ""}});
        AddRoom("cellar", false, {{50, 60, walker, 100003, ""}, {70, 80, walker, 100004, ""}});
        AddRoom("attic", false, {{1, 2, walker, 100005, ""}});
        Game().room_order = {0, 1, 2};
        // The path and the timeline exist so that index 0, given to an instance below, refers to a
        // real resource.
        Game().paths.Add("path", std::make_unique<CPath>());
        Game().timelines.Add("tl", std::make_unique<CTimeLine>());
        StartGame();
        ASSERT_EQ(CurrentRoomIndex, 0);
        // The note is set while the hall is current. As the hall is persistent, it must outlast
        // leaving the room and later the save and load as well.
        Instances().At(0)->variables.SetValue(FindVariableId("note"), 0, RValue("in the hall"));
        LeaveRoom(false);
        GotoRoom(1, false);
        ASSERT_EQ(CurrentRoomIndex, 1);

        CInstanceList &list = Instances();
        CInstance *a = list.Find(100003);
        ASSERT_NE(a, nullptr);
        // Every field away from its default.
        a->sprite_index = 4;
        a->image_index = 1.25;
        a->image_speed = 0.5;
        a->image_xscale = -2;
        a->image_yscale = 3;
        a->image_angle = 45;
        a->image_alpha = 0.25;
        a->image_blend = 0x123456;
        a->mask_index = 2;
        a->depth = -7.5;
        a->precise = true;
        a->x = 101.5;
        a->y = -3.25;
        a->xstart = 11;
        a->ystart = 12;
        a->xprevious = 13;
        a->yprevious = 14;
        // The motion fields are deliberately at odds: hspeed 1.5 and vspeed -2 do give a speed of
        // 2.5, but not a direction of 33. A load that worked one out from the others would
        // therefore be caught.
        a->direction = 33;
        a->speed = 2.5;
        a->friction = 0.1;
        a->gravity_direction = 90;
        a->gravity = 0.3;
        a->hspeed = 1.5;
        a->vspeed = -2;
        // This box has nothing to do with the position of 101.5, -3.25, so a load that recomputed
        // it instead of restoring it would fail the comparison.
        a->bbox_left = 1;
        a->bbox_right = 2;
        a->bbox_top = 3;
        a->bbox_bottom = 4;
        a->visible = true;
        a->solid = true;
        a->persistent = true;
        // Gives -1, 2, 5, 8 and so on, so no two alarms are equal and a shifted or swapped entry
        // shows.
        for (int i = 0; i < AlarmCount; ++i)
            a->alarm[size_t(i)] = i * 3 - 1;
        a->path_index = 0;
        a->path_position = 0.375;
        a->path_positionprevious = 0.25;
        a->path_speed = 4;
        a->path_scale = 1.5;
        a->path_orientation = 30;
        a->path_endaction = 2;
        a->path_xorigin = 5;
        a->path_yorigin = 6;
        a->timeline_index = 0;
        a->timeline_position = 17;
        a->timeline_speed = 2;
        a->creation_code = "x = 1;";
        const int32_t arr = FindVariableId("arr");
        a->variables.SetValue(arr, 0, RValue(9.0));
        // Index 3 is set straight after index 0, leaving 1 and 2 unassigned, so the save also has
        // to cope with gaps in a row.
        a->variables.SetValue(arr, 3, RValue("three"));
        // The flat index stands for row 2, column 5, which makes the array two-dimensional and
        // leaves row 1 without any assigned cell.
        a->variables.SetValue(arr, 2 * ArrayRowSize + 5, RValue(-1.5));
        // The last byte is outside ASCII and is not valid UTF-8 by itself, so strings must pass
        // through the save as raw bytes.
        a->variables.SetValue(FindVariableId("name"), 0, RValue("caf\xe9"));
        // A deactivated instance and a deleted one not yet removed.
        list.Find(100004)->deactivated = true;
        // Moves the flagged instance from the active list to the deactivated one. Setting the flag
        // alone would leave it among the active instances.
        list.UpdateActivation();
        // No step runs after this, so the instance stays in the active list with its flag set and
        // has to be saved like that.
        list.Create(walker, 5, 5)->deleted = true;
        // Tiles of the live room.
        RTile t;
        t.x = 8;
        t.y = 9;
        t.background = 1;
        t.width = 16;
        t.height = 16;
        t.depth = 1000;
        t.alpha = 0.5;
        t.visible = false;
        AddTile(CurrentRoom()->room, CurrentRoom()->last_found_tile, t);
        CurrentRoom()->room.backgrounds[2].x = 12.5;
        CurrentRoom()->room.backgrounds[2].visible = true;
        CurrentRoom()->room.views[3].view_w = 320;
        CurrentRoom()->room.views[3].angle = 15;
        CurrentRoom()->room.views_enabled = true;
        CurrentRoom()->room.speed = 45;
        // Global state.
        GlobalVariables().SetValue(FindVariableId("level"), 0, RValue(3.0));
        GlobalVariables().SetValue(FindVariableId("table"), ArrayRowSize + 2, RValue("b"));
        GameVariables().score = 1234;
        GameVariables().transition_kind = 5;
        GameValues().lives = 2;
        GameValues().health = 42.5;
        GameValues().cursor_sprite = 3;
        cursor_frame = 99;
        AutomaticDraw = false;
    }

    // Changes everything the world holds, as playing on after a save would.
    void PlayOn() {
        // The list is emptied before the room change so that instances marked persistent, such as
        // 100003, are not carried into the attic.
        Instances().Clear();
        Instances().Create(0, 1, 1);
        LeaveRoom(false);
        // Entering the attic fills a room slot that was empty at the time of the save, so a load
        // must also empty it again.
        GotoRoom(2, false);
        GlobalVariables().Clear();
        GlobalVariables().SetValue(FindVariableId("level"), 0, RValue(8.0));
        GameVariables().score = 0;
        GameValues().lives = 9;
        GameValues().health = 1;
        cursor_frame = 5;
        AutomaticDraw = true;
        // Moves the id counters on, so a load that forgot to restore them would be noticed.
        Game().LastInstanceId += 50;
        Game().LastTileId += 50;
    }

    fs::path old_dir_, dir_;
};

TEST_F(Save, ARichWorldComesBackFieldForField) {
    BuildRichWorld();
    // An ASSERT inside BuildRichWorld returns from that helper alone, so the test has to stop
    // itself when the world was not built.
    if (HasFatalFailure()) return;
    const auto &rooms = LiveRooms();
    ASSERT_EQ(rooms.size(), 3u);
    ASSERT_TRUE(rooms[0] && rooms[1] && !rooms[2]);
    // Taken before the save and held apart from the live rooms, which PlayOn and the load both
    // change.
    const RoomCopy hall = CopyRoom(*rooms[0]), cellar = CopyRoom(*rooms[1]);
    CVariableList globals;
    globals.Assign(GlobalVariables());
    const int32_t last_instance = Game().LastInstanceId, last_tile = Game().LastTileId;
    const std::vector<uint8_t> before = Record();

    ASSERT_TRUE(SaveGame("game.sav"));
    PlayOn();
    // Without a real difference here, a LoadGame that did nothing would pass the checks below.
    ASSERT_NE(Record(), before);
    LoadGame("game.sav");
    EXPECT_EQ(Errors().error_occurred, false) << Errors().error_last;

    EXPECT_EQ(CurrentRoomIndex, 1);
    ASSERT_EQ(LiveRooms().size(), 3u);
    EXPECT_EQ(LiveRooms()[2], nullptr) << "a room never visited stays an empty slot";
    // The current room and its instance list are compared by address: after a load they must refer
    // to the new rooms in the table and not to the ones replaced.
    EXPECT_EQ(CurrentRoom(), LiveRooms()[1].get());
    EXPECT_EQ(&Instances(), &LiveRooms()[1]->instances);
    for (const auto &[copy, live] :
         {std::pair{&hall, LiveRooms()[0].get()}, {&cellar, LiveRooms()[1].get()}}) {
        ASSERT_NE(live, nullptr);
        const CRoom &r = live->room;
        EXPECT_EQ(r.caption, copy->room.caption);
        EXPECT_EQ(r.speed, copy->room.speed);
        EXPECT_EQ(r.persistent, copy->room.persistent);
        EXPECT_EQ(r.backgrounds, copy->room.backgrounds);
        EXPECT_EQ(r.views_enabled, copy->room.views_enabled);
        EXPECT_EQ(r.views, copy->room.views);
        EXPECT_EQ(r.tiles, copy->room.tiles);
        ASSERT_EQ(live->instances.Count(), int32_t(copy->active.size()));
        for (size_t i = 0; i < copy->active.size(); ++i)
            ExpectSameInstance(*live->instances.At(int32_t(i)), *copy->active[i]);
        ASSERT_EQ(live->instances.Deactivated().size(), copy->deactivated.size());
        for (size_t i = 0; i < copy->deactivated.size(); ++i)
            ExpectSameInstance(*live->instances.Deactivated()[i], *copy->deactivated[i]);
    }
    // Together with the tile count below, this shows that the loops above did compare a
    // deactivated instance and a tile, and did not pass over empty lists.
    EXPECT_EQ(LiveRooms()[1]->instances.Deactivated().size(), 1u);
    EXPECT_EQ(LiveRooms()[1]->room.tiles.size(), 1u);
    // The indexes are rebuilt: the active walkers are found by object, the deactivated one is not.
    EXPECT_EQ(Instances().ObjectIndex(0).size(), 2u);
    // Find looks among active instances, so the deactivated one is not found although it was
    // loaded.
    EXPECT_EQ(Instances().Find(100004), nullptr);
    ExpectSameVariables(GlobalVariables(), globals);
    EXPECT_EQ(GameVariables().score, 1234);
    EXPECT_EQ(GameVariables().transition_kind, 5);
    EXPECT_EQ(GameValues().lives, 2);
    EXPECT_EQ(GameValues().health, 42.5);
    EXPECT_EQ(GameValues().cursor_sprite, 3);
    EXPECT_EQ(cursor_frame, 99);
    EXPECT_EQ(AutomaticDraw, false);
    EXPECT_EQ(Game().LastInstanceId, last_instance);
    EXPECT_EQ(Game().LastTileId, last_tile);
    // Saving the loaded world again must give the same bytes, which also covers state with no
    // check of its own above.
    EXPECT_EQ(Record(), before);

    // The never-visited room starts from its resource on the next visit; the hall keeps its state.
    LeaveRoom(false);
    GotoRoom(2, false);
    EXPECT_NE(Instances().Find(100005), nullptr);
    LeaveRoom(false);
    GotoRoom(0, false);
    RValue note;
    ASSERT_TRUE(Instances().Find(100001)->variables.GetValue(FindVariableId("note"), 0, note));
    EXPECT_EQ(note.str.view(), "in the hall");
}

// A small world written by hand in the record's layout (tests/data/save/small.sav).
TEST_F(Save, TheBytesOfASmallSaveFollowTheLayout) {
    AddObject("obj");
    auto room = std::make_unique<CRoom>();
    room->caption = "R";
    Game().rooms.Add("r", std::move(room));
    Game().room_order = {0};
    // Replaces the fixture's 777, because the id is part of the header and has to match the stored
    // file.
    Game().GameId = 5;
    StartGame();
    Instances().Add(100001, 0, 16, 32)->variables.SetValue(FindVariableId("v"), 0, RValue("s"));
    Instances().RebuildIndexes();
    GlobalVariables().SetValue(FindVariableId("g"), 0, RValue(2.0));
    RTile t;
    t.width = t.height = 8;
    AddTile(CurrentRoom()->room, CurrentRoom()->last_found_tile, t);
    GameVariables().score = 7;
    GameValues().lives = 3;
    GameValues().health = 100;
    // Both globals are part of the record, so they are set to what the stored file holds and not
    // left to earlier tests.
    cursor_frame = 0;
    AutomaticDraw = true;
    const std::vector<uint8_t> expected = ReadFile(fs::path(QX_SOURCE_DIR) / "tests/data/save/small.sav");
    // ReadFile gives an empty result for a missing file, and the patches below would then write
    // outside the vector.
    ASSERT_FALSE(expected.empty());
    const std::vector<uint8_t> ours = Record();
    // User variable ids depend on the names met before in the run: those of this run replace the
    // placeholders of the file (the id of the global g, and of the instance's v near the end).
    constexpr size_t GlobalIdOffset = 52, VariableIdFromEnd = 121;
    // Writes the id low byte first: 0x01020304 becomes 04 03 02 01. The caller must make sure that
    // four bytes exist at the offset.
    auto patch = [&](std::vector<uint8_t> &bytes, size_t at, int32_t id) {
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = uint8_t(uint32_t(id) >> (8 * i));
    };
    std::vector<uint8_t> want = expected;
    patch(want, GlobalIdOffset, FindVariableId("g"));
    patch(want, want.size() - VariableIdFromEnd, FindVariableId("v"));
    // Checked before the contents because a difference in length is easier to read than two long
    // byte dumps.
    EXPECT_EQ(ours.size(), want.size());
    EXPECT_EQ(ours, want);
}

TEST_F(Save, FilesThatCannotBeLoadedChangeNothing) {
    BuildRichWorld();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(SaveGame("good.sav"));
    const std::vector<uint8_t> good = ReadFile("good.sav");
    PlayOn();
    // Taken after PlayOn, so it differs from the contents of the good file; even a load that
    // stopped halfway would show up as a change.
    const std::vector<uint8_t> state = Record();
    // Copies the good save and overwrites four bytes, low byte first. The header has the version
    // at offset 0, the game id at 4 and the current room at 8; changing 777 to 778 turns the first
    // byte at offset 4 from 09 into 0A.
    auto with_int = [&](size_t at, int32_t v) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
        return b;
    };
    // Each case spoils the good save in one way. Room 2 is in the table but was empty when saved,
    // while 40 lies past its three entries; both must be refused. The message need only be part of
    // the error text.
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        const char *message;
    } cases[] = {
        {"another version", with_int(0, 530), "Cannot load game saved with other version."},
        {"another game", with_int(4, 778), "This is a save file for a different game!"},
        {"empty", {}, "Failed to load game from file bad.sav"},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 8),
         "Failed to load game from file bad.sav"},
        {"cut in the globals", std::vector<uint8_t>(good.begin(), good.begin() + 60),
         "Failed to load game from file bad.sav"},
        {"cut in the last room", std::vector<uint8_t>(good.begin(), good.end() - 200),
         "Failed to load game from file bad.sav"},
        {"cut before the id counters", std::vector<uint8_t>(good.begin(), good.end() - 5),
         "Failed to load game from file bad.sav"},
        {"current room never visited", with_int(8, 2), "Failed to load game from file bad.sav"},
        {"current room out of the table", with_int(8, 40), "Failed to load game from file bad.sav"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("bad.sav", c.bytes);
        // Cleared for each case, so a message left by the previous one cannot satisfy the check.
        Errors() = ErrorState();
        LoadGame("bad.sav");
        EXPECT_NE(Errors().error_last.find(c.message), std::string::npos) << Errors().error_last;
        EXPECT_EQ(Record(), state);
    }
    // A missing file does nothing and says nothing.
    Errors() = ErrorState();
    LoadGame("missing.sav");
    EXPECT_FALSE(Errors().error_occurred);
    EXPECT_EQ(Record(), state);
}

TEST_F(Save, TheRunnerKeysAndGameLoadUseTheirFiles) {
    BuildRichWorld();
    if (HasFatalFailure()) return;
    const std::vector<uint8_t> saved = Record();
    KeyboardLastKey = 116; // F5
    // The file written here is later compared with the record taken above, so the key must save
    // before the step changes anything.
    DoStep();
    EXPECT_TRUE(fs::exists("_save777.sav"));
    PlayOn();
    KeyboardLastKey = 117; // F6: loaded before the step's events
    Game().settings.LetF5SaveF6Load = false;
    // The world is in the attic, room 2, after PlayOn, and a load would have brought it back to
    // room 1.
    DoStep();
    EXPECT_EQ(CurrentRoomIndex, 2) << "the keys do nothing when the setting is off";
    Game().settings.LetF5SaveF6Load = true;
    // Set again so that this step sees the key whatever the previous step did with it.
    KeyboardLastKey = 117;
    // The saved cursor_frame is 99 and the step adds one, giving 100. Without the load it would
    // have gone from PlayOn's 5 to 6 in the previous step and to 7 in this one.
    const int32_t frame = 99 + 1;
    DoStep();
    EXPECT_EQ(CurrentRoomIndex, 1);
    EXPECT_EQ(cursor_frame, frame) << "the step went on in the loaded state";

    // game_load sets the request; the main loop serves it between steps.
    fs::copy_file("_save777.sav", "named.sav");
    PlayOn();
    // The file on disk is named.sav, so the upper-case name can be found on a case-sensitive file
    // system only by a search that ignores case.
    RValue args[1] = {RValue("NAMED.SAV")}, result;
    GetFunction(FindFunction("game_load")).handler(nullptr, nullptr, 1, result, args);
    // The call just leaves a request: NewRoom holds the marker -300, the name is stored, and the
    // current room is still 2 until ServeNewRoom does the loading and resets the marker to -1.
    EXPECT_EQ(NewRoom, -300);
    EXPECT_EQ(LoadFileName(), "NAMED.SAV");
    EXPECT_EQ(CurrentRoomIndex, 2);
    ServeNewRoom();
    EXPECT_EQ(NewRoom, -1);
    EXPECT_EQ(CurrentRoomIndex, 1) << "found without regard to case";
    EXPECT_EQ(Record(), saved);
}

TEST_F(Save, AFailedSaveKeepsThePreviousFile) {
    BuildRichWorld();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(SaveGame("keep.sav"));
    const std::vector<uint8_t> first = ReadFile("keep.sav");
    // The temporary file cannot be made: a folder holds its name.
    fs::create_directory("keep.sav.tmp");
    // Changes the state so that a new save would differ from the first; equal bytes afterwards
    // prove the old file was not overwritten.
    GameVariables().score = 1;
    EXPECT_FALSE(SaveGame("keep.sav"));
    EXPECT_NE(Errors().error_last.find("Failed to save game to file keep.sav"), std::string::npos);
    EXPECT_EQ(ReadFile("keep.sav"), first);
    Errors() = ErrorState();
    // Fails because the folders do not exist, and the message must show the name as given, with
    // its backslashes.
    EXPECT_FALSE(SaveGame("no\\such\\folder\\x.sav"));
    EXPECT_NE(Errors().error_last.find("Failed to save game to file no\\such\\folder\\x.sav"),
              std::string::npos);
    // Backslashes separate folders.
    fs::create_directory("slot");
    Errors() = ErrorState();
    EXPECT_TRUE(SaveGame("slot\\one.sav"));
    EXPECT_TRUE(fs::exists("slot/one.sav"));
    EXPECT_FALSE(Errors().error_occurred);
}

TEST_F(Save, SecureModeRefusesANameWithAFolder) {
    BuildRichWorld();
    if (HasFatalFailure()) return;
    // Turned on after the world is built; TearDown undoes it through ForgetSecureMode.
    SetSecureMode(true);
    fs::create_directory("sub");
    // Both separators must be refused, since a backslash also separates folders in a save name.
    // The folder does exist, so the refusal cannot come from a missing path.
    for (const char *name : {"sub/x.sav", "sub\\x.sav"}) {
        Errors() = ErrorState();
        EXPECT_FALSE(SaveGame(name));
        EXPECT_NE(
            Errors().error_last.find(std::string("In secure mode you cannot save game to file ") + name),
            std::string::npos);
    }
    // An empty folder shows that the refused saves left no temporary file behind either.
    EXPECT_TRUE(fs::is_empty("sub"));
    Errors() = ErrorState();
    // Secure mode must still allow a name without a folder, or games could not save at all.
    EXPECT_TRUE(SaveGame("plain.sav"));
    EXPECT_FALSE(Errors().error_occurred);
}

} // namespace
} // namespace qx
