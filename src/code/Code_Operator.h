// The unary and binary operators of the language, shared by evaluation, constant folding and
// compound assignment.
#pragma once
#include "code/Code_Token.h"
#include "code/Code_Value.h"

namespace qx {

class CCode;

// Byte-order comparison of two strings as the sign a - b would have.
int CompareStrings(const RString &a, const RString &b);
constexpr bool IsComparison(int32_t op) {
    return op == TokAssign || (op >= OpLess && op <= OpGreater);
}
// 1 or 0: whether the difference d of two operands satisfies the comparison op.
inline double CompareResult(int32_t op, double d) {
    switch (op) {
    case OpLess:
        return d < 0 ? 1.0 : 0.0;
    case OpLessEqual:
        return d <= 0 ? 1.0 : 0.0;
    case OpGreaterEqual:
        return d >= 0 ? 1.0 : 0.0;
    case OpGreater:
        return d > 0 ? 1.0 : 0.0;
    case OpNotEqual:
        return d != 0 ? 1.0 : 0.0;
    default:
        return d == 0 ? 1.0 : 0.0;
    }
}

// Replaces value by the result; on failure reports at pos against code and leaves value as it was.
bool ApplyUnary(const CCode &code, int32_t pos, int32_t op, RValue &value);
// Replaces left by the result; on failure reports at pos against code and leaves left as it was.
bool ApplyBinary(const CCode &code, int32_t pos, int32_t op, const RValue &right, RValue &left);

} // namespace qx
