// Data structures: numbering and slot reuse, the ordering with its precision, list sort order,
// map and priority searches, grids with regions and disks, refused sizes, and the message for
// numbers that name no structure.
#include "FunctionFixture.h"

#include "code/DS_Main.h"

#include <algorithm>
#include <random>

using namespace qx;
using namespace qx::test;

namespace {

const char *const NoStructure = "Data structure with index does not exist.";

class DataStructure : public FunctionTest {
protected:
    void SetUp() override {
        FunctionTest::SetUp();
        // Structures live outside the fixture object, and the tests count on the first number of a
        // kind being 0, so whatever an earlier test left has to be cleared.
        ClearDataStructures();
    }
    void TearDown() override { ClearDataStructures(); }

    // The values of a list, as text: reals plainly, strings quoted.
    static std::string ListText(double id) {
        std::string out;
        const double n = Real("ds_list_size", {id});
        // The list is read through the same functions that game code calls. Quoting the strings
        // keeps the real 5 and the string '5' apart in the expected texts.
        for (double i = 0; i < n; ++i) {
            RValue v = Call("ds_list_find_value", {id, i});
            if (!out.empty()) out += " ";
            out += v.kind == ty_string ? "'" + v.str.str() + "'" : RealText(v.real);
        }
        return out;
    }
    static std::string RealText(double v) {
        char buf[64];
        // Ten significant digits are just enough to show 1 + 2e-9 as 1.000000002, which the sort
        // test needs to tell its nearly equal values apart.
        std::snprintf(buf, sizeof buf, "%.10g", v);
        return buf;
    }
    static double NewList(const std::vector<RValue> &values) {
        double id = Real("ds_list_create");
        for (const RValue &v : values)
            Call("ds_list_add", {id, v});
        return id;
    }
};

} // namespace

TEST_F(DataStructure, NumbersPerKindWithSlotReuse) {
    EXPECT_EQ(Real("ds_stack_create"), 0);
    EXPECT_EQ(Real("ds_stack_create"), 1);
    Call("ds_stack_destroy", {0.0});
    EXPECT_EQ(Real("ds_list_create"), 0); // each kind numbers its own
    EXPECT_EQ(Real("ds_stack_create"), 0);
    EXPECT_EQ(Real("ds_stack_create"), 2);
    // The lowest empty slot is taken first.
    Call("ds_stack_destroy", {2.0});
    Call("ds_stack_destroy", {1.0});
    // The slots were freed in the order 2, 1 and come back as 1, 2, so the choice goes by number
    // and not by the order of destruction.
    EXPECT_EQ(Real("ds_stack_create"), 1);
    EXPECT_EQ(Real("ds_stack_create"), 2);
    EXPECT_EQ(Real("ds_grid_create", {2.0, 2.0}), 0);
    EXPECT_EQ(Real("ds_map_create"), 0);
    EXPECT_EQ(Real("ds_queue_create"), 0);
    EXPECT_EQ(Real("ds_priority_create"), 0);
    EXPECT_EQ(TakeError(), "");
}

TEST_F(DataStructure, EveryFunctionRefusesNumbersNamingNothing) {
    // Creating and destroying one structure of each kind leaves number 0 as a slot that was used
    // and emptied. The bad number 0 below therefore tests a different case from 7, which lies past
    // the end, and from -1, 1e300 and NaN, which cannot be slots.
    for (const char *kind : {"stack", "queue", "list", "map", "priority"})
        Call(std::string("ds_") + kind + "_create");
    Call("ds_grid_create", {1.0, 1.0});
    for (const char *kind : {"stack", "queue", "list", "map", "priority", "grid"})
        Call(std::string("ds_") + kind + "_destroy", {0.0});
    int checked = 0;
    for (int id = 0; id < FunctionCount(); ++id) {
        const RFunction &f = GetFunction(id);
        // Walking the function table includes a newly added ds_ function without a change here.
        // The excluded functions do not take a structure number as first argument; another such
        // function would have to be excluded too.
        if (f.name.rfind("ds_", 0) != 0 || f.name.find("_create") != std::string::npos ||
            f.name == "ds_set_precision")
            continue;
        for (double bad : {0.0, -1.0, 7.0, 1e300, std::nan("")}) {
            // The remaining arguments are plain 1s, since the structure number is to be refused
            // whatever they are. A function that gets this far must take at least one argument,
            // because args[0] is written next.
            std::vector<RValue> args(size_t(f.argc), RValue(1.0));
            args[0] = bad;
            RValue r = Call(f.name, args);
            EXPECT_EQ(r.kind, ty_real) << f.name;
            EXPECT_EQ(r.real, 0.0) << f.name;
            EXPECT_EQ(TakeError(), NoStructure) << f.name << " with " << bad;
        }
        ++checked;
    }
    // Without this the test would pass if the name filter matched nothing.
    EXPECT_GT(checked, 0);
    // The destroyed structures were not brought back by any of it.
    EXPECT_EQ(Real("ds_list_create"), 0);
}

