// The time-line table, moment lookup and editing, and running time lines on instances.
#pragma once
#include "world/TimeLine_Class.h"

#include <string>

namespace qx {

class CInstance;

bool TimeLineExists(int32_t n);
CTimeLine *GetTimeLine(int32_t n);
std::string TimeLineName(int32_t n);
int32_t FindTimeLineByName(const std::string &name);
int32_t AddTimeLine();
bool DeleteTimeLine(int32_t n);

// 0 for an empty time line; the count when t lies above the last moment; else the first index
// whose step is at least t.
int32_t MomentIndexAtOrAfter(const CTimeLine &t, double position);
int32_t FindMoment(const CTimeLine &t, int32_t step);
int32_t AddMoment(CTimeLine &t, int32_t step);
void RemoveMoment(CTimeLine &t, int32_t step);
void ExecuteMoment(CInstance *self, CInstance *other, int32_t timeline, int32_t index);

// Step phase: advances the time line of every instance of the current room and runs the
// moments passed.
void AdvanceTimeLines();

} // namespace qx
