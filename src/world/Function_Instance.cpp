// Script functions that create, copy, change, destroy, find, count and (de)activate instances.
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "runner/Runner_Data.h"
#include "world/Collision_Main.h"
#include "world/Event_Kind.h"
#include "world/Event_Main.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"

namespace qx {

namespace {

// Implements the script side of the instance list: making, replacing, finding and switching
// instances on and off. Searches pass a callback to ForEachMatching, which goes on while the
// callback returns true. Creation and change perform events on the instances involved, so script
// code can run in the middle of these functions. Activation works in two steps: the deactivated
// flags are set or cleared first, then UpdateActivation applies them to the list.
constexpr int32_t Self = -1, Other = -2, All = -3, Noone = -4;
// Numbers from here up name a single instance by id; smaller ones from 0 up name an object.
constexpr int32_t FirstInstanceId = 100000;

int32_t Int(const RValue &v) {
    return RoundToInt32(ArgReal(v));
}

// ChangeInstance: a new instance of obj takes over the old one's id and state; the old one is
// marked deleted.
void ChangeInstance(CInstance *inst, int32_t obj, bool perform) {
    if (!ObjectExists(obj)) {
        ReportActionError("Asking to change into non-existing object: " + std::to_string(obj), false);
        return;
    }
    // Performed before the replacement exists, so the destroy event still runs on the old instance
    // with its old object.
    if (perform) PerformEvent(inst, inst, EventDestroy, 0);
    // Created (and indexed) as an instance of obj; SetObject puts obj back after the copy.
    CInstance *changed = Instances().Create(obj, inst->x, inst->y);
    changed->CopyFrom(*inst);
    changed->SetObject(obj);
    // Set after CopyFrom, which also brings over the flags, as the resets in instance_copy show;
    // set earlier, the new instance would start out deleted.
    inst->deleted = true;
    // The create event runs on the new instance once it holds the old one's state.
    if (perform) PerformEvent(changed, changed, EventCreate, 0);
}

void instance_create(CInstance *, CInstance *, int, RValue &result, RValue *args) {
    const int32_t obj = Int(args[2]);
    if (!ObjectExists(obj)) {
        ReportActionError("Creating instance for non-existing object: " + std::to_string(obj), false);
        result.SetReal(Noone);
        return;
    }
    CInstance *inst = Instances().Create(obj, ArgReal(args[0]), ArgReal(args[1]));
    // Kept before the create event runs, so the result does not depend on what that event does to
    // the instance.
    const int32_t id = inst->id;
    PerformEvent(inst, inst, EventCreate, 0);
    result.SetReal(id);
}

void instance_copy(CInstance *self, CInstance *, int, RValue &result, RValue *args) {
    CInstance *copy = Instances().Create(self->object_index, self->x, self->y);
    const int32_t id = copy->id;
    // The copy brings along the id and flags of self. The fresh id is therefore saved before and
    // restored after, or two instances would share one id, and both flags are cleared.
    copy->CopyFrom(*self);
    copy->id = id;
    copy->deleted = false;
    copy->deactivated = false;
    if (IsTrue(ArgReal(args[0]))) PerformEvent(copy, copy, EventCreate, 0);
    result.SetReal(id);
}

void instance_destroy(CInstance *self, CInstance *, int, RValue &, RValue *) {
    DestroyInstance(self);
}

// position_change finds this function by its registered name and calls it with two arguments, so
// the name and argument order matter there too.
void instance_change(CInstance *self, CInstance *, int, RValue &, RValue *args) {
    ChangeInstance(self, Int(args[0]), IsTrue(ArgReal(args[1])));
}

void instance_sprite(CInstance *self, CInstance *, int, RValue &, RValue *args) {
    const int32_t sprite = Int(args[0]);
    // A missing sprite is reported and the instance keeps the one it has.
    if (!Game().sprites.Exists(sprite)) {
        ReportActionError("Setting instance to non-existing sprite: " + std::to_string(sprite), false);
        return;
    }
    self->SetSprite(sprite);
}

void instance_exists(CInstance *self, CInstance *other, int, RValue &result, RValue *args) {
    bool found = false;
    // The assignment makes found true and its negation returns false, so the walk stops at the
    // first match.
    ForEachMatching(self, other, Int(args[0]), [&](CInstance *) { return !(found = true); });
    result.SetReal(found ? 1 : 0);
}

void instance_number(CInstance *self, CInstance *other, int, RValue &result, RValue *args) {
    int32_t n = 0;
    ForEachMatching(self, other, Int(args[0]), [&](CInstance *) {
        ++n;
        return true;
    });
    result.SetReal(n);
}

void instance_find(CInstance *self, CInstance *other, int, RValue &result, RValue *args) {
    const int32_t obj = Int(args[0]);
    int64_t n = ArgInt(args[1]);
    result.SetReal(Noone);
    // Self and Other are refused here and leave the answer at Noone, though instance_exists and
    // instance_number accept them.
    if (obj == Self || obj == Other || n < 0) return;
    // An id matches at most one instance, so only position 0 can exist.
    if (obj >= FirstInstanceId && n != 0) return;
    ForEachMatching(self, other, obj, [&](CInstance *inst) {
        // Counts down over the matches: with n 2 the first two are passed over and the third is
        // the answer. If there are fewer, the Noone set above remains.
        if (n-- > 0) return true;
        result.SetReal(inst->id);
        return false;
    });
}

void Closest(CInstance *self, CInstance *other, RValue &result, RValue *args, bool nearest) {
    const double x = ArgReal(args[0]), y = ArgReal(args[1]);
    const int32_t obj = Int(args[2]);
    result.SetReal(Noone);
    // Just objects and All can be searched; Self, Other, Noone and single ids give Noone.
    if (obj < 0 && obj != All) return;
    if (obj >= FirstInstanceId) return;
    // Distances are compared squared, so 1e10 limits the nearest search to instances less than
    // 100000 away. Starting at -1 lets the furthest search accept a distance of 0.
    double best = nearest ? 1e10 : -1;
    ForEachMatching(self, other, obj, [&](CInstance *inst) {
        const double d = (inst->x - x) * (inst->x - x) + (inst->y - y) * (inst->y - y);
        // The comparison is strict, so among equally distant instances the first one visited is
        // kept.
        if (nearest ? d < best : d > best) {
            best = d;
            result.SetReal(inst->id);
        }
        return true;
    });
}

void instance_nearest(CInstance *self, CInstance *other, int, RValue &result, RValue *args) {
    Closest(self, other, result, args, true);
}

void instance_furthest(CInstance *self, CInstance *other, int, RValue &result, RValue *args) {
    Closest(self, other, result, args, false);
}

// Touching edges count as meeting: with left 100 and width 50, an instance whose bbox_left is 150
// still meets the region.
bool Meets(const CInstance &i, double left, double top, double width, double height) {
    return i.bbox_right >= left && i.bbox_left <= left + width && i.bbox_bottom >= top &&
           i.bbox_top <= top + height;
}

// Only marks the instances; the caller has to run UpdateActivation afterwards.
void Deactivate(CInstance *self, CInstance *other, int32_t obj) {
    ForEachMatching(self, other, obj, [](CInstance *inst) {
        inst->deactivated = true;
        return true;
    });
}

void instance_deactivate_all(CInstance *self, CInstance *, int, RValue &, RValue *args) {
    CInstanceList &list = Instances();
    for (int32_t i = 0; i < list.Count(); ++i)
        list.At(i)->deactivated = true;
    // The caller is marked along with the rest and unmarked before UpdateActivation, so it stays
    // active.
    if (IsTrue(ArgReal(args[0]))) self->deactivated = false;
    list.UpdateActivation();
}

void instance_deactivate_object(CInstance *self, CInstance *other, int, RValue &, RValue *args) {
    Deactivate(self, other, Int(args[0]));
    Instances().UpdateActivation();
}

void instance_deactivate_region(CInstance *self, CInstance *, int, RValue &, RValue *args) {
    CInstanceList &list = Instances();
    const bool inside = IsTrue(ArgReal(args[4]));
    for (int32_t i = 0; i < list.Count(); ++i) {
        CInstance *inst = list.At(i);
        // Comparing with inside serves both cases: true takes the instances that meet the region,
        // false those that do not.
        if (Meets(*inst, ArgReal(args[0]), ArgReal(args[1]), ArgReal(args[2]), ArgReal(args[3])) == inside)
            inst->deactivated = true;
    }
    if (IsTrue(ArgReal(args[5]))) self->deactivated = false;
    list.UpdateActivation();
}

void instance_activate_all(CInstance *, CInstance *, int, RValue &, RValue *) {
    CInstanceList &list = Instances();
    // Only flags change during the loop; UpdateActivation follows once the walk over Deactivated()
    // is over.
    for (const auto &inst : list.Deactivated())
        inst->deactivated = false;
    list.UpdateActivation();
}

void instance_activate_object(CInstance *self, CInstance *other, int, RValue &, RValue *args) {
    CInstanceList &list = Instances();
    const int32_t obj = Int(args[0]);
    for (const auto &owned : list.Deactivated()) {
        CInstance *inst = owned.get();
        // The object argument is matched by hand over the deactivated instances. An object also
        // matches instances of its descendants, and Noone fits no branch, so it activates nothing.
        bool match = false;
        if (obj == Self)
            match = inst == self;
        else if (obj == Other)
            match = inst == other;
        else if (obj == All)
            match = true;
        else if (obj >= FirstInstanceId)
            match = inst->id == obj;
        else if (obj >= 0)
            match = inst->object_index == obj || IsAncestor(inst->object_index, obj);
        if (match) inst->deactivated = false;
    }
    list.UpdateActivation();
}

// Takes the same region arguments as instance_deactivate_region but has no flag for the caller,
// hence 5 arguments instead of 6.
void instance_activate_region(CInstance *, CInstance *, int, RValue &, RValue *args) {
    CInstanceList &list = Instances();
    const bool inside = IsTrue(ArgReal(args[4]));
    for (const auto &inst : list.Deactivated())
        if (Meets(*inst, ArgReal(args[0]), ArgReal(args[1]), ArgReal(args[2]), ArgReal(args[3])) == inside)
            inst->deactivated = false;
    list.UpdateActivation();
}

const FunctionRegistrar registrar([] {
    AddFunction("instance_create", instance_create, 3);
    AddFunction("instance_copy", instance_copy, 1);
    AddFunction("instance_destroy", instance_destroy, 0);
    AddFunction("instance_change", instance_change, 2);
    AddFunction("instance_sprite", instance_sprite, 1);
    AddFunction("instance_exists", instance_exists, 1);
    AddFunction("instance_number", instance_number, 1);
    AddFunction("instance_find", instance_find, 2);
    AddFunction("instance_nearest", instance_nearest, 3);
    AddFunction("instance_furthest", instance_furthest, 3);
    AddFunction("instance_deactivate_all", instance_deactivate_all, 1);
    AddFunction("instance_deactivate_object", instance_deactivate_object, 1);
    AddFunction("instance_deactivate_region", instance_deactivate_region, 6);
    AddFunction("instance_activate_all", instance_activate_all, 0);
    AddFunction("instance_activate_object", instance_activate_object, 1);
    AddFunction("instance_activate_region", instance_activate_region, 5);
});

} // namespace

} // namespace qx
