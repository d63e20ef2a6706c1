// The world's rules that game tests reach only clumsily: instance setters and bounding boxes,
// activation order, event lookup through parents (loops included), room order lookups, tiles,
// time-line moments, lives and the runner keys.
#include "WorldFixture.h"
#include "code/Code_Error.h"
#include "code/Code_Exec.h"
#include "code/Code_Main.h"
#include "code/Code_Variable.h"
#include "platform/Platform_Dialog.h"
#include "runner/Runner_Data.h"
#include "world/Event_Context.h"
#include "world/Event_Main.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"
#include "world/Room_Main.h"
#include "world/Run_Main.h"
#include "world/TimeLine_Main.h"
#include "world/Variable_World.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qx {
namespace {

// Objects added by name, code actions prepared as at start-up, instances in the list of no room.
class World : public WorldFixture {
protected:
    // Returns the index that parents, events and instances use to refer to the object. Objects are
    // numbered as they are added, so a parent has to exist before its child; a loop can only be
    // made by writing parent_index afterwards.
    int32_t AddObject(const std::string &name, int32_t parent = -1) {
        auto o = std::make_unique<CObject>();
        o->parent_index = parent;
        return Game().objects.Add(name, std::move(o));
    }
    // Runs a program for the instance (self and other).
    bool Run(CInstance *self, const std::string &text) {
        CCode code(text, false);
        // A program that does not compile is reported here but does not end the helper. The caller
        // gets the result of the execution, so a test can expect false from a program that
        // compiles and then fails as it runs.
        EXPECT_TRUE(code.Compile()) << CodeErrorMessage;
        RValue r;
        return ExecuteCode(self, self, code, r);
    }
    static double Global(const std::string &name) {
        RValue v;
        // A failed lookup gives -12345, which no test here expects, so a missing variable cannot
        // pass for a counter of 0 or 1.
        return GlobalVariables().GetValue(FindVariableId(name), 0, v) ? v.real : -12345;
    }
    int32_t AddSprite(int images, int w, int h, int ox, int oy) {
        auto s = std::make_unique<CSprite>();
        s->width = w;
        s->height = h;
        s->xoffset = ox;
        s->yoffset = oy;
        // The box is inclusive and measured from the sprite's corner, not from its origin: a width
        // of 16 covers columns 0 to 15.
        s->bbox_left = 0;
        s->bbox_top = 0;
        s->bbox_right = w - 1;
        s->bbox_bottom = h - 1;
        s->images.resize(size_t(images));
        return Game().sprites.Add("spr", std::move(s));
    }
};

// Speed and direction describe the same motion as hspeed and vspeed, so setting one value must
// update the other pair. As y grows downwards, vspeed = 2 means direction 270 and vspeed = -2
// means 90. A negative speed is kept as it is: -4 at direction 0 gives hspeed -4 and does not turn
// the direction to 180.
TEST_F(World, VelocitySettersKeepBothPairsConsistent) {
    struct Case {
        const char *set;
        double value;
        double direction, speed, hspeed, vspeed;
    };
    // Each starts from rest; direction is reduced into 0 to 360, components are snapped.
    const Case cases[] = {
        {"direction", -90, 270, 0, 0, 0}, {"direction", 720, 0, 0, 0, 0}, {"hspeed", 3, 0, 3, 3, 0},
        {"vspeed", 2, 270, 2, 0, 2},      {"vspeed", -2, 90, 2, 0, -2},   {"speed", -4, 0, -4, -4, 0},
    };
    for (const Case &c : cases) {
        // A new instance for each row, so that no row starts with the motion left by the one
        // before.
        CInstance inst(100001, -1, 0, 0);
        ASSERT_TRUE(Run(&inst, std::string(c.set) + " = " + std::to_string(c.value))) << CodeErrorMessage;
        EXPECT_DOUBLE_EQ(inst.direction, c.direction) << c.set << " " << c.value;
        EXPECT_DOUBLE_EQ(inst.speed, c.speed) << c.set << " " << c.value;
        EXPECT_DOUBLE_EQ(inst.hspeed, c.hspeed) << c.set << " " << c.value;
        EXPECT_DOUBLE_EQ(inst.vspeed, c.vspeed) << c.set << " " << c.value;
    }
    CInstance inst(100001, -1, 0, 0);
    inst.SetHSpeed(3);
    inst.SetVSpeed(-4);
    // The sides 3 and 4 give a speed of exactly 5. The angle uses +4 for a vspeed of -4 because
    // directions count counter-clockwise while y grows downwards, which makes about 53.13 degrees.
    EXPECT_NEAR(inst.direction, std::atan2(4.0, 3.0) * 180 / 3.141592653589793, 1e-9);
    EXPECT_EQ(inst.speed, 5);
    // Turning keeps the speed of 5 and recomputes both components. Without the snapping, hspeed
    // would be left at a tiny value near 3e-16 and the exact comparison would fail.
    inst.SetDirection(90);
    EXPECT_EQ(inst.hspeed, 0); // cos 90 snapped to 0
    EXPECT_EQ(inst.vspeed, -5);
}

// Image numbers count from 0, so 2 is the last image of the sprite with three and is kept. An
// index the new sprite does not have falls back to 0, not to its last image.
TEST_F(World, SpriteChangesKeepTheImageOnlyWhenTheNewSpriteHasIt) {
    const int32_t three = AddSprite(3, 8, 8, 0, 0);
    const int32_t one = AddSprite(1, 8, 8, 0, 0);
    CInstance inst(100001, -1, 0, 0);
    inst.image_index = 2;
    inst.SetSprite(three);
    EXPECT_EQ(inst.image_index, 2);
    // The sprite does not change here, yet the index is still checked: a setter that returned
    // early for the same sprite would leave 5.
    inst.image_index = 5;
    inst.SetSprite(three);
    EXPECT_EQ(inst.image_index, 0);
    inst.image_index = 1;
    inst.SetSprite(one);
    EXPECT_EQ(inst.image_index, 0);
    EXPECT_EQ(inst.ImageNumber(), 1);
}

TEST_F(World, BoundingBoxFollowsSpriteMaskPositionScaleAndAngle) {
    const int32_t spr = AddSprite(1, 16, 8, 4, 2); // box 0..15 x 0..7, origin (4, 2)
    const int32_t obj = AddObject("obj");
    CInstance inst(100001, obj, 100, 50);
    EXPECT_EQ(inst.bbox_left, NoBoundingBox) << "an object without a sprite has no box";
    EXPECT_EQ(inst.bbox_bottom, NoBoundingBox);
    inst.SetSprite(spr);
    // The box is the position minus the origin plus the sprite's box: 100 - 4 + 0 = 96 and 100 - 4
    // + 15 = 111 across, 50 - 2 + 0 = 48 and 50 - 2 + 7 = 55 down.
    EXPECT_EQ(inst.bbox_left, 96);
    EXPECT_EQ(inst.bbox_right, 111);
    EXPECT_EQ(inst.bbox_top, 48);
    EXPECT_EQ(inst.bbox_bottom, 55);
    // Mirroring is about the origin, now at x = 10. The left edge, 4 before it, lands at 14, and
    // the right edge, 11 after it, lands at -1; the two are then exchanged so that left stays the
    // smaller.
    ASSERT_TRUE(Run(&inst, "x = 10; image_xscale = -1;"));
    EXPECT_EQ(inst.bbox_left, -1) << "a mirrored box is swapped";
    EXPECT_EQ(inst.bbox_right, 14);
    ASSERT_TRUE(Run(&inst, "image_xscale = 1; image_angle = 90;"));
    // Turned counter-clockwise about the origin: x extent from the y extent and the reverse.
    EXPECT_EQ(inst.bbox_left, 8);
    // From the origin the box reaches -2 to 5 in y and -4 to 11 in x. Turned by 90 degrees, x runs
    // from 10 - 2 = 8 to 10 + 5 = 15, and y from 50 - 11 = 39 to 50 + 4 = 54.
    EXPECT_EQ(inst.bbox_right, 15);
    EXPECT_EQ(inst.bbox_top, 39);
    EXPECT_EQ(inst.bbox_bottom, 54);
    // The mask takes precedence over the sprite: the instance still has a valid sprite, but its
    // box is not used in place of the missing mask.
    ASSERT_TRUE(Run(&inst, "image_angle = 0; mask_index = 99;"));
    EXPECT_EQ(inst.bbox_top, NoBoundingBox) << "a missing mask sprite collides with nothing";
    // NaN compares false with both limits, so a clamp made of comparisons alone could let it
    // through. It becomes 0, while 3 is cut to the upper limit of 1.
    inst.SetPathPosition(std::nan(""));
    EXPECT_EQ(inst.path_position, 0);
    inst.SetPathPosition(3);
    EXPECT_EQ(inst.path_position, 1);
}

TEST_F(World, ActivationMovesInstancesToTheEndAndOutOfEverySearch) {
    const int32_t obj = AddObject("obj");
    CInstanceList &list = Instances();
    CInstance *a = list.Add(100001, obj, 0, 0);
    CInstance *b = list.Add(100002, obj, 0, 0);
    CInstance *c = list.Add(100003, obj, 0, 0);
    // Setting the flag is only the request; UpdateActivation applies it to the list. The pointer
    // is used again below, so the list must keep a deactivated instance alive at the same address.
    a->deactivated = true;
    list.UpdateActivation();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Find(100001), nullptr);
    EXPECT_EQ(list.Family(obj).size(), 2u);
    a->deactivated = false;
    list.UpdateActivation();
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.At(0), b);
    EXPECT_EQ(list.At(1), c);
    EXPECT_EQ(list.At(2), a) << "reactivated instances go to the end";
    EXPECT_EQ(list.ObjectIndex(obj).back(), a);
}

