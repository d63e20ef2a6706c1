// Motion, paths and collisions: friction and gravity, bounces and contact moves against walls,
// computed paths and positions on them, following paths with each end action, shape tests against
// boxes and pixel masks, and the collision phase with solid instances.
#include "WorldFixture.h"
#include "code/Code_Error.h"
#include "code/Code_Exec.h"
#include "code/Code_Main.h"
#include "code/Code_Variable.h"
#include "platform/Platform_Dialog.h"
#include "runner/Runner_Data.h"
#include "world/Collision_Main.h"
#include "world/Event_Context.h"
#include "world/Event_Main.h"
#include "world/Instance_Class.h"
#include "world/Motion_Main.h"
#include "world/Object_Main.h"
#include "world/Path_Main.h"
#include "world/Run_Main.h"
#include "world/Variable_World.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qx {
namespace {

// Objects with 10 by 10 sprites (box 0..9, origin 0), instances in the list of no room.
class Motion : public WorldFixture {
protected:
    void SetUp() override {
        WorldFixture::SetUp();
        block = AddSprite(10, 10, false);
    }
    // Adds a sprite with a single subimage and returns its number. The box edges are inclusive, so
    // a width of 10 gives a right edge of 9.
    int32_t AddSprite(int w, int h, bool precise) {
        auto s = std::make_unique<CSprite>();
        s->width = w;
        s->height = h;
        s->bbox_right = w - 1;
        s->bbox_bottom = h - 1;
        s->precise = precise;
        s->images.resize(1);
        return Game().sprites.Add("spr", std::move(s));
    }
    // A precise sprite whose mask is set only where mask(x, y) is.
    template <typename Mask> int32_t AddMaskSprite(int w, int h, Mask mask) {
        const int32_t n = AddSprite(w, h, true);
        CSprite &s = *Game().sprites.Get(n);
        // One mask for the one subimage, stored column by column: pixel (x, y) is entry x * h + y,
        // so with h = 10 pixel (2, 3) is entry 23. mask_heights holds the h of that formula, one
        // entry per mask.
        s.masks.assign(1, std::vector<bool>(size_t(w * h)));
        s.mask_heights = {h};
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y)
                s.masks[0][size_t(x * h + y)] = mask(x, y);
        s.masks_built = true;
        return n;
    }
    int32_t AddObject(const std::string &name, int32_t sprite, bool solid = false) {
        auto o = std::make_unique<CObject>();
        o->sprite_index = sprite;
        o->solid = solid;
        return Game().objects.Add(name, std::move(o));
    }
    // Reads the real part of a global variable. When the lookup fails it gives -12345, a value no
    // test expects, so a missing variable shows up as a plain mismatch.
    static double Global(const std::string &name) {
        RValue v;
        return GlobalVariables().GetValue(FindVariableId(name), 0, v) ? v.real : -12345;
    }
    int32_t block = -1;
};

TEST_F(Motion, FrictionAndGravityChangeTheSpeeds) {
    // A row sets up one instance and gives its speed and both components after one step. y grows
    // downwards: gravity 4 towards 90 turns (3, 0) into (3, -4), which is speed 5.
    struct Case {
        double speed, direction, friction, gravity, gravity_direction;
        double want_speed, want_h, want_v;
    };
    const Case cases[] = {
        {0.3, 0, 0.5, 0, 270, 0, 0, 0},      // friction stops at 0, never past it
        {-0.3, 0, 0.5, 0, 270, 0, 0, 0},     // from either side
        {2, 0, 0.5, 0, 270, 1.5, 1.5, 0},    //
        {-2, 0, 0.5, 0, 270, -1.5, -1.5, 0}, // a negative speed rises towards 0
        {2, 90, -0.5, 0, 270, 2.5, 0, -2.5}, // negative friction speeds up
        {0, 0, 0.5, 0, 270, 0, 0, 0},        // nothing to slow down
        {0, 0, 0, 0.5, 270, 0.5, 0, 0.5},    // gravity down adds to vspeed
        {3, 0, 0, 4, 90, 5, 3, -4},          // gravity adds to the motion
        {2, 180, 1, 1, 0, 0, 0, 0},          // friction first, then gravity from 1 to 0
    };
    const int32_t obj = AddObject("o", -1);
    for (const Case &c : cases) {
        CInstance inst(100001, obj, 0, 0);
        inst.SetDirection(c.direction);
        inst.SetSpeed(c.speed);
        inst.friction = c.friction;
        inst.gravity = c.gravity;
        inst.gravity_direction = c.gravity_direction;
        ApplyFrictionAndGravity(&inst);
        EXPECT_NEAR(inst.speed, c.want_speed, 1e-9) << c.speed << " " << c.friction << " " << c.gravity;
        EXPECT_NEAR(inst.hspeed, c.want_h, 1e-9) << c.speed << " " << c.friction << " " << c.gravity;
        EXPECT_NEAR(inst.vspeed, c.want_v, 1e-9) << c.speed << " " << c.friction << " " << c.gravity;
    }
    // Gravity accumulates step by step.
    CInstance inst(100001, obj, 0, 0);
    // Only gravity is set, so the 270 expected below also pins the default gravity direction. Four
    // steps of 0.5 add up to exactly 2, since halves are stored without rounding.
    inst.gravity = 0.5;
    for (int i = 0; i < 4; ++i)
        ApplyFrictionAndGravity(&inst);
    EXPECT_EQ(inst.vspeed, 2);
    EXPECT_EQ(inst.direction, 270);
}

