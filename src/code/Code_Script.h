// Scripts: their compiled code, the 16 shared argument slots, calls with arguments, and the
// compile phase run at start-up.
#pragma once
#include "code/Code_Value.h"

#include <array>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace qx {

class CCode;
class CInstance;

constexpr int MaxScriptArguments = 16;
// Function ids from here on name scripts: id - ScriptFunctionBase is the script number.
constexpr int ScriptFunctionBase = 100000;

// The 16 argument slots a running script reads and writes: slots below count hold values, the
// others read as real 0.
class ArgumentSlotSet {
public:
    ArgumentSlotSet(const ArgumentSlotSet &) = delete;
    ArgumentSlotSet &operator=(const ArgumentSlotSet &) = delete;

    const RValue &Get(int i) const { return i < count_ ? base_[i] : Zero(); }
    // Slot i for writing (0 to 15); the slots before it are made real 0 first.
    RValue &Set(int i) {
        while (count_ <= i) {
            if (owns_) new (&base_[count_]) RValue();
            ++count_;
        }
        return base_[i];
    }
    int count() const { return count_; }

protected:
    ArgumentSlotSet(RValue *base, int count, bool owns) : base_(base), count_(count), owns_(owns) {}
    ~ArgumentSlotSet() = default;
    static const RValue &Zero() {
        static const RValue zero;
        return zero;
    }
    RValue *base_;
    int count_;
    bool owns_;
};

// A set of argument slots of its own. Slots are built only as far as they are filled or written,
// which spares a call from clearing all sixteen.
class ArgumentFrame : public ArgumentSlotSet {
public:
    ArgumentFrame() : ArgumentSlotSet(reinterpret_cast<RValue *>(raw_), 0, true) {}
    ~ArgumentFrame() { Reset(); }
    void Reset() {
        while (count_ > 0)
            base_[--count_].~RValue();
    }

private:
    alignas(RValue) unsigned char raw_[MaxScriptArguments * sizeof(RValue)];
};

// The argument area of a call in the caller's registers, seen by the script called: the first
// count slots hold its arguments and the other slots of the area are real 0 already. The caller
// clears the slots used (count()) when the call returns.
class ArgumentView : public ArgumentSlotSet {
public:
    ArgumentView() : ArgumentSlotSet(nullptr, 0, false) {}
    void Open(RValue *area, int count) {
        base_ = area;
        count_ = count;
    }
    RValue *area() const { return base_; }
};

// The argument slots in use: the outermost set, or the set of the innermost script call running.
// A call gives the script a set of its own and puts the caller's back afterwards, which is the
// same as saving all slots before the call and restoring them after it.
extern ArgumentSlotSet *CurrentArgumentSlots;
inline ArgumentSlotSet &ArgumentSlots() {
    return *CurrentArgumentSlots;
}
// Empties the outermost argument slots and makes them the ones in use (a new run, and tests).
void ResetArgumentSlots();

bool ScriptExists(int32_t n);
std::string ScriptName(int32_t n);
// The lowest number of an existing script with exactly this name, or -1.
int32_t FindScript(const std::string &name);
// The compiled code of script n, or nullptr before the scripts are compiled.
const CCode *ScriptCode(int32_t n);
// The compiled scripts by number (a script not compiled yet has none).
extern std::vector<std::unique_ptr<CCode>> CompiledScripts;
// The compiled code of script n when it is compiled already, else nullptr (compiles nothing).
inline const CCode *CompiledScriptCode(int32_t n) {
    return n >= 0 && size_t(n) < CompiledScripts.size() ? CompiledScripts[size_t(n)].get() : nullptr;
}

// Compiles every script as a program; the first failure is shown as a fatal error.
bool CompileScripts();
// Frees the compiled scripts (the end of a run, and tests).
void ClearScripts();
bool CallScript(int32_t n, CInstance *self, CInstance *other, RValue &result, const RValue *arguments,
                int count);
// CallScript with the argument slots already filled (the slots not filled read as real 0).
bool CallScriptWithSlots(int32_t n, CInstance *self, CInstance *other, RValue &result, ArgumentFrame &slots);

} // namespace qx
