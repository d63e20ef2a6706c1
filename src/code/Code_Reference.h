// The reference of the language's built-in names: for each function its argument names and one line
// on what it does, for each built-in variable and constant its line. Each family keeps its table in
// a file of its own under reference/; the reference, the language server and the debug window read
// them through these lookups.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

namespace qx {

enum class ReferenceKind { Function, Variable, Constant };

struct RReferenceEntry {
    const char *name;
    // Functions: the argument names, comma separated ("..." closes a list of any length). Constants:
    // a name ending in '*' stands for every built-in constant that starts with what comes before it.
    const char *args;
    const char *line;
};

struct RReference {
    std::string name, args, line, family;
    ReferenceKind kind = ReferenceKind::Function;
};

// A family's table, added to the reference when the library is loaded.
struct ReferenceTable {
    ReferenceTable(const char *family, ReferenceKind kind, std::initializer_list<RReferenceEntry> entries);
};

// The entry of a built-in function, variable or constant by name, or nullptr.
const RReference *FunctionReference(const std::string &name);
const RReference *VariableReference(const std::string &name);
const RReference *ConstantReference(const std::string &name);

// Every entry of a kind, by family in the order the families were added and by the order within them.
std::vector<const RReference *> ReferenceEntries(ReferenceKind kind);

// "name(arg, arg)" for a function entry.
std::string ReferenceSignature(const RReference &entry);

} // namespace qx