TEST_F(Motion, BouncesReverseTheBlockedComponents) {
    struct Wall {
        double x, y;
    };
    // solid_walls is the flag given to the wall object; solid_only is the choice passed to
    // MoveBounce, whether only solid instances block. The two differ in the row where a non-solid
    // wall is passed through.
    struct Case {
        const char *what;
        std::vector<Wall> walls;
        bool solid_walls, solid_only;
        double want_h, want_v;
    };
    // The mover is at (50, 50) moving (4, 4); a wall 10 by 10 at (60, 50) blocks the horizontal move,
    // one at (50, 60) the vertical move.
    const Case cases[] = {
        {"free", {}, true, true, 4, 4},
        {"right wall", {{60, 50}}, true, true, -4, 4},
        {"wall below", {{50, 60}}, true, true, 4, -4},
        {"corner", {{60, 50}, {50, 60}}, true, true, -4, -4},
        {"diagonal only", {{60, 60}}, true, true, 4, 4},
        {"non-solid for solid", {{60, 50}}, false, true, 4, 4},
        {"non-solid for all", {{60, 50}}, false, false, -4, 4},
    };
    for (const Case &c : cases) {
        Instances().Clear();
        Game().objects.Clear();
        const int32_t mover = AddObject("mover", block);
        const int32_t wall = AddObject("wall", block, c.solid_walls);
        CInstance *m = Instances().Create(mover, 50, 50);
        for (const Wall &w : c.walls)
            Instances().Create(wall, w.x, w.y);
        m->SetHSpeed(4);
        m->SetVSpeed(4);
        // The components are judged separately: the box 50..59 shifted right by 4 reaches 63 and
        // meets a wall at 60. A wall at (60, 60) is touched only by both moves together, so
        // neither component turns.
        MoveBounce(*m, false, c.solid_only);
        EXPECT_EQ(m->hspeed, c.want_h) << c.what;
        EXPECT_EQ(m->vspeed, c.want_v) << c.what;
    }
}

TEST_F(Motion, AdvancedBounceTurnsAwayFromAWall) {
    const int32_t mover = AddObject("mover", block);
    const int32_t wall = AddObject("wall", block, true);
    CInstance *m = Instances().Create(mover, 50, 50);
    m->SetDirection(0);
    m->SetSpeed(4);
    // Eleven walls make one unbroken face from y 0 to 109, well above and below the mover's
    // 50..59, so it acts as a flat wall and not as a corner.
    for (int y = 0; y <= 100; y += 10)
        Instances().Create(wall, 62, y); // a vertical wall to the right
    MoveBounce(*m, true, true);
    EXPECT_NEAR(m->direction, 180, 1e-9) << "straight back from a wall met head on";
    EXPECT_EQ(m->x, 50);
}

TEST_F(Motion, ContactAndOutsideMovesStopAtTheFirstContact) {
    const int32_t mover = AddObject("mover", block);
    const int32_t wall = AddObject("wall", block, true);
    CInstance *m = Instances().Create(mover, 0, 0);
    MoveContact(*m, 0, 0, true);
    EXPECT_EQ(m->x, 1000) << "with nothing in the way a contact move goes 1000 pixels";
    m->SetPosition(0, 0);
    Instances().Create(wall, 50, 0);
    MoveContact(*m, 0, 0, true);
    EXPECT_EQ(m->x, 40) << "box 40..49 touches the wall's 50 only after one more pixel";
    m->SetPosition(0, 0);
    MoveContact(*m, 0, 15, true);
    EXPECT_EQ(m->x, 15);
    // Box 45..54 overlaps the wall's 50..59; going left, the first free place is 40, where the box
    // ends at 49.
    m->SetPosition(45, 0);
    MoveOutside(*m, 180, -1, true);
    EXPECT_EQ(m->x, 40);
    m->SetPosition(45, 0);
    MoveContact(*m, 0, -1, true);
    EXPECT_EQ(m->x, 45) << "a contact move starts only from a free place";
}

