// The interpreter: operators with mixed kinds, statements and their outcomes, with, switch,
// and variable resolution with and without TreatUninitializedAsZero.
#include "CodeFixture.h"

#include "code/Code_Function.h"
#include "code/Variable_BuiltIn.h"

using namespace qx;
using namespace qx::test;

namespace {

// Expected outcome: a real, a string, or (when error is set) the message proper.
struct Outcome {
    const char *code;
    RValue value;
    const char *error = nullptr;
};

// Check resets r between programs and leaves the other variables alone, so a row can depend on
// what an earlier row of the same test stored. One row sets global.ga[2], for example, and a later
// one reads it back, so moving or removing rows can change results further down.
class CodeRun : public CodeTest {
protected:
    void SetUp() override {
        CodeTest::SetUp();
        ASSERT_TRUE(Run("zero = 0 one = 1 half = 0.5 ab = 'ab' abc = 'abc' abd = 'abd' B = 'B' sa = 'a'"));
    }

    // Runs each program and compares the instance variable r, or the error message.
    void Check(const std::vector<Outcome> &cases) {
        for (const Outcome &c : cases) {
            // The marker -999 shows that a program never wrote r. The row "if 0 ;" relies on it,
            // and without the reset a row could pass on the value left by the row before.
            self->variables.SetValue(FindVariableId("r"), 0, RValue(-999.0));
            CodeErrorFlag = false;
            bool ok = Run(c.code);
            if (c.error) {
                EXPECT_FALSE(ok) << c.code;
                EXPECT_EQ(LastError(), c.error) << c.code;
                continue;
            }
            EXPECT_TRUE(ok) << c.code << "\n" << CodeErrorMessage;
            RValue r = Var(self, "r");
            // The kind is compared as well, so the real 1 and the string '1' do not pass for each
            // other. Reals are then compared exactly, without a tolerance.
            EXPECT_EQ(r.kind, c.value.kind) << c.code << " gave " << Str(r);
            if (r.kind == ty_real) {
                EXPECT_EQ(r.real, c.value.real) << c.code;
            } else {
                EXPECT_EQ(r.str.str(), c.value.str.str()) << c.code;
            }
        }
    }
};

} // namespace

