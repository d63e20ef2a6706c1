// Runs a corpus of programs and expressions (the compiler fuzzer's seeds, the game tests' code,
// language cases and generated expressions over reals, strings and missing variables) and checks
// that what each one leaves behind is exactly what was recorded: its result, its message with
// line and position, what it printed, and the variables of self, other and the globals.
// QX_RECORD_DIFFERENTIAL=1 rewrites the expected files from the engine being tested.
#include "CodeFixture.h"

#include "code/Code_Bytecode.h"
#include "code/Code_Lower.h"
#include "code/Code_Random.h"
#include "code/DS_Main.h"
#include "code/Function_Debug.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace qx::test {
namespace {

struct Program {
    std::string name;
    bool expression = false;
    bool zero = false; // TreatUninitializedAsZero
    std::string text;
};

const std::string DataDir = std::string(QX_SOURCE_DIR) + "/tests/data/code_differential/";

// A corpus file: each program follows a line "==== program|expression [zero] NAME".
std::vector<Program> ReadCorpus(const std::string &path) {
    std::ifstream in(path);
    std::vector<Program> list;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("==== ", 0) == 0) {
            std::istringstream words(line.substr(5));
            Program p;
            std::string word;
            words >> word;
            p.expression = word == "expression";
            while (words >> word) {
                if (word == "zero")
                    p.zero = true;
                else
                    p.name += (p.name.empty() ? "" : " ") + word;
            }
            list.push_back(p);
        } else if (!list.empty()) {
            list.back().text += (list.back().text.empty() ? "" : "\n") + line;
        }
    }
    return list;
}

std::string Show(const RValue &v) {
    char buf[64];
    if (v.kind == ty_real) {
        std::snprintf(buf, sizeof buf, "%.17g", v.real);
        return buf;
    }
    std::string s = "'";
    for (char c : v.str.view()) {
        if (c == '\r')
            s += "\\r";
        else if (c == '\n')
            s += "\\n";
        else if (c == '\\')
            s += "\\\\";
        else
            s += c;
    }
    return s + "'";
}

std::string Escape(const std::string &text) {
    return Show(RValue(text));
}

// A message as text, a long run of one "In script NAME:" context line shown once.
std::string MessageText(const std::string &message) {
    // Which stack guard stops a deep recursion (a call's or a run's), and so the position and
    // context lines, depends on the build's frames too: only the message proper is kept.
    if (message.find(RecursionMessage) != std::string::npos)
        return Escape(std::string("stopped by the stack guard: ") + RecursionMessage);
    std::string out;
    size_t at = 0;
    while (at < message.size()) {
        size_t end = message.find('\r', at);
        if (end == std::string::npos) end = message.size() - 1;
        const std::string line = message.substr(at, end + 1 - at);
        size_t n = 1;
        if (line.rfind("In script ", 0) == 0)
            while (message.compare(at + n * line.size(), line.size(), line) == 0)
                ++n;
        if (n > 20) {
            out += line.substr(0, line.size() - 1) + " (repeated)\r";
        } else {
            for (size_t i = 0; i < n; ++i)
                out += line;
        }
        at += n * line.size();
    }
    return Escape(out);
}

