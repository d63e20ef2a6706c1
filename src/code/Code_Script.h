// Scripts: their compiled code, the 16 shared argument slots, calls with arguments, and the
// compile phase run at start-up.
#pragma once
#include "code/Code_Value.h"

#include <array>
#include <string>

namespace qx {

class CCode;
class CInstance;

constexpr int MaxScriptArguments = 16;
// Function ids from here on name scripts: id - ScriptFunctionBase is the script number.
constexpr int ScriptFunctionBase = 100000;

using ArgumentFrame = std::array<RValue, MaxScriptArguments>;
// The argument slots in use: the outermost set, or the set of the innermost script call running.
// A call gives the script a set of its own and puts the caller's back afterwards, which is the
// same as saving all slots before the call and restoring them after it.
extern ArgumentFrame *CurrentArgumentSlots;
inline ArgumentFrame &ArgumentSlots() {
    return *CurrentArgumentSlots;
}

bool ScriptExists(int32_t n);
std::string ScriptName(int32_t n);
// The lowest number of an existing script with exactly this name, or -1.
int32_t FindScript(const std::string &name);
// The compiled code of script n, or nullptr before the scripts are compiled.
const CCode *ScriptCode(int32_t n);

// Compiles every script as a program; the first failure is shown as a fatal error.
bool CompileScripts();
// Frees the compiled scripts (the end of a run, and tests).
void ClearScripts();
bool CallScript(int32_t n, CInstance *self, CInstance *other, RValue &result, const RValue *arguments,
                int count);

} // namespace qx
