// The compiler from the checked (and lowered) tree to register bytecode. Each shape it knows is
// laid out as instructions that do exactly what the tree evaluator does with it, in the same
// order; every other statement or expression becomes one instruction that hands its node to the
// tree evaluator, so results stay identical whatever is compiled.
#include "code/Code_Bytecode.h"

#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Lower.h"
#include "code/Code_Main.h"
#include "code/Code_Operator.h"
#include "code/Code_Run.h"
#include "code/Code_Script.h"
#include "code/Variable_BuiltIn.h"

#include <algorithm>
#include <unordered_set>

namespace qx {

bool CompileToBytecode = true;

namespace {

// The deepest nesting of calls within one expression: each level has its own argument area.
int32_t CallNesting(const RToken &node) {
    int32_t deepest = 0;
    for (const RToken &child : node.children)
        deepest = std::max(deepest, CallNesting(child));
    return node.kind == NodeCall ? deepest + 1 : deepest;
}

bool IsRealConstant(const RToken &node) {
    return node.op == LowConstant && node.value.kind == ty_real;
}

static_assert(OperandArgumentEnd - OperandArgument == MaxScriptArguments, "one operand code per argument");

// The most locals a frame keeps (the tree evaluator finds a slot by a search through them).
constexpr size_t MaxFrameLocals = 64;

// Chooses the locals of a program that its frame keeps: those only ever reached by name, without
// an index (a slot holds a value, not an array). None when the program indexes a variable of a
// computed object, which may turn out to be a local.
class FrameLocals {
public:
    std::vector<int32_t> Choose(const RToken &root) {
        Visit(root);
        std::vector<int32_t> ids;
        if (computed_indexed_) return ids;
        for (int32_t id : named_)
            if (!indexed_.count(id) && ids.size() < MaxFrameLocals) ids.push_back(id);
        return ids;
    }

    // Marks the lowered reads and targets of the chosen locals with their slots.
    static void Mark(RToken &node, const std::vector<int32_t> &ids) {
        if (node.op == LowLocalVariable) {
            const auto at = std::find(ids.begin(), ids.end(), node.id);
            if (at != ids.end()) {
                node.op = LowLocalSlot;
                node.hint = int32_t(at - ids.begin());
            }
        }
        for (RToken &child : node.children)
            Mark(child, ids);
    }

private:
    void Visit(const RToken &node) {
        if (node.kind == NodeVariable && node.children.size() > 1) {
            const RToken &object = node.children[0];
            if (object.kind != NodeConstant)
                computed_indexed_ = true;
            else if (object.value.kind == ty_real && object.value.real == ObjLocal)
                indexed_.insert(node.id);
        }
        if (node.kind == NodeFixedVariable && node.object == ObjLocal && node.id >= FirstUserVariableId &&
            seen_.insert(node.id).second)
            named_.push_back(node.id);
        for (const RToken &child : node.children)
            Visit(child);
    }

    std::vector<int32_t> named_; // in order of first appearance
    std::unordered_set<int32_t> seen_, indexed_;
    bool computed_indexed_ = false;
};

class Compiler {
public:
    explicit Compiler(CBytecode &out) : out_(out) {}

    void Program(const RToken &root) {
        Begin(root);
        Statement(root, false);
        const int32_t end = Emit(OpcExit);
        for (const Patch &p : top_.patches)
            Resolve(p, end, end);
        Finish();
    }

    void Expression(const RToken &root) {
        Begin(root);
        const int32_t r = Temp();
        Emit(OpcBeginResult, r);
        Value(root, r);
        Emit(OpcReturn, r);
        Finish();
    }

private:
    // A jump whose target is a loop's exit or continuation, known when the loop is closed.
    enum PatchKind {
        ToExit,     // a jump to the exit
        ToNext,     // a jump to the continuation
        ExecBoth,   // an instruction whose b takes the exit and c the continuation
        ExecToNext, // an instruction whose c takes the continuation (its b is set already)
    };
    struct Patch {
        int32_t at;
        PatchKind kind;
    };
    struct Loop {
        std::vector<Patch> patches;
    };

