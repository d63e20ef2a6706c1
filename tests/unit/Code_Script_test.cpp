// Scripts and their arguments, script_execute, execute_string and execute_file, recursion
// limits, constants (built-in, resource names, the game's own) and show_debug_message.
#include "CodeFixture.h"

#include "code/Function_Debug.h"
#include "platform/Platform_Files.h"

#include <fstream>

using namespace qx;
using namespace qx::test;

namespace {

class Scripts : public CodeTest {
protected:
    void SetUp() override {
        CodeTest::SetUp();
        // The order of these calls fixes the script numbers, counted from 0: add is 0, which r6
        // checks, and script_exists is 7, which script_execute(7) runs. New scripts belong at the
        // end.
        AddScript("add", "return argument0 + argument1");
        AddScript("unseen", "return argument2 + argument15");
        AddScript("clobber", "argument0 = 99 return argument0");
        AddScript("last", "w = 7");
        AddScript("leave", "exit");
        AddScript("inner", "return nope");
        AddScript("outer", "a = 1\rreturn inner()");
        AddScript("script_exists", "return 'mine'");
        AddScript("fifteen", "return argument14 * 100 + argument15");
        AddScript("rec", "return rec()");
        AddScript("grow", "argument5 = 4 return argument5 + argument[5] + argument4 + argument0");
        AddScript("fib", "if argument0 < 2 return argument0 return fib(argument0 - 1) + fib(argument0 - 2)");
        ASSERT_TRUE(CompileScripts());
    }

    RValue Global(const char *name) {
        RValue v;
        if (!GlobalVariables().GetValue(FindVariableId(name), 0, v)) return RValue("<missing>");
        return v;
    }
};

} // namespace

TEST_F(Scripts, CallsSeeTheirArgumentsAndRestoreTheCallers) {
    // Arguments that were not passed read as 0, so unseen(1, 2) gives 0. A script's writes to its
    // arguments vanish on return: clobber leaves the caller's argument0 at 5, and argument5 is 0
    // again after grow, which itself returns 4 + 4 + 0 + 1 = 9. script_exists(0) gives 1 and not
    // 'mine', so a built-in function wins over a script of the same name. exit in leave ends that
    // script alone, hence r = 2.
    ASSERT_TRUE(
        Run("r1 = add(2, 3) r2 = unseen(1, 2) argument0 = 5 r3 = clobber(1) r4 = argument0 r5 = last()"
            " r6 = add r7 = script_exists(0) r8 = fib(15) r9 = grow(1) r10 = argument5 r = 1 leave() r = 2"));
    const std::pair<const char *, RValue> expected[] = {
        {"r1", 5.0}, {"r2", 0.0},   {"r3", 99.0}, {"r4", 5.0},  {"r5", 7.0}, {"r6", 0.0},
        {"r7", 1.0}, {"r8", 610.0}, {"r9", 9.0},  {"r10", 0.0}, {"r", 2.0},
    };
    for (const auto &[name, value] : expected)
        EXPECT_EQ(Str(Var(self, name)), Str(value)) << name;
    // The script's locals are its own.
    AddScript("withlocal", "var t; t = 3 return t");
    ASSERT_TRUE(CompileScripts());
    EXPECT_FALSE(Run("r = withlocal() r = local.t"));
    EXPECT_EQ(LastError(), "Unknown variable t");
}

TEST_F(Scripts, AFailingScriptNamesEveryScriptOnTheWay) {
    EXPECT_FALSE(Run("r = outer()"));
    EXPECT_EQ(CodeErrorMessage,
              "In script outer:\rIn script inner:\rError in code at line 1:\r   return nope\r\r"
              "at position 8: Unknown variable nope");
}

TEST_F(Scripts, EndlessRecursionIsARunTimeError) {
    EXPECT_FALSE(Run("r = rec()"));
    EXPECT_EQ(LastError(), "Recursion too deep: the code calls itself too many levels deep.");
    EXPECT_EQ(CodeErrorMessage.rfind("In script rec:\r", 0), 0u);
    // Code run from strings recursing without any script is stopped the same way.
    ErrorOptions().DisplayErrors = false;
    // Here the run itself succeeds. execute_string records the failure of the code it runs in
    // error_last and returns, so the outer code goes on to r = 1, whereas the script recursion
    // above fails its caller.
    EXPECT_TRUE(Run("global.s = 'execute_string(global.s)' execute_string(global.s) r = 1"));
    EXPECT_NE(Errors().error_last.find("Recursion too deep"), std::string::npos);
    EXPECT_EQ(Var(self, "r").real, 1);
}

