// The bytecode engine: one loop over the instructions of a code, its registers in a frame taken
// from a stack of slots that is kept from run to run. Each instruction does what the tree
// evaluator does with the node it came from, and its slow or failing cases call the same routines.
#include "code/Code_Bytecode.h"

#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Limits.h"
#include "code/Code_Lower.h"
#include "code/Code_Main.h"
#include "code/Code_Run.h"
#include "code/Code_Script.h"
#include "code/Code_Variable.h"
#include "code/Variable_BuiltIn.h"
#include "world/Instance_Class.h"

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
// The value of a built-in variable being changed by a compound assignment.
RValue builtin_value;

inline void ClearSlot(RValue &v) {
    v.str = RString();
    v.kind = ty_real;
    v.real = 0.0;
}

const char *ConditionMessage(int32_t test) {
    return test == TestWhile ? "Boolean expression expected" : "Expression expected";
}

// A script call that the loop runs itself, without a run of its own: the script's context and
// arguments, and the caller's state, put back when the script returns.
struct CallRecord {
    RContext ctx;              // the script's run
    ArgumentView arguments;    // the script's arguments: the argument area of the call
    ArgumentSlotSet *callers;  // the argument slots of the caller
    int32_t script;            // the script's number, for the context of its errors
    const CBytecode *bytecode; // the caller's code, frame and place in it
    const RInstruction *pc;
    RValue *R;
    int32_t partial;
    size_t chunk, top; // the slot stack below the caller's frame
    size_t with_depth; // the with statements in progress when the script was called
};

// The with statements in progress in all runs, innermost last. Its storage is kept: ending
// statements only lowers the count, so that a run that ends costs a comparison.
class WithStack {
public:
    size_t size() const { return size_; }
    WithRecord &Push() {
        if (size_ == records_.size()) records_.emplace_back();
        return records_[size_++];
    }
    WithRecord &Top() { return records_[size_ - 1]; }
    void Pop() { --size_; }
    void DropTo(size_t n) { size_ = n; }

private:
    std::vector<WithRecord> records_;
    size_t size_ = 0;
};

WithStack with_stack;

// The calls in progress, in one block for the deepest nesting allowed, taken on the first call
// (a record's context and arguments are pointed at while it runs, so records never move).
class CallStack {
public:
    size_t depth() const { return depth_; }
    CallRecord &Push() {
        if (!records_) records_ = std::make_unique<CallRecord[]>(MaxScriptCallDepth);
        return records_[depth_++];
    }
    CallRecord &Top() { return records_[depth_ - 1]; }
    void Pop() { --depth_; }

private:
    std::unique_ptr<CallRecord[]> records_;
    size_t depth_ = 0;
};

CallStack call_stack;

// The loop's own scopes hold no value with a destructor (a computed goto leaving a scope would
// not run it): what needs one is done in these.

// A script call that the loop does not run itself: its arguments move into slots of their own.
__attribute__((noinline)) int CallScriptElsewhere(RContext &ctx, const RInstruction &in, RValue *R,
                                                  RValue &out) {
    ArgumentFrame slots;
    RValue *args = R + in.b;
    for (int32_t i = 0; i < in.c; ++i) {
        // The string moves out, so the slot is left holding none.
        slots.Set(i) = std::move(args[i]);
        args[i].kind = ty_real;
        args[i].real = 0.0;
    }
    return CallScriptWithFrame(ctx, *in.node, out, slots);
}

// An assignment through the general route, of a copy of the value (which may be the variable),
// to a variable of store, or with none to a local in a frame slot.
__attribute__((noinline)) int AssignCopy(RContext &ctx, const RToken &node, CVariableList *store,
                                         const RValue &value, RValue &result) {
    RValue copy = value;
    if (store) return AssignStored(ctx, node, *store, copy, result);
    return AssignSlot(ctx, node, ctx.slots[node.children[0].hint], copy, result);
}

__attribute__((noinline)) int AssignBuiltinCopy(RContext &ctx, const RToken &node, const RValue &value,
                                                RValue &result) {
    RValue copy = value;
    return AssignBuiltinValue(ctx, node, copy, result);
}

