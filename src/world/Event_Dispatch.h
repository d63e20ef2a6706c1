// Performing one event on the instances of the objects that have it, as the step's phases do: the
// objects of the event's list in ascending order, each object's instances in its object index,
// deleted ones skipped, each instance both self and other.
#pragma once
#include "world/Event_Context.h"
#include "world/Event_Main.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"

#include <cstdint>
#include <vector>

namespace qx {

// The objects of an event list with the number of instances each has when a phase starts:
// instances created during the phase are not visited in it, whatever their object.
struct PhaseTurns {
    std::vector<int32_t> objects;
    std::vector<size_t> counts;
    PhaseTurns(int type, int number) : objects(EventObjects(type, number)) {
        // A copy: the events may rebuild the lists (object_event_add).
        counts.reserve(objects.size());
        for (int32_t object : objects)
            counts.push_back(Instances().ObjectIndex(object).size());
    }
};

// Performs (type, number) on every instance, not deleted, of each object that has it and that
// passes the test; stops as soon as a room change, restart, load or end is pending.
template <typename Test> void DispatchWhere(int type, int number, Test test) {
    if (EventObjects(type, number).empty()) return;
    const PhaseTurns turns(type, number);
    for (size_t t = 0; t < turns.objects.size(); ++t) {
        const int32_t object = turns.objects[t];
        int32_t found_on = -1;
        const CEvent *event = FindEvent(object, type, number, &found_on);
        if (!event) continue;
        for (size_t i = 0; i < turns.counts[t]; ++i) {
            // Deactivation rebuilds the index: positions beyond its new end hold no instance.
            const auto &index = Instances().ObjectIndex(object);
            if (i >= index.size()) break;
            CInstance *inst = index[i];
            if (!inst->deleted && test(inst)) PerformFoundEvent(inst, inst, *event, found_on, type, number);
            if (NewRoom != -1) return;
        }
    }
}

inline void Dispatch(int type, int number) {
    DispatchWhere(type, number, [](const CInstance *) { return true; });
}

} // namespace qx
