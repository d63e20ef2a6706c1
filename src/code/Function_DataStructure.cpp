// The ds_ functions: structures addressed by number, each function checking the number first.
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/DS_Main.h"
#include "code/Function_Args.h"

#include <algorithm>
#include <new>

namespace qx {

namespace {

// The structure a number names; a number that names none is reported and gives nullptr.
template <class T> T *Lookup(DSTable<T> &table, const RValue &id) {
    // The number is rounded ties to even, so 2.5 names structure 2, and a string argument reads as
    // 0 and names structure 0. Find gives nullptr for a number out of range as well as for a
    // destroyed slot, so both end in the same report.
    T *s = table.Find(ArgInt(id));
    if (!s) ReportActionError("Data structure with index does not exist.", false);
    return s;
}

// Declares var in the handler and leaves the handler when the lookup fails, with result untouched.
// It expands to two statements and uses the name args, so it belongs at the top of a void handler
// and not under an unbraced if.
#define DS_GET(var, table)                                                                                   \
    auto *var = Lookup(table(), args[0]);                                                                    \
    if (!var) return

void ds_set_precision(QX_ARGS) {
    // A string argument reads as 0 and so sets the tolerance to 0.
    SetDSPrecision(ArgReal(args[0]));
}

// Create, destroy, clear, size and empty for the five kinds that are not grids.
template <class T, DSTable<T> &(*Table)()> void Create(QX_ARGS) {
    // The result is the slot number. With 0, 1 and 2 in use, destroying 1 makes the next create
    // return 1 again, so a number kept after a destroy can come to name a different structure.
    result.SetReal(Table().Create(std::make_unique<T>()));
}
template <class T, DSTable<T> &(*Table)()> void Destroy(QX_ARGS) {
    // The pointer itself is not needed, but the lookup must come first: DSTable::Destroy indexes
    // its slots without a range check.
    DS_GET(s, Table);
    (void)s;
    Table().Destroy(ArgInt(args[0]));
}

size_t SizeOf(const CDS_Stack &s) {
    return s.values.size();
}
// Entries before head have already left the queue, so the length of the vector would count too
// many: 5 stored values with head at 2 make a size of 3.
size_t SizeOf(const CDS_Queue &s) {
    return s.Size();
}
size_t SizeOf(const CDS_List &s) {
    return s.values.size();
}
// Counts pairs, not distinct keys: a key added twice counts as two.
size_t SizeOf(const CDS_Map &s) {
    return s.pairs.size();
}
size_t SizeOf(const CDS_Priority &s) {
    return s.Size();
}
void ClearOf(CDS_Stack &s) {
    s.values.clear();
}
// The head index has to go back to 0 together with the values. Left at its old place, it would
// exceed the vector's length and the unsigned subtraction in Size would wrap.
void ClearOf(CDS_Queue &s) {
    s.Clear();
}
void ClearOf(CDS_List &s) {
    s.values.clear();
}
void ClearOf(CDS_Map &s) {
    s.pairs.clear();
}
void ClearOf(CDS_Priority &s) {
    s.Clear();
}

// Only the contents go. The structure keeps its slot, so its number stays valid, unlike after
// Destroy. The overload of ClearOf is picked by the type T.
template <class T, DSTable<T> &(*Table)()> void Clear(QX_ARGS) {
    DS_GET(s, Table);
    ClearOf(*s);
}
template <class T, DSTable<T> &(*Table)()> void Size(QX_ARGS) {
    DS_GET(s, Table);
    result.SetReal(double(SizeOf(*s)));
}
// Goes through SizeOf, so a queue whose stored values all lie before head counts as empty.
template <class T, DSTable<T> &(*Table)()> void Empty(QX_ARGS) {
    DS_GET(s, Table);
    result.SetReal(SizeOf(*s) == 0 ? 1.0 : 0.0);
}

// Stacks.
void ds_stack_push(QX_ARGS) {
    DS_GET(s, Stacks);
    s->values.push_back(PlainValue(args[1]));
}
void ds_stack_pop(QX_ARGS) {
    DS_GET(s, Stacks);
    // Popping an empty stack is no error: result simply stays as it was on entry.
    if (s->values.empty()) return;
    // The value is moved out before pop_back, which destroys the element.
    result = std::move(s->values.back());
    s->values.pop_back();
}
void ds_stack_top(QX_ARGS) {
    DS_GET(s, Stacks);
    // Copied rather than moved, because the stack keeps its top value.
    if (!s->values.empty()) result = s->values.back();
}

// Queues.
void ds_queue_enqueue(QX_ARGS) {
    DS_GET(q, Queues);
    q->values.push_back(PlainValue(args[1]));
}
void ds_queue_dequeue(QX_ARGS) {
    DS_GET(q, Queues);
    RValue v;
    // Dequeue fills a local, and result is assigned only on success, so an empty queue leaves it
    // unchanged.
    if (q->Dequeue(v)) result = std::move(v);
}
void ds_queue_head(QX_ARGS) {
    DS_GET(q, Queues);
    // The front is values[head], not the vector's first element, which may be a value that was
    // dequeued earlier.
    if (q->Size()) result = q->values[q->head];
}
void ds_queue_tail(QX_ARGS) {
    DS_GET(q, Queues);
    // The size test is needed even when the vector holds elements: once head has reached the end,
    // back() would be a value already removed.
    if (q->Size()) result = q->values.back();
}

// Lists.
void ds_list_add(QX_ARGS) {
    DS_GET(l, Lists);
    l->values.push_back(PlainValue(args[1]));
}
void ds_list_insert(QX_ARGS) {
    DS_GET(l, Lists);
    const int64_t pos = ArgInt(args[1]);
    // A position equal to the size is allowed and appends. In a list of 3, positions 0 to 3 insert
    // and 4 is ignored without a report.
    if (pos < 0 || pos > int64_t(l->values.size())) return;
    l->values.insert(l->values.begin() + pos, PlainValue(args[2]));
}
void ds_list_replace(QX_ARGS) {
    DS_GET(l, Lists);
    const int64_t pos = ArgInt(args[1]);
    if (pos >= 0 && pos < int64_t(l->values.size())) l->values[size_t(pos)] = PlainValue(args[2]);
}
void ds_list_delete(QX_ARGS) {
    DS_GET(l, Lists);
    const int64_t pos = ArgInt(args[1]);
    // Later values move down by one, so after deleting position 1 the former position 2 is found
    // at 1.
    if (pos >= 0 && pos < int64_t(l->values.size())) l->values.erase(l->values.begin() + pos);
}
void ds_list_find_index(QX_ARGS) {
    DS_GET(l, Lists);
    // Equality is that of DSCompare, so reals match within the tolerance. When nothing matches,
    // the result is -1.
    result.SetReal(double(l->FindIndex(PlainValue(args[1]))));
}
void ds_list_find_value(QX_ARGS) {
    DS_GET(l, Lists);
    const int64_t pos = ArgInt(args[1]);
    if (pos >= 0 && pos < int64_t(l->values.size())) result = l->values[size_t(pos)];
}
void ds_list_sort(QX_ARGS) {
    DS_GET(l, Lists);
    l->Sort(IsTrue(ArgReal(args[1])));
}

// Maps.
void ds_map_add(QX_ARGS) {
    DS_GET(m, Maps);
    // A repeated key is never rejected or overwritten. Each add makes one more pair, and the older
    // pair stays the one that lookups find.
    m->pairs.emplace(PlainValue(args[1]), PlainValue(args[2])); // after the keys equal to it
}
void ds_map_replace(QX_ARGS) {
    DS_GET(m, Maps);
    auto it = m->FindFirst(PlainValue(args[1]));
    // Changes the first pair with this key and leaves later duplicates alone. A missing key is not
    // added.
    if (it != m->pairs.end()) it->second = PlainValue(args[2]);
}
void ds_map_delete(QX_ARGS) {
    DS_GET(m, Maps);
    auto it = m->FindFirst(PlainValue(args[1]));
    // Erasing by iterator removes a single pair, where erasing by key would remove every equal
    // one. If the key was added twice, the second pair is the one found from now on.
    if (it != m->pairs.end()) m->pairs.erase(it);
}
void ds_map_exists(QX_ARGS) {
    DS_GET(m, Maps);
    result.SetReal(m->FindFirst(PlainValue(args[1])) != m->pairs.end() ? 1.0 : 0.0);
}
void ds_map_find_value(QX_ARGS) {
    DS_GET(m, Maps);
    auto it = m->FindFirst(PlainValue(args[1]));
    if (it != m->pairs.end()) result = it->second;
}
void ds_map_find_previous(QX_ARGS) {
    DS_GET(m, Maps);
    // lower_bound stops at the first key not less than the argument, so the pair before it has a
    // strictly smaller key, and the argument itself need not be in the map. With keys 1, 3, 3, 5,
    // the previous of 3 is 1 and of 4 is 3. In an empty map begin equals end, so the test below
    // covers that case too.
    auto it = m->pairs.lower_bound(PlainValue(args[1]));
    if (it != m->pairs.begin()) result = std::prev(it)->first;
}
void ds_map_find_next(QX_ARGS) {
    DS_GET(m, Maps);
    // upper_bound steps over all keys equal to the argument, so duplicates are not visited one by
    // one: with keys 1, 3, 3, 5 the next of 3 is 5.
    auto it = m->pairs.upper_bound(PlainValue(args[1]));
    if (it != m->pairs.end()) result = it->first;
}
void ds_map_find_first(QX_ARGS) {
    DS_GET(m, Maps);
    if (!m->pairs.empty()) result = m->pairs.begin()->first;
}
void ds_map_find_last(QX_ARGS) {
    DS_GET(m, Maps);
    // Stepping back from end is undefined for an empty map, hence the test first.
    if (!m->pairs.empty()) result = std::prev(m->pairs.end())->first;
}

// Priority queues.
void ds_priority_add(QX_ARGS) {
    DS_GET(p, Priorities);
    p->Add(PlainValue(args[1]), PlainValue(args[2]));
}
void ds_priority_change_priority(QX_ARGS) {
    DS_GET(p, Priorities);
    int64_t i = p->FindValue(PlainValue(args[1]));
    // Only the first entry with this value changes. Other entries holding an equal value keep
    // their priority, and an unknown value is ignored.
    if (i >= 0) p->ChangePriority(size_t(i), PlainValue(args[2]));
}
void ds_priority_find_priority(QX_ARGS) {
    DS_GET(p, Priorities);
    int64_t i = p->FindValue(PlainValue(args[1]));
    if (i >= 0) result = p->PriorityAt(size_t(i));
}
void ds_priority_delete_value(QX_ARGS) {
    DS_GET(p, Priorities);
    int64_t i = p->FindValue(PlainValue(args[1]));
    if (i >= 0) p->RemoveAt(size_t(i));
}
// Serves the four find and delete functions for the smallest and largest priority: Max picks the
// end of the order, Remove tells whether the entry is taken out as well.
template <bool Max, bool Remove> void PriorityExtreme(QX_ARGS) {
    DS_GET(p, Priorities);
    // MinPosition and MaxPosition require at least one entry.
    if (p->Size() == 0) return;
    const size_t i = Max ? p->MaxPosition() : p->MinPosition();
    // ValueAt returns a reference into the queue's own storage, so the value has to be copied to
    // result before RemoveAt changes that storage.
    result = p->ValueAt(i);
    if (Remove) p->RemoveAt(i);
}

// Grids.
const char *const GridNegative = "a size is negative.";
// Used for two cases: a size over MaxDsGridCells, and one within it for which memory could not be
// had.
const char *const GridTooLarge = "the grid would be too large.";

// Cells for a w × h grid, or nullptr with the problem when the size is refused.
std::unique_ptr<std::vector<RValue>> GridCells(int64_t w, int64_t h, const char *&problem) {
    if (w < 0 || h < 0) {
        problem = GridNegative;
        return nullptr;
    }
    // Dividing keeps the test free of overflow, which w * h could suffer with large arguments. For
    // w = 10000 the quotient is 3355, so a height of 3355 passes and 3356 is refused. A width of 0
    // skips the division and is accepted with any height, giving no cells.
    if (w != 0 && h > MaxDsGridCells / w) {
        problem = GridTooLarge;
        return nullptr;
    }
    try {
        return std::make_unique<std::vector<RValue>>(size_t(w * h));
    } catch (const std::bad_alloc &) {
        problem = GridTooLarge;
        return nullptr;
    }
}

void ds_grid_create(QX_ARGS) {
    const int64_t w = ArgInt(args[0]), h = ArgInt(args[1]);
    const char *problem = nullptr;
    // The cells are obtained before the grid exists, so a refused size takes no slot in the table.
    auto cells = GridCells(w, h, problem);
    if (!cells) {
        ReportActionError(std::string("Error in function ds_grid_create(): ") + problem, false);
        return result.SetReal(-1.0); // 0 would name a grid that may exist
    }
    auto g = std::make_unique<CDS_Grid>();
    g->width = w;
    g->height = h;
    g->cells = std::move(*cells);
    result.SetReal(Grids().Create(std::move(g)));
}

void ds_grid_destroy(QX_ARGS) {
    DS_GET(g, Grids);
    (void)g;
    Grids().Destroy(ArgInt(args[0]));
}

void ds_grid_resize(QX_ARGS) {
    DS_GET(g, Grids);
    const int64_t w = ArgInt(args[1]), h = ArgInt(args[2]);
    const char *problem = nullptr;
    auto cells = GridCells(w, h, problem);
    // A refused size returns before anything was changed, so the grid keeps its old size and
    // contents.
    if (!cells)
        return ReportActionError(std::string("Error in function ds_grid_resize(): ") + problem, false);
    // Cells are moved one by one because their index depends on the height: cell (1, 0) is at
    // index 3 for height 3 but at index 4 for height 4. Cells outside the new size are dropped.
    for (int64_t x = 0; x < std::min(w, g->width); ++x)
        for (int64_t y = 0; y < std::min(h, g->height); ++y)
            (*cells)[size_t(x * h + y)] = std::move(g->At(x, y));
    // The size may change only after the loop, since At computes the old positions from the grid's
    // current height.
    g->width = w;
    g->height = h;
    g->cells = std::move(*cells);
}

void ds_grid_width(QX_ARGS) {
    DS_GET(g, Grids);
    result.SetReal(double(g->width));
}
void ds_grid_height(QX_ARGS) {
    DS_GET(g, Grids);
    result.SetReal(double(g->height));
}
void ds_grid_clear(QX_ARGS) {
    DS_GET(g, Grids);
    std::fill(g->cells.begin(), g->cells.end(), PlainValue(args[1]));
}

// What set, add and multiply do to one cell.
void SetCell(RValue &cell, const RValue &val) {
    cell = PlainValue(val);
}
// The cell's kind decides, not the value's. "ab" plus "c" gives "abc", while a real added to a
// string cell appends nothing, and a string added to a real cell counts as 0.
void AddCell(RValue &cell, const RValue &val) {
    if (cell.kind == ty_string)
        cell.SetString(RString(cell.str.str().append(ArgString(val))));
    else
        cell.real += ArgReal(val);
}
// String cells stay as they are. A string used as the factor reads as 0.
void MultiplyCell(RValue &cell, const RValue &val) {
    if (cell.kind == ty_real) cell.real *= ArgReal(val);
}

// The cells of a region, corners in either order, clipped to the grid; f(x, y, cell) for each,
// x from low to high and within each x, y from low to high. f returns false to stop.
template <class F> void ForRegion(CDS_Grid &g, const RValue *corners, F f) {
    int64_t x1 = ArgInt(corners[0]), y1 = ArgInt(corners[1]), x2 = ArgInt(corners[2]),
            y2 = ArgInt(corners[3]);
    // With corners 5 and -2 in a grid of width 4 this gives 0 to 3. A region wholly outside the
    // grid, or a grid without cells, ends with the low bound above the high one, so the loops do
    // nothing.
    const int64_t xa = std::max<int64_t>(std::min(x1, x2), 0),
                  xb = std::min<int64_t>(std::max(x1, x2), g.width - 1);
    const int64_t ya = std::max<int64_t>(std::min(y1, y2), 0),
                  yb = std::min<int64_t>(std::max(y1, y2), g.height - 1);
    for (int64_t x = xa; x <= xb; ++x)
        for (int64_t y = ya; y <= yb; ++y)
            if (!f(x, y, g.At(x, y))) return;
}

// A coordinate bound as a cell index clipped to 0 .. limit - 1 (at most limit, at least -1).
int64_t ClipBound(double v, int64_t limit) {
    // The limits are applied before the cast because converting a double outside the range of
    // int64_t is undefined. The callers pass whole numbers from floor and ceil, so the cast cuts
    // nothing off.
    if (v < -1) return -1;
    if (v > double(limit)) return limit;
    return int64_t(v);
}

// The cells of a disk: centre and radius are reals, not rounded.
template <class F> void ForDisk(CDS_Grid &g, const RValue *disk, F f) {
    const double xm = ArgReal(disk[0]), ym = ArgReal(disk[1]), r = ArgReal(disk[2]);
    // NaN fails both comparisons in ClipBound and would reach its cast.
    if (std::isnan(xm) || std::isnan(ym) || std::isnan(r)) return;
    // First the box around the disk, clipped to the grid. For a centre x of 2.5 and radius 1 it
    // spans columns 1 to 4, and the distance test below then leaves only columns 2 and 3.
    const int64_t xa = std::max<int64_t>(ClipBound(std::floor(xm - r), g.width), 0);
    const int64_t xb = std::min<int64_t>(ClipBound(std::ceil(xm + r), g.width), g.width - 1);
    const int64_t ya = std::max<int64_t>(ClipBound(std::floor(ym - r), g.height), 0);
    const int64_t yb = std::min<int64_t>(ClipBound(std::ceil(ym + r), g.height), g.height - 1);
    const double r2 = r * r;
    for (int64_t x = xa; x <= xb; ++x)
        for (int64_t y = ya; y <= yb; ++y) {
            const double dx = double(x) - xm, dy = double(y) - ym;
            // Squares are compared, which saves a square root. Cells exactly on the rim belong to
            // the disk.
            if (dx * dx + dy * dy <= r2 && !f(x, y, g.At(x, y))) return;
        }
}

void ds_grid_get(QX_ARGS) {
    DS_GET(g, Grids);
    const int64_t x = ArgInt(args[1]), y = ArgInt(args[2]);
    // Reading outside the grid leaves result unchanged and reports nothing.
    if (g->Inside(x, y)) result = g->At(x, y);
}

// Op is one of SetCell, AddCell and MultiplyCell. A position outside the grid is ignored.
template <void (*Op)(RValue &, const RValue &)> void CellOp(QX_ARGS) {
    DS_GET(g, Grids);
    const int64_t x = ArgInt(args[1]), y = ArgInt(args[2]);
    if (g->Inside(x, y)) Op(g->At(x, y), args[3]);
}
template <void (*Op)(RValue &, const RValue &)> void RegionOp(QX_ARGS) {
    DS_GET(g, Grids);
    const RValue &val = args[5];
    // args + 1 skips the grid's number, so the four corners start there and the value follows at
    // args[5]. The comma expression discards the void result of Op and returns true, which keeps
    // the scan going over the whole region.
    ForRegion(*g, args + 1, [&](int64_t, int64_t, RValue &cell) { return Op(cell, val), true; });
}
template <void (*Op)(RValue &, const RValue &)> void DiskOp(QX_ARGS) {
    DS_GET(g, Grids);
    // A disk takes three numbers where a region takes four, so the value sits one place earlier.
    const RValue &val = args[4];
    ForDisk(*g, args + 1, [&](int64_t, int64_t, RValue &cell) { return Op(cell, val), true; });
}

// Sum, maximum, minimum and mean over the real cells of an area.
struct Aggregate {
    // The starting values remain when the area holds no real cell: the maximum is then -100000000
    // and the minimum 100000000, while sum and mean are 0.
    double sum = 0, max = -100000000, min = 100000000;
    int64_t count = 0;
    bool operator()(int64_t, int64_t, const RValue &cell) {
        if (cell.kind != ty_real) return true;
        sum += cell.real;
        max = std::max(max, cell.real);
        min = std::min(min, cell.real);
        ++count;
        return true;
    }
    double Get(int which) const {
        switch (which) {
        case 0:
            return sum;
        case 1:
            return max;
        case 2:
            return min;
        default:
            // Without the count test an area with no real cells would divide 0 by 0.
            return count ? sum / double(count) : 0.0;
        }
    }
};
template <int Which> void RegionAggregate(QX_ARGS) {
    DS_GET(g, Grids);
    Aggregate a;
    // ForRegion takes its function by value. Passing the aggregate directly would fill a copy and
    // leave this one empty, so a lambda that refers to it is passed instead.
    ForRegion(*g, args + 1, [&](int64_t x, int64_t y, const RValue &cell) { return a(x, y, cell); });
    result.SetReal(a.Get(Which));
}
template <int Which> void DiskAggregate(QX_ARGS) {
    DS_GET(g, Grids);
    Aggregate a;
    ForDisk(*g, args + 1, [&](int64_t x, int64_t y, const RValue &cell) { return a(x, y, cell); });
    result.SetReal(a.Get(Which));
}

// The first cell equal to val in scanning order: 0 exists, 1 its x, 2 its y. In a region only real
// cells count; in a disk cells of either kind.
template <int Which> void RegionValue(QX_ARGS) {
    DS_GET(g, Grids);
    const RValue val = PlainValue(args[5]);
    ForRegion(*g, args + 1, [&](int64_t x, int64_t y, const RValue &cell) {
        // Skipping string cells means a string searched for in a region is never found. Reals
        // match within the tolerance.
        if (cell.kind != ty_real || DSCompare(cell, val) != 0) return true;
        // Reached at the first match only. Columns are scanned in turn, so with matches at (2, 0)
        // and (1, 5) the answer is x = 1, y = 5. Without a match result is never set here.
        result.SetReal(Which == 0 ? 1.0 : double(Which == 1 ? x : y));
        return false;
    });
}
template <int Which> void DiskValue(QX_ARGS) {
    DS_GET(g, Grids);
    const RValue val = PlainValue(args[4]);
    ForDisk(*g, args + 1, [&](int64_t x, int64_t y, const RValue &cell) {
        // There is no test of the kind here, so a string value can be found in a disk.
        if (DSCompare(cell, val) != 0) return true;
        result.SetReal(Which == 0 ? 1.0 : double(Which == 1 ? x : y));
        return false;
    });
}

// The handlers read args without looking at argc, so the number given with each name must cover
// the highest argument its handler uses: ds_grid_set_region reads up to args[5] and is registered
// with 6.
void Add() {
    AddFunction("ds_set_precision", ds_set_precision, 1);

    AddFunction("ds_stack_create", Create<CDS_Stack, Stacks>, 0);
    AddFunction("ds_stack_destroy", Destroy<CDS_Stack, Stacks>, 1);
    AddFunction("ds_stack_clear", Clear<CDS_Stack, Stacks>, 1);
    AddFunction("ds_stack_size", Size<CDS_Stack, Stacks>, 1);
    AddFunction("ds_stack_empty", Empty<CDS_Stack, Stacks>, 1);
    AddFunction("ds_stack_push", ds_stack_push, 2);
    AddFunction("ds_stack_pop", ds_stack_pop, 1);
    AddFunction("ds_stack_top", ds_stack_top, 1);

    AddFunction("ds_queue_create", Create<CDS_Queue, Queues>, 0);
    AddFunction("ds_queue_destroy", Destroy<CDS_Queue, Queues>, 1);
    AddFunction("ds_queue_clear", Clear<CDS_Queue, Queues>, 1);
    AddFunction("ds_queue_size", Size<CDS_Queue, Queues>, 1);
    AddFunction("ds_queue_empty", Empty<CDS_Queue, Queues>, 1);
    AddFunction("ds_queue_enqueue", ds_queue_enqueue, 2);
    AddFunction("ds_queue_dequeue", ds_queue_dequeue, 1);
    AddFunction("ds_queue_head", ds_queue_head, 1);
    AddFunction("ds_queue_tail", ds_queue_tail, 1);

    AddFunction("ds_list_create", Create<CDS_List, Lists>, 0);
    AddFunction("ds_list_destroy", Destroy<CDS_List, Lists>, 1);
    AddFunction("ds_list_clear", Clear<CDS_List, Lists>, 1);
    AddFunction("ds_list_size", Size<CDS_List, Lists>, 1);
    AddFunction("ds_list_empty", Empty<CDS_List, Lists>, 1);
    AddFunction("ds_list_add", ds_list_add, 2);
    AddFunction("ds_list_insert", ds_list_insert, 3);
    AddFunction("ds_list_replace", ds_list_replace, 3);
    AddFunction("ds_list_delete", ds_list_delete, 2);
    AddFunction("ds_list_find_index", ds_list_find_index, 2);
    AddFunction("ds_list_find_value", ds_list_find_value, 2);
    AddFunction("ds_list_sort", ds_list_sort, 2);

    AddFunction("ds_map_create", Create<CDS_Map, Maps>, 0);
    AddFunction("ds_map_destroy", Destroy<CDS_Map, Maps>, 1);
    AddFunction("ds_map_clear", Clear<CDS_Map, Maps>, 1);
    AddFunction("ds_map_size", Size<CDS_Map, Maps>, 1);
    AddFunction("ds_map_empty", Empty<CDS_Map, Maps>, 1);
    AddFunction("ds_map_add", ds_map_add, 3);
    AddFunction("ds_map_replace", ds_map_replace, 3);
    AddFunction("ds_map_delete", ds_map_delete, 2);
    AddFunction("ds_map_exists", ds_map_exists, 2);
    AddFunction("ds_map_find_value", ds_map_find_value, 2);
    AddFunction("ds_map_find_previous", ds_map_find_previous, 2);
    AddFunction("ds_map_find_next", ds_map_find_next, 2);
    AddFunction("ds_map_find_first", ds_map_find_first, 1);
    AddFunction("ds_map_find_last", ds_map_find_last, 1);

    AddFunction("ds_priority_create", Create<CDS_Priority, Priorities>, 0);
    AddFunction("ds_priority_destroy", Destroy<CDS_Priority, Priorities>, 1);
    AddFunction("ds_priority_clear", Clear<CDS_Priority, Priorities>, 1);
    AddFunction("ds_priority_size", Size<CDS_Priority, Priorities>, 1);
    AddFunction("ds_priority_empty", Empty<CDS_Priority, Priorities>, 1);
    AddFunction("ds_priority_add", ds_priority_add, 3);
    AddFunction("ds_priority_change_priority", ds_priority_change_priority, 3);
    AddFunction("ds_priority_find_priority", ds_priority_find_priority, 2);
    AddFunction("ds_priority_delete_value", ds_priority_delete_value, 2);
    // The flags are Max, then Remove.
    AddFunction("ds_priority_find_min", PriorityExtreme<false, false>, 1);
    AddFunction("ds_priority_find_max", PriorityExtreme<true, false>, 1);
    AddFunction("ds_priority_delete_min", PriorityExtreme<false, true>, 1);
    AddFunction("ds_priority_delete_max", PriorityExtreme<true, true>, 1);

    AddFunction("ds_grid_create", ds_grid_create, 2);
    AddFunction("ds_grid_destroy", ds_grid_destroy, 1);
    AddFunction("ds_grid_resize", ds_grid_resize, 3);
    AddFunction("ds_grid_width", ds_grid_width, 1);
    AddFunction("ds_grid_height", ds_grid_height, 1);
    AddFunction("ds_grid_clear", ds_grid_clear, 2);
    AddFunction("ds_grid_set", CellOp<SetCell>, 4);
    AddFunction("ds_grid_add", CellOp<AddCell>, 4);
    AddFunction("ds_grid_multiply", CellOp<MultiplyCell>, 4);
    AddFunction("ds_grid_set_region", RegionOp<SetCell>, 6);
    AddFunction("ds_grid_add_region", RegionOp<AddCell>, 6);
    AddFunction("ds_grid_multiply_region", RegionOp<MultiplyCell>, 6);
    AddFunction("ds_grid_set_disk", DiskOp<SetCell>, 5);
    AddFunction("ds_grid_add_disk", DiskOp<AddCell>, 5);
    AddFunction("ds_grid_multiply_disk", DiskOp<MultiplyCell>, 5);
    AddFunction("ds_grid_get", ds_grid_get, 3);
    // The template number is the case in Aggregate::Get: 0 sum, 1 maximum, 2 minimum, and anything
    // else the mean.
    AddFunction("ds_grid_get_sum", RegionAggregate<0>, 5);
    AddFunction("ds_grid_get_max", RegionAggregate<1>, 5);
    AddFunction("ds_grid_get_min", RegionAggregate<2>, 5);
    AddFunction("ds_grid_get_mean", RegionAggregate<3>, 5);
    AddFunction("ds_grid_get_disk_sum", DiskAggregate<0>, 4);
    AddFunction("ds_grid_get_disk_max", DiskAggregate<1>, 4);
    AddFunction("ds_grid_get_disk_min", DiskAggregate<2>, 4);
    AddFunction("ds_grid_get_disk_mean", DiskAggregate<3>, 4);
    AddFunction("ds_grid_value_exists", RegionValue<0>, 6);
    AddFunction("ds_grid_value_x", RegionValue<1>, 6);
    AddFunction("ds_grid_value_y", RegionValue<2>, 6);
    AddFunction("ds_grid_value_disk_exists", DiskValue<0>, 5);
    AddFunction("ds_grid_value_disk_x", DiskValue<1>, 5);
    AddFunction("ds_grid_value_disk_y", DiskValue<2>, 5);
}

// The only use of Add: this object receives it when it is constructed during static
// initialization.
const FunctionRegistrar registrar(Add);

} // namespace

} // namespace qx
