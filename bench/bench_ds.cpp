// Data structures driven from game code against the same operations on C++ standard containers:
// list append, find, delete and sort, map add and lookup, at 100,000 and 1,000,000 entries. Prints
// both times, their ratio and whether the results agree; never part of the test run.
#include "code/Code_Error.h"
#include "code/Code_Exec.h"
#include "code/Code_Main.h"
#include "code/Code_Random.h"
#include "code/Code_Variable.h"
#include "code/DS_Main.h"
#include "platform/Platform_Dialog.h"
#include "runner/Runner_Data.h"
#include "world/Instance_Class.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace qx;

namespace {

using Clock = std::chrono::steady_clock;

// Both self and other for every piece of game code run here. RunCode needs it set first, which
// main does before the first RunSize. Variables that the code doesn't declare with var, such as l,
// m and result, stay on this instance, so a later case can use what an earlier one built.
CInstance *g_self = nullptr;

// Runs game code for the bench instance; the seconds it took, and its variable "result".
double RunCode(const std::string &text, double &result) {
    // Compiled before the clock starts, so the time covers execution alone.
    CCode code(text, false);
    if (!code.Compile()) {
        std::fprintf(stderr, "%s\n", CodeErrorMessage.c_str());
        // A negative time marks failure, and result keeps its old value.
        return -1;
    }
    RValue r;
    auto start = Clock::now();
    bool ok = ExecuteCode(g_self, g_self, code, r);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!ok) {
        std::fprintf(stderr, "%s\n", CodeErrorMessage.c_str());
        return -1;
    }
    RValue v;
    g_self->variables.GetValue(FindVariableId("result"), 0, v);
    // Only the numeric part is read, so each timed piece of game code must leave a number in
    // result.
    result = v.real;
    return seconds;
}