// Clears the argument area of a call that returned.
inline void ClearArguments(const CallRecord &call) {
    RValue *area = call.arguments.area();
    for (int i = 0; i < call.arguments.count(); ++i)
        ClearSlot(area[i]);
}

// An operand read in place (see ROperands): nullptr when it is missing or not there to read.
__attribute__((always_inline)) inline const RValue *ReadOperand(int32_t code, RValue *R, const RValue *K,
                                                                RContext &cx, const RToken &node) {
    if (code >= 0) return SlotValue(R[code]);
    if (code == OperandNode) return PeekLowered(cx, node);
    if (code >= OperandArgumentEnd) return &K[OperandConstant - code];
    return &ArgumentSlots().Get(code - OperandArgument);
}

// Points a run at the locals its frame keeps, none assigned yet.
inline void OpenLocals(RContext &ctx, RValue *R, const CBytecode &bytecode) {
    RValue *slots = R + bytecode.argument_slots;
    for (size_t i = 0; i < bytecode.local_ids.size(); ++i)
        slots[i].kind = KindUnset;
    ctx.slots = slots;
}

// Ends the run of a frame: its registers above from are cleared and its slots given back.
inline void CloseFrame(RValue *R, size_t from, size_t registers, size_t chunk, size_t top) {
    for (size_t i = from; i < registers; ++i)
        ClearSlot(R[i]);
    slot_stack.Restore(chunk, top);
}

} // namespace

// The loop dispatches through a table of labels where the compiler takes a computed goto (each
// instruction jumps straight to the next one's code), else through a switch.
#if defined(__GNUC__)
#define QX_THREADED_DISPATCH 1
#else
#define QX_THREADED_DISPATCH 0
#endif