// A store's variables by name (ids follow the order names were first met), with their cells.
std::string Dump(const CVariableList &store) {
    std::vector<std::string> lines;
    for (const RVariable &v : store.items()) {
        std::string line = VariableName(v.id) + "=" + Show(v.value);
        // Each row's length, and its cells other than real 0.
        for (size_t r = 0; r < v.cells.size(); ++r) {
            line += " row" + std::to_string(r) + "#" + std::to_string(v.cells[r].size());
            for (size_t c = 0; c < v.cells[r].size(); ++c)
                if (v.cells[r][c].kind != ty_real || v.cells[r][c].real != 0)
                    line += " [" + std::to_string(r * ArrayRowSize + c) + "]" + Show(v.cells[r][c]);
        }
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string s;
    for (const std::string &l : lines)
        s += "  " + l + "\n";
    return s;
}

class CodeDifferential : public CodeTest {
protected:
    // A fresh world and scripts for every program, so that none depends on those before it.
    void Reset() {
        CodeTest::SetUp();
        ClearDataStructures();
        AddScript("check", "if (argument0 == argument1) show_debug_message(argument2 + ' ok') else "
                           "show_debug_message(argument2 + ' WRONG')");
        AddScript("fib",
                  "if (argument0 < 2) return argument0; return fib(argument0 - 1) + fib(argument0 - 2);");
        AddScript("count_to",
                  "var i, s; s = ''; for (i = 1; i <= argument0; i += 1) s += string(i); return s");
        AddScript("add3", "return argument0 + argument1 + argument2");
        AddScript("fails", "x = 1\ny = undefined_in_script + 1");
        AddScript("deep", "return deep(argument0 + 1)");
        AddScript("setother", "other.touched = argument0; self.mine = argument1; exit; mine = 0");
        AddScript("argwrite", "argument2 = argument0 * 2; argument0 = 'changed'; "
                              "return string(argument0) + string(argument1) + string(argument2)");
        AddScript("withreturn", "with (all) { if (id == 100002) return id * 2 } return -1");
        AddScript("withfails", "with (all) { y = undefined_in_with + 1 } return 0");
        ASSERT_TRUE(CompileScripts());
    }

    // Everything a run leaves behind, as text.
    std::string RunOne(const Program &p) {
        Reset();
        DebugMessages().clear();
        Errors() = ErrorState();
        CodeErrorMessage.clear();
        CodeErrorFlag = false;
        TreatUninitializedAsZero = p.zero;
        // Values the generated expressions read.
        if (p.name.rfind("generated", 0) == 0) {
            Seed("r = 3.5 s = 'xy' n = '12' a[1] = 'one' a[2] = 2 global.g = -1 other.o = 'oth' z = 0");
            CodeErrorMessage.clear();
        }
        std::string out = "==== " + p.name + "\n" + p.text + "\n----\n";
        CCode code(p.text, p.expression);
        if (!code.Compile()) {
            out += "compile error " + MessageText(CodeErrorMessage) + "\n";
        } else {
            RValue result;
            const bool ok = ExecuteCode(self, other, code, result);
            out += std::string(ok ? "ok " : "error ") + Show(result) + "\n";
            if (!ok) out += "message " + MessageText(CodeErrorMessage) + "\n";
        }
        for (const std::string &m : DebugMessages())
            out += "printed " + Escape(m) + "\n";
        if (Errors().error_occurred) out += "error_last " + MessageText(Errors().error_last) + "\n";
        out += "self\n" + Dump(self->variables) + "other\n" + Dump(other->variables) + "global\n" +
               Dump(GlobalVariables()) + "instances " + std::to_string(Instances().Count()) + "\n";
        TreatUninitializedAsZero = false;
        return out;
    }

    void Seed(const std::string &text) {
        CCode code(text, false);
        ASSERT_TRUE(code.Compile()) << CodeErrorMessage;
        RValue r;
        ASSERT_TRUE(ExecuteCode(self, other, code, r)) << CodeErrorMessage;
    }

    // Runs the programs and compares with (or records) the expected file.
    void Check(const std::vector<Program> &programs, const std::string &expected_name) {
        ASSERT_FALSE(programs.empty());
        const std::string path = DataDir + expected_name;
        std::vector<std::string> got;
        for (const Program &p : programs) {
            const uint32_t seed = RandomSeed();
            got.push_back(RunOne(p));
            // The bytecode leaves exactly what the tree evaluator leaves, drawing the same random
            // numbers.
            const uint32_t seed_after = RandomSeed();
            SetRandomSeed(seed);
            CompileToBytecode = false;
            const std::string tree = RunOne(p);
            CompileToBytecode = true;
            SetRandomSeed(seed_after);
            ASSERT_EQ(tree, got.back()) << "bytecode and tree evaluator runs differ";
        }
        if (std::getenv("QX_RECORD_DIFFERENTIAL")) {
            std::ofstream f(path, std::ios::binary);
            for (const std::string &s : got)
                f << s;
            return;
        }
        std::ifstream f(path, std::ios::binary);
        ASSERT_TRUE(f) << path;
        std::stringstream all;
        all << f.rdbuf();
        const std::string want = all.str();
        size_t at = 0;
        for (const std::string &s : got) {
            // On a difference, show the program's recorded block beside what it gives now.
            if (want.compare(at, s.size(), s) != 0) {
                const size_t next = want.find("\n==== ", at + 1);
                ASSERT_EQ(want.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at), s);
            }
            at += s.size();
        }
        EXPECT_EQ(at, want.size()) << "the expected file holds more programs than the corpus";
    }
};

TEST_F(CodeDifferential, FuzzerSeeds) {
    std::vector<Program> programs;
    for (const char *seed : {"comments", "expression", "program"}) {
        std::ifstream f(std::string(QX_SOURCE_DIR) + "/tests/fuzz/corpus/fuzz_compiler/" + seed,
                        std::ios::binary);
        ASSERT_TRUE(f) << seed;
        std::stringstream all;
        all << f.rdbuf();
        const std::string data = all.str();
        ASSERT_FALSE(data.empty());
        // The fuzzer's first byte picks expression (odd) or program; try the text both ways.
        for (bool expression : {false, true})
            programs.push_back({std::string(seed) + (expression ? " as expression" : " as program"),
                                expression, false, data.substr(1)});
    }
    Check(programs, "fuzz_seeds.expected");
}

