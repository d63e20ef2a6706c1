// Statement execution, expression evaluation, calls, assignment, with and switch.
#include "code/Code_Exec.h"

#include "code/Code_Bytecode.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Limits.h"
#include "code/Code_Lower.h"
#include "code/Code_Operator.h"
#include "code/Code_Run.h"
#include "code/Code_Script.h"
#include "code/Code_Variable.h"
#include "world/Instance_Class.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace qx {

int64_t CodeStepBudget = -1;

namespace {

std::vector<std::unique_ptr<CVariableList>> &LocalPool() {
    static std::vector<std::unique_ptr<CVariableList>> pool;
    return pool;
}

__attribute__((noinline)) void PoolLocals(RContext &ctx) {
    ctx.locals->Clear();
    LocalPool().emplace_back(ctx.locals);
    ctx.locals = nullptr;
}

// Gives the run's local store, if it made one, back to the pool.
inline void ReleaseLocals(RContext &ctx) {
    if (ctx.locals) PoolLocals(ctx);
}

int Fail(RContext &ctx, int32_t pos, const std::string &message) {
    ctx.code->Error(pos, message);
    return ExecError;
}

} // namespace

// The instance found is kept on the node while the indexes do not change; a kept instance deleted
// since is looked for again.
__attribute__((noinline)) const RValue *PeekObject(const RToken &node) {
    if (node.instance_version == InstanceIndexVersion) {
        CInstance *inst = node.instance;
        if (!inst) return nullptr;
        if (!inst->deleted) return StoredValue(inst->variables, node.id, 0, node.hint);
    }
    CInstance *found = nullptr;
    for (CInstance *inst : Instances().Family(node.object)) {
        if (!inst->deleted) {
            found = inst;
            break;
        }
    }
    node.instance_version = InstanceIndexVersion;
    node.instance = found;
    return found ? StoredValue(found->variables, node.id, 0, node.hint) : nullptr;
}

namespace {

// The 16 argument slots of a built-in call, one set per nesting level of calls, kept from call to
// call. A call fills the slots of its arguments and clears them again when it ends; the others are
// never touched and so stay real 0, as fresh slots would be.
class BuiltinArguments {
public:
    BuiltinArguments() {
        auto &levels = Levels();
        if (Depth() == levels.size()) levels.push_back(std::make_unique<RValue[]>(MaxFunctionArguments));
        slots_ = levels[Depth()++].get();
    }
    BuiltinArguments(const BuiltinArguments &) = delete;
    BuiltinArguments &operator=(const BuiltinArguments &) = delete;
    ~BuiltinArguments() {
        for (int i = 0; i < used_; ++i)
            slots_[i] = RValue();
        --Depth();
    }
    // Slot i (in order from 0) for the next argument.
    RValue &Next() { return slots_[used_++]; }
    RValue *slots() { return slots_; }

private:
    static std::vector<std::unique_ptr<RValue[]>> &Levels() {
        static std::vector<std::unique_ptr<RValue[]>> levels;
        return levels;
    }
    static size_t &Depth() {
        static size_t depth = 0;
        return depth;
    }
    RValue *slots_;
    int used_ = 0;
};

// A built-in function: the arguments in 16 slots, the result preset to real 0.
__attribute__((noinline)) int CallBuiltin(RContext &ctx, const RToken &node, RValue &out) {
    BuiltinArguments args;
    const int argc = int(node.children.size());
    for (int i = 0; i < argc; ++i) {
        if (Evaluate(ctx, node.children[size_t(i)], args.Next()) != ExecNormal) return ExecError;
    }
    out = RValue();
    GetFunction(node.id).handler(ctx.self, ctx.other, argc, out, args.slots());
    return ExecNormal;
}

bool RunCode(CInstance *self, CInstance *other, const CCode &code, RValue &result, bool check_stack);

int Call(RContext &ctx, const RToken &node, RValue &out) {
    if (node.id < ScriptFunctionBase) return CallBuiltin(ctx, node, out);
    // The arguments go straight into the slots the script will see.
    ArgumentFrame slots;
    const int argc = int(node.children.size());
    for (int i = 0; i < argc; ++i)
        if (Evaluate(ctx, node.children[size_t(i)], slots.Set(i)) != ExecNormal) return ExecError;
    return CallScriptWithFrame(ctx, node, out, slots);
}

} // namespace

