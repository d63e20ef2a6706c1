// CInstance, one live thing of the current room made from an object, and the room's instance
// list with its family index (the instances of each object and of its descendants).
#pragma once
#include "code/Variable_Class.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace qx {

class CObject;

constexpr int AlarmCount = 12;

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
    int32_t bbox_left = -100000, bbox_top = -100000, bbox_right = -100000, bbox_bottom = -100000;
    bool visible = false;
    bool solid = false;
    bool persistent = false;
    int32_t object_index = 0;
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

    // A new instance with the defaults of its object (not placed in any room).
    CInstance(int32_t new_id, int32_t object_number, double at_x, double at_y);

    // Takes the object's defaults: sprite, mask, depth and the three flags.
    void SetObject(int32_t n);
    int32_t GetAlarm(int i) const { return i >= 0 && i < AlarmCount ? alarm[size_t(i)] : -1; }
    void SetAlarm(int i, int32_t v) {
        if (i >= 0 && i < AlarmCount) alarm[size_t(i)] = v;
    }
};

// Whether a is the parent, the parent's parent, ... of the object.
bool IsAncestor(int32_t object, int32_t a);

// The instances of the current room, in creation order, with the family index per object.
class CInstanceList {
public:
    const std::vector<std::unique_ptr<CInstance>> &items() const { return items_; }
    int32_t Count() const { return int32_t(items_.size()); }
    CInstance *At(int32_t i) const { return items_[size_t(i)].get(); }

    // Appends an instance with the given id and adds it to the family index.
    CInstance *Add(int32_t id, int32_t object, double x, double y);
    // A new instance with the next free id (LastInstanceId + 1); performs no event.
    CInstance *Create(int32_t object, double x, double y);
    // The instances of the object and of its descendants, in list order.
    const std::vector<CInstance *> &Family(int32_t object) const;
    // The instance with this id (deleted ones included), or nullptr; remembers the last two found.
    CInstance *Find(int32_t id);
    // Frees deleted instances and rebuilds the family index.
    void RemoveDeleted();
    void Clear();
    void RebuildIndexes();

private:
    void Index(CInstance *inst);
    std::vector<std::unique_ptr<CInstance>> items_;
    std::vector<std::vector<CInstance *>> family_;
    std::array<size_t, 2> recent_{0, 0};
};

CInstanceList &Instances();

} // namespace qx
