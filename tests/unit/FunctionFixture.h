// Calling built-in functions through the registry by name, with silent error settings so that a
// reported message is only recorded.
#pragma once
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "platform/Platform_Dialog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qx::test {

class FunctionTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetNonInteractive(true);
        ErrorOptions() = ErrorSettings{false, false, false};
        Errors() = ErrorState();
    }

    // Calls the function with the arguments; the count must be one the registry accepts.
    static RValue Call(const std::string &name, const std::vector<RValue> &arguments = {}) {
        const int id = FindFunction(name);
        if (id < 0) {
            ADD_FAILURE() << name << " is not registered";
            return RValue("<unregistered>");
        }
        const RFunction &f = GetFunction(id);
        EXPECT_TRUE(f.argc == -1 || f.argc == int(arguments.size()))
            << name << " takes " << f.argc << " arguments, called with " << arguments.size();
        RValue args[MaxFunctionArguments];
        for (size_t i = 0; i < arguments.size() && i < size_t(MaxFunctionArguments); ++i)
            args[i] = arguments[i];
        RValue result; // the interpreter presets real 0
        f.handler(nullptr, nullptr, int(arguments.size()), result, args);
        return result;
    }
    static double Real(const std::string &name, const std::vector<RValue> &arguments = {}) {
        RValue r = Call(name, arguments);
        EXPECT_EQ(r.kind, ty_real) << name;
        return r.real;
    }
    static std::string Text(const std::string &name, const std::vector<RValue> &arguments = {}) {
        RValue r = Call(name, arguments);
        EXPECT_EQ(r.kind, ty_string) << name;
        return r.str.str();
    }

    // The message proper of the last reported error (after its context lines), and forgets it.
    static std::string TakeError() {
        if (!Errors().error_occurred) return "";
        std::string m = Errors().error_last;
        size_t p = m.rfind("\r\n\r\n");
        Errors() = ErrorState();
        return p == std::string::npos ? m : m.substr(p + 4);
    }
};

} // namespace qx::test
