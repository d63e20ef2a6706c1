// The built-in variable registry: per variable id below 500 a getter and a setter that map the
// variable onto the state of the instance, the room or the game.
#pragma once
#include "code/Code_Value.h"

#include <string>

namespace qx {

class CInstance;

// The id of argument0; argument1 ... argument15 follow it (the registry order is fixed).
inline constexpr int32_t FirstArgumentVariableId = 51;

// Getters always succeed; a setter may refuse. k is the flat element number.
using BuiltinGetter = bool (*)(CInstance *inst, int64_t k, RValue &out);
using BuiltinSetter = bool (*)(CInstance *inst, int64_t k, const RValue &value);

struct RBuiltinVariable {
    std::string name;
    BuiltinGetter getter = nullptr;
    BuiltinSetter setter = nullptr;
    bool writable = false;
};

// Appends a variable; its position is its id. Shows the internal error and returns -1 when full.
int32_t AddBuiltinVariable(const std::string &name, BuiltinGetter getter, BuiltinSetter setter,
                           bool writable);
// The registry as the interpreter reads it on every access to a built-in variable.
extern const RBuiltinVariable *BuiltinVariableTable;
extern int32_t BuiltinVariableTableSize;
// The entry of a built-in id, or nullptr.
inline const RBuiltinVariable *BuiltinVariable(int32_t id) {
    return id >= 0 && id < BuiltinVariableTableSize ? &BuiltinVariableTable[id] : nullptr;
}
// Gives a registered variable its routines; the subsystem owning its state calls this at start.
// A variable still without a getter reads as missing, and one without a setter refuses writes.
bool SetBuiltinVariableAccess(const std::string &name, BuiltinGetter getter, BuiltinSetter setter);

// Game state behind game variables that no other subsystem owns.
struct GameVariableState {
    int32_t score = 0;
    int32_t transition_kind = 0;
};
GameVariableState &GameVariables();

} // namespace qx
