// The computed path, positions on it, and instances starting and following paths.
#include "world/Path_Main.h"

#include "runner/Runner_Data.h"
#include "world/Instance_Class.h"
#include "world/Run_Main.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace qx {

namespace {

// Turns a path's stored points into a chain of straight pieces with the length walked to each
// point, and moves instances along it by a fraction from 0 to 1. ComputedPath keeps one result per
// path in a shared cache, and both StartPath and PathStep work from it. StartPath sets the
// instance's path fields and picks an origin. PathStep, installed as a hook, then advances the
// fraction, applies the end action and places the instance through PlaceOnPath. The instance's
// path_index links the two: a negative value makes PathStep do nothing.
constexpr int MaxPrecision = 8;

// The length is left at 0 here and in Of; ComputePath fills it in once all the points are in
// order.
RComputedPoint Mid(const RComputedPoint &a, const RComputedPoint &b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.speed + b.speed) / 2, 0};
}

RComputedPoint Of(const RPathPoint &p) {
    return {p.x, p.y, p.speed, 0};
}

double Dist2(const RComputedPoint &a, const RComputedPoint &b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// Adds the points of the quadratic curve from s through control c to e, ends excluded.
void Subdivide(std::vector<RComputedPoint> &out, const RComputedPoint &s, const RComputedPoint &c,
               const RComputedPoint &e, int depth) {
    // Each level halves the curve, so depth 4 gives at most 15 points per curve and depth 8 at
    // most 255.
    if (depth <= 0) return;
    // The curve's point at its half: s (0,0), c (10,0), e (10,10) gives (7.5, 2.5). The speed
    // percentage is blended with the same weights.
    const RComputedPoint m{(s.x + 2 * c.x + e.x) / 4, (s.y + 2 * c.y + e.y) / 4,
                           (s.speed + 2 * c.speed + e.speed) / 4, 0};
    // Dist2 is squared, so 16 means 4 units: a half whose outer end lies that close to the control
    // point is not split further. Recursing into the first half before adding m, and the second
    // half after, keeps the points in walking order.
    if (Dist2(c, s) > 16) Subdivide(out, s, Mid(s, c), m, depth - 1);
    out.push_back(m);
    if (Dist2(c, e) > 16) Subdivide(out, m, Mid(c, e), e, depth - 1);
}

// A path's computed path with the inputs it was computed from, so a change shows.
struct Cached {
    // False in an entry just made by the map lookup, which forces the first computation even for a
    // path whose fields equal these defaults.
    bool valid = false;
    int32_t kind = 0;
    bool closed = true;
    int32_t precision = 0;
    std::vector<RPathPoint> points;
    RComputedPath computed;
};

// Keyed by the path's address. If another path later lives at the same address, the stored inputs
// differ from its own and ComputedPath computes again.
std::unordered_map<const CPath *, Cached> &Cache() {
    static std::unordered_map<const CPath *, Cached> cache;
    return cache;
}

double Radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

// Where path fraction t lies in the room for the instance's path origin, scale and orientation.
void PlaceOnPath(const CInstance &inst, const RComputedPath &path, double t, double &nx, double &ny) {
    const RComputedPoint p = PositionAt(path, t), p0 = PositionAt(path, 0);
    // The offset from the path's first point is rotated, scaled and then moved to the origin. At
    // orientation 90 the offset (10, 0) becomes (0, -10), which is up where y grows downwards.
    const double px = p.x - p0.x, py = p.y - p0.y;
    const double o = Radians(inst.path_orientation), c = std::cos(o), s = std::sin(o);
    nx = (c * px + s * py) * inst.path_scale + inst.path_xorigin;
    ny = (c * py - s * px) * inst.path_scale + inst.path_yorigin;
}

} // namespace

