// A fixture for compiling and running game code in memory: a few objects, instances, scripts,
// and silent error settings so that messages are only recorded.
#pragma once
#include "code/Code_Constant.h"
#include "code/Code_Error.h"
#include "code/Code_Exec.h"
#include "code/Code_Main.h"
#include "code/Code_Script.h"
#include "code/Code_Variable.h"
#include "platform/Platform_Dialog.h"
#include "runner/Runner_Data.h"
#include "world/Event_Context.h"
#include "world/Instance_Class.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qx::test {

class CodeTest : public ::testing::Test {
protected:
    CInstance *self = nullptr;
    CInstance *other = nullptr;

    void SetUp() override {
        SetNonInteractive(true);
        Game() = GameData();
        ClearScripts();
        ClearGameConstants();
        Instances().Clear();
        GlobalVariables().Clear();
        ResetArgumentSlots();
        TreatUninitializedAsZero = false;
        ErrorOptions() = ErrorSettings{false, false, false};
        Errors() = ErrorState();
        CodeErrorFlag = false;
        NewRoom = -1;
        // Objects: 0 "wall", 1 "ball", 2 "bouncy" (child of ball), 3 "lonely" (no instances).
        for (const char *name : {"wall", "ball", "bouncy", "lonely"})
            Game().objects.Add(name, std::make_unique<CObject>());
        Game().objects.Get(2)->parent_index = 1;
        self = Instances().Add(100001, 0, 10, 20);
        other = Instances().Add(100002, 1, 30, 40);
        Instances().Add(100003, 2, 50, 60);
        Game().LastInstanceId = 100003;
    }

    void TearDown() override {
        Instances().Clear();
        Game() = GameData();
        ClearScripts();
        ClearGameConstants();
    }

    void AddScript(const std::string &name, const std::string &text) {
        auto s = std::make_unique<CScript>();
        s->text = text;
        Game().scripts.Add(name, std::move(s));
    }

    // Compiles a program and runs it for self and other; the message is left in CodeErrorMessage.
    bool Run(const std::string &text, RValue *result = nullptr) {
        CCode code(text, false);
        if (!code.Compile()) {
            ADD_FAILURE() << "compile failed: " << text << "\n" << CodeErrorMessage;
            return false;
        }
        RValue r;
        bool ok = ExecuteCode(self, other, code, result ? *result : r);
        return ok;
    }

    // The last line of the recorded message: the message proper after its context.
    static std::string LastError() {
        size_t p = CodeErrorMessage.rfind("position ");
        size_t q = p == std::string::npos ? p : CodeErrorMessage.find(": ", p);
        return q == std::string::npos ? CodeErrorMessage : CodeErrorMessage.substr(q + 2);
    }

    // Runs a program that must fail and gives the message proper.
    std::string RunError(const std::string &text) {
        EXPECT_FALSE(Run(text)) << text;
        return LastError();
    }

    // Compiles an expression and evaluates it for self and other.
    RValue Eval(const std::string &text) {
        CCode code(text, true);
        if (!code.Compile()) {
            ADD_FAILURE() << "compile failed: " << text << "\n" << CodeErrorMessage;
            return RValue("<compile error>");
        }
        RValue r;
        if (!ExecuteCode(self, other, code, r))
            ADD_FAILURE() << "run failed: " << text << "\n" << CodeErrorMessage;
        return r;
    }

    double Real(const std::string &expr) {
        RValue v = Eval(expr);
        EXPECT_EQ(v.kind, ty_real) << expr;
        return v.real;
    }

    // A variable of an instance's own store, or the string "<missing>".
    static RValue Var(CInstance *inst, const std::string &name, int64_t k = 0) {
        RValue v;
        if (!inst->variables.GetValue(FindVariableId(name), k, v)) return RValue("<missing>");
        return v;
    }
};

inline std::string Str(const RValue &v) {
    return v.kind == ty_string ? v.str.str() : std::to_string(v.real);
}

} // namespace qx::test