TEST_F(Scripts, ScriptExecute) {
    // A number reaches the script that the built-in function hides in a call by name, so script 7
    // answers 'mine'. With fifteen values passed, argument14 holds 15 and argument15 is 0, giving
    // 15 * 100 + 0 = 1500.
    ASSERT_TRUE(
        Run("r1 = script_execute(7) r2 = script_execute(fifteen, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, "
            "14, 15) r3 = script_execute(add, 'a', 'b')"));
    EXPECT_EQ(Str(Var(self, "r1")), "mine");
    EXPECT_EQ(Var(self, "r2").real, 1500);
    EXPECT_EQ(Str(Var(self, "r3")), "ab");
    // Errors inside it are shown and the calling code goes on.
    ASSERT_TRUE(Run("r1 = script_execute(99) r2 = script_execute(inner) r3 = 3"));
    EXPECT_EQ(Var(self, "r1").real, 0);
    EXPECT_EQ(Str(Var(self, "r2")), "ERROR");
    EXPECT_EQ(Var(self, "r3").real, 3);
    EXPECT_NE(Errors().error_last.find(":\r\n\r\nIn script inner:\r"), std::string::npos);
    // error_last holds the latest error, and in the run above the failure of inner came after this
    // one, so the call is repeated alone to see its message.
    ASSERT_TRUE(Run("r = script_execute(99)"));
    EXPECT_NE(Errors().error_last.find("Trying to execute non-existing script."), std::string::npos);
}

TEST_F(Scripts, ExecuteStringAndFile) {
    // The string runs as the calling instance, so tag receives 100001, and its last assignment
    // becomes the result, 4. A string that does not compile gives 0 and the caller goes on.
    ASSERT_TRUE(Run("r1 = execute_string('tag = id a = 4') r2 = execute_string('a = ') r3 = 3"));
    EXPECT_EQ(Var(self, "tag").real, 100001);
    EXPECT_EQ(Var(self, "r1").real, 4);
    EXPECT_EQ(Var(self, "r2").real, 0);
    EXPECT_EQ(Var(self, "r3").real, 3);
    EXPECT_EQ(Errors().error_last,
              "COMPILATION ERROR in string to be executed\rError in code at line 1:\r   a = "
              "\r\rat position 4: Unexpected symbol in expression.");
    ASSERT_TRUE(Run("r = execute_string('x = 1 / zero') s = 2"));
    EXPECT_NE(Errors().error_last.find("ERROR in\r\naction number 1"), std::string::npos);
    EXPECT_EQ(Var(self, "s").real, 2);

    const std::string dir = testing::TempDir() + "qx_exec_file_" + std::to_string(::getpid());
    MakeDirectories(dir);
    {
        std::ofstream f(dir + "/code.txt", std::ios::binary);
        // The file mixes both line endings, one of them inside a string literal. Binary mode
        // writes them unchanged, and the block closes the stream before the code reads the file.
        f << "a = 1\r\nb = a + 1\nc = 'x\r\ny'";
    }
    ASSERT_TRUE(Run("r = execute_file('" + dir + "/code.txt')"));
    EXPECT_EQ(Var(self, "b").real, 2);
    EXPECT_EQ(Str(Var(self, "c")), "x\ry"); // lines joined by single CRs
    ASSERT_TRUE(Run("r = execute_file('" + dir + "/none.txt')"));
    EXPECT_NE(Errors().error_last.find("Trying to execute non-existing file."), std::string::npos);
    {
        std::ofstream f(dir + "/bad.txt", std::ios::binary);
        f << "a = 1\nb = #";
    }
    ASSERT_TRUE(Run("r = execute_file('" + dir + "/bad.txt')"));
    EXPECT_EQ(Errors().error_last,
              "COMPILATION ERROR in file to be executed\rError in code at line 2:\r   b = #\r\r"
              "at position 5: Unexpected symbol.");
    std::system(("rm -rf '" + dir + "'").c_str());
}

