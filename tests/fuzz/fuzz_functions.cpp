// Fuzzes the built-in functions: each input is a sequence of calls to registered functions with
// arguments drawn from a pool of hostile values (NaN, infinities, huge and negative numbers, empty
// and megabyte strings, ids of resources and instances that exist, were deleted or never did), made
// in a small room with a few instances on the headless device. Every call must end in a result or a
// non-fatal error within a time limit, never a crash, a hang or an allocation the call did not need
// (the run's -malloc_limit_mb bounds each allocation).
#include "../unit/GameFixture.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/DS_Main.h"
#include "graphics/Particle_Main.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Window.h"
#include "runner/Runner_Data.h"
#include "runner/Runner_Form.h"
#include "runner/Support_Stream.h"
#include "world/Effect_Main.h"
#include "world/Event_Context.h"
#include "world/Instance_Class.h"
#include "world/Motion_Grid.h"
#include "world/Room_Main.h"
#include "world/Run_Main.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using namespace qx;

namespace {

// Functions never called, each for its reason.
const std::set<std::string> &Excluded() {
    static const std::set<std::string> names = {
        "sleep",           // waits as long as it is told
        "action_sleep",    // the same
        "keyboard_wait",   // waits for a key that never comes
        "mouse_wait",      // waits for a button that never comes
        "execute_program", // starts programs of the machine, and waits for them when asked
        "execute_shell",   // the same
        "external_call",   // calls into whatever library a define named
        // Writing the settings store outlives the run.
        "registry_write_real", "registry_write_string", "registry_write_real_ext",
        "registry_write_string_ext"};
    return names;
}
// Network sessions are found by broadcast and joined by name resolution: no multiplayer function is
// called, so that the fuzzer talks to no one.
bool IsNetwork(const std::string &name) {
    return name.rfind("mplay_", 0) == 0;
}

// The longest a single call may take, and the time after which a sequence makes no more calls (so
// that a sequence of slow but legitimate calls stays within the run's time limit per input).
constexpr double MaxCallSeconds = 5;
constexpr double SequenceSeconds = 2;

struct State {
    std::vector<int> functions; // the callable ids
    std::vector<RValue> pool;
    int32_t sprites = 0, backgrounds = 0, sounds = 0, paths = 0, fonts = 0, timelines = 0, objects = 0;
};
State &S() {
    static State s;
    return s;
}

void CallByName(const char *name, std::vector<RValue> args, RValue *out = nullptr) {
    const int id = FindFunction(name);
    if (id < 0 || id >= FunctionCount()) return;
    RValue result;
    CInstance *self = Instances().Count() > 0 ? Instances().At(0) : nullptr;
    if (!self) return;
    const int argc = int(args.size());
    args.resize(MaxFunctionArguments);
    GetFunction(id).handler(self, self, argc, result, args.data());
    if (out) *out = result;
}

// Deletes, by their own functions, the resources a sequence made beyond those of the game.
template <typename T> void DeleteBeyond(const ResourceList<T> &list, int32_t first, const char *del) {
    for (int32_t i = first; i < list.Count(); ++i)
        if (list.Exists(i)) CallByName(del, {RValue(double(i))});
}

// Back to the game's first room with the game's own instances, nothing left of the last input.
void ResetWorld() {
    NewRoom = -1;
    if (CurrentRoomIndex >= 0) EndGame();
    Instances().Clear();
    StartGame();
    NewRoom = -1;
    const State &s = S();
    DeleteBeyond(Game().sprites, s.sprites, "sprite_delete");
    DeleteBeyond(Game().backgrounds, s.backgrounds, "background_delete");
    DeleteBeyond(Game().sounds, s.sounds, "sound_delete");
    DeleteBeyond(Game().paths, s.paths, "path_delete");
    DeleteBeyond(Game().fonts, s.fonts, "font_delete");
    DeleteBeyond(Game().timelines, s.timelines, "timeline_delete");
    DeleteBeyond(Game().objects, s.objects, "object_delete");
    for (int i = 0; i < 64; ++i) {
        RValue exists;
        CallByName("surface_exists", {RValue(double(i))}, &exists);
        if (exists.kind == ty_real && exists.real != 0) CallByName("surface_free", {RValue(double(i))});
    }
    ClearDataStructures();
    ClearGrids();
    ClearEffects();
    ResetParticleTables();
    Errors() = ErrorState();
    CodeErrorFlag = false;
}

void BuildPool() {
    std::vector<RValue> &p = S().pool;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double v : {nan, inf, -inf, 0.0, -1.0, -2147483648.0, 2147483648.0, 1e12, 1e300, -1e300, 0.5, 1.0,
                     2.0, 3.0, 16.0, 255.0, 1000.0, 4294967296.0})
        p.emplace_back(v);
    // Resource ids: 0 exists in every list, 1 is an absent slot of the sound list or one never made
    // (the game holds one or two of each), 99 never existed.
    p.emplace_back(99.0);
    // Instances: two in the room, one destroyed as each sequence starts, one never made.
    for (double v : {100001.0, 100002.0, 100003.0, 999999.0})
        p.emplace_back(v);
    // all, noone, other, self
    for (double v : {-3.0, -4.0, -2.0, -1.0})
        p.emplace_back(v);
    for (const char *s : {"", "a", "0", "1e300", "obj_ball", "spr_ball", "fnt_main", "snd_boom", "*", "/",
                          "..", "x.txt", "global.level = 2;", "{\\rtf1 x}", "%", "#"})
        p.emplace_back(s);
    p.emplace_back(std::string(size_t(1) << 20, 'W'));
    p.emplace_back(std::string(size_t(1) << 20, '#'));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv("QX_NONINTERACTIVE", "1", 1);
    // File functions work in a folder of their own.
    const std::string dir =
        std::filesystem::temp_directory_path().string() + "/qx_fuzz_functions_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    std::atexit([] {
        std::error_code ec;
        const std::filesystem::path here = std::filesystem::current_path(ec);
        if (!ec && here.filename().string().rfind("qx_fuzz_functions_", 0) == 0)
            std::filesystem::remove_all(here, ec);
    });
    SetNonInteractive(true);
    CreateTempDirectory();
    StartVideo();
    GameData &g = Game();
    test::MakeRichGame(g);
    g.settings.FullScreen = false;
    g.rooms.Get(0)->width = 96;
    g.rooms.Get(0)->height = 64;
    g.rooms.Get(0)->views_enabled = false;
    g.rooms.Get(0)->instances.push_back({64, 40, 0, 100003, ""});
    g.LastInstanceId = 100003;
    ErrorOptions() = ErrorSettings{false, false, false};
    if (!PrepareGame()) {
        std::fprintf(stderr, "the game could not be prepared\n");
        std::abort();
    }
    State &s = S();
    s.sprites = g.sprites.Count();
    s.backgrounds = g.backgrounds.Count();
    s.sounds = g.sounds.Count();
    s.paths = g.paths.Count();
    s.fonts = g.fonts.Count();
    s.timelines = g.timelines.Count();
    s.objects = g.objects.Count();
    for (int id = 0; id < FunctionCount(); ++id) {
        const RFunction &f = GetFunction(id);
        if (!f.handler || Excluded().count(f.name) || IsNetwork(f.name)) continue;
        s.functions.push_back(id);
    }
    BuildPool();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    State &s = S();
    ResetWorld();
    // The third instance is destroyed: its id is one that was.
    if (CInstance *gone = Instances().Find(100003)) gone->deleted = true;
    Instances().RemoveDeleted();
    const auto sequence_start = std::chrono::steady_clock::now();
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    for (int calls = 0; calls < 32 && at + 2 <= size; ++calls) {
        const int id = s.functions[((size_t(next()) << 8) | next()) % s.functions.size()];
        const RFunction &f = GetFunction(id);
        const int argc = f.argc >= 0 ? f.argc : next() % (MaxFunctionArguments + 1);
        RValue args[MaxFunctionArguments];
        for (int i = 0; i < argc; ++i)
            args[i] = s.pool[next() % s.pool.size()];
        CInstance *self = Instances().Find(100001);
        CInstance *other = Instances().Find(100002);
        if (!self || !other || self->deleted || other->deleted) break;
        RValue result;
        const auto start = std::chrono::steady_clock::now();
        f.handler(self, other, argc, result, args);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds > MaxCallSeconds) {
            std::fprintf(stderr, "%s took %.1f s with", f.name.c_str(), seconds);
            for (int i = 0; i < argc; ++i) {
                if (args[i].kind == ty_string)
                    std::fprintf(stderr, " \"%.*s\"(%zu chars)", int(std::min<size_t>(40, args[i].str.size())),
                                 args[i].str.data(), args[i].str.size());
                else
                    std::fprintf(stderr, " %.17g", args[i].real);
            }
            std::fprintf(stderr, "\n");
            std::abort();
        }
        if (result.kind != ty_real && result.kind != ty_string) {
            std::fprintf(stderr, "%s returned a value of kind %d\n", f.name.c_str(), int(result.kind));
            std::abort();
        }
        // A requested room is served as the main loop would; the end of the game ends the sequence.
        if (NewRoom == -100 || NewRoom == -400 || NewRoom == -300) break;
        if (NewRoom != -1) ServeNewRoom();
        Instances().RemoveDeleted();
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - sequence_start).count() >
            SequenceSeconds)
            break;
    }
    return 0;
}