TEST_F(DataStructure, StacksAndQueues) {
    double s = Real("ds_stack_create");
    EXPECT_EQ(Real("ds_stack_pop", {s}), 0);
    EXPECT_EQ(Real("ds_stack_top", {s}), 0);
    EXPECT_EQ(Real("ds_stack_empty", {s}), 1);
    Call("ds_stack_push", {s, 1.0});
    Call("ds_stack_push", {s, "two"});
    EXPECT_EQ(Real("ds_stack_size", {s}), 2);
    EXPECT_EQ(Text("ds_stack_top", {s}), "two");
    EXPECT_EQ(Text("ds_stack_pop", {s}), "two");
    EXPECT_EQ(Real("ds_stack_pop", {s}), 1);
    Call("ds_stack_push", {s, 3.0});
    Call("ds_stack_clear", {s});
    EXPECT_EQ(Real("ds_stack_empty", {s}), 1);

    // A queue keeps its order across the moves that reclaim the dequeued front.
    double q = Real("ds_queue_create");
    EXPECT_EQ(Real("ds_queue_dequeue", {q}), 0);
    EXPECT_EQ(Real("ds_queue_head", {q}), 0);
    double next_in = 0, next_out = 0;
    // Each round puts in 30 values and takes out 25, so the queue grows by 5 while its front keeps
    // moving. After 20 rounds 600 went in and 500 came out, and the loop below drains the last
    // 100. The values are consecutive numbers, so a lost or swapped entry shows at once.
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 30; ++i)
            Call("ds_queue_enqueue", {q, next_in++});
        for (int i = 0; i < 25; ++i)
            ASSERT_EQ(Real("ds_queue_dequeue", {q}), next_out++);
        ASSERT_EQ(Real("ds_queue_size", {q}), next_in - next_out);
        ASSERT_EQ(Real("ds_queue_head", {q}), next_out);
        ASSERT_EQ(Real("ds_queue_tail", {q}), next_in - 1);
    }
    while (next_out < next_in)
        ASSERT_EQ(Real("ds_queue_dequeue", {q}), next_out++);
    EXPECT_EQ(Real("ds_queue_empty", {q}), 1);
    // Adding to a queue that has been drained must set both ends: the single entry is head and
    // tail.
    Call("ds_queue_enqueue", {q, "s"});
    EXPECT_EQ(Text("ds_queue_head", {q}), "s");
    EXPECT_EQ(Text("ds_queue_tail", {q}), "s");
}

TEST_F(DataStructure, ListEditsIgnorePositionsOutside) {
    double l = NewList({1.0, 2.0, 3.0});
    Call("ds_list_insert", {l, 0.0, "a"});
    Call("ds_list_insert", {l, 4.0, "end"}); // size: appends
    Call("ds_list_insert", {l, 6.0, "x"});
    Call("ds_list_insert", {l, -1.0, "x"});
    EXPECT_EQ(ListText(l), "'a' 1 2 3 'end'");
    Call("ds_list_replace", {l, 1.0, 10.0});
    Call("ds_list_replace", {l, 5.0, "x"});
    // The first call removes 'end' from position 4. The same position is then past the last entry,
    // so the second call changes nothing.
    Call("ds_list_delete", {l, 4.0});
    Call("ds_list_delete", {l, 4.0});
    Call("ds_list_delete", {l, -1.0});
    EXPECT_EQ(ListText(l), "'a' 10 2 3");
    Call("ds_list_delete", {l, 0.0});
    EXPECT_EQ(ListText(l), "10 2 3");
    EXPECT_EQ(Real("ds_list_find_value", {l, 3.0}), 0);
    EXPECT_EQ(Real("ds_list_find_value", {l, -1.0}), 0);
    EXPECT_EQ(Real("ds_list_find_value", {l, 1.4}), 2); // positions are rounded
    EXPECT_EQ(Real("ds_list_find_index", {l, 3.0}), 2);
    EXPECT_EQ(Real("ds_list_find_index", {l, "3"}), -1);
    Call("ds_list_clear", {l});
    EXPECT_EQ(Real("ds_list_empty", {l}), 1);
    EXPECT_EQ(TakeError(), "");
}

