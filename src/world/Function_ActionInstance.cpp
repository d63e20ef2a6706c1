// Action functions of instances: creating, changing and destroying them, their sprite settings,
// alarms and time lines, inherited events and scripts.
#include "code/Code_Error.h"
#include "code/Code_Random.h"
#include "code/Code_Script.h"
#include "world/Collision_Main.h"
#include "world/Event_Kind.h"
#include "world/Event_Main.h"
#include "world/Function_Action.h"
#include "world/Object_Main.h"

#include <cmath>

namespace qx {

namespace {

using namespace action;

// Handles the actions that create instances or change self: its object, sprite, look, alarms and
// time line. The three creating actions share Create, which makes the instance, prepares it and
// then runs its Create event. Simple changes go straight to the fields or setters of self, while
// changing object, destroying at a position and inherited events are passed to builtins. A failed
// script call is turned into an action error.
const Builtin instance_sprite("instance_sprite");
const Builtin instance_change("instance_change");
const Builtin position_destroy("position_destroy");
const Builtin event_inherited("event_inherited");

// A new instance of a valid object with its Create event; prepare runs on it before the event.
template <typename Prepare> void Create(int32_t obj, double x, double y, Prepare prepare) {
    if (!ObjectExists(obj)) {
        ReportActionError("Creating instance for non-existing object: " + std::to_string(obj), false);
        return;
    }
    CInstance *inst = Instances().Create(obj, x, y);
    // Runs before the event so that the Create event already sees the prepared values, such as
    // speed and direction, and can still change them.
    prepare(*inst);
    // The new instance is both self and other in its Create event, not the instance that created
    // it.
    PerformEvent(inst, inst, EventCreate, 0);
}

void action_create_object(QX_CALL) {
    Create(ArgInt32(args[0]), RelX(self, args[1]), RelY(self, args[2]), [](CInstance &) {});
}

void action_create_object_motion(QX_CALL) {
    // The lambda holds args by reference, which is sound because Create calls it before returning
    // and does not keep it.
    Create(ArgInt32(args[0]), RelX(self, args[1]), RelY(self, args[2]), [&](CInstance &inst) {
        inst.SetSpeed(ArgReal(args[3]));
        inst.SetDirection(ArgReal(args[4]));
    });
}

// Chooses among four objects, of which some may not exist. The choice is even over the valid
// slots, so an object named twice counts twice: with 3, 3, 5 and one missing object, object 3
// comes up two times in three.
void action_create_object_random(QX_CALL) {
    int32_t objects[4];
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        objects[i] = ArgInt32(args[i]);
        any = any || ObjectExists(objects[i]);
    }
    // Without this return the loop below would never end when none of the four exists.
    if (!any) return;
    int32_t obj;
    do
        obj = objects[RandomInteger(4)];
    while (!ObjectExists(obj));
    Create(obj, RelX(self, args[4]), RelY(self, args[5]), [](CInstance &) {});
}

void action_change_object(QX_CALL) {
    // The second argument is reduced to 1.0 or 0.0; it tells the builtin whether to perform the
    // Destroy and Create events.
    instance_change(self, other, {ArgReal(args[0]), ArgInt(args[1]) >= 1 ? 1.0 : 0.0});
}

void action_kill_object(QX_CALL) {
    DestroyInstance(self);
}

void action_kill_position(QX_CALL) {
    position_destroy(self, other, {RelX(self, args[0]), RelY(self, args[1])});
}

// A negative subimage leaves image_index alone. The index is written after the sprite has changed,
// so the value asked for is the one that stands.
void action_sprite_set(QX_CALL) {
    instance_sprite(self, other, {ArgReal(args[0])});
    const double subimage = ArgReal(args[1]);
    if (subimage >= 0) self->image_index = subimage;
    self->image_speed = ArgReal(args[2]);
}

enum Mirror : int64_t { MirrorHorizontal = 1, MirrorVertical = 2, MirrorBoth = 3 };

// Mirroring is a change of sign of the scale, so a scale of 2 mirrored both ways becomes -2 and
// -2, and one that was already negative becomes positive. Values outside the enum mirror nothing.
void action_sprite_transform(QX_CALL) {
    const int64_t mirror = ArgInt(args[3]);
    double xscale = ArgReal(args[0]), yscale = ArgReal(args[1]);
    if (mirror == MirrorHorizontal || mirror == MirrorBoth) xscale = -xscale;
    if (mirror == MirrorVertical || mirror == MirrorBoth) yscale = -yscale;
    self->SetXScale(xscale);
    self->SetYScale(yscale);
    self->SetAngle(ArgReal(args[2]));
}

void action_sprite_color(QX_CALL) {
    self->image_blend = ArgInt32(args[0]);
    self->image_alpha = ArgReal(args[1]);
}

void action_set_alarm(QX_CALL) {
    const int64_t alarm = ArgInt(args[1]);
    // An alarm number out of range is ignored without a message, and the check comes before the
    // narrowing to int.
    if (alarm < 0 || alarm >= AlarmCount) return;
    // The steps are the first argument, the alarm number the second. With 10 steps left, a
    // relative 5 gives 15; from -1 it gives 5, not 4.
    const int32_t steps = ArgInt32(args[0]), current = self->GetAlarm(int(alarm));
    // A stopped alarm (below 0) is simply set, also by a relative action.
    self->SetAlarm(int(alarm), ActionRelative && current >= 0 ? current + steps : steps);
}

// Both values replace the old ones, also in a relative action.
void action_set_timeline(QX_CALL) {
    self->timeline_index = ArgInt32(args[0]);
    self->timeline_position = double(ArgInt(args[1]));
}

// The argument is taken as a whole number, but a relative action keeps the fraction of the present
// position: 2.5 and 3 give 5.5.
void action_set_timeline_position(QX_CALL) {
    const double position = double(ArgInt(args[0]));
    self->timeline_position = ActionRelative ? self->timeline_position + position : position;
}

void action_inherited(QX_CALL) {
    event_inherited(self, other);
}

void action_execute_script(QX_CALL) {
    const int32_t script = ArgInt32(args[0]);
    // Cleared first so that an error left from earlier is not taken for one of this script.
    CodeErrorFlag = false;
    // The first argument is the script and the remaining five go to it as its own, which is why
    // the action is registered with 6. The script's return value goes to result.
    if (!CallScript(script, self, other, result, args + 1, 5) && CodeErrorFlag) {
        ReportActionError(CodeErrorMessage, false);
        // Cleared again once reported, so later code does not meet the same error.
        CodeErrorFlag = false;
    }
}

// Registers the functions with their argument counts; a changed count in one place needs the same
// change in the other.
const FunctionRegistrar registrar([] {
    AddFunction("action_create_object", action_create_object, 3);
    AddFunction("action_create_object_motion", action_create_object_motion, 5);
    AddFunction("action_create_object_random", action_create_object_random, 6);
    AddFunction("action_change_object", action_change_object, 2);
    AddFunction("action_kill_object", action_kill_object, 0);
    AddFunction("action_kill_position", action_kill_position, 2);
    AddFunction("action_sprite_set", action_sprite_set, 3);
    AddFunction("action_sprite_transform", action_sprite_transform, 4);
    AddFunction("action_sprite_color", action_sprite_color, 2);
    AddFunction("action_set_alarm", action_set_alarm, 2);
    AddFunction("action_set_timeline", action_set_timeline, 2);
    AddFunction("action_set_timeline_position", action_set_timeline_position, 1);
    AddFunction("action_inherited", action_inherited, 0);
    AddFunction("action_execute_script", action_execute_script, 6);
});

} // namespace

} // namespace qx
