// Variable resolution: routing reads and writes by object value to the run's locals, self,
// other, the global store, an instance by id, or the instances of an object.
#pragma once
#include "code/Code_Exec.h"
#include "code/Code_Script.h"
#include "code/Variable_BuiltIn.h"
#include "world/Instance_Class.h"

namespace qx {

CVariableList &GlobalVariables();

// A real used as an index or id: the common integral case without a library call.
inline int64_t RoundIndex(double v) {
    if (v > -9.0e15 && v < 9.0e15) {
        int64_t i = int64_t(v);
        if (double(i) == v) return i;
    }
    return RoundToInt64(v);
}

// The element k of a stored variable, or nullptr when it lies outside its cells.
inline RValue *ElementOf(RVariable &v, int64_t k) {
    if (k == 0) return &v.value;
    if (k < 0) return nullptr;
    // One-index arrays live in row 0; skip the division for them.
    size_t row = k < ArrayRowSize ? 0 : size_t(k / ArrayRowSize);
    size_t col = k < ArrayRowSize ? size_t(k) : size_t(k % ArrayRowSize);
    // Bounds by iterators: the end is kept, where a size is computed by a division.
    const auto r = v.cells.begin() + std::ptrdiff_t(row);
    if (r < v.cells.end() && r->begin() + std::ptrdiff_t(col) < r->end()) return &(*r)[col];
    return nullptr;
}

// The stored datum of a store at (id, k), or nullptr; a search from the newest variable back.
inline RValue *StoredValue(CVariableList &store, int32_t id, int64_t k) {
    const std::vector<RVariable> &items = store.items();
    for (size_t i = items.size(); i-- > 0;)
        if (items[i].id == id) return ElementOf(const_cast<RVariable &>(items[i]), k);
    return nullptr;
}

// StoredValue that tries the position hint first and leaves the position found in it. Ids are
// unique within a store, so a hit at the hint is the variable the search would find.
inline RValue *StoredValue(CVariableList &store, int32_t id, int64_t k, int32_t &hint) {
    const std::vector<RVariable> &items = store.items();
    size_t i = size_t(uint32_t(hint));
    if (const auto at = items.begin() + std::ptrdiff_t(i); at < items.end() && at->id == id)
        return ElementOf(const_cast<RVariable &>(*at), k);
    for (i = items.size(); i-- > 0;) {
        if (items[i].id == id) {
            hint = int32_t(i);
            return ElementOf(const_cast<RVariable &>(items[i]), k);
        }
    }
    return nullptr;
}

bool ReadInstanceVariable(CInstance *inst, int32_t id, int64_t k, RValue &out);
bool WriteInstanceVariable(CInstance *inst, int32_t id, int64_t k, const RValue &value);
// False: missing (with TreatUninitializedAsZero on, a missing variable reads as real 0).
bool ReadVariable(RContext &ctx, int32_t object, int32_t id, int64_t k, RValue &out);
// False: refused.
bool WriteVariable(RContext &ctx, int32_t object, int32_t id, int64_t k, const RValue &value);

// The value of an operand that can be read in place without effects: a constant, or a user
// variable of self, the locals or the globals that exists. nullptr sends the operand through
// Evaluate, which also reports what is missing.
inline const RValue *Peek(RContext &ctx, const RToken &node) {
    if (node.kind == NodeConstant) return &node.value;
    if (node.kind != NodeFixedVariable) return nullptr;
    if (node.id < FirstUserVariableId) {
        // argument0 ... argument15 of self or other: the slots of the running script call.
        const int32_t slot = node.id - FirstArgumentVariableId;
        if (slot >= 0 && slot < MaxScriptArguments && (node.object == ObjNone || node.object == ObjSelf))
            return &ArgumentSlots().Get(slot);
        return nullptr;
    }
    switch (node.object) {
    case ObjNone:
    case ObjSelf:
        return StoredValue(ctx.self->variables, node.id, 0, node.hint);
    case ObjLocal:
        if (RValue *slot = LocalSlot(ctx, node.id)) return slot->kind != KindUnset ? slot : nullptr;
        return ctx.locals ? StoredValue(*ctx.locals, node.id, 0, node.hint) : nullptr;
    case ObjGlobal:
        return StoredValue(GlobalVariables(), node.id, 0, node.hint);
    case ObjOther:
        return StoredValue(ctx.other->variables, node.id, 0, node.hint);
    default:
        // An object: its first live instance, as a read through the object resolves it.
        if (node.object >= 0 && node.object < FirstUserVariableId) {
            for (CInstance *inst : Instances().Family(node.object))
                if (!inst->deleted) return StoredValue(inst->variables, node.id, 0, node.hint);
        }
        return nullptr;
    }
}

// Resolves a variable node to its object and element; -1 after a reported error.
int ResolveVariable(RContext &ctx, const RToken &node, int32_t &object, int64_t &k);
// Reads a variable node, reporting a missing variable at the node.
int ReadVariableNode(RContext &ctx, const RToken &node, RValue &out);
// The message for a missing variable.
std::string UnknownVariableMessage(int32_t id, int64_t k);

} // namespace qx
