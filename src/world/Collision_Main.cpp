// Shape tests of instances, place and point searches, and the collision phase of the step.
#include "world/Collision_Main.h"

#include "graphics/Sprite_Class.h"
#include "runner/Runner_Data.h"
#include "world/Event_Kind.h"
#include "world/Event_Main.h"
#include "world/Object_Main.h"
#include "world/Path_Main.h"
#include "world/Run_Main.h"

#include <algorithm>
#include <cmath>

namespace qx {

namespace {

int32_t Nearest(double v) {
    return RoundToInt32(v);
}

// The sprite an instance collides with: its mask, or its sprite when it has no mask.
const CSprite *CollisionSprite(const CInstance &inst) {
    // A negative mask_index means no mask. The result can be null, which Testable checks before
    // the shape tests go on.
    return Game().sprites.Get(inst.mask_index >= 0 ? inst.mask_index : inst.sprite_index);
}

// An image_index of 2.9 gives frame 2. NaN and infinities give 0, and the clamp keeps the
// conversion within int32. The number is not wrapped to the sprite's frame count here.
int32_t Frame(const CInstance &inst) {
    const double f = std::floor(inst.image_index);
    return std::isfinite(f) ? int32_t(std::clamp(f, -2147483648.0, 2147483647.0)) : 0;
}

// An instance that can take part in a shape test at all.
bool Testable(const CInstance &inst) {
    return !inst.deleted && CollisionSprite(inst) != nullptr;
}

// The precise part of a test is needed: asked for, and the collision sprite is precise.
bool NeedsMask(const CInstance &inst, bool prec) {
    return prec && inst.precise;
}

// What the sprite's mask tests need to know of an instance: the bounding box as stored, the
// position rounded, scale and angle as they are.
struct Placed {
    const CSprite *sprite;
    int32_t frame;
    int32_t box[4];
    double x, y;
    double sx, sy, a;
};

Placed Place(const CInstance &inst) {
    return {CollisionSprite(inst),
            Frame(inst),
            {inst.bbox_left, inst.bbox_top, inst.bbox_right, inst.bbox_bottom},
            double(Nearest(inst.x)),
            double(Nearest(inst.y)),
            inst.image_xscale,
            inst.image_yscale,
            inst.image_angle};
}

// A rectangle normalised and rounded: left, top, right, bottom.
void Rect(double x1, double y1, double x2, double y2, int32_t r[4]) {
    // The corners may come in any order: (10, 20) and (4, 2) give 4, 2, 10, 20.
    r[0] = Nearest(std::min(x1, x2));
    r[1] = Nearest(std::min(y1, y2));
    r[2] = Nearest(std::max(x1, x2));
    r[3] = Nearest(std::max(y1, y2));
}

// Both edges belong to the box, so touching counts: a box ending at column 15 meets a rectangle
// starting at 15.
bool BoxMeetsRect(const CInstance &inst, const int32_t r[4]) {
    return inst.bbox_left <= r[2] && inst.bbox_right >= r[0] && inst.bbox_top <= r[3] &&
           inst.bbox_bottom >= r[1];
}

// Runs a place test: the instance moved to (x, y) for the test and put back afterwards.
template <typename Test> auto AtPlace(CInstance &inst, double x, double y, Test test) {
    // The tests read the bounding box, so the move goes through SetPosition instead of writing x
    // and y. The result is taken before the instance moves back.
    const double ox = inst.x, oy = inst.y;
    inst.SetPosition(x, y);
    auto found = test();
    inst.SetPosition(ox, oy);
    return found;
}

// Returns the first instance in list order that meets inst where it now stands. The instance
// itself is in the list too, but MeetsInstance rejects it.
CInstance *FirstMeeting(CInstance &inst, bool solid_only) {
    CInstanceList &list = Instances();
    for (int32_t i = 0; i < list.Count(); ++i) {
        CInstance *o = list.At(i);
        if (solid_only && !o->solid) continue;
        if (MeetsInstance(inst, *o, true)) return o;
    }
    return nullptr;
}

// Puts both instances back where they were at the start of the step.
void PutBack(CInstance &a, CInstance &b) {
    // The path position goes back along with x and y, so that the PathStep in CollisionEvents
    // starts again from where this step began.
    for (CInstance *i : {&a, &b}) {
        i->SetPosition(i->xprevious, i->yprevious);
        i->SetPathPosition(i->path_positionprevious);
    }
}

} // namespace

// Like the other shape tests it goes from cheap to costly: the bounding box first, the mask only
// when the box is hit and precision is wanted.
bool ContainsPoint(const CInstance &inst, bool prec, double x, double y) {
    if (!Testable(inst)) return false;
    const int32_t px = Nearest(x), py = Nearest(y);
    if (px < inst.bbox_left || px > inst.bbox_right || py < inst.bbox_top || py > inst.bbox_bottom)
        return false;
    if (!NeedsMask(inst, prec)) return true;
    const Placed p = Place(inst);
    // A sprite without images has no mask to hit, so the precise test fails where the box test
    // alone would succeed.
    if (p.sprite->images.empty()) return false;
    return p.sprite->PointInMask(p.frame, p.x, p.y, p.sx, p.sy, p.a, px, py);
}

bool MeetsRectangle(const CInstance &inst, bool prec, double x1, double y1, double x2, double y2) {
    if (!Testable(inst)) return false;
    int32_t r[4];
    Rect(x1, y1, x2, y2, r);
    if (!BoxMeetsRect(inst, r)) return false;
    if (!NeedsMask(inst, prec)) return true;
    const Placed p = Place(inst);
    if (p.sprite->images.empty()) return false;
    return p.sprite->RectangleInMask(p.frame, p.box, p.x, p.y, p.sx, p.sy, p.a, r);
}

bool MeetsEllipse(const CInstance &inst, bool prec, double x1, double y1, double x2, double y2) {
    if (!Testable(inst)) return false;
    int32_t r[4];
    Rect(x1, y1, x2, y2, r);
    if (!BoxMeetsRect(inst, r)) return false;
    // Without width or height a radius is 0 and the formula below would divide by it.
    const bool flat = r[0] == r[2] || r[1] == r[3];
    if (!flat) {
        const double cx = (r[0] + r[2]) / 2.0, cy = (r[1] + r[3]) / 2.0;
        const double rx = (r[2] - r[0]) / 2.0, ry = (r[3] - r[1]) / 2.0;
        auto inside = [&](double px, double py) {
            return (px - cx) * (px - cx) / (rx * rx) + (py - cy) * (py - cy) / (ry * ry) <= 1;
        };
        // With the bounds already overlapping, the box meets the ellipse when the centre lies in
        // its columns or rows, or a corner lies inside. For the ellipse from (0, 0) to (20, 10), a
        // box ending at corner (2, 1) gives 0.64 + 0.64 = 1.28 and misses; at (4, 2) the sum is
        // 0.72 and it meets.
        const bool meets = (cx >= inst.bbox_left && cx <= inst.bbox_right) ||
                           (cy >= inst.bbox_top && cy <= inst.bbox_bottom) ||
                           inside(inst.bbox_left, inst.bbox_top) || inside(inst.bbox_right, inst.bbox_top) ||
                           inside(inst.bbox_left, inst.bbox_bottom) ||
                           inside(inst.bbox_right, inst.bbox_bottom);
        if (!meets) return false;
    }
    if (!NeedsMask(inst, prec)) return true;
    const Placed p = Place(inst);
    if (p.sprite->images.empty()) return false;
    // An ellipse without width or height is the line it lies on.
    if (flat) return p.sprite->RectangleInMask(p.frame, p.box, p.x, p.y, p.sx, p.sy, p.a, r);
    return p.sprite->EllipseInMask(p.frame, p.box, p.x, p.y, p.sx, p.sy, p.a, r);
}

bool MeetsLine(const CInstance &inst, bool prec, double x1, double y1, double x2, double y2) {
    if (!Testable(inst)) return false;
    double ax = Nearest(x1), ay = Nearest(y1), bx = Nearest(x2), by = Nearest(y2);
    int32_t r[4];
    Rect(ax, ay, bx, by, r);
    if (!BoxMeetsRect(inst, r)) return false;
    // Ordering the ends from left to right lets the clipping treat ax as the left end and bx as
    // the right one.
    if (ax > bx) std::swap(ax, bx), std::swap(ay, by);
    // Clip the line to the box's columns; a vertical line lies within them already.
    if (ax < inst.bbox_left) {
        // The divisor cannot be 0: the bounds overlap, so bx is at or beyond the box's left edge
        // while ax is before it. For the line (0, 0) to (20, 10) and a left edge of 10, the end
        // moves to (10, 5).
        ay += (inst.bbox_left - ax) * (by - ay) / (bx - ax);
        ax = inst.bbox_left;
    }
    if (bx > inst.bbox_right) {
        by = ay + (inst.bbox_right - ax) * (by - ay) / (bx - ax);
        bx = inst.bbox_right;
    }
    // Both ends now lie in the box's columns, so the line misses only when both are above or both
    // below. With ends on different sides it has to cross.
    if (ay < inst.bbox_top && by < inst.bbox_top) return false;
    if (ay > inst.bbox_bottom && by > inst.bbox_bottom) return false;
    if (!NeedsMask(inst, prec)) return true;
    const Placed p = Place(inst);
    if (p.sprite->images.empty()) return false;
    return p.sprite->LineInMask(p.frame, p.box, p.x, p.y, p.sx, p.sy, p.a, ax, ay, bx, by);
}

bool MeetsInstance(const CInstance &inst, const CInstance &other, bool prec) {
    // An instance would overlap itself at any place, so it never counts as its own partner.
    if (&inst == &other || !Testable(inst) || !Testable(other)) return false;
    if (inst.bbox_left > other.bbox_right || inst.bbox_right < other.bbox_left ||
        inst.bbox_top > other.bbox_bottom || inst.bbox_bottom < other.bbox_top)
        return false;
    // One precise instance of the two is enough to make the masks decide.
    if (!prec || (!inst.precise && !other.precise)) return true;
    const Placed a = Place(inst), b = Place(other);
    return a.sprite->MasksOverlap(a.frame, a.box, a.x, a.y, a.sx, a.sy, a.a, *b.sprite, b.frame, b.box, b.x,
                                  b.y, b.sx, b.sy, b.a);
}

// Solid instances alone block here; PlaceEmpty counts every instance.
bool PlaceFree(CInstance &inst, double x, double y) {
    return AtPlace(inst, x, y, [&] { return FirstMeeting(inst, true); }) == nullptr;
}

bool PlaceEmpty(CInstance &inst, double x, double y) {
    return AtPlace(inst, x, y, [&] { return FirstMeeting(inst, false); }) == nullptr;
}

// A quick rejection before moving step by step: one box is drawn around all candidates and
// compared with the direction. False means that inst can meet none of them by moving that way;
// true only means that it may.
bool CanMeetAlong(const CInstance &inst, double dx, double dy, bool solid_only) {
    if (!Testable(inst)) return false;
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    CInstanceList &list = Instances();
    for (int32_t i = 0; i < list.Count(); ++i) {
        const CInstance *o = list.At(i);
        if (o == &inst || (solid_only && !o->solid) || !Testable(*o)) continue;
        left = std::min<int64_t>(left, o->bbox_left);
        top = std::min<int64_t>(top, o->bbox_top);
        right = std::max<int64_t>(right, o->bbox_right);
        bottom = std::max<int64_t>(bottom, o->bbox_bottom);
    }
    // Without a candidate the limits keep their starting extremes, with left above right.
    if (left > right) return false; // nothing to meet
    // If the common box ends at 100 and inst starts at 120, moving right or not at all in x never
    // brings them together. One such axis is enough.
    const bool beyond_x = (inst.bbox_left > right && dx >= 0) || (inst.bbox_right < left && dx <= 0);
    const bool beyond_y = (inst.bbox_top > bottom && dy >= 0) || (inst.bbox_bottom < top && dy <= 0);
    return !beyond_x && !beyond_y;
}

CInstance *PlaceMeeting(CInstance &inst, CInstance *self, CInstance *other, int32_t obj, double x, double y) {
    return AtPlace(inst, x, y, [&] {
        CInstance *found = nullptr;
        ForEachMatching(self, other, obj, [&](CInstance *o) {
            // Tested while inst stands at (x, y). The visitor returns true only as long as nothing
            // has been found.
            if (MeetsInstance(inst, *o, true)) found = o;
            return found == nullptr;
        });
        return found;
    });
}

CInstance *InstanceAtPoint(CInstance *self, CInstance *other, int32_t obj, double x, double y) {
    CInstance *found = nullptr;
    ForEachMatching(self, other, obj, [&](CInstance *o) {
        if (ContainsPoint(*o, true, x, y)) found = o;
        return found == nullptr;
    });
    return found;
}

void CollisionEvents() {
    // A copy: the events may rebuild the pairs (object_event_add).
    const std::vector<std::pair<int32_t, int32_t>> pairs = CollisionPairs();
    CInstanceList &list = Instances();
    for (const auto &[a, b] : pairs) {
        // The counts are taken beforehand, so instances that events add at the end of a list wait
        // for a later pass.
        const size_t count_a = list.ObjectIndex(a).size();
        for (size_t ia = 0; ia < count_a; ++ia) {
            // Events may also shorten or rebuild the list, so its size and element are fetched
            // anew and no reference is kept.
            if (ia >= list.ObjectIndex(a).size()) break;
            CInstance *i = list.ObjectIndex(a)[ia];
            if (i->deleted) continue;
            const size_t count_b = list.ObjectIndex(b).size();
            for (size_t jb = 0; jb < count_b; ++jb) {
                if (jb >= list.ObjectIndex(b).size()) break;
                CInstance *j = list.ObjectIndex(b)[jb];
                // Also covers deletion by an earlier event: a deleted i or j is not testable and
                // meets nothing.
                if (!MeetsInstance(*i, *j, true)) continue;
                // When either one is solid, both return to the start of the step before the events
                // run, so the events see them apart from the overlap of this step's move.
                if (i->solid || j->solid) PutBack(*i, *j);
                // Both sides get their event, i first. The instances' own object_index is used,
                // read again for the second one because the first event may have changed it.
                if (FindEvent(i->object_index, EventCollision, j->object_index))
                    PerformEvent(i, j, EventCollision, j->object_index);
                if (FindEvent(j->object_index, EventCollision, i->object_index))
                    PerformEvent(j, i, EventCollision, i->object_index);
                // Asked again because the events may have changed solid. Both then repeat their
                // move with the speeds they now have: from 90 with hspeed 10 an instance goes to
                // 100, or stays at 90 if its event set hspeed to 0.
                if (i->solid || j->solid) {
                    for (CInstance *k : {i, j}) {
                        PathStep(k);
                        k->SetPosition(k->x + k->hspeed, k->y + k->vspeed);
                    }
                    // If the repeated move ends in an overlap again, the whole step is undone for
                    // both.
                    if (MeetsInstance(*i, *j, true)) PutBack(*i, *j);
                }
            }
        }
    }
}

namespace {
// The value itself does not matter: initialising it runs the function that installs the hook
// during static initialisation.
const bool installed = [] {
    Hooks().collision_events = CollisionEvents;
    return true;
}();
} // namespace

} // namespace qx
