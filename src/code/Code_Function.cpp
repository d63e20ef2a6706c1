// The built-in function registry.
#include "code/Code_Function.h"

#include "code/Code_Script.h"

#include <unordered_map>
#include <vector>

namespace qx {

namespace {
// Holds the built-in functions in a vector whose position is the id, with a map from name to id;
// other names are looked up as scripts.
struct Registry {
    std::vector<RFunction> functions;
    std::unordered_map<std::string, int> ids;
};
// Built on first use, so registrars running as static initialisers in other files can add
// functions in any order.
Registry &Functions() {
    static Registry r;
    return r;
}
} // namespace

int AddFunction(const std::string &name, FunctionHandler handler, int argc) {
    Registry &r = Functions();
    int id = int(r.functions.size());
    // The map is keyed by the cut name, so a lookup with more than 64 characters misses it.
    r.functions.push_back(RFunction{name.substr(0, 64), handler, argc});
    r.ids.emplace(r.functions.back().name, id); // the first function of a name is the one found
    return id;
}

int FindFunction(const std::string &name) {
    Registry &r = Functions();
    auto it = r.ids.find(name);
    if (it != r.ids.end()) return it->second;
    int32_t script = FindScript(name);
    return script < 0 ? -1 : ScriptFunctionBase + script;
}

int FunctionArgc(int id) { return id >= ScriptFunctionBase ? -1 : Functions().functions[size_t(id)].argc; }

const RFunction &GetFunction(int id) { return Functions().functions[size_t(id)]; }

int FunctionCount() { return int(Functions().functions.size()); }

} // namespace qx
