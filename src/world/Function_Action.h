// What the action functions share: positions taken relative to self when the action is relative,
// the comparisons of the question actions, and calls of the built-in functions they stand on.
#pragma once
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "world/Event_Context.h"
#include "world/Instance_Class.h"

#include <initializer_list>
#include <string_view>

namespace qx::action {

// An x (or y) argument of an action: with the relative flag an offset from self.
inline double RelX(const CInstance *self, const RValue &v) {
    return ActionRelative ? ArgReal(v) + self->x : ArgReal(v);
}
inline double RelY(const CInstance *self, const RValue &v) {
    return ActionRelative ? ArgReal(v) + self->y : ArgReal(v);
}
// A value argument: with the relative flag added to the current value.
inline double RelValue(double current, const RValue &v) {
    return ActionRelative ? current + ArgReal(v) : ArgReal(v);
}

// The comparison of the question actions: 1 less than, 2 greater than, any other value equal to.
enum CompareOp : int64_t { OpLess = 1, OpGreater = 2 };
template <typename T> bool Compare(const T &a, const T &b, const RValue &op) {
    switch (ArgInt(op)) {
    case OpLess:
        return a < b;
    case OpGreater:
        return a > b;
    default:
        return a == b;
    }
}
inline void SetAnswer(RValue &result, bool answer) {
    result.SetReal(answer ? 1 : 0);
}

// A built-in function called by name; the name is looked up on the first call, once every family
// has registered itself.
class Builtin {
public:
    explicit constexpr Builtin(const char *name) : name_(name) {}
    RValue operator()(CInstance *self, CInstance *other, std::initializer_list<RValue> args = {}) const {
        if (id_ == Unresolved) id_ = FindFunction(name_);
        RValue result;
        if (id_ < 0) return result;
        RValue values[MaxFunctionArguments];
        int n = 0;
        for (const RValue &v : args)
            if (n < MaxFunctionArguments) values[n++] = v;
        GetFunction(id_).handler(self, other, n, result, values);
        return result;
    }

private:
    static constexpr int Unresolved = -2;
    const char *name_;
    mutable int id_ = Unresolved;
};

} // namespace qx::action