TEST_F(Motion, DistancesFromTheBoundingBox) {
    const int32_t obj = AddObject("o", block);
    CInstance *a = Instances().Create(obj, 0, 0);
    EXPECT_EQ(DistanceToPoint(*a, 5, 5), 0);
    // Distances run from the nearest edge: the box ends at 9, so x 12 is 3 away, and (-3, -4) lies
    // 5 from the corner (0, 0).
    EXPECT_EQ(DistanceToPoint(*a, 12, 5), 3);
    EXPECT_EQ(DistanceToPoint(*a, -3, -4), 5);
    EXPECT_EQ(DistanceToObject(*a, nullptr, obj), 1000000) << "the caller itself does not count";
    CInstance *b = Instances().Create(obj, 5, 5);
    EXPECT_EQ(DistanceToObject(*a, nullptr, obj), 0) << "overlapping boxes";
    b->SetPosition(12, 13);
    EXPECT_EQ(DistanceToObject(*a, nullptr, obj), 5);
    // ObjOther stands for the instance passed as other. ObjSelf stands for the caller, which is
    // skipped, so the answer is the 1000000 that means nothing was found.
    EXPECT_EQ(DistanceToObject(*a, b, ObjOther), 5);
    EXPECT_EQ(DistanceToObject(*a, nullptr, ObjSelf), 1000000);
    // The instance has not been removed from the list; the flag alone has to take it out of the
    // search.
    b->deleted = true;
    EXPECT_EQ(DistanceToObject(*a, nullptr, ObjAll), 1000000);
}

// Builds a path by hand. Kind 0 joins the points with straight lines and kind 1 rounds the
// corners, with precision setting how finely. The points are taken by value and moved in, so one
// list can serve several paths.
CPath MakePath(int kind, bool closed, int precision, std::vector<RPathPoint> points) {
    CPath p;
    p.kind = kind;
    p.closed = closed;
    p.precision = precision;
    p.points = std::move(points);
    return p;
}

TEST_F(Motion, PathEditsWorkAboutTheCentreOfThePoints) {
    // The centre is that of the box around the points, not their average, which would be about
    // (13.3, 3.3). Rotating by 90 sends the offset (-10, -5) to (-5, 10), so (0, 0) becomes (5,
    // 15): counterclockwise, with y growing downwards.
    struct Case {
        const char *edit;
        std::vector<RPathPoint> want;
    };
    // Each edit starts from (0, 0), (20, 0), (20, 10): centre (10, 5).
    const Case cases[] = {
        {"path_mirror(p)", {{20, 0, 100}, {0, 0, 100}, {0, 10, 100}}},
        {"path_flip(p)", {{0, 10, 100}, {20, 10, 100}, {20, 0, 100}}},
        {"path_rotate(p, 90)", {{5, 15, 100}, {5, -5, 100}, {15, -5, 100}}},
        {"path_scale(p, 2, 3)", {{-10, -10, 100}, {30, -10, 100}, {30, 20, 100}}},
        {"path_shift(p, 1, 2)", {{1, 2, 100}, {21, 2, 100}, {21, 12, 100}}},
        {"path_reverse(p)", {{20, 10, 100}, {20, 0, 100}, {0, 0, 100}}},
        {"path_insert_point(p, 3, 5, 5, 50)", {{0, 0, 100}, {20, 0, 100}, {20, 10, 100}, {5, 5, 50}}},
        {"path_insert_point(p, 4, 5, 5, 50)", {{0, 0, 100}, {20, 0, 100}, {20, 10, 100}}},
        {"path_change_point(p, 1, 5, 5, 50)", {{0, 0, 100}, {5, 5, 50}, {20, 10, 100}}},
        {"path_delete_point(p, 0)", {{20, 0, 100}, {20, 10, 100}}},
        {"path_delete_point(p, 3)", {{0, 0, 100}, {20, 0, 100}, {20, 10, 100}}},
        {"path_append(p, p)",
         {{0, 0, 100}, {20, 0, 100}, {20, 10, 100}, {0, 0, 100}, {20, 0, 100}, {20, 10, 100}}},
    };
    const int32_t obj = AddObject("o", -1);
    CInstance inst(100001, obj, 0, 0);
    // An index equal to the number of points still inserts, at the end; one beyond it changes
    // nothing. Appending a path to itself must add just the three points it had before, although
    // the list grows meanwhile.
    for (const Case &c : cases) {
        // With the list emptied, the script's path_add makes path 0, which is the one read back
        // below.
        Game().paths.Clear();
        const std::string code =
            std::string("p = path_add(); path_add_point(p, 0, 0, 100); path_add_point(p, 20, 0, "
                        "100); path_add_point(p, 20, 10, 100); ") +
            c.edit + ";";
        CCode program(code, false);
        ASSERT_TRUE(program.Compile()) << CodeErrorMessage;
        RValue r;
        ASSERT_TRUE(ExecuteCode(&inst, &inst, program, r)) << c.edit;
        const CPath &p = *Game().paths.Get(0);
        ASSERT_EQ(p.points.size(), c.want.size()) << c.edit;
        for (size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_NEAR(p.points[i].x, c.want[i].x, 1e-9) << c.edit << " point " << i;
            EXPECT_NEAR(p.points[i].y, c.want[i].y, 1e-9) << c.edit << " point " << i;
            EXPECT_EQ(p.points[i].speed, c.want[i].speed) << c.edit << " point " << i;
        }
        // ComputePath works from the points as they now stand, so ComputedPath must agree with it
        // after the edit. Scaling changes the length and mirroring does not, so the check says
        // more for some edits than for others.
        EXPECT_NEAR(ComputedPath(p).length, ComputePath(p).length, 1e-9)
            << "the computed path follows the edit";
    }
}

