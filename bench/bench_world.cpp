// The world benchmark: a room of 10,000 instances whose Step event moves each one, wraps it at the
// room edge and counts a variable down, and whose Alarm 0 fires every 30 steps; the main loop runs
// it without waiting or drawing and the steps per second and the time per instance-event are
// printed. Never part of the test run.
#include "Build_Format.h"
#include "code/Code_Error.h"
#include "platform/Platform_Dialog.h"
#include "runner/Runner_Data.h"
#include "runner/Runner_Form.h"
#include "world/Event_Context.h"
#include "world/Event_Main.h"
#include "world/Room_Main.h"
#include "world/Run_Main.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace qx;

namespace {

constexpr int InstanceCount = 10000;
constexpr int Steps = 600;
constexpr int AlarmPeriod = 30;

CAction Code(const std::string &text) { return DefaultAction(ActionKindCode, false, text); }

void MakeGame() {
    GameData &g = Game();
    g = GameData();
    auto object = std::make_unique<CObject>();
    object->SetEvent(0, 0).actions.push_back(
        Code("vx = 1 + (id mod 3); countdown = 100; fired = 0; alarm[0] = 30;"));
    object->SetEvent(3, 0).actions.push_back(Code("x += vx; if (x >= room_width) x -= room_width;\n"
                                                  "countdown -= 1; if (countdown <= 0) countdown = 100;"));
    object->SetEvent(2, 0).actions.push_back(Code("fired += 1; alarm[0] = 30;"));
    g.objects.Add("obj_mover", std::move(object));
    auto room = std::make_unique<CRoom>();
    room->speed = 60;
    for (int i = 0; i < InstanceCount; ++i) {
        RRoomInstance placed;
        placed.x = i % room->width;
        placed.y = (i / room->width) * 4;
        placed.object = 0;
        placed.id = 100001 + i;
        room->instances.push_back(placed);
    }
    g.rooms.Add("room_bench", std::move(room));
    g.room_order = {0};
    g.LastInstanceId = 100000 + InstanceCount;
}

} // namespace

int main() {
    SetNonInteractive(true);
    ErrorOptions() = ErrorSettings{false, false, false};
    MakeGame();
    if (!PrepareAllObjects()) {
        std::fprintf(stderr, "the actions do not compile\n");
        return 1;
    }
    Automation().no_wait = true;
    Automation().max_steps = Steps;
    const auto start = std::chrono::steady_clock::now();
    PlayGame();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Step events every step; Alarm 0 events every 30 steps.
    const double events = double(InstanceCount) * Steps * (1.0 + 1.0 / AlarmPeriod);
    std::printf("world: %d instances, %d steps in %.3f s (room start included)\n", InstanceCount, Steps,
                seconds);
    std::printf("  %.1f steps per second\n", Steps / seconds);
    std::printf("  %.1f ns per instance-event\n", seconds * 1e9 / events);
    return 0;
}