TEST_F(DataStructure, PrecisionDecidesEquality) {
    double l = NewList({1.0, "1"});
    // Infinity minus itself is NaN and NaN compares unequal to everything, so a plain test of the
    // difference against the precision would not find these values.
    double odd = NewList({-INFINITY, INFINITY, std::nan("")});
    // Differences of 1e-9 count as equal and 1e-7 does not, so the starting precision lies between
    // them. The string "1" is found at index 1, past the real 1, because kinds do not mix.
    EXPECT_EQ(Real("ds_list_find_index", {l, 1.000000001}), 0);
    EXPECT_EQ(Real("ds_list_find_index", {l, 1.0000001}), -1);
    EXPECT_EQ(Real("ds_list_find_index", {l, "1"}), 1);
    Call("ds_set_precision", {0.0});
    EXPECT_EQ(Real("ds_list_find_index", {l, 1.000000001}), -1);
    // Even at precision 0 a small tolerance remains: 1 + 1e-13 is a different double from 1 and
    // still matches. At 1e6 a difference of 1e-7 matches, which is the same 1e-13 in proportion.
    EXPECT_EQ(Real("ds_list_find_index", {l, 1 + 1e-13}), 0);
    // With precision 0 the tolerance grows with the magnitude.
    Call("ds_list_add", {l, 1e6});
    EXPECT_EQ(Real("ds_list_find_index", {l, 1e6 + 1e-7}), 2);
    Call("ds_set_precision", {std::nan("")}); // no tolerance, as 0
    EXPECT_EQ(Real("ds_list_find_index", {l, 1.0}), 0);
    EXPECT_EQ(Real("ds_list_find_index", {l, 1 + 1e-13}), 0);
    Call("ds_set_precision", {-0.5}); // the absolute value
    EXPECT_EQ(DSPrecision(), 0.5);
    EXPECT_EQ(Real("ds_list_find_index", {l, 1.4}), 0);
    // Infinities and NaN equal themselves under any precision.
    for (double p : {0.5, 1e-8, 0.0}) {
        Call("ds_set_precision", {p});
        EXPECT_EQ(Real("ds_list_find_index", {odd, INFINITY}), 1) << p;
        EXPECT_EQ(Real("ds_list_find_index", {odd, -INFINITY}), 0) << p;
        EXPECT_EQ(Real("ds_list_find_index", {odd, std::nan("")}), 2) << p;
    }
}

