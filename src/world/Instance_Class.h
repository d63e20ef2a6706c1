// CInstance, one live thing of the current room made from an object, with the setters that keep its
// derived fields consistent; and CInstanceList, a room's instances: the active list, the
// deactivated list, the object index and the family index.
#pragma once
#include "code/Variable_Class.h"

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qx {

class CObject;

constexpr int AlarmCount = 12;
// Bounding-box edges of an instance without a collision sprite.
constexpr int32_t NoBoundingBox = -100000;

class CInstance {
public:
    int32_t id = 0;
    int32_t sprite_index = 0;
    double image_index = 0;
    double image_speed = 1;
    double image_xscale = 1;
    double image_yscale = 1;
    double image_angle = 0;
    double image_alpha = 1;
    int32_t image_blend = 16777215;
    int32_t mask_index = 0;
    double depth = 0;
    bool precise = false;
    double x = 0, y = 0;
    double xstart = 0, ystart = 0;
    double xprevious = 0, yprevious = 0;
    double direction = 0;
    double speed = 0;
    double friction = 0;
    double gravity_direction = 270;
    double gravity = 0;
    double hspeed = 0, vspeed = 0;
    int32_t bbox_left = NoBoundingBox, bbox_top = NoBoundingBox, bbox_right = NoBoundingBox,
            bbox_bottom = NoBoundingBox;
    bool visible = false;
    bool solid = false;
    bool persistent = false;
    int32_t object_index = 0;
    // The object record; cleared on the instances of an object that is deleted while they live.
    const CObject *object = nullptr;
    std::array<int32_t, AlarmCount> alarm;
    CVariableList variables;
    bool deleted = false;
    bool deactivated = false;
    int32_t path_index = -1;
    double path_position = 0;
    double path_positionprevious = 0;
    double path_speed = 0;
    double path_scale = 1;
    double path_orientation = 0;
    int32_t path_endaction = 0;
    double path_xorigin = 0, path_yorigin = 0;
    int32_t timeline_index = -1;
    double timeline_position = 0;
    double timeline_speed = 1;
    std::string creation_code;
    // Its Destroy event is running: a second destroy (from that event or the code it calls) is
    // ignored, so a Destroy event that destroys its own instance does not recurse without end.
    bool destroying = false;

    // A new instance with the defaults of its object (not placed in any room).
    CInstance(int32_t new_id, int32_t object_number, double at_x, double at_y);

    // Takes the object's defaults: sprite, mask, depth and the three flags.
    void SetObject(int32_t n);
    void SetSprite(int32_t n);
    void SetMask(int32_t n);
    void SetXScale(double v);
    void SetYScale(double v);
    void SetAngle(double v);
    void SetPosition(double new_x, double new_y);
    void SetHSpeed(double v);
    void SetVSpeed(double v);
    void SetSpeed(double v);
    void SetDirection(double v);
    int32_t GetAlarm(int i) const { return i >= 0 && i < AlarmCount ? alarm[size_t(i)] : -1; }
    void SetAlarm(int i, int32_t v) {
        if (i >= 0 && i < AlarmCount) alarm[size_t(i)] = v;
    }
    void SetPathPosition(double v);
    void SetPathPositionPrevious(double v);
    // Every field, the variables (a deep copy) and the creation code of the source.
    void CopyFrom(const CInstance &source);
    void ComputeBoundingBox();

    // Values derived from the sprite.
    int32_t ImageNumber() const;
    double SpriteWidth() const;
    double SpriteHeight() const;
    double SpriteXOffset() const;
    double SpriteYOffset() const;

private:
    void VelocityFromComponents();
    void ComponentsFromVelocity();
};

// A value within 0.0001 of an integer becomes that integer.
double Snap(double v);

// The instances of one room.
class CInstanceList {
public:
    const std::vector<std::unique_ptr<CInstance>> &items() const { return items_; }
    int32_t Count() const { return int32_t(items_.size()); }
    CInstance *At(int32_t i) const { return items_[size_t(i)].get(); }
    const std::vector<std::unique_ptr<CInstance>> &Deactivated() const { return deactivated_; }

    // Appends an instance with the given id and adds it to both indexes.
    CInstance *Add(int32_t id, int32_t object, double x, double y);
    // CreateInstance: a new instance with the next free id (LastInstanceId + 1); performs no event.
    CInstance *Create(int32_t object, double x, double y);
    // The active instances whose object is exactly this one, in index order.
    const std::vector<CInstance *> &ObjectIndex(int32_t object) const { return object_.Get(object); }
    // The active instances of the object and of its descendants, in index order.
    const std::vector<CInstance *> &Family(int32_t object) const { return family_.Get(object); }
    // The active instance with this id, a live one before a deleted one, or nullptr; remembers the
    // positions of the last two found.
    CInstance *Find(int32_t id);
    // Frees deleted instances, keeping the order, and rebuilds the indexes when any was removed.
    void RemoveDeleted();
    // Moves instances between the active and the deactivated list by their deactivated flags.
    void UpdateActivation();
    void Clear();
    // Takes both lists whole (a loaded room) and rebuilds the indexes.
    void Restore(std::vector<std::unique_ptr<CInstance>> active,
                 std::vector<std::unique_ptr<CInstance>> deactivated);
    void RebuildIndexes();
    // Puts the list in drawing order: descending depth, equal depths in their list order. A list
    // already in that order costs one pass. The object indexes keep their order.
    void SortByDepth();

private:
    // Instance lists by object number. The objects the object table holds contiguously (the
    // game's own, and those made before any was deleted) have theirs in a deque: growing it keeps
    // every reference to an object's list valid, also those held by a loop while the events it
    // performs add objects. Objects made after one was deleted have theirs in a map, whose entries
    // go with their objects, so a game that makes and deletes objects without end holds lists
    // only for the objects that exist.
    class PerObject {
    public:
        const std::vector<CInstance *> &Get(int32_t object) const {
            if (size_t(object) < dense_.size()) return dense_[size_t(object)];
            if (sparse_.empty()) return None();
            const auto it = sparse_.find(object);
            return it == sparse_.end() ? None() : it->second;
        }
        std::vector<CInstance *> &Slot(int32_t object);
        // Empties every list, keeping the storage of objects that still exist.
        void Empty();
        void Clear();

    private:
        static const std::vector<CInstance *> &None() {
            static const std::vector<CInstance *> none;
            return none;
        }
        std::deque<std::vector<CInstance *>> dense_;
        std::unordered_map<int32_t, std::vector<CInstance *>> sparse_;
    };
    void Index(CInstance *inst);
    std::vector<std::unique_ptr<CInstance>> items_;
    std::vector<std::unique_ptr<CInstance>> deactivated_;
    PerObject object_;
    PerObject family_;
    std::array<size_t, 2> recent_{0, 0};
};

// Counts the changes of any list's indexes and of the current list (never 0). A deleted flag
// changes no index: a reader that caches an instance by this version checks the flag on use
// (the flag is only cleared on an instance just created, which changed the version).
extern uint64_t InstanceIndexVersion;

// The instances of the current room (a list of its own while no room is live).
extern CInstanceList *CurrentInstanceList;
inline CInstanceList &Instances() {
    return *CurrentInstanceList;
}
// Makes a room's list the current one; nullptr returns to the list of no room.
void SetCurrentInstanceList(CInstanceList *list);

} // namespace qx
