// Native library calls: the table of defined external functions, loading libraries by the game's
// lookup rule, and calling a defined function with script values through libffi.
#pragma once
#include "code/Code_Value.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

constexpr int32_t MaxExternalArguments = 12;
// Functions with more arguments than this take reals only.
constexpr int32_t MaxExternalMixedArguments = 4;

// The calling conventions a definition names. Both are the platform's C convention here: the
// callee-cleans convention exists only on 32-bit Windows.
enum ExternalConvention : int32_t { ConventionCdecl = 0, ConventionStdcall = 1 };

// Defines a function of a library: n argument types (ty_string or ty_real each) and the result
// type. Returns the new id, or -1 when the counts or types are out of range, the library cannot be
// loaded or has no such symbol.
int32_t DefineExternal(const std::string &library, const std::string &name, int32_t convention,
                       int32_t result_type, const std::vector<int32_t> &types);
// Calls a defined function with n arguments. False, with the result untouched, when the id names
// no entry, its library was freed or n is not its argument count.
bool CallExternal(int32_t id, const RValue *args, int32_t n, RValue &result);
// Unloads a library (name compared without regard to letter case); calls through its ids do nothing.
void FreeExternal(const std::string &library);
// Unloads everything and empties the table (end of a run).
void ClearExternals();
int32_t ExternalCount();
// Libraries actually loaded from disk since the start (one load per library however many
// functions come from it).
int64_t ExternalLibraryLoads();

// The files a library name may stand for, in the order they are tried: a name with a folder is
// used as given; a plain name beside the game file, then among the extracted files, then on the
// system library path. A name ending in ".dll" also tries the name ending in ".so" and that with
// "lib" in front. Names of files in a folder match without regard to letter case.
std::vector<std::string> LibraryCandidates(const std::string &name, const std::string &game_folder,
                                           const std::vector<std::string> &extracted_files);

} // namespace qx
