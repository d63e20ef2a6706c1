// game_save and game_load, and the F5 and F6 keys and the load served between steps, installed as
// the world's hooks.
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "world/Run_Main.h"
#include "world/Save_Main.h"

namespace qx {

namespace {

void game_save(QX_ARGS) {
    SaveGame(std::string(ArgString(args[0])));
}

void game_load(QX_ARGS) {
    RequestLoadGame(std::string(ArgString(args[0])));
}

const FunctionRegistrar registrar([] {
    AddFunction("game_save", game_save, 1);
    AddFunction("game_load", game_load, 1);
    WorldHooks &h = Hooks();
    h.save_game_now = [](int32_t game_id) { SaveGame(QuickSaveFileName(game_id)); };
    h.load_game_now = [](int32_t game_id) { LoadGame(QuickSaveFileName(game_id)); };
    h.load_requested_game = [] { LoadGame(LoadFileName()); };
});

} // namespace

} // namespace qx
