// Register bytecode: a compiled code's instructions, its constants and the size of its frame;
// the compiler from the checked tree, the listing of the instructions, and the engine that runs
// them (the tree evaluator stays the reference, and runs the shapes not compiled).
#pragma once
#include "code/Code_Opcode.h"
#include "code/Code_Value.h"

#include <memory>
#include <string>
#include <vector>

namespace qx {

class CCode;
class CInstance;
struct RContext;
struct RToken;

// The operands an instruction reads in place, each a register (>= 0: a local kept in the frame,
// which may not be assigned yet), the node read where it is (OperandNode), a constant
// (OperandConstant - k for K[k]) or an argument of the running script call (OperandArgument + i).
struct ROperands {
    int32_t left, right;
};
constexpr int32_t OperandNode = -1;
constexpr int32_t OperandConstant = -2;
constexpr int32_t OperandArgument = INT32_MIN;
constexpr int32_t OperandArgumentEnd = OperandArgument + 16;

struct RInstruction {
    Opcode op = OpcExit;
    uint8_t flags = 0;
    int32_t a = 0, b = 0, c = 0;
    const RToken *node = nullptr;
    union {
        const RToken *aux = nullptr; // a second node some instructions read
        void (*handler)(CInstance *, CInstance *, int, RValue &, RValue *); // OpcCallBuiltin: the function
        ROperands operands; // the instructions that read operands in place (flag InPlace)
    };
};

struct CBytecode {
    std::vector<RInstruction> code;
    std::vector<RValue> constants;
    int32_t argument_slots = 0; // the argument areas, registers 0 ... argument_slots - 1
    // The locals kept in the frame, by id, in registers argument_slots ... (the tree's nodes of
    // these locals are marked LowLocalSlot, with the slot's index as their hint).
    std::vector<int32_t> local_ids;
    int32_t registers = 0; // the frame's size: argument areas, locals and temporaries
};

// Whether compiling makes bytecode (true); false leaves code to the tree evaluator, so that tests
// can compare the two.
extern bool CompileToBytecode;

// The bytecode of a compiled code (its tree stays, and must not move while the bytecode lives;
// the nodes of the locals kept in the frame are marked in it).
std::unique_ptr<CBytecode> CompileBytecode(CCode &code);
// One line per instruction: index, name, operands and what the node names.
std::string Disassemble(const CBytecode &bytecode);
const char *OpcodeName(Opcode op);
// Runs the bytecode of ctx.code: ExecNormal, ExecError or ExecExit.
int RunBytecode(RContext &ctx, const CBytecode &bytecode);

} // namespace qx
