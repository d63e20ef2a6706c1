// The player's entry in a page: the engine's own, followed by telling the page how the run ended
// (the page cannot rely on the runtime's exit, which Asyncify's unwinding makes early or never).
#include <emscripten.h>

namespace qx {
int RunnerMain(int argc, char **argv);
}

EM_JS(void, qx_run_ended, (int status), {
    if (Module['qxRunEnded']) Module['qxRunEnded'](status);
});

int main(int argc, char **argv) {
    const int status = qx::RunnerMain(argc, argv);
    qx_run_ended(status);
    return status;
}
