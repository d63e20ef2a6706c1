// CTimeLine: a time line resource, moments (step numbers) each holding an event.
#pragma once
#include "world/Event_Action.h"

#include <vector>

namespace qx {

struct RMoment {
    int32_t step = 0;
    CEvent event;
};

class CTimeLine {
public:
    std::vector<RMoment> moments;

    bool LoadFromStream(CStream &s);
    void SaveToStream(CStream &s) const;
};

} // namespace qx