TEST_F(World, CollisionEventsAreInheritedOnBothSides) {
    const int32_t a = AddObject("a");
    const int32_t b = AddObject("b", a);
    const int32_t c = AddObject("c");
    const int32_t d = AddObject("d");
    // Type 4 is the collision event, and its number is the index of the other object. Only a with
    // c and d with a are defined; the rest must come from b being a child of a.
    AddCode(a, 4, c, "x = 1;");
    AddCode(d, 4, a, "x = 2;");
    int32_t found_on = -1;
    EXPECT_NE(FindEvent(b, 4, c, &found_on), nullptr);
    EXPECT_EQ(found_on, a) << "b colliding with c performs a's event";
    EXPECT_NE(FindEvent(d, 4, b, &found_on), nullptr) << "an event with a parent serves its children";
    EXPECT_EQ(found_on, d);
    // The lookup does not turn the pair round: a has an event with c, but c has none with a.
    EXPECT_EQ(FindEvent(c, 4, a), nullptr);
    BuildEventObjects();
    using Pair = std::pair<int32_t, int32_t>;
    // Two events become four pairs, as b stands in for a once as the first object and once as the
    // second. The pairs are expected in rising order of index.
    EXPECT_EQ(CollisionPairs(), (std::vector<Pair>{{a, c}, {b, c}, {d, a}, {d, b}}));
}

