// Script functions that perform events: event_perform, event_perform_object, event_user and
// event_inherited.
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "world/Event_Context.h"
#include "world/Event_Kind.h"
#include "world/Event_Main.h"
#include "world/Object_Main.h"

namespace qx {

namespace {

// Lets scripts run events by number. Arguments are rounded to integers, then PerformEvent runs the
// event for self, or PerformEventAs runs it as a given object. event_inherited takes no arguments
// and relies on the shared EventObject, EventType and EventNumber instead.
int32_t Int(const RValue &v) {
    return RoundToInt32(ArgReal(v));
}

void event_perform(CInstance *self, CInstance *other, int, RValue &, RValue *args) {
    PerformEvent(self, other, Int(args[0]), Int(args[1]));
}

void event_perform_object(CInstance *self, CInstance *other, int, RValue &, RValue *args) {
    PerformEventAs(self, other, Int(args[0]), Int(args[1]), Int(args[2]));
}

// User events are numbered from OtherUser0 within EventOther, so argument 0 performs OtherUser0
// and argument 3 performs OtherUser0 + 3.
void event_user(CInstance *self, CInstance *other, int, RValue &, RValue *args) {
    PerformEvent(self, other, EventOther, OtherUser0 + Int(args[0]));
}

void event_inherited(CInstance *self, CInstance *other, int, RValue &, RValue *) {
    // The parent is looked up from EventObject, not from the object of self.
    const CObject *o = GetObject(EventObject);
    // Inside a time-line moment EventObject is a time line: there is nothing to inherit.
    if (EventType == TimeLineEventMarker || !o || !ObjectExists(o->parent_index)) return;
    // Type, number, self and other stay the same; only the object changes.
    PerformEventAs(self, other, o->parent_index, EventType, EventNumber);
}

const FunctionRegistrar registrar([] {
    AddFunction("event_perform", event_perform, 2);
    AddFunction("event_perform_object", event_perform_object, 3);
    AddFunction("event_user", event_user, 1);
    AddFunction("event_inherited", event_inherited, 0);
});

} // namespace

} // namespace qx
