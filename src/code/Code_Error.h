// The single error path of game code: compile and run errors with their line and position,
// the action context, and showing, logging and aborting by the game's error settings.
#pragma once
#include <string>

namespace qx {

constexpr int CodeKindProgram = 1;
constexpr int CodeKindExpression = 2;
constexpr int CodeKindConstant = 3;

extern bool CodeErrorFlag;
extern std::string CodeErrorMessage;

struct ErrorState {
    bool error_occurred = false;
    std::string error_last;
    bool aborting = false;
    bool log_started = false;
};
ErrorState &Errors();

// The error settings, taken from the settings block when the game is loaded.
struct ErrorSettings {
    bool DisplayErrors = true;
    bool WriteErrors = false;
    bool AbortOnError = false;
};
ErrorSettings &ErrorOptions();

// Records the first error of a compilation or run of the code text (kind: program or expression).
void ReportCodeError(const std::string &text, int kind, int position, const std::string &message);
void ShowError(const std::string &message, bool fatal);
void ReportActionError(const std::string &message, bool fatal);

// The name of the log file written in the current directory.
inline constexpr const char *ErrorLogName = "game_errors.log";

} // namespace qx
