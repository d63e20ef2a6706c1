// Compile phase 1: the tokenizer, turning code text into kinds, texts and positions.
#pragma once
#include "code/Code_Token.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

class CCode;

struct RToken1 {
    int32_t kind = 0;
    std::string text;
    int32_t pos = 0;
};

// Fills tokens (ending with one end token); on failure reports "Unexpected symbol." and returns false.
bool Tokenize(const CCode &code, std::vector<RToken1> &tokens);

} // namespace qx
