// The registry of built-in functions: name, handler, argument count (-1: any number up to 16).
#pragma once
#include "code/Code_Value.h"

#include <string>

namespace qx {

class CInstance;

constexpr int MaxFunctionArguments = 16;

// A handler receives self, other, the argument count, the result (preset to real 0) and the arguments.
using FunctionHandler = void (*)(CInstance *self, CInstance *other, int argc, RValue &result, RValue *args);

struct RFunction {
    std::string name;
    FunctionHandler handler = nullptr;
    int argc = 0;
};

// Adds a function; its position in the registry is its id.
int AddFunction(const std::string &name, FunctionHandler handler, int argc);
// The id of a function by exact name: a built-in function, else a script (100000 + its number); -1.
int FindFunction(const std::string &name);
// The argument count of a function id (-1: any number; scripts take 0 to 16).
int FunctionArgc(int id);
const RFunction &GetFunction(int id);
int FunctionCount();

// Each family of functions registers itself from its own file through a static registrar.
struct FunctionRegistrar {
    explicit FunctionRegistrar(void (*add)()) { add(); }
};

} // namespace qx