TEST_F(DataStructure, ListSortOrders) {
    // Reals before strings; equal values (here within the precision) keep their order ascending
    // and come out reversed descending.
    const double a = 1, b = 1 + 2e-9, c = 1 + 4e-9;
    // a, b and c differ by at most 4e-9 and count as equal, but print differently, which makes
    // their order visible. Strings sort by character code, so '5' comes before 'B' and 'B' before
    // 'a'.
    double l = NewList({"b", a, 0.5, "5", 5.0, b, "a", c, "B"});
    Call("ds_list_sort", {l, 1.0});
    EXPECT_EQ(ListText(l), "0.5 1 1.000000002 1.000000004 5 '5' 'B' 'a' 'b'");
    Call("ds_list_sort", {l, 0.0});
    EXPECT_EQ(ListText(l), "'b' 'a' 'B' '5' 5 1.000000004 1.000000002 1 0.5");
    Call("ds_list_sort", {l, 0.4}); // below 0.5: descending again, which reverses the equal ones
    EXPECT_EQ(ListText(l), "'b' 'a' 'B' '5' 5 1 1.000000002 1.000000004 0.5");

    // A long list against the insertion sort as written, one swap at a time, on values whose
    // whole part decides the order (the fractions lie within the precision).
    auto insertion_sort = [](std::vector<double> v, bool ascending) {
        // Ascending, a value stops at the first neighbour that is not greater, so equals stay in
        // order. Descending, it stops at a neighbour that is greater and so passes its equals,
        // which reverses them.
        for (size_t i = 1; i < v.size(); ++i)
            for (size_t j = i; j > 0; --j) {
                const double front = std::floor(v[j - 1]), here = std::floor(v[j]);
                if (ascending ? !(front > here) : front > here) break;
                std::swap(v[j - 1], v[j]);
            }
        return v;
    };
    std::mt19937 rng(5);
    std::vector<double> values;
    // The whole part, 0 to 49, is the sort key. The fraction i * 1e-12 stays below 2e-9, within
    // the precision, and records the insertion order, so about 40 equal entries per key can still
    // be told apart.
    for (int i = 0; i < 2000; ++i)
        values.push_back(double(rng() % 50) + double(i) * 1e-12);
    double big = NewList(std::vector<RValue>(values.begin(), values.end()));
    // Each pass sorts the result of the one before, in the model as in the list. Two descending
    // passes in a row check that equal entries are reversed a second time.
    for (bool ascending : {true, false, false, true}) {
        values = insertion_sort(values, ascending);
        Call("ds_list_sort", {big, ascending ? 1.0 : 0.0});
        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ(Real("ds_list_find_value", {big, double(i)}), values[i]) << ascending << " at " << i;
    }
}

TEST_F(DataStructure, MapDuplicatesAndSearches) {
    double m = Real("ds_map_create");
    EXPECT_EQ(Real("ds_map_find_first", {m}), 0);
    EXPECT_EQ(Real("ds_map_find_last", {m}), 0);
    Call("ds_map_add", {m, 1.0, "first"});
    Call("ds_map_add", {m, 1.0, "second"});
    Call("ds_map_add", {m, "key", 30.0});
    Call("ds_map_add", {m, 10.0, 100.0});
    Call("ds_map_add", {m, 5.0, 50.0});
    EXPECT_EQ(Real("ds_map_size", {m}), 5);
    EXPECT_EQ(Text("ds_map_find_value", {m, 1.0}), "first");
    EXPECT_EQ(Real("ds_map_find_value", {m, "key"}), 30);
    EXPECT_EQ(Real("ds_map_find_value", {m, 2.0}), 0);
    EXPECT_EQ(Real("ds_map_exists", {m, 5.000000001}), 1);
    EXPECT_EQ(Real("ds_map_exists", {m, "KEY"}), 0);
    // The searches accept keys that are absent: the neighbours of 7 are 10 and 5. From 1 the next
    // key is 5, so the duplicate of 1 is skipped, and past either end the answer is 0.
    EXPECT_EQ(Real("ds_map_find_next", {m, 7.0}), 10);
    EXPECT_EQ(Real("ds_map_find_next", {m, 1.0}), 5);
    EXPECT_EQ(Text("ds_map_find_next", {m, 10.0}), "key"); // strings follow reals
    EXPECT_EQ(Real("ds_map_find_next", {m, "key"}), 0);
    EXPECT_EQ(Real("ds_map_find_previous", {m, 7.0}), 5);
    EXPECT_EQ(Real("ds_map_find_previous", {m, "a"}), 10);
    EXPECT_EQ(Real("ds_map_find_previous", {m, 1.0}), 0);
    EXPECT_EQ(Real("ds_map_find_first", {m}), 1);
    EXPECT_EQ(Text("ds_map_find_last", {m}), "key");
    // Replace and delete take the first pair of equal keys.
    Call("ds_map_replace", {m, 1.0, "replaced"});
    Call("ds_map_replace", {m, 2.0, "absent"});
    EXPECT_EQ(Text("ds_map_find_value", {m, 1.0}), "replaced");
    Call("ds_map_delete", {m, 1.0});
    EXPECT_EQ(Text("ds_map_find_value", {m, 1.0}), "second");
    Call("ds_map_delete", {m, 1.0});
    Call("ds_map_delete", {m, 1.0});
    EXPECT_EQ(Real("ds_map_exists", {m, 1.0}), 0);
    // Of five pairs the two with key 1 are gone. The third delete found nothing, and the replace
    // of key 2 added nothing.
    EXPECT_EQ(Real("ds_map_size", {m}), 3);
    Call("ds_map_clear", {m});
    EXPECT_EQ(Real("ds_map_empty", {m}), 1);
    EXPECT_EQ(TakeError(), "");
}

