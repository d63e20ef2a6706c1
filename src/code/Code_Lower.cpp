// The lowering walk: marks each node with its routine from the shape the compiler left.
#include "code/Code_Lower.h"

#include "code/Code_Operator.h"
#include "code/Code_Script.h"
#include "code/Variable_BuiltIn.h"
#include "code/Variable_Class.h"

#include <string_view>
#include <unordered_map>

namespace qx {

bool LowerCompiledCode = true;

namespace {

// The store a fixed object prefix names for a user variable, or LowGeneral.
LoweredOp StoreOp(int32_t object) {
    switch (object) {
    case ObjNone:
    case ObjSelf:
        return LowSelfVariable;
    case ObjLocal:
        return LowLocalVariable;
    case ObjGlobal:
        return LowGlobalVariable;
    default:
        return LowGeneral;
    }
}

LoweredOp FixedVariableOp(const RToken &node) {
    if (node.id < FirstUserVariableId) {
        const int32_t slot = node.id - FirstArgumentVariableId;
        if (slot >= 0 && slot < MaxScriptArguments && (node.object == ObjNone || node.object == ObjSelf))
            return LowArgument;
        return LowGeneral;
    }
    if (node.object == ObjOther) return LowOtherVariable;
    if (node.object >= 0 && node.object < FirstUserVariableId) return LowObjectVariable;
    return StoreOp(node.object);
}

// An array access with one or two indices under a constant prefix naming self, the locals or
// the globals: its element routine, else LowGeneral.
LoweredOp DirectElementOp(const RToken &node) {
    if (node.kind != NodeVariable || node.id < FirstUserVariableId) return LowGeneral;
    const size_t n = node.children.size();
    if (n != 2 && n != 3) return LowGeneral;
    const RToken &prefix = node.children[0];
    if (prefix.kind != NodeConstant || prefix.value.kind != ty_real) return LowGeneral;
    const double o = prefix.value.real;
    if (o == ObjNone || o == ObjSelf) return LowElementSelf;
    if (o == ObjLocal) return LowElementLocal;
    if (o == ObjGlobal) return LowElementGlobal;
    return LowGeneral;
}

// A for loop counting a real user variable of self or the locals by a constant: the condition
// compares the variable with a value read in place, the step adds or subtracts a real constant
// to the same variable.
bool IsCountedFor(const RToken &node) {
    const RToken &cond = node.children[1];
    const RToken &step = node.children[2];
    if (cond.op != LowBinary || !IsComparison(cond.id)) return false;
    const RToken &var = cond.children[0];
    if (var.op != LowSelfVariable && var.op != LowLocalVariable) return false;
    if (!IsInPlaceOp(cond.children[1].op)) return false;
    if (step.kind != NodeAssign || (step.id != TokAddAssign && step.id != TokSubtractAssign)) return false;
    const RToken &target = step.children[0];
    const RToken &delta = step.children[1];
    return target.kind == NodeFixedVariable && target.id == var.id && StoreOp(target.object) == var.op &&
           delta.op == LowConstant && delta.value.kind == ty_real;
}

LoweredOp NodeOp(const RToken &node) {
    switch (node.kind) {
    case NodeConstant:
        return LowConstant;
    case NodeFixedVariable:
        return FixedVariableOp(node);
    case NodeVariable:
        return DirectElementOp(node);
    case NodeBinary:
        return LowBinary;
    case NodeCall:
        return node.id >= ScriptFunctionBase ? LowCallScript : LowCallBuiltin;
    case NodeAssign: {
        const RToken &target = node.children[0];
        if (target.kind == NodeFixedVariable && target.id >= FirstUserVariableId &&
            StoreOp(target.object) != LowGeneral) {
            return IsInPlaceOp(node.children[1].op) ? LowAssignInPlace : LowAssignDirect;
        }
        if (target.kind == NodeFixedVariable && (target.object == ObjNone || target.object == ObjSelf))
            return LowAssignSelfBuiltin;
        if (node.id == TokAssign && DirectElementOp(target) != LowGeneral) return LowAssignElement;
        return LowGeneral;
    }
    case NodeFor:
        return IsCountedFor(node) ? LowCountedFor : LowGeneral;
    default:
        return LowGeneral;
    }
}

// String constants of all compiled code share one buffer per text, so that a variable assigned a
// constant and compared with the same constant elsewhere compares by buffer. The table is bounded
// (texts that do not fit keep their own buffer, which only costs the fast comparison).
constexpr size_t MaxInternedStrings = 8192;
constexpr size_t MaxInternedLength = 256;

void Intern(RString &s) {
    // Keys view the text of the buffer held as the value: a buffer never changes or moves.
    static std::unordered_map<std::string_view, RString> table;
    if (s.size() > MaxInternedLength) return;
    auto it = table.find(s.view());
    if (it != table.end()) {
        s = it->second;
        return;
    }
    if (table.size() < MaxInternedStrings) table.emplace(s.view(), s);
}

} // namespace

void LowerTree(RToken &root) {
    // The tree's depth is bounded by the compiler, so the walk's recursion is too.
    for (RToken &child : root.children)
        LowerTree(child);
    root.op = NodeOp(root);
    if (root.kind == NodeConstant && root.value.kind == ty_string) Intern(root.value.str);
}

} // namespace qx
