// Compile phase 2: classification of tokens into calls, constants, variables and values.
#pragma once
#include "code/Code_Phase1.h"
#include "code/Code_Value.h"

namespace qx {

struct RToken2 {
    int32_t kind = 0;
    int32_t id = 0;
    RValue value;
    int32_t pos = 0;
};

// The value of a number token's text, read digit by digit in double arithmetic.
double NumberValue(const std::string &text);

bool Classify(const CCode &code, const std::vector<RToken1> &tokens, std::vector<RToken2> &out);

} // namespace qx