TEST_F(Motion, ComputedPathsAndTheirLengths) {
    const std::vector<RPathPoint> square = {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}};
    EXPECT_EQ(ComputePath(MakePath(0, true, 4, square)).length, 400);
    EXPECT_EQ(ComputePath(MakePath(0, false, 4, square)).length, 300);
    EXPECT_EQ(ComputePath(MakePath(0, true, 4, {})).points.size(), 0u);

    const RComputedPath bend =
        ComputePath(MakePath(1, false, 1, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}));
    // With precision 1 the corner's curve is cut down to its middle point. It runs from the side's
    // middle (50, 0) to (100, 50) with the corner as control point, so the middle is (50 + 2 * 100
    // + 100) / 4 = 87.5 and (0 + 0 + 50) / 4 = 12.5. Two stretches of 88.39 make up the length.
    ASSERT_EQ(bend.points.size(), 3u);
    EXPECT_EQ(bend.points[1].x, 87.5);
    EXPECT_EQ(bend.points[1].y, 12.5);
    EXPECT_EQ(bend.points[2].x, 100);
    EXPECT_EQ(bend.points[2].y, 100);
    EXPECT_NEAR(bend.length, 176.78, 0.01);

    const RComputedPath ends = ComputePath(MakePath(1, false, 0, square));
    ASSERT_EQ(ends.points.size(), 2u) << "precision 0: the first and last defined points";
    EXPECT_EQ(ends.points[1].y, 100);
    EXPECT_EQ(ends.points[1].x, 0);

    const RComputedPath ring = ComputePath(MakePath(1, true, 4, square));
    ASSERT_GT(ring.points.size(), 4u);
    // Exact equality, because the closing point repeats the first one. It is also the 1 in the
    // limit of 4 * 256 + 1 below: four corners of at most 2^8 points each, plus the repeat.
    EXPECT_EQ(ring.points.front().x, ring.points.back().x) << "a closed curve ends where it starts";
    EXPECT_EQ(ring.points.front().y, ring.points.back().y);
    EXPECT_GT(ring.points.front().x, 50)
        << "starting on the first corner's curve, after the first side's middle";
    EXPECT_LT(ring.points.front().x, 100);
    EXPECT_TRUE(ComputePath(MakePath(1, true, 0, square)).points.empty());
    EXPECT_LE(ComputePath(MakePath(1, true, 1000, square)).points.size(), 4u * 256 + 1)
        << "precision kept to 8";
}

