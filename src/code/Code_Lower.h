// Lowering: after compiling, each node of a common shape is marked with the routine that runs it,
// chosen once from what the tree fixes (node kind, variable id, object prefix), so that running
// the code dispatches on one code instead of testing the shape again at every visit. A node left
// unmarked runs through the general interpreter.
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
    // Expressions.
    LowElement, // a[i] or a[i, j] of self, the locals or the globals
    LowBinary,
    LowCallScript,
    LowCallBuiltin,
    // Statements.
    LowAssignDirect,      // to a user variable of self, the locals or the globals
    LowAssignInPlace,     // LowAssignDirect of a value read in place (an operand or a cell)
    LowAssignSelfBuiltin, // to a built-in variable or argument of self
    LowAssignElement,     // a[i] = value or a[i, j] = value
};

// Marks the nodes of a compiled tree.
void LowerTree(RToken &root);
// Whether compiling lowers the tree (true); false leaves every node to the general interpreter,
// so that tests can compare the two.
extern bool LowerCompiledCode;

} // namespace qx
