// Time lines: the table, moments, and running them on the instances of the room.
#include "world/TimeLine_Main.h"

#include "runner/Runner_Data.h"
#include "world/Event_Context.h"
#include "world/Event_Main.h"
#include "world/Instance_Class.h"

#include <algorithm>

namespace qx {

bool TimeLineExists(int32_t n) {
    return Game().timelines.Exists(n);
}

// A negative number gives null without asking the table; ExecuteMoment and AdvanceTimeLines take
// null as nothing to run.
CTimeLine *GetTimeLine(int32_t n) {
    return n < 0 ? nullptr : Game().timelines.Get(n);
}

std::string TimeLineName(int32_t n) {
    return TimeLineExists(n) ? Game().timelines.Name(n) : std::string("<undefined>");
}

int32_t FindTimeLineByName(const std::string &name) {
    return Game().timelines.Find(name);
}

// The name is built from the count before the new entry goes in: with Count() at 3 it is
// "__newtimeline3".
int32_t AddTimeLine() {
    auto &t = Game().timelines;
    return t.Add("__newtimeline" + std::to_string(t.Count()), std::make_unique<CTimeLine>());
}

bool DeleteTimeLine(int32_t n) {
    auto &t = Game().timelines;
    if (!t.Exists(n)) return false;
    // A moment of it may be running: the record lives until no event runs.
    RetireLater(std::shared_ptr<CTimeLine>(t.Take(n)));
    return true;
}

// Binary search, so the moments must ascend by step. With steps 0, 10 and 20, position 10 gives 1,
// 10.5 gives 2 and 21 gives 3, which is one past the end and no valid index.
int32_t MomentIndexAtOrAfter(const CTimeLine &t, double position) {
    const auto &m = t.moments;
    if (m.empty()) return 0;
    if (position > m.back().step) return int32_t(m.size());
    auto it = std::lower_bound(m.begin(), m.end(), position,
                               [](const RMoment &moment, double p) { return moment.step < p; });
    return int32_t(it - m.begin());
}

int32_t FindMoment(const CTimeLine &t, int32_t step) {
    const int32_t i = MomentIndexAtOrAfter(t, step);
    return size_t(i) < t.moments.size() && t.moments[size_t(i)].step == step ? i : -1;
}

// A step that already has a moment gives back its index and keeps its event. Otherwise the new
// moment goes in before the first later one, which keeps the steps ascending and unique; the
// indices of later moments grow by one.
int32_t AddMoment(CTimeLine &t, int32_t step) {
    const int32_t i = MomentIndexAtOrAfter(t, step);
    if (size_t(i) < t.moments.size() && t.moments[size_t(i)].step == step) return i;
    RMoment moment;
    moment.step = step;
    t.moments.insert(t.moments.begin() + i, std::move(moment));
    return i;
}

void RemoveMoment(CTimeLine &t, int32_t step) {
    const int32_t i = FindMoment(t, step);
    if (i >= 0) t.moments.erase(t.moments.begin() + i);
}

void ExecuteMoment(CInstance *self, CInstance *other, int32_t timeline, int32_t index) {
    // Once a room change is pending no further moment starts.
    if (NewRoom != -1) return;
    const CTimeLine *t = GetTimeLine(timeline);
    if (!t || index < 0 || size_t(index) >= t->moments.size()) return;
    EventScope scope;
    // A moment can be run from inside another event, so the outer event's values are kept here and
    // put back after the actions.
    const int32_t saved_object = EventObject, saved_type = EventType, saved_number = EventNumber;
    const RMoment &moment = t->moments[size_t(index)];
    EventObject = timeline;
    EventType = TimeLineEventMarker;
    EventNumber = moment.step;
    ExecuteActions(self, other, moment.event);
    EventObject = saved_object;
    EventType = saved_type;
    EventNumber = saved_number;
}

void AdvanceTimeLines() {
    CInstanceList &list = Instances();
    // Instances added by a moment wait for the next step, as the count is taken once; the second
    // test in the loop covers a list that has become shorter.
    const int32_t count = list.Count();
    for (int32_t i = 0; i < count && i < list.Count(); ++i) {
        CInstance *inst = list.At(i);
        if (inst->deleted) continue;
        // Kept in a local so that the whole range runs on this time line even when a moment gives
        // the instance another one.
        const int32_t timeline = inst->timeline_index;
        const CTimeLine *t = GetTimeLine(timeline);
        if (!t) continue;
        const int32_t first = MomentIndexAtOrAfter(*t, inst->timeline_position);
        // The position moves before the moments run, so a position set by a moment stays. The
        // range includes the old position and excludes the new one: from 0 at speed 1, the moment
        // at step 0 runs now and the one at step 1 next time. With speed zero or below, end is not
        // above first and nothing runs.
        inst->timeline_position += inst->timeline_speed;
        const int32_t end = MomentIndexAtOrAfter(*t, inst->timeline_position);
        for (int32_t m = first; m < end; ++m) {
            // A moment may edit or delete the time line; look it up again each time.
            ExecuteMoment(inst, inst, timeline, m);
            if (NewRoom != -1) return;
        }
    }
}

} // namespace qx
