// Lowering: after compiling, each node of a common shape is marked with the routine that runs it,
// chosen once from what the tree fixes (node kind, variable id, object prefix): the bytecode
// compiler lays out instructions by these marks, and the operands its instructions read in place
// are read by them. A node left unmarked is handed to the tree evaluator, which reads no marks.
#pragma once
#include "code/Code_Main.h"

namespace qx {

enum LoweredOp : int32_t {
    LowGeneral = 0,
    // Operands read in place (a fixed variable or argument may be missing: the general read reports it).
    LowConstant,
    LowArgument,       // argument0 ... argument15 of the running script call
    LowSelfVariable,   // user variable of self, with or without the prefix
    LowLocalVariable,  // a var of this code
    LowGlobalVariable, // global.name
    LowOtherVariable,  // other.name
    LowObjectVariable, // obj.name: the first live instance of the object
    LowLocalSlot,      // a var of this code kept in a slot of the bytecode's frame: hint is the slot
    // Expressions.
    // a[i] or a[i, j] of self, the locals or the globals (in this order).
    LowElementSelf,
    LowElementLocal,
    LowElementGlobal,
    LowBinary,
    LowCallScript,
    LowCallBuiltin,
    // Statements.
    LowAssignDirect,      // to a user variable of self, the locals or the globals
    LowAssignInPlace,     // LowAssignDirect of a value read in place (an operand or a cell)
    LowAssignSelfBuiltin, // to a built-in variable or argument of self
    LowAssignElement,     // a[i] = value or a[i, j] = value
    // for (v = ...; v OP limit; v += c) over a real v of self or the locals, with limit read in
    // place and c a real constant: condition and step are taken directly while v is a real.
    LowCountedFor,
};

constexpr bool IsElementOp(int32_t op) {
    return op >= LowElementSelf && op <= LowElementGlobal;
}
// A node whose value can be read in place, without effects (or found missing).
constexpr bool IsInPlaceOp(int32_t op) {
    return (op >= LowConstant && op <= LowLocalSlot) || IsElementOp(op);
}

// Marks the nodes of a compiled tree.
void LowerTree(RToken &root);
// Whether compiling lowers the tree (true); false leaves every node to the general interpreter,
// so that tests can compare the two.
extern bool LowerCompiledCode;

} // namespace qx