TEST_F(CodeDifferential, GameTestCode) {
    Check(ReadCorpus(DataDir + "game_tests.txt"), "game_tests.expected");
}

TEST_F(CodeDifferential, LanguageCases) {
    Check(ReadCorpus(DataDir + "language.txt"), "language.expected");
}

// The corpus compiles to every instruction of the bytecode, so that the comparisons above run each
// one, the fallbacks to the tree evaluator included.
TEST_F(CodeDifferential, CorpusCompilesToEveryOpcode) {
    Reset();
    std::set<int> seen;
    for (const char *corpus : {"game_tests.txt", "language.txt"}) {
        for (const Program &p : ReadCorpus(DataDir + corpus)) {
            CCode code(p.text, p.expression);
            if (!code.Compile() || !code.bytecode) continue;
            for (const RInstruction &in : code.bytecode->code)
                seen.insert(in.op);
        }
    }
    for (int op = 0; op < OpcCount; ++op)
        EXPECT_TRUE(seen.count(op)) << OpcodeName(Opcode(op)) << " is never compiled";
}

// Expressions and assignments built from a fixed sequence over reals, strings, arrays, missing
// variables, arguments and every operator.
class ExpressionMaker {
public:
    explicit ExpressionMaker(uint32_t seed) : state_(seed) {}

    std::string Expression(int depth) {
        if (depth <= 0 || Pick(4) == 0) return Operand();
        if (Pick(5) == 0) {
            static const char *unary[] = {"!", "-", "~", "+", "not "};
            return std::string(unary[Pick(5)]) + "(" + Expression(depth - 1) + ")";
        }
        if (Pick(8) == 0) {
            static const char *calls[] = {"min", "max", "string", "real", "point_distance", "add3", "abs"};
            const int c = Pick(7);
            const int argc = c == 4 ? 4 : c == 5 ? 3 : c < 2 ? 2 + Pick(2) : 1;
            std::string s = std::string(calls[c]) + "(";
            for (int i = 0; i < argc; ++i)
                s += (i ? ", " : "") + Expression(depth - 1);
            return s + ")";
        }
        static const char *binary[] = {"+", "-",  "*",  "/",  "div", "mod", "<",  "<=",
                                       ">", ">=", "==", "!=", "=",   "&&",  "||", "^^",
                                       "|", "&",  "^",  "<<", ">>",  "and", "or", "xor"};
        return "(" + Expression(depth - 1) + " " + binary[Pick(24)] + " " + Expression(depth - 1) + ")";
    }

    std::string Statement() {
        static const char *targets[] = {"r",       "s", "a[1]",    "a[2]",      "a[Q]", "global.g",
                                        "other.o", "t", "b[1, 2]", "argument0", "u"};
        static const char *assigns[] = {"=", "+=", "-=", "*=", "/=", "|=", "&=", "^="};
        std::string target = targets[Pick(11)];
        const size_t q = target.find('Q');
        if (q != std::string::npos) target.replace(q, 1, Expression(1));
        return target + " " + assigns[Pick(8)] + " " + Expression(2);
    }

    int Pick(int n) {
        state_ = state_ * 1664525u + 1013904223u;
        return int((state_ >> 8) % uint32_t(n));
    }

private:
    std::string Operand() {
        static const char *operands[] = {
            "0",       "1", "-2.5",      "0.5",    "3",      "1e10",   "''",   "'a'",  "'ab'",
            "'10'",    "r", "s",         "n",      "a[1]",   "a[2]",   "a[3]", "u",    "global.g",
            "other.o", "z", "argument0", "self.r", "wall.r", "ball.o", "$ff",  "true", "pi"};
        return operands[Pick(27)];
    }
    uint32_t state_;
};

TEST_F(CodeDifferential, GeneratedExpressions) {
    ExpressionMaker make(20261215);
    std::vector<Program> programs;
    for (int i = 0; i < 500; ++i) {
        const bool zero = make.Pick(4) == 0;
        programs.push_back({"generated expression " + std::to_string(i) + (zero ? " zero" : ""), true, zero,
                            make.Expression(3)});
    }
    for (int i = 0; i < 300; ++i) {
        const bool zero = make.Pick(4) == 0;
        std::string text;
        const int n = 1 + make.Pick(3);
        for (int k = 0; k < n; ++k)
            text += (k ? "; " : "") + make.Statement();
        programs.push_back(
            {"generated program " + std::to_string(i) + (zero ? " zero" : ""), false, zero, text});
    }
    Check(programs, "generated.expected");
}

} // namespace
} // namespace qx::test
