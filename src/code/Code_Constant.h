// Constants: the built-in constant table, the game's own constants and the lookup of a name as
// a constant (resource names first).
#pragma once
#include "code/Code_Value.h"

#include <string>

namespace qx {

bool FindConstant(const std::string &name, RValue &value);
void AddConstant(const std::string &name, const RValue &value);
// Evaluates the game's constants from the settings block and appends them; false after showing
// the message for an invalid name or value.
bool DefineGameConstants();
// Drops the game's constants, keeping the built-in ones.
void ClearGameConstants();

} // namespace qx
