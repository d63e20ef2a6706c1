// Friction, gravity and the moves of the motion functions.
#include "world/Motion_Main.h"

#include "code/Code_Random.h"
#include "runner/Runner_Data.h"
#include "world/Collision_Main.h"
#include "world/Instance_Class.h"
#include "world/Room_Main.h"
#include "world/Run_Main.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qx {

namespace {

// The step count used when the caller gives a maximum distance of 0 or less.
constexpr int32_t DefaultSteps = 1000;
constexpr double NoDistance = 1000000;

double Radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

// Rounded to the nearest integer, ties to even.
double RoundEven(double v) {
    // nearbyint follows the current rounding mode, so ties go to even only while that mode is the
    // default: 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(v);
}

bool Open(CInstance &inst, double x, double y, bool solid_only) {
    return solid_only ? PlaceFree(inst, x, y) : PlaceEmpty(inst, x, y);
}

int32_t Steps(double maxdist) {
    // The cap is applied before the cast because a double beyond the int32_t range cannot be
    // converted. A NaN fails the comparison and takes the default, and 0.4 rounds to no steps at
    // all.
    return maxdist > 0 ? int32_t(std::min(RoundEven(maxdist), 2147483647.0)) : DefaultSteps;
}

} // namespace

void AddMotion(CInstance &inst, double speed, double dir) {
    const double h = inst.hspeed + std::cos(Radians(dir)) * speed;
    // The sine is subtracted because y grows downwards: direction 90 with speed 2 lowers vspeed by
    // 2.
    const double v = inst.vspeed - std::sin(Radians(dir)) * speed;
    // Both components first, then one recomputation of speed and direction.
    inst.SetHSpeed(h);
    inst.SetVSpeed(v);
}

void ApplyFrictionAndGravity(CInstance *inst) {
    if (inst->friction != 0) {
        const double speed = inst->speed;
        // The speed may be negative, so friction is applied against its sign: -3 with friction 1
        // becomes -2.
        const double s = speed > 0 ? speed - inst->friction : speed + inst->friction;
        // A change of sign means friction was larger than the speed left: 0.3 with friction 0.5
        // gives -0.2, so the instance stops. A speed of exactly 0 is left alone, otherwise
        // friction would set a resting instance moving.
        if ((speed > 0 && s < 0) || (speed < 0 && s > 0))
            inst->SetSpeed(0);
        else if (speed != 0)
            inst->SetSpeed(s);
    }
    // Gravity comes after friction, so the motion it adds in this step is not reduced by friction
    // until the next.
    if (inst->gravity != 0) AddMotion(*inst, inst->gravity, inst->gravity_direction);
}

// Walks in steps of length 1 and tests each place before moving there, so the instance ends on the
// last open place before contact. It does not move if its starting place is already taken.
void MoveContact(CInstance &inst, double dir, double maxdist, bool solid_only) {
    if (!std::isfinite(dir) || !Open(inst, inst.x, inst.y, solid_only)) return;
    const double dx = std::cos(Radians(dir)), dy = -std::sin(Radians(dir));
    const int32_t n = Steps(maxdist);
    for (int32_t i = 0; i < n; ++i) {
        // Once nothing further along the line can be met, the rest of the move is one jump, so a huge
        // maximum distance costs no more than the way to the last instance.
        if (i % 64 == 0 && !CanMeetAlong(inst, dx, dy, solid_only)) {
            // The steps not yet taken: with n = 1000 and nothing left to meet at i = 64, the jump
            // is 936 long.
            const double rest = double(n - i);
            inst.SetPosition(inst.x + dx * rest, inst.y + dy * rest);
            return;
        }
        const double nx = inst.x + dx, ny = inst.y + dy;
        if (!Open(inst, nx, ny, solid_only)) return;
        inst.SetPosition(nx, ny);
    }
}

// The reverse of MoveContact: the current place is tested before each step, so an instance already
// clear stays put. One still blocked after n steps is left where it got to.
void MoveOutside(CInstance &inst, double dir, double maxdist, bool solid_only) {
    if (!std::isfinite(dir)) return;
    const double dx = std::cos(Radians(dir)), dy = -std::sin(Radians(dir));
    const int32_t n = Steps(maxdist);
    for (int32_t i = 0; i < n && !Open(inst, inst.x, inst.y, solid_only); ++i)
        inst.SetPosition(inst.x + dx, inst.y + dy);
}

void MoveBounce(CInstance &inst, bool advanced, bool solid_only) {
    bool collided = false;
    if (!Open(inst, inst.x, inst.y, solid_only)) {
        // Going back to the previous position first means the tests below probe from there and not
        // from inside the obstacle.
        inst.SetPosition(inst.xprevious, inst.yprevious);
        collided = true;
    }
    if (advanced) {
        // The scan works in steps of ten degrees around the rounded direction: 47 becomes 50.
        const double m = 10 * RoundEven(inst.direction / 10);
        const double speed = inst.speed;
        auto scan = [&](double sign) {
            for (int k = 1; k <= 35; ++k) {
                const double a = m + sign * 10 * k;
                if (Open(inst, inst.x + std::cos(Radians(a)) * speed, inst.y - std::sin(Radians(a)) * speed,
                         solid_only))
                    return a;
                collided = true;
            }
            // None of the 35 directions on this side was open, so the last one tried stands in.
            return m + sign * 350;
        };
        const double a = scan(-1), b = scan(1);
        // The middle of a and b is taken as the direction into the surface, and the motion is
        // mirrored about it: m = 0, a = -50 and b = 110 give a middle of 30 and a new direction of
        // 240. Without the collided check, open neighbours at m - 10 and m + 10 would turn the
        // instance right round.
        if (collided) inst.SetDirection(a + b + 180 - m);
        return;
    }
    // Each axis is probed alone, so only the component that is blocked gets reversed.
    const bool h = Open(inst, inst.x + inst.hspeed, inst.y, solid_only);
    const bool v = Open(inst, inst.x, inst.y + inst.vspeed, solid_only);
    if (h && v) return;
    if (!h) inst.SetHSpeed(-inst.hspeed);
    if (!v) inst.SetVSpeed(-inst.vspeed);
}

