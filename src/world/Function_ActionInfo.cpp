// The action that shows the game information.
#include "world/Function_Action.h"
#include "world/Input_Main.h"

namespace qx {

namespace {

using namespace action;

const Builtin show_info("show_info");

void action_show_info(QX_CALL) {
    show_info(self, other);
    ClearInput();
}

const FunctionRegistrar registrar([] { AddFunction("action_show_info", action_show_info, 0); });

} // namespace

} // namespace qx
