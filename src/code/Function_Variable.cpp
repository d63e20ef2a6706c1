// The variable_ functions: global and instance variables looked up by name at run time.
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Variable.h"
#include "code/Variable_Class.h"
#include "world/Instance_Class.h"

namespace qx {

namespace {

// Element number from index arguments; false after reporting an index outside 0..31999.
bool Element(const RValue *indices, int count, int64_t &k) {
    // With no indices k stays 0, which is where the store keeps the plain value, so a variable and
    // its element 0 are the same thing.
    k = 0;
    for (int i = 0; i < count; ++i) {
        int64_t index = RoundToInt64(indices[i].real);
        if (index < 0 || index >= ArrayRowSize) {
            ReportActionError("Array index >= 32000", false);
            return false;
        }
        // Each index acts as one digit in base ArrayRowSize, so [2, 5] becomes 2 * 32000 + 5 =
        // 64005. The variable store divides by the same constant to get row and column back.
        k = k * ArrayRowSize + index;
    }
    return true;
}

// The id of the named variable; -1 after reporting a name the name table has no room for.
int32_t Id(const RValue &name) {
    // The lookup adds an unknown name to the index, so reading or testing a variable that was
    // never set also uses up a name entry.
    const int32_t id = FindVariableId(name.str.str());
    if (id < 0) ReportActionError(TooManyNamesMessage, false);
    return id;
}

// The name comes first and the indices follow it. Indices are checked before the name is looked
// up, so a bad index registers no name, and on any failure result is left as the caller passed it.
template <int Indices> void GlobalGet(CInstance *, CInstance *, int, RValue &result, RValue *args) {
    int64_t k;
    if (!Element(args + 1, Indices, k)) return;
    const int32_t id = Id(args[0]);
    RValue v;
    if (id >= 0 && GlobalVariables().GetValue(id, k, v)) result = v;
}

template <int Indices> void GlobalSet(CInstance *, CInstance *, int, RValue &, RValue *args) {
    int64_t k;
    if (!Element(args + 1, Indices, k)) return;
    // The value sits behind the name and the indices, at args[3] for two indices. Slot creates the
    // variable or element when it is missing, so a set needs no earlier declaration.
    if (const int32_t id = Id(args[0]); id >= 0) GlobalVariables().Slot(id, k) = args[1 + Indices];
}

template <int Indices> void LocalGet(CInstance *self, CInstance *, int, RValue &result, RValue *args) {
    int64_t k;
    if (!Element(args + 1, Indices, k)) return;
    const int32_t id = Id(args[0]);
    RValue v;
    if (id >= 0 && ReadInstanceVariable(self, id, k, v)) result = v;
}

template <int Indices> void LocalSet(CInstance *self, CInstance *, int, RValue &, RValue *args) {
    int64_t k;
    if (!Element(args + 1, Indices, k)) return;
    if (const int32_t id = Id(args[0]); id >= 0) WriteInstanceVariable(self, id, k, args[1 + Indices]);
}

void variable_global_exists(CInstance *, CInstance *, int, RValue &result, RValue *args) {
    const int32_t id = Id(args[0]);
    RValue v;
    result.SetReal(id >= 0 && GlobalVariables().GetValue(id, 0, v) ? 1 : 0);
}

void variable_local_exists(CInstance *self, CInstance *, int, RValue &result, RValue *args) {
    int32_t id = Id(args[0]);
    RValue v;
    // A built-in id counts as existing without a look at the instance. Element 0 is enough for the
    // others, because writing any element creates the whole variable, its element 0 included.
    result.SetReal(id >= 0 && (id < FirstUserVariableId || self->variables.GetValue(id, 0, v)) ? 1 : 0);
}

// The last number is the argument count the templates rely on: the name, the indices, and the
// value for a setter. For example, variable_global_array2_set takes 1 + 2 + 1 = 4.
const FunctionRegistrar registrar([] {
    AddFunction("variable_global_exists", variable_global_exists, 1);
    AddFunction("variable_local_exists", variable_local_exists, 1);
    AddFunction("variable_global_get", GlobalGet<0>, 1);
    AddFunction("variable_global_array_get", GlobalGet<1>, 2);
    AddFunction("variable_global_array2_get", GlobalGet<2>, 3);
    AddFunction("variable_local_get", LocalGet<0>, 1);
    AddFunction("variable_local_array_get", LocalGet<1>, 2);
    AddFunction("variable_local_array2_get", LocalGet<2>, 3);
    AddFunction("variable_global_set", GlobalSet<0>, 2);
    AddFunction("variable_global_array_set", GlobalSet<1>, 3);
    AddFunction("variable_global_array2_set", GlobalSet<2>, 4);
    AddFunction("variable_local_set", LocalSet<0>, 2);
    AddFunction("variable_local_array_set", LocalSet<1>, 3);
    AddFunction("variable_local_array2_set", LocalSet<2>, 4);
});

} // namespace

} // namespace qx
