// Variable resolution by object value and the built-in / own-store split of instance variables.
#include "code/Code_Variable.h"

#include "code/Variable_BuiltIn.h"
#include "world/Instance_Class.h"

namespace qx {

namespace {

// Ids below this go to the built-in registry.
constexpr int32_t BuiltinIdLimit = 10000;

// Deleted instances can still be in the list, so they are skipped; nullptr means that no live one
// is left.
CInstance *FirstLive(const std::vector<CInstance *> &list) {
    for (CInstance *i : list)
        if (!i->deleted) return i;
    return nullptr;
}

CInstance *FirstLiveOfAll() {
    const CInstanceList &list = Instances();
    for (int32_t i = 0; i < list.Count(); ++i)
        if (!list.At(i)->deleted) return list.At(i);
    return nullptr;
}

// The instance an object value names for a read, or nullptr.
CInstance *ReadTarget(RContext &ctx, int32_t object) {
    // A read needs a single source, so ObjAll and an object number settle for their first live
    // instance, where WriteVariable goes through all of them. Values from FirstUserVariableId up
    // are looked up as instance ids. ReadVariable handles ObjLocal and ObjGlobal before it calls
    // this.
    switch (object) {
    case ObjNone:
    case ObjSelf:
        return ctx.self;
    case ObjOther:
        return ctx.other;
    case ObjAll:
        return FirstLiveOfAll();
    default:
        if (object < 0) return nullptr;
        if (object < FirstUserVariableId) return FirstLive(Instances().Family(object));
        CInstance *inst = Instances().Find(object);
        return inst && !inst->deleted ? inst : nullptr;
    }
}

} // namespace

// The store is built on the first call, so it is ready whichever caller comes first, and each
// later call gets the same one.
CVariableList &GlobalVariables() {
    static CVariableList store;
    return store;
}

bool ReadInstanceVariable(CInstance *inst, int32_t id, int64_t k, RValue &out) {
    if (id < BuiltinIdLimit) {
        const RBuiltinVariable *v = BuiltinVariable(id);
        // A getter's answer is final here, even when it is false; the zero below stands in only
        // for an id without a getter.
        if (v && v->getter) return v->getter(inst, k, out);
        if (TreatUninitializedAsZero) {
            out = RValue(0.0);
            return true;
        }
        return false;
    }
    if (const RValue *v = StoredValue(inst->variables, id, k)) {
        out = *v;
        return true;
    }
    if (TreatUninitializedAsZero) {
        out = RValue(0.0);
        return true;
    }
    return false;
}

bool WriteInstanceVariable(CInstance *inst, int32_t id, int64_t k, const RValue &value) {
    if (id < BuiltinIdLimit) {
        const RBuiltinVariable *v = BuiltinVariable(id);
        // An id that is unknown, read-only or has no setter is refused, and the instance stays
        // unchanged.
        if (!v || !v->writable || !v->setter) return false;
        return v->setter(inst, k, value);
    }
    inst->variables.Slot(id, k) = value;
    return true;
}

bool ReadVariable(RContext &ctx, int32_t object, int32_t id, int64_t k, RValue &out) {
    bool found;
    // Only element 0 of a local can live in a frame slot. Other elements, and locals without a
    // slot, are looked up in ctx.locals.
    RValue *slot = object == ObjLocal && k == 0 ? LocalSlot(ctx, id) : nullptr;
    if (slot) {
        // A slot exists before its local is assigned; KindUnset marks that state and counts as
        // missing.
        found = slot->kind != KindUnset;
        if (found) out = *slot;
    } else if (object == ObjLocal || object == ObjGlobal) {
        CVariableList *store = object == ObjLocal ? ctx.locals : &GlobalVariables();
        // A run may have no locals store yet. A read then reports the variable missing.
        const RValue *v = store ? StoredValue(*store, id, k) : nullptr;
        if (v) out = *v;
        found = v != nullptr;
    } else {
        CInstance *inst = ReadTarget(ctx, object);
        found = inst && ReadInstanceVariable(inst, id, k, out);
    }
    // This also covers a read that found no instance at all, such as an object with no live
    // instances, and a getter that returned false.
    if (!found && TreatUninitializedAsZero) {
        out = RValue(0.0);
        return true;
    }
    return found;
}

bool WriteVariable(RContext &ctx, int32_t object, int32_t id, int64_t k, const RValue &value) {
    switch (object) {
    case ObjLocal:
        // A local kept in a frame slot is never indexed: the bytecode keeps only those there.
        if (RValue *slot = k == 0 ? LocalSlot(ctx, id) : nullptr)
            *slot = value;
        else
            Locals(ctx).Slot(id, k) = value;
        return true;
    case ObjNone:
    case ObjSelf:
        return WriteInstanceVariable(ctx.self, id, k, value);
    case ObjOther:
        return WriteInstanceVariable(ctx.other, id, k, value);
    case ObjGlobal:
        GlobalVariables().Slot(id, k) = value;
        return true;
    case ObjAll: {
        bool ok = true;
        const CInstanceList &list = Instances();
        for (int32_t i = 0; i < list.Count(); ++i)
            if (!list.At(i)->deleted) ok = WriteInstanceVariable(list.At(i), id, k, value);
        return ok;
    }
    default: {
        if (object < 0) return false;
        if (object < FirstUserVariableId) {
            bool ok = true;
            const std::vector<CInstance *> &family = Instances().Family(object);
            // Indexing with a fresh size() on each pass stays valid if a setter makes this vector
            // grow. A family with no live instance counts as a successful write.
            for (size_t i = 0; i < family.size(); ++i)
                if (!family[i]->deleted) ok = WriteInstanceVariable(family[i], id, k, value);
            return ok;
        }
        CInstance *inst = Instances().Find(object);
        // A write to an instance that is gone is dropped without an error, while a read through
        // the same id finds nothing.
        if (!inst || inst->deleted) return true;
        return WriteInstanceVariable(inst, id, k, value);
    }
    }
}

std::string UnknownVariableMessage(int32_t id, int64_t k) {
    std::string m = "Unknown variable " + VariableName(id);
    if (k != 0) m += " or array index out of bounds";
    return m;
}

// The first child gives the object and the others the indices, evaluated in that order. After
// ExecError, object may be unset, so callers must not use it.
int ResolveVariable(RContext &ctx, const RToken &node, int32_t &object, int64_t &k) {
    k = 0;
    if (node.kind == NodeFixedVariable) {
        object = node.object;
        return ExecNormal;
    }
    RValue v;
    const RToken &object_node = node.children[0];
    int64_t wide;
    if (object_node.kind == NodeConstant && object_node.value.kind == ty_real) {
        wide = RoundIndex(object_node.value.real);
    } else {
        if (Evaluate(ctx, object_node, v) != ExecNormal) return ExecError;
        if (v.kind != ty_real) {
            ctx.code->Error(object_node.pos, "Wrong type of variable index");
            return ExecError;
        }
        wide = RoundIndex(v.real);
    }
    // A plain narrowing would wrap, turning 4294967297 into object 1; out-of-range values are
    // replaced instead.
    object = wide > INT32_MAX ? INT32_MAX : wide < INT32_MIN ? -8 : int32_t(wide);
    for (size_t i = 1; i < node.children.size(); ++i) {
        const RToken &index_node = node.children[i];
        // Peek saves a copy when the operand can be read in place. The pointer is used up before
        // the next index is evaluated, which could change the store it points into.
        const RValue *p = Peek(ctx, index_node);
        if (!p) {
            if (Evaluate(ctx, index_node, v) != ExecNormal) return ExecError;
            p = &v;
        }
        if (p->kind != ty_real) {
            ctx.code->Error(index_node.pos, "Wrong type of array index");
            return ExecError;
        }
        int64_t index = RoundIndex(p->real);
        // The test follows rounding, so -0.4 becomes 0 and passes, while NaN rounds to INT64_MIN
        // and is reported here.
        if (index < 0) {
            ctx.code->Error(index_node.pos, "Negative array index");
            return ExecError;
        }
        if (index >= ArrayRowSize) {
            ctx.code->Error(index_node.pos, "Array index >= 32000");
            return ExecError;
        }
        // Two indices fold into one number: with rows of 32000, [2, 5] gives 2 * 32000 + 5 =
        // 64005, which ElementOf splits back into row 2, column 5. A single index k is the same
        // element as [0, k].
        k = i == 1 ? index : k * ArrayRowSize + index;
    }
    return ExecNormal;
}

int ReadVariableNode(RContext &ctx, const RToken &node, RValue &out) {
    int32_t object;
    int64_t k;
    // ResolveVariable has already reported its own error, so only a missing variable is reported
    // below.
    if (ResolveVariable(ctx, node, object, k) != ExecNormal) return ExecError;
    if (ReadVariable(ctx, object, node.id, k, out)) return ExecNormal;
    ctx.code->Error(node.pos, UnknownVariableMessage(node.id, k));
    return ExecError;
}

} // namespace qx
