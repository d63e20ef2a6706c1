// external_define, external_call and external_free with their numbered forms, and window_handle:
// games calling functions of native libraries.
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "platform/Platform_Native.h"
#include "services/Secure_Mode.h"
#include "services/Support_DLL.h"

namespace qx {

namespace {

constexpr const char *MsgSecure = "In secure mode you cannot use DLLs";

bool RefusedInSecureMode() {
    if (!SecureMode()) return false;
    ReportActionError(MsgSecure, false);
    return true;
}

// A type argument names a string exactly when it rounds to 1.
int32_t TypeOf(const RValue &v) {
    return ArgInt(v) == 1 ? ty_string : ty_real;
}

void Define(const RValue &library, const RValue &name, int32_t convention, const RValue &result_type,
            const std::vector<int32_t> &types, RValue &result) {
    const int32_t id = DefineExternal(std::string(ArgString(library)), std::string(ArgString(name)),
                                      convention, TypeOf(result_type), types);
    if (id < 0) ReportActionError("Error defining an external function.", false);
    result.SetReal(id);
}

// library, name, convention, result type, n, then n argument types. Every refusal gives -1, as a
// failed definition does: 0 is a valid id and would name another function.
void external_define(QX_ARGS) {
    result.SetReal(-1);
    if (RefusedInSecureMode()) return;
    if (argc <= 4 || ArgInt(args[4]) != argc - 5) {
        ReportActionError("Wrong number of arguments to external_define()", false);
        return;
    }
    const int64_t n = ArgInt(args[4]);
    if (n > MaxExternalArguments) {
        ReportActionError("DLL functions can have at most 12 arguments", false);
        return;
    }
    // Calls hold at most 16 arguments, so 11 types is the most a call can give.
    if (argc > MaxFunctionArguments) {
        ReportActionError("Wrong number of arguments to external_define()", false);
        return;
    }
    std::vector<int32_t> types;
    for (int i = 0; i < int(n); ++i)
        types.push_back(TypeOf(args[5 + i]));
    if (n > MaxExternalMixedArguments)
        for (int i = 0; i < int(n); ++i)
            if (ArgInt(args[5 + i]) != 0) {
                ReportActionError("DLL functions with more than 4 arguments cannot have string arguments",
                                  false);
                return;
            }
    Define(args[0], args[1], ArgInt32(args[2]) == ConventionStdcall ? ConventionStdcall : ConventionCdecl,
           args[3], types, result);
}

// external_define0 ... external_define4: library, name, the argument types, result type.
template <int N> void external_define_n(QX_ARGS) {
    result.SetReal(-1);
    if (RefusedInSecureMode()) return;
    std::vector<int32_t> types;
    for (int i = 0; i < N; ++i)
        types.push_back(TypeOf(args[2 + i]));
    Define(args[0], args[1], ConventionCdecl, args[2 + N], types, result);
}

// external_define5 ... external_define8: library, name, result type; all arguments real.
template <int N> void external_define_reals(QX_ARGS) {
    result.SetReal(-1);
    if (RefusedInSecureMode()) return;
    Define(args[0], args[1], ConventionCdecl, args[2], std::vector<int32_t>(N, ty_real), result);
}

void external_call(QX_ARGS) {
    if (RefusedInSecureMode()) return;
    if (argc < 1) return;
    CallExternal(ArgInt32(args[0]), args + 1, argc - 1, result);
}

void external_free(QX_ARGS) {
    if (RefusedInSecureMode()) return;
    FreeExternal(std::string(ArgString(args[0])));
}

void window_handle(QX_ARGS) {
    result.SetReal(double(NativeWindowHandle()));
}

void Add() {
    AddFunction("external_define", external_define, -1);
    AddFunction("external_call", external_call, -1);
    AddFunction("external_free", external_free, 1);
    AddFunction("external_define0", external_define_n<0>, 3);
    AddFunction("external_define1", external_define_n<1>, 4);
    AddFunction("external_define2", external_define_n<2>, 5);
    AddFunction("external_define3", external_define_n<3>, 6);
    AddFunction("external_define4", external_define_n<4>, 7);
    AddFunction("external_define5", external_define_reals<5>, 3);
    AddFunction("external_define6", external_define_reals<6>, 3);
    AddFunction("external_define7", external_define_reals<7>, 3);
    AddFunction("external_define8", external_define_reals<8>, 3);
    // external_call0 ... external_call8 are external_call with a fixed count.
    static const char *const calls[] = {"external_call0", "external_call1", "external_call2",
                                        "external_call3", "external_call4", "external_call5",
                                        "external_call6", "external_call7", "external_call8"};
    for (int i = 0; i <= 8; ++i)
        AddFunction(calls[i], external_call, i + 1);
    AddFunction("window_handle", window_handle, 0);
}

const FunctionRegistrar registrar(Add);

} // namespace

} // namespace qx