TEST_F(Motion, PositionsAtFractionsOfPaths) {
    // t is a share of the path's length, not of its points, and the speed is interpolated along
    // each side: an eighth of 400 is 50, half-way from speed 100 to speed 50, hence 75. The open
    // square is 300 long, so its half is 150, at (100, 50).
    struct Case {
        const char *what;
        CPath path;
        double t, x, y, speed;
    };
    const std::vector<RPathPoint> square = {{0, 0, 100}, {100, 0, 50}, {100, 100, 100}, {0, 100, 100}};
    const Case cases[] = {
        {"closed start", MakePath(0, true, 4, square), 0, 0, 0, 100},
        {"closed eighth", MakePath(0, true, 4, square), 0.125, 50, 0, 75},
        {"closed quarter", MakePath(0, true, 4, square), 0.25, 100, 0, 50},
        {"closed half", MakePath(0, true, 4, square), 0.5, 100, 100, 100},
        {"closed seven eighths", MakePath(0, true, 4, square), 0.875, 0, 50, 100},
        {"closed end", MakePath(0, true, 4, square), 1, 0, 0, 100},
        {"open third", MakePath(0, false, 4, square), 1.0 / 3, 100, 0, 50},
        {"open half", MakePath(0, false, 4, square), 0.5, 100, 50, 75},
        {"open end", MakePath(0, false, 4, square), 1, 0, 100, 100},
        {"clamped above", MakePath(0, false, 4, square), 7, 0, 100, 100},
        {"clamped below", MakePath(0, false, 4, square), -1, 0, 0, 100},
        {"repeated point", MakePath(0, false, 4, {{0, 0, 100}, {0, 0, 100}, {10, 0, 100}}), 0.5, 5, 0, 100},
        {"one point", MakePath(0, false, 4, {{7, 8, 30}}), 0.5, 7, 8, 30},
        {"no points", MakePath(0, false, 4, {}), 0.5, 0, 0, 100},
        {"smooth end", MakePath(1, false, 1, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}), 1, 100, 100,
         100},
    };
    for (const Case &c : cases) {
        // A repeated point makes a side of length 0, which must not be divided by; half of the
        // total length 10 is then x 5. A single point gives itself, and no points give (0, 0) with
        // speed 100.
        const RComputedPoint p = PositionAt(ComputePath(c.path), c.t);
        EXPECT_NEAR(p.x, c.x, 1e-9) << c.what;
        EXPECT_NEAR(p.y, c.y, 1e-9) << c.what;
        EXPECT_NEAR(p.speed, c.speed, 1e-9) << c.what;
    }
    // On the smooth bend, the point half-way along lies on the segment from (87.5, 12.5) to (100, 100).
    const RComputedPath bend =
        ComputePath(MakePath(1, false, 1, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}));
    const RComputedPoint mid = PositionAt(bend, 0.5);
    const double first = std::hypot(87.5, 12.5);
    // The share of the second stretch already covered. Both stretches are 88.39 long, so it comes
    // out near 0 and the expected point is practically the bend itself, (87.5, 12.5).
    const double f = (bend.length / 2 - first) / (bend.length - first);
    EXPECT_NEAR(mid.x, 87.5 + 12.5 * f, 1e-9);
    EXPECT_NEAR(mid.y, 12.5 + 87.5 * f, 1e-9);
}

TEST_F(Motion, FollowingAPathWithEachEndAction) {
    // A straight open path of length 100 along x.
    Game().paths.Add("line", std::make_unique<CPath>(MakePath(0, false, 4, {{0, 0, 100}, {100, 0, 100}})));
    const int32_t obj = AddObject("o", block);
    // The path's points have speed 100, so a step at speed 30 covers the full 30 pixels, or 0.3 in
    // position. want_end is what the last PathStep returns, and a want_index of -1 means that the
    // path was left.
    struct Case {
        int endaction;
        int steps;
        bool want_end;
        double want_x, want_y, want_position, want_speed;
        int want_index;
    };
    // Speed 30 from (10, 20): the end comes in the fourth step at position 1.2.
    const Case cases[] = {
        {0, 3, false, 100, 20, 0.9, 30, 0},    // not yet
        {0, 4, true, 110, 20, 1, 30, -1},      // stop at the end
        {1, 4, true, 30, 20, 0.2, 30, 0},      // from the start again
        {2, 4, true, 130, 20, 0.2, 30, 0},     // on from where it ended
        {3, 4, true, 90, 20, 0.8, -30, 0},     // back
        {3, 8, true, 10 + 40, 20, 0.4, 30, 0}, // and forth again: 0.8, 0.5, 0.2, -0.1 -> 0.1 ... (see below)
        {9, 4, true, 110, 20, 1, 30, -1},      // another value stops
    };
    for (const Case &c : cases) {
        CInstance *inst = Instances().Create(obj, 10, 20);
        // The false makes the path relative: its start is laid on (10, 20), so it runs to x 110.
        // Action 1 goes back to that start, where position 0.2 lies at 30; action 2 lays the path
        // on from 110, where 0.2 lies at 130.
        StartPath(inst, 0, 30, c.endaction, false, 1, 0);
        bool end = false;
        for (int i = 0; i < c.steps; ++i)
            end = PathStep(inst);
        // The second turn came in step 7, so step 8 is an ordinary step, and this row is checked
        // for its position, speed and x.
        if (c.endaction == 3 && c.steps == 8) {
            // 1.2 -> 0.8, 0.5, 0.2, -0.1 -> 0.1 (turned forward again), 0.4
            EXPECT_NEAR(inst->path_position, 0.4, 1e-9);
            EXPECT_EQ(inst->path_speed, 30);
            EXPECT_NEAR(inst->x, 50, 1e-9);
            continue;
        }
        EXPECT_EQ(end, c.want_end) << c.endaction << " " << c.steps;
        EXPECT_NEAR(inst->x, c.want_x, 1e-9) << c.endaction << " " << c.steps;
        EXPECT_EQ(inst->y, c.want_y) << c.endaction;
        EXPECT_NEAR(inst->path_position, c.want_position, 1e-9) << c.endaction;
        EXPECT_EQ(inst->path_speed, c.want_speed) << c.endaction;
        EXPECT_EQ(inst->path_index, c.want_index) << c.endaction;
        EXPECT_EQ(inst->speed, 0) << "the path moves the instance, not its speed";
        EXPECT_EQ(inst->hspeed, 0);
    }
}

