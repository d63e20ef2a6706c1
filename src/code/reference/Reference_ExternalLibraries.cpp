// Reference of the built-in functions: external libraries.
#include "code/Code_Reference.h"

namespace qx {
namespace {

// Describes how a function of a library is defined, called and released. A define call yields the
// id that the matching call function takes first, so defining has to come before calling;
// external_free takes the library's name instead of that id. The parameter lists are plain text,
// and a trailing "..." marks a list whose length varies. The ty_ and dll_ groups of the constants
// table supply the type and calling convention arguments.
const ReferenceTable table(
    "External libraries", ReferenceKind::Function,
    {
        {"external_define", "dll, name, calltype, restype, argnumb, arg1type, ...",
         "Library, name, calling convention, result type, argument count n, then n argument types defines a "
         "function."},
        {"external_call", "id, arg1, arg2, ...",
         "Calls an external function with its arguments; returns its result."},
        {"external_free", "dll", "Library unloads the library."},
        {"external_define0", "dll, name, restype",
         "Defines an external function with 0 arguments, called the C way; returns its id."},
        {"external_define1", "dll, name, arg1type, restype",
         "Defines an external function with 1 arguments, called the C way; returns its id."},
        {"external_define2", "dll, name, arg1type, arg2type, restype",
         "Defines an external function with 2 arguments, called the C way; returns its id."},
        {"external_define3", "dll, name, arg1type, arg2type, arg3type, restype",
         "Defines an external function with 3 arguments, called the C way; returns its id."},
        {"external_define4", "dll, name, arg1type, arg2type, arg3type, arg4type, restype",
         "Defines an external function with 4 arguments, called the C way; returns its id."},
        {"external_define5", "dll, name, restype",
         "Defines an external function with 5 arguments, called the C way; returns its id."},
        {"external_define6", "dll, name, restype",
         "Defines an external function with 6 arguments, called the C way; returns its id."},
        {"external_define7", "dll, name, restype",
         "Defines an external function with 7 arguments, called the C way; returns its id."},
        {"external_define8", "dll, name, restype",
         "Defines an external function with 8 arguments, called the C way; returns its id."},
        {"external_call0", "id", "Calls an external function with 0 arguments; returns its result."},
        {"external_call1", "id, arg1", "Calls an external function with 1 arguments; returns its result."},
        {"external_call2", "id, arg1, arg2",
         "Calls an external function with 2 arguments; returns its result."},
        {"external_call3", "id, arg1, arg2, arg3",
         "Calls an external function with 3 arguments; returns its result."},
        {"external_call4", "id, arg1, arg2, arg3, arg4",
         "Calls an external function with 4 arguments; returns its result."},
        {"external_call5", "id, arg1, arg2, arg3, arg4, arg5",
         "Calls an external function with 5 arguments; returns its result."},
        {"external_call6", "id, arg1, arg2, arg3, arg4, arg5, arg6",
         "Calls an external function with 6 arguments; returns its result."},
        {"external_call7", "id, arg1, arg2, arg3, arg4, arg5, arg6, arg7",
         "Calls an external function with 7 arguments; returns its result."},
        {"external_call8", "id, arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8",
         "Calls an external function with 8 arguments; returns its result."},
        {"window_handle", "", "The handle of the game window."},
    });

} // namespace
} // namespace qx
