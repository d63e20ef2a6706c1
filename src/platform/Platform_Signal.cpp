// SIGTERM and SIGINT handlers: the first asks the run to end; a second, or a run still going a few
// seconds after the first (game code that never returns), ends the process at once.
#include "platform/Platform_Signal.h"

#include <csignal>

#include <unistd.h>

namespace qx {

namespace {
constexpr unsigned WatchdogSeconds = 5;
volatile std::sig_atomic_t g_signal = 0;

void OnEndSignal(int sig) {
    if (g_signal != 0) _exit(128 + sig);
    g_signal = sig;
    // SIGALRM's default action ends the process should the game's end not come.
    alarm(WatchdogSeconds);
}
} // namespace

void CatchEndSignals() {
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

int EndSignal() {
    return g_signal;
}

} // namespace qx
