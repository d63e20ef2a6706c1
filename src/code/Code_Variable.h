// Variable resolution: routing reads and writes by object value to the run's locals, self,
// other, the global store, an instance by id, or the instances of an object.
#pragma once
#include "code/Code_Exec.h"

namespace qx {

CVariableList &GlobalVariables();

bool ReadInstanceVariable(CInstance *inst, int32_t id, int64_t k, RValue &out);
bool WriteInstanceVariable(CInstance *inst, int32_t id, int64_t k, const RValue &value);
// False: missing (with TreatUninitializedAsZero on, a missing variable reads as real 0).
bool ReadVariable(RContext &ctx, int32_t object, int32_t id, int64_t k, RValue &out);
// False: refused.
bool WriteVariable(RContext &ctx, int32_t object, int32_t id, int64_t k, const RValue &value);

// Resolves a variable node to its object and element; -1 after a reported error.
int ResolveVariable(RContext &ctx, const RToken &node, int32_t &object, int64_t &k);
// Reads a variable node, reporting a missing variable at the node.
int ReadVariableNode(RContext &ctx, const RToken &node, RValue &out);
// The message for a missing variable.
std::string UnknownVariableMessage(int32_t id, int64_t k);

} // namespace qx