RComputedPath ComputePath(const CPath &path) {
    RComputedPath r;
    std::vector<RComputedPoint> &out = r.points;
    const std::vector<RPathPoint> &pts = path.points;
    const size_t n = pts.size();
    if (path.kind != 1) {
        for (const RPathPoint &p : pts)
            out.push_back(Of(p));
        if (path.closed && n > 0) out.push_back(Of(pts[0]));
    } else if (n > 0) {
        const int depth = std::clamp(path.precision, 0, MaxPrecision);
        if (!path.closed) out.push_back(Of(pts[0]));
        // Each curve bends round one point. A closed path has one per point, with the index
        // wrapping round; an open one has none for its two end points. Four points give 4 curves
        // closed and 2 open.
        const size_t curves = path.closed ? n : (n >= 3 ? n - 2 : 0);
        for (size_t i = 0; i < curves; ++i) {
            const RComputedPoint p0 = Of(pts[i % n]), p1 = Of(pts[(i + 1) % n]), p2 = Of(pts[(i + 2) % n]);
            // Curves run from the middle of one side to the middle of the next, so neighbours meet
            // in a shared midpoint and join smoothly. The stored corner points only steer the
            // curve and are not on it as a rule.
            Subdivide(out, Mid(p0, p1), p1, Mid(p1, p2), depth);
        }
        // A closed curve that subdivision left without points stays empty: it has no start to return to.
        if (path.closed) {
            if (!out.empty()) out.push_back(out.front());
        } else {
            out.push_back(Of(pts[n - 1]));
        }
    }
    // Lengths run on from point to point, starting at 0, so they never decrease; the search in
    // PositionAt depends on that.
    for (size_t i = 1; i < out.size(); ++i)
        out[i].length = out[i - 1].length + std::sqrt(Dist2(out[i], out[i - 1]));
    r.length = out.empty() ? 0 : out.back().length;
    return r;
}

// The result refers into the cache. A later call for the same path, once that path has changed,
// overwrites it in place.
const RComputedPath &ComputedPath(const CPath &path) {
    Cached &c = Cache()[&path];
    if (!c.valid || c.kind != path.kind || c.closed != path.closed || c.precision != path.precision ||
        c.points != path.points) {
        c.valid = true;
        c.kind = path.kind;
        c.closed = path.closed;
        c.precision = path.precision;
        c.points = path.points;
        c.computed = ComputePath(path);
    }
    return c.computed;
}

RComputedPoint PositionAt(const RComputedPath &path, double t) {
    const std::vector<RComputedPoint> &pts = path.points;
    if (pts.empty()) return {0, 0, 100, 0};
    // With no length there is no piece to divide by, so the first point stands for the whole path.
    if (pts.size() == 1 || path.length == 0) return pts.front();
    // The test for NaN comes first because clamp would pass NaN through.
    t = std::isnan(t) ? 0 : std::clamp(t, 0.0, 1.0);
    if (t == 0) return pts.front();
    if (t == 1) return pts.back();
    const double d = path.length * t;
    const size_t last = pts.size() - 2;
    size_t i = 0;
    // Finds the first piece that ends beyond d, which steps over pieces of length 0. With lengths
    // 0, 10, 10, 30 and t = 0.5, d is 15: the last piece is taken and f is (15 - 10) / 20 = 0.25.
    while (i < last && !(pts[i + 1].length > d))
        ++i;
    const RComputedPoint &a = pts[i], &b = pts[i + 1];
    const double piece = b.length - a.length;
    if (piece == 0) return a;
    const double f = (d - a.length) / piece;
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.speed + (b.speed - a.speed) * f, d};
}

bool PathExists(int32_t n) {
    return Game().paths.Exists(n);
}

CPath *GetPath(int32_t n) {
    // Instances without a path carry a negative path_index, which gives nullptr here; PathStep
    // relies on that.
    return n < 0 ? nullptr : Game().paths.Get(n);
}

std::string PathName(int32_t n) {
    return PathExists(n) ? Game().paths.Name(n) : "<undefined>";
}

void StartPath(CInstance *inst, int32_t path, double speed, int32_t endaction, bool absolute, double scale,
               double orientation) {
    inst->path_index = path;
    if (path < 0) return;
    const CPath *p = GetPath(path);
    // A path of length 0 is refused here because PathStep divides by the length.
    if (!p || ComputedPath(*p).length == 0) {
        inst->path_index = -1;
        return;
    }
    const RComputedPath &computed = ComputedPath(*p);
    inst->path_speed = speed;
    // A negative speed walks the path backwards, so it begins at the end.
    inst->path_position = inst->path_positionprevious = speed < 0 ? 1 : 0;
    inst->path_scale = scale;
    // The speed, position and scale are already stored when a negative scale is refused; only
    // path_index shows that no path is being followed.
    if (scale < 0) {
        inst->path_index = -1;
        return;
    }
    inst->path_orientation = orientation;
    inst->path_endaction = endaction;
    if (absolute) {
        // An absolute start moves the instance to the path's own coordinates, to its last point
        // when the speed is negative.
        const RComputedPoint at = PositionAt(computed, inst->path_position);
        inst->SetPosition(at.x, at.y);
        // The origin that maps the path onto itself, so that a path started at its end is followed
        // where it lies too.
        inst->path_xorigin = inst->path_yorigin = 0;
        double nx, ny;
        // With the origin at 0 this yields the offset from the path's start. For a path from (100,
        // 50) to (200, 50) started backwards at scale 1 and orientation 0, the instance is at
        // (200, 50), the offset is (100, 0) and the origin becomes (100, 50).
        PlaceOnPath(*inst, computed, inst->path_position, nx, ny);
        inst->path_xorigin = inst->x - nx;
        inst->path_yorigin = inst->y - ny;
        return;
    }
    // For a relative start, the path's first point falls on the place where the instance stands.
    inst->path_xorigin = inst->x;
    inst->path_yorigin = inst->y;
}