int CallScriptWithFrame(RContext &ctx, const RToken &node, RValue &out, ArgumentFrame &slots) {
    if (StackNearlyExhausted()) return Fail(ctx, node.pos, RecursionMessage);
    if (OutOfSteps()) return Fail(ctx, node.pos, StepBudgetMessage);
    const int32_t n = node.id - ScriptFunctionBase;
    const CCode *code = CompiledScriptCode(n);
    if (!code) return CallScriptWithSlots(n, ctx.self, ctx.other, out, slots) ? ExecNormal : ExecError;
    // A compiled script runs here directly, as CallScriptWithSlots would run it (the stack was
    // checked just above). A compiled program whose root is a block, run for the caller's self and
    // other (never nil here), is run without RunCode's checks, which cannot fail for it.
    ArgumentSlotSet *callers = CurrentArgumentSlots;
    CurrentArgumentSlots = &slots;
    bool ok;
    if (code->kind == CodeKindProgram && code->root.kind == NodeBlock) {
        CodeErrorFlag = false;
        RContext inner{ctx.self, ctx.other, nullptr, code, &out};
        const int r =
            code->bytecode ? RunBytecode(inner, *code->bytecode) : ExecuteStatement(inner, code->root);
        ReleaseLocals(inner);
        ok = r != ExecError;
    } else {
        ok = RunCode(ctx.self, ctx.other, *code, out, false);
    }
    CurrentArgumentSlots = callers;
    if (ok) return ExecNormal;
    out = RValue("ERROR");
    CodeErrorMessage = "In script " + ScriptName(n) + ":\r" + CodeErrorMessage;
    return ExecError;
}

namespace {

// The store of a user variable under a constant prefix (none, self, local, global), or nullptr.
inline CVariableList *PrefixStore(RContext &ctx, const RToken &object_node, bool create_locals) {
    if (object_node.kind != NodeConstant || object_node.value.kind != ty_real) return nullptr;
    const double o = object_node.value.real;
    if (o == ObjNone || o == ObjSelf) return &ctx.self->variables;
    if (o == ObjLocal) return create_locals ? &Locals(ctx) : ctx.locals;
    if (o == ObjGlobal) return &GlobalVariables();
    return nullptr;
}

} // namespace

__attribute__((noinline)) const RValue *PeekCell(RContext &ctx, const RToken &node) {
    const int64_t k = PeekElement(ctx, node);
    CVariableList *store = k >= 0 ? ElementStore(ctx, node.op, false) : nullptr;
    return store ? StoredValue(*store, node.id, k, node.hint) : nullptr;
}