TEST_F(DataStructure, PriorityTiesGoToTheEntryStoredFirst) {
    // The calls below leave the entries in this stored order: a, b, c; then a, c once b is
    // removed; a, c, d; then d, c after a is deleted; finally d, c, e. With d and e both at
    // priority 3, d wins because it stands first.
    double p = Real("ds_priority_create");
    EXPECT_EQ(Real("ds_priority_find_min", {p}), 0);
    EXPECT_EQ(Real("ds_priority_delete_max", {p}), 0);
    Call("ds_priority_add", {p, "a", 3.0});
    Call("ds_priority_add", {p, "b", 1.0});
    Call("ds_priority_add", {p, "c", 1.0});
    EXPECT_EQ(Text("ds_priority_find_min", {p}), "b");
    EXPECT_EQ(Text("ds_priority_delete_min", {p}), "b");
    // Removing b moved c, the last entry, into b's place; a is still stored before it.
    Call("ds_priority_add", {p, "d", 3.0});
    EXPECT_EQ(Text("ds_priority_find_max", {p}), "a");
    Call("ds_priority_delete_value", {p, "a"}); // d moves into a's place, before c
    Call("ds_priority_add", {p, "e", 3.0});
    EXPECT_EQ(Text("ds_priority_find_max", {p}), "d");
    Call("ds_priority_change_priority", {p, "e", 0.5});
    EXPECT_EQ(Real("ds_priority_find_priority", {p, "e"}), 0.5);
    EXPECT_EQ(Real("ds_priority_find_priority", {p, "zz"}), 0);
    EXPECT_EQ(Text("ds_priority_delete_min", {p}), "e");
    EXPECT_EQ(Text("ds_priority_delete_max", {p}), "d");
    EXPECT_EQ(Real("ds_priority_size", {p}), 1);
    Call("ds_priority_clear", {p});
    EXPECT_EQ(Real("ds_priority_empty", {p}), 1);

    // Priorities equal within the precision are told apart once the precision is 0.
    Call("ds_priority_add", {p, "later", 1.0});
    Call("ds_priority_add", {p, "lower", 1 - 1e-9});
    EXPECT_EQ(Text("ds_priority_find_min", {p}), "later");
    // The answer changes although no entry was touched, so an order worked out under the old
    // precision must not be reused after this call.
    Call("ds_set_precision", {0.0});
    EXPECT_EQ(Text("ds_priority_find_min", {p}), "lower");
    EXPECT_EQ(Text("ds_priority_find_max", {p}), "later");
}

TEST_F(DataStructure, PriorityMatchesAScanOverManyEntries) {
    // The ordering rules as a plain scan over entries stored in order, removal moving the last in.
    std::vector<std::pair<double, double>> model; // value, priority
    // The strict comparisons keep the earlier index on a tie, which is the rule being tested.
    auto scan = [&](bool max) {
        size_t best = 0;
        for (size_t i = 1; i < model.size(); ++i)
            if (max ? model[i].second > model[best].second : model[i].second < model[best].second) best = i;
        return best;
    };
    double p = Real("ds_priority_create");
    std::mt19937 rng(11);
    for (int step = 0; step < 4000; ++step) {
        // Two of the five values add, one each removes the maximum, the minimum or a random entry.
        // An empty model forces an add, so neither scan nor the remainder by model.size() meets an
        // empty vector.
        const unsigned op = rng() % 5;
        if (op <= 1 || model.empty()) {
            // The step number serves as a value that occurs once, so deleting by value can hit one
            // entry only. With just 20 priorities, ties are frequent.
            double v = step, prio = double(rng() % 20);
            model.push_back({v, prio});
            Call("ds_priority_add", {p, v, prio});
        } else {
            const bool max = op == 2;
            const size_t i = op == 4 ? rng() % model.size() : scan(max);
            const double want = model[i].first;
            if (op == 4)
                Call("ds_priority_delete_value", {p, want});
            else
                ASSERT_EQ(Real(max ? "ds_priority_delete_max" : "ds_priority_delete_min", {p}), want) << step;
            // The last entry moves into the gap, as the real structure is expected to do; closing
            // the gap by shifting would change which tied entry comes first.
            model[i] = model.back();
            model.pop_back();
        }
    }
    EXPECT_EQ(Real("ds_priority_size", {p}), double(model.size()));
}

