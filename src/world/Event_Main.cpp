// Preparing actions at start-up, the action executor, and performing events on instances.
#include "world/Event_Main.h"

#include "code/Code_Error.h"
#include "code/Code_Exec.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Code_Script.h"
#include "runner/Runner_Data.h"
#include "runner/Runner_Form.h"
#include "world/Event_Context.h"
#include "world/Event_Kind.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"

#include <algorithm>

namespace qx {

namespace {

// Prepares stored actions once at start-up and then runs them by index through each event's flat
// action list. Preparation goes from objects and time lines through PrepareEvent to PrepareAction,
// which compiles code and arguments; it has to come first, because the executor reads only the
// compiled results. At run time an event is found, PerformFoundEvent sets the context globals, and
// ExecuteAction runs one action with whatever it governs and returns the index to go on from, or
// EndOfEvent. A NewRoom other than -1 keeps further actions and events from starting.
constexpr int KindNormal = 0;
constexpr int KindBegin = 1;
constexpr int KindEnd = 2;
constexpr int KindElse = 3;
constexpr int KindExit = 4;
constexpr int KindRepeat = 5;
constexpr int KindVariable = 6;
constexpr int KindCode = 7;
constexpr int ExecNothing = 0;
constexpr int ExecFunction = 1;
constexpr int ExecCodeType = 2;
// PrepareAction writes this over an argument's kind when its final value already lies in
// arg_value; an argument with code to run gets kind 0 instead.
constexpr int32_t ConstantArgument = -1;

// An index beyond the stored texts gives an empty text. The reference may point into the action,
// so it must not outlive a change of arg_text.
const std::string &ArgText(const CAction &a, int i) {
    static const std::string empty;
    return size_t(i) < a.arg_text.size() ? a.arg_text[size_t(i)] : empty;
}

bool Pending() {
    return NewRoom != -1;
}

// The value of argument i for this self and other; a failing expression is reported.
RValue ArgumentValue(CInstance *self, CInstance *other, const CAction &a, int i) {
    if (a.arg_kind[size_t(i)] == ConstantArgument || !a.arg_code[size_t(i)]) return a.arg_value[size_t(i)];
    RValue v;
    ExecuteCodeAndReport(self, other, *a.arg_code[size_t(i)], v);
    return v;
}

void CallActionFunction(CInstance *self, CInstance *other, const CAction &a, RValue &result) {
    // RelX, RelY and RelValue read this global, so it must be set before the handler runs.
    ActionRelative = a.use_relative && a.relative;
    RValue args[MaxFunctionArguments];
    // Arguments are evaluated even when the function turns out to be missing, so their errors and
    // side effects still happen.
    for (int i = 0; i < a.arg_count; ++i)
        args[i] = ArgumentValue(self, other, a, i);
    if (a.function < 0) {
        // The loader has said that the function is missing; each run says it again, in the
        // context of the action, and the action does nothing.
        ReportActionError("Failed to locate action function " + a.function_name, false);
        return;
    }
    // Numbers from ScriptFunctionBase up stand for scripts: the base plus 3 calls script 3. The
    // error flag is lowered first so that an old error is not taken for one of this call.
    if (a.function >= ScriptFunctionBase) {
        CodeErrorFlag = false;
        if (!CallScript(a.function - ScriptFunctionBase, self, other, result, args, a.arg_count) &&
            CodeErrorFlag) {
            ReportActionError(CodeErrorMessage, false);
            CodeErrorFlag = false;
        }
        return;
    }
    GetFunction(a.function).handler(self, other, a.arg_count, result, args);
}

// RunActionCode of an action with arguments: they take the first argument slots while it runs.
__attribute__((noinline)) void RunActionCodeWithArguments(CInstance *self, CInstance *other, const CAction &a,
                                                          RValue &result) {
    RValue saved[MaxActionArguments];
    // Every value is computed before any slot is written, so an expression that reads an argument
    // slot still sees the caller's value and not one just set for this action.
    RValue values[MaxActionArguments];
    for (int i = 0; i < a.arg_count; ++i)
        values[i] = ArgumentValue(self, other, a, i);
    ArgumentSlotSet &slots = ArgumentSlots();
    for (int i = 0; i < a.arg_count; ++i) {
        saved[i] = slots.Get(i);
        slots.Set(i) = std::move(values[i]);
    }
    // Set after the arguments are evaluated, so nothing they ran can leave another value for the
    // code.
    ActionRelative = a.use_relative && a.relative;
    ExecuteCodeAndReport(self, other, *a.compiled_code, result);
    for (int i = 0; i < a.arg_count; ++i)
        slots.Set(i) = std::move(saved[i]);
}

void RunActionCode(CInstance *self, CInstance *other, const CAction &a, RValue &result,
                   bool stack_checked = false) {
    if (!a.compiled_code) return;
    // The code may run further actions that set the flag; restoring it keeps the surrounding
    // action's setting intact.
    const bool saved_relative = ActionRelative;
    // A code action (the usual case) has no arguments: its code runs with nothing to set up.
    if (a.arg_count > 0) {
        RunActionCodeWithArguments(self, other, a, result);
    } else {
        ActionRelative = a.use_relative && a.relative;
        ExecuteCodeAndReport(self, other, *a.compiled_code, result, stack_checked);
    }
    ActionRelative = saved_relative;
}

// The action of an event made of one code action without arguments, applied to the instance
// itself, or nullptr.
const CAction *SingleCodeAction(const CEvent &event) {
    // Expects a prepared action: SetActionCodeText has by then given a code action the normal kind
    // and no arguments, which is what the test below looks for.
    if (event.actions.size() != 1) return nullptr;
    const CAction &a = event.actions[0];
    const bool for_self = !a.use_apply_to || a.who == -1;
    return a.kind == KindNormal && !a.is_question && a.exec_type == ExecCodeType && a.arg_count == 0 &&
                   for_self
               ? &a
               : nullptr;
}

// Runs the action's body once; the result value is the action's result.
void RunBody(CInstance *self, CInstance *other, const CAction &a, RValue &result) {
    // Any other exec type runs nothing and leaves the result as it was.
    if (a.exec_type == ExecFunction)
        CallActionFunction(self, other, a, result);
    else if (a.exec_type == ExecCodeType)
        RunActionCode(self, other, a, result);
}

bool Answer(CInstance *self, CInstance *other, const CAction &a) {
    if (a.exec_type == ExecNothing) return false;
    RValue result;
    RunBody(self, other, a, result);
    // A question whose function is missing did nothing: like one with nothing to run, it answers
    // false whatever NOT says.
    if (a.exec_type == ExecFunction && a.function < 0) return false;
    // Comparing with negate inverts the answer when NOT is set: a true result gives true != true,
    // so false.
    return IsTrue(result.real) != a.negate;
}

// Calls run(self, other) for the instances the applies-to setting names; run returns false to
// stop. An object's instances are visited in family-index order, skipping deleted ones.
template <typename Run> void ForTargets(CInstance *self, CInstance *other, const CAction &a, Run run) {
    // The target is -1 for self, -2 for other, and otherwise an object index. With a single target
    // there is nothing to stop, so run's return value is ignored.
    if (!a.use_apply_to || a.who == -1) {
        run(self, other);
        return;
    }
    if (a.who == -2) {
        // The two instances change places, so the body's other is the original self. Without an
        // other nothing runs, and a question counts as not asked.
        if (other) run(other, self);
        return;
    }
    if (a.who < 0 || a.who > Game().objects.Count()) return;
    // The count is taken once, so instances added to the end of the family by the body are not
    // visited in this pass.
    const size_t count = Instances().Family(a.who).size();
    for (size_t i = 0; i < count; ++i) {
        // The index may change under the body (creation, activation): fetch it every turn.
        const auto &family = Instances().Family(a.who);
        if (i >= family.size()) break;
        CInstance *inst = family[i];
        if (inst->deleted) continue;
        if (!run(inst, other)) return;
    }
}

int32_t Kind(const CEvent &event, int32_t i) {
    return event.actions[size_t(i)].kind;
}

int32_t Count(const CEvent &event) {
    return int32_t(event.actions.size());
}

} // namespace

// With the arguments "hp" and "5", a relative variable action becomes "hp += 5". The kind must
// change because ExecuteAction runs plain bodies only for the normal kind, and the zero count
// keeps the source text from being compiled again as an argument.
void SetActionCodeText(CAction &a) {
    if (a.kind == KindVariable) {
        a.code = ArgText(a, 0) + VariableActionOperator(a.relative) + ArgText(a, 1);
        a.kind = KindNormal;
        a.arg_count = 0;
    } else if (a.kind == KindCode) {
        a.code = ArgText(a, 0);
        a.kind = KindNormal;
        a.arg_count = 0;
    }
}

// Kinds 1 and 15 are strings whatever they contain. For kind 2, the text "abc" with its quotes is
// compiled, while a bare abc or an empty text stays a string.
bool ArgumentIsExpression(int32_t kind, const std::string &text) {
    // Either kind: a quoted text is an expression (a string literal), any other text a string.
    if (kind == 2) return !text.empty() && (text[0] == '\'' || text[0] == '"');
    return kind != 1 && kind != 15;
}

// Meant to run once per action, since the source texts are cleared after use. A false return
// leaves the action partly prepared.
bool PrepareAction(CAction &a) {
    // Must come before the compile below, as it fills in the code text of variable and code
    // actions.
    SetActionCodeText(a);
    if (a.exec_type == ExecCodeType) {
        auto code = std::make_shared<CCode>(a.code, false);
        if (!code->Compile()) {
            ReportActionError("COMPILATION ERROR in code action\r" + CodeErrorMessage, true);
            // The error has been reported, so the flag is lowered to keep a later check from
            // seeing it again.
            CodeErrorFlag = false;
            return false;
        }
        a.compiled_code = std::move(code);
    }
    a.code.clear();
    // The clamp keeps the argument loops within the arrays of MaxActionArguments used when the
    // action runs. Kinds missing from the stored data become 0, so their texts are compiled as
    // expressions.
    a.arg_count = std::clamp(a.arg_count, 0, MaxActionArguments);
    a.arg_kind.resize(size_t(a.arg_count), 0);
    for (int i = 0; i < a.arg_count; ++i) {
        int32_t &kind = a.arg_kind[size_t(i)];
        const std::string text = ArgText(a, i);
        if (!ArgumentIsExpression(kind, text)) {
            a.arg_value[size_t(i)] = RValue(text);
            kind = ConstantArgument;
        } else {
            auto code = std::make_shared<CCode>(text, true);
            if (!code->Compile()) {
                ReportActionError(
                    "COMPILATION ERROR in argument " + std::to_string(i) + "\r" + CodeErrorMessage, true);
                CodeErrorFlag = false;
                return false;
            }
            // An expression that compiled to a constant is stored as its value and costs no code
            // run each time the action is performed.
            if (code->kind == CodeKindConstant) {
                a.arg_value[size_t(i)] = code->constant;
                kind = ConstantArgument;
            } else {
                kind = 0;
                a.arg_code[size_t(i)] = std::move(code);
            }
        }
        if (size_t(i) < a.arg_text.size()) a.arg_text[size_t(i)].clear();
    }
    return true;
}

bool PrepareEvent(CEvent &event) {
    for (size_t i = 0; i < event.actions.size(); ++i) {
        // The context globals are set before the work, so that an error raised while preparing can
        // be placed at its action.
        EventAction = int32_t(i);
        if (!PrepareAction(event.actions[i])) return false;
    }
    return true;
}

// Empty object slots are skipped. The first action that fails to compile ends the whole pass with
// false, leaving the later ones unprepared.
bool PrepareAllObjects() {
    auto &objects = Game().objects;
    for (int32_t n = 0; n < objects.Count(); ++n) {
        CObject *o = objects.Get(n);
        if (!o) continue;
        for (int type = 0; type < EventTypeCount; ++type) {
            for (size_t number = 0; number < o->events[size_t(type)].size(); ++number) {
                EventObject = n;
                EventType = type;
                EventNumber = int32_t(number);
                if (!PrepareEvent(o->events[size_t(type)][number])) return false;
            }
        }
    }
    return true;
}

bool PrepareAllTimeLines() {
    auto &timelines = Game().timelines;
    for (int32_t n = 0; n < timelines.Count(); ++n) {
        CTimeLine *t = timelines.Get(n);
        if (!t) continue;
        for (RMoment &m : t->moments) {
            EventObject = n;
            // The marker shows that EventObject is a time-line index and EventNumber a step rather
            // than an event number.
            EventType = TimeLineEventMarker;
            EventNumber = m.step;
            if (!PrepareEvent(m.event)) return false;
        }
    }
    return true;
}

// Builds the action in its stored form, with the code as a string argument, so that PrepareAction
// treats it like a loaded one. The event is changed only on success. Appending may move the
// actions in memory, so references to them must not be kept across the call.
bool AddCodeAction(CEvent &event, const std::string &code) {
    CAction a;
    a.library = 1;
    a.action = 603;
    a.kind = KindCode;
    a.use_apply_to = true;
    a.exec_type = ExecCodeType;
    a.arg_count = 1;
    a.arg_kind = {1};
    a.arg_text = {code};
    const int32_t saved_action = EventAction;
    // The index the new action will have, for error reports; the old value is put back because an
    // event may be running.
    EventAction = int32_t(event.actions.size());
    // A compile error is reported as it is at start-up: fatal.
    const bool ok = PrepareAction(a);
    EventAction = saved_action;
    if (ok) event.actions.push_back(std::move(a));
    return ok;
}

// Returns the index after the action at i together with what it governs. For question, begin,
// normal, end, normal at 0 to 4, skipping 0 skips the block at 1, whose end is at 3, and gives 4.
int32_t SkipAction(const CEvent &event, int32_t i) {
    const int32_t count = Count(event);
    if (i >= count) return EndOfEvent;
    const CAction &a = event.actions[size_t(i)];
    if (a.kind == KindBegin) {
        int32_t j = i + 1;
        while (j < count && Kind(event, j) != KindEnd)
            j = SkipAction(event, j);
        // EndOfEvent is passed on unchanged, because callers compare with it for equality and
        // adding 1 would break that.
        return j >= EndOfEvent ? EndOfEvent : j + 1;
    }
    if (a.is_question || a.kind == KindRepeat) return SkipAction(event, i + 1);
    return i + 1;
}

// Follows the same structure as SkipAction, so both must agree on where a block, question or
// repeat ends.
int32_t ExecuteAction(CInstance *self, CInstance *other, const CEvent &event, int32_t i) {
    const int32_t count = Count(event);
    if (i >= count || Pending()) return EndOfEvent;
    const CAction &a = event.actions[size_t(i)];
    if (a.kind == KindBegin) {
        int32_t j = i + 1;
        while (j < count && Kind(event, j) != KindEnd)
            j = ExecuteAction(self, other, event, j);
        return j >= EndOfEvent ? EndOfEvent : j + 1;
    }
    if (a.kind == KindRepeat) {
        EventAction = i;
        double n = 0;
        if (a.arg_count > 0) n = ArgumentValue(self, other, a, 0).real;
        // Zero, a negative count or a missing argument gives no turns, and the governed action is
        // then just skipped.
        const int64_t times = RoundToInt64(n);
        for (int64_t k = 0; k < times; ++k) {
            // An exit inside the repeated action ends the whole event, not only the loop.
            if (ExecuteAction(self, other, event, i + 1) == EndOfEvent || Pending()) return EndOfEvent;
        }
        // The next index comes from skipping rather than from the last turn, so it is also right
        // when there were no turns.
        return SkipAction(event, i + 1);
    }
    if (a.is_question) {
        EventAction = i;
        bool answer = true, asked = false;
        // With several targets the question stops at the first false answer, so it holds only if
        // every instance asked says yes.
        ForTargets(self, other, a, [&](CInstance *s, CInstance *o) {
            asked = true;
            answer = Answer(s, o, a);
            return answer;
        });
        // Nothing to ask (an object without instances) answers true, which NOT inverts.
        if (!asked && a.negate) answer = false;
        // For question, A, else, B at 0 to 3: true runs 1, finds the else at 2 and skips 3; false
        // skips 1 and runs 3. Both go on at 4. If A ends the event, next is beyond count and the
        // else is not looked at.
        int32_t next = answer ? ExecuteAction(self, other, event, i + 1) : SkipAction(event, i + 1);
        if (next < count && Kind(event, next) == KindElse)
            next = answer ? SkipAction(event, next + 1) : ExecuteAction(self, other, event, next + 1);
        return Pending() ? EndOfEvent : next;
    }
    EventAction = i;
    if (a.kind == KindExit) return EndOfEvent;
    if (a.kind == KindNormal) {
        ForTargets(self, other, a, [&](CInstance *s, CInstance *o) {
            RValue result;
            RunBody(s, o, a, result);
            // A body that asks for a room change keeps the remaining targets from being visited.
            return !Pending();
        });
    }
    return Pending() ? EndOfEvent : i + 1;
}

void ExecuteActions(CInstance *self, CInstance *other, const CEvent &event) {
    const int32_t count = Count(event);
    for (int32_t index = 0; index < count;)
        index = ExecuteAction(self, other, event, index);
}

namespace {
// Counts the events now running, nested ones included. The retired tables are kept as
// shared_ptr<void>, which still destroys each with its real type.
int32_t event_depth = 0;
std::vector<std::shared_ptr<void>> retired;
} // namespace

EventScope::EventScope() {
    ++event_depth;
}

EventScope::~EventScope() {
    if (--event_depth == 0) retired.clear();
}

void RetireLater(std::shared_ptr<void> old) {
    // With no event running, the pointer simply goes out of scope here and the table is freed if
    // this was its last owner.
    if (event_depth > 0) retired.push_back(std::move(old));
}

void PerformEventAs(CInstance *self, CInstance *other, int32_t object, int type, int number) {
    if (Pending()) return;
    int32_t found_on = -1;
    // found_on receives the object the event was found on, which may differ from the one asked
    // for; it becomes EventObject while the event runs.
    const CEvent *event = FindEvent(object, type, number, &found_on);
    if (event) PerformFoundEvent(self, other, *event, found_on, type, number);
}

void PerformFoundEvent(CInstance *self, CInstance *other, const CEvent &event, int32_t found_on, int type,
                       int number) {
    if (Pending()) return;
    // Opened before any action runs, so that tables retired by the event itself last until the
    // outermost event returns.
    EventScope scope;
    // Events that perform events without end (a Create event creating its own object from an
    // action function, say) stop with an error before the stack runs out.
    if (StackNearlyExhausted()) {
        ReportActionError(RecursionMessage, false);
        return;
    }
    // Events nest, so the outer event's context is kept here and put back once this one is done.
    const int32_t saved_object = EventObject, saved_type = EventType, saved_number = EventNumber;
    EventObject = found_on;
    EventType = type;
    EventNumber = number;
    if (const CAction *a = SingleCodeAction(event)) {
        // The usual event, one piece of code for the instance itself, runs its code straight away.
        EventAction = 0;
        RValue result;
        // The last argument says that the stack was already checked above.
        RunActionCode(self, other, *a, result, true);
    } else {
        ExecuteActions(self, other, event);
    }
    EventObject = saved_object;
    EventType = saved_type;
    EventNumber = saved_number;
}

void PerformEvent(CInstance *self, CInstance *other, int type, int number) {
    if (Pending() || !self) return;
    PerformEventAs(self, other, self->object_index, type, number);
}

void PerformEventAll(int type, int number) {
    if (Pending()) return;
    CInstanceList &list = Instances();
    const int32_t count = list.Count();
    // The first bound leaves out instances created meanwhile; the second guards against a list
    // that has become shorter.
    for (int32_t i = 0; i < count && i < list.Count(); ++i) {
        CInstance *inst = list.At(i);
        if (!inst->deleted) PerformEventAs(inst, inst, inst->object_index, type, number);
    }
}

// The destroying flag stops a Destroy event that destroys its own instance from starting itself
// again. The deleted mark comes after the event, so loops that skip deleted instances still count
// it as present until then. With a room change pending the event is not performed, but the
// instance is still marked. Nothing is freed here.
void DestroyInstance(CInstance *inst) {
    if (!inst || inst->deleted || inst->destroying) return;
    inst->destroying = true;
    PerformEvent(inst, inst, EventDestroy, 0);
    inst->destroying = false;
    inst->deleted = true;
}

namespace {
// The constant exists for its initialiser, which hands both preparation passes to the start-up
// phases before they are run.
const bool installed = [] {
    SetPhaseHandler(StartupPhase::CompileTimeLines, PrepareAllTimeLines);
    SetPhaseHandler(StartupPhase::CompileObjects, PrepareAllObjects);
    return true;
}();
} // namespace

} // namespace qx
