// The interpreter: running a compiled CCode for a self and an other instance, statement by
// statement, with the outcomes normal, error, exit, break and continue.
#pragma once
#include "code/Code_Main.h"
#include "code/Variable_Class.h"

namespace qx {

class CInstance;

constexpr int ExecNormal = 0;
constexpr int ExecError = -1;
constexpr int ExecExit = -2;
constexpr int ExecBreak = -3;
constexpr int ExecContinue = -4;

// One run of a code object.
// The kind of a frame slot that holds a local not assigned yet (never the kind of a value).
constexpr int32_t KindUnset = -1;

struct RContext {
    CInstance *self = nullptr;
    CInstance *other = nullptr;
    CVariableList *locals = nullptr; // created on the first write to a local
    const CCode *code = nullptr;
    RValue *result = nullptr;
    // The locals that the code's bytecode keeps in its frame (its local_ids, in order); a slot
    // of kind KindUnset is a local not assigned yet.
    RValue *slots = nullptr;
};

// A bound on the loop turns and script calls of all runs together, for fuzzing generated code:
// each turn or call takes one (a with statement visits a bounded list and takes none), and when
// none is left the run fails with StepBudgetMessage. Below 0 (always, in a game) there is no bound.
extern int64_t CodeStepBudget;
inline constexpr const char *StepBudgetMessage = "Step budget used up.";

bool ExecuteCode(CInstance *self, CInstance *other, const CCode &code, RValue &result);
// ExecuteCode; a failure is shown in the context of the running action (not fatal).
// stack_checked: the caller has just checked the stack (an event being performed).
bool ExecuteCodeAndReport(CInstance *self, CInstance *other, const CCode &code, RValue &result,
                          bool stack_checked = false);
// ExecuteCode; a failure makes the result the string "ERROR" and leaves the message recorded.
bool EvaluateCode(CInstance *self, CInstance *other, const CCode &code, RValue &result);

int ExecuteStatement(RContext &ctx, const RToken &node);
// The frame slot of the local id when the running bytecode keeps it in one, else nullptr (the
// local lives in ctx.locals).
RValue *LocalSlot(const RContext &ctx, int32_t id);
int Evaluate(RContext &ctx, const RToken &node, RValue &out);
// The local store of the run, created when missing.
CVariableList &Locals(RContext &ctx);

} // namespace qx