namespace {

// An index read in place by its node's kind (see Peek) and lying in range, or -1.
int64_t PeekIndexByKind(RContext &ctx, const RToken &node) {
    const RValue *index = Peek(ctx, node);
    return index && index->kind == ty_real ? ElementIndex(index->real) : -1;
}

// PeekElement for the tree evaluator: the indices read by their nodes' kinds.
int64_t PeekElementByKind(RContext &ctx, const RToken &node) {
    const size_t n = node.children.size();
    if (n == 2) return PeekIndexByKind(ctx, node.children[1]);
    const int64_t row = n == 3 ? PeekIndexByKind(ctx, node.children[1]) : -1;
    const int64_t col = row < 0 ? -1 : PeekIndexByKind(ctx, node.children[2]);
    return col < 0 ? -1 : row * ArrayRowSize + col;
}

// The store that a fixed-object target names directly: a user variable of self, the locals or
// the globals; nullptr when the write needs the general route.
CVariableList *DirectStore(RContext &ctx, const RToken &target) {
    if (target.kind != NodeFixedVariable || target.id < FirstUserVariableId) return nullptr;
    switch (target.object) {
    case ObjNone:
    case ObjSelf:
        return &ctx.self->variables;
    case ObjLocal:
        return &Locals(ctx);
    case ObjGlobal:
        return &GlobalVariables();
    default:
        return nullptr;
    }
}

// Assignment to a user variable of self, the locals or the globals, or with no store to a local in
// the frame slot: resolving such a target has no effects, so the value is evaluated first.
int AssignDirect(RContext &ctx, const RToken &node, CVariableList *store, RValue *slot) {
    RValue value;
    if (Evaluate(ctx, node.children[1], value) != ExecNormal) return ExecError;
    return store ? AssignStored(ctx, node, *store, value, *ctx.result)
                 : AssignSlot(ctx, node, *slot, value, *ctx.result);
}

// Assignment to a built-in variable (or argument) of self: the general route without resolving
// the object, in the same order (value, current value, write).
int AssignSelfBuiltin(RContext &ctx, const RToken &node) {
    RValue value;
    if (Evaluate(ctx, node.children[1], value) != ExecNormal) return ExecError;
    return AssignBuiltinValue(ctx, node, value, *ctx.result);
}

// Assignment by resolving the target's object and element.
__attribute__((noinline)) int AssignGeneral(RContext &ctx, const RToken &node) {
    const RToken &target = node.children[0];
    int32_t object;
    int64_t k;
    if (ResolveVariable(ctx, target, object, k) != ExecNormal) return ExecError;
    RValue value;
    if (Evaluate(ctx, node.children[1], value) != ExecNormal) return ExecError;
    if (node.id != TokAssign) {
        static constexpr int32_t binary_of[] = {0, OpAdd, OpSubtract, OpMultiply, OpDivide}; // += -= *= /=
        int32_t op = node.id <= TokDivideAssign ? binary_of[node.id - TokAssign]
                     : node.id == TokOrAssign   ? OpBitOr
                     : node.id == TokAndAssign  ? OpBitAnd
                                                : OpBitXor;
        RValue current;
        if (!ReadVariable(ctx, object, target.id, k, current))
            return Fail(ctx, node.pos, UnknownVariableMessage(target.id, k));
        if (!ApplyBinary(*ctx.code, node.pos, op, value, current)) return ExecError;
        value = std::move(current);
    }
    if (!WriteVariable(ctx, object, target.id, k, value))
        return Fail(ctx, node.pos, "Cannot assign to the variable");
    *ctx.result = std::move(value);
    return ExecNormal;
}

__attribute__((noinline)) int Assign(RContext &ctx, const RToken &node) {
    const RToken &target = node.children[0];
    if (target.kind == NodeFixedVariable && target.object == ObjLocal && target.id >= FirstUserVariableId) {
        if (RValue *slot = LocalSlot(ctx, target.id)) return AssignDirect(ctx, node, nullptr, slot);
    }
    if (CVariableList *store = DirectStore(ctx, target)) return AssignDirect(ctx, node, store, nullptr);
    if (target.kind == NodeFixedVariable && (target.object == ObjNone || target.object == ObjSelf))
        return AssignSelfBuiltin(ctx, node);
    if (node.id == TokAssign && target.kind == NodeVariable && target.id >= FirstUserVariableId) {
        // a[i] = value on a user variable of self, the locals or the globals: the index is read
        // before the value, as on the general route.
        const int64_t k = PeekElementByKind(ctx, target);
        if (k >= 0) {
            if (CVariableList *store = PrefixStore(ctx, target.children[0], true)) {
                RValue value;
                if (Evaluate(ctx, node.children[1], value) != ExecNormal) return ExecError;
                RValue *slot = StoredValue(*store, target.id, k, target.hint);
                if (!slot) slot = &store->Slot(target.id, k);
                *slot = std::move(value);
                *ctx.result = *slot;
                return ExecNormal;
            }
        }
    }
    return AssignGeneral(ctx, node);
}

// Runs the body for one instance with self and other rebound.
int RunWithBody(RContext &ctx, const RToken &body, CInstance *inst, CInstance *outer_self) {
    CInstance *saved_self = ctx.self, *saved_other = ctx.other;
    ctx.self = inst;
    ctx.other = outer_self;
    int r = ExecuteStatement(ctx, body);
    ctx.self = saved_self;
    ctx.other = saved_other;
    return r;
}

__attribute__((noinline)) int With(RContext &ctx, const RToken &node) {
    const RToken &head = node.children[0];
    RValue v;
    if (Evaluate(ctx, head, v) != ExecNormal) return ExecError;
    if (v.kind != ty_real) return Fail(ctx, head.pos, "Object id expected");
    WithRecord w;
    if (!SelectWithTargets(ctx, RoundToInt64(v.real), head, w)) return ExecError;
    while (CInstance *inst = NextWithInstance(w)) {
        const int r = RunWithBody(ctx, node.children[1], inst, w.self);
        // Break stops the statement; with one instance named, it breaks the enclosing loop.
        if (r == ExecBreak) return w.mode == WithOne ? ExecBreak : ExecNormal;
        if (r != ExecNormal && r != ExecContinue) return r;
    }
    return ExecNormal;
}

__attribute__((noinline)) int Switch(RContext &ctx, const RToken &node) {
    RValue value;
    if (Evaluate(ctx, node.children[0], value) != ExecNormal) return ExecError;
    const size_t n = node.children.size();
    size_t start = 0;
    for (size_t i = 1; i < n && !start; ++i) {
        const RToken &label = node.children[i];
        if (label.kind == NodeDefault) {
            start = i + 1;
        } else if (label.kind == NodeCase) {
            if (const RValue *in_place = Peek(ctx, label.children[0])) {
                if (LabelSelects(value, *in_place)) start = i + 1;
                continue;
            }
            RValue v;
            if (Evaluate(ctx, label.children[0], v) != ExecNormal) return ExecError;
            if (LabelSelects(value, v)) start = i + 1;
        }
    }
    if (!start) return ExecNormal;
    for (size_t i = start; i < n; ++i) {
        const RToken &s = node.children[i];
        if (s.kind == NodeCase || s.kind == NodeDefault) continue;
        int r = ExecuteStatement(ctx, s);
        if (r == ExecBreak) return ExecNormal;
        if (r != ExecNormal) return r;
    }
    return ExecNormal;
}

// A binary operator on two operands read in place: reals by the fast path, strings compared
// without copying either; false leaves it to EvaluateBinary.
__attribute__((always_inline)) inline bool PeekBinary(RContext &ctx, const RToken &node, double &x) {
    const RValue *a = Peek(ctx, node.children[0]);
    if (!a) return false;
    const RValue *b = Peek(ctx, node.children[1]);
    return b && BinaryInPlace(node.id, *a, *b, x);
}

// The real value of a condition read in place: a binary operator on two reals read in place, or
// an operand; false leaves the condition to Evaluate.
__attribute__((always_inline)) inline bool PeekReal(RContext &ctx, const RToken &node, double &x) {
    if (node.kind == NodeBinary) return PeekBinary(ctx, node, x);
    const RValue *v = Peek(ctx, node);
    if (!v || v->kind != ty_real) return false;
    x = v->real;
    return true;
}

// A loop condition: a string is an error; true when at least 0.5.
int Condition(RContext &ctx, const RToken &node, const char *message, bool &truth) {
    double x;
    if (PeekReal(ctx, node, x)) {
        truth = IsTrue(x);
        return ExecNormal;
    }
    RValue v;
    if (Evaluate(ctx, node, v) != ExecNormal) return ExecError;
    if (v.kind != ty_real) return Fail(ctx, node.pos, message);
    truth = IsTrue(v.real);
    return ExecNormal;
}

} // namespace

