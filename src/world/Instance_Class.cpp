// Instances, their setters and bounding box, and the instance lists and indexes of a room.
#include "world/Instance_Class.h"

#include "runner/Runner_Data.h"
#include "world/Object_Main.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qx {

namespace {

int32_t Nearest(double v) {
    return RoundToInt32(v);
}

// An instance without a sprite (-1, common) needs no look at the game's data.
const CSprite *Sprite(int32_t n) {
    return n < 0 ? nullptr : Game().sprites.Get(n);
}

double Radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

} // namespace

// Strips the residue of the trigonometry, so components that should be zero are exactly zero and
// pass tests such as hspeed != 0. 2.99995 becomes 3, while 2.9998 stays as it is.
double Snap(double v) {
    const double r = std::round(v);
    return std::fabs(v - r) < 0.0001 ? r : v;
}

CInstance::CInstance(int32_t new_id, int32_t object_number, double at_x, double at_y)
    : id(new_id), x(at_x), y(at_y), xstart(at_x), ystart(at_y), xprevious(at_x), yprevious(at_y) {
    // The array has no initializer of its own, so it must be filled here.
    alarm.fill(-1);
    SetObject(object_number);
    // SetObject returns before computing a box when the object is not found; this call covers that
    // case.
    ComputeBoundingBox();
}

// Only the instance changes here, not the list that holds it: the indexes file it under the old
// object until RebuildIndexes runs.
void CInstance::SetObject(int32_t n) {
    object_index = n;
    object = GetObject(n);
    if (!object) return;
    SetSprite(object->sprite_index);
    mask_index = object->mask_index;
    depth = object->depth;
    solid = object->solid;
    visible = object->visible;
    persistent = object->persistent;
    // SetSprite computed the box with the previous mask, so it is computed again now that
    // mask_index is set.
    ComputeBoundingBox();
}

void CInstance::SetSprite(int32_t n) {
    sprite_index = n;
    const CSprite *s = Sprite(n);
    const double images = s ? double(s->images.size()) : 0.0;
    // With 4 images, 3.7 is kept and 4.0 goes back to 0. The negated test also resets a NaN, which
    // fails every comparison.
    if (!(std::floor(image_index) < images)) image_index = 0;
    ComputeBoundingBox();
}

void CInstance::SetMask(int32_t n) {
    mask_index = n;
    ComputeBoundingBox();
}

void CInstance::SetXScale(double v) {
    image_xscale = v;
    ComputeBoundingBox();
}

void CInstance::SetYScale(double v) {
    image_yscale = v;
    ComputeBoundingBox();
}

void CInstance::SetAngle(double v) {
    image_angle = v;
    ComputeBoundingBox();
}

void CInstance::SetPosition(double new_x, double new_y) {
    if (new_x == x && new_y == y) return;
    x = new_x;
    y = new_y;
    ComputeBoundingBox();
}

// Screen y grows downward while angles grow counterclockwise, so the angle of atan2 is negated and
// brought into range: hspeed 3 and vspeed 4 give a = 53.13, direction 306.87 and speed 5. Without
// horizontal motion the direction is picked exactly, 0 when standing still.
void CInstance::VelocityFromComponents() {
    double d;
    if (hspeed != 0) {
        const double a = std::atan2(vspeed, hspeed) * 180.0 / std::numbers::pi;
        d = a > 0 ? 360 - a : -a;
    } else {
        d = vspeed > 0 ? 270 : vspeed == 0 ? 0 : 90;
    }
    d = Snap(d);
    // Snapping can produce 360 itself, from 359.99999 for example; this folds it to 0.
    direction = d - 360 * std::floor(d / 360);
    speed = Snap(std::sqrt(hspeed * hspeed + vspeed * vspeed));
}

void CInstance::ComponentsFromVelocity() {
    hspeed = Snap(std::cos(Radians(direction)) * speed);
    vspeed = Snap(-std::sin(Radians(direction)) * speed);
}

void CInstance::SetHSpeed(double v) {
    // An unchanged value must not reach the recomputation: at speed 0 with direction 90, setting
    // hspeed to 0 again would turn the direction to 0.
    if (v == hspeed) return;
    hspeed = v;
    VelocityFromComponents();
}

void CInstance::SetVSpeed(double v) {
    if (v == vspeed) return;
    vspeed = v;
    VelocityFromComponents();
}

// Only the components are recomputed, so the direction survives a speed of 0 and a later speed
// resumes the same heading.
void CInstance::SetSpeed(double v) {
    if (v == speed) return;
    speed = v;
    ComponentsFromVelocity();
}

void CInstance::SetDirection(double v) {
    if (v == direction) return;
    // Wraps into one turn: -90 becomes 270 and 450 becomes 90.
    direction = v - 360 * std::floor(v / 360);
    ComponentsFromVelocity();
}

