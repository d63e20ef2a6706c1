// Compile phase 4: local names, fixed-object variables and constant folding.
#pragma once
#include "code/Code_Main.h"

namespace qx {

bool Phase4(const CCode &code, RToken &root);

} // namespace qx