namespace {

// An assignment to the variable at current, or when it is missing (nullptr) to the one that
// make() creates.
template <class Make>
int AssignFound(RContext &ctx, const RToken &node, RValue *current, const Make &make, RValue &value,
                RValue &result) {
    const RToken &target = node.children[0];
    if (node.id == TokAssign) {
        RValue *slot = current ? current : &make();
        *slot = std::move(value);
        result = *slot;
        return ExecNormal;
    }
    if (!current) {
        if (!TreatUninitializedAsZero) return Fail(ctx, node.pos, UnknownVariableMessage(target.id, 0));
        RValue zero(0.0);
        if (!ApplyBinary(*ctx.code, node.pos, CompoundOperator(node.id), value, zero)) return ExecError;
        RValue &slot = make();
        slot = std::move(zero);
        result = slot;
        return ExecNormal;
    }
    const int32_t op = CompoundOperator(node.id);
    if (!(current->kind == ty_real && value.kind == ty_real && RealFastPath(op, current->real, value.real))) {
        FreeStringToGrow(result, op, *current, value);
        if (!ApplyBinary(*ctx.code, node.pos, op, value, *current)) return ExecError;
    }
    result = *current;
    return ExecNormal;
}

} // namespace

int AssignStored(RContext &ctx, const RToken &node, CVariableList &store, RValue &value, RValue &result) {
    const RToken &target = node.children[0];
    return AssignFound(
        ctx, node, StoredValue(store, target.id, 0, target.hint),
        [&]() -> RValue & { return store.Slot(target.id, 0); }, value, result);
}

