// Script compilation at start-up, the argument slots, and calling a script.
#include "code/Code_Script.h"

#include "code/Code_Error.h"
#include "code/Code_Exec.h"
#include "code/Code_Main.h"
#include "runner/Runner_Data.h"
#include "runner/Runner_Form.h"

#include <memory>
#include <vector>

namespace qx {

namespace {

const bool installed = [] {
    SetPhaseHandler(StartupPhase::CompileScripts, CompileScripts);
    return true;
}();

} // namespace

// Filled at start-up (never during static initialisation), read on every script call.
std::vector<std::unique_ptr<CCode>> CompiledScripts;

namespace {
ArgumentFrame outermost_slots;
}
ArgumentSlotSet *CurrentArgumentSlots = &outermost_slots;

void ResetArgumentSlots() {
    outermost_slots.Reset();
    CurrentArgumentSlots = &outermost_slots;
}

bool ScriptExists(int32_t n) {
    return Game().scripts.Exists(n);
}

std::string ScriptName(int32_t n) {
    return ScriptExists(n) ? Game().scripts.Name(n) : "<undefined>";
}

int32_t FindScript(const std::string &name) {
    return Game().scripts.Find(name);
}

const CCode *ScriptCode(int32_t n) {
    auto &codes = CompiledScripts;
    if (n >= 0 && size_t(n) < codes.size() && codes[size_t(n)]) return codes[size_t(n)].get();
    if (!ScriptExists(n)) return nullptr;
    // Game constants are defined before the scripts are compiled and may call them: such a
    // script is compiled on its first call (a failure leaves its message recorded).
    auto code = std::make_unique<CCode>(Game().scripts.Get(n)->text, false);
    if (!code->Compile()) return nullptr;
    if (codes.size() <= size_t(n)) codes.resize(size_t(n) + 1);
    codes[size_t(n)] = std::move(code);
    return codes[size_t(n)].get();
}

void ClearScripts() {
    CompiledScripts.clear();
}

bool CompileScripts() {
    auto &codes = CompiledScripts;
    const auto &scripts = Game().scripts;
    if (codes.size() < size_t(scripts.Count())) codes.resize(size_t(scripts.Count()));
    for (int32_t i = 0; i < scripts.Count(); ++i) {
        if (!scripts.Exists(i) || codes[size_t(i)]) continue;
        auto code = std::make_unique<CCode>(scripts.Get(i)->text, false);
        if (!code->Compile()) {
            ShowError("COMPILATION ERROR in Script: " + scripts.Name(i) + "\r" + CodeErrorMessage, true);
            return false;
        }
        codes[size_t(i)] = std::move(code);
    }
    return true;
}

bool CallScriptWithSlots(int32_t n, CInstance *self, CInstance *other, RValue &result, ArgumentFrame &slots) {
    // A compiled script exists (scripts are never deleted while the game runs).
    const CCode *code = CompiledScriptCode(n);
    if (!code && !ScriptExists(n)) return false;
    if (!code) code = ScriptCode(n);
    if (!code) {
        CodeErrorMessage = "COMPILATION ERROR in Script: " + ScriptName(n) + "\r" + CodeErrorMessage;
        return false;
    }
    ArgumentSlotSet *callers = CurrentArgumentSlots;
    CurrentArgumentSlots = &slots;
    bool ok = EvaluateCode(self, other, *code, result);
    CurrentArgumentSlots = callers;
    if (!ok) CodeErrorMessage = "In script " + ScriptName(n) + ":\r" + CodeErrorMessage;
    return ok;
}

bool CallScript(int32_t n, CInstance *self, CInstance *other, RValue &result, const RValue *arguments,
                int count) {
    ArgumentFrame slots;
    for (int i = 0; i < count && i < MaxScriptArguments; ++i)
        slots.Set(i) = arguments[i];
    return CallScriptWithSlots(n, self, other, result, slots);
}

} // namespace qx
