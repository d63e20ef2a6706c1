// The language suite: each case runs the same algorithm in game code and in Lua 5.4 and prints
// both times and their ratio. Needs lua5.4 on the path; never part of the test run.
#include "Build_Format.h"
#include "code/Code_Bytecode.h"
#include "code/Code_Error.h"
#include "code/Code_Exec.h"
#include "code/Code_Main.h"
#include "code/Code_Script.h"
#include "code/Code_Variable.h"
#include "platform/Platform_Dialog.h"
#include "runner/Runner_Data.h"
#include "runner/Runner_Form.h"
#include "world/Event_Main.h"
#include "world/Instance_Class.h"
#include "world/Room_Main.h"
#include "world/Run_Main.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace qx;

namespace {

struct Case {
    const char *name;
    int instances;   // instances of object 0 in the room besides the one the code runs for
    const char *fib; // text of the script "fib", when the case uses it
    const char *code;
    const char *lua; // prints the result and the seconds of the timed part
};

const Case cases[] = {
    {"fibonacci script (27)", 0,
     "if (argument0 < 2) return argument0 return fib(argument0 - 1) + fib(argument0 - 2)", "result = fib(27)",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
     "local t = os.clock() local r = fib(27) print(r, os.clock() - t)"},
    {"nested arithmetic loops", 0, nullptr,
     "var i, j, s; s = 0 for (i = 0; i < 1000; i += 1) for (j = 0; j < 1000; j += 1) s += (i * j + 3) mod 7 "
     "result = s",
     "local t = os.clock() local s = 0 for i = 0, 999 do for j = 0, 999 do s = s + math.fmod(i * j + 3, 7) "
     "end end\n"
     "print(s, os.clock() - t)"},
    {"string building (20000)", 0, nullptr,
     "var s; s = '' repeat (20000) s += 'xy' result = 0 + (s == 20000 * 'xy')",
     "local t = os.clock() local s = '' for i = 1, 20000 do s = s .. 'xy' end\n"
     "local r = (s == string.rep('xy', 20000)) and 1 or 0 print(r, os.clock() - t)"},
    {"fill and sum an array (10 x 32000)", 0, nullptr,
     "var a, i, s; s = 0 repeat (10) { for (i = 0; i < 32000; i += 1) a[i] = i "
     "for (i = 0; i < 32000; i += 1) s += a[i] } result = s",
     "local t = os.clock() local a = {} local s = 0 for r = 1, 10 do for i = 0, 31999 do a[i] = i end\n"
     "for i = 0, 31999 do s = s + a[i] end end print(s, os.clock() - t)"},
    {"instance variables in a loop", 0, nullptr,
     "hp = 0 x = 0 repeat (1000000) { x += 1 hp = hp + x mod 3 } result = hp",
     "local self = {x = 0, hp = 0} local t = os.clock()\n"
     "for i = 1, 1000000 do self.x = self.x + 1 self.hp = self.hp + math.fmod(self.x, 3) end\n"
     "print(self.hp, os.clock() - t)"},
    {"with over 1000 instances", 1000, nullptr,
     "with (all) v = 0 repeat (1000) with (0) v += 1 result = 0 with (0) other.result += v",
     "local list = {} for i = 1, 1001 do list[i] = {v = 0} end local t = os.clock()\n"
     "for r = 1, 1000 do for _, o in ipairs(list) do o.v = o.v + 1 end end\n"
     "local s = 0 for _, o in ipairs(list) do s = s + o.v end print(s, os.clock() - t)"},
    {"two-index array (10 x 100 x 320)", 0, nullptr,
     "var a, i, j, s; s = 0 repeat (10) { for (i = 0; i < 100; i += 1) for (j = 0; j < 320; j += 1) "
     "a[i, j] = i + j for (i = 0; i < 100; i += 1) for (j = 0; j < 320; j += 1) s += a[i, j] } result = s",
     "local t = os.clock() local a = {} for i = 0, 99 do a[i] = {} end local s = 0 for r = 1, 10 do\n"
     "for i = 0, 99 do local row = a[i] for j = 0, 319 do row[j] = i + j end end\n"
     "for i = 0, 99 do for j = 0, 319 do s = s + a[i][j] end end end print(s, os.clock() - t)"},
    {"string comparison loop", 0, nullptr,
     "var i, n, a, b; a = 'apple' b = 'apricot' n = 0 for (i = 0; i < 1000000; i += 1) "
     "{ if (a < b) n += 1 if (a == b) n -= 1 } result = n",
     "local t = os.clock() local a, b, n = 'apple', 'apricot', 0 for i = 0, 999999 do\n"
     "if a < b then n = n + 1 end if a == b then n = n - 1 end end print(n, os.clock() - t)"},
    {"switch in a loop", 0, nullptr,
     "var i, s; s = 0 for (i = 0; i < 1000000; i += 1) switch (i mod 4) { case 0: s += 1 break "
     "case 1: s += 2 break case 2: s += 3 break default: s += 4 } result = s",
     "local t = os.clock() local s = 0 for i = 0, 999999 do local k = math.fmod(i, 4)\n"
     "if k == 0 then s = s + 1 elseif k == 1 then s = s + 2 elseif k == 2 then s = s + 3 else s = s + 4 end "
     "end print(s, os.clock() - t)"},
    {"built-in calls (point_distance, min)", 0, nullptr,
     "var i, s; s = 0 for (i = 0; i < 300000; i += 1) s += point_distance(0, 0, i, 3) + min(i, 7, 3) "
     "result = s",
     "local t = os.clock() local s = 0 local sqrt, min = math.sqrt, math.min for i = 0, 299999 do\n"
     "s = s + sqrt(i * i + 3 * 3) + min(i, 7, 3) end print(s, os.clock() - t)"},
    {"other. and obj. variables", 0, nullptr,
     "v = 2 w = 3 var i, s; s = 0 for (i = 0; i < 1000000; i += 1) s += other.v + obj.w result = s",
     "local o = {v = 2, w = 3} local objs = {o} local t = os.clock() local s = 0 for i = 0, 999999 do\n"
     "s = s + o.v + objs[1].w end print(s, os.clock() - t)"},
};

double RunLua(const char *program, std::string &result) {
    char path[] = "/tmp/qx_bench_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return -1;
    close(fd);
    {
        std::ofstream f(path);
        f << program << "\n";
    }
    std::string cmd = std::string("lua5.4 ") + path;
    FILE *p = popen(cmd.c_str(), "r");
    double seconds = -1;
    if (p) {
        char line[256] = {0};
        if (std::fgets(line, sizeof line, p)) {
            char value[128] = {0};
            if (std::sscanf(line, "%127s %lf", value, &seconds) != 2) seconds = -1;
            result = value;
        }
        pclose(p);
    }
    std::remove(path);
    return seconds;
}

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The bytes a compiled tree holds: its nodes, their child arrays and string values.
size_t TreeBytes(const RToken &node) {
    size_t n = node.children.capacity() * sizeof(RToken) + node.value.str.size();
    for (const RToken &c : node.children)
        n += TreeBytes(c);
    return n;
}

// The bytes a code's bytecode adds to its tree: instructions and constants (a string constant
// shares its buffer with the tree's node).
size_t BytecodeBytes(const CCode &code) {
    if (!code.bytecode) return 0;
    const CBytecode &b = *code.bytecode;
    return sizeof(CBytecode) + b.code.capacity() * sizeof(RInstruction) +
           b.constants.capacity() * sizeof(RValue);
}

size_t code_bytes = 0;     // of the last case's compiled tree
size_t bytecode_bytes = 0; // and of its bytecode

double RunGameCode(const Case &c, std::string &result) {
    Game() = GameData();
    Game().objects.Add("obj", std::make_unique<CObject>());
    if (c.fib) {
        auto s = std::make_unique<CScript>();
        s->text = c.fib;
        Game().scripts.Add("fib", std::move(s));
    }
    ClearScripts();
    if (!CompileScripts()) return -1;
    Instances().Clear();
    CInstance *self = Instances().Add(100001, 0, 0, 0);
    for (int i = 0; i < c.instances; ++i)
        Instances().Create(0, 0, 0);
    Game().LastInstanceId = 100001 + c.instances;
    CCode code(c.code, false);
    if (!code.Compile()) {
        std::fprintf(stderr, "%s\n", CodeErrorMessage.c_str());
        return -1;
    }
    code_bytes = sizeof(CCode) + code.text.size() + TreeBytes(code.root);
    bytecode_bytes = BytecodeBytes(code);
    if (const CCode *script = c.fib ? ScriptCode(0) : nullptr) {
        code_bytes += sizeof(CCode) + script->text.size() + TreeBytes(script->root);
        bytecode_bytes += BytecodeBytes(*script);
    }
    RValue r;
    // Processor time, as Lua's os.clock measures it, so that a loaded machine does not favour either side.
    const double start = CpuSeconds();
    bool ok = ExecuteCode(self, self, code, r);
    double seconds = CpuSeconds() - start;
    if (!ok) {
        std::fprintf(stderr, "%s\n", CodeErrorMessage.c_str());
        return -1;
    }
    RValue v;
    self->variables.GetValue(FindVariableId("result"), 0, v);
    char text[64];
    std::snprintf(text, sizeof text, "%.14g", v.real);
    result = text;
    return seconds;
}

// Instance stepping: 2,000 instances whose Step event moves them, bounces them off the room's
// edges and counts the times they come near the centre, by a built-in call, for 300 steps with
// automatic drawing off; beside it, the same work on 2,000 Lua tables.
constexpr int StepInstances = 2000;
constexpr int StepCount = 300;
const char *const StepCaseName = "instance stepping (2000 x 300 steps)";
const char *const StepCreate = "vx = 1 + (id mod 3); vy = 2 - (id mod 5); global.near = 0;";
const char *const StepCode = "x += vx; y += vy;\n"
                             "if (x < 0 || x > 640) vx = -vx; if (y < 0 || y > 480) vy = -vy;\n"
                             "if (point_distance(x, y, 320, 240) < 100) global.near += 1;";
const char *const StepLua =
    "local list = {} for i = 0, 1999 do local id = 100001 + i\n"
    "list[#list + 1] = {x = i % 640, y = (i // 640) * 4, vx = 1 + math.fmod(id, 3),\n"
    "vy = 2 - math.fmod(id, 5)} end\n"
    "local sqrt = math.sqrt local near = 0 local t = os.clock()\n"
    "for step = 1, 300 do for _, o in ipairs(list) do\n"
    "o.x = o.x + o.vx o.y = o.y + o.vy\n"
    "if o.x < 0 or o.x > 640 then o.vx = -o.vx end if o.y < 0 or o.y > 480 then o.vy = -o.vy end\n"
    "local dx, dy = o.x - 320, o.y - 240 if sqrt(dx * dx + dy * dy) < 100 then near = near + 1 end\n"
    "end end print(near, os.clock() - t)";

double RunStepping(std::string &result) {
    GameData &g = Game();
    g = GameData();
    ClearScripts();
    Instances().Clear();
    auto object = std::make_unique<CObject>();
    object->SetEvent(0, 0).actions.push_back(DefaultAction(ActionKindCode, false, StepCreate));
    object->SetEvent(3, 0).actions.push_back(DefaultAction(ActionKindCode, false, StepCode));
    g.objects.Add("obj_mover", std::move(object));
    auto room = std::make_unique<CRoom>();
    for (int i = 0; i < StepInstances; ++i) {
        RRoomInstance placed;
        placed.x = i % 640;
        placed.y = (i / 640) * 4;
        placed.object = 0;
        placed.id = 100001 + i;
        room->instances.push_back(placed);
    }
    g.rooms.Add("room_bench", std::move(room));
    g.room_order = {0};
    g.LastInstanceId = 100000 + StepInstances;
    if (!PrepareAllObjects()) return -1;
    Automation().no_wait = true;
    // The count of steps runs on from one game to the next.
    Automation().max_steps = StepsRun() + StepCount;
    AutomaticDraw = false;
    const double start = CpuSeconds();
    PlayGame();
    const double seconds = CpuSeconds() - start;
    RValue near;
    GlobalVariables().GetValue(FindVariableId("near"), 0, near);
    char text[64];
    std::snprintf(text, sizeof text, "%.14g", near.real);
    result = text;
    return seconds;
}

// Compiling 1 MB of game code (a script of many varied statements), to the lowered tree alone and
// on to bytecode, with the bytes each form holds.
void CompileLargeGame() {
    std::string text;
    for (int i = 0; text.size() < (size_t(1) << 20); ++i) {
        const std::string n = std::to_string(i);
        text += "var a" + n + ", i" + n + "; a" + n + " = 0; for (i" + n + " = 0; i" + n + " < 10; i" + n +
                " += 1) { a" + n + " += point_distance(x, y, i" + n + ", " + n + ") * 2; if (a" + n +
                " > 100) break; }\nswitch (a" + n + " mod 3) { case 0: hp" + n +
                " = 'zero'; break; default: hp" + n + " = string(a" + n +
                "); }\nwith (other) speed = max(speed, " + n + ");\n";
    }
    for (bool bytecode : {false, true}) {
        CompileToBytecode = bytecode;
        double best = 1e9;
        size_t tree = 0, compiled = 0;
        for (int run = 0; run < 3; ++run) {
            CCode code(text, false);
            const double start = CpuSeconds();
            if (!code.Compile()) {
                std::fprintf(stderr, "%s\n", CodeErrorMessage.c_str());
                return;
            }
            best = std::min(best, CpuSeconds() - start);
            tree = sizeof(CCode) + code.text.size() + TreeBytes(code.root);
            compiled = BytecodeBytes(code);
        }
        std::printf("compile %zu bytes of code %-16s %9.3fs  tree %zu bytes, bytecode %zu bytes\n",
                    text.size(), bytecode ? "to bytecode" : "to the tree only", best, tree, compiled);
    }
    CompileToBytecode = true;
}

} // namespace