int AssignSlot(RContext &ctx, const RToken &node, RValue &slot, RValue &value, RValue &result) {
    return AssignFound(
        ctx, node, SlotValue(slot), [&]() -> RValue & { return slot; }, value, result);
}

RValue *LocalSlot(const RContext &ctx, int32_t id) {
    if (!ctx.slots) return nullptr;
    const std::vector<int32_t> &ids = ctx.code->bytecode->local_ids;
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id) return ctx.slots + i;
    return nullptr;
}

int AssignBuiltinValue(RContext &ctx, const RToken &node, RValue &value, RValue &result) {
    const RToken &target = node.children[0];
    if (node.id != TokAssign) {
        RValue current;
        if (!ReadInstanceVariable(ctx.self, target.id, 0, current)) {
            if (!TreatUninitializedAsZero) return Fail(ctx, node.pos, UnknownVariableMessage(target.id, 0));
            current = RValue(0.0);
        }
        const int32_t op = CompoundOperator(node.id);
        if (!(current.kind == ty_real && value.kind == ty_real &&
              RealFastPath(op, current.real, value.real)) &&
            !ApplyBinary(*ctx.code, node.pos, op, value, current))
            return ExecError;
        value = std::move(current);
    }
    if (!WriteInstanceVariable(ctx.self, target.id, 0, value))
        return Fail(ctx, node.pos, "Cannot assign to the variable");
    result = std::move(value);
    return ExecNormal;
}

int FailAt(RContext &ctx, int32_t pos, const std::string &message) {
    return Fail(ctx, pos, message);
}

// Which instances a with statement's target n names; false after reporting a target that names
// none it may.
bool SelectWithTargets(RContext &cx, int64_t n, const RToken &head, WithRecord &w) {
    w = {cx.self, cx.other, nullptr, -1, WithOne, 0, 0};
    switch (n) {
    case ObjSelf:
    case ObjNone:
        w.one = cx.self;
        break;
    case ObjOther:
        w.one = cx.other;
        break;
    case ObjNoone:
        return true;
    case ObjGlobal:
        FailAt(cx, head.pos, "Cannot use global in with statement.");
        return false;
    case ObjLocal:
        FailAt(cx, head.pos, "Cannot use local in with statement.");
        return false;
    case ObjAll:
        w.mode = WithAll;
        w.count = size_t(Instances().Count());
        return true;
    default:
        if (n >= FirstUserVariableId) {
            if (n <= INT32_MAX) w.one = Instances().Find(int32_t(n));
        } else {
            w.mode = WithObject;
            w.object = n >= 0 ? int32_t(n) : -1;
            w.count = Instances().Family(w.object).size();
            return true;
        }
        break;
    }
    w.count = w.one ? 1 : 0;
    return true;
}

// The next instance a with statement visits, or nullptr after the last. Deleted instances are
// skipped; instances created since it started are not visited, and deactivation may shorten the
// lists, so they are read again every turn.
CInstance *NextWithInstance(WithRecord &w) {
    while (w.next < w.count) {
        CInstance *inst;
        if (w.mode == WithOne) {
            inst = w.one;
        } else if (w.mode == WithAll) {
            const CInstanceList &list = Instances();
            if (w.next >= size_t(list.Count())) return nullptr;
            inst = list.At(int32_t(w.next));
        } else {
            const std::vector<CInstance *> &family = Instances().Family(w.object);
            if (w.next >= family.size()) return nullptr;
            inst = family[w.next];
        }
        ++w.next;
        if (inst && !inst->deleted) return inst;
    }
    return nullptr;
}

