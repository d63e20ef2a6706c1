// The question action on the mouse buttons.
#include "world/Function_Action.h"
#include "world/Input_Main.h"

namespace qx {

namespace {

using namespace action;

// Buttons 1 to 3: whether that button is held or went up during this step; any other value asks
// whether no button is held.
void action_if_mouse(QX_CALL) {
    const int64_t button = ArgInt(args[0]);
    const InputState &in = Input();
    if (button >= 1 && button <= ButtonCount)
        return SetAnswer(result, in.ButtonDown[size_t(button)] || in.ButtonReleased[size_t(button)]);
    SetAnswer(result, in.mouse_button == 0);
}

const FunctionRegistrar registrar([] { AddFunction("action_if_mouse", action_if_mouse, 1); });

} // namespace

} // namespace qx
