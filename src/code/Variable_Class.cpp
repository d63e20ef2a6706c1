// Variable name index and variable stores.
#include "code/Variable_Class.h"

#include "code/Code_Limits.h"
#include "runner/Support_Stream.h"

#include <unordered_map>

namespace qx {

// When set, CVariableList::GetValue answers 0 for a missing variable or element and reports
// success.
bool TreatUninitializedAsZero = false;

namespace {
// Each vector turns a position into a name and its map turns the name back into an id, so the two
// must always be extended together. Entries are never removed, which keeps ids valid for the whole
// run.
struct NameIndex {
    std::vector<std::string> builtin;
    std::vector<std::string> user;
    std::unordered_map<std::string, int32_t> builtin_ids;
    std::unordered_map<std::string, int32_t> user_ids;
    size_t user_bytes = 0;
};
NameIndex &Names() {
    static NameIndex index;
    return index;
}
} // namespace

int32_t AddBuiltinVariableName(const std::string &name) {
    NameIndex &n = Names();
    if (int32_t(n.builtin.size()) >= MaxBuiltinVariables) return -1;
    int32_t id = int32_t(n.builtin.size());
    n.builtin.push_back(name);
    n.builtin_ids.emplace(name, id); // the first registration of a name wins
    return id;
}

// Built-in names are searched first, so a user variable can never hide one of them.
int32_t LookupVariableId(const std::string &name) {
    NameIndex &n = Names();
    if (auto it = n.builtin_ids.find(name); it != n.builtin_ids.end()) return it->second;
    if (auto it = n.user_ids.find(name); it != n.user_ids.end()) return it->second;
    return -1;
}

int32_t FindVariableId(const std::string &name) {
    int32_t id = LookupVariableId(name);
    if (id >= 0) return id;
    NameIndex &n = Names();
    // user_bytes grows only after passing this test and so never exceeds the limit, which keeps
    // the subtraction from going below zero.
    if (int32_t(n.user.size()) >= MaxVariableNames || name.size() > MaxVariableNameBytes - n.user_bytes)
        return -1;
    // User ids start at a fixed base instead of following the last built-in, so the third new name
    // gets FirstUserVariableId + 2 however many built-ins exist.
    id = FirstUserVariableId + int32_t(n.user.size());
    n.user_bytes += name.size();
    n.user.push_back(name);
    n.user_ids.emplace(name, id);
    return id;
}

std::string VariableName(int32_t id) {
    NameIndex &n = Names();
    if (id < FirstUserVariableId) {
        if (id >= 0 && id < int32_t(n.builtin.size())) return n.builtin[size_t(id)];
        return "<unknown built-in variable>";
    }
    size_t k = size_t(id - FirstUserVariableId);
    if (k < n.user.size()) return n.user[k];
    return "<unknown variable>";
}

int32_t BuiltinVariableCount() {
    return int32_t(Names().builtin.size());
}

const RVariable *CVariableList::FindVariable(int32_t id) const {
    // The search runs from the back, so recently added variables are found first. If loaded data
    // holds an id twice, the later entry wins.
    for (size_t i = items_.size(); i-- > 0;)
        if (items_[i].id == id) return &items_[i];
    return nullptr;
}

const RValue *CVariableList::Find(int32_t id, int64_t k) const {
    const RVariable *v = FindVariable(id);
    if (!v || k < 0) return nullptr;
    // Element 0 lives in value, not in the cells, so cells[0][0] is never read here.
    if (k == 0) return &v->value;
    // Undoes the flat numbering: element 64005 is row 2, column 5.
    size_t row = size_t(k / ArrayRowSize), col = size_t(k % ArrayRowSize);
    if (row < v->cells.size() && col < v->cells[row].size()) return &v->cells[row][col];
    return nullptr;
}

bool CVariableList::GetValue(int32_t id, int64_t k, RValue &out) const {
    if (const RValue *p = Find(id, k)) {
        out = *p;
        return true;
    }
    if (TreatUninitializedAsZero) {
        out = RValue(0.0);
        return true;
    }
    return false;
}

// Returns a place to write to, creating what is missing. The reference holds only until the list
// next grows or is cleared, so it should be used at once.
RValue &CVariableList::Slot(int32_t id, int64_t k) {
    RVariable *v = const_cast<RVariable *>(FindVariable(id));
    if (!v) {
        items_.push_back(RVariable{id, RValue(), {}});
        v = &items_.back();
    }
    if (k <= 0) return v->value;
    size_t row = size_t(k / ArrayRowSize), col = size_t(k % ArrayRowSize);
    // Rows grow one by one and only as far as needed: writing row 2, column 5 leaves new rows 0
    // and 1 empty and gives row 2 six cells. The cells filled in on the way hold a default RValue
    // and count as present when read.
    if (v->cells.size() <= row) v->cells.resize(row + 1);
    std::vector<RValue> &r = v->cells[row];
    if (r.size() <= col) r.resize(col + 1);
    return r[col];
}

void CVariableList::SetValue(int32_t id, int64_t k, const RValue &value) {
    Slot(id, k) = value;
}

namespace {
constexpr int32_t VariableListVersion = 440;
}

// Rows have different lengths, so each one is preceded by its cell count. LoadFrom reads the same
// sequence, and a change to one needs the same change in the other.
void CVariableList::SaveTo(CStream &s) const {
    s.WriteInt(VariableListVersion);
    s.WriteInt(count());
    for (const RVariable &v : items_) {
        s.WriteInt(v.id);
        WriteValue(s, v.value);
        s.WriteInt(int32_t(v.cells.size()));
        for (const std::vector<RValue> &row : v.cells) {
            s.WriteInt(int32_t(row.size()));
            for (const RValue &c : row)
                WriteValue(s, c);
        }
    }
}

void CVariableList::LoadFrom(CStream &s) {
    // The old contents go before the version is checked, so data of another version leaves an
    // empty list, not the previous variables.
    Clear();
    if (s.ReadInt() != VariableListVersion) return;
    int32_t n = s.ReadInt();
    // Counts come from the file: grow as the data arrives instead of reserving on trust.
    for (int32_t i = 0; i < n; ++i) {
        RVariable v;
        v.id = s.ReadInt();
        v.value = ReadValue(s);
        int32_t rows = s.ReadInt();
        for (int32_t r = 0; r < rows; ++r) {
            std::vector<RValue> row;
            int32_t cells = s.ReadInt();
            for (int32_t c = 0; c < cells; ++c)
                row.push_back(ReadValue(s));
            v.cells.push_back(std::move(row));
        }
        items_.push_back(std::move(v));
    }
}

} // namespace qx
