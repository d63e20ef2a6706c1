// show_debug_message: collects the message for the debug window and writes it as a line to
// standard output, where a user on a terminal (and the game tests) read it.
#include "code/Function_Debug.h"

#include "code/Code_Function.h"
#include "platform/Platform_Text.h"

#include <cstdio>

namespace qx {

std::vector<std::string> &DebugMessages() {
    static std::vector<std::string> messages;
    return messages;
}

namespace {

void show_debug_message(CInstance *, CInstance *, int, RValue &, RValue *args) {
    const std::string text = args[0].str.str();
    DebugMessages().push_back(text);
    const std::string line = Cp1252ToUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

const FunctionRegistrar registrar([] { AddFunction("show_debug_message", show_debug_message, 1); });

} // namespace

} // namespace qx
