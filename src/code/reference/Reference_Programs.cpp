// Reference of the built-in functions: programs.
#include "code/Code_Reference.h"

namespace qx {
namespace {

// Builds the constant table that documents starting other programs and reading command-line
// parameters and environment variables; the quotes inside the execute_program text are escaped so
// that the message stays part of one description string.
const ReferenceTable
    table("Programs", ReferenceKind::Function,
          {
              {"execute_program", "program, arguments, wait",
               "Secure mode: \"In Secure mode you cannot execute program \" + program."},
              {"execute_shell", "file, arguments", "Opens a file or program through the desktop."},
              {"parameter_count", "", "Number of command-line parameters after the program name."},
              {"parameter_string", "n", "Command-line parameter n."},
              {"environment_get_variable", "name", "The variable's value, or the empty string."},
          });

} // namespace
} // namespace qx
