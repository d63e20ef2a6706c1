// Action functions of motion: sprites and speeds, moves, wrapping, contact and bounces, paths and
// planned steps.
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Code_Random.h"
#include "world/Function_Action.h"
#include "world/Motion_Main.h"
#include "world/Motion_Plan.h"
#include "world/Path_Main.h"
#include "world/Room_Main.h"

#include <algorithm>
#include <string_view>

namespace qx {

namespace {

using namespace action;

// Changes the motion of self: speed, direction, position, gravity, friction and path. RelValue,
// RelX and RelY make the difference between an absolute and a relative action, so most functions
// read the argument through one of them. Values that belong together, such as speed and its
// components, are written through setters; harder moves are left to the motion, path and planning
// code. The two planned steps also give an answer for use as a question.
const Builtin instance_sprite("instance_sprite");

void action_set_sprite(QX_CALL) {
    instance_sprite(self, other, {ArgReal(args[0])});
    const double scale = ArgReal(args[1]);
    // A scale of 0 or less leaves both scales as they are; a valid one is used for both axes.
    if (scale > 0) {
        self->SetXScale(scale);
        self->SetYScale(scale);
    }
}

// The directions of the nine positions of action_move's grid; the centre (4) stops.
constexpr int CentrePosition = 4;
// The grid is read from the bottom row up, left to right: position 0 is down left (225), 2 down
// right (315), 8 up right (45). The 0 at the centre is just a filler, as action_move treats that
// position apart.
constexpr double MoveDirections[9] = {225, 270, 315, 180, 0, 0, 135, 90, 45};

// Takes nine characters, "1" for each direction allowed, and picks one of them at random.
// "100000001" moves at 225 or 45 degrees with equal chance, and "000010000" stops self.
void action_move(QX_CALL) {
    const std::string_view dirs = ArgString(args[0]);
    // The exact length matters because the characters are indexed by a random number from 0 to 8
    // below.
    if (dirs.size() != 9 || dirs.find_first_not_of("01") != std::string_view::npos) {
        ReportActionError("Wrong argument to action_move().", false);
        return;
    }
    // With no direction marked the motion stays as it was; without this return the loop below
    // would never end.
    if (dirs.find('1') == std::string_view::npos) return;
    // Set before the direction is picked, so that the centre can still override it with 0.
    self->SetSpeed(RelValue(self->speed, args[1]));
    uint32_t k;
    do
        k = RandomInteger(9);
    while (dirs[k] != '1');
    if (k == CentrePosition) {
        self->SetDirection(0);
        self->SetSpeed(0);
    } else {
        self->SetDirection(MoveDirections[k]);
    }
}

// A relative action adds the given motion to the present one as a vector instead of adding to
// speed and direction separately. AddMotion takes the speed first, the action the direction first.
void action_set_motion(QX_CALL) {
    if (ActionRelative) {
        AddMotion(*self, ArgReal(args[1]), ArgReal(args[0]));
        return;
    }
    self->SetDirection(ArgReal(args[0]));
    self->SetSpeed(ArgReal(args[1]));
}

// Goes through the setter, not the field, because speed and direction describe the same motion and
// have to follow.
void action_set_hspeed(QX_CALL) {
    self->SetHSpeed(RelValue(self->hspeed, args[0]));
}
void action_set_vspeed(QX_CALL) {
    self->SetVSpeed(RelValue(self->vspeed, args[0]));
}
// A relative action adds to the direction of the gravity as well as to its strength.
void action_set_gravity(QX_CALL) {
    self->gravity_direction = RelValue(self->gravity_direction, args[0]);
    self->gravity = RelValue(self->gravity, args[1]);
}
void action_set_friction(QX_CALL) {
    self->friction = RelValue(self->friction, args[0]);
}

// Just the point can be relative; the speed is used as given.
void action_move_point(QX_CALL) {
    MoveTowardsPoint(*self, RelX(self, args[0]), RelY(self, args[1]), ArgReal(args[2]));
}
void action_move_to(QX_CALL) {
    self->SetPosition(RelX(self, args[0]), RelY(self, args[1]));
}
void action_move_start(QX_CALL) {
    self->SetPosition(self->xstart, self->ystart);
}
void action_move_random(QX_CALL) {
    MoveRandom(*self, ArgInt32(args[0]), ArgInt32(args[1]));
}
void action_snap(QX_CALL) {
    MoveSnap(*self, ArgReal(args[0]), ArgReal(args[1]));
}

// Wraps across one axis: an instance that left the room on the side it moves towards comes in on
// the other, a sprite's size beyond the edge.
double Wrapped(double p, double speed, double room, double size) {
    // The speed test keeps an instance that has just come in from being sent back. In a room 640
    // wide with a sprite of 32, moving left at -3 gives 669, while moving right at 640 gives -32,
    // which is below 0 but not wrapped since the speed is positive. At speed 0 nothing wraps.
    if (speed < 0 && p < 0) return p + room + size;
    if (speed > 0 && p >= room) return p - (room + size);
    return p;
}

enum WrapDirection : int64_t { WrapHorizontal = 0, WrapVertical = 1, WrapBoth = 2 };

// Each axis is wrapped by its own speed and size, and both results are set in one SetPosition.
// Another direction value leaves x and y unchanged.
void action_wrap(QX_CALL) {
    const int64_t d = ArgInt(args[0]);
    const CRoom &room = CurrentRoomSettings();
    double x = self->x, y = self->y;
    if (d == WrapHorizontal || d == WrapBoth) x = Wrapped(x, self->hspeed, room.width, self->SpriteWidth());
    if (d == WrapVertical || d == WrapBoth) y = Wrapped(y, self->vspeed, room.height, self->SpriteHeight());
    self->SetPosition(x, y);
}

// Turns just the horizontal part round: a motion of (3, -2) becomes (-3, -2).
void action_reverse_xdir(QX_CALL) {
    self->SetHSpeed(-self->hspeed);
}
void action_reverse_ydir(QX_CALL) {
    self->SetVSpeed(-self->vspeed);
}

void action_move_contact(QX_CALL) {
    // The last argument is turned round on the way: 0 passes true and 1 passes false.
    MoveContact(*self, ArgReal(args[0]), ArgReal(args[1]), !ArgFlag(args[2]));
}
void action_bounce(QX_CALL) {
    // Here just the value 1 passes false as the last parameter; every other value passes true.
    MoveBounce(*self, ArgFlag(args[0]), ArgInt(args[1]) != 1);
}

void action_path(QX_CALL) {
    // The final 1 and 0 are fixed, as the action has no arguments for them.
    StartPath(self, ArgInt32(args[0]), ArgReal(args[1]), ArgInt32(args[2]), ArgFlag(args[3]), 1, 0);
}
void action_path_end(QX_CALL) {
    // An index of -1 means that self follows no path. The other path fields are not reset here.
    self->path_index = -1;
}
// The position needs the setter, while the speed below is a plain field.
void action_path_position(QX_CALL) {
    self->SetPathPosition(RelValue(self->path_position, args[0]));
}
void action_path_speed(QX_CALL) {
    self->path_speed = RelValue(self->path_speed, args[0]);
}

// The step is tried at once and its outcome becomes the answer, so asking this question can also
// move self. ObjAll makes instances of every object candidates as obstacles, and the fourth
// argument goes with it as a flag.
void action_linear_step(QX_CALL) {
    SetAnswer(result, LinearStep(*self, other, {ObjAll, ArgFlag(args[3])}, RelX(self, args[0]),
                                 RelY(self, args[1]), ArgReal(args[2])));
}
// Takes the same arguments as the linear step, but the planner tries to go round obstacles instead
// of stopping at them.
void action_potential_step(QX_CALL) {
    SetAnswer(result, PotentialStep(*self, other, {ObjAll, ArgFlag(args[3])}, RelX(self, args[0]),
                                    RelY(self, args[1]), ArgReal(args[2])));
}

// Each count must match the arguments its function reads, from args[0] to the count less one.
const FunctionRegistrar registrar([] {
    AddFunction("action_set_sprite", action_set_sprite, 2);
    AddFunction("action_move", action_move, 2);
    AddFunction("action_set_motion", action_set_motion, 2);
    AddFunction("action_set_hspeed", action_set_hspeed, 1);
    AddFunction("action_set_vspeed", action_set_vspeed, 1);
    AddFunction("action_set_gravity", action_set_gravity, 2);
    AddFunction("action_set_friction", action_set_friction, 1);
    AddFunction("action_move_point", action_move_point, 3);
    AddFunction("action_move_to", action_move_to, 2);
    AddFunction("action_move_start", action_move_start, 0);
    AddFunction("action_move_random", action_move_random, 2);
    AddFunction("action_snap", action_snap, 2);
    AddFunction("action_wrap", action_wrap, 1);
    AddFunction("action_reverse_xdir", action_reverse_xdir, 0);
    AddFunction("action_reverse_ydir", action_reverse_ydir, 0);
    AddFunction("action_move_contact", action_move_contact, 3);
    AddFunction("action_bounce", action_bounce, 2);
    AddFunction("action_path", action_path, 4);
    AddFunction("action_path_end", action_path_end, 0);
    AddFunction("action_path_position", action_path_position, 1);
    AddFunction("action_path_speed", action_path_speed, 1);
    AddFunction("action_linear_step", action_linear_step, 4);
    AddFunction("action_potential_step", action_potential_step, 4);
});

} // namespace

} // namespace qx
