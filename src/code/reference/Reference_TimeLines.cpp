// Reference of the built-in functions: time lines.
#include "code/Code_Reference.h"

namespace qx {
namespace {

// Builds the constant table for time line functions, in which timeline_add returns the index that
// the other entries take as ind, and the moment entries also take a step to say where actions are
// added or removed.
const ReferenceTable table(
    "Time lines", ReferenceKind::Function,
    {
        {"timeline_exists", "ind", "1 when the time line exists, else 0."},
        {"timeline_get_name", "ind", "The name of the time line."},
        {"timeline_name", "ind", "The name of the time line."},
        {"timeline_add", "", "A new time line; returns its index."},
        {"timeline_delete", "ind", "Deletes the time line."},
        {"timeline_moment_add", "ind, step, codestr", "Adds code as an action at a step of the time line."},
        {"timeline_moment_clear", "ind, step", "Removes the actions at a step of the time line."},
    });

} // namespace
} // namespace qx