    void Begin(const RToken &root) {
        out_.argument_slots = CallNesting(root) * MaxFunctionArguments;
        next_temp_ = out_.argument_slots + int32_t(out_.local_ids.size());
        out_.registers = next_temp_;
    }
    void Finish() {
        out_.code.shrink_to_fit();
        out_.constants.shrink_to_fit();
    }

    int32_t Here() const { return int32_t(out_.code.size()); }
    int32_t Emit(Opcode op, int32_t a = 0, int32_t b = 0, int32_t c = 0, const RToken *node = nullptr,
                 uint8_t flags = 0) {
        out_.code.push_back({op, flags, a, b, c, node, {nullptr}});
        return Here() - 1;
    }
    // How an instruction reads a node in place: a local from its register, a constant from the
    // table, anything else through the node.
    int32_t OperandCode(const RToken &node) {
        if (node.op == LowLocalSlot) return out_.argument_slots + node.hint;
        if (node.op == LowConstant) return OperandConstant - Constant(node.value);
        if (node.op == LowArgument) return OperandArgument + (node.id - FirstArgumentVariableId);
        return OperandNode;
    }
    void SetOperands(int32_t at, int32_t left, int32_t right) {
        out_.code[size_t(at)].operands = {left, right};
    }

    int32_t Temp() {
        const int32_t r = next_temp_++;
        out_.registers = std::max(out_.registers, next_temp_);
        return r;
    }
    int32_t Constant(const RValue &v) {
        out_.constants.push_back(v);
        return int32_t(out_.constants.size()) - 1;
    }
    Loop &Innermost() { return loops_.empty() ? top_ : *loops_.back(); }
    void Resolve(const Patch &p, int32_t exit, int32_t next) {
        RInstruction &in = out_.code[size_t(p.at)];
        if (p.kind == ToExit || p.kind == ExecBoth) in.b = exit;
        if (p.kind == ToNext) in.b = next;
        if (p.kind == ExecBoth || p.kind == ExecToNext) in.c = next;
    }
    void CloseLoop(Loop &loop, int32_t exit, int32_t next) {
        for (const Patch &p : loop.patches)
            Resolve(p, exit, next);
        loops_.pop_back();
    }

    // A statement; scratch sends its value to the frame's scratch value instead of the result.
    void Statement(const RToken &node, bool scratch) {
        switch (node.kind) {
        case NodeBlock:
            for (const RToken &s : node.children)
                Statement(s, false);
            return;
        case NodeVar:
            return;
        case NodeAssign:
            if (node.op == LowAssignDirect || node.op == LowAssignInPlace || node.op == LowAssignSelfBuiltin)
                return AssignDirect(node, scratch);
            // The value read in place has no effects, so the tree evaluator may take the
            // assignment over from the start when the cell is not there to write.
            if (node.op == LowAssignElement && IsInPlaceOp(node.children[1].op)) {
                const int32_t at = Emit(OpcAssignCell, 0, 0, 0, &node, uint8_t(scratch ? FlagScratch : 0));
                SetOperands(at, OperandNode, OperandCode(node.children[1]));
                Innermost().patches.push_back({at, ExecBoth});
                return;
            }
            if (node.op == LowAssignElement) return AssignComputedCell(node, scratch);
            break;
        case NodeCall:
            return Call(node, 0, FlagResult, scratch);
        case NodeIf:
            return If(node);
        case NodeWhile:
            return While(node);
        case NodeDo:
            return Do(node);
        case NodeFor:
            return node.op == LowCountedFor ? CountedFor(node) : For(node);
        case NodeRepeat:
            return Repeat(node);
        case NodeSwitch:
            return Switch(node);
        case NodeWith:
            return With(node);
        case NodeExit:
            Emit(OpcExit);
            return;
        case NodeReturn: {
            // A return in a loop's first or step statement returns the scratch value.
            if (scratch) break;
            if (IsInPlaceOp(node.children[0].op)) {
                SetOperands(Emit(OpcReturn, 0, 0, 0, &node.children[0], FlagInPlace),
                            OperandCode(node.children[0]), OperandNode);
                return;
            }
            const int32_t r = Temp();
            Emit(OpcBeginResult, r);
            Value(node.children[0], r);
            Emit(OpcReturn, r);
            --next_temp_;
            return;
        }
        case NodeBreak:
        case NodeContinue:
            Innermost().patches.push_back({Emit(OpcJump), node.kind == NodeBreak ? ToExit : ToNext});
            return;
        default:
            break;
        }
        Innermost().patches.push_back(
            {Emit(OpcExec, 0, 0, 0, &node, uint8_t(scratch ? FlagScratch : 0)), ExecBoth});
    }

