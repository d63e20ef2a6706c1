// The listing of bytecode: one line per instruction, for review, tests and the player's code dump.
#include "code/Code_Bytecode.h"

#include "code/Code_Function.h"
#include "code/Code_Lower.h"
#include "code/Code_Main.h"
#include "code/Code_Script.h"
#include "code/Variable_Class.h"

#include <cstdio>

namespace qx {

namespace {

// Turns bytecode into text, one line per instruction. Disassemble walks the instructions in order,
// prints the index and the name from this table, and lets Operands word the rest from registers,
// pooled constants and the tree node the instruction points to. What the fields a, b and c mean
// depends on the opcode, so the text has to change with the instruction layout. The table is
// indexed by opcode, so its names must stand in the order of the enum.
const char *const OpcodeNames[] = {
    "exec",       "eval",          "loadk",      "getarg",       "getself",       "getlocal",
    "getslot",    "getglobal",     "getother",   "getobject",    "getcell",       "getbuiltin",
    "binary",     "binaryinplace", "binaryk",    "unary",        "callbuiltin",   "callscript",
    "assignself", "assignlocal",   "assignslot", "assignglobal", "assignbuiltin", "assigncell",
    "cellindex",  "storecell",     "jump",       "jumpiffalse",  "comparejump",   "comparejumpk",
    "casejump",   "budget",        "fortest",    "forstep",      "repeatinit",    "repeatloop",
    "withbegin",  "withnext",      "withbreak",  "beginresult",  "return",        "exit",
};
// The check catches a missing or extra name, not two names in the wrong order.
static_assert(sizeof OpcodeNames / sizeof OpcodeNames[0] == OpcCount, "one name per opcode");

const char *OperatorText(int32_t op) {
    switch (op) {
    case OpAnd:
        return "&&";
    case OpOr:
        return "||";
    case OpNot:
        return "!";
    case OpLess:
        return "<";
    case OpLessEqual:
        return "<=";
    // As a binary operator the assignment token reads as a comparison; an assignment instruction
    // tests for it first and prints a plain = instead.
    case TokAssign:
    case OpEqual:
        return "==";
    case OpNotEqual:
        return "!=";
    case OpGreaterEqual:
        return ">=";
    case OpGreater:
        return ">";
    case OpAdd:
    case TokAddAssign:
        return "+";
    case OpSubtract:
    case TokSubtractAssign:
        return "-";
    case OpMultiply:
    case TokMultiplyAssign:
        return "*";
    case OpDivide:
    case TokDivideAssign:
        return "/";
    case OpDiv:
        return "div";
    case OpMod:
        return "mod";
    case OpXor:
        return "^^";
    case OpBitOr:
    case TokOrAssign:
        return "|";
    case OpBitAnd:
    case TokAndAssign:
        return "&";
    case OpBitXor:
    case TokXorAssign:
        return "^";
    case OpBitNot:
        return "~";
    case OpShiftLeft:
        return "<<";
    case OpShiftRight:
        return ">>";
    default:
        return "?";
    }
}

std::string Constant(const RValue &v) {
    if (v.kind == ty_string) return "'" + v.str.str() + "'";
    char text[32];
    // Seventeen significant digits are enough to tell any two doubles apart, so 0.1 reads
    // 0.10000000000000001; the longest such text, 24 characters, fits the buffer.
    std::snprintf(text, sizeof text, "%.17g", v.real);
    return text;
}

// What kind of node the tree evaluator is handed.
std::string NodeName(const RToken &node) {
    std::string name;
    switch (node.kind) {
    case NodeWith:
        name = "with";
        break;
    case NodeSwitch:
        name = "switch";
        break;
    case NodeAssign:
        name = "assignment";
        break;
    case NodeCall:
        name = "call";
        break;
    case NodeVariable:
    case NodeFixedVariable:
        name = "variable " + VariableName(node.id);
        break;
    default:
        name = "node " + std::to_string(node.kind);
        break;
    }
    return name + " at " + std::to_string(node.pos);
}

// An operand read in place: a constant or a variable.
// An operand read in place, with what it is read from.
std::string InPlace(const RToken &node) {
    // The choice goes by the lowering mark, since the node kind does not tell the stores apart.
    // Variables of self, locals and arguments fall to the default and print the bare name, so a
    // self x and a local x look the same.
    switch (node.op) {
    case LowConstant:
        return Constant(node.value);
    case LowGlobalVariable:
        return "global." + VariableName(node.id);
    case LowOtherVariable:
        return "other." + VariableName(node.id);
    case LowObjectVariable:
        return "obj." + VariableName(node.id);
    case LowElementSelf:
    case LowElementLocal:
    case LowElementGlobal:
        return VariableName(node.id) + "[...]";
    default:
        return node.kind == NodeConstant ? Constant(node.value) : VariableName(node.id);
    }
}

std::string Reg(int32_t r) {
    return "r" + std::to_string(r);
}

// What a call node calls.
std::string Callee(const RToken &node) {
    // Ids from ScriptFunctionBase up are scripts: with a base of 100000, id 100003 is script 3.
    // GetFunction indexes the built-in vector and must not get such an id.
    if (node.id >= ScriptFunctionBase) return ScriptName(node.id - ScriptFunctionBase);
    return GetFunction(node.id).name;
}

std::string Operands(const CBytecode &bc, const RInstruction &in) {
    const RToken *node = in.node;
    auto k = [&](int32_t i) { return "K" + std::to_string(i) + "=" + Constant(bc.constants[size_t(i)]); };
    auto target = [](int32_t t) { return "-> " + std::to_string(t); };
    const std::string scratch = (in.flags & FlagScratch) ? " (scratch)" : "";
    switch (in.op) {
    case OpcExec:
        return NodeName(*node) + ", break " + target(in.b) + ", continue " + target(in.c) + scratch;
    case OpcEval:
        return Reg(in.a) + " = " + NodeName(*node);
    case OpcLoadK:
        return Reg(in.a) + " = " + k(in.b);
    case OpcGetArg:
        return Reg(in.a) + " = argument" + std::to_string(in.b);
    case OpcGetSlot:
        return Reg(in.a) + " = " + VariableName(node->id) + " (" + Reg(in.b) + ")";
    case OpcGetSelf:
    case OpcGetLocal:
    case OpcGetGlobal:
    case OpcGetOther:
    case OpcGetObject:
    case OpcGetCell:
    case OpcGetBuiltin:
        return Reg(in.a) + " = " + VariableName(node->id);
    case OpcBinary:
        return Reg(in.a) + " = " + Reg(in.a) + " " + OperatorText(node->id) + " " + Reg(in.b);
    case OpcBinaryK:
        return Reg(in.a) + " = " + Reg(in.a) + " " + OperatorText(node->id) + " " + k(in.b);
    case OpcUnary:
        return Reg(in.a) + " = " + OperatorText(node->id) + Reg(in.a);
    case OpcCallBuiltin:
    case OpcCallScript:
        // The c arguments lie in consecutive registers from b: b = 4 and c = 3 print r4..r6, and c
        // = 0 prints empty parentheses, where b + c - 1 would name a register before b.
        return ((in.flags & FlagResult) ? std::string("result") : Reg(in.a)) + " = " + Callee(*node) + "(" +
               (in.c ? Reg(in.b) + ".." + Reg(in.b + in.c - 1) : std::string()) + ")";
    case OpcAssignSelf:
    case OpcAssignLocal:
    case OpcAssignSlot:
    case OpcAssignGlobal:
    case OpcAssignBuiltin:
        // The operator comes from c and not from the node. FlagConst is tested first, because b is
        // then a constant index; next comes a value read in place, and only without both flags is
        // the value shown as register a.
        return VariableName(node->children[0].id) + " " + (in.c == TokAssign ? "" : OperatorText(in.c)) +
               "= " +
               ((in.flags & FlagConst)     ? k(in.b)
                : (in.flags & FlagInPlace) ? InPlace(node->children[1])
                                           : Reg(in.a)) +
               scratch;
    // Names two ways to run: the store of a value read in place, or else the whole statement as a
    // node, with break and continue targets as OpcExec has them.
    case OpcAssignCell:
        return VariableName(node->children[0].id) + "[...] = " + InPlace(node->children[1]) + ", else " +
               NodeName(*node) + ", break " + target(in.b) + ", continue " + target(in.c) + scratch;
    case OpcCellIndex:
        return Reg(in.a) + " = element of " + VariableName(node->children[0].id) + ", else " + target(in.b);
    case OpcStoreCell:
        return VariableName(node->children[0].id) + "[" + Reg(in.b) + "] = " + Reg(in.a) + " " +
               target(in.c) + scratch;
    case OpcJump:
        return target(in.b);
    case OpcJumpIfFalse:
        return "unless " + Reg(in.a) + " " + target(in.b);
    case OpcCompareJump:
        // With FlagInPlace both operands are read through the node, so a and b are not shown as
        // registers.
        if (in.flags & FlagInPlace)
            return "unless " + InPlace(node->children[0]) + " " + OperatorText(node->id) + " " +
                   InPlace(node->children[1]) + " " + target(in.c);
        return "unless " + Reg(in.a) + " " + OperatorText(node->id) + " " + Reg(in.b) + " " + target(in.c);
    case OpcBinaryInPlace:
        return Reg(in.a) + " = " + InPlace(node->children[0]) + " " + OperatorText(node->id) + " " +
               InPlace(node->children[1]);
    case OpcCompareJumpK:
        if (in.flags & FlagInPlace)
            return "unless " + InPlace(node->children[0]) + " " + OperatorText(node->id) + " " + k(in.b) +
                   " " + target(in.c);
        return "unless " + Reg(in.a) + " " + OperatorText(node->id) + " " + k(in.b) + " " + target(in.c);
    // Jumps on a match, so it reads "when", unlike the compare jumps, which leave when the
    // comparison fails.
    case OpcCaseJump:
        return "when " + Reg(in.a) + " is " + ((in.flags & FlagConst) ? k(in.b) : Reg(in.b)) + " " +
               target(in.c);
    case OpcBudget:
        return "at " + std::to_string(node->pos);
    case OpcForTest:
        // An index a of 0 or more picks a pooled constant as the limit; below 0 the limit is read
        // in place from the right operand of the loop's condition. For i < 10 with the 10 pooled
        // and b = 7 the text is "unless i < 10 -> 7".
        return "unless " + VariableName(in.aux->id) + " " + OperatorText(in.c) + " " +
               (in.a >= 0 ? Constant(bc.constants[size_t(in.a)]) : InPlace(node->children[1].children[1])) +
               " " + target(in.b);
    case OpcForStep:
        return VariableName(in.aux->id) + " += " + k(in.a) + " " + target(in.b);
    case OpcRepeatInit:
        return Reg(in.a) + " = count " + Reg(in.a);
    case OpcRepeatLoop:
        return "while " + Reg(in.a) + " >= 1 " + target(in.b);
    case OpcWithBegin:
        return "over " + Reg(in.a) + ", else " + target(in.b);
    case OpcWithNext:
        return target(in.b);
    case OpcWithBreak:
        return target(in.c) + ", one instance " + target(in.b);
    case OpcBeginResult:
        return Reg(in.a) + " = result";
    case OpcReturn:
        return "result = " + ((in.flags & FlagInPlace) ? InPlace(*node) : Reg(in.a));
    default:
        return "";
    }
}

} // namespace

const char *OpcodeName(Opcode op) {
    // The bound gives OpcCount and above a question mark; Disassemble indexes the table without
    // it, so its input must hold valid opcodes.
    return op < OpcCount ? OpcodeNames[op] : "?";
}

std::string Disassemble(const CBytecode &bytecode) {
    std::string out;
    for (size_t i = 0; i < bytecode.code.size(); ++i) {
        const RInstruction &in = bytecode.code[i];
        char head[64];
        std::snprintf(head, sizeof head, "%3zu  %-14s", i, OpcodeNames[in.op]);
        std::string line = std::string(head) + Operands(bytecode, in);
        // An instruction without operands, such as exit, would otherwise end in the padding of its
        // name.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line + "\n";
    }
    return out;
}

} // namespace qx