TEST_F(DataStructure, GridCellsRegionsAndDisks) {
    double g = Real("ds_grid_create", {4.0, 3.0});
    EXPECT_EQ(Real("ds_grid_width", {g}), 4);
    EXPECT_EQ(Real("ds_grid_height", {g}), 3);
    Call("ds_grid_set", {g, 1.0, 2.0, 7.0});
    Call("ds_grid_set", {g, 4.0, 0.0, 9.0}); // outside: nothing
    Call("ds_grid_set", {g, 0.0, -1.0, 9.0});
    EXPECT_EQ(Real("ds_grid_get", {g, 1.0, 2.0}), 7);
    EXPECT_EQ(Real("ds_grid_get", {g, 4.0, 0.0}), 0);
    // The sum covers the whole grid, so it also shows that the two writes outside did not land in
    // some other cell.
    EXPECT_EQ(Real("ds_grid_get_sum", {g, 0.0, 0.0, 3.0, 2.0}), 7);
    Call("ds_grid_add", {g, 1.0, 2.0, 3.0});
    Call("ds_grid_multiply", {g, 1.0, 2.0, 2.0});
    EXPECT_EQ(Real("ds_grid_get", {g, 1.0, 2.0}), 20);
    Call("ds_grid_set", {g, 0.0, 0.0, "ab"});
    Call("ds_grid_add", {g, 0.0, 0.0, "cd"});
    Call("ds_grid_add", {g, 0.0, 0.0, 5.0}); // a string cell takes the string part: none
    Call("ds_grid_multiply", {g, 0.0, 0.0, 3.0});
    EXPECT_EQ(Text("ds_grid_get", {g, 0.0, 0.0}), "abcd");

    // Regions: corners in either order, clipped.
    Call("ds_grid_clear", {g, 1.0});
    Call("ds_grid_add_region", {g, 5.0, 1.0, 2.0, -3.0, 10.0}); // x 2..3, y 0..1
    EXPECT_EQ(Real("ds_grid_get_sum", {g, 0.0, 0.0, 3.0, 2.0}), 12 + 4 * 10);
    // The column x = 3 holds 11, 11 and 1 after the region add, so doubling it gives 22, 22 and 2.
    // Column 2 keeps its two 11s, from which the mean below comes.
    Call("ds_grid_multiply_region", {g, 3.0, 0.0, 3.0, 2.0, 2.0});
    EXPECT_EQ(Real("ds_grid_get", {g, 3.0, 0.0}), 22);
    EXPECT_EQ(Real("ds_grid_get", {g, 3.0, 2.0}), 2);
    EXPECT_EQ(Real("ds_grid_get_max", {g, 0.0, 0.0, 9.0, 9.0}), 22);
    EXPECT_EQ(Real("ds_grid_get_min", {g, -9.0, -9.0, 9.0, 9.0}), 1);
    EXPECT_EQ(Real("ds_grid_get_mean", {g, 2.0, 0.0, 2.0, 1.0}), 11);
    Call("ds_grid_set_region", {g, 0.0, 0.0, 1.0, 2.0, "s"});
    // String cells are left out, so no number is found here. The maximum then stays at its
    // starting value -100000000 and the minimum at 100000000, and the mean is 0 rather than a
    // division by zero.
    EXPECT_EQ(Real("ds_grid_get_max", {g, 0.0, 0.0, 1.0, 2.0}), -100000000);
    EXPECT_EQ(Real("ds_grid_get_min", {g, 0.0, 0.0, 1.0, 2.0}), 100000000);
    EXPECT_EQ(Real("ds_grid_get_mean", {g, 0.0, 0.0, 1.0, 2.0}), 0);
    EXPECT_EQ(Real("ds_grid_get_sum", {g, 10.0, 10.0, 20.0, 20.0}), 0); // no overlap
    Call("ds_grid_set", {g, 2.0, 2.0, 5e8});
    EXPECT_EQ(Real("ds_grid_get_max", {g, 2.0, 2.0, 2.0, 2.0}), 5e8);
    Call("ds_grid_set", {g, 2.0, 2.0, -5e8});
    EXPECT_EQ(Real("ds_grid_get_max", {g, 2.0, 2.0, 2.0, 2.0}), -100000000); // capped

    // Searches scan x from low to high, then y; regions look at real cells only.
    Call("ds_grid_clear", {g, 0.0});
    Call("ds_grid_set", {g, 3.0, 0.0, 4.0});
    Call("ds_grid_set", {g, 2.0, 2.0, 4.0});
    Call("ds_grid_set", {g, 1.0, 1.0, "4"});
    EXPECT_EQ(Real("ds_grid_value_exists", {g, 0.0, 0.0, 3.0, 2.0, 4.0}), 1);
    // Both (3, 0) and (2, 2) hold 4. Going through x first finds (2, 2); going row by row would
    // have answered 3.
    EXPECT_EQ(Real("ds_grid_value_x", {g, 0.0, 0.0, 3.0, 2.0, 4.0}), 2);
    EXPECT_EQ(Real("ds_grid_value_y", {g, 0.0, 0.0, 3.0, 2.0, 4.0}), 2);
    EXPECT_EQ(Real("ds_grid_value_exists", {g, 0.0, 0.0, 3.0, 2.0, "4"}), 0);
    EXPECT_EQ(Real("ds_grid_value_x", {g, 0.0, 0.0, 3.0, 2.0, 5.0}), 0);
    // The same string that the region search passed over is found here, so disk searches do look
    // at string cells.
    EXPECT_EQ(Real("ds_grid_value_disk_exists", {g, 1.0, 1.0, 0.5, "4"}), 1);
    // The cell (2, 2) lies about 0.71 from the centre (2.5, 1.5), within the radius 1, while (3,
    // 0) lies about 1.58 away.
    EXPECT_EQ(Real("ds_grid_value_disk_x", {g, 2.5, 1.5, 1.0, 4.0}), 2);
    EXPECT_EQ(Real("ds_grid_value_disk_y", {g, 2.5, 1.5, 1.0, 4.0}), 2);
    // The cell (2, 2) is exactly 1 away from the centre; a radius rounded from 0.9 to 1 would find
    // it.
    EXPECT_EQ(Real("ds_grid_value_disk_exists", {g, 3.0, 2.0, 0.9, 4.0}), 0);
}