bool PathStep(CInstance *inst) {
    const CPath *p = GetPath(inst->path_index);
    if (!p) return false;
    const RComputedPath &path = ComputedPath(*p);
    // Written as a negation so that a length that is NaN is refused as well.
    if (!(path.length > 0) || inst->path_speed == 0) return false;
    // The point's speed is a percentage, and dividing by the scale keeps the distance per step in
    // room units. With 50 percent, scale 2, path speed 8 and length 200, f is 0.25 and the
    // fraction grows by 0.01: 2 units on the path, 4 in the room.
    const double f = PositionAt(path, inst->path_position).speed / (inst->path_scale * 100);
    double pos = inst->path_position + inst->path_speed * f / path.length;
    bool end = false;
    // The negated comparisons make NaN count as an end too; it is turned into 0 after the switch.
    if (!(pos < 1) || !(pos > 0)) {
        end = true;
        switch (inst->path_endaction) {
        case 1:
            // Goes on from the other end and keeps the overshoot: 1.03 becomes 0.03, and -0.02
            // becomes 0.98.
            pos = pos >= 0 ? pos - 1 : pos + 1;
            break;
        case 2: {
            // Continues from where the path ended by moving the origin along the rotated and
            // scaled vector from first to last point. On an unscaled, unrotated path from (0,0) to
            // (100,0), 1.02 becomes 0.02 with the origin 100 further right, so the instance lands
            // at 102 instead of jumping back.
            const double o = Radians(inst->path_orientation);
            const double dx = path.points.back().x - path.points.front().x;
            const double dy = path.points.back().y - path.points.front().y;
            const double vx = (std::cos(o) * dx + std::sin(o) * dy) * inst->path_scale;
            const double vy = (std::cos(o) * dy - std::sin(o) * dx) * inst->path_scale;
            if (pos >= 0) {
                inst->path_xorigin += vx;
                inst->path_yorigin += vy;
                pos -= 1;
            } else {
                inst->path_xorigin -= vx;
                inst->path_yorigin -= vy;
                pos += 1;
            }
            break;
        }
        case 3:
            if (pos >= 0) {
                // Reflects the overshoot and turns round: 1.03 becomes 0.97 with a negative speed,
                // and in the other branch -0.02 becomes 0.02 with a positive one.
                pos = 2 - pos;
                inst->path_speed = -std::fabs(inst->path_speed);
            } else {
                pos = -pos;
                inst->path_speed = std::fabs(inst->path_speed);
            }
            break;
        default:
            // Stopped at the end it reached: the start when walking the path backwards.
            pos = pos >= 1 ? 1 : 0;
            inst->path_index = -1;
            break;
        }
    }
    // A speed or scale that gives no number leaves the instance at the start.
    inst->path_position = std::isnan(pos) ? 0 : pos;
    double nx, ny;
    PlaceOnPath(*inst, path, inst->path_position, nx, ny);
    // The displacement must be taken before SetPosition, after which it would be 0. The move
    // itself is made by SetPosition.
    inst->SetHSpeed(nx - inst->x);
    inst->SetVSpeed(ny - inst->y);
    inst->SetSpeed(0);
    inst->SetPosition(nx, ny);
    return end;
}

namespace {
// The initialiser runs while the program's statics are set up and installs PathStep as the hook,
// so the caller needs no direct reference to this function.
const bool installed = [] {
    Hooks().path_step = PathStep;
    return true;
}();
} // namespace

} // namespace qx
