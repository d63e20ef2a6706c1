// The time line record.
#include "world/TimeLine_Class.h"

#include "runner/Support_Stream.h"

namespace qx {

namespace {
// Written ahead of the moments by SaveToStream; LoadFromStream accepts no other value.
constexpr int32_t TimeLineVersion = 500;
}

// The old moments go first, so a refused version leaves the time line empty. Moments keep the
// order of the stream, which must ascend by step for the binary search in MomentIndexAtOrAfter.
bool CTimeLine::LoadFromStream(CStream &s) {
    moments.clear();
    if (s.ReadInt() != TimeLineVersion) return false;
    int32_t m = s.ReadInt();
    for (int32_t i = 0; i < m; ++i) {
        RMoment moment;
        moment.step = s.ReadInt();
        moment.event.LoadFromStream(s);
        moments.push_back(std::move(moment));
    }
    return true;
}

void CTimeLine::SaveToStream(CStream &s) const {
    s.WriteInt(TimeLineVersion);
    s.WriteInt(int32_t(moments.size()));
    for (const RMoment &m : moments) {
        s.WriteInt(m.step);
        m.event.SaveToStream(s);
    }
}

} // namespace qx
