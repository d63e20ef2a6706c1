// Grids for motion planning: cells free or blocked over a rectangle of the room, the grid table,
// blocking cells under rectangles and instances, and the shortest cell route between two points
// turned into a path.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qx {

class CInstance;
class CPath;

constexpr int32_t GridCellFree = 0;
constexpr int32_t GridCellBlocked = -1;
// The most cells a grid may have (64 MB of cells, as much again while a route is searched).
constexpr int64_t MaxPlanningGridCells = int64_t(1) << 24;

class CGrid {
public:
    int32_t left = 0, top = 0;
    int32_t cellwidth = 1, cellheight = 1;
    int32_t hcells = 0, vcells = 0;
    // Cell (i, j) is element j + i * vcells: 0 free, -1 blocked.
    std::vector<int32_t> cells;

    CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellwidth, int32_t cellheight);

    bool Inside(int64_t i, int64_t j) const { return i >= 0 && j >= 0 && i < hcells && j < vcells; }
    int32_t &Cell(int64_t i, int64_t j) { return cells[size_t(j + i * vcells)]; }
    int32_t Cell(int64_t i, int64_t j) const { return cells[size_t(j + i * vcells)]; }
    // Sets every cell of the rectangle (room coordinates, either corner first) to the value.
    void FillRectangle(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t value);
    // Blocks the cells under the instance's bounding box; with prec only those it meets precisely.
    void AddInstance(const CInstance &inst, bool prec);
    // The shortest route of cells from the start to the goal as a path of cell centres between the
    // two points; false (the path left as it was) when there is none.
    bool FindPath(CPath &path, double xstart, double ystart, double xgoal, double ygoal, bool allowdiag);

private:
    // The cell range of a rectangle, clamped to the grid; false when it is empty.
    bool CellRange(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t r[4]) const;
    // Search scratch: the distance of each cell from the start, valid where mark equals the search.
    std::vector<int32_t> distance_;
    std::vector<uint32_t> mark_;
    uint32_t search_ = 0;
};

// The grid table: a new grid takes the first empty slot. A size that cannot be made (a cell size
// below 1, a negative count, more cells than MaxPlanningGridCells) gives -1 and the message in error.
int32_t GridCreate(int32_t left, int32_t top, int64_t hcells, int64_t vcells, int64_t cellwidth,
                   int64_t cellheight, std::string &error);
void GridDestroy(int64_t id);
CGrid *GetGrid(int64_t id);
void ClearGrids();

} // namespace qx
