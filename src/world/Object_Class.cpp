// The object record and its event lists.
#include "world/Object_Class.h"

#include "runner/Support_Stream.h"

namespace qx {

namespace {
constexpr int32_t ObjectVersionOld = 400;
// The version SaveToStream writes; loading also accepts the older one, which differs only in
// storing no last event type.
constexpr int32_t ObjectVersion = 430;
// Event numbers index a list; no stored event type uses numbers anywhere near this.
constexpr int32_t MaxEventNumber = 65535;
} // namespace

const CEvent *CObject::GetEvent(int type, int number) const {
    if (type < 0 || type >= EventTypeCount || number < 0) return nullptr;
    const auto &list = has_event[size_t(type)];
    // has_event decides, because a gap in events holds a default event that was never stored.
    if (size_t(number) >= list.size() || !list[size_t(number)]) return nullptr;
    return &events[size_t(type)][size_t(number)];
}

// The type and number must already be in range, as nothing is checked here. Both lists grow
// together, so number 5 in an empty list makes both 6 long. A later call that grows the same list
// invalidates the returned reference.
CEvent &CObject::SetEvent(int type, int number) {
    auto &list = events[size_t(type)];
    auto &has = has_event[size_t(type)];
    if (list.size() <= size_t(number)) {
        list.resize(size_t(number) + 1);
        has.resize(size_t(number) + 1, false);
    }
    has[size_t(number)] = true;
    return list[size_t(number)];
}

// An unknown version returns false with the object at its defaults; an event type or number out of
// range throws StreamError partway through.
bool CObject::LoadFromStream(CStream &s) {
    *this = CObject();
    int32_t version = s.ReadInt();
    if (version != ObjectVersionOld && version != ObjectVersion) return false;
    sprite_index = s.ReadInt();
    solid = s.ReadBool();
    visible = s.ReadBool();
    depth = s.ReadInt();
    persistent = s.ReadBool();
    parent_index = s.ReadInt();
    mask_index = s.ReadInt();
    int32_t last_type = version == ObjectVersion ? s.ReadInt() : 8;
    if (last_type < 0) return true;
    for (int32_t type = 0;;) {
        int32_t e = s.ReadInt();
        // A negative number closes the list of the current type. With last_type 1, the numbers 0,
        // -1, 2, -1 load events (0, 0) and (1, 2).
        if (e < 0) {
            if (type >= last_type) break;
            ++type;
            continue;
        }
        // A stored event of a type the player does not have is damaged data.
        if (type >= EventTypeCount) throw StreamError("Event type out of range");
        // Checked before SetEvent, which would allocate a list as long as the number asks.
        if (e > MaxEventNumber) throw StreamError("Event number out of range");
        CEvent &ev = SetEvent(type, e);
        ev.LoadFromStream(s);
    }
    return true;
}

void CObject::SaveToStream(CStream &s) const {
    s.WriteInt(ObjectVersion);
    s.WriteInt(sprite_index);
    s.WriteBool(solid);
    s.WriteBool(visible);
    s.WriteInt(depth);
    s.WriteBool(persistent);
    s.WriteInt(parent_index);
    s.WriteInt(mask_index);
    s.WriteInt(EventTypeCount - 1);
    for (int type = 0; type < EventTypeCount; ++type) {
        for (size_t n = 0; n < events[size_t(type)].size(); ++n) {
            if (!has_event[size_t(type)][n]) continue;
            s.WriteInt(int32_t(n));
            events[size_t(type)][n].SaveToStream(s);
        }
        // Written even for a type without events, since the loader counts types by these marks.
        s.WriteInt(-1);
    }
}

} // namespace qx
