// How the debug window shows values and variable lines.
#pragma once
#include "code/Code_Value.h"

#include <string>

namespace qx {

// A string as itself; a real near an integer as that integer, else with the first of 2, 4, 6 or 8
// decimals that holds it exactly, else with 10, rounded to at most 10 significant digits.
std::string DebugFormatValue(const RValue &v);
// name + ":" padded with spaces to 20 characters, the formatted value and a line end; zero
// characters are dropped.
std::string DebugLine(const std::string &name, const RValue &v);
// A line of n underscores.
std::string DebugRule(int n);

} // namespace qx
