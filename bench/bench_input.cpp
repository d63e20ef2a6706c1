// The input benchmark: a room of 1,000 instances whose object has keyboard, key-press, mouse
// button, global mouse and mouse-enter events, beside 1,000 instances of an object without input
// events, run with 20 keys and the left button held and the mouse moving every step (recorded
// input replayed). The time of the keyboard, joystick and mouse phases per step is printed, then
// the time to feed a flood of a million key events in one step. Never part of the test run.
#include "Build_Format.h"
#include "code/Code_Error.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Input.h"
#include "platform/Platform_Window.h"
#include "runner/Runner_Data.h"
#include "runner/Runner_Form.h"
#include "world/Event_Main.h"
#include "world/Input_Main.h"
#include "world/Input_Record.h"
#include "world/Run_Main.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace qx;

namespace {

constexpr int InstanceCount = 1000;
constexpr int Steps = 600;
constexpr int HeldKeys = 20;
constexpr int FloodEvents = 1000000;

using Clock = std::chrono::steady_clock;
double g_input_seconds = 0;

CAction Code(const std::string &text) {
    return DefaultAction(ActionKindCode, false, text);
}

void MakeGame() {
    GameData &g = Game();
    g = GameData();
    auto sprite = std::make_unique<CSprite>();
    sprite->width = sprite->height = 16;
    sprite->bbox_right = sprite->bbox_bottom = 15;
    sprite->images.resize(1);
    g.sprites.Add("spr", std::move(sprite));
    auto player = std::make_unique<CObject>();
    player->sprite_index = 0;
    player->SetEvent(5, 37).actions.push_back(Code("x -= 1;"));
    player->SetEvent(5, 39).actions.push_back(Code("x += 1;"));
    player->SetEvent(9, 1).actions.push_back(Code("presses += 1;"));
    player->SetEvent(6, 0).actions.push_back(Code("clicks += 1;"));   // left button, under the mouse
    player->SetEvent(6, 50).actions.push_back(Code("held += 1;"));    // global left button
    player->SetEvent(6, 10).actions.push_back(Code("entered += 1;")); // mouse enter
    player->SetEvent(0, 0).actions.push_back(Code("presses = 0; clicks = 0; held = 0; entered = 0;"));
    g.objects.Add("obj_player", std::move(player));
    auto other = std::make_unique<CObject>();
    other->sprite_index = 0;
    other->SetEvent(3, 0).actions.push_back(Code("y = y;"));
    g.objects.Add("obj_other", std::move(other));
    auto room = std::make_unique<CRoom>();
    room->speed = 60;
    for (int i = 0; i < 2 * InstanceCount; ++i) {
        RRoomInstance placed;
        placed.x = (i * 7) % room->width;
        placed.y = (i / 90) * 20 % room->height;
        placed.object = i % 2;
        placed.id = 100001 + i;
        room->instances.push_back(placed);
    }
    g.rooms.Add("room_bench", std::move(room));
    g.room_order = {0};
    g.LastInstanceId = 100000 + 2 * InstanceCount;
}

std::string WriteInput() {
    const std::string path = "bench_input_" + std::to_string(getpid()) + ".txt";
    std::ofstream f(path);
    for (int k = 0; k < HeldKeys; ++k)
        f << "1 key_down " << (k < 2 ? (k ? 37 : 39) : 65 + k) << "\n";
    f << "1 mouse_down left\n";
    for (int s = 1; s <= Steps; ++s)
        f << s << " mouse_move " << (s * 3) % 640 << " " << (s * 5) % 480 << "\n";
    return path;
}

template <void (*Phase)()> void Timed() {
    const auto start = Clock::now();
    Phase();
    g_input_seconds += std::chrono::duration<double>(Clock::now() - start).count();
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
    const std::string path = WriteInput();
    std::string error;
    if (!StartReplay(path, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    SetMouseTracking(true);
    WorldHooks &h = Hooks();
    h.keyboard_events = Timed<DispatchKeyboard>;
    h.joystick_events = Timed<DispatchJoysticks>;
    h.mouse_events = Timed<DispatchMouse>;
    Automation().no_wait = true;
    Automation().max_steps = Steps;
    const auto start = Clock::now();
    PlayGame();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    StopReplay();
    std::printf("input: %d instances with keyboard and mouse events (and %d without), %d keys and a button "
                "held, the mouse moving\n",
                InstanceCount, InstanceCount, HeldKeys);
    std::printf("  %d steps in %.3f s; input phases %.1f us per step (%.1f%% of the step)\n", Steps, seconds,
                g_input_seconds * 1e6 / Steps, 100.0 * g_input_seconds / seconds);

    // A flood: a million key presses and releases arriving before one step.
    {
        std::ofstream f(path);
        for (int i = 0; i < FloodEvents / 2; ++i)
            f << "1 key_down " << (i % 200) + 8 << "\n1 key_up " << (i % 200) + 8 << "\n";
    }
    const auto flood_start = Clock::now();
    if (!StartReplay(path, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    RInputEvent e;
    int delivered = 0;
    while (NextReplayedEvent(1, e)) {
        ApplyInputEvent(e);
        ++delivered;
    }
    const double flood = std::chrono::duration<double>(Clock::now() - flood_start).count();
    StopReplay();
    std::remove(path.c_str());
    std::printf("  flood: %d key events read, checked and applied in %.3f s (%.0f ns per event)\n", delivered,
                flood, flood * 1e9 / delivered);
    return 0;
}