    void AssignDirect(const RToken &node, bool scratch) {
        const RToken &target = node.children[0];
        const Opcode op = node.op == LowAssignSelfBuiltin  ? OpcAssignBuiltin
                          : target.op == LowLocalSlot      ? OpcAssignSlot
                          : target.op == LowLocalVariable  ? OpcAssignLocal
                          : target.op == LowGlobalVariable ? OpcAssignGlobal
                                                           : OpcAssignSelf;
        const uint8_t flags = scratch ? FlagScratch : 0;
        const RToken &value = node.children[1];
        // c: the operator, = or that of the compound assignment.
        const int32_t operation = node.id == TokAssign ? TokAssign : CompoundOperator(node.id);
        if (IsRealConstant(value)) {
            Emit(op, 0, Constant(value.value), operation, &node, uint8_t(flags | FlagConst));
            return;
        }
        const int32_t r = Temp();
        // A variable or cell of a user variable's store is read where it is (built-in variables
        // take their value through a copy); the register takes it when it is missing.
        if (op != OpcAssignBuiltin && IsInPlaceOp(value.op))
            SetOperands(Emit(op, r, 0, operation, &node, uint8_t(flags | FlagInPlace)), OperandNode,
                        OperandCode(value));
        else {
            Value(value, r);
            Emit(op, r, 0, operation, &node, flags);
        }
        --next_temp_;
    }

    // a[i] = value, a[i, j] = value with a value computed: the indices are read first, in place,
    // then the value goes to the cell. When an index cannot be read in place, the tree evaluator
    // takes the statement over from the start.
    void AssignComputedCell(const RToken &node, bool scratch) {
        const uint8_t flags = scratch ? FlagScratch : 0;
        const int32_t k = Temp(), v = Temp();
        const int32_t index = Emit(OpcCellIndex, k, 0, 0, &node);
        Value(node.children[1], v);
        const int32_t store = Emit(OpcStoreCell, v, k, 0, &node, flags);
        out_.code[size_t(index)].b = Here();
        Innermost().patches.push_back({Emit(OpcExec, 0, 0, 0, &node, flags), ExecBoth});
        out_.code[size_t(store)].c = Here();
        next_temp_ -= 2;
    }

    // Jumps to a patch list unless the condition holds; test says what holds for a value.
    int32_t JumpUnless(const RToken &cond, ConditionTest test) {
        const int32_t r = Temp();
        int32_t at;
        if (cond.op == LowBinary && IsComparison(cond.id) && IsInPlaceOp(cond.children[0].op) &&
            IsInPlaceOp(cond.children[1].op) && !IsRealConstant(cond.children[1])) {
            // Both operands are compared where they are; the registers take them when one is missing.
            const int32_t right = Temp();
            at = Emit(OpcCompareJump, r, right, 0, &cond, FlagInPlace);
            SetOperands(at, OperandCode(cond.children[0]), OperandCode(cond.children[1]));
            --next_temp_;
        } else if (cond.op == LowBinary && IsComparison(cond.id)) {
            if (IsRealConstant(cond.children[1]) && IsInPlaceOp(cond.children[0].op)) {
                // The left operand is read where it is; the register takes it when it is missing.
                at = Emit(OpcCompareJumpK, r, Constant(cond.children[1].value), 0, &cond, FlagInPlace);
                SetOperands(at, OperandCode(cond.children[0]), OperandNode);
                --next_temp_;
                return at;
            }
            Value(cond.children[0], r);
            if (IsRealConstant(cond.children[1])) {
                at = Emit(OpcCompareJumpK, r, Constant(cond.children[1].value), 0, &cond);
            } else {
                const int32_t right = Temp();
                Value(cond.children[1], right);
                at = Emit(OpcCompareJump, r, right, 0, &cond);
                --next_temp_;
            }
        } else {
            Value(cond, r);
            at = Emit(OpcJumpIfFalse, r, 0, test, &cond);
        }
        --next_temp_;
        return at;
    }
    void SetTarget(int32_t at, int32_t target) {
        RInstruction &in = out_.code[size_t(at)];
        (in.op == OpcCompareJump || in.op == OpcCompareJumpK ? in.c : in.b) = target;
    }

