// Constants: the built-in constant table, the game's own constants and the lookup of a name as
// a constant (resource names first).
#pragma once
#include "code/Code_Value.h"

#include <string>
#include <utility>
#include <vector>

namespace qx {

bool FindConstant(const std::string &name, RValue &value);
void AddConstant(const std::string &name, const RValue &value);
// Evaluates the game's constants from the settings block and appends them; false after showing
// the message for an invalid name or value.
bool DefineGameConstants();
// The name a game constant is defined under (its text without surrounding blanks); false when that
// is not a valid name.
bool GameConstantName(const std::string &raw, std::string &name);
// The built-in constants in the order they were defined.
std::vector<std::pair<std::string, RValue>> BuiltinConstants();
// Drops the game's constants, keeping the built-in ones.
void ClearGameConstants();

} // namespace qx
