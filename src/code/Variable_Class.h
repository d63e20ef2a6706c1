// Variable ids, the variable name index and CVariableList, the keyed store of variables with
// their arrays (element k: 0 the plain value, else row k / 32000, column k % 32000).
#pragma once
#include "code/Code_Value.h"

#include <string>
#include <vector>

namespace qx {

class CStream;

constexpr int32_t FirstUserVariableId = 100000;
constexpr int32_t MaxBuiltinVariables = 500;
constexpr int32_t ArrayRowSize = 32000;
// The error of code or a call that would name a variable beyond the limits of the name table.
inline constexpr const char *TooManyNamesMessage = "Too many variable names.";

// Registers a built-in variable name; its id is its position. Returns the id, or -1 when full.
int32_t AddBuiltinVariableName(const std::string &name);
// Built-in names first, then user names; a new user name is appended. -1 when the name is new and
// the names have reached their limits.
int32_t FindVariableId(const std::string &name);
// Looks a name up without adding it; -1 when unknown.
int32_t LookupVariableId(const std::string &name);
std::string VariableName(int32_t id);
int32_t BuiltinVariableCount();

// Whether reading a missing variable gives real 0 (the game setting), read by GetValue.
extern bool TreatUninitializedAsZero;

struct RVariable {
    int32_t id = 0;
    RValue value;
    std::vector<std::vector<RValue>> cells;
};

class CVariableList {
public:
    int32_t count() const { return int32_t(items_.size()); }
    const std::vector<RVariable> &items() const { return items_; }

    void Clear() { items_.clear(); }
    void Assign(const CVariableList &other) { items_ = other.items_; }
    bool GetValue(int32_t id, int64_t k, RValue &out) const;
    // A pointer to the stored datum, or nullptr when it does not exist (no zero fallback).
    const RValue *Find(int32_t id, int64_t k) const;
    void SetValue(int32_t id, int64_t k, const RValue &value);
    // The datum to write at (id, k), created as SetValue would.
    RValue &Slot(int32_t id, int64_t k);

    void SaveTo(CStream &s) const;
    void LoadFrom(CStream &s);

private:
    const RVariable *FindVariable(int32_t id) const;
    std::vector<RVariable> items_;
};

} // namespace qx