    void If(const RToken &node) {
        const int32_t skip = JumpUnless(node.children[0], TestIf);
        Statement(node.children[1], false);
        if (node.children.size() > 2) {
            const int32_t over = Emit(OpcJump);
            SetTarget(skip, Here());
            Statement(node.children[2], false);
            out_.code[size_t(over)].b = Here();
        } else {
            SetTarget(skip, Here());
        }
    }

    void Body(const RToken &body, Loop &loop) {
        loops_.push_back(&loop);
        Statement(body, false);
    }

    void While(const RToken &node) {
        Loop loop;
        const int32_t test = Here();
        const int32_t exit = JumpUnless(node.children[0], TestWhile);
        Emit(OpcBudget, 0, 0, 0, &node);
        Body(node.children[1], loop);
        Emit(OpcJump, 0, test);
        SetTarget(exit, Here());
        CloseLoop(loop, Here(), test);
    }

    void Do(const RToken &node) {
        Loop loop;
        const int32_t top = Emit(OpcBudget, 0, 0, 0, &node);
        Body(node.children[0], loop);
        const int32_t test = Here();
        loops_.pop_back();
        SetTarget(JumpUnless(node.children[1], TestWhile), top);
        loops_.push_back(&loop);
        CloseLoop(loop, Here(), test);
    }

    void For(const RToken &node) {
        Loop loop;
        Statement(node.children[0], true);
        const int32_t test = Here();
        const int32_t exit = JumpUnless(node.children[1], TestFor);
        Emit(OpcBudget, 0, 0, 0, &node);
        Body(node.children[3], loop);
        const int32_t next = Here();
        loops_.pop_back();
        Statement(node.children[2], true);
        Emit(OpcJump, 0, test);
        SetTarget(exit, Here());
        loops_.push_back(&loop);
        CloseLoop(loop, Here(), next);
    }

    void CountedFor(const RToken &node) {
        Loop loop;
        Statement(node.children[0], true);
        const RToken &cond = node.children[1];
        const RToken &var = cond.children[0];
        const RToken &step = node.children[2];
        const int32_t limit = IsRealConstant(cond.children[1]) ? Constant(cond.children[1].value) : -1;
        const int32_t test = Emit(OpcForTest, limit, 0, cond.id, &node);
        out_.code[size_t(test)].aux = &var;
        Body(node.children[3], loop);
        // The step adds or subtracts a real constant: subtracting adds its negation.
        const double delta = step.children[1].value.real;
        const int32_t next =
            Emit(OpcForStep, Constant(RValue(step.id == TokAddAssign ? delta : -delta)), test, 0, &step);
        out_.code[size_t(next)].aux = &step.children[0];
        out_.code[size_t(test)].b = Here();
        CloseLoop(loop, Here(), next);
    }

    void Repeat(const RToken &node) {
        Loop loop;
        const int32_t count = Temp();
        Value(node.children[0], count);
        Emit(OpcRepeatInit, count, 0, 0, &node);
        const int32_t jump = Emit(OpcJump);
        const int32_t body = Here();
        Body(node.children[1], loop);
        const int32_t next = Emit(OpcRepeatLoop, count, body, 0, &node);
        out_.code[size_t(jump)].b = next;
        CloseLoop(loop, Here(), next);
        --next_temp_;
    }

