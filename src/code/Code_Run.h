// The pieces of the interpreter that the tree evaluator and the bytecode engine share: the fast
// operators on reals, the step budget, and the general routes both fall back on.
#pragma once
#include "code/Code_Exec.h"
#include "code/Code_Limits.h"
#include "code/Code_Lower.h"
#include "code/Code_Operator.h"
#include "code/Code_Variable.h"

#include <cmath>
#include <cstring>
#include <string>

namespace qx {

class ArgumentFrame;

// The common operators on two reals, computed in place; false leaves the rest (and every error)
// to ApplyBinary. Comparisons go through the difference exactly as ApplyBinary does.
__attribute__((always_inline)) inline bool RealFastPath(int32_t op, double &a, double b) {
    switch (op) {
    case OpAdd:
        a = a + b;
        return true;
    case OpSubtract:
        a = a - b;
        return true;
    case OpMultiply:
        a = a * b;
        return true;
    case OpLess:
        a = (a - b < 0) ? 1.0 : 0.0;
        return true;
    case OpLessEqual:
        a = (a - b <= 0) ? 1.0 : 0.0;
        return true;
    case OpGreaterEqual:
        a = (a - b >= 0) ? 1.0 : 0.0;
        return true;
    case OpGreater:
        a = (a - b > 0) ? 1.0 : 0.0;
        return true;
    case TokAssign:
    case OpEqual:
        a = (a - b == 0) ? 1.0 : 0.0;
        return true;
    case OpNotEqual:
        a = (a - b != 0) ? 1.0 : 0.0;
        return true;
    case OpAnd:
        a = (IsTrue(a) && IsTrue(b)) ? 1.0 : 0.0;
        return true;
    case OpOr:
        a = (IsTrue(a) || IsTrue(b)) ? 1.0 : 0.0;
        return true;
    // Division by 0 is left to ApplyBinary, which reports it.
    case OpDivide:
        if (b == 0) return false;
        a = a / b;
        return true;
    case OpDiv:
        if (b == 0) return false;
        a = std::trunc(a / b);
        return true;
    case OpMod: {
        if (b == 0) return false;
        const double t = std::trunc(a / b);
        a = a - t * b;
        return true;
    }
    default:
        return false;
    }
}

// True when a step budget is set and used up (the step is taken otherwise).
inline bool OutOfSteps() {
    return CodeStepBudget >= 0 && CodeStepBudget-- == 0;
}

// The binary operator of a compound assignment.
constexpr int32_t CompoundOperator(int32_t assign) {
    switch (assign) {
    case TokAddAssign:
        return OpAdd;
    case TokSubtractAssign:
        return OpSubtract;
    case TokMultiplyAssign:
        return OpMultiply;
    case TokDivideAssign:
        return OpDivide;
    case TokOrAssign:
        return OpBitOr;
    case TokAndAssign:
        return OpBitAnd;
    default:
        return OpBitXor;
    }
}

// The run's result holds the value of the last assignment, often the very string that s += t is
// about to extend. When the append cannot fail (the only failure is the length limit), the result
// lets go of that string first (it is replaced right after), so the string grows in its own buffer
// instead of being copied whole at every append.
inline void FreeStringToGrow(RValue &result, int32_t op, const RValue &current, const RValue &operand) {
    if (op == OpAdd && current.kind == ty_string && operand.kind == ty_string &&
        current.str.size() + operand.str.size() <= MaxStringLength && result.kind == ty_string &&
        result.str.SameBuffer(current.str))
        result.str = RString();
}

// CompareStrings, byte by byte in place for short strings (unsigned bytes, as memcmp compares).
inline int CompareShortStrings(const RString &a, const RString &b) {
    const size_t na = a.size(), nb = b.size();
    const size_t n = na < nb ? na : nb;
    if (n > 16) return CompareStrings(a, b);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(a.data());
    const unsigned char *q = reinterpret_cast<const unsigned char *>(b.data());
    for (size_t i = 0; i < n; ++i)
        if (p[i] != q[i]) return p[i] < q[i] ? -1 : 1;
    return na == nb ? 0 : na < nb ? -1 : 1;
}

// A binary operator on two operands of one kind, computed without copying either: reals by the
// fast path, strings compared in place. False leaves the rest (and every error) to ApplyBinary.
__attribute__((always_inline)) inline bool BinaryInPlace(int32_t op, const RValue &a, const RValue &b,
                                                         double &x) {
    if (a.kind != b.kind) return false;
    if (a.kind == ty_real) {
        x = a.real;
        return RealFastPath(op, x, b.real);
    }
    if (!IsComparison(op)) return false;
    if (op == OpEqual || op == TokAssign || op == OpNotEqual) {
        // Equality needs no order: strings of different lengths differ without reading them.
        const bool same =
            a.str.SameBuffer(b.str) ||
            (a.str.size() == b.str.size() && std::memcmp(a.str.data(), b.str.data(), a.str.size()) == 0);
        x = (same == (op != OpNotEqual)) ? 1.0 : 0.0;
        return true;
    }
    x = CompareResult(op, a.str.SameBuffer(b.str) ? 0 : CompareShortStrings(a.str, b.str));
    return true;
}

// obj.name read in place: the first live instance of the object's family, as a read through the
// object resolves it.
const RValue *PeekObject(const RToken &node);
// An array cell of self, the locals or the globals read in place: its indices read in place and
// lie in range, and it exists.
const RValue *PeekCell(RContext &ctx, const RToken &node);

// The value of a local's frame slot, or nullptr when it is not assigned yet.
__attribute__((always_inline)) inline RValue *SlotValue(RValue &slot) {
    return slot.kind != KindUnset ? &slot : nullptr;
}

// Peek by the lowered routine of the node: the same operands read in place, chosen without
// testing the node's shape again.
__attribute__((always_inline)) inline const RValue *PeekLowered(RContext &ctx, const RToken &node) {
    switch (node.op) {
    case LowConstant:
        return &node.value;
    case LowArgument:
        return &ArgumentSlots().Get(node.id - FirstArgumentVariableId);
    case LowSelfVariable:
        return StoredValue(ctx.self->variables, node.id, 0, node.hint);
    case LowLocalVariable:
        return ctx.locals ? StoredValue(*ctx.locals, node.id, 0, node.hint) : nullptr;
    case LowLocalSlot:
        return SlotValue(ctx.slots[node.hint]);
    case LowGlobalVariable:
        return StoredValue(GlobalVariables(), node.id, 0, node.hint);
    case LowOtherVariable:
        return StoredValue(ctx.other->variables, node.id, 0, node.hint);
    case LowObjectVariable:
        return PeekObject(node);
    case LowElementSelf:
    case LowElementLocal:
    case LowElementGlobal:
        return PeekCell(ctx, node);
    default:
        return nullptr;
    }
}

// A real as an array index that lies in range, or -1.
inline int64_t ElementIndex(double v) {
    const int64_t k = RoundIndex(v);
    return k >= 0 && k < ArrayRowSize ? k : -1;
}

// An index that reads in place and lies in range, or -1.
__attribute__((always_inline)) inline int64_t PeekIndex(RContext &ctx, const RToken &node) {
    const RValue *index = PeekLowered(ctx, node);
    return index && index->kind == ty_real ? ElementIndex(index->real) : -1;
}

// The element of an access with one or two indices that all read in place and lie in range, or -1.
__attribute__((always_inline)) inline int64_t PeekElement(RContext &ctx, const RToken &node) {
    const size_t n = node.children.size();
    if (n == 2) return PeekIndex(ctx, node.children[1]);
    if (n != 3) return -1;
    const int64_t row = PeekIndex(ctx, node.children[1]);
    if (row < 0) return -1;
    const int64_t col = PeekIndex(ctx, node.children[2]);
    return col < 0 ? -1 : row * ArrayRowSize + col;
}

// The variable of a counted loop (a user variable of self, the locals or a local's frame slot), or
// nullptr when it is missing.
__attribute__((always_inline)) inline RValue *LoopVariable(RContext &ctx, const RToken &var) {
    switch (var.op) {
    case LowLocalSlot:
        return SlotValue(ctx.slots[var.hint]);
    case LowLocalVariable:
        return ctx.locals ? StoredValue(*ctx.locals, var.id, 0, var.hint) : nullptr;
    default:
        return StoredValue(ctx.self->variables, var.id, 0, var.hint);
    }
}

// The store of a lowered element routine; the locals are created when create_locals is set.
inline CVariableList *ElementStore(RContext &ctx, int32_t op, bool create_locals) {
    switch (op) {
    case LowElementSelf:
        return &ctx.self->variables;
    case LowElementLocal:
        return create_locals ? &Locals(ctx) : ctx.locals;
    default:
        return &GlobalVariables();
    }
}

// Whether a case label's value selects the switch's value: same kind and equal.
inline bool LabelSelects(const RValue &value, const RValue &label) {
    if (value.kind != label.kind) return false;
    if (value.kind == ty_real) return value.real == label.real;
    return value.str == label.str;
}

// A with statement in progress: the instances it visits, the next one's position, and the self
// and other it puts back at its end (its self is the other of every turn).
enum WithMode : uint8_t { WithOne, WithAll, WithObject };
struct WithRecord {
    CInstance *self, *other;
    CInstance *one; // WithOne: the instance named
    int32_t object; // WithObject: the object whose instances are visited
    WithMode mode;
    size_t next, count; // count: the positions the list had when the statement started
};

// Which instances a with statement's target n names; false after reporting a target that names
// none it may.
bool SelectWithTargets(RContext &cx, int64_t n, const RToken &head, WithRecord &w);
// The next instance a with statement visits, or nullptr after the last. Deleted instances are
// skipped; instances created since it started are not visited, and deactivation may shorten the
// lists, so they are read again every turn.
CInstance *NextWithInstance(WithRecord &w);

// The failure of a run at a position.
int FailAt(RContext &ctx, int32_t pos, const std::string &message);
// A fixed variable node read by resolving its object, reporting it when missing.
int ReadFixedVariable(RContext &ctx, const RToken &node, RValue &out);
// A condition: a string is an error with message; true when at least 0.5.
int TestCondition(RContext &ctx, const RToken &node, const char *message, bool &truth);
// node (an assignment to a user variable of store, reached without a search) stores value, which
// it may take; result receives the value assigned.
int AssignStored(RContext &ctx, const RToken &node, CVariableList &store, RValue &value, RValue &result);
// The same for a local in a frame slot.
int AssignSlot(RContext &ctx, const RToken &node, RValue &slot, RValue &value, RValue &result);
// node (an assignment to a built-in variable or argument of self) stores value, which it may
// take; result receives the value assigned.
int AssignBuiltinValue(RContext &ctx, const RToken &node, RValue &value, RValue &result);
// A call of a script node whose arguments fill slots: the checks, the run and its error context.
int CallScriptWithFrame(RContext &ctx, const RToken &node, RValue &out, ArgumentFrame &slots);
// Gives the run's local store, if it made one, back to the pool.
void ReleaseRunLocals(RContext &ctx);

} // namespace qx
