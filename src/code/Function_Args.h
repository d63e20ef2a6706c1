// Reading built-in function arguments: the part of a value its kind does not use reads as 0 or as
// the empty string, so a handler never sees leftovers of an earlier value.
#pragma once
#include "code/Code_Value.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace qx {

inline double ArgReal(const RValue &v) {
    return v.kind == ty_real ? v.real : 0.0;
}
inline std::string_view ArgString(const RValue &v) {
    return v.kind == ty_string ? v.str.view() : std::string_view();
}
// A real used as an integer, rounded ties to even.
inline int64_t ArgInt(const RValue &v) {
    return RoundToInt64(ArgReal(v));
}
// A real used as a 32-bit integer (an id, a colour, a size), rounded ties to even, kept in range.
inline int32_t ArgInt32(const RValue &v) {
    return int32_t(std::clamp<int64_t>(ArgInt(v), INT32_MIN, INT32_MAX));
}
// A flag: true from 0.5 up.
inline bool ArgFlag(const RValue &v) {
    return ArgReal(v) >= 0.5;
}
// A value keeping only the part its kind uses.
inline RValue PlainValue(const RValue &v) {
    return v.kind == ty_string ? RValue(v.str) : RValue(v.real);
}

} // namespace qx

// The parameter list of a built-in function handler.
#define QX_ARGS                                                                                              \
    CInstance *, CInstance *, [[maybe_unused]] int argc, [[maybe_unused]] RValue &result,                    \
        [[maybe_unused]] RValue *args
// The same, for handlers that use the instances the call runs for.
#define QX_CALL                                                                                              \
    [[maybe_unused]] CInstance *self, [[maybe_unused]] CInstance *other, [[maybe_unused]] int argc,          \
        [[maybe_unused]] RValue &result, [[maybe_unused]] RValue *args