int TestCondition(RContext &ctx, const RToken &node, const char *message, bool &truth) {
    return Condition(ctx, node, message, truth);
}

void ReleaseRunLocals(RContext &ctx) {
    ReleaseLocals(ctx);
}

CVariableList &Locals(RContext &ctx) {
    if (!ctx.locals) {
        auto &pool = LocalPool();
        if (pool.empty()) {
            ctx.locals = new CVariableList();
        } else {
            ctx.locals = pool.back().release();
            pool.pop_back();
        }
    }
    return *ctx.locals;
}

namespace {

// The statement and expression forms that need temporaries live in their own functions, so
// that the dispatchers stay small for the common nodes.
__attribute__((noinline)) int ExecIf(RContext &ctx, const RToken &node) {
    const RToken &cond = node.children[0];
    double x;
    if (!PeekReal(ctx, cond, x)) {
        RValue v;
        if (Evaluate(ctx, cond, v) != ExecNormal) return ExecError;
        if (v.kind != ty_real) return Fail(ctx, cond.pos, "Expression expected");
        x = v.real;
    }
    if (x > 0.5) return ExecuteStatement(ctx, node.children[1]);
    if (node.children.size() > 2) return ExecuteStatement(ctx, node.children[2]);
    return ExecNormal;
}

__attribute__((noinline)) int ExecWhile(RContext &ctx, const RToken &node) {
    for (;;) {
        bool truth;
        if (Condition(ctx, node.children[0], "Boolean expression expected", truth) != ExecNormal)
            return ExecError;
        if (!truth) return ExecNormal;
        if (OutOfSteps()) return Fail(ctx, node.pos, StepBudgetMessage);
        int r = ExecuteStatement(ctx, node.children[1]);
        if (r == ExecBreak) return ExecNormal;
        if (r != ExecNormal && r != ExecContinue) return r;
    }
}

__attribute__((noinline)) int ExecDo(RContext &ctx, const RToken &node) {
    for (;;) {
        if (OutOfSteps()) return Fail(ctx, node.pos, StepBudgetMessage);
        int r = ExecuteStatement(ctx, node.children[0]);
        if (r == ExecBreak) return ExecNormal;
        if (r != ExecNormal && r != ExecContinue) return r;
        bool truth;
        if (Condition(ctx, node.children[1], "Boolean expression expected", truth) != ExecNormal)
            return ExecError;
        if (truth) return ExecNormal;
    }
}

// Runs a for loop's initial or step statement, which writes a scratch value, not the run's result.
inline int LoopStatement(RContext &ctx, const RToken &statement, RValue &scratch) {
    RValue *result = ctx.result;
    ctx.result = &scratch;
    const int r = ExecuteStatement(ctx, statement);
    ctx.result = result;
    return r;
}

__attribute__((noinline)) int ExecFor(RContext &ctx, const RToken &node) {
    RValue scratch;
    int r = LoopStatement(ctx, node.children[0], scratch);
    if (r != ExecNormal) return r;
    for (;;) {
        bool truth;
        if (Condition(ctx, node.children[1], "Expression expected", truth) != ExecNormal) return ExecError;
        if (!truth) return ExecNormal;
        if (OutOfSteps()) return Fail(ctx, node.pos, StepBudgetMessage);
        r = ExecuteStatement(ctx, node.children[3]);
        if (r == ExecBreak) return ExecNormal;
        if (r != ExecNormal && r != ExecContinue) return r;
        r = LoopStatement(ctx, node.children[2], scratch);
        if (r != ExecNormal) return r;
    }
}

__attribute__((noinline)) int ExecRepeat(RContext &ctx, const RToken &node) {
    RValue v;
    const RToken &count_node = node.children[0];
    if (Evaluate(ctx, count_node, v) != ExecNormal) return ExecError;
    if (v.kind != ty_real) return Fail(ctx, count_node.pos, "Repeat count must be a number");
    const int64_t count = RoundIndex(v.real);
    for (int64_t i = 0; i < count; ++i) {
        if (OutOfSteps()) return Fail(ctx, node.pos, StepBudgetMessage);
        int r = ExecuteStatement(ctx, node.children[1]);
        if (r == ExecBreak) return ExecNormal;
        if (r != ExecNormal && r != ExecContinue) return r;
    }
    return ExecNormal;
}

__attribute__((noinline)) int ExecLabelOutsideSwitch(RContext &ctx, const RToken &node) {
    if (node.kind == NodeCase)
        return Fail(ctx, node.pos, "Case statement only allowed inside switch statement.");
    if (node.kind == NodeDefault)
        return Fail(ctx, node.pos, "Default statement only allowed inside switch statement.");
    return Fail(ctx, node.pos, "Statement expected.");
}

__attribute__((noinline)) int EvaluateFixedVariable(RContext &ctx, const RToken &node, RValue &out) {
    if (node.object == ObjNone || node.object == ObjSelf) {
        if (ReadInstanceVariable(ctx.self, node.id, 0, out)) return ExecNormal;
    } else if (ReadVariable(ctx, node.object, node.id, 0, out)) {
        return ExecNormal;
    }
    if (TreatUninitializedAsZero) {
        out = RValue(0.0);
        return ExecNormal;
    }
    return Fail(ctx, node.pos, UnknownVariableMessage(node.id, 0));
}

__attribute__((noinline)) int EvaluateBinary(RContext &ctx, const RToken &node, RValue &out) {
    if (Evaluate(ctx, node.children[0], out) != ExecNormal) return ExecError;
    RValue right;
    if (Evaluate(ctx, node.children[1], right) != ExecNormal) return ExecError;
    if (out.kind == ty_real && right.kind == ty_real && RealFastPath(node.id, out.real, right.real))
        return ExecNormal;
    return ApplyBinary(*ctx.code, node.object, node.id, right, out) ? ExecNormal : ExecError;
}

// Operands left to right, each applied to the running result.
__attribute__((noinline)) int EvaluateChain(RContext &ctx, const RToken &node, RValue &out) {
    if (Evaluate(ctx, node.children[0], out) != ExecNormal) return ExecError;
    RValue right;
    for (size_t i = 1; i + 1 < node.children.size(); i += 2) {
        const RToken &op = node.children[i];
        if (Evaluate(ctx, node.children[i + 1], right) != ExecNormal) return ExecError;
        if (out.kind == ty_real && right.kind == ty_real && RealFastPath(op.id, out.real, right.real))
            continue;
        if (!ApplyBinary(*ctx.code, op.object, op.id, right, out)) return ExecError;
    }
    return ExecNormal;
}

__attribute__((noinline)) int EvaluateOther(RContext &ctx, const RToken &node, RValue &out) {
    if (node.kind == NodeOperatorChain) return EvaluateChain(ctx, node, out);
    if (node.kind == NodeUnary) {
        if (Evaluate(ctx, node.children[0], out) != ExecNormal) return ExecError;
        return ApplyUnary(*ctx.code, node.object, node.id, out) ? ExecNormal : ExecError;
    }
    return Fail(ctx, node.pos, "(Sub-)expression expected.");
}

} // namespace

