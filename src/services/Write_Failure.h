// A write of a game's file, setting or save that failed: reported through the error path of game
// code, and told on standard error with the file and the reason.
#pragma once
#include <string>

namespace qx {

// The message of the write functions that have none of their own for a failed write.
inline constexpr const char *MsgWriteFailed = "Error writing byte.";

// One line on standard error naming the file and the reason, then the non-fatal error message.
void ReportWriteFailure(const std::string &message, const std::string &file, const std::string &reason);
// The same with the reason of a system error number.
void ReportWriteFailure(const std::string &message, const std::string &file, int error);

} // namespace qx
