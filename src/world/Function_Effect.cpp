// effect_ functions: the built-in effects below and above the instances, and clearing them.
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "world/Effect_Main.h"

namespace qx {

namespace {

void Create(bool below, const RValue *args) {
    CreateEffect(below, ArgInt32(args[0]), ArgReal(args[1]), ArgReal(args[2]), ArgInt32(args[3]),
                 ArgInt32(args[4]));
}

void effect_create_below(QX_ARGS) {
    Create(true, args);
}
void effect_create_above(QX_ARGS) {
    Create(false, args);
}
void effect_clear(QX_ARGS) {
    ClearEffects();
}

const FunctionRegistrar registrar([] {
    AddFunction("effect_create_below", effect_create_below, 5);
    AddFunction("effect_create_above", effect_create_above, 5);
    AddFunction("effect_clear", effect_clear, 0);
});

} // namespace

} // namespace qx