void CInstance::SetPathPosition(double v) {
    // clamp would let a NaN through, so it is replaced first.
    path_position = std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0);
}

void CInstance::SetPathPositionPrevious(double v) {
    path_positionprevious = std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0);
}

// The id, object_index and deleted flag are copied too, but no index is updated. If a listed
// instance changes object this way, its list needs RebuildIndexes.
void CInstance::CopyFrom(const CInstance &source) {
    if (this == &source) return;
    *this = source;
    // A copy is never caught in the middle of the source's Destroy event.
    destroying = false;
}

void CInstance::ComputeBoundingBox() {
    // A mask takes precedence over the sprite; a negative mask_index means the sprite itself is
    // used.
    const int32_t n = mask_index >= 0 ? mask_index : sprite_index;
    const CSprite *s = Sprite(n);
    if (!s) {
        bbox_left = bbox_top = bbox_right = bbox_bottom = NoBoundingBox;
        precise = false;
        return;
    }
    const double l = s->bbox_left, t = s->bbox_top, r = s->bbox_right, b = s->bbox_bottom;
    const double ox = s->xoffset, oy = s->yoffset;
    // Edges are taken relative to the origin, scaled, then rotated. The smallest and largest of
    // each product are summed separately, which gives the extremes over all four corners and also
    // handles negative scales. A box 0..9 by 0..4 with origin 0, at (100, 100) and turned 90
    // degrees, becomes 100..104 by 91..100.
    if (image_angle != 0) {
        const double b1 = (std::min(l, r) - ox) * image_xscale, b2 = (std::max(l, r) - ox) * image_xscale;
        const double f1 = (std::min(t, b) - oy) * image_yscale, f2 = (std::max(t, b) - oy) * image_yscale;
        const double c = std::cos(Radians(image_angle)), sn = std::sin(Radians(image_angle));
        bbox_left = Nearest(std::min(c * b1, c * b2) + x + std::min(sn * f1, sn * f2));
        bbox_right = Nearest(std::max(c * b1, c * b2) + x + std::max(sn * f1, sn * f2));
        bbox_top = Nearest(std::min(c * f1, c * f2) + y - std::max(sn * b1, sn * b2));
        bbox_bottom = Nearest(std::max(c * f1, c * f2) + y - std::min(sn * b1, sn * b2));
    } else {
        bbox_left = Nearest((l - ox) * image_xscale + x);
        bbox_right = Nearest((r - ox) * image_xscale + x);
        // A negative scale mirrors the edges: 0..9 at x 100 with scale -1 gives 100 and 91, which
        // are swapped.
        if (bbox_right < bbox_left) std::swap(bbox_left, bbox_right);
        bbox_top = Nearest((t - oy) * image_yscale + y);
        bbox_bottom = Nearest((b - oy) * image_yscale + y);
        if (bbox_bottom < bbox_top) std::swap(bbox_top, bbox_bottom);
    }
    precise = s->precise;
}

int32_t CInstance::ImageNumber() const {
    const CSprite *s = Sprite(sprite_index);
    return s ? int32_t(s->images.size()) : 0;
}

double CInstance::SpriteWidth() const {
    const CSprite *s = Sprite(sprite_index);
    // The sign of the scale is kept, so a mirrored instance has a negative width.
    return s ? s->width * image_xscale : 0;
}

double CInstance::SpriteHeight() const {
    const CSprite *s = Sprite(sprite_index);
    return s ? s->height * image_yscale : 0;
}

double CInstance::SpriteXOffset() const {
    const CSprite *s = Sprite(sprite_index);
    return s ? s->xoffset * image_xscale : 0;
}

