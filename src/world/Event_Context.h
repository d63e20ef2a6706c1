// The current-event context (which event of which object or time line is running), the pending
// room request, and the event names used in messages.
#pragma once
#include <cstdint>
#include <string>

namespace qx {

constexpr int32_t TimeLineEventMarker = 100000;

extern int32_t EventType;   // event type, or TimeLineEventMarker for a time-line moment
extern int32_t EventNumber; // event number, or the moment's step
extern int32_t EventObject; // object (or time line) index
extern int32_t EventAction; // index of the running action
extern bool ActionRelative;

// The pending request served by the main loop: -1 none, a room number, -100 end, -200 restart,
// -300 load, -400 end after a fatal error.
extern int32_t NewRoom;

std::string EventName(int type, int number);

} // namespace qx
