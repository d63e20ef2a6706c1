// The instruction set of compiled game code. Registers are RValue slots of the running frame:
// the argument areas of built-in and script calls first (16 slots per nesting level of calls,
// real 0 whenever no call is being filled), then the locals kept in the frame, then the temporaries.
// Constants live in a table per code. Jump targets are instruction indices, resolved when compiling. Every
// instruction keeps the node it came from, for error positions, variable ids and the position hints that
// serve as its inline cache.
#pragma once
#include <cstdint>

namespace qx {

enum Opcode : uint8_t {
    OpcExec,          // node: run the statement through the tree evaluator; b: break target,
                      // c: continue target; flag Scratch: its result goes to the frame's scratch
    OpcEval,          // a = node evaluated by the tree evaluator
    OpcLoadK,         // a = K[b]
    OpcGetArg,        // a = argument b of the running script call
    OpcGetSelf,       // a = user variable node.id of self (missing: reported or zero)
    OpcGetLocal,      // a = local variable node.id of this run
    OpcGetSlot,       // a = the local in register b (not assigned yet: reported or zero, at node)
    OpcGetGlobal,     // a = global.node.id
    OpcGetOther,      // a = other.node.id
    OpcGetObject,     // a = obj.node.id: the first live instance of node.object
    OpcGetCell,       // a = node (an array cell of self, the locals or the globals)
    OpcGetBuiltin,    // a = built-in variable node.id of self
    OpcBinary,        // a = a (c) b: c is the operator node.id, node.object its position
    OpcBinaryInPlace, // a = node[0] (node.id) node[1], both operands read in place (node through the
                      // tree evaluator when one is missing)
    OpcBinaryK,       // a = a (c) K[b]
    OpcUnary,         // a = (node.id) a
    OpcCallBuiltin,   // a = built-in node.id with c arguments in b ...; flag Result: into the result
    OpcCallScript,    // a = script node.id with c arguments in b ...; flag Result: into the result
    OpcAssignSelf,    // self.node[0] (c)= a: c is = or the compound operator; flag Const: the value
                      // is K[b]; flag Scratch
    OpcAssignLocal,   // local node[0] (c)= a; flags as OpcAssignSelf
    OpcAssignSlot,    // the local of node[0] in its frame slot (c)= a; flags as OpcAssignSelf
    OpcAssignGlobal,  // global.node[0] (c)= a; flags as OpcAssignSelf
    OpcAssignBuiltin, // built-in variable node[0] of self (node.id)= a; flags as OpcAssignSelf
    OpcAssignCell,    // node (a[i] = v, indices and v read in place) when the cell exists, else
                      // through the tree evaluator; b, c: break and continue targets; flag Scratch
    OpcCellIndex,     // a = the element of node's target (a[i] or a[i, j]) with its indices read in
                      // place; go to b when one cannot be read so or lies out of range
    OpcStoreCell,     // node's target cell, at the element in register b, takes a; go to c;
                      // flag Scratch
    OpcJump,          // go to b
    OpcJumpIfFalse,   // go to b unless a is true by test c (TestIf, TestFor, TestWhile)
    OpcCompareJump,   // a = a (node.id) b, a comparison; go to c unless it holds; flag InPlace: the
                      // operands node[0] and node[1] are read where they are (a and b when missing)
    OpcCompareJumpK,  // a = a (node.id) K[b]; go to c unless it holds; flag InPlace: the operand
                      // node[0] is read where it is (a when missing)
    OpcCaseJump,      // go to c when case label node selects value a: the label is b (flag Const: K[b])
    OpcBudget,        // one turn of the loop node: the step budget, when set, is taken
    OpcForTest,       // counted for loop node over variable aux: go to b unless aux (c) the limit, K[a]
                      // or (a < 0) read in place, else one turn
    OpcForStep,       // step statement node of a counted loop: aux += K[a], then the loop's test at b
                      // (taken here when it can be)
    OpcRepeatInit,    // a = the repeat count of a (a real, rounded), reported at node's count
    OpcRepeatLoop,    // while a >= 1: a -= 1, one turn of loop node, go to b
    OpcWithBegin,     // with statement node over the instances that a names: self and other become the
                      // first of them, else go to b
    OpcWithNext,      // the with statement's next instance, then go to b; after the last, self and
                      // other are put back
    OpcWithBreak,     // break in a with statement: self and other are put back; go to c, or when the
                      // statement named one instance, to b, as a break of the enclosing loop
    OpcBeginResult,   // a = the run's result: a takes the place of the result until OpcReturn
    OpcReturn,        // the run's result = a; the run ends; flag InPlace: the value node is read
                      // where it is (through the tree evaluator when missing)
    OpcExit,          // the run ends
    OpcCount
};

// Flags of an instruction.
constexpr uint8_t FlagScratch = 1; // the statement's value goes to a scratch value, not the result
constexpr uint8_t FlagResult = 2;  // the call's value goes straight to the run's result
constexpr uint8_t FlagConst = 4;   // the assigned value is the constant K[b]
constexpr uint8_t FlagInPlace = 8; // the assigned value node[1] is read in place (else into a)

// Tests of OpcJumpIfFalse: what counts as true and the message for a string.
enum ConditionTest : int32_t {
    TestIf,    // above 0.5; "Expression expected"
    TestFor,   // 0.5 or above; "Expression expected"
    TestWhile, // 0.5 or above; "Boolean expression expected"
};

} // namespace qx
