// Collisions: an instance's shape (its bounding box and, for precise sprites, the mask of its
// current image) tested against points, rectangles, ellipses, lines and other instances; the place
// and point searches built on them; and the collision phase of the step with its solid rule.
#pragma once
#include "code/Code_Main.h"
#include "world/Instance_Class.h"

#include <cstdint>

namespace qx {

constexpr int32_t FirstInstanceIdNumber = 100000;

// Shape tests; each is false for a deleted instance and for one without a collision sprite.
// Coordinates are rounded (ties to even) before they meet the bounding box.
bool ContainsPoint(const CInstance &inst, bool prec, double x, double y);
bool MeetsRectangle(const CInstance &inst, bool prec, double x1, double y1, double x2, double y2);
// The ellipse inscribed in the rectangle.
bool MeetsEllipse(const CInstance &inst, bool prec, double x1, double y1, double x2, double y2);
bool MeetsLine(const CInstance &inst, bool prec, double x1, double y1, double x2, double y2);
// False when other is the same instance or either is deleted.
bool MeetsInstance(const CInstance &inst, const CInstance &other, bool prec);

// The caller moved to (x, y), tested against the room's instances and put back.
bool PlaceFree(CInstance &inst, double x, double y);  // no solid instance meets it there
bool PlaceEmpty(CInstance &inst, double x, double y); // no instance meets it there
// Whether a move of the caller from where it is, one (dx, dy) after another without end, can still
// meet an instance (a solid one when solid_only): false once its box lies beyond the boxes of all
// the others on a side it moves away from or along.
bool CanMeetAlong(const CInstance &inst, double dx, double dy, bool solid_only);
// The first instance matching obj that meets the caller at (x, y), or nullptr. self and other
// match the instances given.
CInstance *PlaceMeeting(CInstance &inst, CInstance *self, CInstance *other, int32_t obj, double x, double y);
// The first instance matching obj whose shape contains the point (precise), or nullptr.
CInstance *InstanceAtPoint(CInstance *self, CInstance *other, int32_t obj, double x, double y);

// The collision phase of the step: the collision events of every pair of colliding instances,
// with instances that meet a solid one put back where they were.
void CollisionEvents();

// Calls visit(instance) for every active, not deleted instance an object-or-instance argument
// names, in list order for all, family order for an object, until visit returns false. self and
// other name the instances given (nullptr: nothing).
template <typename Visit> void ForEachMatching(CInstance *self, CInstance *other, int32_t obj, Visit visit) {
    CInstanceList &list = Instances();
    if (obj == ObjSelf || obj == ObjOther) {
        CInstance *inst = obj == ObjSelf ? self : other;
        if (inst && !inst->deleted && !inst->deactivated) visit(inst);
    } else if (obj == ObjAll) {
        const int32_t count = list.Count();
        for (int32_t i = 0; i < count && i < list.Count(); ++i)
            if (!list.At(i)->deleted && !visit(list.At(i))) return;
    } else if (obj >= FirstInstanceIdNumber) {
        CInstance *inst = list.Find(obj);
        if (inst && !inst->deleted) visit(inst);
    } else if (obj >= 0) {
        const size_t count = list.Family(obj).size();
        for (size_t i = 0; i < count; ++i) {
            const auto &family = list.Family(obj);
            if (i >= family.size()) return;
            if (!family[i]->deleted && !visit(family[i])) return;
        }
    }
}

} // namespace qx
