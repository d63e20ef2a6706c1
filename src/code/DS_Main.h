// The data structures game code creates by number: stacks, queues, lists, maps, priority queues and
// grids, their six tables with slot reuse, and the one ordering of values their searches use.
#pragma once
#include "code/Code_Value.h"

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace qx {

// The tolerance for reals, 1e-8 at start; setting it takes the absolute value.
double DSPrecision();
void SetDSPrecision(double p);
// Incremented by every change of the precision, so that ordered indexes know to rebuild.
uint64_t DSOrderingGeneration();

// The ordering of values: reals within the tolerance are equal, strings compare by bytes, a real is
// smaller than a string. NaN counts as equal to NaN and greater than every other real.
int DSCompareReals(double a, double b);
inline int DSCompare(const RValue &a, const RValue &b) {
    if (a.kind == ty_real) return b.kind == ty_real ? DSCompareReals(a.real, b.real) : -1;
    if (b.kind == ty_real) return 1;
    int c = a.str.view().compare(b.str.view());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}
struct DSLess {
    bool operator()(const RValue &a, const RValue &b) const { return DSCompare(a, b) < 0; }
};

class CDS_Stack {
public:
    std::vector<RValue> values;
    virtual ~CDS_Stack() = default;
};

// values[head] to the end are the queue.
class CDS_Queue {
public:
    std::vector<RValue> values;
    size_t head = 0;
    virtual ~CDS_Queue() = default;
    size_t Size() const { return values.size() - head; }
    void Clear() {
        values.clear();
        head = 0;
    }
    // Removes the head value; false when the queue is empty.
    bool Dequeue(RValue &out);
};

class CDS_List {
public:
    std::vector<RValue> values;
    virtual ~CDS_List() = default;
    // The first position whose value equals v; -1 when none.
    int64_t FindIndex(const RValue &v) const;
    // Ascending is stable; descending puts equal values in reverse of their order before.
    void Sort(bool ascending);
};

// Keys in order; a key equal to keys present goes after them, so the first added is found first.
class CDS_Map {
public:
    std::multimap<RValue, RValue, DSLess> pairs;
    virtual ~CDS_Map() = default;
    // The first pair whose key equals key, or end.
    std::multimap<RValue, RValue, DSLess>::iterator FindFirst(const RValue &key);
};

// Entries in the order they are stored (removing one moves the last into its place), with an index
// by priority so that the smallest and the largest are found in logarithmic time; among equal
// priorities the entry stored first wins.
class CDS_Priority {
public:
    CDS_Priority() : order_(ByPriority{this}) {}
    CDS_Priority(const CDS_Priority &) = delete;
    CDS_Priority &operator=(const CDS_Priority &) = delete;
    virtual ~CDS_Priority() = default;

    size_t Size() const { return values_.size(); }
    void Clear();
    void Add(const RValue &value, const RValue &priority);
    // Position of the first entry whose value equals v, or -1.
    int64_t FindValue(const RValue &v) const;
    const RValue &ValueAt(size_t i) const { return values_[i]; }
    const RValue &PriorityAt(size_t i) const { return priorities_[i]; }
    void ChangePriority(size_t i, const RValue &priority);
    void RemoveAt(size_t i);
    // Position of the entry with the smallest (largest) priority; the structure must not be empty.
    size_t MinPosition();
    size_t MaxPosition();

private:
    static constexpr uint32_t Probe = UINT32_MAX; // stands for probe_ in a search
    struct ByPriority {
        const CDS_Priority *q;
        bool operator()(uint32_t a, uint32_t b) const;
    };
    using Index = std::multiset<uint32_t, ByPriority>;
    void Rebuild();
    void Refresh() {
        if (generation_ != DSOrderingGeneration()) Rebuild();
    }

    std::vector<RValue> values_, priorities_;
    Index order_;
    std::vector<Index::iterator> where_; // each position's place in order_
    RValue probe_;
    uint64_t generation_ = 0;
};

// Cells [x][y], stored column by column.
class CDS_Grid {
public:
    int64_t width = 0, height = 0;
    std::vector<RValue> cells;
    virtual ~CDS_Grid() = default;
    RValue &At(int64_t x, int64_t y) { return cells[size_t(x * height + y)]; }
    bool Inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// The most cells a grid may have; larger sizes are refused rather than allowed to exhaust memory.
constexpr int64_t MaxDsGridCells = int64_t(1) << 25;

// A table of structures of one kind: a structure's number is its slot; a destroyed structure's
// slot is taken again by the next creation (the lowest empty one first).
template <class T> class DSTable {
public:
    int32_t Create(std::unique_ptr<T> s) {
        if (!empty_.empty()) {
            int32_t id = *empty_.begin();
            empty_.erase(empty_.begin());
            slots_[size_t(id)] = std::move(s);
            return id;
        }
        slots_.push_back(std::move(s));
        return int32_t(slots_.size() - 1);
    }
    T *Find(int64_t id) const {
        return id >= 0 && id < int64_t(slots_.size()) ? slots_[size_t(id)].get() : nullptr;
    }
    void Destroy(int64_t id) {
        slots_[size_t(id)].reset();
        empty_.insert(int32_t(id));
    }
    void Clear() {
        slots_.clear();
        empty_.clear();
    }

private:
    std::vector<std::unique_ptr<T>> slots_;
    std::set<int32_t> empty_;
};

DSTable<CDS_Stack> &Stacks();
DSTable<CDS_Queue> &Queues();
DSTable<CDS_List> &Lists();
DSTable<CDS_Map> &Maps();
DSTable<CDS_Priority> &Priorities();
DSTable<CDS_Grid> &Grids();
// Destroys every structure and restores the precision (the program's start).
void ClearDataStructures();

} // namespace qx
