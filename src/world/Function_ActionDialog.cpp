// Action functions that talk to the player through the message box.
#include "world/Function_Action.h"

namespace qx {

namespace {

using namespace action;

const Builtin show_message("show_message");
const Builtin show_question("show_question");

// The message box clears the keyboard and mouse state when it closes.
void action_message(QX_CALL) {
    show_message(self, other, {PlainValue(args[0])});
}
void action_if_question(QX_CALL) {
    SetAnswer(result, ArgReal(show_question(self, other, {PlainValue(args[0])})) >= 0.5);
}

const FunctionRegistrar registrar([] {
    AddFunction("action_message", action_message, 1);
    AddFunction("action_if_question", action_if_question, 1);
});

} // namespace

} // namespace qx
