// The action that plays a video in the splash window.
#include "code/Code_Error.h"
#include "services/Splash_Main.h"
#include "world/Function_Action.h"
#include "world/Input_Main.h"

#include <string>

namespace qx {

namespace {

void action_show_video(QX_CALL) {
    if (!SplashForm().ShowVideo(std::string(ArgString(args[0])), ArgFlag(args[1]), ArgFlag(args[2])))
        ReportActionError("Video file not found (or name too long).", false);
    ClearInput();
}

const FunctionRegistrar registrar([] { AddFunction("action_show_video", action_show_video, 3); });

} // namespace

} // namespace qx
