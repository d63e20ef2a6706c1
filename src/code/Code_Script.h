// Scripts: their compiled code, the 16 shared argument slots, calls with arguments, and the
// compile phase run at start-up.
#pragma once
#include "code/Code_Value.h"

#include <array>
#include <new>
#include <string>

namespace qx {

class CCode;
class CInstance;

constexpr int MaxScriptArguments = 16;
// Function ids from here on name scripts: id - ScriptFunctionBase is the script number.
constexpr int ScriptFunctionBase = 100000;

// One set of the 16 argument slots. Slots are built only as far as they are filled or written;
// the others read as real 0, which spares a call from clearing all sixteen.
class ArgumentFrame {
public:
    ArgumentFrame() = default;
    ArgumentFrame(const ArgumentFrame &) = delete;
    ArgumentFrame &operator=(const ArgumentFrame &) = delete;
    ~ArgumentFrame() { Reset(); }

    const RValue &Get(int i) const { return i < count_ ? Slot(i) : Zero(); }
    // Slot i for writing (0 to 15); the slots before it are built as real 0.
    RValue &Set(int i) {
        while (count_ <= i)
            new (&Slot(count_++)) RValue();
        return Slot(i);
    }
    void Reset() {
        while (count_ > 0)
            Slot(--count_).~RValue();
    }

private:
    static const RValue &Zero() {
        static const RValue zero;
        return zero;
    }
    RValue &Slot(int i) { return reinterpret_cast<RValue *>(raw_)[i]; }
    const RValue &Slot(int i) const { return reinterpret_cast<const RValue *>(raw_)[i]; }
    alignas(RValue) unsigned char raw_[MaxScriptArguments * sizeof(RValue)];
    int count_ = 0;
};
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
// The compiled code of script n when it is compiled already, else nullptr (compiles nothing).
const CCode *CompiledScriptCode(int32_t n);

// Compiles every script as a program; the first failure is shown as a fatal error.
bool CompileScripts();
// Frees the compiled scripts (the end of a run, and tests).
void ClearScripts();
bool CallScript(int32_t n, CInstance *self, CInstance *other, RValue &result, const RValue *arguments,
                int count);
// CallScript with the argument slots already filled (the slots not filled read as real 0).
bool CallScriptWithSlots(int32_t n, CInstance *self, CInstance *other, RValue &result, ArgumentFrame &slots);

} // namespace qx
