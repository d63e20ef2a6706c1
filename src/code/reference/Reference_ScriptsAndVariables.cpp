// Reference of the built-in functions: scripts and variables.
#include "code/Code_Reference.h"

namespace qx {
namespace {

// Holds the reference for running scripts or code text and for reaching variables by name. The
// variable entries form a regular grid: global or local, then exists, get or set, with array forms
// taking one index and array2 forms taking two before any value. Local always means the calling
// instance, which is also the instance that execute_string and execute_file run for. In
// script_execute the argument text ends in "..." because the count varies: the script index comes
// first and at most 15 values follow, so a full call has 16 arguments.
const ReferenceTable table(
    "Scripts and variables", ReferenceKind::Function,
    {
        {"show_debug_message", "str", "Writes the string to the debug output (standard output)."},
        {"script_exists", "ind", "1 when the script exists, else 0."},
        {"script_get_name", "ind", "The name of the script."},
        {"script_name", "ind", "The name of the script."},
        {"script_get_text", "ind", "The text of the script."},
        {"script_execute", "ind, arg0, arg1, ...",
         "N, then any number of values calls script n with the values after n as its arguments (at "
         "most 15)."},
        {"execute_string", "str", "Compiles and runs the string as code for the calling instance."},
        {"execute_file", "fname", "Runs the code in the file for the calling instance."},
        {"variable_global_exists", "name", "1 when the global variable exists, else 0."},
        {"variable_local_exists", "name", "1 when the calling instance has the variable, else 0."},
        {"variable_global_get", "name", "The value of the global variable."},
        {"variable_global_array_get", "name, ind", "Element ind of the global array."},
        {"variable_global_array2_get", "name, ind1, ind2", "Element [ind1, ind2] of the global array."},
        {"variable_local_get", "name", "The value of the calling instance's variable."},
        {"variable_local_array_get", "name, ind", "Element ind of the instance's array."},
        {"variable_local_array2_get", "name, ind1, ind2", "Element [ind1, ind2] of the instance's array."},
        {"variable_global_set", "name, value", "Sets the global variable."},
        {"variable_global_array_set", "name, ind, value", "Sets element ind of the global array."},
        {"variable_global_array2_set", "name, ind1, ind2, value",
         "Sets element [ind1, ind2] of the global array."},
        {"variable_local_set", "name, value", "Sets the calling instance's variable."},
        {"variable_local_array_set", "name, ind, value", "Sets element ind of the instance's array."},
        {"variable_local_array2_set", "name, ind1, ind2, value",
         "Sets element [ind1, ind2] of the instance's array."},
    });

} // namespace
} // namespace qx
