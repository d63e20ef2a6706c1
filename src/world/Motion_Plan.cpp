// Linear and potential-field steps and the paths they trace.
#include "world/Motion_Plan.h"

#include "world/Collision_Main.h"
#include "world/Instance_Class.h"
#include "world/Path_Class.h"

#include <cmath>
#include <numbers>

namespace qx {

namespace {

constexpr double DegToRad = std::numbers::pi / 180.0;

// A path search ends after this many points at most: a step far smaller than the distance (or one
// too small to change the position at all) would otherwise run for ever and fill memory.
constexpr int64_t MaxPathRounds = 100000;

// The direction from (x1, y1) to (x2, y2), degrees counter-clockwise with y pointing down.
double DirectionTo(double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1, dy = y2 - y1;
    if (dx == 0) return dy > 0 ? 270.0 : dy < 0 ? 90.0 : 0.0;
    const double a = std::atan2(dy, dx) / DegToRad;
    return a <= 0 ? -a : 360.0 - a;
}

// The difference of two directions reduced into 0 to 180.
double AngleBetween(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

bool Finite(double a, double b, double c) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

// Moves the instance to the target when the place is free there, turned towards it.
void StepTo(CInstance &inst, CInstance *other, StepTarget target, double tx, double ty) {
    if (!FreeFor(inst, other, target, tx, ty)) return;
    inst.SetDirection(DirectionTo(inst.x, inst.y, tx, ty));
    inst.SetPosition(tx, ty);
}

// Tries to step along direction t: within the allowed turn, free far ahead and one step ahead.
bool TryDirection(CInstance &inst, CInstance *other, StepTarget target, double t, double stepsize) {
    const PotentialSettings &p = Potential();
    if (AngleBetween(inst.direction, t) > p.MaxRotation) return false;
    const double c = std::cos(t * DegToRad), s = std::sin(t * DegToRad);
    const double ahead = stepsize * p.LookAhead;
    if (!FreeFor(inst, other, target, inst.x + c * ahead, inst.y - s * ahead)) return false;
    const double nx = inst.x + c * stepsize, ny = inst.y - s * stepsize;
    if (!FreeFor(inst, other, target, nx, ny)) return false;
    inst.SetDirection(t);
    inst.SetPosition(nx, ny);
    return true;
}

// Remembers the place and direction of an instance and puts them back.
struct SavedPlace {
    explicit SavedPlace(CInstance &i) : inst(i), x(i.x), y(i.y), direction(i.direction) {}
    ~SavedPlace() {
        inst.SetPosition(x, y);
        inst.SetDirection(direction);
    }
    CInstance &inst;
    double x, y, direction;
};

void StartPlannedPath(CPath &path) {
    path.points.clear();
    path.kind = 0;
    path.closed = false;
}

void AddPoint(CPath &path, double x, double y) {
    path.points.push_back({x, y, 100});
}

} // namespace

PotentialSettings &Potential() {
    static PotentialSettings settings;
    return settings;
}

bool FreeFor(CInstance &inst, CInstance *other, StepTarget target, double x, double y) {
    if (target.obj == ObjAll) return target.checkall ? PlaceEmpty(inst, x, y) : PlaceFree(inst, x, y);
    return PlaceMeeting(inst, &inst, other, target.obj, x, y) == nullptr;
}

bool LinearStep(CInstance &inst, CInstance *other, StepTarget target, double x, double y, double stepsize) {
    if (inst.x == x && inst.y == y) return true;
    if (!Finite(x, y, stepsize)) return false;
    const double d = std::hypot(x - inst.x, y - inst.y);
    if (d <= stepsize) {
        StepTo(inst, other, target, x, y);
        return true;
    }
    StepTo(inst, other, target, inst.x + (x - inst.x) * stepsize / d, inst.y + (y - inst.y) * stepsize / d);
    return false;
}

bool PotentialStep(CInstance &inst, CInstance *other, StepTarget target, double x, double y,
                   double stepsize) {
    if (inst.x == x && inst.y == y) return true;
    if (!Finite(x, y, stepsize)) return false;
    if (std::hypot(x - inst.x, y - inst.y) <= stepsize) {
        StepTo(inst, other, target, x, y);
        return true;
    }
    const PotentialSettings &p = Potential();
    const double h = DirectionTo(inst.x, inst.y, x, y);
    for (double a = 0; a < 180; a += p.RotationStep) {
        if (TryDirection(inst, other, target, h - a, stepsize)) return false;
        if (TryDirection(inst, other, target, h + a, stepsize)) return false;
    }
    if (p.RotateOnSpot) inst.SetDirection(inst.direction + p.MaxRotation);
    return false;
}

bool LinearPath(CInstance &inst, CInstance *other, CPath &path, StepTarget target, double xg, double yg,
                double stepsize) {
    if (!(stepsize > 0) || !Finite(xg, yg, stepsize)) return false;
    SavedPlace saved(inst);
    StartPlannedPath(path);
    for (int64_t round = 0; round < MaxPathRounds; ++round) {
        AddPoint(path, inst.x, inst.y);
        const double px = inst.x, py = inst.y;
        if (LinearStep(inst, other, target, xg, yg, stepsize)) {
            AddPoint(path, xg, yg);
            return true;
        }
        if (inst.x == px && inst.y == py) return false;
    }
    return false;
}

bool PotentialPath(CInstance &inst, CInstance *other, CPath &path, StepTarget target, double xg, double yg,
                   double stepsize, double factor) {
    if (!(factor >= 1) || !(stepsize > 0) || !Finite(xg, yg, stepsize)) return false;
    SavedPlace saved(inst);
    StartPlannedPath(path);
    AddPoint(path, inst.x, inst.y);
    const double limit = factor * std::hypot(xg - inst.x, yg - inst.y);
    // An instance that has not moved while it turned a whole circle on the spot never will.
    const int64_t max_still = int64_t(360.0 / Potential().MaxRotation) + 2;
    double length = 0;
    int64_t still = 0;
    for (int64_t round = 0; round < MaxPathRounds; ++round) {
        const double px = inst.x, py = inst.y;
        if (PotentialStep(inst, other, target, xg, yg, stepsize)) {
            AddPoint(path, xg, yg);
            return true;
        }
        AddPoint(path, inst.x, inst.y);
        length += std::hypot(inst.x - px, inst.y - py);
        if (length > limit) return false;
        still = inst.x == px && inst.y == py ? still + 1 : 0;
        if (still > max_still) return false;
    }
    return false;
}

} // namespace qx
