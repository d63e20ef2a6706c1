// The object table, event lookup with inheritance, and the event object lists.
#include "world/Object_Main.h"

#include "runner/Runner_Data.h"
#include "world/Event_Kind.h"
#include "world/Event_Main.h"

#include <array>

namespace qx {

namespace {

// Per event type, the highest event number the main loop dispatches (-1: none).
constexpr std::array<int, EventTypeCount> LastNumber = {0, 0, 12, 2, -1, 128, 61, 50, 0, 128, 128};

// BuildEventObjects fills both tables and the main loop reads them: lists[type][number] holds
// object numbers, and a pair (a, b) means that a has a collision event that applies to b.
struct EventLists {
    std::array<std::vector<std::vector<int32_t>>, EventTypeCount> lists;
    std::vector<std::pair<int32_t, int32_t>> pairs;
};

// A function-local static is constructed on first use, so the lists do not depend on the order in
// which source files are initialised.
EventLists &Lists() {
    static EventLists lists;
    return lists;
}

} // namespace

bool ObjectExists(int32_t n) {
    return Game().objects.Exists(n);
}

CObject *GetObject(int32_t n) {
    return Game().objects.Get(n);
}

int32_t ObjectCountForWalk() {
    return Game().objects.Count();
}

std::string ObjectName(int32_t n) {
    return ObjectExists(n) ? Game().objects.Name(n) : std::string("<undefined>");
}

int32_t FindObjectByName(const std::string &name) {
    return Game().objects.Find(name);
}

// The count is taken before the object is added, so a table with 5 entries gets "__newobject5".
int32_t AddObject() {
    auto &objects = Game().objects;
    const int32_t n = objects.Count();
    return objects.Add("__newobject" + std::to_string(n), std::make_unique<CObject>());
}

bool DeleteObject(int32_t n) {
    auto &objects = Game().objects;
    if (!objects.Exists(n)) return false;
    // Instances drop their references before the table gives up the record, so none still points
    // at it when it is finally freed.
    ForgetObjectInRooms(n);
    // Its events may be running: the record lives until no event runs.
    RetireLater(std::shared_ptr<CObject>(objects.Take(n)));
    return true;
}

// A slot without actions counts as no event. GetOrAddEvent can create such slots, and treating
// them as absent lets a parent's event show through.
const CEvent *OwnEvent(const CObject &object, int type, int number) {
    const CEvent *e = object.GetEvent(type, number);
    return e && !e->actions.empty() ? e : nullptr;
}

CEvent *GetOrAddEvent(CObject &object, int type, int number) {
    if (type < 0 || type >= EventTypeCount || number < 0) return nullptr;
    return &object.SetEvent(type, number);
}

namespace {
// The walk goes nearest first and stops at the first hit, so an object's own event hides its
// parent's. found_on is written on a hit and left untouched otherwise.
const CEvent *FindOnChain(int32_t object, int type, int number, int32_t *found_on) {
    const CEvent *found = nullptr;
    WalkParents(object, [&](int32_t n) {
        found = OwnEvent(*GetObject(n), type, number);
        if (found && found_on) *found_on = n;
        return found != nullptr;
    });
    return found;
}
} // namespace

// The exact other object is tried along the whole parent chain before that object's ancestors are.
// With object 3 (parent 2) against 7 (parent 6), the order is 3/7, 2/7, 3/6, 2/6, so an inherited
// event for 7 wins over an own event for 6.
const CEvent *FindEvent(int32_t object, int type, int number, int32_t *found_on) {
    if (const CEvent *e = FindOnChain(object, type, number, found_on)) return e;
    if (type != 4 || !ObjectExists(number)) return nullptr;
    // A collision event with an ancestor of the other object also serves its descendants.
    const CEvent *found = nullptr;
    // The walk starts at the other object itself, which the search above has already tried, so its
    // first visit is skipped.
    bool first = true;
    WalkParents(number, [&](int32_t ancestor) {
        if (first) {
            first = false;
            return false;
        }
        found = FindOnChain(object, 4, ancestor, found_on);
        return found != nullptr;
    });
    return found;
}

// True for an event of the type under whatever number, own or inherited. BuildEventObjects uses it
// as a cheap test before trying each possible collision partner.
bool HasEventType(int32_t object, int type) {
    if (type < 0 || type >= EventTypeCount) return false;
    bool has = false;
    WalkParents(object, [&](int32_t n) {
        const CObject &o = *GetObject(n);
        for (size_t i = 0; i < o.events[size_t(type)].size() && !has; ++i)
            has = OwnEvent(o, type, int(i)) != nullptr;
        return has;
    });
    return has;
}

bool IsAncestor(int32_t object, int32_t a) {
    bool found = false;
    // Each visited object's parent is compared, so in a loop an object is its own ancestor.
    WalkParents(object, [&](int32_t n) { return found = GetObject(n)->parent_index == a; });
    return found;
}

void BuildEventObjects() {
    EventLists &l = Lists();
    const int32_t count = Game().objects.Count();
    for (int type = 0; type < EventTypeCount; ++type) {
        auto &per_number = l.lists[size_t(type)];
        // One list per number from 0 up to the last: 12 gives 13 lists, and -1 gives none.
        // Collisions fall under the latter and go into the pairs instead.
        per_number.assign(size_t(LastNumber[size_t(type)] + 1), {});
        for (int number = 0; number <= LastNumber[size_t(type)]; ++number)
            for (int32_t j = 0; j < count; ++j)
                if (ObjectExists(j) && FindEvent(j, type, number)) per_number[size_t(number)].push_back(j);
    }
    l.pairs.clear();
    // Pairs have a direction: (1, 2) says that 1 reacts to 2, and (2, 1) is listed separately if 2
    // also reacts to 1.
    for (int32_t a = 0; a < count; ++a) {
        if (!ObjectExists(a) || !HasEventType(a, EventCollision)) continue;
        for (int32_t b = 0; b < count; ++b)
            if (FindEvent(a, EventCollision, b)) l.pairs.emplace_back(a, b);
    }
}

// Numbers outside the table share one static empty list, so the returned reference is valid for
// them too. The next BuildEventObjects replaces the lists, so a reference should not be kept
// across it.
const std::vector<int32_t> &EventObjects(int type, int number) {
    static const std::vector<int32_t> none;
    if (type < 0 || type >= EventTypeCount) return none;
    const auto &per_number = Lists().lists[size_t(type)];
    return number >= 0 && size_t(number) < per_number.size() ? per_number[size_t(number)] : none;
}

const std::vector<std::pair<int32_t, int32_t>> &CollisionPairs() {
    return Lists().pairs;
}

int LastDispatchedNumber(int type) {
    return type >= 0 && type < EventTypeCount ? LastNumber[size_t(type)] : -1;
}

} // namespace qx