// Bit operators and repeat counts round halves to the even neighbour: 2.5 | zero is 2, 3.5 | zero
// is 4, and 2.5 * ab repeats twice. div and mod use the unrounded operands and cut toward zero, so
// 7.5 mod 2 is 1.5, -7 div 2 is -3 and -7 mod 2 is -1. For the logical operators 0.5 already
// counts as true: !half is 0 while !0.4 is 1.
TEST_F(CodeRun, OperatorsOnRealsAndStrings) {
    // Shifts treat the value as 64 bits and do not wrap the count: one << 63 gives the lowest
    // signed value, one << 64 gives 0. -one >> 1 brings in a zero at the top and yields 2^63 - 1,
    // which as a double is 2^63. Operand kinds are tested ahead of a zero divisor, so ab / zero
    // reports the type and not the division.
    Check({
        {"r = ab + 'c'", "abc"},
        {"r = 3 * ab", "ababab"},
        {"r = 2.5 * ab", "abab"},
        {"r = 0 * ab", ""},
        {"r = -2 * ab", ""},
        {"r = abc < abd", 1.0},
        {"r = B < sa", 1.0},
        {"r = ab < abc", 1.0},
        {"r = abc == abc", 1.0},
        {"r = ab != abc", 1.0},
        {"r = ab >= abc", 0.0},
        {"r = 7.5 div 2", 3.0},
        {"r = 7.5 mod 2", 1.5},
        {"r = -7 div 2", -3.0},
        {"r = -7 mod 2", -1.0},
        {"r = 2.5 | zero", 2.0},
        {"r = 3.5 | zero", 4.0},
        {"r = 5 & 3", 1.0},
        {"r = 5 ^ 3", 6.0},
        {"r = ~zero", -1.0},
        {"r = one << 3", 8.0},
        {"r = one << 64", 0.0},
        {"r = one << 127", 0.0},
        {"r = one << 63", -9223372036854775808.0},
        {"r = -one >> 1", 9223372036854775807.0},
        {"r = one >> 64", 0.0},
        {"r = !0.4", 1.0},
        {"r = !half", 0.0},
        {"r = half && half", 1.0},
        {"r = 0.49 || zero", 0.0},
        {"r = half xor zero", 1.0},
        {"r = 1 / 3 == 0.333333", 0.0},
        {"r = ab * 3", {}, "Wrong type of arguments to *."},
        {"r = one == '1'", {}, "Cannot compare arguments."},
        {"r = ab < one", {}, "Cannot compare arguments."},
        {"r = one + ab", {}, "Wrong type of arguments to +."},
        {"r = ab - ab", {}, "Wrong type of arguments to -."},
        {"r = ab / zero", {}, "Wrong type of arguments to /."},
        {"r = one / zero", {}, "Division by 0."},
        {"r = one div zero", {}, "Division by 0."},
        {"r = one mod zero", {}, "Modulo by 0."},
        {"r = ab mod zero", {}, "Wrong type of arguments to mod."},
        {"r = ab div one", {}, "Wrong type of arguments to div."},
        {"r = ab && one", {}, "Wrong type of arguments for &&."},
        {"r = one || ab", {}, "Wrong type of arguments for ||."},
        {"r = ab ^^ one", {}, "Wrong type of arguments for ^^."},
        {"r = ab | one", {}, "Wrong type of arguments for |."},
        {"r = ab & one", {}, "Wrong type of arguments for &."},
        {"r = ab ^ one", {}, "Wrong type of arguments for ^."},
        {"r = ab << one", {}, "Wrong type of arguments for <<."},
        {"r = ab >> one", {}, "Wrong type of arguments for >>."},
        {"r = -ab", {}, "Wrong type of arguments to unary operator."},
        {"r = not ab", {}, "Wrong type of arguments to unary operator."},
        {"r = ~ab", {}, "Wrong type of arguments to unary operator."},
    });
}

// Positions count characters from 1. In "r = one / zero" the right operand begins at 11; in "r =
// one + (ab)" position 11 is the opening parenthesis, not the a at 12.
TEST_F(CodeRun, OperatorErrorsPointAtTheRightOperand) {
    EXPECT_FALSE(Run("r = one / zero"));
    EXPECT_NE(CodeErrorMessage.find("at position 11: Division by 0."), std::string::npos);
    EXPECT_FALSE(Run("r = one + (ab)"));
    EXPECT_NE(CodeErrorMessage.find("at position 11: Wrong type"), std::string::npos);
    // In a chain of operands, the operand after the failing operator.
    EXPECT_FALSE(Run("r = one + one - one / zero + one"));
    EXPECT_NE(CodeErrorMessage.find("at position 23: Division by 0."), std::string::npos);
    EXPECT_FALSE(Run("r = one + one + ab - one"));
    EXPECT_NE(CodeErrorMessage.find("at position 17: Wrong type of arguments to +."), std::string::npos);
    EXPECT_FALSE(Run("r = - ab"));
    EXPECT_NE(CodeErrorMessage.find("at position 7: Wrong type"), std::string::npos);
    EXPECT_FALSE(Run("r = 1\rx += ab"));
    EXPECT_NE(CodeErrorMessage.find("line 2:\r   x += ab\r\rat position 1: Wrong type of arguments to +."),
              std::string::npos);
    EXPECT_EQ(self->x, 10); // a failed compound assignment writes nothing
}

// Neither operator stops early: the left sides 0 and 1 already settle both results, yet mark runs
// twice and the count reaches 2.
TEST_F(CodeRun, BothSidesOfBooleanOperatorsRun) {
    AddScript("mark", "global.marks += 1 return 1");
    ASSERT_TRUE(CompileScripts());
    ASSERT_TRUE(Run("global.marks = 0 r = 0 && mark() r = 1 || mark()"));
    RValue marks;
    ASSERT_TRUE(GlobalVariables().GetValue(FindVariableId("marks"), 0, marks));
    EXPECT_EQ(marks.real, 2);
}

