// Running other programs and the desktop's opener, the command line and the environment.
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "platform/Platform_Files.h"
#include "platform/Platform_Text.h"
#include "runner/Runner_Form.h"
#include "services/File_Path.h"
#include "services/File_Program.h"
#include "services/Secure_Mode.h"

#include <cstdlib>
#include <unistd.h>

namespace qx {

namespace {

// Lets game code start programs, open files with the desktop, and read the command line and the
// environment. Both execute functions ask Refused before they start anything, and report a
// negative process number as a failure. Text coming from the host is turned from UTF-8 into the
// game's code page, and kept as it is when that fails.
std::string Text(const RValue &v) {
    return std::string(ArgString(v));
}

// Reports the refusal itself, so a caller only has to return when this is true.
bool Refused(const std::string &program) {
    if (!SecureMode()) return false;
    ReportActionError("In Secure mode you cannot execute program " + program, false);
    return true;
}

void execute_program(QX_ARGS) {
    const std::string program = Text(args[0]);
    if (Refused(program)) return;
    // Both texts form one command line that is then split, so the first may carry arguments of its
    // own: "prog -a" and "-b" become "prog -a -b".
    const int pid = StartProcess(SplitCommandLine(program + " " + Text(args[1])));
    if (pid < 0) {
        ReportActionError("Cannot execute " + program, false);
        return;
    }
    // Holds up the game until the program has ended; otherwise it runs alongside.
    if (ArgFlag(args[2])) WaitForProcess(pid);
}

// A program is started with the arguments; anything else (a document, a folder, an address) goes
// to the desktop's opener.
void execute_shell(QX_ARGS) {
    const std::string file = Text(args[0]);
    if (Refused(file)) return;
    const std::string host = GamePathToHost(file);
    const bool program = FileExists(host) && ::access(host.c_str(), X_OK) == 0;
    // The quotes keep a path with blanks together as one word when the line is split.
    const int pid = program ? StartProcess(SplitCommandLine("\"" + file + "\" " + Text(args[1])))
                            : OpenWithDesktop(PathExists(host) ? Utf8ToCp1252(host).value_or(file) : file);
    if (pid < 0) ReportActionError("Cannot execute " + file, false);
}

void parameter_count(QX_ARGS) {
    const auto &p = Startup().parameters;
    // Entry 0 is not counted, so three entries give 2. The empty list is tested first because
    // size() - 1 is unsigned and would wrap round.
    result.SetReal(p.empty() ? 0 : double(p.size() - 1));
}

void parameter_string(QX_ARGS) {
    const auto &p = Startup().parameters;
    const int64_t n = ArgInt(args[0]);
    result.SetString("");
    // Index 0 is valid here, which makes the result of parameter_count the last valid index. The
    // sign is tested before the cast to size_t, and outside the range the empty string set above
    // remains.
    if (n >= 0 && size_t(n) < p.size()) result.SetString(Utf8ToCp1252(p[size_t(n)]).value_or(p[size_t(n)]));
}

void environment_get_variable(QX_ARGS) {
    const char *v = std::getenv(Cp1252ToUtf8(Text(args[0])).c_str());
    // getenv returns null for a variable that is not set, and a std::string must not be built from
    // null. To the game, unset and empty therefore look the same.
    const std::string value = v ? v : "";
    result.SetString(Utf8ToCp1252(value).value_or(value));
}

const FunctionRegistrar registrar([] {
    AddFunction("execute_program", execute_program, 3);
    AddFunction("execute_shell", execute_shell, 2);
    AddFunction("parameter_count", parameter_count, 0);
    AddFunction("parameter_string", parameter_string, 1);
    AddFunction("environment_get_variable", environment_get_variable, 1);
});

} // namespace

} // namespace qx