TEST_F(DataStructure, DisksUseUnroundedCentreAndRadius) {
    double g = Real("ds_grid_create", {7.0, 7.0});
    // The diagonal neighbours are about 1.41 away and inside, the cells two steps off are outside,
    // so radius 1.5 fills a 3 by 3 block. Rounded to 2 it would also take the cells at distance 2.
    Call("ds_grid_set_disk", {g, 3.0, 3.0, 1.5, "in"});
    std::string picture;
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 7; ++x)
            picture += Call("ds_grid_get", {g, double(x), double(y)}).kind == ty_string ? '#' : '.';
        picture += '\n';
    }
    EXPECT_EQ(picture, ".......\n"
                       ".......\n"
                       "..###..\n"
                       "..###..\n"
                       "..###..\n"
                       ".......\n"
                       ".......\n");
    Call("ds_grid_clear", {g, 1.0});
    // Centre between cells: the four cells around it lie within 0.75 of it.
    Call("ds_grid_add_disk", {g, 0.5, 0.5, 0.75, 1.0});
    // The four cells went from 1 to 2, giving 8. Each of them lies about 0.71 from the centre.
    EXPECT_EQ(Real("ds_grid_get_disk_sum", {g, 0.5, 0.5, 0.75}), 8);
    EXPECT_EQ(Real("ds_grid_get_sum", {g, 0.0, 0.0, 6.0, 6.0}), 49 + 4);
    Call("ds_grid_multiply_disk", {g, 6.0, 6.0, 1.0, 3.0}); // clipped at the corner: 3 cells
    // The cells (6, 6), (5, 6) and (6, 5) went from 1 to 3. The last two lie exactly at the
    // radius, so the edge belongs to the disk.
    EXPECT_EQ(Real("ds_grid_get_disk_sum", {g, 6.0, 6.0, 1.0}), 9);
    EXPECT_EQ(Real("ds_grid_get_disk_max", {g, 6.0, 6.0, 1.0}), 3);
    EXPECT_EQ(Real("ds_grid_get_disk_min", {g, 5.0, 6.0, 1.0}), 1);
    EXPECT_EQ(Real("ds_grid_get_disk_mean", {g, 6.0, 6.0, 1.0}), 3);
    // The square of 1e300 is beyond a double's range, yet the disk must still cover the whole
    // grid: 49 ones, 4 added, and 3 cells raised by 2. A NaN centre covers no cell.
    EXPECT_EQ(Real("ds_grid_get_disk_sum", {g, 3.0, 3.0, 1e300}), 49 + 4 + 6);
    EXPECT_EQ(Real("ds_grid_get_disk_sum", {g, -50.0, 3.0, 2.0}), 0);
    EXPECT_EQ(Real("ds_grid_get_disk_sum", {g, std::nan(""), 3.0, 2.0}), 0);
}