namespace {

__attribute__((noinline)) int ExecBlock(RContext &ctx, const RToken &node) {
    for (const RToken &s : node.children) {
        int r = ExecuteStatement(ctx, s);
        if (r != ExecNormal) return r;
    }
    return ExecNormal;
}

__attribute__((noinline)) int ExecReturn(RContext &ctx, const RToken &node) {
    if (Evaluate(ctx, node.children[0], *ctx.result) != ExecNormal) return ExecError;
    return ExecExit;
}

} // namespace

// Every form runs in a function of its own, so that this dispatcher needs no frame and passes
// each statement on by a jump.
int ExecuteStatement(RContext &ctx, const RToken &node) {
    switch (node.kind) {
    case NodeBlock:
        return ExecBlock(ctx, node);
    case NodeVar:
        return ExecNormal;
    case NodeAssign:
        return Assign(ctx, node);
    case NodeCall:
        return Call(ctx, node, *ctx.result);
    case NodeIf:
        return ExecIf(ctx, node);
    case NodeWhile:
        return ExecWhile(ctx, node);
    case NodeDo:
        return ExecDo(ctx, node);
    case NodeFor:
        return ExecFor(ctx, node);
    case NodeRepeat:
        return ExecRepeat(ctx, node);
    case NodeExit:
        return ExecExit;
    case NodeReturn:
        return ExecReturn(ctx, node);
    case NodeBreak:
        return ExecBreak;
    case NodeContinue:
        return ExecContinue;
    case NodeWith:
        return With(ctx, node);
    case NodeSwitch:
        return Switch(ctx, node);
    default:
        return ExecLabelOutsideSwitch(ctx, node);
    }
}