void MoveRandom(CInstance &inst, int32_t hsnap, int32_t vsnap) {
    const CRoom &room = CurrentRoomSettings();
    double xl = 0, xh = room.width, yl = 0, yh = room.height;
    if (Game().sprites.Exists(inst.sprite_index) || Game().sprites.Exists(inst.mask_index)) {
        // The limits keep the bounding box inside the room: in a room 640 wide, a box reaching 16
        // left and 15 right of x gives 16 to 625.
        xl = RoundEven(inst.x - inst.bbox_left);
        xh = RoundEven(room.width - (inst.bbox_right - inst.x));
        yl = RoundEven(inst.y - inst.bbox_top);
        yh = RoundEven(room.height - (inst.bbox_bottom - inst.y));
    }
    auto draw = [](double low, double high, int32_t snap) {
        // A box larger than the room makes high less than low; the span is then 0. The upper bound
        // keeps the cast within uint32_t.
        const double span = std::clamp(high - low, 0.0, 4294967295.0);
        double v = low + RandomInteger(uint32_t(span));
        if (snap > 0) v = snap * std::floor(v / snap);
        return v;
    };
    // After 100 taken places the instance stays where it was.
    for (int t = 0; t < 100; ++t) {
        const double x = draw(xl, xh, hsnap);
        const double y = draw(yl, yh, vsnap);
        if (PlaceFree(inst, x, y)) {
            inst.SetPosition(x, y);
            return;
        }
    }
}

void MoveSnap(CInstance &inst, double hsnap, double vsnap) {
    double x = inst.x, y = inst.y;
    // A snap of 0 or less leaves that axis alone. With 32, 40 goes to 32 and 48, a tie at 1.5,
    // goes to 64.
    if (hsnap > 0) x = hsnap * RoundEven(x / hsnap);
    if (vsnap > 0) y = vsnap * RoundEven(y / vsnap);
    inst.SetPosition(x, y);
}

void MoveWrap(CInstance &inst, bool hor, bool vert, double margin) {
    const CRoom &room = CurrentRoomSettings();
    double x = inst.x, y = inst.y;
    if (hor) {
        // The shift is the room plus both margins: with width 640 and margin 16, -20 becomes 652,
        // just inside the far margin.
        if (x < -margin)
            x += room.width + 2 * margin;
        else if (x > room.width + margin)
            x -= room.width + 2 * margin;
    }
    if (vert) {
        if (y < -margin)
            y += room.height + 2 * margin;
        else if (y > room.height + margin)
            y -= room.height + 2 * margin;
    }
    inst.SetPosition(x, y);
}

void MoveTowardsPoint(CInstance &inst, double x, double y, double speed) {
    // The offset to the point serves as a temporary speed that fixes the direction; SetSpeed must
    // come last to replace its length.
    inst.SetHSpeed(x - inst.x);
    inst.SetVSpeed(y - inst.y);
    inst.SetSpeed(speed);
}

bool PlaceSnapped(const CInstance &inst, double hsnap, double vsnap) {
    auto on_grid = [](double v, double snap) {
        if (!(snap > 0)) return true;
        const double r = v - snap * std::round(v / snap);
        // The tolerance absorbs rounding errors: 63.9995 counts as on a grid of 32.
        return std::fabs(r) <= 0.001;
    };
    return on_grid(inst.x, hsnap) && on_grid(inst.y, vsnap);
}

double DistanceToPoint(const CInstance &inst, double x, double y) {
    // Each axis counts only the part beyond the box, 0 between its edges; 3 to the right and 4
    // below gives 5.
    const double dx = x > inst.bbox_right ? x - inst.bbox_right : x < inst.bbox_left ? x - inst.bbox_left : 0;
    const double dy = y > inst.bbox_bottom ? y - inst.bbox_bottom : y < inst.bbox_top ? y - inst.bbox_top : 0;
    return std::sqrt(dx * dx + dy * dy);
}

double BoxDistance(const CInstance &inst, const CInstance &other) {
    double dx = 0, dy = 0;
    if (inst.bbox_right < other.bbox_left)
        dx = other.bbox_left - inst.bbox_right;
    else if (other.bbox_right < inst.bbox_left)
        dx = other.bbox_right - inst.bbox_left;
    if (inst.bbox_bottom < other.bbox_top)
        dy = other.bbox_top - inst.bbox_bottom;
    else if (other.bbox_bottom < inst.bbox_top)
        dy = other.bbox_bottom - inst.bbox_top;
    return std::sqrt(dx * dx + dy * dy);
}

double DistanceToObject(CInstance &inst, CInstance *other, int32_t obj) {
    double best = NoDistance;
    ForEachMatching(nullptr, other, obj, [&](CInstance *o) {
        // The instance itself is skipped, as its distance of 0 would always win.
        if (o != &inst) best = std::min(best, BoxDistance(inst, *o));
        return true;
    });
    return best;
}

namespace {
// The variable exists for its initialiser, which sets the hook during static initialisation.
const bool installed = [] {
    Hooks().friction_and_gravity = ApplyFrictionAndGravity;
    return true;
}();
} // namespace

} // namespace qx
