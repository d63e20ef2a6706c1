// Recorded input: every input event the game receives written to a text file with the step it
// arrived before (QX_RECORD), and such a file fed back at the same steps in place of the devices
// (QX_REPLAY). One event a line, "STEP WHAT ARGUMENTS", for example:
//   12 key_down vk_left        40 text "Hello"        55 mouse_move 100 200
//   56 mouse_down left         60 wheel_up             70 joy_axis 1 x 65535
// Blank lines and lines starting with # are skipped.
#pragma once
#include "platform/Platform_Input.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// Reads one line into its step and events (a text line gives one event per character); false with
// a message (without file and line) when the line is malformed. A blank or comment line gives no
// events and step 0.
bool ParseInputLine(std::string_view line, int64_t &step, std::vector<RInputEvent> &events,
                    std::string &error);
// The line of one event (without its end of line).
std::string FormatInputEvent(int64_t step, const RInputEvent &e);

// Opens the file to record into; false with a message when it cannot be written.
bool StartRecording(const std::string &path, std::string &error);
bool Recording();
void RecordInputEvent(int64_t step, const RInputEvent &e);
void StopRecording();

// Checks the whole file (steps in order, known names, sane values, joysticks connected before
// use) and opens it for replay; false with a message naming the file and line.
bool StartReplay(const std::string &path, std::string &error);
bool Replaying();
// The next event of the file whose step is at most step; false when none is due yet.
bool NextReplayedEvent(int64_t step, RInputEvent &e);
// The next event of the file whatever its step (the game waits for input); false at the end.
bool NextReplayedEventNow(RInputEvent &e);
void StopReplay();

} // namespace qx