namespace {

// An expression by its node's kind (the lowered routines are the bytecode's).
int EvaluateByKind(RContext &ctx, const RToken &node, RValue &out) {
    switch (node.kind) {
    case NodeConstant:
        out = node.value;
        return ExecNormal;
    case NodeFixedVariable:
        if (const RValue *v = Peek(ctx, node)) {
            out = *v;
            return ExecNormal;
        }
        return EvaluateFixedVariable(ctx, node, out);
    case NodeVariable:
        if (node.id >= FirstUserVariableId) {
            const int64_t k = PeekElementByKind(ctx, node);
            CVariableList *store = k >= 0 ? PrefixStore(ctx, node.children[0], false) : nullptr;
            if (const RValue *v = store ? StoredValue(*store, node.id, k, node.hint) : nullptr) {
                out = *v;
                return ExecNormal;
            }
        }
        return ReadVariableNode(ctx, node, out);
    case NodeCall:
        return Call(ctx, node, out);
    case NodeBinary: {
        double x;
        if (PeekBinary(ctx, node, x)) {
            out.SetReal(x);
            return ExecNormal;
        }
        return EvaluateBinary(ctx, node, out);
    }
    default:
        return EvaluateOther(ctx, node, out);
    }
}

} // namespace

int ReadFixedVariable(RContext &ctx, const RToken &node, RValue &out) {
    return EvaluateFixedVariable(ctx, node, out);
}

int Evaluate(RContext &ctx, const RToken &node, RValue &out) {
    return EvaluateByKind(ctx, node, out);
}

namespace {

// ExecuteCode; check_stack false skips the stack check when the caller has just made it.
bool RunCode(CInstance *self, CInstance *other, const CCode &code, RValue &result, bool check_stack) {
    CodeErrorFlag = false;
    if (!code.compiled) {
        code.Error(0, "Internal Error: Executing non-compiled code.");
        return false;
    }
    if (code.kind == CodeKindConstant) {
        result = code.constant;
        return true;
    }
    if (!self || !other) {
        code.Error(0, "Internal Error: Executing code for nil instance.");
        return false;
    }
    if (check_stack && StackNearlyExhausted()) {
        code.Error(0, RecursionMessage);
        return false;
    }
    RContext ctx{self, other, nullptr, &code, &result};
    int r = ExecNormal;
    if (code.bytecode) {
        r = RunBytecode(ctx, *code.bytecode);
    } else if (code.kind == CodeKindExpression) {
        r = Evaluate(ctx, code.root, result);
    } else if (code.root.kind == NodeBlock) {
        r = ExecuteStatement(ctx, code.root);
    } else if (code.root.kind != NodeEmptyProgram) {
        r = Fail(ctx, code.root.pos, "This is not a program.");
    }
    ReleaseLocals(ctx);
    return r != ExecError;
}

} // namespace

bool ExecuteCode(CInstance *self, CInstance *other, const CCode &code, RValue &result) {
    return RunCode(self, other, code, result, true);
}

bool ExecuteCodeAndReport(CInstance *self, CInstance *other, const CCode &code, RValue &result,
                          bool stack_checked) {
    if (RunCode(self, other, code, result, !stack_checked)) return true;
    ReportActionError(CodeErrorMessage, false);
    CodeErrorFlag = false;
    return false;
}

bool EvaluateCode(CInstance *self, CInstance *other, const CCode &code, RValue &result) {
    if (ExecuteCode(self, other, code, result)) return true;
    result = RValue("ERROR");
    return false;
}

} // namespace qx
