// Script functions of collisions: free, empty and meeting places, instances at points and places,
// the collision shape searches, and destroying or changing the instances at a point.
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "world/Collision_Main.h"
#include "world/Event_Main.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"

#include <vector>

namespace qx {

namespace {

// Answers script questions about what an instance would hit at a place, what lies at a point and
// what a shape touches. The place functions test the caller's own shape at another position, the
// position functions test a point, and the collision_ functions wrap a shape test in a lambda for
// Search. Answers are 1 or 0, or an instance id that Found replaces with ObjNoone when there is no
// hit. Destroying and changing first gather their targets with AtPoint and then act on that list.
void Found(RValue &result, const CInstance *inst) {
    result.SetReal(inst ? inst->id : ObjNoone);
}

// The place functions dereference self, so they need a calling instance.
void place_free(QX_CALL) {
    result.SetReal(PlaceFree(*self, ArgReal(args[0]), ArgReal(args[1])) ? 1 : 0);
}

void place_empty(QX_CALL) {
    result.SetReal(PlaceEmpty(*self, ArgReal(args[0]), ArgReal(args[1])) ? 1 : 0);
}

// The caller and other are passed along with the object argument here, whereas instance_place
// passes null for both. Keep that difference if the two are ever merged.
void place_meeting(QX_CALL) {
    result.SetReal(
        PlaceMeeting(*self, self, other, ArgInt32(args[2]), ArgReal(args[0]), ArgReal(args[1])) ? 1 : 0);
}

void instance_place(QX_CALL) {
    Found(result,
          PlaceMeeting(*self, nullptr, nullptr, ArgInt32(args[2]), ArgReal(args[0]), ArgReal(args[1])));
}

// The answer is inverted: a hit on any instance gives 0, and no hit gives 1.
void position_empty(QX_CALL) {
    result.SetReal(InstanceAtPoint(nullptr, nullptr, ObjAll, ArgReal(args[0]), ArgReal(args[1])) ? 0 : 1);
}

void position_meeting(QX_CALL) {
    result.SetReal(InstanceAtPoint(self, other, ArgInt32(args[2]), ArgReal(args[0]), ArgReal(args[1])) ? 1
                                                                                                       : 0);
}

void instance_position(QX_CALL) {
    Found(result, InstanceAtPoint(nullptr, nullptr, ArgInt32(args[2]), ArgReal(args[0]), ArgReal(args[1])));
}

// The instances whose shape contains the point, taken before any of them is changed.
std::vector<CInstance *> AtPoint(double x, double y) {
    std::vector<CInstance *> found;
    ForEachMatching(nullptr, nullptr, ObjAll, [&](CInstance *inst) {
        // The second argument is fixed to true here, while the collision_ functions take it from
        // the script as prec.
        if (ContainsPoint(*inst, true, x, y)) found.push_back(inst);
        // Returning true keeps the walk going, so later instances at the point are gathered too.
        return true;
    });
    return found;
}

// Destruction runs over the gathered list and not inside ForEachMatching, so the walk is finished
// before the first instance is destroyed.
void position_destroy(QX_CALL) {
    for (CInstance *inst : AtPoint(ArgReal(args[0]), ArgReal(args[1])))
        DestroyInstance(inst);
}

void position_change(QX_CALL) {
    const int32_t obj = ArgInt32(args[2]);
    // Checked once up front, so a bad object gives one error instead of one for each instance at
    // the point.
    if (!ObjectExists(obj)) {
        ReportActionError("Asking to change into non-existing object: " + std::to_string(obj), false);
        return;
    }
    // Each instance changes as instance_change changes the instance calling it.
    const int id = FindFunction("instance_change");
    // When no function of that name is registered, nothing is changed and nothing is reported.
    if (id < 0) return;
    const FunctionHandler change = GetFunction(id).handler;
    // The handler gets an array of the full argument size, of which the first two entries are
    // filled; this agrees with the count of 2 passed in the call below.
    RValue change_args[MaxFunctionArguments];
    change_args[0] = RValue(double(obj));
    change_args[1] = RValue(ArgFlag(args[3]) ? 1.0 : 0.0);
    for (CInstance *inst : AtPoint(ArgReal(args[0]), ArgReal(args[1]))) {
        if (inst->deleted) continue; // changed already by an event of an earlier change
        RValue ignored;
        // The instance is passed as both self and other, and instance_change acts on self. The
        // result slot is required by the handler's signature but is not read.
        change(inst, inst, 2, ignored, change_args);
    }
}

// The first instance matching obj (never the caller with notme) that the shape meets.
template <typename Meets> void Search(RValue &result, CInstance *self, int32_t obj, bool notme, Meets meets) {
    CInstance *found = nullptr;
    ForEachMatching(nullptr, nullptr, obj, [&](CInstance *inst) {
        // The notme test comes first, so the shape test is not run for an excluded caller.
        if (!(notme && inst == self) && meets(*inst)) found = inst;
        // Returning false ends the walk, so the first hit stays the answer and later instances are
        // not tested.
        return found == nullptr;
    });
    Found(result, found);
}

// The arguments are read once before the walk. The lambda may capture them by reference because
// Search is done with it before this function returns.
void collision_point(QX_CALL) {
    const double x = ArgReal(args[0]), y = ArgReal(args[1]);
    const bool prec = ArgFlag(args[3]);
    Search(result, self, ArgInt32(args[2]), ArgFlag(args[4]),
           [&](const CInstance &i) { return ContainsPoint(i, prec, x, y); });
}

void collision_rectangle(QX_CALL) {
    const double x1 = ArgReal(args[0]), y1 = ArgReal(args[1]), x2 = ArgReal(args[2]), y2 = ArgReal(args[3]);
    const bool prec = ArgFlag(args[5]);
    Search(result, self, ArgInt32(args[4]), ArgFlag(args[6]),
           [&](const CInstance &i) { return MeetsRectangle(i, prec, x1, y1, x2, y2); });
}

// The circle is tested as an ellipse given by its bounding box: centre 50, 40 with radius 10
// becomes the corners 40, 30 and 60, 50.
void collision_circle(QX_CALL) {
    const double xc = ArgReal(args[0]), yc = ArgReal(args[1]), r = ArgReal(args[2]);
    const bool prec = ArgFlag(args[4]);
    Search(result, self, ArgInt32(args[3]), ArgFlag(args[5]),
           [&](const CInstance &i) { return MeetsEllipse(i, prec, xc - r, yc - r, xc + r, yc + r); });
}

// The four coordinates are corners of the box around the ellipse, not a centre and radii.
void collision_ellipse(QX_CALL) {
    const double x1 = ArgReal(args[0]), y1 = ArgReal(args[1]), x2 = ArgReal(args[2]), y2 = ArgReal(args[3]);
    const bool prec = ArgFlag(args[5]);
    Search(result, self, ArgInt32(args[4]), ArgFlag(args[6]),
           [&](const CInstance &i) { return MeetsEllipse(i, prec, x1, y1, x2, y2); });
}

void collision_line(QX_CALL) {
    const double x1 = ArgReal(args[0]), y1 = ArgReal(args[1]), x2 = ArgReal(args[2]), y2 = ArgReal(args[3]);
    const bool prec = ArgFlag(args[5]);
    Search(result, self, ArgInt32(args[4]), ArgFlag(args[6]),
           [&](const CInstance &i) { return MeetsLine(i, prec, x1, y1, x2, y2); });
}

// In the collision_ functions the last three arguments are the object, the precise flag and the
// notme flag. Their positions shift with the number of coordinates, hence 5, 6 or 7 arguments.
const FunctionRegistrar registrar([] {
    AddFunction("place_free", place_free, 2);
    AddFunction("place_empty", place_empty, 2);
    AddFunction("place_meeting", place_meeting, 3);
    AddFunction("instance_place", instance_place, 3);
    AddFunction("position_empty", position_empty, 2);
    AddFunction("position_meeting", position_meeting, 3);
    AddFunction("instance_position", instance_position, 3);
    AddFunction("position_destroy", position_destroy, 2);
    AddFunction("position_change", position_change, 4);
    AddFunction("collision_point", collision_point, 5);
    AddFunction("collision_rectangle", collision_rectangle, 7);
    AddFunction("collision_circle", collision_circle, 6);
    AddFunction("collision_ellipse", collision_ellipse, 7);
    AddFunction("collision_line", collision_line, 7);
});

} // namespace

} // namespace qx
