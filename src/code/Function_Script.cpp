// Script functions: script_ queries, script_execute, execute_string and execute_file.
#include "code/Code_Error.h"
#include "code/Code_Exec.h"
#include "code/Code_Function.h"
#include "code/Code_Script.h"
#include "platform/Platform_Files.h"
#include "runner/Runner_Data.h"

#include <fstream>
#include <sstream>

namespace qx {

namespace {

// Script numbers arrive as reals and are rounded to an integer. The real part is read whatever the
// kind of the value.
int32_t Number(const RValue &v) {
    return RoundToInt32(v.real);
}

void script_exists(CInstance *, CInstance *, int, RValue &result, RValue *args) {
    result.SetReal(ScriptExists(Number(args[0])) ? 1 : 0);
}

// Passes the number on without a ScriptExists test, so ScriptName decides what a missing script
// yields.
void script_get_name(CInstance *, CInstance *, int, RValue &result, RValue *args) {
    result.SetString(ScriptName(Number(args[0])));
}

void script_get_text(CInstance *, CInstance *, int, RValue &result, RValue *args) {
    int32_t n = Number(args[0]);
    // The existence test must come first, because the pointer from Get is dereferenced at once. A
    // missing script gives an empty text without an error.
    result.SetString(ScriptExists(n) ? Game().scripts.Get(n)->text : std::string());
}

void script_execute(CInstance *self, CInstance *other, int argc, RValue &result, RValue *args) {
    // Registered with -1, so a call may have no arguments and then there is no args[0] to read.
    int32_t n = argc > 0 ? Number(args[0]) : -1;
    if (!ScriptExists(n)) {
        ReportActionError("Trying to execute non-existing script.", false);
        return;
    }
    // argc still counts the script number here, so the script itself receives at most
    // MaxScriptArguments - 1 values.
    if (argc > MaxScriptArguments) argc = MaxScriptArguments;
    RValue value;
    // Cleared first, so that the test after CallScript sees only an error raised by this script.
    CodeErrorFlag = false;
    CallScript(n, self, other, value, args + 1, argc - 1);
    if (CodeErrorFlag) {
        // Unlike a direct call, a failing script_execute leaves the calling code running.
        ReportActionError(CodeErrorMessage, false);
        // Left set, the flag would still signal an error once control is back in the calling code.
        CodeErrorFlag = false;
    }
    result = std::move(value);
}

// Common end of execute_string and execute_file. The text is compiled anew on each call and the
// code object is gone on return, so running the same string in a loop compiles it every time.
void RunText(CInstance *self, CInstance *other, const std::string &text, const char *context,
             RValue &result) {
    CCode code(text, false);
    if (!code.Compile()) {
        ShowError(std::string(context) + "\r" + CodeErrorMessage, false);
        // The compile error has been shown by now; clearing the flag keeps it from stopping the
        // caller, which gets 0 as the result.
        CodeErrorFlag = false;
        result = RValue(0.0);
        return;
    }
    ExecuteCodeAndReport(self, other, code, result);
}

void execute_string(CInstance *self, CInstance *other, int, RValue &result, RValue *args) {
    RunText(self, other, args[0].str.str(), "COMPILATION ERROR in string to be executed", result);
}

void execute_file(CInstance *self, CInstance *other, int, RValue &result, RValue *args) {
    const std::string path = HostPath(args[0].str.str());
    // Binary mode delivers CR and LF unchanged, which the line splitting below depends on.
    std::ifstream in(path, std::ios::binary);
    if (!PathExists(path) || !in) {
        ReportActionError("Trying to execute non-existing file.", false);
        return;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string bytes = buffer.str();
    // Lines end at CR LF, LF or CR; each line is joined with a single CR after it.
    std::string text;
    size_t start = 0;
    // "a", CR LF, "b" becomes "a", CR, "b", CR: the last line gets its CR even without a line end
    // in the file. Empty lines are kept, so line positions match the file, and an empty file
    // yields an empty text.
    while (start < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string::npos) end = bytes.size();
        text.append(bytes, start, end - start).push_back('\r');
        // Steps over the LF of a CR LF pair, which would otherwise count as an extra empty line.
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    RunText(self, other, text, "COMPILATION ERROR in file to be executed", result);
}

const FunctionRegistrar registrar([] {
    AddFunction("script_exists", script_exists, 1);
    AddFunction("script_get_name", script_get_name, 1);
    // A second name for the same handler.
    AddFunction("script_name", script_get_name, 1);
    AddFunction("script_get_text", script_get_text, 1);
    AddFunction("script_execute", script_execute, -1);
    AddFunction("execute_string", execute_string, 1);
    AddFunction("execute_file", execute_file, 1);
});

} // namespace

} // namespace qx