int main(int argc, char **argv) {
    SetNonInteractive(true);
    // A second argument: the runs of each side (0 runs only the game code once, for a profiler).
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    std::printf("%-38s %10s %10s %7s %7s %7s  %s\n", "case", "game code", "Lua 5.4", "ratio", "tree",
                "bytecode", "results");
    for (const Case &c : cases) {
        // An argument picks the cases whose name contains it.
        if (argc > 1 && !std::strstr(c.name, argv[1])) continue;
        std::string ours, theirs;
        double t1 = 1e9, t2 = 1e9;
        // The best of a few runs on each side, as the machine may be shared.
        for (int i = 0; i < std::max(runs, 1); ++i) {
            t1 = std::min(t1, RunGameCode(c, ours));
            if (runs > 0) t2 = std::min(t2, RunLua(c.lua, theirs));
        }
        // Lua prints integers of float arithmetic with a ".0"; compare the numbers.
        bool same = std::strtod(ours.c_str(), nullptr) == std::strtod(theirs.c_str(), nullptr);
        std::printf("%-38s %9.3fs %9.3fs %7.2f %7zu %7zu  %s%s\n", c.name, t1, t2, t2 > 0 ? t1 / t2 : 0.0,
                    code_bytes, bytecode_bytes, ours.c_str(), same ? "" : (" != " + theirs).c_str());
    }
    if (argc <= 1 || std::strstr(StepCaseName, argv[1])) {
        std::string ours, theirs;
        double t1 = 1e9, t2 = 1e9;
        for (int i = 0; i < std::max(runs, 1); ++i) {
            t1 = std::min(t1, RunStepping(ours));
            if (runs > 0) t2 = std::min(t2, RunLua(StepLua, theirs));
        }
        const bool same = std::strtod(ours.c_str(), nullptr) == std::strtod(theirs.c_str(), nullptr);
        std::printf("%-38s %9.3fs %9.3fs %7.2f %7s %7s  %s%s\n", StepCaseName, t1, t2, t2 > 0 ? t1 / t2 : 0.0,
                    "", "", ours.c_str(), same ? "" : (" != " + theirs).c_str());
    }
    if (argc > 1 && std::strcmp(argv[1], "compile") == 0) CompileLargeGame();
    return 0;
}
