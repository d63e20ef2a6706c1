// The ordering of values, the six structure classes and their tables.
#include "code/DS_Main.h"

#include <algorithm>

namespace qx {

namespace {
constexpr double DefaultPrecision = 1e-8;
double g_precision = DefaultPrecision;
uint64_t g_generation = 0;
} // namespace

double DSPrecision() {
    return g_precision;
}

void SetDSPrecision(double p) {
    g_precision = std::isnan(p) ? 0.0 : std::fabs(p); // NaN would make no value equal even to itself
    ++g_generation;
}

uint64_t DSOrderingGeneration() {
    return g_generation;
}

int DSCompareReals(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) ? (std::isnan(b) ? 0 : 1) : -1;
    if (a == b) return 0; // also for infinities, whose difference is no number
    if (std::isinf(a) || std::isinf(b)) return a < b ? -1 : 1; // no tolerance reaches infinity
    double tolerance = g_precision;
    if (tolerance == 0) tolerance = std::max(1e-12, 1e-12 * std::min(std::fabs(a), std::fabs(b)));
    if (std::fabs(a - b) <= tolerance) return 0;
    return a < b ? -1 : 1;
}

bool CDS_Queue::Dequeue(RValue &out) {
    if (head >= values.size()) return false;
    out = std::move(values[head]);
    values[head] = RValue();
    ++head;
    // Move what remains to the front once the dead part is long and larger than the live part.
    if (head > 16 && head > values.size() / 2) {
        values.erase(values.begin(), values.begin() + std::ptrdiff_t(head));
        head = 0;
    }
    return true;
}

int64_t CDS_List::FindIndex(const RValue &v) const {
    const size_t n = values.size();
    if (v.kind == ty_real && !std::isnan(v.real) && g_precision > 0 && std::isfinite(g_precision)) {
        // The common search for a real, with the ordering's test for reals written out.
        const double x = v.real, p = g_precision;
        for (size_t i = 0; i < n; ++i)
            if (values[i].kind == ty_real && (values[i].real == x || std::fabs(values[i].real - x) <= p))
                return int64_t(i);
        return -1;
    }
    for (size_t i = 0; i < n; ++i)
        if (DSCompare(values[i], v) == 0) return int64_t(i);
    return -1;
}

namespace {
// A stable merge sort with insertion-sorted runs: it takes from the right run only when that value
// is strictly before the left one, and its bounds never depend on the comparison, so even a
// tolerance that makes the ordering inconsistent cannot lead it astray.
template <class Before> void StableSort(std::vector<RValue> &v, Before before) {
    const size_t n = v.size();
    constexpr size_t Run = 16;
    for (size_t s = 0; s < n; s += Run) {
        const size_t e = std::min(n, s + Run);
        for (size_t i = s + 1; i < e; ++i)
            for (size_t j = i; j > s && before(v[j], v[j - 1]); --j)
                std::swap(v[j], v[j - 1]);
    }
    if (n <= Run) return;
    std::vector<RValue> buffer(n);
    std::vector<RValue> *from = &v, *to = &buffer;
    for (size_t width = Run; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(n, lo + width), hi = std::min(n, lo + 2 * width);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                (*to)[k++] = std::move(before((*from)[j], (*from)[i]) ? (*from)[j++] : (*from)[i++]);
            while (i < mid)
                (*to)[k++] = std::move((*from)[i++]);
            while (j < hi)
                (*to)[k++] = std::move((*from)[j++]);
        }
        std::swap(from, to);
    }
    if (from != &v) v = std::move(*from);
}
} // namespace

void CDS_List::Sort(bool ascending) {
    if (ascending)
        return StableSort(values, [](const RValue &a, const RValue &b) { return DSCompare(a, b) < 0; });
    // Descending, a value goes in front of the values equal to it: the stable descending order of
    // the reversed list.
    std::reverse(values.begin(), values.end());
    StableSort(values, [](const RValue &a, const RValue &b) { return DSCompare(a, b) > 0; });
}

std::multimap<RValue, RValue, DSLess>::iterator CDS_Map::FindFirst(const RValue &key) {
    auto it = pairs.lower_bound(key);
    return it != pairs.end() && DSCompare(it->first, key) == 0 ? it : pairs.end();
}

bool CDS_Priority::ByPriority::operator()(uint32_t a, uint32_t b) const {
    const RValue &pa = a == Probe ? q->probe_ : q->priorities_[a];
    const RValue &pb = b == Probe ? q->probe_ : q->priorities_[b];
    int c = DSCompare(pa, pb);
    if (c != 0) return c < 0;
    // The probe stands before every position of an equal priority.
    if (a == Probe || b == Probe) return a == Probe && b != Probe;
    return a < b;
}

void CDS_Priority::Clear() {
    order_.clear();
    where_.clear();
    values_.clear();
    priorities_.clear();
}

void CDS_Priority::Rebuild() {
    generation_ = DSOrderingGeneration();
    order_.clear();
    for (size_t i = 0; i < values_.size(); ++i)
        where_[i] = order_.insert(uint32_t(i));
}

void CDS_Priority::Add(const RValue &value, const RValue &priority) {
    Refresh();
    values_.push_back(value);
    priorities_.push_back(priority);
    where_.push_back(order_.insert(uint32_t(values_.size() - 1)));
}

int64_t CDS_Priority::FindValue(const RValue &v) const {
    for (size_t i = 0; i < values_.size(); ++i)
        if (DSCompare(values_[i], v) == 0) return int64_t(i);
    return -1;
}

void CDS_Priority::ChangePriority(size_t i, const RValue &priority) {
    Refresh();
    order_.erase(where_[i]);
    priorities_[i] = priority;
    where_[i] = order_.insert(uint32_t(i));
}

void CDS_Priority::RemoveAt(size_t i) {
    Refresh();
    const size_t last = values_.size() - 1;
    order_.erase(where_[i]);
    if (i != last) {
        order_.erase(where_[last]);
        values_[i] = std::move(values_[last]);
        priorities_[i] = std::move(priorities_[last]);
        where_[i] = order_.insert(uint32_t(i));
    }
    values_.pop_back();
    priorities_.pop_back();
    where_.pop_back();
}

size_t CDS_Priority::MinPosition() {
    Refresh();
    return *order_.begin();
}

size_t CDS_Priority::MaxPosition() {
    Refresh();
    // The largest priority, then the first stored entry of that priority.
    probe_ = priorities_[*std::prev(order_.end())];
    auto it = order_.lower_bound(Probe);
    size_t pos = it == order_.end() ? *std::prev(order_.end()) : *it;
    probe_ = RValue();
    return pos;
}

DSTable<CDS_Stack> &Stacks() {
    static DSTable<CDS_Stack> t;
    return t;
}
DSTable<CDS_Queue> &Queues() {
    static DSTable<CDS_Queue> t;
    return t;
}
DSTable<CDS_List> &Lists() {
    static DSTable<CDS_List> t;
    return t;
}
DSTable<CDS_Map> &Maps() {
    static DSTable<CDS_Map> t;
    return t;
}
DSTable<CDS_Priority> &Priorities() {
    static DSTable<CDS_Priority> t;
    return t;
}
DSTable<CDS_Grid> &Grids() {
    static DSTable<CDS_Grid> t;
    return t;
}

void ClearDataStructures() {
    Stacks().Clear();
    Queues().Clear();
    Lists().Clear();
    Maps().Clear();
    Priorities().Clear();
    Grids().Clear();
    g_precision = DefaultPrecision;
    ++g_generation;
}

} // namespace qx