TEST_F(World, LoopingParentChainsEndEveryWalk) {
    const int32_t a = AddObject("a");
    const int32_t b = AddObject("b", a);
    const int32_t c = AddObject("c", b);
    // The loop is closed by hand because b had no index yet when a was added.
    Game().objects.Get(a)->parent_index = b; // a <-> b, c hangs below
    // With no event to find, the walk up from c would go round a and b for ever unless it noticed
    // the loop.
    EXPECT_EQ(FindEvent(c, 3, 0), nullptr);
    EXPECT_FALSE(HasEventType(c, 3));
    EXPECT_TRUE(IsAncestor(c, a));
    EXPECT_TRUE(IsAncestor(a, a)) << "in a loop an object is its own ancestor";
    AddCode(a, 3, 0, "x = 1;");
    EXPECT_NE(FindEvent(c, 3, 0), nullptr);
    BuildEventObjects();
    // Each object is listed once although a and b inherit from each other: a has the event itself,
    // b gets it from a, and c gets it through b.
    EXPECT_EQ(EventObjects(3, 0), (std::vector<int32_t>{a, b, c}));
    Instances().Add(100001, c, 0, 0);
    EXPECT_EQ(Instances().Family(a).size(), 1u) << "indexed once, not once per round of the loop";
}

TEST_F(World, EventNamesForEveryKindOfEvent) {
    // This object gets index 0, so the collision event {4, 0} finds its name while {4, 9} refers
    // to no object.
    AddObject("obj_wall");
    const std::pair<std::pair<int, int>, const char *> cases[] = {
        {{0, 0}, "Create Event"},
        {{2, 11}, "Alarm Event for alarm 11"},
        {{3, 1}, "Begin Step Event"},
        {{3, 0}, " Step Event"},
        {{3, 7}, "<unknown> Step Event"},
        {{4, 0}, "Collision Event with object obj_wall"},
        {{4, 9}, "Collision Event with object <undefined>"},
        {{5, 65}, "Keyboard Event for A-key Key"},
        {{9, 100}, "Key Press Event for Keypad 4 Key"},
        {{10, 123}, "Key Release Event for F12 Key"},
        {{5, 200}, "Keyboard Event for <unknown> Key"},
        {{6, 28}, "Mouse Event for Joystick 1 Button 8"},
        {{6, 12}, "Mouse Event for <unknown>"},
        {{7, 25}, "Other Event: User Defined 15"},
        {{11, 0}, "<Unknown Event>"},
    };
    // Each key is the event's type and number. A plain step has an empty prefix, so its name keeps
    // the leading space, and the user events of type 7 start at number 10, which makes 25 the user
    // event 15.
    for (const auto &[event, name] : cases)
        EXPECT_EQ(EventName(event.first, event.second), name);
}

