// Fuzzes the compiler and the interpreter: any text, compiled as a program or as an expression,
// must end in compiled code or in a recorded message, never a crash, a hang or unbounded memory;
// compiled code is then run for an instance, with a step budget so that its loops end, unless it
// calls a built-in function outside a set without effects beyond the run. It runs as bytecode and
// again by the tree evaluator alone, and both runs must leave the same result, message and variables.
#include "code/Code_Bytecode.h"
#include "code/Code_Error.h"
#include "code/Code_Exec.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Code_Script.h"
#include "code/Code_Variable.h"
#include "platform/Platform_Dialog.h"
#include "runner/Runner_Data.h"
#include "world/Instance_Class.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

using namespace qx;

namespace {

// Functions a generated program may call: they only compute from their arguments.
bool Harmless(int id) {
    static const std::set<std::string> names = {
        "abs",          "sign",         "round",      "floor",          "ceil",
        "frac",         "sqrt",         "sqr",        "power",          "min",
        "max",          "mean",         "median",     "choose",         "string",
        "real",         "chr",          "ord",        "string_length",  "string_copy",
        "string_upper", "string_lower", "string_pos", "point_distance", "point_direction",
        "lengthdir_x",  "lengthdir_y",  "is_real",    "is_string",      "show_debug_message"};
    return id >= ScriptFunctionBase || names.count(GetFunction(id).name) > 0;
}

bool Runnable(const RToken &node) {
    if (node.kind == NodeCall && !Harmless(node.id)) return false;
    for (const RToken &c : node.children)
        if (!Runnable(c)) return false;
    return true;
}

// What a run leaves: its result, its message and the variables of self, other and the globals.
struct Outcome {
    bool ok;
    int32_t kind;
    double real;
    std::string text, message, variables;
    bool operator==(const Outcome &o) const {
        // NaN results compare by their bits being NaN on both sides.
        const bool same_real = real == o.real || (real != real && o.real != o.real);
        return ok == o.ok && kind == o.kind && same_real && text == o.text && message == o.message &&
               variables == o.variables;
    }
};

std::string Variables(const CVariableList &store) {
    std::string s;
    for (const RVariable &v : store.items())
        s += std::to_string(v.id) + ":" + std::to_string(v.value.kind) + ":" + std::to_string(v.value.real) +
             ":" + v.value.str.str() + ":" + std::to_string(v.cells.size()) + ";";
    return s;
}

Outcome Run(const CCode &code) {
    Instances().Clear();
    GlobalVariables().Clear();
    CInstance *self = Instances().Add(100001, 0, 0, 0);
    CInstance *other = Instances().Add(100002, 0, 0, 0);
    CodeStepBudget = 10000;
    RValue result;
    CodeErrorMessage.clear();
    Outcome o;
    o.ok = ExecuteCode(self, other, code, result);
    // A failed run leaves its message recorded.
    if (!o.ok && CodeErrorMessage.empty()) __builtin_trap();
    CodeStepBudget = -1;
    o.kind = result.kind;
    o.real = result.kind == ty_real ? result.real : 0;
    o.text = result.str.str();
    o.message = o.ok ? "" : CodeErrorMessage;
    o.variables =
        Variables(self->variables) + "|" + Variables(other->variables) + "|" + Variables(GlobalVariables());
    Instances().Clear();
    return o;
}

} // namespace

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
    if (!code.compiled || !Runnable(code.root)) return 0;
    SetNonInteractive(true);
    if (!Game().objects.Exists(0)) Game().objects.Add("obj", std::make_unique<CObject>());
    TreatUninitializedAsZero = data[0] & 2;
    const Outcome bytecode = Run(code);
    // The same text compiled for the tree evaluator alone does exactly the same.
    CompileToBytecode = false;
    CCode tree(code.text, expression);
    const bool compiled = tree.Compile();
    CompileToBytecode = true;
    if (!compiled || !(Run(tree) == bytecode)) __builtin_trap();
    return 0;
}
