#include "services/Support_DLL.h"

#include "platform/Platform_Files.h"
#include "runner/Runner_Form.h"

#include <dlfcn.h>
#include <ffi.h>

#include <filesystem>
#include <memory>
#include <system_error>

namespace qx {

namespace {

struct RExternal {
    std::string library;
    void *handle = nullptr;
    std::string name;
    void *address = nullptr;
    int32_t convention = ConventionCdecl;
    int32_t argc = 0;
    int32_t types[MaxExternalArguments] = {};
    int32_t result_type = ty_real;
    // The call interface built once at definition.
    ffi_cif cif{};
    ffi_type *arg_types[MaxExternalArguments] = {};
};

std::vector<std::unique_ptr<RExternal>> &Table() {
    static std::vector<std::unique_ptr<RExternal>> table;
    return table;
}
int64_t g_loads = 0;

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// The base names a library name may be found under.
std::vector<std::string> BaseNames(const std::string &base) {
    std::vector<std::string> names{base};
    if (base.size() > 4 && SameText(std::string_view(base).substr(base.size() - 4), ".dll")) {
        const std::string stem = base.substr(0, base.size() - 4);
        names.push_back(stem + ".so");
        names.push_back("lib" + stem + ".so");
    }
    return names;
}

std::string BaseName(const std::string &path) {
    const size_t p = path.find_last_of('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

// The file of a folder named base, the exact name first, else one that differs only in case.
std::string FindInFolder(const std::string &folder, const std::string &base) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exact = fs::path(folder) / base;
    if (fs::is_regular_file(exact, ec)) return exact.string();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (SameText(it->path().filename().string(), base) && it->is_regular_file(ec))
            return it->path().string();
    return "";
}

// dlopen reads a name without a slash as "search the system path": a file found in a folder is
// always given with one.
std::string AsPath(const std::string &file) {
    return file.find('/') == std::string::npos ? "./" + file : file;
}

void *LoadLibraryFile(const std::string &library) {
    const StartupState &st = Startup();
    std::error_code ec;
    const std::filesystem::path game =
        st.game_file.empty() ? std::filesystem::path() : std::filesystem::absolute(st.game_file, ec);
    const std::string folder = game.empty() || ec ? std::string(".") : game.parent_path().string();
    for (const std::string &file : LibraryCandidates(library, folder, st.ExtractedFiles)) {
        if (void *h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            ++g_loads;
            return h;
        }
    }
    return nullptr;
}

bool Referenced(void *handle) {
    for (const auto &e : Table())
        if (e->handle == handle) return true;
    return false;
}

} // namespace

std::vector<std::string> LibraryCandidates(const std::string &name, const std::string &game_folder,
                                           const std::vector<std::string> &extracted_files) {
    std::vector<std::string> out;
    if (name.empty()) return out;
    const std::string path = HostPath(name);
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) {
        const std::string folder = path.substr(0, slash + 1);
        for (const std::string &base : BaseNames(path.substr(slash + 1)))
            out.push_back(folder + base);
        return out;
    }
    const std::vector<std::string> bases = BaseNames(path);
    for (const std::string &base : bases) {
        std::string found = FindInFolder(game_folder, base);
        if (!found.empty()) out.push_back(AsPath(found));
    }
    for (const std::string &base : bases)
        for (const std::string &file : extracted_files)
            if (SameText(BaseName(file), base)) out.push_back(AsPath(file));
    for (const std::string &base : bases)
        out.push_back(base);
    return out;
}

int32_t DefineExternal(const std::string &library, const std::string &name, int32_t convention,
                       int32_t result_type, const std::vector<int32_t> &types) {
    const int32_t n = int32_t(types.size());
    if (n > MaxExternalArguments) return -1;
    if (n > MaxExternalMixedArguments)
        for (int32_t t : types)
            if (t == ty_string) return -1;
    // A zero inside a name would make the loader see a shorter name than the game gave.
    if (library.find('\0') != std::string::npos || name.find('\0') != std::string::npos) return -1;

    auto &table = Table();
    void *handle = nullptr;
    for (const auto &e : table)
        if (e->handle && SameText(e->library, library)) {
            handle = e->handle;
            break;
        }
    const bool loaded_here = handle == nullptr;
    if (loaded_here) handle = LoadLibraryFile(library);
    if (!handle) return -1;
    void *address = dlsym(handle, name.c_str());
    auto entry = std::make_unique<RExternal>();
    if (address) {
        entry->library = library;
        entry->handle = handle;
        entry->name = name;
        entry->address = address;
        entry->convention = convention;
        entry->argc = n;
        entry->result_type = result_type == ty_string ? ty_string : ty_real;
        for (int32_t i = 0; i < n; ++i) {
            entry->types[i] = types[size_t(i)] == ty_string ? ty_string : ty_real;
            entry->arg_types[i] = entry->types[i] == ty_string ? &ffi_type_pointer : &ffi_type_double;
        }
        ffi_type *rtype = entry->result_type == ty_string ? &ffi_type_pointer : &ffi_type_double;
        if (ffi_prep_cif(&entry->cif, FFI_DEFAULT_ABI, unsigned(n), rtype, entry->arg_types) != FFI_OK)
            address = nullptr;
    }
    if (!address) {
        // A library that no definition uses is not kept loaded.
        if (loaded_here && !Referenced(handle)) dlclose(handle);
        return -1;
    }
    table.push_back(std::move(entry));
    return int32_t(table.size()) - 1;
}

bool CallExternal(int32_t id, const RValue *args, int32_t n, RValue &result) {
    auto &table = Table();
    if (id < 0 || id >= int32_t(table.size())) return false;
    RExternal &e = *table[size_t(id)];
    if (!e.handle || n != e.argc) return false;
    double reals[MaxExternalArguments];
    const char *texts[MaxExternalArguments];
    void *values[MaxExternalArguments];
    for (int32_t i = 0; i < n; ++i) {
        const RValue &a = args[i];
        if (e.types[i] == ty_string) {
            // The text stays alive (and zero-terminated) in the argument for the whole call.
            texts[i] = a.kind == ty_string ? a.str.data() : "";
            values[i] = &texts[i];
        } else {
            reals[i] = a.kind == ty_real ? a.real : 0.0;
            values[i] = &reals[i];
        }
    }
    union {
        double real;
        const char *text;
        ffi_arg word;
    } out{};
    ffi_call(&e.cif, FFI_FN(e.address), &out, values);
    if (e.result_type == ty_string)
        result.SetString(RString(out.text ? out.text : ""));
    else
        result.SetReal(out.real);
    return true;
}

void FreeExternal(const std::string &library) {
    void *unloaded = nullptr;
    for (const auto &e : Table()) {
        if (!e->handle || !SameText(e->library, library)) continue;
        if (!unloaded) {
            unloaded = e->handle;
            dlclose(unloaded);
        }
        e->handle = nullptr;
    }
}

void ClearExternals() {
    auto &table = Table();
    for (size_t i = 0; i < table.size(); ++i) {
        void *h = table[i]->handle;
        if (!h) continue;
        for (size_t j = i; j < table.size(); ++j)
            if (table[j]->handle == h) table[j]->handle = nullptr;
        dlclose(h);
    }
    table.clear();
}

int32_t ExternalCount() {
    return int32_t(Table().size());
}

int64_t ExternalLibraryLoads() {
    return g_loads;
}

} // namespace qx