TEST_F(World, RoomOrderLookups) {
    for (int i = 0; i < 4; ++i)
        Game().rooms.Add("r" + std::to_string(i), std::make_unique<CRoom>());
    // Room 1 exists but is left out of the order. In an order of three the middle entry is second
    // from both ends, so both lookups for room 1 give room 0.
    Game().room_order = {2, 0, 3};
    EXPECT_EQ(FirstRoom(), 2);
    EXPECT_EQ(LastRoom(), 3);
    EXPECT_EQ(PreviousRoom(0), 2);
    EXPECT_EQ(NextRoom(0), 3);
    EXPECT_EQ(PreviousRoom(1), 0) << "a room outside the order: the second-last entry";
    EXPECT_EQ(NextRoom(1), 0) << "a room outside the order: the second entry";
    Game().room_order = {1};
    // The only entry has no neighbours, and -1 says so in both directions.
    EXPECT_EQ(PreviousRoom(1), -1);
    EXPECT_EQ(NextRoom(1), -1);
}

TEST_F(World, TilesAreFoundWithoutTheirEdgesAndDeletedWithThem) {
    CRoom room;
    int32_t last = -1;
    RTile t;
    t.width = 10;
    t.height = 10;
    t.depth = 0;
    const int32_t first = AddTile(room, last, t);
    t.x = 20;
    t.depth = -5;
    AddTile(room, last, t);
    EXPECT_EQ(room.tiles[0].id + 1, room.tiles[1].id);
    // The searches return positions in room.tiles, not tile ids, which is why the second tile is
    // found as 1.
    EXPECT_EQ(FindTileAt(room, 5, 5, false), first) << "depth 0 is a background tile";
    EXPECT_EQ(FindTileAt(room, 10, 5, false), -1) << "the right edge is not part of it";
    EXPECT_EQ(FindTileAt(room, 25, 5, true), 1);
    EXPECT_EQ(FindTileById(room, last, room.tiles[0].id), 0);
    // The point is the corner of the first tile, which FindTileAt would miss. The second tile
    // starts at x = 20 and stays.
    DeleteTilesAt(room, 10, 10, true); // the edge counts, and depth 0 goes with both forms
    ASSERT_EQ(room.tiles.size(), 1u);
    ShiftLayer(room, -5, 3, 4);
    EXPECT_EQ(room.tiles[0].x, 23);
    // A layer is addressed by its depth alone, so once its tiles have moved from -5 to 7 the later
    // calls must use 7.
    SetLayerDepth(room, -5, 7);
    HideLayer(room, 7);
    EXPECT_FALSE(room.tiles[0].visible);
    DeleteLayer(room, 7);
    EXPECT_TRUE(room.tiles.empty());
}