// A compile error in execute_string lets the game continue; the same error in a script sets the
// aborting flag.
TEST_F(Scripts, AScriptThatDoesNotCompileStopsTheGame) {
    AddScript("broken", "a = ");
    EXPECT_FALSE(CompileScripts());
    EXPECT_EQ(Errors().error_last.rfind("COMPILATION ERROR in Script: broken\rError in code at line 1:", 0),
              0u);
    EXPECT_TRUE(Errors().aborting);
    EXPECT_EQ(NewRoom, -400);
}

TEST_F(CodeTest, BuiltInConstantsAndResourceNames) {
    struct Case {
        const char *expr;
        double expected;
    };
    // Some rows check several constants through one sum: true + false + self + other is 1 + 0 - 1
    // - 2 = -2. Object names stand for their index, so lonely is 3.
    const Case cases[] = {
        {"c_silver == c_ltgray", 1},
        {"cr_arrrow + cr_arrow", -4},
        {"pi", 3.141592653589793},
        {"vk_f12", 123},
        {"vk_numpad9", 105},
        {"ev_joystick1_button1", 21},
        {"ev_joystick2_button8", 43},
        {"ev_user15", 25},
        {"true + false + self + other", -2},
        {"global + local + all + noone", -19},
        {"cr_size_all", -22},
        {"ef_snow", 11},
        {"ball", 1},
        {"lonely", 3},
        {"ty_string", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Real(c.expr), c.expected) << c.expr;
}

TEST_F(CodeTest, GameConstants) {
    // Spaces around a name are dropped, and a value may use constants defined before it, so DOUBLE
    // is 2 * 16. The game's c_red does not replace the built-in one, which stays 255.
    Game().settings.Constants = {
        {" SIZE ", "16"}, {"DOUBLE", "2 * SIZE"}, {"c_red", "1"}, {"WORD", "'w' + 'x'"}};
    ASSERT_TRUE(DefineGameConstants());
    EXPECT_EQ(Real("DOUBLE"), 32);
    EXPECT_EQ(Real("c_red"), 255);
    EXPECT_EQ(Str(Eval("WORD")), "wx");

    struct Case {
        std::vector<std::pair<std::string, std::string>> constants;
        bool zero;
        const char *message;
    };
    const Case cases[] = {
        {{{"A", "2 * B"}, {"B", "1"}}, false, "Value for constant A  is not valid."},
        {{{"9lives", "1"}}, false, "Constant name 9lives  is not valid."},
        {{{"", "1"}}, false, "Constant name   is not valid."},
        {{{"bad-name", "1"}}, false, "Constant name bad-name  is not valid."},
        {{{"E", "1 +"}}, false, "Value for constant E  is not valid."},
        {{{"F", "nope_function(1)"}}, false, "Value for constant F  is not valid."},
        {{{"A", "2 * B"}, {"B", "1"}}, true, nullptr},
    };
    for (const Case &c : cases) {
        // Constants from the previous row must go first, or B could already be known when A is
        // evaluated. The last row leaves its constants in place for the check of A after the loop:
        // with unknown names read as 0, A is 2 * 0 = 0, so that row has to stay last.
        ClearGameConstants();
        Game().settings.Constants = c.constants;
        TreatUninitializedAsZero = c.zero;
        testing::internal::CaptureStderr();
        bool ok = DefineGameConstants();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, c.message == nullptr);
        if (c.message) {
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
        }
    }
    EXPECT_EQ(Real("A"), 0);
}

TEST_F(CodeTest, ShowDebugMessageCollectsAndPrintsUtf8Lines) {
    DebugMessages().clear();
    testing::internal::CaptureStdout();
    // Game strings hold one byte per character, here e9 for an accented e. Standard output
    // receives it as the two UTF-8 bytes c3 a9, while DebugMessages keeps the original byte.
    ASSERT_TRUE(Run("show_debug_message('caf\xe9') show_debug_message('two' + ' words')"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "caf\xc3\xa9\ntwo words\n");
    EXPECT_EQ(DebugMessages(), (std::vector<std::string>{"caf\xe9", "two words"}));
}