// The check value is computed inside the timed span, as it is on the game side, where the same
// code that does the work sets result.
double Time(const std::function<double()> &f, double &result) {
    auto start = Clock::now();
    result = f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Case {
    const char *name;
    std::string setup; // game code run untimed before the timed part
    std::string code;  // the timed part; leaves a check value in result
    // May be null; runs untimed, just before cpp.
    std::function<void()> cpp_setup;
    std::function<double()> cpp; // the same operation on standard containers; returns the check value
};

// The game side runs completely before the C++ side starts. A failed setup drops the whole row.
void Report(const Case &c, int n) {
    double ours_value = 0, theirs_value = 0;
    if (!c.setup.empty() && RunCode(c.setup, ours_value) < 0) return;
    const double ours = RunCode(c.code, ours_value);
    if (c.cpp_setup) c.cpp_setup();
    const double theirs = Time(c.cpp, theirs_value);
    // The check values are compared exactly, without a tolerance. The temporary string behind
    // c_str() lives until printf returns.
    std::printf(
        "%-22s %9d %9.4fs %9.4fs %8.1f  %s\n", c.name, n, ours, theirs, theirs > 0 ? ours / theirs : 0.0,
        ours_value == theirs_value
            ? "same"
            : ("differs: " + std::to_string(ours_value) + " vs " + std::to_string(theirs_value)).c_str());
}

// The cases form a chain and their order matters: each works on the list or map as the previous
// ones left it, in l and m on the game side and in list and map here. The lambdas hold references
// to these locals, so the cases must not outlive this call.
void RunSize(int n) {
    const std::string N = std::to_string(n);
    std::vector<double> list;
    std::multimap<double, double> map;

    std::vector<Case> cases;
    cases.push_back({"list append", "l = ds_list_create()",
                     "var i; for (i = 0; i < " + N + "; i += 1) ds_list_add(l, i) result = ds_list_size(l)",
                     nullptr, [&] {
                         for (int i = 0; i < n; ++i)
                             list.push_back(double(i));
                         return double(list.size());
                     }});
    // Needs the list as appended, with value i at position i. The targets sit at the very end, so
    // each std::find walks nearly the whole vector. For n = 100000 the positions 99999 down to
    // 99900 add up to 9994950.
    cases.push_back(
        {"list find (x100)", "",
         "var k; result = 0 for (k = 0; k < 100; k += 1) result += ds_list_find_index(l, " + N + " - 1 - k)",
         nullptr, [&] {
             double s = 0;
             for (int k = 0; k < 100; ++k)
                 s += double(std::find(list.begin(), list.end(), double(n - 1 - k)) - list.begin());
             return s;
         }});
    // Each erase at the middle moves the whole upper half down by one. After 200 of them position
    // n / 2 holds n / 2 + 200, so 50200 for n = 100000, and the list is 200 entries short until
    // the sort case refills it.
    cases.push_back(
        {"list delete (x200)", "",
         "repeat (200) ds_list_delete(l, " + N + " div 2) result = ds_list_find_value(l, " + N + " div 2)",
         nullptr, [&] {
             for (int k = 0; k < 200; ++k)
                 list.erase(list.begin() + n / 2);
             return list[size_t(n / 2)];
         }});
    cases.push_back({"list sort", "ds_list_clear(l) repeat (" + N + ") ds_list_add(l, random(1000000))",
                     "ds_list_sort(l, true) result = ds_list_find_value(l, " + N + " div 3)",
                     [&] {
                         // The same draws as the game code's setup.
                         SetRandomSeed(1);
                         list.clear();
                         for (int i = 0; i < n; ++i)
                             list.push_back(RandomReal() * 1000000);
                     },
                     [&] {
                         std::stable_sort(list.begin(), list.end());
                         return list[size_t(n / 3)];
                     }});
    // 7919 shares no factor with either size, so the keys are 0 to n - 1, each once, in scattered
    // order: for n = 100000, i = 12 gives 95028 and i = 13 gives 2947.
    cases.push_back({"map add", "m = ds_map_create()",
                     "var i; for (i = 0; i < " + N + "; i += 1) ds_map_add(m, (i * 7919) mod " + N +
                         ", i) result = ds_map_size(m)",
                     nullptr, [&] {
                         // The product needs 64 bits: at n = 1000000 it reaches about 7.9e9,
                         // beyond a 32-bit int.
                         for (int i = 0; i < n; ++i)
                             map.emplace(double(int64_t(i) * 7919 % n), double(i));
                         return double(map.size());
                     }});
    // Every key from 0 to n - 1 is present after the add case, so the sum is n(n - 1) / 2, or
    // 4999950000 for n = 100000.
    cases.push_back({"map lookup", "",
                     "var i; result = 0 for (i = 0; i < " + N + "; i += 1) result += ds_map_find_value(m, i)",
                     nullptr, [&] {
                         double s = 0;
                         for (int i = 0; i < n; ++i) {
                             auto it = map.find(double(i));
                             if (it != map.end()) s += it->second;
                         }
                         return s;
                     }});
    // The sort case's game setup is the first to draw random numbers, so it starts from this seed,
    // the same one its C++ setup sets again.
    SetRandomSeed(1);
    for (const Case &c : cases)
        Report(c, n);
    // Must wait until the last case, as l and m are used across several of them.
    ClearDataStructures();
}

} // namespace

// Object 0 is added before the instance that refers to it, and LastInstanceId is set to that
// instance's id. An argument equal to neither size prints just the heading.
int main(int argc, char **argv) {
    SetNonInteractive(true);
    Game() = GameData();
    Game().objects.Add("obj", std::make_unique<CObject>());
    Instances().Clear();
    g_self = Instances().Add(100001, 0, 0, 0);
    Game().LastInstanceId = 100001;
    std::printf("%-22s %9s %10s %10s %8s  %s\n", "operation", "entries", "game code", "C++ std", "ratio",
                "results");
    // An argument limits the run to one size.
    for (int n : {100000, 1000000})
        if (argc < 2 || std::atoi(argv[1]) == n) RunSize(n);
    return 0;
}