    // with (target) body: the body runs for each instance the target names. Break stops the
    // statement, except that with one instance named it breaks the enclosing loop; continue goes on
    // to the next instance.
    void With(const RToken &node) {
        Loop loop;
        const int32_t target = Temp();
        Value(node.children[0], target);
        --next_temp_;
        const int32_t begin = Emit(OpcWithBegin, target, 0, 0, &node);
        const int32_t body = Here();
        Body(node.children[1], loop);
        const int32_t next = Emit(OpcWithNext, 0, body, 0, &node);
        const int32_t over = Emit(OpcJump);
        const int32_t stop = Emit(OpcWithBreak, 0, 0, 0, &node);
        const int32_t end = Here();
        out_.code[size_t(begin)].b = end;
        out_.code[size_t(over)].b = end;
        out_.code[size_t(stop)].c = end;
        CloseLoop(loop, stop, next);
        Innermost().patches.push_back({stop, ToExit});
    }

    // The labels are tried in order up to the first that selects (a default selects and ends the
    // search), then the statements run from there; break leaves the switch, continue goes on to
    // the enclosing loop.
    void Switch(const RToken &node) {
        Loop cases;
        const int32_t value = Temp();
        Value(node.children[0], value);
        const size_t n = node.children.size();
        std::vector<std::pair<int32_t, size_t>> entries; // jump, label
        bool has_default = false;
        for (size_t i = 1; i < n && !has_default; ++i) {
            const RToken &label = node.children[i];
            if (label.kind == NodeDefault) {
                entries.push_back({Emit(OpcJump), i});
                has_default = true;
            } else if (label.kind == NodeCase) {
                const RToken &v = label.children[0];
                if (v.op == LowConstant) {
                    entries.push_back({Emit(OpcCaseJump, value, Constant(v.value), 0, &label, FlagConst), i});
                } else {
                    const int32_t t = Temp();
                    Value(v, t);
                    entries.push_back({Emit(OpcCaseJump, value, t, 0, &label), i});
                    --next_temp_;
                }
            }
        }
        const int32_t none = has_default ? -1 : Emit(OpcJump);
        --next_temp_;
        std::vector<int32_t> starts(n + 1, 0);
        loops_.push_back(&cases);
        for (size_t i = 1; i < n; ++i) {
            const RToken &s = node.children[i];
            starts[i] = Here();
            if (s.kind != NodeCase && s.kind != NodeDefault) Statement(s, false);
        }
        loops_.pop_back();
        const int32_t exit = Here();
        for (const auto &[at, label] : entries) {
            RInstruction &in = out_.code[size_t(at)];
            (in.op == OpcJump ? in.b : in.c) = label + 1 < n ? starts[label + 1] : exit;
        }
        if (none >= 0) out_.code[size_t(none)].b = exit;
        // Break leaves the switch; continue belongs to the enclosing loop.
        Loop &outer = Innermost();
        for (const Patch &p : cases.patches) {
            if (p.kind == ToExit || p.kind == ExecBoth) Resolve({p.at, ToExit}, exit, exit);
            if (p.kind == ExecBoth)
                outer.patches.push_back({p.at, ExecToNext});
            else if (p.kind != ToExit)
                outer.patches.push_back(p);
        }
    }

    // A call: its arguments in the argument area of its nesting level, then the call.
    void Call(const RToken &node, int32_t dest, uint8_t flags, bool scratch) {
        if (scratch) {
            // A call run for its value alone as a loop's first or step statement: its value goes
            // to the scratch, which only the tree evaluator reaches.
            Innermost().patches.push_back({Emit(OpcExec, 0, 0, 0, &node, FlagScratch), ExecBoth});
            return;
        }
        const int32_t base = call_level_ * MaxFunctionArguments;
        ++call_level_;
        const int32_t argc = int32_t(node.children.size());
        for (int32_t i = 0; i < argc; ++i)
            Value(node.children[size_t(i)], base + i);
        --call_level_;
        const int32_t at = Emit(node.id < ScriptFunctionBase ? OpcCallBuiltin : OpcCallScript, dest, base,
                                argc, &node, flags);
        if (node.id < ScriptFunctionBase) out_.code[size_t(at)].handler = GetFunction(node.id).handler;
    }