TEST_F(CodeRun, StatementsAndTheirOutcomes) {
    // continue in a for loop still performs the step: with odd i skipped and a break at 5 the sum
    // is 0 + 2 + 4 = 6. A break outside a loop ends the program, as exit does. An empty statement
    // is an error when it is reached, hence "if 0 ;" passes and "if 1 ;" fails.
    Check({
        {"if (0.5) r = 1 else r = 2", 2.0},
        {"if (0.7) r = 1 else r = 2", 1.0},
        {"r = 0 while (0.5 - r) r += 1", 1.0},
        {"r = 0 repeat (2.5) r += 1", 2.0},
        {"r = 0 repeat (3.5) r += 1", 4.0},
        {"r = 0 repeat (-1) r += 1", 0.0},
        {"r = 0 do r += 1 until r >= 3", 3.0},
        {"r = 0 do { r += 1 if r < 5 continue break } until 0", 5.0},
        {"r = 0 for (i = 0; i < 5; i += 1) r += i", 10.0},
        {"r = 0 for (i = 0; i < 10; i += 1) { if i == 5 break if i mod 2 continue r += i }", 6.0},
        {"r = 0 while 1 { r += 1 if r == 3 break }", 3.0},
        {"r = 1 break r = 2", 1.0},
        {"r = 1 exit r = 2", 1.0},
        {"r = 1 repeat 3 { exit } r = 2", 1.0},
        {"r = 0 repeat 3 { continue r = 5 }", 0.0},
        {"if 0 ;", -999.0},
        {"if 1 ;", {}, "Statement expected."},
        {"if ab r = 1", {}, "Expression expected"},
        {"while ab r = 1", {}, "Boolean expression expected"},
        {"do r = 1 until ab", {}, "Boolean expression expected"},
        {"for (i = 0; ab; i += 1) r = 1", {}, "Expression expected"},
        {"repeat ab r = 1", {}, "Repeat count must be a number"},
        {"case 1: r = 1", {}, "Case statement only allowed inside switch statement."},
        {"default: r = 1", {}, "Default statement only allowed inside switch statement."},
        {"r = nope", {}, "Unknown variable nope"},
        {"q[3] = 1 r = q[9]", {}, "Unknown variable q or array index out of bounds"},
        {"nope += 1", {}, "Unknown variable nope"},
        {"nope[2] += 1", {}, "Unknown variable nope or array index out of bounds"},
    });
}

// Labels are tried in the order written and default matches as soon as it is reached, so switch 2
// runs default although case 2 follows. A label of another kind just fails to match, where ==
// would raise an error.
TEST_F(CodeRun, SwitchSelectsTheFirstMatchingLabelAndFallsThrough) {
    // Statements ahead of the first label do not run, as r = 5 shows. continue inside a switch
    // belongs to the enclosing repeat, so r += 1 is skipped in the three passes and r stays 0.
    Check({
        {"switch 2 { case 1: r = 1 break default: r = 'd' break case 2: r = 2 }", "d"},
        {"r = '' switch 1 { case 1: r += 'a' case 2: r += 'b' }", "ab"},
        {"r = '' switch 1 { case 1: r += 'a' break case 2: r += 'b' }", "a"},
        {"r = 0 switch '1' { case 1: r = 1 }", 0.0},
        {"r = 0 switch '' { case 0: r = 1 }", 0.0},
        {"r = 0 switch 'x' { case 'x': r = 1 }", 1.0},
        {"r = 0 switch 1 { r = 5 case 1: }", 0.0},
        {"r = 0 switch 3 { case 1: r = 1 case 2: r = 2 }", 0.0},
        {"r = 0 repeat 3 { switch 1 { case 1: continue } r += 1 }", 0.0},
        {"r = 0 switch 1 { case 1: r = 1 exit } r = 2", 1.0},
        {"r = 0 switch 2 { case nope: r = 1 }", {}, "Unknown variable nope"},
    });
}

