// Multiplayer between two local processes over 127.0.0.1: a child process creates the session and
// returns every message to its sender; the parent joins and measures small messages per second
// (with up to 256 under way) and the round trip of one message at a time, guaranteed and not.
#include "platform/Platform_Net.h"
#include "services/DPlay_Main.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace qx;
using Clock = std::chrono::steady_clock;

namespace {

// Ids that both processes agree on: the echo sends back every id except Stop and reads the
// delivery mode from the id, so an EchoGuaranteed message returns guaranteed and an EchoPlain one
// does not.
constexpr int32_t EchoGuaranteed = 1, EchoPlain = 2, Stop = 99;
// Both sides set this same guid before opening or looking for a session. Nine characters are given
// and the remaining seven bytes are zero.
const std::array<uint8_t, 16> BenchGuid = {'b', 'e', 'n', 'c', 'h', '-', 'n', 'e', 't'};

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Runs in the child and leaves only through _exit, so the exit handlers and stdio buffers
// inherited from the parent are not run or flushed a second time.
[[noreturn]] void Echo(uint16_t port) {
    CMultiplayer host;
    host.guid = BenchGuid;
    if (!host.InitTcpip("127.0.0.1:" + std::to_string(port)) || !host.SessionCreate("bench", 2, "echo"))
        _exit(1);
    // Without a Stop message the child still ends by itself after two minutes, which also bounds
    // the parent's waitpid.
    const auto give_up = Clock::now() + std::chrono::seconds(120);
    while (Clock::now() < give_up) {
        while (host.MessageReceive(RValue(0.0))) {
            // A copy, so sender, id and value stay the same while MessageSend works on the host.
            const MQueuedMessage m = host.LastMessage();
            if (m.id == Stop) {
                host.SessionEnd();
                _exit(0);
            }
            host.MessageSend(RValue(double(m.sender)), m.id, m.value, m.id == EchoGuaranteed);
        }
    }
    _exit(2);
}

// Messages per second with a window of messages under way; lost ones (not guaranteed) are counted
// as such after the stream ends.
void Throughput(CMultiplayer &me, int32_t host, bool guaranteed, int total) {
    // The id must match the flag passed to MessageSend, or the reply would come back in the other
    // delivery mode.
    const int32_t id = guaranteed ? EchoGuaranteed : EchoPlain;
    const int window = 256;
    int sent = 0, back = 0, lost = 0;
    const auto start = Clock::now();
    auto last_progress = start;
    while (back < total) {
        // Fills the window: with 1000 sent and 800 back, 200 are under way and 56 more may go out
        // before replies are read again.
        while (sent < total && sent - back < window) {
            me.MessageSend(RValue(double(host)), id, RValue(double(sent)), guaranteed);
            ++sent;
        }
        bool got = false;
        while (me.MessageReceive(RValue(0.0))) {
            ++back;
            got = true;
        }
        if (got) last_progress = Clock::now();
        // Messages that are not guaranteed may be lost: after a quiet moment the rest count as lost.
        if (Clock::now() - last_progress > std::chrono::milliseconds(200)) {
            if (guaranteed) break;
            // With 5000 sent and 4990 back, 10 are added to lost and back becomes 5000. That
            // empties the window, so sending can go on and the outer loop can reach total.
            lost += sent - back;
            back = sent;
        }
    }
    const double s = Seconds(Clock::now() - start);
    const double done = total - lost;
    // Each finished round trip is two messages, one each way, hence the factor 2 in the second
    // rate.
    std::printf(
        "%-14s %8d messages there and back in %.3f s: %9.0f round trips/s (%9.0f messages/s), %d lost\n",
        guaranteed ? "guaranteed" : "not guaranteed", total, s, done / s, 2 * done / s, lost);
}

// Sends the next message only after a reply or 500 ms of polling, so no queue of its own adds to
// the time. Unanswered messages go into lost and stay out of the median, mean and percentile.
void RoundTrip(CMultiplayer &me, int32_t host, bool guaranteed, int count) {
    const int32_t id = guaranteed ? EchoGuaranteed : EchoPlain;
    std::vector<double> us;
    int lost = 0;
    for (int i = 0; i < count; ++i) {
        const auto t0 = Clock::now();
        me.MessageSend(RValue(double(host)), id, RValue("ping"), guaranteed);
        bool got = false;
        while (!got && Clock::now() - t0 < std::chrono::milliseconds(500))
            got = me.MessageReceive(RValue(0.0));
        if (got)
            us.push_back(Seconds(Clock::now() - t0) * 1e6);
        else
            ++lost;
    }
    std::sort(us.begin(), us.end());
    // With no reply at all there is no element to index and the mean would divide by zero, so
    // nothing is printed.
    if (us.empty()) return;
    double sum = 0;
    for (double u : us)
        sum += u;
    // The sorted list is indexed directly: 2000 replies give elements 1000 and 1980.
    std::printf("%-14s round trip of one message: median %.1f us, mean %.1f us, 99th percentile %.1f us"
                " (%d lost of %d)\n",
                guaranteed ? "guaranteed" : "not guaranteed", us[us.size() / 2], sum / double(us.size()),
                us[us.size() * 99 / 100], lost, count);
}

} // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    uint16_t port = 0;
    {
        // Port 0 lets the system pick a free port. The probe is destroyed at the end of this
        // block, before the fork, so the child can open that port itself.
        std::unique_ptr<NetHost> probe = NetHost::Create(0, 1, 1, 1000);
        if (!probe) return 1;
        port = probe->Port();
    }
    const pid_t child = fork();
    if (child == 0) Echo(port);

    CMultiplayer me;
    me.guid = BenchGuid;
    me.InitTcpip("127.0.0.1:" + std::to_string(port));
    bool joined = false;
    // The child may not have its session open yet, so the search is repeated up to 20 times.
    // SessionJoin runs only when exactly one session was found.
    for (int i = 0; i < 20 && !joined; ++i)
        joined = me.SessionFind() == 1 && me.SessionJoin(0, "bench");
    if (!joined || me.PlayerFind() != 2) {
        std::fprintf(stderr, "could not join the echoing process\n");
        kill(child, SIGTERM);
        return 1;
    }
    const int32_t host = me.PlayerId(1);
    std::printf("two processes over 127.0.0.1, messages of one real\n");
    for (bool guaranteed : {true, false}) {
        Throughput(me, host, guaranteed, 50000);
        RoundTrip(me, host, guaranteed, 2000);
    }
    // Sent guaranteed and before SessionEnd, because this message is what makes the child leave
    // its loop; waitpid then collects it.
    me.MessageSend(RValue(double(host)), Stop, RValue(0.0), true);
    me.SessionEnd();
    int status = 0;
    waitpid(child, &status, 0);
    return 0;
}
