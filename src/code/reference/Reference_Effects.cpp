// Reference of the built-in functions: effects.
#include "code/Code_Reference.h"

namespace qx {
namespace {

const ReferenceTable table(
    "Effects", ReferenceKind::Function,
    {
        {"effect_create_below", "kind, x, y, size, color", "An effect of the kind below the instances."},
        {"effect_create_above", "kind, x, y, size, color", "An effect of the kind above the instances."},
        {"effect_clear", "", "Removes every effect."},
    });

} // namespace
} // namespace qx
