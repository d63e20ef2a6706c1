// show_info and load_info, and the F1 key of the runner, on the game information window.
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "services/Dialog_Info.h"
#include "services/File_Path.h"
#include "world/Run_Main.h"

#include <string>

namespace qx {

namespace {

void show_info(QX_ARGS) {
    ShowGameInformation();
}

void load_info(QX_ARGS) {
    const std::string name(ArgString(args[0]));
    result.SetReal(!name.empty() && HelpForm().LoadTextFile(GamePathToHost(name)) ? 1 : 0);
}

const FunctionRegistrar registrar([] {
    AddFunction("show_info", show_info, 0);
    AddFunction("load_info", load_info, 1);
    Hooks().show_game_information = ShowGameInformation;
});

} // namespace

} // namespace qx