TEST_F(Motion, StartingPaths) {
    Game().paths.Add("line", std::make_unique<CPath>(MakePath(0, false, 4, {{0, 0, 100}, {100, 0, 100}})));
    Game().paths.Add("dot", std::make_unique<CPath>(MakePath(0, false, 4, {{5, 5, 100}})));
    const int32_t obj = AddObject("o", block);
    CInstance *inst = Instances().Create(obj, 10, 20);
    // The instance follows no path yet, so a -1 after each of these three calls shows that none
    // was started. A path of length 0 cannot be followed, because a step is a share of the length.
    StartPath(inst, 1, 4, 0, true, 1, 0);
    EXPECT_EQ(inst->path_index, -1) << "a path of length 0";
    StartPath(inst, 7, 4, 0, true, 1, 0);
    EXPECT_EQ(inst->path_index, -1) << "no such path";
    StartPath(inst, 0, 4, 0, false, -1, 0);
    EXPECT_EQ(inst->path_index, -1) << "a negative scale";
    // With true the path stays at its own coordinates, so the instance jumps from (10, 20) to the
    // path's end at (100, 0).
    StartPath(inst, 0, -10, 0, true, 1, 0);
    EXPECT_EQ(inst->path_index, 0);
    EXPECT_EQ(inst->x, 100) << "a negative speed starts at the end";
    EXPECT_EQ(inst->y, 0);
    EXPECT_EQ(inst->path_position, 1);
    PathStep(inst);
    EXPECT_NEAR(inst->x, 90, 1e-9) << "and follows the path where it lies";
    EXPECT_NEAR(inst->y, 0, 1e-9);
    EXPECT_EQ(inst->direction, 180) << "the direction of the step's path motion";
    // Nine steps of 0.1 bring the position from 0.9 to about 0, and the tenth settles the end
    // whichever way rounding falls.
    for (int i = 0; i < 10; ++i)
        PathStep(inst);
    EXPECT_EQ(inst->path_index, -1);
    EXPECT_EQ(inst->path_position, 0) << "walking backwards it stops at the start";
    EXPECT_NEAR(inst->x, 0, 1e-9);
    // Scaled and rotated by 90 degrees: the path runs upwards from where it started.
    inst->SetPosition(10, 20);
    StartPath(inst, 0, 20, 0, false, 2, 90);
    PathStep(inst);
    EXPECT_NEAR(inst->x, 10, 1e-9);
    EXPECT_NEAR(inst->y, 0, 1e-9) << "speed 20 at scale 2 covers 10 of the path, 20 pixels";
}

