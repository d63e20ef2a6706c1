// The listing of a game's compiled code, for reviewing what the compiler makes of it.
#include "runner/Runner_DumpCode.h"

#include "code/Code_Bytecode.h"
#include "code/Code_Main.h"
#include "code/Code_Script.h"
#include "runner/Runner_Data.h"
#include "runner/Runner_Form.h"
#include "world/Object_Class.h"

#include <cstdio>
#include <string>

namespace qx {

namespace {

// Takes the game through loading and the compile phases, stopping before sound, graphics and play,
// then walks the global game data and lists scripts first and object actions after them. Each
// piece of code goes through Print, which skips null code and prints a short note for code that
// has no bytecode to disassemble.
void Print(const std::string &title, const CCode *code) {
    if (!code) return;
    std::printf("%s\n", title.c_str());
    if (code->bytecode)
        std::printf("%s\n", Disassemble(*code->bytecode).c_str());
    else
        std::printf("  (run by the tree evaluator)\n\n");
}

} // namespace

bool DumpGameCode() {
    if (!LoadGameFile()) return false;
    // Same order as in PrepareGame, constants first. The first phase to fail ends the dump before
    // any listing is printed.
    for (StartupPhase phase : {StartupPhase::DefineConstants, StartupPhase::CompileTimeLines,
                               StartupPhase::CompileScripts, StartupPhase::CompileObjects})
        if (!RunPhase(phase)) return false;
    const GameData &g = Game();
    // Count() also covers emptied numbers, so each one is checked before use.
    for (int32_t i = 0; i < g.scripts.Count(); ++i)
        if (g.scripts.Exists(i)) Print("script " + g.scripts.Name(i), ScriptCode(i));
    for (int32_t o = 0; o < g.objects.Count(); ++o) {
        const CObject *object = g.objects.Get(o);
        if (!object) continue;
        for (int type = 0; type < EventTypeCount; ++type) {
            for (size_t number = 0; number < object->events[size_t(type)].size(); ++number) {
                const CEvent &event = object->events[size_t(type)][number];
                // All indexes count from 0: the third action of the first event of type 0 is
                // titled "event 0,0 action 2".
                for (size_t a = 0; a < event.actions.size(); ++a)
                    Print("object " + g.objects.Name(o) + " event " + std::to_string(type) + "," +
                              std::to_string(number) + " action " + std::to_string(a),
                          event.actions[a].compiled_code.get());
            }
        }
    }
    std::fflush(stdout);
    return true;
}

} // namespace qx
