// The compiler: tokens, number literals, precedence, every compile message with its position,
// folding and the nesting limit.
#include "CodeFixture.h"

#include <cstring>

using namespace qx;
using namespace qx::test;

namespace {

// What one compilation gave, copied out of the CCode and the global CodeErrorMessage so that it
// outlives both. The tests below either compile a text through CompileText and look at this
// result, or use the fixture's Run and Real to execute it as well and check the values it leaves.
struct CompileResult {
    bool ok;
    // Empty after a success, whatever text the global still holds from an earlier failure.
    std::string message;
    int kind;
};

// Compiles without running, so a text may use variables that were never set. The CCode is
// destroyed on return, which is why its kind is copied.
CompileResult CompileText(const std::string &text, bool expression = false) {
    CCode code(text, expression);
    bool ok = code.Compile();
    return {ok, ok ? std::string() : CodeErrorMessage, code.kind};
}

// The bit pattern of a double. Comparing patterns tells neighbouring values apart, and 0 from -0.
// The copy through memcpy avoids the undefined behaviour of reading a double through an integer
// pointer.
uint64_t Bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

} // namespace

// A literal need not be the double nearest to its decimal text: 0.3 comes out as 3 * 0.1 does,
// 0.30000000000000004. That is also what 0.1 + 0.2 gives, so the comparison with 0.3 in the table
// holds. A second point is skipped, and an expression ends quietly at the first token it cannot
// use, so 1e5 is 1.
TEST_F(CodeTest, NumberLiteralsAreReadDigitByDigit) {
    struct Case {
        const char *text;
        double expected;
    };
    const Case cases[] = {
        {"0.3", 0.30000000000000004},
        {"0.7", 0.7000000000000001},
        {"3.14159", 3.1415900000000003},
        {"2.675", 2.675},
        {"1.23", 1.23},
        {"0.5", 0.5},
        {"1.2.3", 1.23},
        {"$ff", 255},
        {"$FF", 255},
        {"$Ff", 255},
        {"$", 0},
        {".5", 0.5},
        {"5.", 5},
        {"$fg", 15},
        {"1e5", 1},
        {"0.1 + 0.2 == 0.3", 1},
        {"1 / 3 == 0.333333", 0},
        {"1 2", 1},
        {"", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Bits(Real(c.text)), Bits(c.expected)) << c.text;
}

TEST_F(CodeTest, TokensCommentsAndStrings) {
    // A carriage return alone ends a line comment, so b is still assigned.
    ASSERT_TRUE(Run("a=1//c\rb=2"));
    EXPECT_EQ(Var(self, "a").real, 1);
    EXPECT_EQ(Var(self, "b").real, 2);
    // The star that opens the comment may also close it, which makes these three characters a
    // whole comment.
    ASSERT_TRUE(Run("/*/c = 3"));
    EXPECT_EQ(Var(self, "c").real, 3);
    ASSERT_TRUE(Run("d = 1 /* never closed d = 2"));
    EXPECT_EQ(Var(self, "d").real, 1);
    // Keywords are case-sensitive, so Begin is an ordinary variable. Either quote may enclose the
    // other, and a string may run across a carriage return.
    ASSERT_TRUE(Run("Begin = 4 s = 'say \"hi\"' t = \"it's\" u = 'two\rlines' w = 'open"));
    EXPECT_EQ(Var(self, "Begin").real, 4);
    EXPECT_EQ(Var(self, "s").str.str(), "say \"hi\"");
    EXPECT_EQ(Var(self, "t").str.str(), "it's");
    EXPECT_EQ(Var(self, "u").str.str(), "two\rlines");
    EXPECT_EQ(Var(self, "w").str.str(), "open   "); // runs to the end, the three added blanks included
    EXPECT_EQ(Real("1<>2"), 1);
    EXPECT_EQ(Real("2 ^^ 0"), 1);
    // With a blank between them the two characters are separate tokens, and the position is that
    // of the second.
    EXPECT_EQ(CompileText("1 < >2", true).message,
              "Error in expression:1 < >2\r position 5: Unexpected symbol in expression.");
}

TEST_F(CodeTest, PrecedenceAndAssociativity) {
    // The table's expressions read a and b from self, so this has to run first.
    ASSERT_TRUE(Run("a = 2 b = 3 c = 0"));
    struct Case {
        const char *expr;
        double expected;
    };
    // Most values are chosen so that another grouping would give a different result. 1 or 0 and 0
    // is 0 because and, or and xor share one level and group from the left: (1 or 0) and 0. 2 | 1
    // == 1 is (2 | 1) == 1, or 3 == 1, hence 0, while 1 << 2 + 1 shifts by 3. Inside an expression
    // both = and := compare.
    const Case cases[] = {
        {"2 + 3 * 4", 14},  {"(2 + 3) * 4", 20}, {"7 - 2 - 1", 4},    {"3 > 2 > 1", 0},
        {"1 < 2 < 3", 1},   {"2 | 1 == 1", 0},   {"1 << 2 + 1", 8},   {"2 * 3 mod 4", 2},
        {"not 0 and 0", 0}, {"1 or 0 and 0", 0}, {"0 and 0 or 1", 1}, {"- -2", 2},
        {"!!2", 1},         {"-a * b", -6},      {"-a - b", -5},      {"~0", -1},
        {"a = 2", 1},       {"a := 2", 1},       {"1 xor 1 or 1", 1}, {"12 div 5 * 5", 10},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Real(c.expr), c.expected) << c.expr;
}

TEST_F(CodeTest, StatementFormsThatParse) {
    // Loose forms that must stay accepted: braces mixed with begin and end, missing semicolons, a
    // trailing comma in a call, case labels outside a switch. They are compiled but not run.
    const char *texts[] = {
        "begin a = 1 }",
        "{ a = 1 end",
        "if x y = 1 else y = 2",
        "if (x) y = 1;; else y = 2",
        "a = 1; { b = 2 }",
        "var a, b, c; var a b c",
        "var a ball.x = 3",
        "a = script_exists(1,)",
        "for (i = 0 i < 3 i += 1) {}",
        "while x do y = 1",
        "with (other) do y = 1",
        "switch a { case 1: default: }",
        "case 1: default:",
        ";",
        "do a = 1 until a",
        "x[] = 1",
        "a.b.c = 1",
        "(1 + 2).x = 1",
    };
    for (const char *t : texts)
        EXPECT_TRUE(CompileText(t).ok) << t << "\n" << CodeErrorMessage;
}

TEST_F(CodeTest, CompileMessagesWithTheirPositions) {
    struct Case {
        const char *text;
        const char *message;
        int column;
    };
    // Columns count from 1. When the text ends too early the position is its last character: a =
    // (1 + 2 reports 10. A wrong argument count is reported at the closing parenthesis, and a
    // failed constant operation at its right operand, so x = 1 / 0 reports 9. Such operations fail
    // here, before any run, because constants are folded during compilation.
    const Case cases[] = {
        {"a#b", "Unexpected symbol.", 2},
        {"a = foo(1)", "Unknown function or script: foo", 5},
        {"for i = 0", "Symbol ( expected.", 5},
        {"for (i = 0 i < 1 i += 1 a = 1", "Symbol ) expected.", 25},
        {"a = (1 + 2", "Symbol ) expected.", 10},
        {"a = script_exists(1 2)", "Symbol , or ) expected.", 21},
        {"a = script_exists(1,", "Symbol ) expected.", 20},
        {"a = script_exists(1, 2)", "Wrong number of arguments to function or script.", 23},
        {"a = script_exists(,1)", "Unexpected symbol in expression.", 19},
        {"a = other.script_exists(1)", "Variable name expected.", 11},
        {"a[1 2] = 0", "Symbol , or ] expected.", 5},
        {"a[1", "Symbol ] expected.", 3},
        {"a[1,2,3] = 0", "Only 1- and 2-dimensional arrays are supported.", 10},
        {"a = )", "Unexpected symbol in expression.", 5},
        {"a b", "Assignment operator expected.", 3},
        {"a == 1", "Assignment operator expected.", 3},
        {"var x", "Cannot redeclare a builtin variable.", 5},
        {"switch a { case 1 a = 1 }", "Symbol : expected.", 19},
        {"switch a { default a = 1 }", "Symbol : expected.", 20},
        {"switch a a = 1", "Symbol { expected.", 10},
        {"switch a { a = 1", "Symbol } expected.", 16},
        {"{ a = 1", "Symbol } expected.", 7},
        {"do a = 1 a = 2", "Keyword until expected.", 10},
        {"if a", "Unexpected end of code reached.", 4},
        {"{ a = 1 } b = 2", "Program ends before end of the code.", 11},
        {"5 = 3", "Variable name expected.", 3},
        {"ball = 1", "Variable name expected.", 6},
        {"x = 1 / 0", "Division by 0.", 9},
        {"x = 5 mod (2 - 2)", "Modulo by 0.", 11},
        {"x = 1 == 'a'", "Cannot compare arguments.", 10},
        {"x = 'a' * 2", "Wrong type of arguments to *.", 11},
        {"'a'.x = 1", "Left hand side must be a real value.", 1},
    };
    for (const Case &c : cases) {
        CompileResult r = CompileText(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        const std::string tail = "at position " + std::to_string(c.column) + ": " + c.message;
        EXPECT_EQ(r.message, std::string("Error in code at line 1:\r   ") + c.text + "\r\r" + tail) << c.text;
    }
}

TEST_F(CodeTest, MessagesCountLinesAndColumnsAfterCarriageReturns) {
    // Lines are split at the carriage return, so the line feed becomes the first character of the
    // next line. It is shown in the context and counted, which puts the # at position 6 instead of
    // 5.
    CompileResult r = CompileText("a = 1;\r\nb = 2;\r\nc = #");
    EXPECT_EQ(r.message, "Error in code at line 3:\r   \nc = #\r\rat position 6: Unexpected symbol.");
    r = CompileText("-'a'", true);
    EXPECT_EQ(r.message, "Error in expression:-'a'\r position 2: Wrong type of arguments to unary operator.");
}

TEST_F(CodeTest, ConstantExpressionsFoldToKindThree) {
    CCode folded("3 * (2 + 1)", true);
    ASSERT_TRUE(folded.Compile());
    EXPECT_EQ(folded.kind, CodeKindConstant);
    EXPECT_EQ(folded.constant.real, 9);
    CCode variable("x * 1", true);
    ASSERT_TRUE(variable.Compile());
    EXPECT_EQ(variable.kind, CodeKindExpression);
    // A second Compile on the same object is refused, but the constant from the first one survives
    // and is still returned by the run below.
    EXPECT_FALSE(folded.Compile());
    EXPECT_EQ(CodeErrorMessage,
              "Error in expression:3 * (2 + 1)\r position 1: Internal Error: Recompiling compiled code.");
    // A constant code runs without any instance.
    RValue r;
    EXPECT_TRUE(ExecuteCode(nullptr, nullptr, folded, r));
    EXPECT_EQ(r.real, 9);
    EXPECT_FALSE(ExecuteCode(nullptr, nullptr, variable, r));
    EXPECT_EQ(LastError(), "Internal Error: Executing code for nil instance.");
    // Both instances are given here, so the missing compilation is what makes the run fail.
    CCode never("x = 1", false);
    EXPECT_FALSE(ExecuteCode(self, self, never, r));
    EXPECT_EQ(LastError(), "Internal Error: Executing non-compiled code.");
}

TEST_F(CodeTest, NestingBeyondTheLimitIsACompileError) {
    // Past the limit by a margin, so the exact depth at which each construct is stopped does not
    // matter.
    const int deep = MaxCodeNesting + 10;
    // Each text is well formed apart from its depth, and each nests through a different construct,
    // since a limit checked in one of them need not cover the others.
    const std::string cases[] = {
        "a = " + std::string(size_t(deep), '(') + "1" + std::string(size_t(deep), ')'),
        "a = " + std::string(size_t(deep), '-') + "b",
        std::string(size_t(deep), '{') + std::string(size_t(deep), '}'),
        [&] {
            // With two rounds this gives a = b + b * (c + b * (c)), nesting through operators and
            // parentheses together.
            std::string s = "a = b";
            for (int i = 0; i < deep; ++i)
                s += " + b * (c";
            return s + std::string(size_t(deep), ')');
        }(),
        [&] {
            std::string s = "a = ";
            for (int i = 0; i < deep; ++i)
                s += "b[";
            return s + "1" + std::string(size_t(deep), ']');
        }(),
        [&] {
            std::string s;
            for (int i = 0; i < deep; ++i)
                s += "if a ";
            return s + "b = 1";
        }(),
        [&] {
            std::string s = "a";
            for (int i = 0; i < deep; ++i)
                s += ".a";
            return s + " = 1";
        }(),
    };
    for (const std::string &text : cases) {
        CompileResult r = CompileText(text);
        EXPECT_FALSE(r.ok) << text.substr(0, 40);
        // Searches for the message proper, because the context around it carries the very long
        // source text.
        EXPECT_NE(r.message.find("Code is nested too deeply."), std::string::npos)
            << r.message.substr(0, 200);
    }
    // Long flat code is fine, however long: operator chains and blocks add no nesting.
    const int flat = MaxCodeNesting * 20;
    std::string sum = "a = 1";
    for (int i = 0; i < flat; ++i)
        sum += " + 1";
    std::string mixed = "c = b";
    // Each pair of terms adds b and takes it away again, and flat is even as a multiple of 20, so
    // c ends equal to b.
    for (int i = 0; i < flat; ++i)
        mixed += i % 2 ? " - b * 2 / 2" : " + b";
    std::string many;
    for (int i = 0; i < 5000; ++i)
        many += "b = 1;";
    // The order matters: the middle part sets b to 1 before the last part reads it.
    EXPECT_TRUE(Run(sum + ";" + many + mixed));
    EXPECT_EQ(Var(self, "a").real, flat + 1);
    EXPECT_EQ(Var(self, "c").real, 1);
    // The same holds for text compiled at run time: 1 plus 1009 further ones is 1010. The target x
    // is a built-in variable, so it is read from the instance's field and not through Var.
    EXPECT_TRUE(Run("execute_string('x = 1' + string_repeat(' + 1', 1009) + ';')"));
    EXPECT_EQ(self->x, 1010);
}
