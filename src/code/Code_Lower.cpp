// The lowering walk: marks each node with its routine from the shape the compiler left.
#include "code/Code_Lower.h"

#include "code/Code_Script.h"
#include "code/Variable_BuiltIn.h"
#include "code/Variable_Class.h"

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
// the globals.
bool IsDirectElement(const RToken &node) {
    if (node.kind != NodeVariable || node.id < FirstUserVariableId) return false;
    const size_t n = node.children.size();
    if (n != 2 && n != 3) return false;
    const RToken &prefix = node.children[0];
    if (prefix.kind != NodeConstant || prefix.value.kind != ty_real) return false;
    const double o = prefix.value.real;
    return o == ObjNone || o == ObjSelf || o == ObjLocal || o == ObjGlobal;
}

LoweredOp NodeOp(const RToken &node) {
    switch (node.kind) {
    case NodeConstant:
        return LowConstant;
    case NodeFixedVariable:
        return FixedVariableOp(node);
    case NodeVariable:
        return IsDirectElement(node) ? LowElement : LowGeneral;
    case NodeBinary:
        return LowBinary;
    case NodeCall:
        return node.id >= ScriptFunctionBase ? LowCallScript : LowCallBuiltin;
    case NodeAssign: {
        const RToken &target = node.children[0];
        if (target.kind == NodeFixedVariable && target.id >= FirstUserVariableId &&
            StoreOp(target.object) != LowGeneral) {
            const int32_t value = node.children[1].op;
            const bool in_place = (value >= LowConstant && value <= LowObjectVariable) || value == LowElement;
            return in_place ? LowAssignInPlace : LowAssignDirect;
        }
        if (target.kind == NodeFixedVariable && (target.object == ObjNone || target.object == ObjSelf))
            return LowAssignSelfBuiltin;
        if (node.id == TokAssign && IsDirectElement(target)) return LowAssignElement;
        return LowGeneral;
    }
    default:
        return LowGeneral;
    }
}

} // namespace

void LowerTree(RToken &root) {
    // The tree's depth is bounded by the compiler, so the walk's recursion is too.
    for (RToken &child : root.children)
        LowerTree(child);
    root.op = NodeOp(root);
}

} // namespace qx