TEST_F(World, TimeLineMomentsStayOrderedAndMerge) {
    CTimeLine t;
    // When no moment is late enough the result is the number of moments, 0 for an empty time line.
    // It has to be checked before it is used as an index.
    EXPECT_EQ(MomentIndexAtOrAfter(t, 5), 0);
    AddMoment(t, 10);
    AddMoment(t, 0);
    AddMoment(t, 4);
    EXPECT_EQ(AddMoment(t, 4), 1) << "a second add of a step finds the same moment";
    ASSERT_EQ(t.moments.size(), 3u);
    // The steps are now 0, 4 and 10. A position of 0.5 finds step 4 at index 1, 10 matches its own
    // step, and 10.5 is past the end and gives 3.
    EXPECT_EQ(MomentIndexAtOrAfter(t, 0.5), 1);
    EXPECT_EQ(MomentIndexAtOrAfter(t, 10), 2);
    EXPECT_EQ(MomentIndexAtOrAfter(t, 10.5), 3);
    RemoveMoment(t, 0);
    EXPECT_EQ(t.moments[0].step, 4);
    EXPECT_EQ(t.moments[1].step, 10);
    EXPECT_EQ(FindMoment(t, 7), -1);
}

TEST_F(World, LivesAndHealthDroppingToZeroPerformTheirEventsOnce) {
    const int32_t obj = AddObject("obj");
    AddCode(obj, 7, 6, "global.lives_out += 1;");
    AddCode(obj, 7, 9, "global.health_out += 1;");
    CInstance *inst = Instances().Add(100001, obj, 0, 0);
    // An event needs a drop from above 0. Setting lives to 0 again is no drop, and health passes 0
    // once on the way from 0.5 to -1, so -2 adds nothing.
    ASSERT_TRUE(Run(inst, "global.lives_out = 0; global.health_out = 0; lives = 3; lives = 0; lives = 0;"
                          "health = 0.5; health = -1; health = -2;"));
    EXPECT_EQ(Global("lives_out"), 1);
    EXPECT_EQ(Global("health_out"), 1);
    EXPECT_FALSE(Run(inst, "room_speed = 0;")) << "a speed of 0 is refused";
    EXPECT_NE(CodeErrorMessage.find("Cannot assign to the variable"), std::string::npos);
    EXPECT_EQ(Errors().error_last, "Trying to set the room speed to a value <= 0.");
}

TEST_F(World, EscapeEndsTheGameOnlyWhenTheSettingAllowsIt) {
    KeyboardLastKey = 27;
    Game().settings.LetEscEndGame = false;
    DoStep();
    // NewRoom is -1 while no change is asked for, and -100 asks for the end of the game. The key
    // is set only once: the second step sees it because the first left it in place.
    EXPECT_EQ(NewRoom, -1);
    EXPECT_EQ(KeyboardLastKey, 27) << "a key that matches nothing is not consumed";
    Game().settings.LetEscEndGame = true;
    DoStep();
    EXPECT_EQ(NewRoom, -100);
    EXPECT_EQ(KeyboardLastKey, 0);
}

TEST_F(World, EventsEditedWhileTheyRunFinishAsTheyStarted) {
    const int32_t obj = AddObject("obj");
    // The first action clears the very event it belongs to and adds another to the same object. If
    // the actions were walked in place, the second would be gone before its turn.
    AddCode(obj, 3, 0,
            "object_event_clear(object_index, ev_step, 0); object_event_add(object_index, ev_step, 9, 'x = "
            "1;');");
    AddCode(obj, 3, 0, "global.second += 1;");
    CInstance *inst = Instances().Add(100001, obj, 0, 0);
    // The counter must exist before the action adds to it.
    GlobalVariables().SetValue(FindVariableId("second"), 0, RValue(0.0));
    PerformEvent(inst, inst, 3, 0);
    EXPECT_EQ(Global("second"), 1) << "the running event keeps its actions";
    PerformEvent(inst, inst, 3, 0);
    EXPECT_EQ(Global("second"), 1) << "the next performance sees the cleared event";
    EXPECT_NE(FindEvent(obj, 3, 9), nullptr);
}

TEST_F(World, DestroyEventThatDestroysItsInstanceRunsOnce) {
    const int32_t obj = AddObject("obj");
    AddCode(obj, 1, 0, "global.destroyed += 1; instance_destroy();");
    CInstance *inst = Instances().Add(100001, obj, 0, 0);
    GlobalVariables().SetValue(FindVariableId("destroyed"), 0, RValue(0.0));
    // The event calls instance_destroy on its own instance, and the second call here meets one
    // already destroyed; neither may perform the event again. The instance stays readable
    // afterwards, marked as deleted.
    DestroyInstance(inst);
    DestroyInstance(inst);
    EXPECT_EQ(Global("destroyed"), 1);
    EXPECT_TRUE(inst->deleted);
}

} // namespace
} // namespace qx
