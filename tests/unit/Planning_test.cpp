// Motion planning: grid routes against a plain breadth-first search, their points and the cells
// they pass, grids refused for their size, linear steps stopping at obstacles, potential steps
// going around them, and searches that cannot end.
#include "WorldFixture.h"
#include "code/Code_Function.h"
#include "graphics/Sprite_Class.h"
#include "world/Motion_Grid.h"
#include "world/Motion_Plan.h"
#include "world/Object_Main.h"
#include "world/Path_Main.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>

namespace qx {
namespace {

// Checks grid, linear and potential motion planning by calling the mp_ functions by name and then
// reading the path, instance or grid they leave behind. Each test starts from the same small
// world: a 10 by 10 sprite shared by a solid wall object and a mover that is not solid, plus one
// path that receives the routes. Grids come from rows of text or from a seeded generator, and the
// random ones are compared with a separate breadth-first search. Grids, potential settings and
// errors are reached through global functions, so the helpers reset them between uses.
class Planning : public WorldFixture {
protected:
    // Grids and potential settings are reachable from every test, so both return to a known state
    // before anything is built. The sprite comes before the two objects because they are made with
    // its index.
    void SetUp() override {
        WorldFixture::SetUp();
        ClearGrids();
        Potential() = PotentialSettings();
        block = AddSprite(10, 10);
        wall_object = AddObject("wall", block, true);
        mover_object = AddObject("mover", block, false);
        path = Game().paths.Add("path", std::make_unique<CPath>());
    }
    // Removes the grids a test left undestroyed while the base fixture is still up, the reverse of
    // the order in SetUp.
    void TearDown() override {
        ClearGrids();
        WorldFixture::TearDown();
    }
    // Box edges are inclusive, so a width of 10 gives a right edge of 9: an instance at x 60
    // covers 60 to 69, and one at 70 stands next to it without overlapping. The positions expected
    // in the step tests rest on this.
    int32_t AddSprite(int w, int h) {
        auto s = std::make_unique<CSprite>();
        s->width = w;
        s->height = h;
        s->bbox_right = w - 1;
        s->bbox_bottom = h - 1;
        s->images.resize(1);
        return Game().sprites.Add("spr", std::move(s));
    }
    int32_t AddObject(const std::string &name, int32_t sprite, bool solid) {
        auto o = std::make_unique<CObject>();
        o->sprite_index = sprite;
        o->solid = solid;
        return Game().objects.Add(name, std::move(o));
    }
    // Finds the handler by name and runs it on a local array, passing self for both of the
    // instances it takes. No more than MaxFunctionArguments values may be given, since that is the
    // length of the array.
    static RValue Call(const std::string &name, CInstance *self, const std::vector<RValue> &arguments) {
        const int id = FindFunction(name);
        EXPECT_GE(id, 0) << name;
        RValue args[MaxFunctionArguments];
        for (size_t i = 0; i < arguments.size(); ++i)
            args[i] = arguments[i];
        RValue result;
        GetFunction(id).handler(self, self, int(arguments.size()), result, args);
        return result;
    }
    // A grid of 10-pixel cells from rows of text, '#' blocked.
    int32_t Maze(const std::vector<std::string> &rows) {
        // The first row alone sets the width, so there must be at least one row and the others
        // should be as long. New cells are free, which is why only the '#' ones are written below.
        const int32_t g = int32_t(Call("mp_grid_create", nullptr,
                                       {0.0, 0.0, double(rows[0].size()), double(rows.size()), 10.0, 10.0})
                                      .real);
        // Text is read row first but a cell is addressed column first, so rows[j][i] becomes cell
        // (i, j).
        for (size_t j = 0; j < rows.size(); ++j)
            for (size_t i = 0; i < rows[j].size(); ++i)
                if (rows[j][i] == '#') Call("mp_grid_add_cell", nullptr, {double(g), double(i), double(j)});
        return g;
    }
    // Asks for a route between the centres of two cells, so cell 2 becomes 2 * 10 + 5 = 25.
    // Returns 1 when a route was found and 0 when not; the route itself lands in the shared path,
    // to be read through Points.
    double Route(int32_t g, int si, int sj, int gi, int gj, bool diag) {
        return Call("mp_grid_path", nullptr,
                    {double(g), double(path), si * 10 + 5.0, sj * 10 + 5.0, gi * 10 + 5.0, gj * 10 + 5.0,
                     diag ? 1.0 : 0.0})
            .real;
    }
    const std::vector<RPathPoint> &Points() { return GetPath(path)->points; }
    // Returns the text after the last blank line of the last error, or the whole message when it
    // has none, so a test can compare the plain wording. The error state is reset as well, so the
    // next check cannot pass on an old message.
    static std::string TakeError() {
        std::string m = Errors().error_last;
        Errors() = ErrorState();
        const size_t p = m.rfind("\r\n\r\n");
        return p == std::string::npos ? m : m.substr(p + 4);
    }
    int32_t block = -1, wall_object = -1, mover_object = -1, path = -1;
};

// Moves between cells by a plain breadth-first search: the reference for the shortest routes.
int ReferenceMoves(const CGrid &g, int si, int sj, int gi, int gj, bool diag) {
    // Distance of each cell from the start, -1 while it has not been reached. The cells of a
    // column lie together: with 13 rows, cell (2, 3) is at 3 + 2 * 13 = 29.
    std::vector<int> dist(g.cells.size(), -1);
    std::deque<std::pair<int, int>> queue{{si, sj}};
    auto free = [&](int i, int j) { return g.Inside(i, j) && g.Cell(i, j) == GridCellFree; };
    dist[size_t(sj + si * g.vcells)] = 0;
    while (!queue.empty()) {
        auto [i, j] = queue.front();
        queue.pop_front();
        const int d = dist[size_t(j + i * g.vcells)];
        // Cells leave the queue in order of distance, so the goal's distance is already the
        // shortest when it comes out. A goal equal to the start gives 0.
        if (i == gi && j == gj) return d;
        for (int di = -1; di <= 1; ++di)
            for (int dj = -1; dj <= 1; ++dj) {
                // The two tests are equal for standing still and for diagonals; the second half
                // lets diagonals through again when diag is set.
                if ((di == 0) == (dj == 0) && !(di != 0 && dj != 0 && diag)) continue;
                // A diagonal needs both cells beside it free: from (0, 0) to (1, 1), that is (1,
                // 0) and (0, 1).
                if (di != 0 && dj != 0 && !(free(i + di, j) && free(i, j + dj))) continue;
                if (!free(i + di, j + dj) || dist[size_t(j + dj + (i + di) * g.vcells)] >= 0) continue;
                dist[size_t(j + dj + (i + di) * g.vcells)] = d + 1;
                queue.push_back({i + di, j + dj});
            }
    }
    return -1;
}

// Six routes of four moves join these corners, and the test pins the one that goes down first and
// then right. A change in how ties are broken fails here even if the routes stay shortest.
TEST_F(Planning, GridRoutesOnAFreeGridFollowTheWalkBackOrder) {
    const int32_t g = Maze({"...", "...", "..."});
    ASSERT_EQ(Route(g, 0, 0, 2, 2, false), 1);
    const std::vector<std::pair<double, double>> straight = {{5, 5}, {5, 15}, {5, 25}, {15, 25}, {25, 25}};
    ASSERT_EQ(Points().size(), straight.size());
    for (size_t k = 0; k < straight.size(); ++k) {
        EXPECT_EQ(Points()[k].x, straight[k].first) << k;
        EXPECT_EQ(Points()[k].y, straight[k].second) << k;
        EXPECT_EQ(Points()[k].speed, 100);
    }
    EXPECT_FALSE(GetPath(path)->closed);
    EXPECT_EQ(GetPath(path)->kind, 0);
    ASSERT_EQ(Route(g, 0, 0, 2, 2, true), 1);
    ASSERT_EQ(Points().size(), 3u);
    EXPECT_EQ(Points()[1].x, 15);
    EXPECT_EQ(Points()[1].y, 15);
}

TEST_F(Planning, GridRoutesThroughMazesHaveTheirShortestLengths) {
    struct Case {
        std::vector<std::string> rows;
        int si, sj, gi, gj;
        bool diag;
        int moves; // -1: no route
    };
    // In the first maze the way is down 2, right 3, up 2 and right 1, which makes 8. Each diagonal
    // shortcut along it has a blocked cell at its side, so allowing diagonals gives 8 too.
    const Case cases[] = {
        {{"..#..", ".##.#", "....."}, 0, 0, 4, 0, false, 8},
        {{"..#..", ".##.#", "....."}, 0, 0, 4, 0, true, 8},
        {{".....", ".#...", "....."}, 0, 0, 4, 2, false, 6},
        {{".....", ".#...", "....."}, 0, 0, 4, 2, true, 4},
        // A diagonal squeezing between two blocked corners is not a move.
        {{".#", "#."}, 0, 0, 1, 1, true, -1},
        {{"....", "###.", "....", ".###", "...."}, 0, 0, 0, 4, false, 10},
        {{"....", "###.", "....", ".###", "...."}, 0, 0, 0, 4, true, 10},
        {{".#.", ".#.", ".#."}, 0, 0, 2, 2, true, -1},
        {{"...", "...", "..."}, 1, 1, 1, 1, false, 0},
    };
    for (const Case &c : cases) {
        const int32_t g = Maze(c.rows);
        // One marker point: a failed search must still show a size of 1, while a found route has
        // at least 2 points.
        GetPath(path)->points = {{1, 2, 3}};
        const double found = Route(g, c.si, c.sj, c.gi, c.gj, c.diag);
        if (c.moves < 0) {
            EXPECT_EQ(found, 0) << c.rows[0];
            EXPECT_EQ(Points().size(), 1u) << "a failed search leaves the path as it was";
        } else {
            EXPECT_EQ(found, 1) << c.rows[0];
            // A route has one point per cell visited, so 8 moves give 8 + 2 - 1 = 9. With no moves
            // the start and the goal are still two points, 0 + 2 - 0 = 2.
            EXPECT_EQ(int(Points().size()), c.moves + 2 - (c.moves == 0 ? 0 : 1)) << c.rows[0];
        }
        Call("mp_grid_destroy", nullptr, {double(g)});
    }
}

TEST_F(Planning, RandomGridRoutesAreShortestAndPassOnlyFreeNeighbours) {
    // The fixed seed gives the same 60 grids on every run, so a round number in a failure can be
    // reproduced.
    std::mt19937 rng(7);
    for (int round = 0; round < 60; ++round) {
        const bool diag = round % 2 == 1;
        const int32_t g = int32_t(Call("mp_grid_create", nullptr, {3.0, 4.0, 17.0, 13.0, 8.0, 6.0}).real);
        CGrid &grid = *GetGrid(g);
        for (int32_t &c : grid.cells)
            c = rng() % 100 < 30 ? GridCellBlocked : GridCellFree;
        const int si = int(rng() % 17), sj = int(rng() % 13), gi = int(rng() % 17), gj = int(rng() % 13);
        // Both ends are freed after the random fill, since ReferenceMoves does not look at whether
        // the start itself is free.
        grid.Cell(si, sj) = grid.Cell(gi, gj) = GridCellFree;
        const int want = ReferenceMoves(grid, si, sj, gi, gj, diag);
        // The ends lie off centre in their cells, so a route that snapped them to the centre would
        // be noticed. For column 2 the start is 3 + 16 + 2 = 21, while the centre is 23.
        const double xs = 3 + si * 8 + 2, ys = 4 + sj * 6 + 1, xg = 3 + gi * 8 + 7, yg = 4 + gj * 6 + 5;
        const double found =
            Call("mp_grid_path", nullptr, {double(g), double(path), xs, ys, xg, yg, diag ? 1.0 : 0.0}).real;
        ASSERT_EQ(found, want >= 0 ? 1 : 0) << round;
        // Checked before rounds without a route are skipped, so a failed search has to clean up as
        // well.
        for (int32_t c : grid.cells)
            ASSERT_LE(c, 0) << "no search mark stays in the grid";
        if (want < 0) continue;
        const auto &pts = Points();
        ASSERT_EQ(int(pts.size()), want == 0 ? 2 : want + 1) << round;
        EXPECT_EQ(pts.front().x, xs);
        EXPECT_EQ(pts.back().y, yg);
        // Every move goes to a free neighbour and a diagonal passes two free cells.
        int pi = si, pj = sj;
        // The last point is the exact goal, so its cell is taken from gi and gj. The points
        // between are cell centres and are turned back into cells: x 23 gives 20 / 8 = 2.
        for (size_t k = 1; k < pts.size(); ++k) {
            const int i = k + 1 == pts.size() ? gi : int(pts[k].x - 3) / 8;
            const int j = k + 1 == pts.size() ? gj : int(pts[k].y - 4) / 6;
            if (k + 1 < pts.size()) {
                EXPECT_EQ(pts[k].x, 3 + i * 8 + 4);
                EXPECT_EQ(pts[k].y, 4 + j * 6 + 3);
            }
            ASSERT_LE(std::abs(i - pi), 1);
            ASSERT_LE(std::abs(j - pj), 1);
            ASSERT_EQ(grid.Cell(i, j), GridCellFree);
            if (i != pi && j != pj) {
                ASSERT_TRUE(diag);
                ASSERT_EQ(grid.Cell(pi, j), GridCellFree);
                ASSERT_EQ(grid.Cell(i, pj), GridCellFree);
            }
            pi = i, pj = j;
        }
        Call("mp_grid_destroy", nullptr, {double(g)});
    }
}

TEST_F(Planning, GridCellsRectanglesAndInstances) {
    const int32_t g = Maze({".....", ".....", "....."});
    // The corners are given in reverse and reach above the grid. They must be sorted and clipped:
    // x 11 to 34 is columns 1 to 3, and y up to 25 is rows 0 to 2.
    Call("mp_grid_add_rectangle", nullptr, {double(g), 34.0, 25.0, 11.0, -100.0});
    const CGrid &grid = *GetGrid(g);
    const char *want[] = {".###.", ".###.", ".###."};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(grid.Cell(i, j), want[j][i] == '#' ? GridCellBlocked : GridCellFree) << i << "," << j;
    Call("mp_grid_clear_rectangle", nullptr, {double(g), 0.0, 0.0, 49.0, 29.0});
    Call("mp_grid_add_cell", nullptr, {double(g), 5.0, 0.0}); // outside: nothing
    for (int32_t c : grid.cells)
        EXPECT_EQ(c, GridCellFree);
    // An instance's box from (12, 3) to (21, 12) covers cells 1 and 2 across, 0 and 1 down.
    CInstance *inst = Instances().Create(wall_object, 12, 3);
    Call("mp_grid_add_instances", inst, {double(g), double(wall_object), 0.0});
    EXPECT_EQ(grid.Cell(1, 0), GridCellBlocked);
    EXPECT_EQ(grid.Cell(2, 1), GridCellBlocked);
    EXPECT_EQ(grid.Cell(3, 1), GridCellFree);
    EXPECT_EQ(grid.Cell(1, 2), GridCellFree);
}

TEST_F(Planning, GridsOfImpossibleSizesAreRefused) {
    struct Case {
        double h, v, w, ht;
    };
    const Case cases[] = {{1e6, 1e6, 1, 1}, {-1, 5, 1, 1}, {5, 5, 0, 1}, {5, 5, 1, -3}, {1e300, 1, 1, 1}};
    for (const Case &c : cases) {
        EXPECT_EQ(Call("mp_grid_create", nullptr, {0.0, 0.0, c.h, c.v, c.w, c.ht}).real, -1) << c.h;
        EXPECT_NE(TakeError().find("Cannot create a grid of"), std::string::npos);
    }
    // No cells at all is a valid size, and index 0 shows that the refused grids took up no index.
    EXPECT_EQ(Call("mp_grid_create", nullptr, {0.0, 0.0, 0.0, 0.0, 1.0, 1.0}).real, 0);
    // Functions given no grid do nothing.
    EXPECT_EQ(Call("mp_grid_path", nullptr, {7.0, double(path), 0.0, 0.0, 0.0, 0.0, 0.0}).real, 0);
    Call("mp_grid_add_cell", nullptr, {-1.0, 0.0, 0.0});
    // Grid 0 exists here, so it is the missing path 99 that raises the error.
    EXPECT_EQ(Call("mp_grid_path", nullptr, {0.0, 99.0, 0.0, 0.0, 0.0, 0.0, 0.0}).real, 0);
    EXPECT_EQ(TakeError(), "Trying to assign to a non-existing path.");
}

TEST_F(Planning, LinearStepsReachTheGoalAndStopAtObstacles) {
    CInstance *mover = Instances().Create(mover_object, 0, 0);
    EXPECT_EQ(Call("mp_linear_step", mover, {3.0, 0.0, 4.0, 0.0}).real, 1);
    EXPECT_EQ(mover->x, 3);
    Instances().Create(wall_object, 8, -5);
    // The goal is within reach but taken by a solid instance: reached, not moved.
    EXPECT_EQ(Call("mp_linear_step", mover, {8.0, 0.0, 10.0, 0.0}).real, 1);
    EXPECT_EQ(mover->x, 3);
    mover->SetPosition(-40, 0);
    // Nine steps of 4 lead from -40 to -4. The tenth would put the mover at 0, covering 0 to 9 and
    // so overlapping the wall that begins at 8.
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(Call("mp_linear_step", mover, {60.0, 0.0, 4.0, 0.0}).real, 0);
    EXPECT_EQ(mover->x, -4) << "stops at the last free place before the wall";
    EXPECT_EQ(mover->direction, 0);
    // A linear path to the far side is not found and leaves the instance where it was.
    EXPECT_EQ(Call("mp_linear_path", mover, {double(path), 60.0, 0.0, 4.0, 0.0}).real, 0);
    EXPECT_EQ(mover->x, -4);
    EXPECT_EQ(Call("mp_linear_path", mover, {double(path), -4.0, 30.0, 4.0, 0.0}).real, 1);
    // Points at y 0, 4 and so on up to 28 are eight, and the goal at 30 is the ninth.
    EXPECT_EQ(Points().size(), 9u);
    EXPECT_EQ(Points().back().y, 30);
}

TEST_F(Planning, PotentialStepsGoAroundAnObstacleAndTurnGradually) {
    CInstance *mover = Instances().Create(mover_object, 0, 100);
    for (int k = 0; k < 5; ++k)
        Instances().Create(wall_object, 60, 80 + k * 10);
    // The goal lies straight behind, where both ways round are equally long. The test pins the
    // rising one, 180 + 30 = 210, which still carries the mover left.
    mover->SetDirection(180);
    Call("mp_potential_step", mover, {200.0, 100.0, 4.0, 0.0});
    EXPECT_DOUBLE_EQ(mover->direction, 210) << "facing away, it turns by no more than the largest rotation";
    EXPECT_LT(mover->x, 0);
    mover->SetPosition(0, 100);
    mover->SetDirection(0);
    double previous = mover->direction;
    bool reached = false;
    // 200 steps of 4 allow 800 pixels for a distance of 200, so the detour has ample room and the
    // loop ends even if the goal is not reached.
    for (int k = 0; k < 200 && !reached; ++k) {
        reached = Call("mp_potential_step", mover, {200.0, 100.0, 4.0, 0.0}).real == 1;
        const double d = std::fabs(mover->direction - previous);
        // The step that arrives is not held to the turning limit.
        if (!reached) {
            // Takes the shorter way round: from 350 to 10 the difference is 340, but the turn is
            // 20. The small extra absorbs rounding.
            EXPECT_LE(std::min(d, 360 - d), 30.0 + 1e-9);
        }
        previous = mover->direction;
    }
    EXPECT_TRUE(reached);
    EXPECT_EQ(mover->x, 200);
    EXPECT_EQ(mover->y, 100);
    mover->SetPosition(0, 100);
    mover->SetDirection(0);
    EXPECT_EQ(Call("mp_potential_path", mover, {double(path), 200.0, 100.0, 4.0, 3.0, 0.0}).real, 1);
    EXPECT_EQ(mover->x, 0) << "the instance is put back";
    EXPECT_EQ(Points().back().x, 200);
}

TEST_F(Planning, SearchesThatCannotEndGiveUp) {
    CInstance *mover = Instances().Create(mover_object, 0, 0);
    // Walled in on every side: the potential path neither moves nor grows, and ends.
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (dx != 0 || dy != 0) Instances().Create(wall_object, dx * 10, dy * 10);
    EXPECT_EQ(Call("mp_potential_path", mover, {double(path), 500.0, 0.0, 4.0, 1e9, 0.0}).real, 0);
    // Ordered comparisons with NaN are false, so a search that waited only for the distance to
    // fall below the step would run forever.
    const double nan = std::nan("");
    EXPECT_EQ(Call("mp_linear_path", mover, {double(path), nan, 0.0, 4.0, 0.0}).real, 0);
    EXPECT_EQ(Call("mp_potential_path", mover, {double(path), 0.0, nan, 4.0, 2.0, 1.0}).real, 0);
    EXPECT_EQ(Call("mp_linear_step", mover, {nan, nan, 4.0, 1.0}).real, 0);
    EXPECT_EQ(mover->x, 0);
    // A step far too small for the distance: the path search stops at its bound.
    mover->SetPosition(1000, 1000);
    // About 1e12 / 1e-3 = 1e15 steps would be needed. The mover was put far from the walls, so no
    // obstacle ends the search first.
    EXPECT_EQ(Call("mp_linear_path", mover, {double(path), 1e12, 1000.0, 1e-3, 1.0}).real, 0);
    EXPECT_EQ(mover->x, 1000);
}

} // namespace
} // namespace qx