// Self is 100001, a wall; other is 100002, a ball; 100003 is a bouncy, which also counts as a
// ball, so with (ball) makes two visits. Inside the body a plain r belongs to the visited
// instance, and other.r reaches the one that ran the statement. That is why "with (other) r = id"
// leaves the checked r at 0.
TEST_F(CodeRun, WithOverAllObjectsAndIds) {
    // A break in the body also ends the loop around the with: in the while row r stops at 1
    // instead of reaching 5. An id or object without instances gives no visits and no error.
    Check({
        {"r = 0 with (all) other.r += 1", 3.0},
        {"r = 0 with (ball) other.r += 1", 2.0},
        {"r = 0 with (bouncy) other.r += 1", 1.0},
        {"r = 0 with (lonely) other.r += 1", 0.0},
        {"r = 0 with (wall) other.r += 1", 1.0},
        {"r = 0 with (100003) other.r += 1", 1.0},
        {"r = 0 with (999999) other.r += 1", 0.0},
        {"r = 0 with (noone) other.r += 1", 0.0},
        {"r = 0 with (other) r = id", 0.0},
        {"r = 0 with (other) other.r = id", 100002.0},
        {"r = 0 with (self) r = id", 100001.0},
        {"r = 0 with (all) { other.r += 1 break }", 1.0},
        {"r = 0 with (all) { if id == 100002 continue other.r += 1 }", 2.0},
        {"r = 0 while (r < 5) { r += 1 with (other) break }", 1.0},
        {"r = 0 with (all) { exit } r = 1", 0.0},
        {"r = 0 with (-5) r = 1", {}, "Cannot use global in with statement."},
        {"r = 0 with (local) r = 1", {}, "Cannot use local in with statement."},
        {"with (ab) r = 1", {}, "Object id expected"},
    });
    // Deleted instances are skipped; the locals of the run stay shared inside the body.
    Instances().At(2)->deleted = true;
    Check({{"var n; n = 0 with (ball) n += 1 r = n", 1.0}});
}

TEST_F(CodeRun, WithVisitsOnlyTheInstancesPresentWhenItStarts) {
    static int created = 0;
    created = 0;
    AddFunction(
        "test_spawn",
        [](CInstance *, CInstance *, int, RValue &result, RValue *args) {
            ++created;
            result.SetReal(Instances().Create(RoundToInt32(args[0].real), 0, 0)->id);
        },
        1);
    // The instances to visit must be settled before the first pass. test_spawn(1) adds a ball on
    // each visit, so a loop that also visited the newcomers would not end.
    ASSERT_TRUE(Run("global.n = 0 with (all) { test_spawn(1) global.n += 1 }"));
    EXPECT_EQ(created, 3);
    ASSERT_TRUE(Run("global.m = 0 with (ball) { test_spawn(1) global.m += 1 }"));
    RValue n, m;
    GlobalVariables().GetValue(FindVariableId("n"), 0, n);
    GlobalVariables().GetValue(FindVariableId("m"), 0, m);
    EXPECT_EQ(n.real, 3);
    EXPECT_EQ(m.real, 2 + 3); // ball, bouncy and the three balls made by the first loop
}