    // An expression into register dest, written as the tree evaluator writes its destination.
    void Value(const RToken &node, int32_t dest) {
        switch (node.op) {
        case LowConstant:
            Emit(OpcLoadK, dest, Constant(node.value), 0, &node);
            return;
        case LowArgument:
            Emit(OpcGetArg, dest, node.id - FirstArgumentVariableId, 0, &node);
            return;
        case LowSelfVariable:
            Emit(OpcGetSelf, dest, 0, 0, &node);
            return;
        case LowLocalVariable:
            Emit(OpcGetLocal, dest, 0, 0, &node);
            return;
        case LowLocalSlot:
            Emit(OpcGetSlot, dest, out_.argument_slots + node.hint, 0, &node);
            return;
        case LowGlobalVariable:
            Emit(OpcGetGlobal, dest, 0, 0, &node);
            return;
        case LowOtherVariable:
            Emit(OpcGetOther, dest, 0, 0, &node);
            return;
        case LowObjectVariable:
            Emit(OpcGetObject, dest, 0, 0, &node);
            return;
        case LowElementSelf:
        case LowElementLocal:
        case LowElementGlobal:
            Emit(OpcGetCell, dest, 0, 0, &node);
            return;
        case LowBinary:
            if (IsInPlaceOp(node.children[0].op) && IsInPlaceOp(node.children[1].op)) {
                SetOperands(Emit(OpcBinaryInPlace, dest, 0, 0, &node), OperandCode(node.children[0]),
                            OperandCode(node.children[1]));
                return;
            }
            Value(node.children[0], dest);
            Operand(node, node.children[1], dest);
            return;
        case LowCallScript:
        case LowCallBuiltin:
            Call(node, dest, 0, false);
            return;
        default:
            break;
        }
        if (node.kind == NodeFixedVariable && node.id < FirstUserVariableId &&
            (node.object == ObjNone || node.object == ObjSelf)) {
            Emit(OpcGetBuiltin, dest, 0, 0, &node);
            return;
        }
        if (node.kind == NodeOperatorChain) {
            Value(node.children[0], dest);
            for (size_t i = 1; i + 1 < node.children.size(); i += 2)
                Operand(node.children[i], node.children[i + 1], dest);
            return;
        }
        if (node.kind == NodeUnary) {
            Value(node.children[0], dest);
            Emit(OpcUnary, dest, 0, 0, &node);
            return;
        }
        Emit(OpcEval, dest, 0, 0, &node);
    }

    // dest (operator) right, where op is the node holding the operator and its position.
    void Operand(const RToken &op, const RToken &right, int32_t dest) {
        if (IsRealConstant(right)) {
            Emit(OpcBinaryK, dest, Constant(right.value), op.id, &op);
            return;
        }
        const int32_t r = Temp();
        Value(right, r);
        Emit(OpcBinary, dest, r, op.id, &op);
        --next_temp_;
    }

    CBytecode &out_;
    int32_t next_temp_ = 0;
    int32_t call_level_ = 0;
    Loop top_;                  // break and continue outside every loop end the run
    std::vector<Loop *> loops_; // the loops being compiled, innermost last
};

} // namespace

std::unique_ptr<CBytecode> CompileBytecode(CCode &code) {
    auto bytecode = std::make_unique<CBytecode>();
    if (code.kind == CodeKindProgram) {
        bytecode->local_ids = FrameLocals().Choose(code.root);
        FrameLocals::Mark(code.root, bytecode->local_ids);
    }
    Compiler compiler(*bytecode);
    if (code.kind == CodeKindExpression)
        compiler.Expression(code.root);
    else
        compiler.Program(code.root);
    return bytecode;
}

} // namespace qx
