// The object table: lookups, adding and deleting objects, event lookup with parent inheritance,
// and the event object lists that tell the main loop which objects react to which event.
#pragma once
#include "world/Object_Class.h"

#include <string>
#include <utility>
#include <vector>

namespace qx {

bool ObjectExists(int32_t n);
CObject *GetObject(int32_t n);
std::string ObjectName(int32_t n);
int32_t FindObjectByName(const std::string &name);
int32_t AddObject();
bool DeleteObject(int32_t n);

// The event of (type, number) when it exists and holds at least one action, else nullptr.
const CEvent *OwnEvent(const CObject &object, int type, int number);
// The event slot of (type, number), grown as needed; nullptr for a type outside 0 to 10 or a
// negative number.
CEvent *GetOrAddEvent(CObject &object, int type, int number);

// Calls visit(n) for the object and each valid ancestor, nearest first, until it returns true.
// A parent chain that loops back on itself is walked once round: the walk stops at the first
// object it has already visited (and, for chains longer than it remembers, after as many
// objects as the table holds).
template <typename Visit> void WalkParents(int32_t object, Visit visit);

// The event with inheritance (and, for collisions, inheritance on the other object's side);
// found_on is the object whose record holds it.
const CEvent *FindEvent(int32_t object, int type, int number, int32_t *found_on = nullptr);
bool HasEventType(int32_t object, int type);
// Whether a is the parent, the parent's parent, and so on, of the object.
bool IsAncestor(int32_t object, int32_t a);

// Builds the event object lists and the collision pairs.
void BuildEventObjects();
// The ascending object numbers that have (type, number), own or inherited; empty outside the
// covered numbers.
const std::vector<int32_t> &EventObjects(int type, int number);
const std::vector<std::pair<int32_t, int32_t>> &CollisionPairs();
// The highest event number the main loop dispatches for a type (-1: none).
int LastDispatchedNumber(int type);

// The number of entries of the object table (the bound of a parent walk).
int32_t ObjectCountForWalk();

// The instances of a deleted object lose their object reference; the room subsystem provides this.
void ForgetObjectInRooms(int32_t n);

template <typename Visit> void WalkParents(int32_t object, Visit visit) {
    // Chains are short: the objects seen so far are kept on the stack and searched.
    constexpr int Kept = 32;
    int32_t seen[Kept];
    int count = 0;
    const int32_t limit = ObjectCountForWalk();
    for (int32_t steps = 0; steps < limit && GetObject(object); ++steps) {
        for (int i = 0; i < count && i < Kept; ++i)
            if (seen[i] == object) return;
        if (count < Kept) seen[count] = object;
        ++count;
        if (visit(object)) return;
        object = GetObject(object)->parent_index;
    }
}

} // namespace qx
