// The player's code dump: the game's scripts and object actions compiled and listed as bytecode.
#pragma once

namespace qx {

// Loads the game file, compiles its code and prints every listing on the standard output; false
// when the game does not load or compile.
bool DumpGameCode();

} // namespace qx
