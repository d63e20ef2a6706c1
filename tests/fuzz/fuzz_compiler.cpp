// Fuzzes the compiler: any text, compiled as a program or as an expression, must end in
// compiled code or in a recorded message, never a crash, a hang or unbounded memory.
#include "code/Code_Error.h"
#include "code/Code_Main.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace qx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const bool expression = data[0] & 1;
    CCode code(std::string(reinterpret_cast<const char *>(data + 1), size - 1), expression);
    CodeErrorMessage.clear();
    if (code.Compile()) {
        if (!code.compiled) __builtin_trap();
    } else if (code.compiled || CodeErrorMessage.empty()) {
        __builtin_trap();
    }
    return 0;
}
