// The unary and binary operators of the language, shared by evaluation, constant folding and
// compound assignment.
#pragma once
#include "code/Code_Value.h"

namespace qx {

class CCode;

// Replaces value by the result; on failure reports at pos against code and leaves value as it was.
bool ApplyUnary(const CCode &code, int32_t pos, int32_t op, RValue &value);
// Replaces left by the result; on failure reports at pos against code and leaves left as it was.
bool ApplyBinary(const CCode &code, int32_t pos, int32_t op, const RValue &right, RValue &left);

} // namespace qx
