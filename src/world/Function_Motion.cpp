// Script functions of motion and paths: setting and adding motion, the move and distance
// functions, starting and ending paths, and the path resource functions.
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "runner/Runner_Data.h"
#include "world/Collision_Main.h"
#include "world/Instance_Class.h"
#include "world/Motion_Main.h"
#include "world/Path_Main.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace qx {

namespace {

// ---- Motion

void motion_set(QX_CALL) {
    // args[0] is the direction and args[1] the speed, written through the instance's setters and
    // not into its fields.
    self->SetDirection(ArgReal(args[0]));
    self->SetSpeed(ArgReal(args[1]));
}

void motion_add(QX_CALL) {
    // The arguments are handed over swapped: args[1] goes first and args[0] second. Keep this
    // order when changing the call.
    AddMotion(*self, ArgReal(args[1]), ArgReal(args[0]));
}

void move_towards_point(QX_CALL) {
    MoveTowardsPoint(*self, ArgReal(args[0]), ArgReal(args[1]), ArgReal(args[2]));
}

void move_random(QX_CALL) {
    MoveRandom(*self, ArgInt32(args[0]), ArgInt32(args[1]));
}

void place_snapped(QX_CALL) {
    result.SetReal(PlaceSnapped(*self, ArgReal(args[0]), ArgReal(args[1])) ? 1 : 0);
}

void move_snap(QX_CALL) {
    MoveSnap(*self, ArgReal(args[0]), ArgReal(args[1]));
}

void move_wrap(QX_CALL) {
    MoveWrap(*self, ArgFlag(args[0]), ArgFlag(args[1]), ArgReal(args[2]));
}

void move_contact(QX_CALL) {
    // No distance can be given here: -1 stands where move_contact_solid and move_outside_solid
    // pass args[1].
    const double dir = ArgReal(args[0]);
    // The instance's present position decides the way it moves. If it is free there, it goes
    // towards a contact; if it already overlaps something, it is moved out first, in the same
    // direction.
    if (PlaceFree(*self, self->x, self->y))
        MoveContact(*self, dir, -1, true);
    else
        MoveOutside(*self, dir, -1, true);
}
void move_contact_solid(QX_CALL) {
    // The last argument is what separates the pairs: true in the _solid functions, false in the
    // _all ones. This holds for contact, outside and bounce alike.
    MoveContact(*self, ArgReal(args[0]), ArgReal(args[1]), true);
}
void move_contact_all(QX_CALL) {
    MoveContact(*self, ArgReal(args[0]), ArgReal(args[1]), false);
}
void move_outside_solid(QX_CALL) {
    MoveOutside(*self, ArgReal(args[0]), ArgReal(args[1]), true);
}
void move_outside_all(QX_CALL) {
    MoveOutside(*self, ArgReal(args[0]), ArgReal(args[1]), false);
}
void move_bounce_solid(QX_CALL) {
    MoveBounce(*self, ArgFlag(args[0]), true);
}
void move_bounce_all(QX_CALL) {
    MoveBounce(*self, ArgFlag(args[0]), false);
}

void distance_to_point(QX_CALL) {
    result.SetReal(DistanceToPoint(*self, ArgReal(args[0]), ArgReal(args[1])));
}

void distance_to_object(QX_CALL) {
    result.SetReal(DistanceToObject(*self, other, ArgInt32(args[0])));
}

// ---- Following paths

void path_start(QX_CALL) {
    // The four script arguments are passed in order; the final 1 and 0 are fixed, so a script
    // cannot choose them through this function.
    StartPath(self, ArgInt32(args[0]), ArgReal(args[1]), ArgInt32(args[2]), ArgFlag(args[3]), 1, 0);
}

void path_end(QX_CALL) {
    // Only path_index is reset. The instance's other fields, such as its position and speed, are
    // not touched here.
    self->path_index = -1;
}

// ---- Path resources

CPath *Path(const RValue &v) {
    // May be nullptr, so the callers test the pointer: Edit skips the change, Getter answers -1,
    // and duplicate, assign and append report an error.
    return GetPath(ArgInt32(v));
}

// A path changed point by point or as a whole; the computed path follows the change.
template <typename Change> void Edit(const RValue &ind, Change change) {
    // For a missing path the change is not called at all: no error is reported and result stays as
    // it was. Arguments read inside the change are then not read either.
    if (CPath *p = Path(ind)) change(*p);
}

const RPathPoint *PointOf(const CPath &p, const RValue &n) {
    // The index stays 64-bit until the range test is done, so a negative or huge value is refused
    // and not wrapped by the cast. With three points 0 to 2 give a point, 3 gives nullptr. The
    // pointer leads into the vector and must not be kept across an insert or erase.
    const int64_t i = ArgInt(n);
    return i >= 0 && i < int64_t(p.points.size()) ? &p.points[size_t(i)] : nullptr;
}

// The centre of the bounding rectangle of the defined points.
void Centre(const CPath &p, double &cx, double &cy) {
    // Must come before points[0] is read below; an empty path has no first point.
    if (p.points.empty()) {
        cx = cy = 0;
        return;
    }
    // The box starts at the first point and not at zero, so the origin is not drawn into it for a
    // path that lies far away.
    double l = p.points[0].x, r = l, t = p.points[0].y, b = t;
    for (const RPathPoint &pt : p.points) {
        l = std::min(l, pt.x);
        r = std::max(r, pt.x);
        t = std::min(t, pt.y);
        b = std::max(b, pt.y);
    }
    // This is the middle of the box, not the average of the points: x values 10, 20 and 60 give
    // 35, while their average is 30.
    cx = (l + r) / 2;
    cy = (t + b) / 2;
}

// Applies map to every point taken relative to the centre.
template <typename Map> void AboutCentre(CPath &p, Map map) {
    double cx, cy;
    // Found once, before a point is moved. Working it out inside the loop would let the points
    // already changed shift the centre for the rest.
    Centre(p, cx, cy);
    for (RPathPoint &pt : p.points) {
        // map gets these local offsets by reference and changes them in place. The point's speed
        // is not passed and so stays as it is.
        double x = pt.x - cx, y = pt.y - cy;
        map(x, y);
        pt.x = x + cx;
        pt.y = y + cy;
    }
}

void path_exists(QX_CALL) {
    result.SetReal(PathExists(ArgInt32(args[0])) ? 1 : 0);
}

void path_get_name(QX_CALL) {
    result.SetString(PathName(ArgInt32(args[0])));
}

// Getters give -1 for a path that does not exist.
template <typename Get> void Getter(RValue &result, const RValue &ind, Get get) {
    const CPath *p = Path(ind);
    // The -1 can also be a real value: a point with x = -1 reads the same as a missing path, so
    // scripts must use path_exists to tell them apart.
    result.SetReal(p ? get(*p) : -1.0);
}

void path_get_length(QX_CALL) {
    // The length belongs to the computed path, not to the list of defined points.
    Getter(result, args[0], [](const CPath &p) { return ComputedPath(p).length; });
}
void path_get_kind(QX_CALL) {
    Getter(result, args[0], [](const CPath &p) { return double(p.kind); });
}
void path_get_closed(QX_CALL) {
    Getter(result, args[0], [](const CPath &p) { return p.closed ? 1.0 : 0.0; });
}
void path_get_precision(QX_CALL) {
    Getter(result, args[0], [](const CPath &p) { return double(p.precision); });
}
void path_get_number(QX_CALL) {
    Getter(result, args[0], [](const CPath &p) { return double(p.points.size()); });
}

// GetPoint: outside the points, (0, 0) with speed 1.
template <typename Field> void PointGetter(RValue &result, RValue *args, Field field) {
    // Two fallbacks are nested here: a missing path gives Getter's -1, a missing point the default
    // point. Asking for point 5 of a three-point path yields x 0 and speed 1.
    Getter(result, args[0], [&](const CPath &p) {
        const RPathPoint *pt = PointOf(p, args[1]);
        return field(pt ? *pt : RPathPoint{0, 0, 1});
    });
}
void path_get_point_x(QX_CALL) {
    PointGetter(result, args, [](const RPathPoint &p) { return p.x; });
}
void path_get_point_y(QX_CALL) {
    PointGetter(result, args, [](const RPathPoint &p) { return p.y; });
}
void path_get_point_speed(QX_CALL) {
    PointGetter(result, args, [](const RPathPoint &p) { return p.speed; });
}

// Unlike PointGetter, which takes a whole point index, this reads args[1] as a real position and
// evaluates it on the computed path.
template <typename Field> void PositionGetter(RValue &result, RValue *args, Field field) {
    Getter(result, args[0],
           [&](const CPath &p) { return field(PositionAt(ComputedPath(p), ArgReal(args[1]))); });
}
void path_get_x(QX_CALL) {
    PositionGetter(result, args, [](const RComputedPoint &p) { return p.x; });
}
void path_get_y(QX_CALL) {
    PositionGetter(result, args, [](const RComputedPoint &p) { return p.y; });
}
void path_get_speed(QX_CALL) {
    PositionGetter(result, args, [](const RComputedPoint &p) { return p.speed; });
}

void path_set_kind(QX_CALL) {
    const int64_t k = ArgInt(args[1]);
    // Only 1 selects kind 1; anything else, 2 and -1 included, is stored as 0.
    Edit(args[0], [&](CPath &p) { p.kind = k == 1 ? 1 : 0; });
}
void path_set_closed(QX_CALL) {
    Edit(args[0], [&](CPath &p) { p.closed = ArgFlag(args[1]); });
}
void path_set_precision(QX_CALL) {
    // Clamped as a 64-bit value before the narrowing cast, so a huge number ends at 8 and does not
    // wrap. 12 becomes 8, -3 becomes 0.
    Edit(args[0], [&](CPath &p) { p.precision = int32_t(std::clamp<int64_t>(ArgInt(args[1]), 0, 8)); });
}

int32_t AddPath(std::unique_ptr<CPath> p) {
    auto &paths = Game().paths;
    // The name uses the count before the path is added: with 4 slots in the table the new path is
    // called __newpath4. The table takes over ownership, and its index goes back to the script.
    return paths.Add("__newpath" + std::to_string(paths.Count()), std::move(p));
}

void path_add(QX_CALL) {
    result.SetReal(AddPath(std::make_unique<CPath>()));
}

void path_duplicate(QX_CALL) {
    const CPath *p = Path(args[0]);
    if (!p) {
        ReportActionError("Trying to duplicate non-existing path.", false);
        result.SetReal(-1);
        return;
    }
    // The copy constructor takes the whole CPath, while path_assign copies four chosen fields. The
    // duplicate gets a generated name of its own from AddPath.
    result.SetReal(AddPath(std::make_unique<CPath>(*p)));
}

void path_assign(QX_CALL) {
    auto &paths = Game().paths;
    const int64_t ind = ArgInt(args[0]);
    const CPath *source = Path(args[1]);
    // The target index must lie inside the table, but its slot may be empty. With a count of 5 and
    // slot 3 deleted, assigning to 3 works and assigning to 5 is an error.
    if (!source || ind < 0 || ind >= paths.Count()) {
        ReportActionError("Error assigning a path.", false);
        return;
    }
    // The values are taken before the target is touched, so source and target may be the same
    // path.
    const CPath copy = *source;
    // An empty slot gets a fresh path first; otherwise the Get below would have nothing to
    // dereference.
    if (!paths.Exists(int32_t(ind))) paths.Set(int32_t(ind), std::make_unique<CPath>());
    CPath &slot = *paths.Get(int32_t(ind));
    // The fields are written into the path object already in the slot, so an existing pointer to
    // that path stays valid and sees the new points.
    slot.kind = copy.kind;
    slot.closed = copy.closed;
    slot.precision = copy.precision;
    slot.points = copy.points;
}

void path_append(QX_CALL) {
    CPath *p = Path(args[0]);
    const CPath *q = Path(args[1]);
    // The target is tested first, so when both paths are missing only this error is reported.
    if (!p) {
        ReportActionError("Appending to non-existing path.", false);
        return;
    }
    if (!q) {
        ReportActionError("Appending a non-existing path.", false);
        return;
    }
    const std::vector<RPathPoint> added = q->points; // a path appended to itself doubles once
    // vector::insert must not be given iterators into the vector it changes, which is what would
    // happen with p == q without the copy.
    p->points.insert(p->points.end(), added.begin(), added.end());
}

void path_delete(QX_CALL) {
    auto &paths = Game().paths;
    const int32_t ind = ArgInt32(args[0]);
    // Tested here so that a missing path is reported and Remove is not reached.
    if (!paths.Exists(ind)) {
        ReportActionError("Trying to delete non-existing path.", false);
        return;
    }
    paths.Remove(ind);
}

void path_add_point(QX_CALL) {
    Edit(args[0], [&](CPath &p) {
        p.points.push_back({ArgReal(args[1]), ArgReal(args[2]), ArgReal(args[3])});
    });
}

void path_insert_point(QX_CALL) {
    Edit(args[0], [&](CPath &p) {
        const int64_t n = ArgInt(args[1]);
        // n equal to the size is allowed and appends. With three points 0 to 3 are valid here,
        // while path_change_point and path_delete_point stop at 2.
        if (n < 0 || n > int64_t(p.points.size())) return;
        p.points.insert(p.points.begin() + n,
                        RPathPoint{ArgReal(args[2]), ArgReal(args[3]), ArgReal(args[4])});
    });
}

void path_change_point(QX_CALL) {
    Edit(args[0], [&](CPath &p) {
        const int64_t n = ArgInt(args[1]);
        // A bad index is ignored without an error; the path keeps its points and does not grow to
        // reach n.
        if (n < 0 || n >= int64_t(p.points.size())) return;
        p.points[size_t(n)] = {ArgReal(args[2]), ArgReal(args[3]), ArgReal(args[4])};
    });
}

void path_delete_point(QX_CALL) {
    Edit(args[0], [&](CPath &p) {
        const int64_t n = ArgInt(args[1]);
        if (n < 0 || n >= int64_t(p.points.size())) return;
        // The later points move down by one, so a script that deletes several by index should go
        // from the highest to the lowest.
        p.points.erase(p.points.begin() + n);
    });
}

void path_clear_points(QX_CALL) {
    // Only the points go: the path still exists and keeps its kind, closed flag and precision.
    Edit(args[0], [](CPath &p) { p.points.clear(); });
}

void path_reverse(QX_CALL) {
    // Whole points are swapped, so each speed travels with its position.
    Edit(args[0], [](CPath &p) { std::reverse(p.points.begin(), p.points.end()); });
}
void path_mirror(QX_CALL) {
    // Negating the offset keeps the bounding box in place: with x from 10 to 30 the centre is 20,
    // and 10 becomes offset -10, then 10, then x 30.
    Edit(args[0], [](CPath &p) { AboutCentre(p, [](double &x, double &) { x = -x; }); });
}
void path_flip(QX_CALL) {
    Edit(args[0], [](CPath &p) { AboutCentre(p, [](double &, double &y) { y = -y; }); });
}
void path_rotate(QX_CALL) {
    // The script's angle is in degrees. Sine and cosine are worked out once, since they are the
    // same for every point.
    const double a = ArgReal(args[1]) * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
    Edit(args[0], [&](CPath &p) {
        // Each call finds the centre anew, and a turn can move the centre of the box, so two turns
        // of 45 degrees need not equal one of 90.
        AboutCentre(p, [&](double &x, double &y) {
            // Both results are computed from the old x and y before either is overwritten. At 90
            // degrees the offset (10, 0) becomes (0, -10), which is counter-clockwise where y
            // grows downwards.
            const double nx = c * x + s * y, ny = c * y - s * x;
            x = nx;
            y = ny;
        });
    });
}
void path_scale(QX_CALL) {
    const double xs = ArgReal(args[1]), ys = ArgReal(args[2]);
    Edit(args[0], [&](CPath &p) {
        AboutCentre(p, [&](double &x, double &y) {
            // A factor of 1 changes nothing, 0 collapses the points onto the centre and a negative
            // one also mirrors them. Scaling x values 10 and 30 by 2 gives 0 and 40.
            x *= xs;
            y *= ys;
        });
    });
}
void path_shift(QX_CALL) {
    const double dx = ArgReal(args[1]), dy = ArgReal(args[2]);
    Edit(args[0], [&](CPath &p) {
        // A shift does not depend on the centre, so the points are moved directly without
        // AboutCentre.
        for (RPathPoint &pt : p.points) {
            pt.x += dx;
            pt.y += dy;
        }
    });
}

// Constructing this static object registers the functions. The number is how many arguments the
// handler reads, its highest args index plus one, so change the two together.
const FunctionRegistrar registrar([] {
    AddFunction("motion_set", motion_set, 2);
    AddFunction("motion_add", motion_add, 2);
    AddFunction("move_towards_point", move_towards_point, 3);
    AddFunction("move_random", move_random, 2);
    AddFunction("place_snapped", place_snapped, 2);
    AddFunction("move_snap", move_snap, 2);
    AddFunction("move_wrap", move_wrap, 3);
    AddFunction("move_contact", move_contact, 1);
    AddFunction("move_contact_solid", move_contact_solid, 2);
    AddFunction("move_contact_all", move_contact_all, 2);
    AddFunction("move_outside_solid", move_outside_solid, 2);
    AddFunction("move_outside_all", move_outside_all, 2);
    // move_bounce is a second script name for move_bounce_solid, as path_name is for
    // path_get_name.
    AddFunction("move_bounce", move_bounce_solid, 1);
    AddFunction("move_bounce_solid", move_bounce_solid, 1);
    AddFunction("move_bounce_all", move_bounce_all, 1);
    AddFunction("distance_to_point", distance_to_point, 2);
    AddFunction("distance_to_object", distance_to_object, 1);
    AddFunction("path_start", path_start, 4);
    AddFunction("path_end", path_end, 0);
    AddFunction("path_exists", path_exists, 1);
    AddFunction("path_get_name", path_get_name, 1);
    AddFunction("path_name", path_get_name, 1);
    AddFunction("path_get_length", path_get_length, 1);
    AddFunction("path_get_kind", path_get_kind, 1);
    AddFunction("path_get_closed", path_get_closed, 1);
    AddFunction("path_get_precision", path_get_precision, 1);
    AddFunction("path_get_number", path_get_number, 1);
    AddFunction("path_get_point_x", path_get_point_x, 2);
    AddFunction("path_get_point_y", path_get_point_y, 2);
    AddFunction("path_get_point_speed", path_get_point_speed, 2);
    AddFunction("path_get_x", path_get_x, 2);
    AddFunction("path_get_y", path_get_y, 2);
    AddFunction("path_get_speed", path_get_speed, 2);
    AddFunction("path_set_kind", path_set_kind, 2);
    AddFunction("path_set_closed", path_set_closed, 2);
    AddFunction("path_set_precision", path_set_precision, 2);
    AddFunction("path_add", path_add, 0);
    AddFunction("path_duplicate", path_duplicate, 1);
    AddFunction("path_assign", path_assign, 2);
    AddFunction("path_append", path_append, 2);
    AddFunction("path_delete", path_delete, 1);
    AddFunction("path_add_point", path_add_point, 4);
    AddFunction("path_insert_point", path_insert_point, 5);
    AddFunction("path_change_point", path_change_point, 5);
    AddFunction("path_delete_point", path_delete_point, 2);
    AddFunction("path_clear_points", path_clear_points, 1);
    AddFunction("path_reverse", path_reverse, 1);
    AddFunction("path_mirror", path_mirror, 1);
    AddFunction("path_flip", path_flip, 1);
    AddFunction("path_rotate", path_rotate, 2);
    AddFunction("path_scale", path_scale, 3);
    AddFunction("path_shift", path_shift, 3);
});

} // namespace

} // namespace qx