int RunBytecode(RContext &outer, const CBytecode &outer_bytecode) {
#if QX_THREADED_DISPATCH
    static void *const labels[] = {
        &&L_OpcExec,        &&L_OpcEval,          &&L_OpcLoadK,         &&L_OpcGetArg,
        &&L_OpcGetSelf,     &&L_OpcGetLocal,      &&L_OpcGetSlot,       &&L_OpcGetGlobal,
        &&L_OpcGetOther,    &&L_OpcGetObject,     &&L_OpcGetCell,       &&L_OpcGetBuiltin,
        &&L_OpcBinary,      &&L_OpcBinaryInPlace, &&L_OpcBinaryK,       &&L_OpcUnary,
        &&L_OpcCallBuiltin, &&L_OpcCallScript,    &&L_OpcAssignSelf,    &&L_OpcAssignLocal,
        &&L_OpcAssignSlot,  &&L_OpcAssignGlobal,  &&L_OpcAssignBuiltin, &&L_OpcAssignCell,
        &&L_OpcCellIndex,   &&L_OpcStoreCell,     &&L_OpcJump,          &&L_OpcJumpIfFalse,
        &&L_OpcCompareJump, &&L_OpcCompareJumpK,  &&L_OpcCaseJump,      &&L_OpcBudget,
        &&L_OpcForTest,     &&L_OpcForStep,       &&L_OpcRepeatInit,    &&L_OpcRepeatLoop,
        &&L_OpcWithBegin,   &&L_OpcWithNext,      &&L_OpcWithBreak,     &&L_OpcBeginResult,
        &&L_OpcReturn,      &&L_OpcExit,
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

    // The state of the running frame: the run's or that of a script it called.
    RContext *cx = &outer;
    const CBytecode *bytecode = &outer_bytecode;
    size_t saved_chunk = slot_stack.chunk(), saved_top = slot_stack.top();
    RValue *R = slot_stack.Push(size_t(bytecode->registers));
    OpenLocals(outer, R, *bytecode);
    const RValue *K = bytecode->constants.data();
    const RInstruction *start = bytecode->code.data();
    const RInstruction *pc = start;
    int32_t partial = -1; // the register standing for the run's result, when one does
    // The calls below this depth belong to the runs that this one runs inside, and so do the with
    // statements below this one.
    const size_t base_depth = call_stack.depth();
    const size_t base_with = with_stack.size();

// Back in the caller of a script, at its call instruction.
#define ResumeCaller(call)                                                                                   \
    do {                                                                                                     \
        CurrentArgumentSlots = (call).callers;                                                               \
        bytecode = (call).bytecode;                                                                          \
        pc = (call).pc;                                                                                      \
        R = (call).R;                                                                                        \
        partial = (call).partial;                                                                            \
        saved_chunk = (call).chunk;                                                                          \
        saved_top = (call).top;                                                                              \
        K = bytecode->constants.data();                                                                      \
        start = bytecode->code.data();                                                                       \
        call_stack.Pop();                                                                                    \
        cx = call_stack.depth() == base_depth ? &outer : &call_stack.Top().ctx;                              \
    } while (0)

#if QX_THREADED_DISPATCH
    DISPATCH();
#else
dispatch:
    switch (pc->op) {
#endif

    CASE(OpcExec) {
    exec:
        RValue *result = cx->result;
        if (pc->flags & FlagScratch) cx->result = &scratch;
        const int r = ExecuteStatement(*cx, *pc->node);
        cx->result = result;
        if (r == ExecNormal) NEXT();
        if (r == ExecBreak) JUMP(pc->b);
        if (r == ExecContinue) JUMP(pc->c);
        if (r == ExecExit) goto done;
        goto fail;
    }
    CASE(OpcEval) {
        if (Evaluate(*cx, *pc->node, R[pc->a]) != ExecNormal) goto fail;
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
        if (const RValue *v = StoredValue(cx->self->variables, node.id, 0, node.hint))
            R[pc->a] = *v;
        else if (ReadFixedVariable(*cx, node, R[pc->a]) != ExecNormal)
            goto fail;
        NEXT();
    }
    CASE(OpcGetLocal) {
        const RToken &node = *pc->node;
        if (const RValue *v = cx->locals ? StoredValue(*cx->locals, node.id, 0, node.hint) : nullptr)
            R[pc->a] = *v;
        else if (ReadFixedVariable(*cx, node, R[pc->a]) != ExecNormal)
            goto fail;
        NEXT();
    }
    CASE(OpcGetSlot) {
        const RValue &v = R[pc->b];
        if (v.kind != KindUnset)
            R[pc->a] = v;
        else if (ReadFixedVariable(*cx, *pc->node, R[pc->a]) != ExecNormal)
            goto fail;
        NEXT();
    }
    CASE(OpcGetGlobal) {
        const RToken &node = *pc->node;
        if (const RValue *v = StoredValue(GlobalVariables(), node.id, 0, node.hint))
            R[pc->a] = *v;
        else if (ReadFixedVariable(*cx, node, R[pc->a]) != ExecNormal)
            goto fail;
        NEXT();
    }
    CASE(OpcGetOther) {
        const RToken &node = *pc->node;
        if (const RValue *v = StoredValue(cx->other->variables, node.id, 0, node.hint))
            R[pc->a] = *v;
        else if (ReadFixedVariable(*cx, node, R[pc->a]) != ExecNormal)
            goto fail;
        NEXT();
    }
    CASE(OpcGetObject) {
        if (const RValue *v = PeekObject(*pc->node))
            R[pc->a] = *v;
        else if (ReadFixedVariable(*cx, *pc->node, R[pc->a]) != ExecNormal)
            goto fail;
        NEXT();
    }
    CASE(OpcGetCell) {
        if (const RValue *v = PeekCell(*cx, *pc->node))
            R[pc->a] = *v;
        else if (ReadVariableNode(*cx, *pc->node, R[pc->a]) != ExecNormal)
            goto fail;
        NEXT();
    }
    CASE(OpcGetBuiltin) {
        const RToken &node = *pc->node;
        // The variable's own reader, called straight from its entry in the table.
        if (const RBuiltinVariable *v = BuiltinVariable(node.id); v && v->getter) {
            if (v->getter(cx->self, 0, R[pc->a])) NEXT();
        } else if (ReadInstanceVariable(cx->self, node.id, 0, R[pc->a])) {
            NEXT();
        }
        if (ReadFixedVariable(*cx, node, R[pc->a]) != ExecNormal) goto fail;
        NEXT();
    }
    CASE(OpcBinary) {
        RValue &left = R[pc->a];
        const RValue &right = R[pc->b];
        const RToken &node = *pc->node;
        if (!(left.kind == ty_real && right.kind == ty_real && RealFastPath(pc->c, left.real, right.real)) &&
            !ApplyBinary(*cx->code, node.object, node.id, right, left))
            goto fail;
        NEXT();
    }
    CASE(OpcBinaryInPlace) {
        const RToken &node = *pc->node;
        const RValue *l = ReadOperand(pc->operands.left, R, K, *cx, node.children[0]);
        const RValue *r = l ? ReadOperand(pc->operands.right, R, K, *cx, node.children[1]) : nullptr;
        RValue &out = R[pc->a];
        if (r && l->kind == ty_real && r->kind == ty_real) {
            double x = l->real;
            if (RealFastPath(node.id, x, r->real)) {
                out.kind = ty_real;
                out.real = x;
                NEXT();
            }
        }
        // A missing operand is reported by the evaluator, in order.
        if (!r) {
            if (Evaluate(*cx, node, out) != ExecNormal) goto fail;
            NEXT();
        }
        out = *l;
        if (!ApplyBinary(*cx->code, node.object, node.id, *r, out)) goto fail;
        NEXT();
    }
    CASE(OpcBinaryK) {
        RValue &left = R[pc->a];
        const RValue &right = K[pc->b];
        const RToken &node = *pc->node;
        if (!(left.kind == ty_real && RealFastPath(pc->c, left.real, right.real)) &&
            !ApplyBinary(*cx->code, node.object, node.id, right, left))
            goto fail;
        NEXT();
    }
    CASE(OpcUnary) {
        if (!ApplyUnary(*cx->code, pc->node->object, pc->node->id, R[pc->a])) goto fail;
        NEXT();
    }
    CASE(OpcCallBuiltin) {
        RValue &out = (pc->flags & FlagResult) ? *cx->result : R[pc->a];
        RValue *args = R + pc->b;
        out = RValue();
        pc->handler(cx->self, cx->other, pc->c, out, args);
        for (int32_t i = 0; i < pc->c; ++i)
            ClearSlot(args[i]);
        NEXT();
    }
    CASE(OpcCallScript) {
        RValue &out = (pc->flags & FlagResult) ? *cx->result : R[pc->a];
        const int32_t n = pc->node->id - ScriptFunctionBase;
        const CCode *code = CompiledScriptCode(n);
        // A compiled script whose root is a block runs here, in a frame of its own: its
        // arguments stay in the argument area where the caller put them.
        if (code && code->bytecode && code->kind == CodeKindProgram && code->root.kind == NodeBlock) {
            if (call_stack.depth() >= MaxScriptCallDepth) {
                FailAt(*cx, pc->node->pos, RecursionMessage);
                goto fail;
            }
            if (OutOfSteps()) {
                FailAt(*cx, pc->node->pos, StepBudgetMessage);
                goto fail;
            }
            CallRecord &call = call_stack.Push();
            call.ctx = RContext{cx->self, cx->other, nullptr, code, &out};
            call.arguments.Open(R + pc->b, pc->c);
            call.callers = CurrentArgumentSlots;
            call.script = n;
            call.bytecode = bytecode;
            call.pc = pc;
            call.R = R;
            call.partial = partial;
            call.chunk = saved_chunk;
            call.top = saved_top;
            call.with_depth = with_stack.size();
            CurrentArgumentSlots = &call.arguments;
            CodeErrorFlag = false;
            cx = &call.ctx;
            bytecode = code->bytecode.get();
            saved_chunk = slot_stack.chunk();
            saved_top = slot_stack.top();
            R = slot_stack.Push(size_t(bytecode->registers));
            OpenLocals(call.ctx, R, *bytecode);
            K = bytecode->constants.data();
            start = pc = bytecode->code.data();
            partial = -1;
            DISPATCH();
        }
        if (CallScriptElsewhere(*cx, *pc, R, out) != ExecNormal) goto fail;
        NEXT();
    }
    {
        CVariableList *store;
        CASE(OpcAssignSelf) {
            store = &cx->self->variables;
            goto assign;
        }
        CASE(OpcAssignLocal) {
            store = cx->locals ? cx->locals : &Locals(*cx);
            goto assign;
        }
        CASE(OpcAssignGlobal) {
            store = &GlobalVariables();
            goto assign;
        }
        CASE(OpcAssignSlot) {
            store = nullptr;
        }
    assign:
        const RToken &node = *pc->node;
        const RToken &target = node.children[0];
        RValue &result = (pc->flags & FlagScratch) ? scratch : *cx->result;
        const RValue *in_place = &R[pc->a];
        if (pc->flags & FlagConst) {
            in_place = &K[pc->b];
        } else if (pc->flags & FlagInPlace) {
            in_place = ReadOperand(pc->operands.right, R, K, *cx, node.children[1]);
            if (!in_place) {
                if (Evaluate(*cx, node.children[1], R[pc->a]) != ExecNormal) goto fail;
                in_place = &R[pc->a];
            }
        }
        const RValue &value = *in_place;
        RValue *current =
            store ? StoredValue(*store, target.id, 0, target.hint) : SlotValue(cx->slots[target.hint]);
        // The common cases in place: a variable that exists, and for a compound assignment, two reals.
        if (current) {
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
                if (!ApplyBinary(*cx->code, node.pos, pc->c, value, *current)) goto fail;
                result = *current;
                NEXT();
            }
        }
        if (!current && !store && pc->c == TokAssign) {
            // The first value of a local in a frame slot.
            RValue &slot = cx->slots[target.hint];
            slot = value;
            result = slot;
            NEXT();
        }
        if (AssignCopy(*cx, node, store, value, result) != ExecNormal) goto fail;
        NEXT();
    }
    CASE(OpcAssignBuiltin) {
        RValue &result = (pc->flags & FlagScratch) ? scratch : *cx->result;
        // A compound assignment of a real to a variable that reads a real, through its own reader
        // and writer.
        if (pc->c != TokAssign) {
            const RBuiltinVariable *v = BuiltinVariable(pc->node->children[0].id);
            const RValue &value = (pc->flags & FlagConst) ? K[pc->b] : R[pc->a];
            if (v && v->getter && v->setter && v->writable && value.kind == ty_real &&
                v->getter(cx->self, 0, builtin_value) && builtin_value.kind == ty_real &&
                RealFastPath(pc->c, builtin_value.real, value.real)) {
                if (!v->setter(cx->self, 0, builtin_value)) {
                    FailAt(*cx, pc->node->pos, "Cannot assign to the variable");
                    goto fail;
                }
                result = builtin_value;
                NEXT();
            }
        }
        if (((pc->flags & FlagConst) ? AssignBuiltinCopy(*cx, *pc->node, K[pc->b], result)
                                     : AssignBuiltinValue(*cx, *pc->node, R[pc->a], result)) != ExecNormal)
            goto fail;
        NEXT();
    }
    CASE(OpcAssignCell) {
        const RToken &node = *pc->node;
        const RToken &target = node.children[0];
        const int64_t k = PeekElement(*cx, target);
        if (k >= 0) {
            CVariableList *store = ElementStore(*cx, target.op, true);
            const RValue *value = ReadOperand(pc->operands.right, R, K, *cx, node.children[1]);
            RValue *slot = value ? StoredValue(*store, target.id, k, target.hint) : nullptr;
            if (slot) {
                *slot = *value;
                ((pc->flags & FlagScratch) ? scratch : *cx->result) = *slot;
                NEXT();
            }
        }
        goto exec;
    }
    CASE(OpcCellIndex) {
        const int64_t k = PeekElement(*cx, pc->node->children[0]);
        if (k < 0) JUMP(pc->b);
        R[pc->a].real = double(k);
        NEXT();
    }
    CASE(OpcStoreCell) {
        const RToken &target = pc->node->children[0];
        const int64_t k = int64_t(R[pc->b].real);
        CVariableList &store = *ElementStore(*cx, target.op, true);
        RValue *slot = StoredValue(store, target.id, k, target.hint);
        if (!slot) slot = &store.Slot(target.id, k);
        *slot = std::move(R[pc->a]);
        ((pc->flags & FlagScratch) ? scratch : *cx->result) = *slot;
        JUMP(pc->c);
    }
    CASE(OpcJump) {
        JUMP(pc->b);
    }
    CASE(OpcJumpIfFalse) {
        const RValue &v = R[pc->a];
        if (v.kind != ty_real) {
            FailAt(*cx, pc->node->pos, ConditionMessage(pc->c));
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
                const RValue *l = ReadOperand(pc->operands.left, R, K, *cx, node.children[0]);
                const RValue *r = l ? ReadOperand(pc->operands.right, R, K, *cx, node.children[1]) : nullptr;
                double x;
                if (r && BinaryInPlace(node.id, *l, *r, x)) {
                    if (IsTrue(x)) NEXT();
                    JUMP(pc->c);
                }
                // A missing operand or a mix of kinds: both through the evaluator, in order.
                if (Evaluate(*cx, node.children[0], R[pc->a]) != ExecNormal ||
                    Evaluate(*cx, node.children[1], R[pc->b]) != ExecNormal)
                    goto fail;
            }
            right = &R[pc->b];
            goto compare;
        }
        CASE(OpcCompareJumpK) {
            right = &K[pc->b];
            if (pc->flags & FlagInPlace) {
                const RToken &node = *pc->node;
                const RValue *l = ReadOperand(pc->operands.left, R, K, *cx, node.children[0]);
                double x;
                if (l && BinaryInPlace(node.id, *l, *right, x)) {
                    if (IsTrue(x)) NEXT();
                    JUMP(pc->c);
                }
                if (l)
                    R[pc->a] = *l;
                else if (Evaluate(*cx, node.children[0], R[pc->a]) != ExecNormal)
                    goto fail;
            }
        }
    compare:
        RValue &left = R[pc->a];
        double x;
        if (!BinaryInPlace(pc->node->id, left, *right, x)) {
            if (!ApplyBinary(*cx->code, pc->node->object, pc->node->id, *right, left)) goto fail;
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
            FailAt(*cx, pc->node->pos, StepBudgetMessage);
            goto fail;
        }
        NEXT();
    }
    CASE(OpcForTest) {
        const RValue *v = LoopVariable(*cx, *pc->aux);
        const RValue *l = nullptr;
        bool truth;
        if (v && v->kind == ty_real &&
            (l = pc->a >= 0 ? &K[pc->a] : PeekLowered(*cx, pc->node->children[1].children[1])) &&
            l->kind == ty_real) {
            double x = v->real;
            RealFastPath(pc->c, x, l->real);
            truth = IsTrue(x);
        } else if (TestCondition(*cx, pc->node->children[1], "Expression expected", truth) != ExecNormal) {
            goto fail;
        }
        if (!truth) JUMP(pc->b);
        if (OutOfSteps()) {
            FailAt(*cx, pc->node->pos, StepBudgetMessage);
            goto fail;
        }
        NEXT();
    }
    CASE(OpcForStep) {
        if (RValue *t = LoopVariable(*cx, *pc->aux)) {
            if (t->kind == ty_real) {
                t->real += K[pc->a].real;
                // The condition of the next turn, on the variable just stepped, when its limit is
                // a real read in place: otherwise the loop's test takes it.
                const RInstruction &test = start[pc->b];
                const RValue *l =
                    test.a >= 0 ? &K[test.a] : PeekLowered(*cx, test.node->children[1].children[1]);
                if (l && l->kind == ty_real) {
                    double x = t->real;
                    RealFastPath(test.c, x, l->real);
                    if (!IsTrue(x)) JUMP(test.b);
                    if (OutOfSteps()) {
                        FailAt(*cx, test.node->pos, StepBudgetMessage);
                        goto fail;
                    }
                    JUMP(pc->b + 1);
                }
                JUMP(pc->b);
            }
        }
        RValue *result = cx->result;
        cx->result = &scratch;
        const int r = ExecuteStatement(*cx, *pc->node);
        cx->result = result;
        if (r != ExecNormal) goto fail;
        JUMP(pc->b);
    }
    CASE(OpcRepeatInit) {
        RValue &count = R[pc->a];
        if (count.kind != ty_real) {
            FailAt(*cx, pc->node->children[0].pos, "Repeat count must be a number");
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
            FailAt(*cx, pc->node->pos, StepBudgetMessage);
            goto fail;
        }
        JUMP(pc->b);
    }
    CASE(OpcWithBegin) {
        const RValue &v = R[pc->a];
        const RToken &head = pc->node->children[0];
        if (v.kind != ty_real) {
            FailAt(*cx, head.pos, "Object id expected");
            goto fail;
        }
        WithRecord &w = with_stack.Push();
        if (!SelectWithTargets(*cx, RoundToInt64(v.real), head, w)) goto fail;
        if (CInstance *inst = NextWithInstance(w)) {
            cx->self = inst;
            cx->other = w.self;
            NEXT();
        }
        with_stack.Pop();
        JUMP(pc->b);
    }
    CASE(OpcWithNext) {
        WithRecord &w = with_stack.Top();
        if (CInstance *inst = NextWithInstance(w)) {
            cx->self = inst;
            cx->other = w.self;
            JUMP(pc->b);
        }
        cx->self = w.self;
        cx->other = w.other;
        with_stack.Pop();
        NEXT();
    }
    CASE(OpcWithBreak) {
        const WithRecord &w = with_stack.Top();
        cx->self = w.self;
        cx->other = w.other;
        const bool one = w.mode == WithOne;
        with_stack.Pop();
        if (one) JUMP(pc->b);
        JUMP(pc->c);
    }
    CASE(OpcBeginResult) {
        R[pc->a] = *cx->result;
        partial = pc->a;
        NEXT();
    }
    CASE(OpcReturn) {
        if (!(pc->flags & FlagInPlace)) {
            *cx->result = std::move(R[pc->a]);
            goto done;
        }
        if (const RValue *v = ReadOperand(pc->operands.left, R, K, *cx, *pc->node))
            *cx->result = *v;
        else if (Evaluate(*cx, *pc->node, *cx->result) != ExecNormal)
            goto fail;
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
fail :
    // A value being computed in the result's place is left there as far as it got.
    if (partial >= 0) *cx->result = R[partial];
// The with statements the run leaves in progress (by exit, return or an error) end.
with_stack.DropTo(call_stack.depth() == base_depth ? base_with : call_stack.Top().with_depth);
CloseFrame(R, 0, size_t(bytecode->registers), saved_chunk, saved_top);
if (call_stack.depth() == base_depth) return ExecError;
{
    // A script called here failed: the call's value is "ERROR" and its caller fails with it.
    CallRecord &call = call_stack.Top();
    ReleaseRunLocals(call.ctx);
    ClearArguments(call);
    *call.ctx.result = RValue("ERROR");
    CodeErrorMessage = "In script " + ScriptName(call.script) + ":\r" + CodeErrorMessage;
    ResumeCaller(call);
    goto fail;
}
done : // The with statements the run leaves in progress (by exit, return or an error) end.
       with_stack.DropTo(call_stack.depth() == base_depth ? base_with : call_stack.Top().with_depth);
// The argument areas are clear whenever no call is being filled.
CloseFrame(R, size_t(bytecode->argument_slots), size_t(bytecode->registers), saved_chunk, saved_top);
if (call_stack.depth() == base_depth) return ExecNormal;
{
    CallRecord &call = call_stack.Top();
    ReleaseRunLocals(call.ctx);
    ClearArguments(call);
    ResumeCaller(call);
    NEXT();
}
#undef ResumeCaller
#undef CASE
#undef DISPATCH
#undef NEXT
#undef JUMP
}

} // namespace qx
