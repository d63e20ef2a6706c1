// Compile phase 3: the recursive-descent parser building the parse tree.
#pragma once
#include "code/Code_Main.h"
#include "code/Code_Phase2.h"

namespace qx {

bool ParseProgram(const CCode &code, const std::vector<RToken2> &tokens, RToken &root);
bool ParseExpressionCode(const CCode &code, const std::vector<RToken2> &tokens, RToken &root);

} // namespace qx
