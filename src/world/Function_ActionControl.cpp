// Question actions that test places, instances, values and chance, and the actions kept only so
// that old games load, which do nothing.
#include "code/Code_Error.h"
#include "code/Code_Random.h"
#include "world/Collision_Main.h"
#include "world/Function_Action.h"
#include "world/Motion_Main.h"

#include <cmath>

namespace qx {

namespace {

using namespace action;

// Answers questions by writing 1 or 0 into the result, which the action executor then tests and
// inverts when NOT is set. Positions pass through RelX and RelY, so a relative question is
// measured from self. The registrar at the end adds the handlers by name with their argument
// counts.
const Builtin instance_number("instance_number");

// A third argument of 0 tests with PlaceFree, any other with PlaceEmpty. With the relative flag
// and self at x 100, an argument of 16 tests x 116.
bool IfEmpty(CInstance *self, const RValue *args) {
    const double x = RelX(self, args[0]), y = RelY(self, args[1]);
    return ArgInt(args[2]) == 0 ? PlaceFree(*self, x, y) : PlaceEmpty(*self, x, y);
}

void action_if_empty(QX_CALL) {
    SetAnswer(result, IfEmpty(self, args));
}
void action_if_collision(QX_CALL) {
    SetAnswer(result, !IfEmpty(self, args));
}
void action_if_object(QX_CALL) {
    SetAnswer(result, PlaceMeeting(*self, self, other, ArgInt32(args[0]), RelX(self, args[1]),
                                   RelY(self, args[2])) != nullptr);
}
void action_if_number(QX_CALL) {
    // With 3 instances, a value of 2 and operator 2, this asks 3 > 2 and answers true.
    SetAnswer(result,
              Compare(ArgReal(instance_number(self, other, {ArgReal(args[0])})), ArgReal(args[1]), args[2]));
}
void action_if(QX_CALL) {
    // The value is passed on as it is; the executor decides whether it counts as true.
    result = PlainValue(args[0]);
}

void action_if_variable(QX_CALL) {
    const RValue &a = args[0], &b = args[1];
    if (a.kind != b.kind) {
        ReportActionError("Cannot compare arguments.", false);
        SetAnswer(result, false);
        return;
    }
    // Strings compare by their character codes, as unsigned bytes.
    if (a.kind == ty_string) {
        const std::string_view sa = ArgString(a), sb = ArgString(b);
        // The sign of c carries the order, so comparing it with 0 serves all three operators:
        // "abc" against "abd" is negative, hence less.
        const int c = sa.compare(sb);
        SetAnswer(result, Compare(c, 0, args[2]));
        return;
    }
    SetAnswer(result, Compare(ArgReal(a), ArgReal(b), args[2]));
}

void action_if_dice(QX_CALL) {
    const double sides = ArgReal(args[0]);
    // Written as a negation so that NaN also takes this branch.
    if (!(sides > 1)) {
        SetAnswer(result, true);
        return;
    }
    // Scaling by 1000 lets fractions count: 2.5 sides give 2500, and 4 give 4000, of which draws
    // below 1001 say yes. The cap keeps the cast from wrapping.
    const int64_t range = RoundToInt64(sides * 1000);
    const uint32_t n = uint32_t(std::min<int64_t>(range, UINT32_MAX));
    SetAnswer(result, RandomInteger(n) < 1001);
}

void action_if_aligned(QX_CALL) {
    SetAnswer(result, PlaceSnapped(*self, ArgReal(args[0]), ArgReal(args[1])));
}

void DoNothing(QX_ARGS) {}

const FunctionRegistrar registrar([] {
    AddFunction("action_if_empty", action_if_empty, 3);
    AddFunction("action_if_collision", action_if_collision, 3);
    AddFunction("action_if_object", action_if_object, 3);
    AddFunction("action_if_number", action_if_number, 3);
    AddFunction("action_if", action_if, 1);
    AddFunction("action_if_variable", action_if_variable, 3);
    AddFunction("action_if_dice", action_if_dice, 1);
    AddFunction("action_if_aligned", action_if_aligned, 2);
    AddFunction("action_path_old", DoNothing, 3);
    AddFunction("action_draw_font", DoNothing, 1);
    AddFunction("action_draw_font_old", DoNothing, 6);
    AddFunction("action_fill_color", DoNothing, 1);
    AddFunction("action_line_color", DoNothing, 1);
    AddFunction("action_highscore", DoNothing, 0);
});

} // namespace

} // namespace qx
