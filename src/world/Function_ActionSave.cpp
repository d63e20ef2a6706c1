// The actions that save the game at once and load a saved game between steps.
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "world/Save_Main.h"

namespace qx {

namespace {

void action_save_game(QX_ARGS) {
    SaveGame(std::string(ArgString(args[0])));
}
void action_load_game(QX_ARGS) {
    RequestLoadGame(std::string(ArgString(args[0])));
}

const FunctionRegistrar registrar([] {
    AddFunction("action_save_game", action_save_game, 1);
    AddFunction("action_load_game", action_load_game, 1);
});

} // namespace

} // namespace qx
