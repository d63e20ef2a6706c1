// CObject: an object resource with its event lists, as stored.
#pragma once
#include "world/Event_Action.h"

#include <array>
#include <vector>

namespace qx {

constexpr int EventTypeCount = 11; // create ... key release

class CObject {
public:
    int32_t sprite_index = -1;
    bool solid = false;
    bool visible = true;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent_index = -1;
    int32_t mask_index = -1;
    // Per event type, the events indexed by event number (gaps hold empty events).
    std::array<std::vector<CEvent>, EventTypeCount> events;
    // Per event type and number, whether an event was stored there (gaps are not events).
    std::array<std::vector<bool>, EventTypeCount> has_event;

    bool LoadFromStream(CStream &s);
    void SaveToStream(CStream &s) const;
    // The event stored for (type, number), or nullptr.
    const CEvent *GetEvent(int type, int number) const;
    CEvent &SetEvent(int type, int number);
};

} // namespace qx
