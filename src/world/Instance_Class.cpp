// Instances and the instance list of the current room.
#include "world/Instance_Class.h"

#include "runner/Runner_Data.h"

namespace qx {

CInstance::CInstance(int32_t new_id, int32_t object_number, double at_x, double at_y)
    : id(new_id), x(at_x), y(at_y), xstart(at_x), ystart(at_y), xprevious(at_x), yprevious(at_y) {
    alarm.fill(-1);
    SetObject(object_number);
}

void CInstance::SetObject(int32_t n) {
    object_index = n;
    object = Game().objects.Get(n);
    if (!object) return;
    sprite_index = object->sprite_index;
    mask_index = object->mask_index;
    depth = object->depth;
    solid = object->solid;
    visible = object->visible;
    persistent = object->persistent;
}

bool IsAncestor(int32_t object, int32_t a) {
    const auto &objects = Game().objects;
    // A parent chain longer than the table has a cycle; stop there.
    int32_t steps = objects.Count();
    for (const CObject *o = objects.Get(object); o && steps-- > 0; o = objects.Get(o->parent_index))
        if (o->parent_index == a) return true;
    return false;
}

CInstance *CInstanceList::Add(int32_t id, int32_t object, double x, double y) {
    items_.push_back(std::make_unique<CInstance>(id, object, x, y));
    CInstance *inst = items_.back().get();
    Index(inst);
    return inst;
}

CInstance *CInstanceList::Create(int32_t object, double x, double y) {
    int32_t id = ++Game().LastInstanceId;
    return Add(id, object, x, y);
}

void CInstanceList::Index(CInstance *inst) {
    const auto &objects = Game().objects;
    int32_t steps = objects.Count();
    for (int32_t n = inst->object_index; objects.Exists(n) && steps-- >= 0;
         n = objects.Get(n)->parent_index) {
        if (family_.size() <= size_t(n)) family_.resize(size_t(n) + 1);
        family_[size_t(n)].push_back(inst);
    }
}

const std::vector<CInstance *> &CInstanceList::Family(int32_t object) const {
    static const std::vector<CInstance *> none;
    if (object < 0 || size_t(object) >= family_.size()) return none;
    return family_[size_t(object)];
}

CInstance *CInstanceList::Find(int32_t id) {
    const size_t n = items_.size();
    for (size_t r : recent_)
        if (r < n && items_[r]->id == id) return items_[r].get();
    for (size_t i = n; i-- > 0;) {
        if (items_[i]->id == id) {
            recent_[1] = recent_[0];
            recent_[0] = i;
            return items_[i].get();
        }
    }
    return nullptr;
}

void CInstanceList::RemoveDeleted() {
    size_t before = items_.size();
    std::erase_if(items_, [](const std::unique_ptr<CInstance> &i) { return i->deleted; });
    if (items_.size() != before) RebuildIndexes();
}

void CInstanceList::Clear() {
    items_.clear();
    family_.clear();
}

void CInstanceList::RebuildIndexes() {
    family_.clear();
    for (const auto &inst : items_)
        Index(inst.get());
}

CInstanceList &Instances() {
    static CInstanceList list;
    return list;
}

} // namespace qx