TEST_F(Motion, ShapeTestsAgainstABox) {
    // A 21 by 11 box: x 40..60, y 0..10.
    const int32_t spr = AddSprite(21, 11, false);
    const int32_t obj = AddObject("o", spr);
    CInstance *inst = Instances().Create(obj, 40, 0);
    ASSERT_EQ(inst->bbox_right, 60);
    struct Case {
        const char *what;
        char shape; // p point, r rectangle, e ellipse, l line
        double x1, y1, x2, y2;
        bool want;
    };
    // A point is rounded to a whole pixel first, a half to the even one: 10.5 becomes 10, still on
    // the edge. A rectangle's corners may come in either order, as from 61 to 60. The circle about
    // (65, 15) with radius 10 covers the corner (60, 10), 7.1 away; the one about (69, 18) does
    // not, being 12.0 away.
    const Case cases[] = {
        {"point on the corner", 'p', 60, 10, 0, 0, true},
        {"point rounded onto the edge", 'p', 60.4, 10.5, 0, 0, true},
        {"point outside", 'p', 61, 5, 0, 0, false},
        {"point rounded off the edge", 'p', 60.6, 5, 0, 0, false},
        {"rectangle touching", 'r', 61, 11, 60, 10, true},
        {"rectangle beside", 'r', 61, 0, 70, 10, false},
        {"line along the top edge", 'l', 0, 0, 100, 0, true},
        {"line above", 'l', 0, -1, 100, -1, false},
        {"line across", 'l', 30, 20, 70, -10, true},
        {"line past the corner", 'l', 20, 5, 45, -20, false},
        {"line ending inside", 'l', 0, 5, 50, 5, true},
        {"vertical line", 'l', 50, -5, 50, 20, true},
        {"ellipse over the centre column", 'e', 45, 20, 55, 40, false},
        {"ellipse touching the centre column", 'e', 45, 10, 55, 40, true},
        {"ellipse with a box corner inside", 'e', 55, 5, 75, 25, true},
        {"ellipse near the corner only by its box", 'e', 59, 8, 79, 28, false},
        {"circle of radius 0 as a point", 'e', 50, 5, 50, 5, true},
        {"flat ellipse as its line", 'e', 30, 5, 70, 5, true},
    };
    for (const Case &c : cases) {
        bool got = false;
        switch (c.shape) {
        case 'p':
            got = ContainsPoint(*inst, true, c.x1, c.y1);
            break;
        case 'r':
            got = MeetsRectangle(*inst, true, c.x1, c.y1, c.x2, c.y2);
            break;
        case 'e':
            got = MeetsEllipse(*inst, true, c.x1, c.y1, c.x2, c.y2);
            break;
        case 'l':
            got = MeetsLine(*inst, true, c.x1, c.y1, c.x2, c.y2);
            break;
        }
        EXPECT_EQ(got, c.want) << c.what;
    }
    inst->SetPosition(40, 1);
    EXPECT_FALSE(MeetsLine(*inst, true, 0, 0, 100, 0)) << "box y 1..11 misses the line at y 0";
    // After the move the box covers y 1..11 and (50, 5) lies inside it, so only the flag can make
    // this false.
    inst->deleted = true;
    EXPECT_FALSE(ContainsPoint(*inst, false, 50, 5)) << "a deleted instance meets nothing";
}

TEST_F(Motion, ShapeTestsAgainstAPreciseMask) {
    // 10 by 10, only the left half (x 0..4) set.
    const int32_t half = AddMaskSprite(10, 10, [](int x, int) { return x < 5; });
    const int32_t obj = AddObject("o", half);
    CInstance *inst = Instances().Create(obj, 0, 0);
    struct Case {
        const char *what;
        char shape;
        bool prec;
        double x1, y1, x2, y2;
        bool want;
    };
    // A precise test needs a set pixel under the shape: the rectangle from (4, 9) covers just one,
    // (4, 9), in the last set column. With prec false the clear pixel (7, 2) counts, as the box
    // alone decides. The line from (9, 0) starts in the clear half and finds its first set pixel
    // around (4, 5).
    const Case cases[] = {
        {"set pixel", 'p', true, 2, 2, 0, 0, true},
        {"clear pixel", 'p', true, 7, 2, 0, 0, false},
        {"clear pixel, box only", 'p', false, 7, 2, 0, 0, true},
        {"rectangle over clear pixels", 'r', true, 6, 0, 20, 20, false},
        {"rectangle reaching a set pixel", 'r', true, 4, 9, 20, 20, true},
        {"line through clear pixels", 'l', true, 6, -5, 9, 20, false},
        {"line crossing into set pixels", 'l', true, 9, 0, 0, 9, true},
        {"ellipse over clear pixels", 'e', true, 6, 0, 14, 9, false},
        {"ellipse reaching set pixels", 'e', true, 2, 0, 14, 9, true},
    };
    for (const Case &c : cases) {
        bool got = false;
        switch (c.shape) {
        case 'p':
            got = ContainsPoint(*inst, c.prec, c.x1, c.y1);
            break;
        case 'r':
            got = MeetsRectangle(*inst, c.prec, c.x1, c.y1, c.x2, c.y2);
            break;
        case 'e':
            got = MeetsEllipse(*inst, c.prec, c.x1, c.y1, c.x2, c.y2);
            break;
        case 'l':
            got = MeetsLine(*inst, c.prec, c.x1, c.y1, c.x2, c.y2);
            break;
        }
        EXPECT_EQ(got, c.want) << c.what;
    }
    // Mirrored by a negative scale the sprite lies left of the origin, its set half next to it.
    inst->SetXScale(-1);
    EXPECT_TRUE(ContainsPoint(*inst, true, -2, 2));
    EXPECT_FALSE(ContainsPoint(*inst, true, -7, 2));
    EXPECT_FALSE(ContainsPoint(*inst, true, 2, 2));
    inst->SetXScale(1);

    // Two instances: boxes overlapping over clear pixels of one do not meet precisely.
    CInstance *other = Instances().Create(AddObject("b", block), 6, 0);
    EXPECT_FALSE(MeetsInstance(*inst, *other, true));
    EXPECT_TRUE(MeetsInstance(*inst, *other, false));
    other->SetPosition(4, 0);
    EXPECT_TRUE(MeetsInstance(*inst, *other, true));
    EXPECT_FALSE(MeetsInstance(*inst, *inst, false)) << "never itself";
}

