// Paths as instances follow them: the computed path of a path resource (its straight or smoothed
// points with the length walked to each), the position at a fraction of it, starting a path and
// the path step, and the path table lookups.
#pragma once
#include "world/Path_Class.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

class CInstance;

struct RComputedPoint {
    double x = 0, y = 0, speed = 100, length = 0;
};

struct RComputedPath {
    std::vector<RComputedPoint> points;
    double length = 0;
};

// The computed path of a path's points, kind, closed flag and precision (clamped into 0 to 8).
RComputedPath ComputePath(const CPath &path);
// The computed path of a path, kept until the path changes.
const RComputedPath &ComputedPath(const CPath &path);
// The point at fraction t (clamped into 0 to 1) of the computed path; speed is the percentage.
RComputedPoint PositionAt(const RComputedPath &path, double t);

bool PathExists(int32_t n);
CPath *GetPath(int32_t n);
std::string PathName(int32_t n);

// Puts the instance on a path; a path that does not exist, has length 0, or a negative scale leaves
// it without one. A negative path number ends the path.
void StartPath(CInstance *inst, int32_t path, double speed, int32_t endaction, bool absolute, double scale,
               double orientation);
// Moves the instance along its path for one step; true when the end was reached.
bool PathStep(CInstance *inst);

} // namespace qx
