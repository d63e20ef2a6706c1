// The planning benchmark: shortest routes on a 200 x 200 grid with 30% of its cells blocked, and
// 1,000 instances each taking a potential-field step towards a goal behind a row of solid walls,
// step after step. Prints the processor time (of this process, so that other work on the machine
// counts less) per route and per step of all instances. Never part of the test run.
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "graphics/Sprite_Class.h"
#include "platform/Platform_Dialog.h"
#include "runner/Runner_Data.h"
#include "world/Instance_Class.h"
#include "world/Motion_Grid.h"
#include "world/Motion_Plan.h"
#include "world/Object_Class.h"
#include "world/Path_Class.h"

#include <cstdio>
#include <ctime>
#include <random>

using namespace qx;

namespace {

// Processor time in seconds as a plain double, so time points subtract directly. Time spent asleep
// or waiting does not count.
struct Clock {
    using time_point = double;
    static double now() {
        timespec t;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
};

double Seconds(double since) {
    return Clock::now() - since;
}

// Times FindPath on one grid, first for random pairs of cells without and with diagonals, then
// between opposite corners. The seeds are fixed, so each run builds the same grid and asks for the
// same routes.
void BenchGridRoutes() {
    constexpr int Size = 200, Routes = 400;
    std::string error;
    CGrid &grid = *GetGrid(GridCreate(0, 0, Size, Size, 8, 8, error));
    std::mt19937 rng(12345);
    for (int32_t &c : grid.cells)
        c = rng() % 100 < 30 ? GridCellBlocked : GridCellFree;
    CPath path;
    for (bool diag : {false, true}) {
        // Seeded again for each mode, so both are asked for the same 400 pairs of cells.
        std::mt19937 pick(99);
        int found = 0;
        size_t points = 0;
        const auto start = Clock::now();
        for (int r = 0; r < Routes; ++r) {
            // The four draws are separate declarators and so happen in this order, which keeps the
            // pairs repeatable.
            const int si = int(pick() % Size), sj = int(pick() % Size), gi = int(pick() % Size),
                      gj = int(pick() % Size);
            // A blocked start or goal would make the route pointless, so both are opened. They
            // stay open for later routes, including those of the second mode.
            grid.Cell(si, sj) = grid.Cell(gi, gj) = GridCellFree;
            // FindPath takes positions, not cells: cells are 8 wide, so cell 199 has its centre at
            // 199 * 8 + 4 = 1596. Blocked cells may still cut the two ends apart, so found can
            // stay below Routes.
            if (grid.FindPath(path, si * 8 + 4, sj * 8 + 4, gi * 8 + 4, gj * 8 + 4, diag)) {
                ++found;
                points += path.points.size();
            }
        }
        const double t = Seconds(start);
        std::printf("mp_grid_path 200x200, 30%% blocked, %s: %.3f ms per route (%d of %d found, %.0f points "
                    "on average)\n",
                    diag ? "diagonals" : "no diagonals", t * 1000 / Routes, found, Routes,
                    found ? double(points) / found : 0.0);
    }
    // The worst case: opposite corners, every route found or the whole reachable grid searched.
    const auto start = Clock::now();
    constexpr int Corners = 50;
    grid.Cell(0, 0) = grid.Cell(Size - 1, Size - 1) = GridCellFree;
    // Odd rounds allow diagonals and even ones do not, so the printed time averages 25 routes of
    // each kind. Size * 8 - 4 is 1596, the centre of the last cell.
    for (int r = 0; r < Corners; ++r)
        if (!grid.FindPath(path, 4, 4, Size * 8 - 4, Size * 8 - 4, r % 2 == 1)) std::printf("no route\n");
    std::printf("mp_grid_path corner to corner: %.3f ms per route\n", Seconds(start) * 1000 / Corners);
}

// Replaces the shared game data with a small world made here, then times PotentialStep alone;
// building the world is outside the timing.
void BenchPotentialSteps() {
    constexpr int Movers = 1000, Walls = 40, Steps = 200;
    GameData &g = Game();
    g = GameData();
    auto sprite = std::make_unique<CSprite>();
    sprite->width = sprite->height = 8;
    // The box edges are the last pixel inside, so 7 covers the full 8 pixels of the sprite.
    sprite->bbox_right = sprite->bbox_bottom = 7;
    sprite->images.resize(1);
    const int32_t spr = g.sprites.Add("spr", std::move(sprite));
    auto wall = std::make_unique<CObject>();
    wall->sprite_index = spr;
    wall->solid = true;
    const int32_t wall_object = g.objects.Add("wall", std::move(wall));
    auto mover = std::make_unique<CObject>();
    mover->sprite_index = spr;
    const int32_t mover_object = g.objects.Add("mover", std::move(mover));
    // One wall every 8 pixels makes a closed column at x = 400 from y = 0 to 319.
    for (int k = 0; k < Walls; ++k)
        Instances().Create(wall_object, 400, k * 8);
    // Movers start in 20 columns and 50 rows, x from 0 to 190 and y from 0 to 294. The goal at
    // (800, 160) lies beyond the walls, so the straight way from each start is barred.
    std::vector<CInstance *> movers;
    for (int k = 0; k < Movers; ++k)
        movers.push_back(Instances().Create(mover_object, (k % 20) * 10, (k / 20) * 6));
    const StepTarget target{ObjAll, false};
    // Counts calls that return true, not instances, so one mover can add to it more than once.
    int arrived = 0;
    const auto start = Clock::now();
    // Every mover takes one step before the first takes its next. That makes 200,000 calls: 2 s in
    // all would print as 10 ms per round and 10 us per call.
    for (int s = 0; s < Steps; ++s)
        for (CInstance *m : movers)
            arrived += PotentialStep(*m, m, target, 800, 160, 3) ? 1 : 0;
    const double t = Seconds(start);
    std::printf("mp_potential_step, %d instances and %d walls: %.3f ms per step of all instances "
                "(%.2f us per instance step, %d arrivals)\n",
                Movers, Walls, t * 1000 / Steps, t * 1e6 / (double(Steps) * Movers), arrived);
    // Empties the shared instance list, so nothing of this world outlives the measurement.
    Instances().Clear();
}

} // namespace

int main() {
    SetNonInteractive(true);
    ErrorOptions() = ErrorSettings{false, false, false};
    BenchGridRoutes();
    BenchPotentialSteps();
    return 0;
}