TEST_F(CodeRun, LocalsVarAndPrefixes) {
    ASSERT_TRUE(Run("var a; a = 1; b = a"));
    EXPECT_EQ(Var(self, "b").real, 1);
    EXPECT_EQ(Var(self, "a").str.str(), "<missing>");
    ASSERT_TRUE(Run("c = 5; var c; c = 1"));
    EXPECT_EQ(Var(self, "c").real, 5);
    // A var declared inside a loop body makes later references local, not the condition before it.
    ASSERT_TRUE(Run("k = 0 other.n = 0 while (k < 2) { var k; k = 5 other.n += 1 self.k += 1 }"));
    // The condition reads the instance's k, which self.k raises from 0 to 2 in two passes. Had it
    // read the local k, which holds 5, the loop would have ended after one.
    EXPECT_EQ(Var(other, "n").real, 2);
    // Reading through an object name takes its first instance, so ball.x is 30 from 100002. A
    // write to an object or id without instances is dropped silently while a read fails; noone
    // refuses both. Locals end with their run, which makes local.t unknown in the second row.
    Check({
        {"local.t = 1 r = local.t", 1.0},
        {"r = local.t", {}, "Unknown variable t"},
        {"global.x = 5 r = global.x + x", 15.0},
        {"r = ball.x", 30.0},
        {"r = bouncy.y", 60.0},
        {"r = (100002).x", 30.0},
        {"o = 100003 r = o.x", 50.0},
        {"r = (other).x", 30.0},
        {"lonely.v = 1 r = 0", 0.0},
        {"(999999).v = 1 r = 0", 0.0},
        {"r = lonely.v", {}, "Unknown variable v"},
        {"r = (999999).v", {}, "Unknown variable v"},
        {"noone.x = 1", {}, "Cannot assign to the variable"},
        {"r = noone.x", {}, "Unknown variable x"},
        {"v = 's' r = v.x", {}, "Wrong type of variable index"},
        {"r = x[ab]", {}, "Wrong type of array index"},
        {"r = q[-1]", {}, "Negative array index"},
        {"r = q[32000]", {}, "Array index >= 32000"},
        {"r = q[0, 32000]", {}, "Array index >= 32000"},
    });
    EXPECT_EQ(self->x, 10);
    ASSERT_TRUE(Run("all.score_bonus = 7"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Var(Instances().At(i), "score_bonus").real, 7);
    // Writing through an object name, unlike reading, reaches its instances together, those of the
    // descendant bouncy included; the wall at index 0 stays untouched.
    ASSERT_TRUE(Run("ball.hits = 2"));
    EXPECT_EQ(Var(Instances().At(1), "hits").real, 2);
    EXPECT_EQ(Var(Instances().At(2), "hits").real, 2);
    EXPECT_EQ(Var(Instances().At(0), "hits").str.str(), "<missing>");
    Instances().At(1)->deleted = true;
    Check({{"r = ball.y", 60.0}, {"r = (100002).x", {}, "Unknown variable x"}});
}

// Assigning a[3] creates the lower elements as 0, and plain a means a[0]. In two dimensions the
// written row is filled, so m[2,4] becomes readable but m[1,0] does not.
TEST_F(CodeRun, ArraysAndBuiltInVariables) {
    // Built-in variables convert on assignment: solid needs more than 0.5, error_occurred accepts
    // 0.5, and score turns 2.5 into 2. Too large an index falls back to element 0, so alarm[12]
    // sets alarm[0] and argument[20] reads argument0, but a negative one is an error.
    Check({
        {"a[3] = 7 r = a[2]", 0.0},
        {"r = a", 0.0},
        {"r = a[4]", {}, "Unknown variable a or array index out of bounds"},
        {"m[2,5] = 1 r = m[2,4]", 0.0},
        {"r = m[1,0]", {}, "Unknown variable m or array index out of bounds"},
        {"p = 5 r = p[0] + p[0,0]", 10.0},
        {"r = x[5]", 10.0},
        {"alarm[12] = 4 r = alarm[0]", 4.0},
        {"r = alarm[3]", -1.0},
        {"r = alarm[-1]", {}, "Negative array index"},
        {"argument0 = 3 r = argument[20]", 3.0},
        {"argument[2] = 'x' r = argument2", "x"},
        {"solid = 0.5 r = solid", 0.0},
        {"solid = 0.6 r = solid", 1.0},
        {"image_blend = 2.5 r = image_blend", 2.0},
        {"image_speed = 0 image_index = 3 r = image_single", 3.0},
        {"image_single = -1 r = image_speed", 1.0},
        {"r = instance_id[instance_count]", -4.0},
        {"r = instance_id[1]", 100002.0},
        {"r = instance_count", 3.0},
        {"r = id + object_index", 100001.0},
        {"id = 5", {}, "Cannot assign to the variable"},
        {"error_occurred = 0.5 r = error_occurred", 1.0},
        {"error_last = 'e' r = error_last", "e"},
        {"score = 2.5 r = score", 2.0},
        {"r = self.x + other.x", 40.0},
        {"global.y = 9 r = y", 20.0},
    });
}

TEST_F(CodeRun, UninitializedAsZero) {
    // With the flag on, a missing variable reads as 0 even through noone or an id without an
    // instance, and += starts from 0. The two existence functions then answer 1 for names nobody
    // set, giving 2.
    TreatUninitializedAsZero = true;
    Check({
        {"r = nope + 1", 1.0},
        {"fresh += 2 r = fresh", 2.0},
        {"r = lonely.v + (999999).v + noone.x + global.nothing + local.none", 0.0},
        {"r = 5 switch 0 { case nope: r = 1 }", 1.0},
        {"q[3] = 1 r = q[99]", 0.0},
        {"r = variable_global_exists('anything') + variable_local_exists('anything')", 2.0},
    });
}

TEST_F(CodeRun, VariableFunctions) {
    // The variable_local functions act on the instance's variables, not on var locals, so setting
    // 'x' changes the built-in x. The sum 1 + 10 = 11 needs x still at 10 and must stay ahead of
    // the row that sets 42.
    Check({
        {"variable_global_set('g', 4) r = global.g + variable_global_get('g')", 8.0},
        {"variable_global_array_set('ga', 2, 'v') r = global.ga[2]", "v"},
        {"variable_global_array2_set('gb', 1, 2, 5) r = variable_global_array2_get('gb', 1, 2)", 5.0},
        {"r = variable_global_array_get('ga', 2)", "v"},
        {"r = variable_global_exists('g') * 10 + variable_global_exists('never')", 10.0},
        {"variable_local_set('lv', 3) r = lv", 3.0},
        {"variable_local_array_set('la', 3, 1) r = la[3]", 1.0},
        {"variable_local_array2_set('lb', 2, 1, 6) r = variable_local_array2_get('lb', 2, 1)", 6.0},
        {"r = variable_local_array_get('la', 3) + variable_local_get('x')", 11.0},
        {"variable_local_set('x', 42) r = x", 42.0},
        {"r = variable_local_exists('lv') + variable_local_exists('y') + variable_local_exists('zz')", 2.0},
        {"r = variable_local_get('missing') + variable_global_get('missing')", 0.0},
        {"r = variable_global_array_get('ga', 32000)", 0.0},
    });
    EXPECT_NE(Errors().error_last.find("Array index >= 32000"), std::string::npos);
}

TEST_F(CodeRun, RunResultIsTheLastAssignmentCallOrReturn) {
    struct Case {
        const char *code;
        RValue expected;
    };
    const Case cases[] = {
        {"a = 5", 5.0},
        {"a = 1 b = 'x'", "x"},
        {"return 7 a = 1", 7.0},
        {"for (i = 0; i < 3; i += 1) {}", -1.0},
        {"script_exists(0)", 0.0},
    };
    for (const Case &c : cases) {
        // The -1 survives when a run yields no result. The loop row shows this: assignments in a
        // for header do not count as one.
        RValue r(-1.0);
        ASSERT_TRUE(Run(c.code, &r)) << c.code;
        EXPECT_EQ(Str(r), Str(c.expected)) << c.code;
    }
}

TEST(BuiltInVariables, IdsFollowTheTableOrder) {
    const std::pair<int32_t, const char *> places[] = {
        {0, "x"},
        {6, "hspeed"},
        {48, "timeline_speed"},
        {49, "argument_relative"},
        {50, "argument"},
        {FirstArgumentVariableId, "argument0"},
        {FirstArgumentVariableId + 15, "argument15"},
    };
    for (const auto &[id, name] : places)
        EXPECT_EQ(VariableName(id), name) << id;
    EXPECT_EQ(VariableName(BuiltinVariableCount() - 1), "error_last");
    EXPECT_EQ(VariableName(BuiltinVariableCount()), "<unknown built-in variable>");
}
