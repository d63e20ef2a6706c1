// Grids and their shortest routes. The route search is A* on a binary heap with the number of
// moves as cost (a diagonal move counts as one, like a straight one) and a heuristic that never
// overestimates; it goes on until every cell that can lie on a shortest route is settled, so the
// walk back from the goal chooses among all of them in its fixed order of preference.
#include "world/Motion_Grid.h"

#include "world/Collision_Main.h"
#include "world/Instance_Class.h"
#include "world/Path_Class.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <queue>

namespace qx {

namespace {

std::vector<std::unique_ptr<CGrid>> &Grids() {
    static std::vector<std::unique_ptr<CGrid>> grids;
    return grids;
}

// Division truncating toward zero, as the cell of a point is computed.
int64_t Div(int64_t a, int64_t b) {
    return a / b;
}

struct Open {
    int32_t f, g, cell;
    // The heap's top is the lowest f; among equal f the deepest cell, which reaches the goal sooner.
    bool operator<(const Open &o) const { return f != o.f ? f > o.f : g < o.g; }
};

// The eight moves: left, right, up, down, then the diagonals in the order the walk back prefers
// (down-left, down-right, up-left, up-right); a diagonal needs the two straight cells beside it free.
struct Move {
    int di, dj;
    int side1, side2; // indexes of the straight moves it passes (-1 for a straight move)
};
constexpr Move Moves[8] = {{-1, 0, -1, -1}, {1, 0, -1, -1}, {0, -1, -1, -1}, {0, 1, -1, -1},
                           {-1, 1, 3, 0},   {1, 1, 3, 1},   {-1, -1, 2, 0},  {1, -1, 2, 1}};

} // namespace

CGrid::CGrid(int32_t l, int32_t t, int32_t h, int32_t v, int32_t cw, int32_t ch)
    : left(l), top(t), cellwidth(cw), cellheight(ch), hcells(h), vcells(v),
      cells(size_t(int64_t(h) * v), GridCellFree) {}

bool CGrid::CellRange(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t r[4]) const {
    r[0] = std::max<int64_t>(Div(std::min(x1, x2) - left, cellwidth), 0);
    r[1] = std::max<int64_t>(Div(std::min(y1, y2) - top, cellheight), 0);
    r[2] = std::min<int64_t>(Div(std::max(x1, x2) - left, cellwidth), hcells - 1);
    r[3] = std::min<int64_t>(Div(std::max(y1, y2) - top, cellheight), vcells - 1);
    return r[0] <= r[2] && r[1] <= r[3];
}

void CGrid::FillRectangle(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t value) {
    int64_t r[4];
    if (!CellRange(x1, y1, x2, y2, r)) return;
    for (int64_t i = r[0]; i <= r[2]; ++i)
        std::fill(cells.begin() + (r[1] + i * vcells), cells.begin() + (r[3] + 1 + i * vcells), value);
}

void CGrid::AddInstance(const CInstance &inst, bool prec) {
    int64_t r[4];
    if (!CellRange(inst.bbox_left, inst.bbox_top, inst.bbox_right, inst.bbox_bottom, r)) return;
    for (int64_t i = r[0]; i <= r[2]; ++i)
        for (int64_t j = r[1]; j <= r[3]; ++j) {
            int32_t &c = Cell(i, j);
            if (!prec) {
                c = GridCellBlocked;
                continue;
            }
            if (c == GridCellBlocked) continue;
            const double x = double(left) + double(i) * cellwidth, y = double(top) + double(j) * cellheight;
            if (MeetsRectangle(inst, true, x, y, x + cellwidth - 1, y + cellheight - 1)) c = GridCellBlocked;
        }
}

bool CGrid::FindPath(CPath &path, double xstart, double ystart, double xgoal, double ygoal, bool allowdiag) {
    auto cell_of = [&](double x, double y, int64_t &i, int64_t &j) {
        const double dx = x - left, dy = y - top;
        if (!(dx >= 0 && dy >= 0 && dx < double(hcells) * cellwidth && dy < double(vcells) * cellheight))
            return false;
        i = int64_t(dx) / cellwidth;
        j = int64_t(dy) / cellheight;
        return true;
    };
    int64_t si, sj, gi, gj;
    if (!cell_of(xstart, ystart, si, sj) || !cell_of(xgoal, ygoal, gi, gj)) return false;
    if (Cell(si, sj) == GridCellBlocked || Cell(gi, gj) == GridCellBlocked) return false;

    const size_t n = cells.size();
    if (distance_.size() != n) {
        distance_.assign(n, 0);
        mark_.assign(n, 0);
        search_ = 0;
    }
    // Marks: 2s + 1 open in search s, 2s + 2 settled; a new search makes all older marks stale.
    if (search_ >= std::numeric_limits<uint32_t>::max() / 2 - 2) {
        std::fill(mark_.begin(), mark_.end(), 0);
        search_ = 0;
    }
    ++search_;
    const uint32_t open_mark = 2 * search_ + 1, settled = 2 * search_ + 2;
    auto index = [&](int64_t i, int64_t j) { return int32_t(j + i * vcells); };
    auto heuristic = [&](int64_t i, int64_t j) {
        const int64_t di = std::llabs(i - gi), dj = std::llabs(j - gj);
        return int32_t(allowdiag ? std::max(di, dj) : di + dj);
    };
    auto free_cell = [&](int64_t i, int64_t j) { return Inside(i, j) && Cell(i, j) != GridCellBlocked; };

    std::priority_queue<Open> heap;
    const int32_t start = index(si, sj), goal = index(gi, gj);
    distance_[size_t(start)] = 0;
    mark_[size_t(start)] = open_mark;
    heap.push({heuristic(si, sj), 0, start});
    int32_t found = -1; // the goal's distance once settled
    const int moves = allowdiag ? 8 : 4;
    while (!heap.empty()) {
        const Open top_entry = heap.top();
        if (found >= 0 && top_entry.f > found) break;
        heap.pop();
        const size_t c = size_t(top_entry.cell);
        if (mark_[c] == settled || top_entry.g != distance_[c]) continue;
        mark_[c] = settled;
        if (top_entry.cell == goal) found = top_entry.g;
        const int64_t i = top_entry.cell / vcells, j = top_entry.cell % vcells;
        bool straight_free[4] = {};
        for (int m = 0; m < moves; ++m) {
            const Move &mv = Moves[m];
            const int64_t ni = i + mv.di, nj = j + mv.dj;
            const bool free = free_cell(ni, nj);
            if (m < 4) straight_free[m] = free;
            if (!free || (mv.side1 >= 0 && !(straight_free[mv.side1] && straight_free[mv.side2]))) continue;
            const size_t nc = size_t(index(ni, nj));
            const int32_t g = top_entry.g + 1;
            if (mark_[nc] == settled || (mark_[nc] == open_mark && distance_[nc] <= g)) continue;
            mark_[nc] = open_mark;
            distance_[nc] = g;
            heap.push({g + heuristic(ni, nj), g, int32_t(nc)});
        }
    }
    if (found < 0) return false;

    // Walk back from the goal through settled cells one move nearer the start each time.
    std::vector<RPathPoint> points{{xgoal, ygoal, 100}};
    int64_t i = gi, j = gj;
    for (int32_t g = found; g > 0; --g) {
        bool straight_free[4] = {};
        for (int m = 0; m < 4; ++m)
            straight_free[m] = free_cell(i + Moves[m].di, j + Moves[m].dj);
        int m = 0;
        for (; m < moves; ++m) {
            const Move &mv = Moves[m];
            const int64_t ni = i + mv.di, nj = j + mv.dj;
            const bool legal = m < 4
                                   ? straight_free[m]
                                   : free_cell(ni, nj) && straight_free[mv.side1] && straight_free[mv.side2];
            if (!legal) continue;
            const size_t nc = size_t(index(ni, nj));
            if (mark_[nc] == settled && distance_[nc] == g - 1) break;
        }
        if (m == moves) return false; // cannot happen: a settled cell has a settled predecessor
        i += Moves[m].di;
        j += Moves[m].dj;
        if (g - 1 > 0)
            points.push_back({double(left) + double(i) * cellwidth + cellwidth / 2,
                              double(top) + double(j) * cellheight + cellheight / 2, 100});
    }
    points.push_back({xstart, ystart, 100});
    std::reverse(points.begin(), points.end());
    path.points = std::move(points);
    path.kind = 0;
    path.closed = false;
    return true;
}

int32_t GridCreate(int32_t left, int32_t top, int64_t hcells, int64_t vcells, int64_t cellwidth,
                   int64_t cellheight, std::string &error) {
    if (hcells < 0 || vcells < 0 || cellwidth < 1 || cellheight < 1 || cellwidth > INT32_MAX ||
        cellheight > INT32_MAX || (hcells > 0 && vcells > MaxPlanningGridCells / hcells)) {
        error = "Cannot create a grid of " + std::to_string(hcells) + " by " + std::to_string(vcells) +
                " cells of " + std::to_string(cellwidth) + " by " + std::to_string(cellheight) +
                " pixels: at most " + std::to_string(MaxPlanningGridCells) + " cells of at least 1 by 1.";
        return -1;
    }
    auto &grids = Grids();
    auto grid = std::make_unique<CGrid>(left, top, int32_t(hcells), int32_t(vcells), int32_t(cellwidth),
                                        int32_t(cellheight));
    for (size_t k = 0; k < grids.size(); ++k)
        if (!grids[k]) {
            grids[k] = std::move(grid);
            return int32_t(k);
        }
    grids.push_back(std::move(grid));
    return int32_t(grids.size() - 1);
}

void GridDestroy(int64_t id) {
    if (GetGrid(id)) Grids()[size_t(id)].reset();
}

CGrid *GetGrid(int64_t id) {
    auto &grids = Grids();
    return id >= 0 && uint64_t(id) < grids.size() ? grids[size_t(id)].get() : nullptr;
}

void ClearGrids() {
    Grids().clear();
}

} // namespace qx