TEST_F(DataStructure, GridSizesRefusedOrResized) {
    const struct {
        double w, h;
        const char *message;
    } bad[] = {
        {-1, 5, "Error in function ds_grid_create(): a size is negative."},
        {5, -1, "Error in function ds_grid_create(): a size is negative."},
        {1e6, 1e6, "Error in function ds_grid_create(): the grid would be too large."},
        {1e300, 2, "Error in function ds_grid_create(): the grid would be too large."},
    };
    for (const auto &c : bad) {
        // A refusal returns -1, which cannot name a grid, and reports through the error text.
        // 1e300 must be caught before it is turned into an integer that cannot hold it.
        EXPECT_EQ(Real("ds_grid_create", {c.w, c.h}), -1) << c.w << " x " << c.h;
        EXPECT_EQ(TakeError(), c.message);
    }
    double g = Real("ds_grid_create", {3.0, 2.0});
    EXPECT_EQ(g, 0); // the refused grids took no number
    Call("ds_grid_set", {g, 2.0, 1.0, "corner"});
    Call("ds_grid_set", {g, 1.0, 1.0, 5.0});
    // Going from 3 by 2 to 2 by 4 drops the column x = 2 with its "corner" and adds two rows of
    // zeros. Cells inside both sizes keep their place by x and y, so (1, 1) is still 5.
    Call("ds_grid_resize", {g, 2.0, 4.0});
    EXPECT_EQ(Real("ds_grid_width", {g}), 2);
    EXPECT_EQ(Real("ds_grid_height", {g}), 4);
    EXPECT_EQ(Real("ds_grid_get", {g, 1.0, 1.0}), 5);
    EXPECT_EQ(Real("ds_grid_get", {g, 1.0, 3.0}), 0);
    Call("ds_grid_resize", {g, 3.0, 2.0});
    EXPECT_EQ(Real("ds_grid_get", {g, 2.0, 1.0}), 0); // cut off before, new now
    // The size is checked before the grid is touched, so after the refusal the old width and
    // contents are still there.
    Call("ds_grid_resize", {g, 1e5, 1e5});
    EXPECT_EQ(TakeError(), "Error in function ds_grid_resize(): the grid would be too large.");
    EXPECT_EQ(Real("ds_grid_width", {g}), 3);
    EXPECT_EQ(Real("ds_grid_get", {g, 1.0, 1.0}), 5);
    // A size of zero is allowed, unlike a negative one. The grid still exists, so reads give 0 and
    // a maximum gives its starting value, without the error for a missing structure.
    Call("ds_grid_resize", {g, 0.0, 0.0});
    EXPECT_EQ(Real("ds_grid_get", {g, 0.0, 0.0}), 0);
    EXPECT_EQ(Real("ds_grid_get_max", {g, 0.0, 0.0, 5.0, 5.0}), -100000000);
    EXPECT_EQ(TakeError(), "");
}
