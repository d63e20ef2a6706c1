// The bytecode engine: one loop over the instructions of a code, its registers in a frame taken
// from a stack of slots that is kept from run to run. Each instruction does what the tree
// evaluator does with the node it came from, and its slow or failing cases call the same routines.
#include "code/Code_Bytecode.h"

#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Lower.h"
#include "code/Code_Run.h"
#include "code/Code_Script.h"
#include "code/Code_Variable.h"

#include <memory>
#include <vector>

namespace qx {

namespace {

// The register frames of the runs in progress. Slots above the top are real 0 and hold no
// string; a frame gives its slots back in that state. Chunks never move, so a frame's registers
// stay where they are while deeper runs take more.
class SlotStack {
public:
    __attribute__((always_inline)) RValue *Push(size_t n) {
        if (chunks_.empty() || top_ + n > chunks_[chunk_].size) NextChunk(n);
        RValue *frame = chunks_[chunk_].slots.get() + top_;
        top_ += n;
        return frame;
    }
    size_t chunk() const { return chunk_; }
    size_t top() const { return top_; }
    void Restore(size_t chunk, size_t top) {
        chunk_ = chunk;
        top_ = top;
    }

private:
    // Moves on to a chunk with room for n slots, made when there is none.
    __attribute__((noinline)) void NextChunk(size_t n) {
        const size_t next = chunks_.empty() ? 0 : chunk_ + 1;
        if (next == chunks_.size() || chunks_[next].size < n) {
            const size_t size = n > ChunkSlots ? n : ChunkSlots;
            chunks_.insert(chunks_.begin() + long(next), Chunk{std::make_unique<RValue[]>(size), size});
        }
        chunk_ = next;
        top_ = 0;
    }
    static constexpr size_t ChunkSlots = 4096;
    struct Chunk {
        std::unique_ptr<RValue[]> slots;
        size_t size;
    };
    std::vector<Chunk> chunks_;
    size_t chunk_ = 0, top_ = 0;
};

SlotStack slot_stack;

// Where the values of loops' first and step statements go: they are never read.
RValue scratch;

inline void ClearSlot(RValue &v) {
    v.str = RString();
    v.kind = ty_real;
    v.real = 0.0;
}

const char *ConditionMessage(int32_t test) {
    return test == TestWhile ? "Boolean expression expected" : "Expression expected";
}

} // namespace

// The loop dispatches through a switch. A computed goto would leave an instruction's scope without
// running the destructors of the values it holds there (a copy being assigned, say), losing their
// strings; the switch's plain goto runs them.
#define QX_THREADED_DISPATCH 0

int RunBytecode(RContext &ctx, const CBytecode &bytecode) {
#if QX_THREADED_DISPATCH
    static void *const labels[] = {
        &&L_OpcExec,       &&L_OpcEval,        &&L_OpcLoadK,       &&L_OpcGetArg,       &&L_OpcGetSelf,
        &&L_OpcGetLocal,   &&L_OpcGetGlobal,   &&L_OpcGetOther,    &&L_OpcGetObject,    &&L_OpcGetCell,
        &&L_OpcGetBuiltin, &&L_OpcBinary,      &&L_OpcBinaryK,     &&L_OpcUnary,        &&L_OpcCallBuiltin,
        &&L_OpcCallScript, &&L_OpcAssignSelf,  &&L_OpcAssignLocal, &&L_OpcAssignGlobal, &&L_OpcAssignBuiltin,
        &&L_OpcAssignCell, &&L_OpcJump,        &&L_OpcJumpIfFalse, &&L_OpcCompareJump,  &&L_OpcCompareJumpK,
        &&L_OpcCaseJump,   &&L_OpcBudget,      &&L_OpcForTest,     &&L_OpcForStep,      &&L_OpcRepeatInit,
        &&L_OpcRepeatLoop, &&L_OpcBeginResult, &&L_OpcReturn,      &&L_OpcExit,
    };
    static_assert(sizeof labels / sizeof labels[0] == OpcCount, "one label per opcode");
#define CASE(name) L_##name:
#define DISPATCH() goto *labels[pc->op]
#else
#define CASE(name) case name:
#define DISPATCH() goto dispatch
#endif
#define NEXT()                                                                                               \
    do {                                                                                                     \
        ++pc;                                                                                                \
        DISPATCH();                                                                                          \
    } while (0)
#define JUMP(target)                                                                                         \
    do {                                                                                                     \
        pc = start + (target);                                                                               \
        DISPATCH();                                                                                          \
    } while (0)

    SlotStack &stack = slot_stack;
    const size_t saved_chunk = stack.chunk(), saved_top = stack.top();
    const size_t registers = size_t(bytecode.registers);
    RValue *const R = stack.Push(registers);
    const RValue *const K = bytecode.constants.data();
    const RInstruction *const start = bytecode.code.data();
    const RInstruction *pc = start;
    int32_t partial = -1; // the register standing for the run's result, when one does
    int outcome = ExecNormal;

#if QX_THREADED_DISPATCH
    DISPATCH();
#else
dispatch:
    switch (pc->op) {
#endif

    CASE(OpcExec) {
    exec:
        RValue *result = ctx.result;
        if (pc->flags & FlagScratch) ctx.result = &scratch;
        const int r = ExecuteStatement(ctx, *pc->node);
        ctx.result = result;
        if (r == ExecNormal) NEXT();
        if (r == ExecBreak) JUMP(pc->b);
        if (r == ExecContinue) JUMP(pc->c);
        if (r == ExecExit) goto done;
        goto fail;
    }
    CASE(OpcEval) {
        if (Evaluate(ctx, *pc->node, R[pc->a]) != ExecNormal) goto fail;
        NEXT();
    }
    CASE(OpcLoadK) {
        R[pc->a] = K[pc->b];
        NEXT();
    }
    CASE(OpcGetArg) {
        R[pc->a] = ArgumentSlots().Get(pc->b);
        NEXT();
    }
    CASE(OpcGetSelf) {
        const RToken &node = *pc->node;
        if (const RValue *v = StoredValue(ctx.self->variables, node.id, 0, node.hint))
            R[pc->a] = *v;
        else if (ReadFixedVariable(ctx, node, R[pc->a]) != ExecNormal)
            goto fail;
        NEXT();
    }
    CASE(OpcGetLocal) {
        const RToken &node = *pc->node;
        if (const RValue *v = ctx.locals ? StoredValue(*ctx.locals, node.id, 0, node.hint) : nullptr)
            R[pc->a] = *v;
        else if (ReadFixedVariable(ctx, node, R[pc->a]) != ExecNormal)
            goto fail;
        NEXT();
    }
    CASE(OpcGetGlobal) {
        const RToken &node = *pc->node;
        if (const RValue *v = StoredValue(GlobalVariables(), node.id, 0, node.hint))
            R[pc->a] = *v;
        else if (ReadFixedVariable(ctx, node, R[pc->a]) != ExecNormal)
            goto fail;
        NEXT();
    }
    CASE(OpcGetOther) {
        const RToken &node = *pc->node;
        if (const RValue *v = StoredValue(ctx.other->variables, node.id, 0, node.hint))
            R[pc->a] = *v;
        else if (ReadFixedVariable(ctx, node, R[pc->a]) != ExecNormal)
            goto fail;
        NEXT();
    }
    CASE(OpcGetObject) {
        if (const RValue *v = PeekObject(*pc->node))
            R[pc->a] = *v;
        else if (ReadFixedVariable(ctx, *pc->node, R[pc->a]) != ExecNormal)
            goto fail;
        NEXT();
    }
    CASE(OpcGetCell) {
        if (const RValue *v = PeekCell(ctx, *pc->node))
            R[pc->a] = *v;
        else if (ReadVariableNode(ctx, *pc->node, R[pc->a]) != ExecNormal)
            goto fail;
        NEXT();
    }
    CASE(OpcGetBuiltin) {
        const RToken &node = *pc->node;
        if (!ReadInstanceVariable(ctx.self, node.id, 0, R[pc->a]) &&
            ReadFixedVariable(ctx, node, R[pc->a]) != ExecNormal)
            goto fail;
        NEXT();
    }
    CASE(OpcBinary) {
        RValue &left = R[pc->a];
        const RValue &right = R[pc->b];
        const RToken &node = *pc->node;
        if (!(left.kind == ty_real && right.kind == ty_real && RealFastPath(pc->c, left.real, right.real)) &&
            !ApplyBinary(*ctx.code, node.object, node.id, right, left))
            goto fail;
        NEXT();
    }
    CASE(OpcBinaryK) {
        RValue &left = R[pc->a];
        const RValue &right = K[pc->b];
        const RToken &node = *pc->node;
        if (!(left.kind == ty_real && RealFastPath(pc->c, left.real, right.real)) &&
            !ApplyBinary(*ctx.code, node.object, node.id, right, left))
            goto fail;
        NEXT();
    }
    CASE(OpcUnary) {
        if (!ApplyUnary(*ctx.code, pc->node->object, pc->node->id, R[pc->a])) goto fail;
        NEXT();
    }
    CASE(OpcCallBuiltin) {
        RValue &out = (pc->flags & FlagResult) ? *ctx.result : R[pc->a];
        RValue *args = R + pc->b;
        out = RValue();
        GetFunction(pc->node->id).handler(ctx.self, ctx.other, pc->c, out, args);
        for (int32_t i = 0; i < pc->c; ++i)
            ClearSlot(args[i]);
        NEXT();
    }
    CASE(OpcCallScript) {
        RValue &out = (pc->flags & FlagResult) ? *ctx.result : R[pc->a];
        ArgumentFrame slots;
        RValue *args = R + pc->b;
        for (int32_t i = 0; i < pc->c; ++i) {
            // The string moves out, so the slot is left holding none.
            slots.Set(i) = std::move(args[i]);
            args[i].kind = ty_real;
            args[i].real = 0.0;
        }
        if (CallScriptWithFrame(ctx, *pc->node, out, slots) != ExecNormal) goto fail;
        NEXT();
    }
    {
        CVariableList *store;
        CASE(OpcAssignSelf) {
            store = &ctx.self->variables;
            goto assign;
        }
        CASE(OpcAssignLocal) {
            store = ctx.locals ? ctx.locals : &Locals(ctx);
            goto assign;
        }
        CASE(OpcAssignGlobal) {
            store = &GlobalVariables();
        }
    assign:
        const RToken &node = *pc->node;
        const RToken &target = node.children[0];
        RValue &result = (pc->flags & FlagScratch) ? scratch : *ctx.result;
        const RValue *in_place = &R[pc->a];
        if (pc->flags & FlagConst) {
            in_place = &K[pc->b];
        } else if (pc->flags & FlagInPlace) {
            in_place = PeekLowered(ctx, node.children[1]);
            if (!in_place) {
                if (Evaluate(ctx, node.children[1], R[pc->a]) != ExecNormal) goto fail;
                in_place = &R[pc->a];
            }
        }
        const RValue &value = *in_place;
        // The common cases in place: a variable that exists, and for a compound assignment, two reals.
        if (RValue *current = StoredValue(*store, target.id, 0, target.hint)) {
            if (pc->c == TokAssign) {
                *current = value;
                result = *current;
                NEXT();
            }
            if (current->kind == ty_real && value.kind == ty_real &&
                RealFastPath(pc->c, current->real, value.real)) {
                result = *current;
                NEXT();
            }
            // The operator would change its own operand when the value is the variable itself:
            // that case takes a copy below.
            if (in_place != current) {
                FreeStringToGrow(result, pc->c, *current, value);
                if (!ApplyBinary(*ctx.code, node.pos, pc->c, value, *current)) goto fail;
                result = *current;
                NEXT();
            }
        }
        RValue copy = value;
        if (AssignStored(ctx, node, *store, copy, result) != ExecNormal) goto fail;
        NEXT();
    }
    CASE(OpcAssignBuiltin) {
        RValue copy;
        RValue &value = (pc->flags & FlagConst) ? (copy = K[pc->b]) : R[pc->a];
        if (AssignBuiltinValue(ctx, *pc->node, value, (pc->flags & FlagScratch) ? scratch : *ctx.result) !=
            ExecNormal)
            goto fail;
        NEXT();
    }
    CASE(OpcAssignCell) {
        const RToken &node = *pc->node;
        const RToken &target = node.children[0];
        const int64_t k = PeekElement(ctx, target);
        if (k >= 0) {
            CVariableList *store = ElementStore(ctx, target.op, true);
            const RValue *value = PeekLowered(ctx, node.children[1]);
            RValue *slot = value ? StoredValue(*store, target.id, k, target.hint) : nullptr;
            if (slot) {
                *slot = *value;
                ((pc->flags & FlagScratch) ? scratch : *ctx.result) = *slot;
                NEXT();
            }
        }
        goto exec;
    }
    CASE(OpcJump) {
        JUMP(pc->b);
    }
    CASE(OpcJumpIfFalse) {
        const RValue &v = R[pc->a];
        if (v.kind != ty_real) {
            FailAt(ctx, pc->node->pos, ConditionMessage(pc->c));
            goto fail;
        }
        if (pc->c == TestIf ? v.real > 0.5 : IsTrue(v.real)) NEXT();
        JUMP(pc->b);
    }
    {
        const RValue *right;
        CASE(OpcCompareJump) {
            if (pc->flags & FlagInPlace) {
                const RToken &node = *pc->node;
                const RValue *l = PeekLowered(ctx, node.children[0]);
                const RValue *r = l ? PeekLowered(ctx, node.children[1]) : nullptr;
                double x;
                if (r && BinaryInPlace(node.id, *l, *r, x)) {
                    if (IsTrue(x)) NEXT();
                    JUMP(pc->c);
                }
                // A missing operand or a mix of kinds: both through the evaluator, in order.
                if (Evaluate(ctx, node.children[0], R[pc->a]) != ExecNormal ||
                    Evaluate(ctx, node.children[1], R[pc->b]) != ExecNormal)
                    goto fail;
            }
            right = &R[pc->b];
            goto compare;
        }
        CASE(OpcCompareJumpK) {
            right = &K[pc->b];
        }
    compare:
        RValue &left = R[pc->a];
        double x;
        if (!BinaryInPlace(pc->node->id, left, *right, x)) {
            if (!ApplyBinary(*ctx.code, pc->node->object, pc->node->id, *right, left)) goto fail;
            x = left.real;
        }
        if (IsTrue(x)) NEXT();
        JUMP(pc->c);
    }
    CASE(OpcCaseJump) {
        const RValue &value = R[pc->a];
        const RValue &label = (pc->flags & FlagConst) ? K[pc->b] : R[pc->b];
        if (LabelSelects(value, label)) JUMP(pc->c);
        NEXT();
    }
    CASE(OpcBudget) {
        if (OutOfSteps()) {
            FailAt(ctx, pc->node->pos, StepBudgetMessage);
            goto fail;
        }
        NEXT();
    }
    CASE(OpcForTest) {
        const RToken &var = *pc->aux;
        CVariableList *store = (pc->flags & FlagLocal) ? ctx.locals : &ctx.self->variables;
        const RValue *v = store ? StoredValue(*store, var.id, 0, var.hint) : nullptr;
        const RValue *l = nullptr;
        bool truth;
        if (v && v->kind == ty_real &&
            (l = pc->a >= 0 ? &K[pc->a] : PeekLowered(ctx, pc->node->children[1].children[1])) &&
            l->kind == ty_real) {
            double x = v->real;
            RealFastPath(pc->c, x, l->real);
            truth = IsTrue(x);
        } else if (TestCondition(ctx, pc->node->children[1], "Expression expected", truth) != ExecNormal) {
            goto fail;
        }
        if (!truth) JUMP(pc->b);
        if (OutOfSteps()) {
            FailAt(ctx, pc->node->pos, StepBudgetMessage);
            goto fail;
        }
        NEXT();
    }
    CASE(OpcForStep) {
        const RToken &target = *pc->aux;
        CVariableList *store = (pc->flags & FlagLocal) ? ctx.locals : &ctx.self->variables;
        if (RValue *t = store ? StoredValue(*store, target.id, 0, target.hint) : nullptr) {
            if (t->kind == ty_real) {
                t->real += K[pc->a].real;
                // The condition of the next turn, on the variable just stepped, when its limit is
                // a real read in place: otherwise the loop's test takes it.
                const RInstruction &test = start[pc->b];
                const RValue *l =
                    test.a >= 0 ? &K[test.a] : PeekLowered(ctx, test.node->children[1].children[1]);
                if (l && l->kind == ty_real) {
                    double x = t->real;
                    RealFastPath(test.c, x, l->real);
                    if (!IsTrue(x)) JUMP(test.b);
                    if (OutOfSteps()) {
                        FailAt(ctx, test.node->pos, StepBudgetMessage);
                        goto fail;
                    }
                    JUMP(pc->b + 1);
                }
                JUMP(pc->b);
            }
        }
        RValue *result = ctx.result;
        ctx.result = &scratch;
        const int r = ExecuteStatement(ctx, *pc->node);
        ctx.result = result;
        if (r != ExecNormal) goto fail;
        JUMP(pc->b);
    }
    CASE(OpcRepeatInit) {
        RValue &count = R[pc->a];
        if (count.kind != ty_real) {
            FailAt(ctx, pc->node->children[0].pos, "Repeat count must be a number");
            goto fail;
        }
        count.real = double(RoundIndex(count.real));
        NEXT();
    }
    CASE(OpcRepeatLoop) {
        RValue &count = R[pc->a];
        if (count.real < 1) NEXT();
        count.real -= 1;
        if (OutOfSteps()) {
            FailAt(ctx, pc->node->pos, StepBudgetMessage);
            goto fail;
        }
        JUMP(pc->b);
    }
    CASE(OpcBeginResult) {
        R[pc->a] = *ctx.result;
        partial = pc->a;
        NEXT();
    }
    CASE(OpcReturn) {
        *ctx.result = std::move(R[pc->a]);
        goto done;
    }
    CASE(OpcExit) {
        goto done;
    }
#if !QX_THREADED_DISPATCH
default:
    goto done;
}
#endif
#undef CASE
#undef DISPATCH
#undef NEXT
#undef JUMP

fail :
    // A value being computed in the result's place is left there as far as it got.
    if (partial >= 0) *ctx.result = R[partial];
outcome = ExecError;
for (size_t i = 0; i < registers; ++i)
    ClearSlot(R[i]);
stack.Restore(saved_chunk, saved_top);
return outcome;
done :
    // The argument areas are clear whenever no call is being filled.
    for (size_t i = size_t(bytecode.argument_slots); i < registers; ++i) ClearSlot(R[i]);
stack.Restore(saved_chunk, saved_top);
return outcome;
}

} // namespace qx
