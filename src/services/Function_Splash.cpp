// Built-in functions of the splash window: pictures, videos and text pages shown between steps.
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "services/Splash_Main.h"

#include <string>

namespace qx {

namespace {

// Hands a file name and display options to the matching Show method of the splash window, and
// turns a false answer into an action error. None of the functions sets a result, so the error is
// the only sign of failure the game gets.
void show_image(QX_ARGS) {
    if (!SplashForm().ShowImage(std::string(ArgString(args[0])), ArgFlag(args[1]), ArgInt32(args[2])))
        ReportActionError("Image file not found.", false);
}

void show_video(QX_ARGS) {
    // The third argument is a flag here, whereas show_image and show_text pass a 32-bit integer in
    // that position.
    if (!SplashForm().ShowVideo(std::string(ArgString(args[0])), ArgFlag(args[1]), ArgFlag(args[2])))
        ReportActionError("Video file not found (or name too long).", false);
}

void show_text(QX_ARGS) {
    if (!SplashForm().ShowText(std::string(ArgString(args[0])), ArgFlag(args[1]), ArgInt32(args[2]),
                               ArgInt32(args[3])))
        ReportActionError("Text file not found.", false);
}

const FunctionRegistrar registrar([] {
    AddFunction("show_image", show_image, 3);
    AddFunction("show_video", show_video, 3);
    AddFunction("show_text", show_text, 4);
});

} // namespace

} // namespace qx