double CInstance::SpriteYOffset() const {
    const CSprite *s = Sprite(sprite_index);
    return s ? s->yoffset * image_yscale : 0;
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

uint64_t InstanceIndexVersion = 1;

// Needs a non-negative number. With 10 dense lists and 12 contiguous objects, asking for 11 grows
// the deque to 12; a number of 12 or more gets a map entry.
std::vector<CInstance *> &CInstanceList::PerObject::Slot(int32_t object) {
    if (size_t(object) < dense_.size()) return dense_[size_t(object)];
    const int32_t contiguous = Game().objects.Contiguous();
    if (object >= contiguous) return sparse_[object];
    dense_.resize(size_t(contiguous));
    // Lists made before the object table was refilled with more objects move over.
    for (auto it = sparse_.begin(); it != sparse_.end();) {
        if (size_t(it->first) < dense_.size()) {
            dense_[size_t(it->first)] = std::move(it->second);
            it = sparse_.erase(it);
        } else {
            ++it;
        }
    }
    return dense_[size_t(object)];
}

void CInstanceList::PerObject::Empty() {
    for (auto &v : dense_)
        v.clear();
    std::erase_if(sparse_, [](const auto &entry) { return !ObjectExists(entry.first); });
    for (auto &[object, v] : sparse_)
        v.clear();
}

void CInstanceList::PerObject::Clear() {
    dense_.clear();
    sparse_.clear();
}

// An instance whose object 7 has parent 3 is listed in ObjectIndex(7) and in Family(3), but not in
// ObjectIndex(3). One whose object does not exist stays in items_ without being indexed.
void CInstanceList::Index(CInstance *inst) {
    ++InstanceIndexVersion;
    const int32_t own = inst->object_index;
    if (!ObjectExists(own)) return;
    object_.Slot(own).push_back(inst);
    WalkParents(own, [&](int32_t n) {
        family_.Slot(n).push_back(inst);
        return false;
    });
}

CInstance *CInstanceList::Find(int32_t id) {
    const size_t n = items_.size();
    // The remembered positions are only hints, since removal and sorting move instances; hence the
    // checks of bounds, id and deleted flag.
    for (size_t r : recent_)
        if (r < n && items_[r]->id == id && !items_[r]->deleted) return items_[r].get();
    // An id can be held twice until the deleted holder is removed (instance_change, a persistent
    // instance walking back in): the live one wins.
    CInstance *deleted = nullptr;
    for (size_t i = n; i-- > 0;) {
        if (items_[i]->id != id) continue;
        if (items_[i]->deleted) {
            if (!deleted) deleted = items_[i].get();
            continue;
        }
        recent_[1] = recent_[0];
        recent_[0] = i;
        return items_[i].get();
    }
    return deleted;
}

void CInstanceList::RemoveDeleted() {
    const size_t before = items_.size();
    std::erase_if(items_, [](const std::unique_ptr<CInstance> &i) { return i->deleted; });
    // The indexes hold raw pointers, so they must be rebuilt before anyone reads them after
    // instances were freed.
    if (items_.size() != before) RebuildIndexes();
}

// With A and flagged B active, and C unflagged in the deactivated list, items_ becomes A, B, C and
// then A, C, while B moves to deactivated_.
void CInstanceList::UpdateActivation() {
    const bool to_deactivate =
        std::any_of(items_.begin(), items_.end(), [](const auto &i) { return i->deactivated; });
    const bool to_activate =
        std::any_of(deactivated_.begin(), deactivated_.end(), [](const auto &i) { return !i->deactivated; });
    if (!to_deactivate && !to_activate) return;
    // Reactivate first, in deactivated-list order; then deactivate, in list order.
    std::vector<std::unique_ptr<CInstance>> still;
    for (auto &i : deactivated_)
        (i->deactivated ? still : items_).push_back(std::move(i));
    deactivated_ = std::move(still);
    std::vector<std::unique_ptr<CInstance>> active;
    for (auto &i : items_)
        (i->deactivated ? deactivated_ : active).push_back(std::move(i));
    items_ = std::move(active);
    RebuildIndexes();
}

void CInstanceList::Clear() {
    ++InstanceIndexVersion;
    items_.clear();
    deactivated_.clear();
    object_.Clear();
    family_.Clear();
    recent_ = {0, 0};
}

void CInstanceList::Restore(std::vector<std::unique_ptr<CInstance>> active,
                            std::vector<std::unique_ptr<CInstance>> deactivated) {
    Clear();
    items_ = std::move(active);
    deactivated_ = std::move(deactivated);
    RebuildIndexes();
}

// Indexes point at the instances, which do not move when their owners are reordered, so they stay
// valid here. The next RebuildIndexes takes over the new order.
void CInstanceList::SortByDepth() {
    const auto deeper = [](const std::unique_ptr<CInstance> &a, const std::unique_ptr<CInstance> &b) {
        return a->depth > b->depth;
    };
    if (std::is_sorted(items_.begin(), items_.end(), deeper)) return;
    std::stable_sort(items_.begin(), items_.end(), deeper);
}

void CInstanceList::RebuildIndexes() {
    ++InstanceIndexVersion;
    // The lists keep their capacity: rebuilding after each removal costs no allocation.
    object_.Empty();
    family_.Empty();
    // Only active instances are indexed; deactivated ones are absent from ObjectIndex and Family.
    for (const auto &inst : items_)
        Index(inst.get());
}

namespace {
CInstanceList no_room_list;
}
CInstanceList *CurrentInstanceList = &no_room_list;

void SetCurrentInstanceList(CInstanceList *list) {
    // Instances() dereferences this pointer unchecked, so null is replaced by the empty-room list.
    CurrentInstanceList = list ? list : &no_room_list;
    // Instances cached under the former list must not be taken for those of the new one.
    ++InstanceIndexVersion;
}

} // namespace qx
