// The tables of the reference, gathered by kind and name.
#include "code/Code_Reference.h"

#include "code/Code_Constant.h"

#include <algorithm>
#include <map>
#include <memory>

namespace qx {

namespace {

struct Store {
    std::vector<std::unique_ptr<RReference>> entries;
    std::map<std::string, const RReference *> by_name[3];
    // Constant groups: a prefix and the entry that speaks for its constants.
    std::vector<std::pair<std::string, const RReference *>> prefixes;
};

Store &Entries() {
    static Store store;
    return store;
}

} // namespace

ReferenceTable::ReferenceTable(const char *family, ReferenceKind kind,
                               std::initializer_list<RReferenceEntry> list) {
    Store &s = Entries();
    for (const RReferenceEntry &e : list) {
        auto r = std::make_unique<RReference>();
        r->name = e.name;
        r->args = e.args ? e.args : "";
        r->line = e.line;
        r->family = family;
        r->kind = kind;
        if (kind == ReferenceKind::Constant && !r->name.empty() && r->name.back() == '*')
            s.prefixes.emplace_back(r->name.substr(0, r->name.size() - 1), r.get());
        else
            s.by_name[int(kind)].emplace(r->name, r.get());
        s.entries.push_back(std::move(r));
    }
}

const RReference *FunctionReference(const std::string &name) {
    const auto &m = Entries().by_name[int(ReferenceKind::Function)];
    auto it = m.find(name);
    return it == m.end() ? nullptr : it->second;
}

const RReference *VariableReference(const std::string &name) {
    const auto &m = Entries().by_name[int(ReferenceKind::Variable)];
    auto it = m.find(name);
    return it == m.end() ? nullptr : it->second;
}

const RReference *ConstantReference(const std::string &name) {
    const Store &s = Entries();
    const auto &m = s.by_name[int(ReferenceKind::Constant)];
    if (auto it = m.find(name); it != m.end()) return it->second;
    // The longest prefix of a group speaks for the constant.
    const RReference *best = nullptr;
    size_t best_length = 0;
    for (const auto &[prefix, entry] : s.prefixes)
        if (name.rfind(prefix, 0) == 0 && prefix.size() >= best_length) {
            best = entry;
            best_length = prefix.size();
        }
    return best;
}

std::vector<const RReference *> ReferenceEntries(ReferenceKind kind) {
    std::vector<const RReference *> out;
    for (const auto &e : Entries().entries)
        if (e->kind == kind) out.push_back(e.get());
    // Tables are added in no fixed order: families go by name, entries keep their table's order.
    std::stable_sort(out.begin(), out.end(),
                     [](const RReference *a, const RReference *b) { return a->family < b->family; });
    return out;
}

std::string ReferenceSignature(const RReference &entry) {
    return entry.name + "(" + entry.args + ")";
}

} // namespace qx