TEST_F(Motion, InstancesWithoutACollisionSpriteMeetNothing) {
    const int32_t none = AddObject("none", -1);
    CInstance *a = Instances().Create(none, 0, 0);
    CInstance *b = Instances().Create(none, 0, 0);
    // Both instances have the same box coordinates, so a plain comparison of edges would report a
    // meeting; having no sprite has to rule it out.
    ASSERT_EQ(a->bbox_left, NoBoundingBox);
    EXPECT_FALSE(MeetsInstance(*a, *b, false)) << "their boxes both lie at -100000";
    EXPECT_FALSE(ContainsPoint(*a, false, NoBoundingBox, NoBoundingBox));
    EXPECT_TRUE(PlaceEmpty(*a, 0, 0));
}

TEST_F(Motion, PlaceTestsPutTheCallerBack) {
    const int32_t obj = AddObject("o", block);
    const int32_t wall = AddObject("wall", block, true);
    const int32_t ghost = AddObject("ghost", block);
    CInstance *me = Instances().Create(obj, 0, 0);
    CInstance *w = Instances().Create(wall, 20, 0);
    CInstance *g = Instances().Create(ghost, 0, 20);
    EXPECT_TRUE(PlaceFree(*me, 0, 0)) << "never the caller itself";
    EXPECT_FALSE(PlaceFree(*me, 15, 0));
    EXPECT_TRUE(PlaceFree(*me, 0, 15)) << "non-solid instances do not count";
    EXPECT_FALSE(PlaceEmpty(*me, 0, 15));
    // The object number narrows the search: ghost leaves out the wall, ObjAll takes in everything
    // but the caller, and ObjSelf names only the caller, which leaves nothing to meet and gives
    // null.
    EXPECT_EQ(PlaceMeeting(*me, me, nullptr, ghost, 0, 15), g);
    EXPECT_EQ(PlaceMeeting(*me, me, nullptr, ObjAll, 15, 0), w);
    EXPECT_EQ(PlaceMeeting(*me, me, nullptr, ObjSelf, 0, 0), nullptr);
    // The tests ask about other places, and a caller left at one of them would be moved by a mere
    // question.
    EXPECT_EQ(me->x, 0);
    EXPECT_EQ(me->bbox_right, 9) << "the box is back too";
    EXPECT_EQ(InstanceAtPoint(nullptr, nullptr, ObjAll, 25, 5), w);
    EXPECT_EQ(InstanceAtPoint(nullptr, nullptr, ghost, 25, 5), nullptr);
}

TEST_F(Motion, CollisionPhaseWithSolidWallsAndEventsFromBothSides) {
    const int32_t mover = AddObject("mover", block);
    const int32_t wall = AddObject("wall", block, true);
    // Kind 4 is the collision event, and the object number after it says with whom. Only the mover
    // has one, so the pair is handled from one side and hits ends at 1.
    AddCode(mover, 4, wall, "global.hits += 1;");
    // Has to follow the AddCode calls, which is why it is called again once obj_a and obj_b have
    // their events.
    BuildEventObjects();
    GlobalVariables().Clear();
    CCode init("global.hits = 0; global.a = 0; global.b = 0;", false);
    ASSERT_TRUE(init.Compile());
    RValue r;
    CInstance *m = Instances().Create(mover, 0, 0);
    ASSERT_TRUE(ExecuteCode(m, m, init, r));
    Instances().Create(wall, 12, 0);
    // At x 4 the box 4..13 overlaps the wall's 12..21. The speed matters as well: moving by 4 from
    // the previous place leads into the same overlap again.
    m->SetHSpeed(4);
    m->SetPosition(4, 0); // moved this step from its previous place (0, 0)
    CollisionEvents();
    EXPECT_EQ(m->x, 0) << "put back, moved again into the wall, put back again";
    EXPECT_EQ(Global("hits"), 1);

    // Two objects each with an event with the other: each event runs twice per colliding pair.
    Instances().Clear();
    const int32_t a = AddObject("obj_a", block);
    const int32_t b = AddObject("obj_b", block);
    AddCode(a, 4, b, "global.a += 1;");
    AddCode(b, 4, a, "global.b += 1;");
    BuildEventObjects();
    Instances().Create(a, 0, 0);
    Instances().Create(b, 5, 5);
    // Boxes 0..9 and 5..14 overlap and neither object is solid, so no one is put back. The pair is
    // met once from each side, and both events run each time, which makes 2 and 2.
    CollisionEvents();
    EXPECT_EQ(Global("a"), 2);
    EXPECT_EQ(Global("b"), 2);
}

} // namespace
} // namespace qx
