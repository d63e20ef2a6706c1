// The "cdaudio" media device: a small interpreter of its command strings over the CD drive
// layer, with the device's state (time format, mode, position) and its audio played through the
// sound layer.
#pragma once
#include <string>
#include <vector>

namespace qx {

// Sends one command string and returns the device's reply; commands for other devices, and
// commands the device does not understand, get the empty reply.
std::string SendMciCommand(const std::string &command);
// Every command sent is appended to the log while one is set (tests).
void SetMciCommandLog(std::vector<std::string> *log);
// Closes the drive and forgets the device's state (end of the run).
void ResetCdAudio();

} // namespace qx
