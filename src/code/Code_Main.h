// CCode, a compiled piece of game code, and RToken, a node of its parse tree; compiling runs the
// four phases (tokens, classification, parse, checks and folding).
#pragma once
#include "code/Code_Token.h"
#include "code/Code_Value.h"

#include <memory>
#include <string>
#include <vector>

namespace qx {

class CInstance;
struct CBytecode;

// Node kinds of the parse tree (statement nodes keep their keyword's token code).
enum NodeKind : int32_t {
    NodeEmptyProgram = -2,
    NodeEmptyStatement = -1,
    NodeConstant = 5,
    NodeCall = 6,
    NodeVariable = 7,
    NodeFixedVariable = 8,
    NodeIf = TokIf,
    NodeWhile = TokWhile,
    NodeDo = TokDo,
    NodeFor = TokFor,
    NodeRepeat = TokRepeat,
    NodeExit = TokExit,
    NodeBreak = TokBreak,
    NodeContinue = TokContinue,
    NodeWith = TokWith,
    NodeReturn = TokReturn,
    NodeSwitch = TokSwitch,
    NodeCase = TokCase,
    NodeDefault = TokDefault,
    NodeVar = TokVar,
    NodeAssign = TokAssign,
    NodeBlock = 1000,
    NodeUnary = 1010,
    NodeBinary = 1011,
    // Operands of one precedence level joined left to right (a + b - c ...): the children are
    // operand, operator, operand, ...; each operator node holds its token and, as its object, the
    // position of the operand after it. A chain keeps a long flat expression one level deep.
    NodeOperatorChain = 1012,
    NodeChainOperator = 1013,
};

// Object values of a variable access.
constexpr int32_t ObjSelf = -1;
constexpr int32_t ObjOther = -2;
constexpr int32_t ObjAll = -3;
constexpr int32_t ObjNoone = -4;
constexpr int32_t ObjGlobal = -5;
constexpr int32_t ObjNone = -6; // no prefix written
constexpr int32_t ObjLocal = -7;

// Deepest nesting accepted: bounds the parser's recursion and the parse tree's height (every
// later walk over the tree recurses once per level), so it bounds their stack use. Flat code
// (long operator chains, long blocks) adds no level.
constexpr int32_t MaxCodeNesting = 1000;

// True when the stack is nearly used up (less than a quarter of it, at most 1 MB, is left).
// Compiling and running recurse with the nesting of code and of script calls; checking this
// turns what would overflow the stack into an ordinary compile or run-time error.
// reserve asks for that many more bytes to be left.
bool StackNearlyExhausted(size_t reserve = 0);
// The error of code that runs or compiles while the stack is nearly used up.
inline constexpr const char *RecursionMessage =
    "Recursion too deep: the code calls itself too many levels deep.";

struct RToken {
    int32_t kind = -1;
    int32_t id = 0;
    // Kind 8: the fixed object. Operators: position of the (right) operand's first token.
    int32_t object = 0;
    int32_t pos = 0;
    int32_t depth = 1; // height of the subtree, kept while parsing
    // Variable nodes: the position in the store where the variable was last found, tried first
    // on the next access (a store only ever appends, so a hit is exact).
    mutable int32_t hint = 0;
    int32_t op = 0; // the routine that runs this node (a LoweredOp; 0 is the general interpreter)
    // obj.name read in place: the object's first live instance (or none) as found while the
    // instance indexes had version instance_version.
    mutable uint64_t instance_version = 0;
    mutable CInstance *instance = nullptr;
    RValue value;
    std::vector<RToken> children;

    RToken() = default;
    RToken(int32_t k, int32_t p) : kind(k), pos(p) {}
    void Adopt(RToken child) {
        if (child.depth + 1 > depth) depth = child.depth + 1;
        children.push_back(std::move(child));
    }
};

class CCode {
public:
    int32_t kind = 1; // 1 program, 2 expression, 3 constant expression
    bool compiled = false;
    std::string text;
    RToken root;
    RValue constant;
    // The instructions that run the tree, when compiled to bytecode.
    std::unique_ptr<CBytecode> bytecode;

    CCode(std::string code_text, bool is_expression);
    virtual ~CCode();
    CCode(const CCode &) = delete;
    CCode &operator=(const CCode &) = delete;

    bool Compile();
    // Records an error of this code's compilation or run at a 1-based position.
    void Error(int32_t position, const std::string &message) const;
};

} // namespace qx
