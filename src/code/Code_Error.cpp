// Error recording, showing and logging.
#include "code/Code_Error.h"

#include "code/Code_ErrorPlace.h"
#include "platform/Platform_Dialog.h"
#include "runner/Runner_Data.h"
#include "world/Event_Context.h"

#include <algorithm>
#include <cstdio>

namespace qx {

// Turns a failure in game code into text, then shows, logs and acts on it. ReportCodeError only
// records into the globals below; the code runner passes that message to ReportActionError, which
// puts the current action or time line step in front and hands it to ShowError. ShowError applies
// the settings and keeps the outcome in the shared ErrorState. The flag must be cleared before
// each run, because reports are dropped while it is set.
bool CodeErrorFlag = false;
std::string CodeErrorMessage;
std::string CodeErrorText;
int CodeErrorIndex = 0;

ErrorState &Errors() {
    static ErrorState state;
    return state;
}

ErrorSettings &ErrorOptions() {
    static ErrorSettings settings;
    return settings;
}

void ReportCodeError(const std::string &text, int kind, int position, const std::string &message) {
    if (CodeErrorFlag) return;
    CodeErrorFlag = true;
    const int len = int(text.size());
    // Positions are 1-based and clamped to the text: position 9 in a text of 4 characters becomes
    // 4, giving index 3.
    int pos = std::min(std::max(position, 1), len); // an empty text gives 0
    CodeErrorText = message;
    CodeErrorIndex = pos > 0 ? pos - 1 : 0;
    int line = 1, column = 0;
    size_t line_start = 0;
    for (int i = 0; i < pos; ++i) {
        if (text[size_t(i)] == '\r') {
            ++line;
            column = 0;
            line_start = size_t(i) + 1;
        } else {
            ++column;
        }
    }
    if (kind == CodeKindProgram) {
        size_t line_end = text.find('\r', line_start);
        if (line_end == std::string::npos) line_end = text.size();
        std::string line_text = text.substr(line_start, line_end - line_start);
        CodeErrorMessage = "Error in code at line " + std::to_string(line) + ":\r   " + line_text +
                           "\r\rat position " + std::to_string(column) + ": " + message;
    } else {
        CodeErrorMessage =
            "Error in expression:" + text + "\r position " + std::to_string(column) + ": " + message;
    }
}

void ShowError(const std::string &message, bool fatal) {
    ErrorState &st = Errors();
    const ErrorSettings &opt = ErrorOptions();
    // After a fatal error, later ones are neither shown nor logged, and error_last keeps the fatal
    // message.
    if (st.aborting) return;
    if (opt.AbortOnError) fatal = true;
    if (opt.DisplayErrors) {
        if (ShowErrorBox(message, fatal) == ErrorAnswer::Abort) fatal = true;
    }
    if (opt.WriteErrors) {
        // The first write replaces an old log, later ones append; binary mode keeps each \r\n as
        // written.
        std::FILE *f = std::fopen(ErrorLogName, st.log_started ? "ab" : "wb");
        st.log_started = true;
        if (f) {
            std::string entry = message + "\r\n\r\n\r\n";
            std::fwrite(entry.data(), 1, entry.size(), f);
            std::fclose(f);
        }
    }
    st.error_last = message;
    st.error_occurred = true;
    if (fatal) {
        st.aborting = true;
        NewRoom = -400;
    }
}

void ReportActionError(const std::string &message, bool fatal) {
    const GameData &g = Game();
    std::string header = fatal ? "FATAL ERROR in\r\n" : "ERROR in\r\n";
    header += "action number " + std::to_string(EventAction + 1) + "\r\n";
    // Here EventObject indexes the time lines, not the objects, and EventNumber is the step.
    if (EventType == TimeLineEventMarker) {
        std::string name =
            g.timelines.Exists(EventObject) ? g.timelines.Name(EventObject) : "<undefined>";
        header += "at time step " + std::to_string(EventNumber) + "\r\nof time line " + name + ":\r\n\r\n";
    } else {
        std::string name =
            g.objects.Exists(EventObject) ? g.objects.Name(EventObject) : "<undefined>";
        header += "of " + EventName(EventType, EventNumber) + "\r\nfor object " + name + ":\r\n\r\n";
    }
    ShowError(header + message, fatal);
}

} // namespace qx
