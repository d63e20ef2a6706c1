// The drawing benchmark: a 640 x 480 room of 0, 100, 1,000, 10,000 and 50,000 instances that draw
// the same 32 x 32 sprite by automatic drawing, each turned by its own image_angle and drawn with
// image_alpha below 1. The main loop runs without frame waiting and presents every frame on the
// headless device. For each count it prints frames per second, process CPU time per frame and per
// sprite, the device's draw calls per frame, and where the CPU time goes: the main thread building
// the frame (DrawRoomFrame: sort, event lookup, vertices), the main thread's other work (the step,
// the driver's vertex processing and binning, presenting), and the software rasteriser's threads.
// Each case runs in a child process of its own (a fresh device and game); the best of 3 runs counts.
// When the LÖVE engine (`love`) is on the PATH, the same scene runs in it too, its runs alternating
// with ours, and the ratios of the two are printed.
// Never part of the test run.
//
//   bench_draw                       the whole table
//   bench_draw COUNT ...             the rows of those instance counts only
//   bench_draw --run COUNT FRAMES    one run, one line of figures
//   bench_draw --run COUNT FRAMES FILE   the same, and the last frame saved as a bitmap file
#include "Build_Format.h"
#include "code/Code_Error.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Sprite_Class.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_GL.h"
#include "runner/Runner_Data.h"
#include "runner/Runner_Form.h"
#include "world/Run_Main.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <utility>

using namespace qx;

namespace {

constexpr int WarmUpFrames = 5;

CAction Code(const std::string &text) {
    return DefaultAction(ActionKindCode, false, text);
}

// A 32 x 32 ball: opaque inside, a soft edge, transparent corners; origin at its centre.
std::unique_ptr<CSprite> MakeSprite() {
    CBitmap32 bmp(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            uint8_t *p = &bmp.pixels[size_t(y * 32 + x) * 4];
            const double d = std::hypot(x - 15.5, y - 15.5);
            p[0] = uint8_t(40 + 6 * x);
            p[1] = uint8_t(200 - 5 * y);
            p[2] = uint8_t(255 - 4 * x);
            p[3] = uint8_t(d < 14 ? 255 : d < 16 ? 128 : 0);
        }
    auto s = std::make_unique<CSprite>();
    s->width = 32;
    s->height = 32;
    s->xoffset = 16;
    s->yoffset = 16;
    s->images.push_back(std::move(bmp));
    s->ComputeBBox();
    return s;
}

void MakeGame(int count) {
    GameData &g = Game();
    g = GameData();
    g.sprites.Add("spr_ball", MakeSprite());
    auto object = std::make_unique<CObject>();
    object->sprite_index = 0;
    // Every instance its own angle, and an alpha from 0.5 to 0.9.
    object->SetEvent(0, 0).actions.push_back(
        Code("image_angle = (id * 37) mod 360; image_alpha = 0.5 + (id mod 5) / 10;"));
    g.objects.Add("obj_ball", std::move(object));
    auto room = std::make_unique<CRoom>();
    room->width = 640;
    room->height = 480;
    room->speed = 60;
    uint32_t r = 12345;
    for (int i = 0; i < count; ++i) {
        RRoomInstance placed;
        r = r * 1103515245u + 12345u;
        placed.x = double((r >> 8) % 640);
        r = r * 1103515245u + 12345u;
        placed.y = double((r >> 8) % 480);
        placed.object = 0;
        placed.id = 100001 + i;
        room->instances.push_back(placed);
    }
    g.rooms.Add("room_bench", std::move(room));
    g.room_order = {0};
    g.LastInstanceId = 100000 + count;
}

double Seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Clocks read once warm-up is over, and the main thread's CPU time inside DrawRoomFrame.
struct Phases {
    int frames = 0;
    bool counting = false;
    double build_cpu = 0;
    double wall0 = 0, cpu0 = 0, thread0 = 0;
    int64_t calls0 = 0;
    double wall1 = 0, cpu1 = 0, thread1 = 0;
    int64_t calls1 = 0;
} phases;
int phases_last = 0; // the frame saved with --run ... FILE

const char *shot_file = nullptr;
void (*original_draw)() = nullptr;
void (*original_present)(int32_t) = nullptr;

void TimedDraw() {
    const double c = Seconds(CLOCK_THREAD_CPUTIME_ID);
    original_draw();
    if (phases.counting) phases.build_cpu += Seconds(CLOCK_THREAD_CPUTIME_ID) - c;
}

void TimedPresent(int32_t kind) {
    original_present(kind);
    ++phases.frames;
    if (shot_file && Device() && phases.frames == phases_last) {
        CBitmap32 frame(Device()->BackBufferWidth(), Device()->BackBufferHeight());
        frame.width = std::min(frame.width, 640);
        frame.height = std::min(frame.height, 480);
        if (Device()->ReadPixels(0, 0, 0, frame.width, frame.height, frame.pixels)) {
            const std::vector<uint8_t> file = EncodeBmp(frame);
            if (FILE *f = std::fopen(shot_file, "wb")) {
                std::fwrite(file.data(), 1, file.size(), f);
                std::fclose(f);
            }
        }
    }
    if (phases.frames == WarmUpFrames) {
        phases.counting = true;
        phases.wall0 = Seconds(CLOCK_MONOTONIC);
        phases.cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        phases.thread0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
        phases.calls0 = Device() ? Device()->DrawCalls() : 0;
    }
    if (phases.counting) {
        phases.wall1 = Seconds(CLOCK_MONOTONIC);
        phases.cpu1 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        phases.thread1 = Seconds(CLOCK_THREAD_CPUTIME_ID);
        phases.calls1 = Device() ? Device()->DrawCalls() : 0;
    }
}

int RunOne(int count, int frames) {
    SetNonInteractive(true);
    ErrorOptions() = ErrorSettings{false, false, false};
    MakeGame(count);
    if (!PrepareGame()) {
        std::fprintf(stderr, "the game cannot be prepared\n");
        return 1;
    }
    WorldHooks &h = Hooks();
    if (!h.draw_room_frame || !h.present_frame) {
        std::fprintf(stderr, "no drawing device\n");
        return 1;
    }
    original_draw = h.draw_room_frame;
    original_present = h.present_frame;
    h.draw_room_frame = TimedDraw;
    h.present_frame = TimedPresent;
    Automation().no_wait = true;
    Automation().max_steps = WarmUpFrames + frames;
    phases_last = WarmUpFrames + frames;
    PlayGame();
    const int measured = phases.frames - WarmUpFrames;
    if (measured < 1) {
        std::fprintf(stderr, "no frames were drawn\n");
        return 1;
    }
    const double wall = phases.wall1 - phases.wall0;
    const double cpu = phases.cpu1 - phases.cpu0;
    const double thread = phases.thread1 - phases.thread0;
    // The frames counted lie between the first and the last timestamp.
    std::printf("RESULT %d %d %.6f %.6f %.6f %.6f %.3f\n", count, measured, wall, cpu, thread,
                phases.build_cpu, double(phases.calls1 - phases.calls0) / measured);
    return 0;
}

struct Result {
    int frames = 0;
    double wall = 0, cpu = 0, thread = 0, build_cpu = 0, calls = 0;
    double Fps() const { return frames / wall; }
};

bool RunChild(const char *self, int count, int frames, Result &r) {
    const std::string command =
        std::string(self) + " --run " + std::to_string(count) + " " + std::to_string(frames);
    FILE *p = popen(command.c_str(), "r");
    if (!p) return false;
    char line[512];
    bool ok = false;
    while (std::fgets(line, sizeof line, p)) {
        int n = 0;
        if (std::sscanf(line, "RESULT %d %d %lf %lf %lf %lf %lf", &n, &r.frames, &r.wall, &r.cpu, &r.thread,
                        &r.build_cpu, &r.calls) == 7)
            ok = true;
    }
    return pclose(p) == 0 && ok;
}

// The same scene in LÖVE: the same sprite, positions, angles and alphas, the screen cleared to
// black and every sprite drawn each frame, presented without waiting; it prints a RESULT line of
// count, frames, wall and process CPU seconds after the same warm-up.
const char *kLoveConf = R"(function love.conf(t)
    t.window.width = 640
    t.window.height = 480
    t.window.vsync = 0
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
    t.modules.physics = false
    t.modules.video = false
end
)";

const char *kLoveMain = R"(local count = tonumber(arg[2]) or 0
local frames = tonumber(arg[3]) or 300
local warm = 5
function love.run()
    local d = love.image.newImageData(32, 32)
    d:mapPixel(function(x, y)
        local dist = math.sqrt((x - 15.5) ^ 2 + (y - 15.5) ^ 2)
        local a = dist < 14 and 255 or (dist < 16 and 128 or 0)
        return (255 - 4 * x) / 255, (200 - 5 * y) / 255, (40 + 6 * x) / 255, a / 255
    end)
    local img = love.graphics.newImage(d)
    local xs, ys, angles, alphas = {}, {}, {}, {}
    local r = 12345
    local function nxt()
        r = (r * 1103515245 + 12345) % 4294967296
        return math.floor(r / 256)
    end
    for i = 1, count do
        xs[i] = nxt() % 640
        ys[i] = nxt() % 480
        local id = 100000 + i
        angles[i] = -math.rad((id * 37) % 360)
        alphas[i] = 0.5 + (id % 5) / 10
    end
    local n, t0, c0 = 0, 0, 0
    return function()
        love.event.pump()
        for name in love.event.poll() do
            if name == "quit" then return 0 end
        end
        love.graphics.origin()
        love.graphics.clear(0, 0, 0, 1)
        for i = 1, count do
            love.graphics.setColor(1, 1, 1, alphas[i])
            love.graphics.draw(img, xs[i], ys[i], angles[i], 1, 1, 16, 16)
        end
        love.graphics.present()
        n = n + 1
        if n == warm then
            t0 = love.timer.getTime()
            c0 = os.clock()
        end
        if n == warm + frames then
            print(string.format("RESULT %d %d %.6f %.6f", count, frames, love.timer.getTime() - t0, os.clock() - c0))
            return 0
        end
    end
end
)";

// The directory holding the LÖVE scene, written once; empty when love is not installed or the
// files cannot be written.
std::string LoveScene() {
    if (std::system("command -v love >/dev/null 2>&1") != 0) return "";
    char dir[] = "/tmp/qx_bench_love_XXXXXX";
    if (!mkdtemp(dir)) return "";
    for (const auto &[name, text] : {std::pair{"/conf.lua", kLoveConf}, std::pair{"/main.lua", kLoveMain}}) {
        FILE *f = std::fopen((std::string(dir) + name).c_str(), "w");
        if (!f) return "";
        std::fputs(text, f);
        std::fclose(f);
    }
    return dir;
}

void RemoveLoveScene(const std::string &dir) {
    if (dir.empty()) return;
    std::remove((dir + "/conf.lua").c_str());
    std::remove((dir + "/main.lua").c_str());
    rmdir(dir.c_str());
}

bool RunLove(const std::string &dir, int count, int frames, Result &r) {
    const std::string command =
        "love " + dir + " " + std::to_string(count) + " " + std::to_string(frames) + " 2>/dev/null";
    FILE *p = popen(command.c_str(), "r");
    if (!p) return false;
    char line[512];
    bool ok = false;
    while (std::fgets(line, sizeof line, p)) {
        int n = 0;
        if (std::sscanf(line, "RESULT %d %d %lf %lf", &n, &r.frames, &r.wall, &r.cpu) == 4) ok = true;
    }
    return pclose(p) == 0 && ok;
}

} // namespace

int main(int argc, char **argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--run") == 0) {
        if (argc == 5) shot_file = argv[4];
        return RunOne(std::atoi(argv[2]), std::atoi(argv[3]));
    }

    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = 0;
    const struct {
        int count, frames;
    } cases[] = {{0, 2000}, {100, 1000}, {1000, 600}, {10000, 300}, {50000, 100}};
    const std::string love = LoveScene();
    std::printf("draw: 640 x 480 room, one 32 x 32 sprite, every instance rotated and with alpha < 1,\n"
                "automatic drawing, no frame wait, every frame presented; best of 3 runs%s\n",
                love.empty() ? "" : ", alternating with LÖVE");
    // Frames per second count wall time, so other work on the machine lowers them; the CPU figures
    // hold better.
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        char load[128] = {};
        if (std::fgets(load, sizeof load, f)) std::printf("load average at the start: %s", load);
        std::fclose(f);
    }
    std::printf("\n");
    std::printf("%9s %6s %7s %8s %10s %11s | per frame, ms: %6s %9s %11s %11s", "instances", "frames", "fps",
                "CPU ms", "CPU us/spr", "calls/frame", "wall", "build CPU", "main other", "rasteriser");
    if (!love.empty())
        std::printf(" | %9s %11s %10s %10s", "LÖVE fps", "LÖVE CPU ms", "fps ratio", "CPU ratio");
    std::printf("\n");
    for (const auto &c : cases) {
        bool chosen = argc == 1;
        for (int i = 1; i < argc; ++i)
            chosen = chosen || std::atoi(argv[i]) == c.count;
        if (!chosen) continue;
        Result best, best_love;
        for (int run = 0; run < 3; ++run) {
            Result r;
            if (!RunChild(self, c.count, c.frames, r)) {
                std::fprintf(stderr, "the run of %d instances failed\n", c.count);
                RemoveLoveScene(love);
                return 1;
            }
            if (best.frames == 0 || r.Fps() > best.Fps()) best = r;
            Result l;
            if (!love.empty() && RunLove(love, c.count, c.frames, l) &&
                (best_love.frames == 0 || l.Fps() > best_love.Fps()))
                best_love = l;
        }
        const double f = best.frames;
        // The main thread's CPU time divides into building the frame (DrawRoomFrame) and the rest
        // (the step, the driver's vertex work and binning, presenting); the other threads are the
        // software rasteriser's.
        std::printf("%9d %6d %7.1f %8.3f %10.3f %11.1f | %22.2f %9.2f %11.2f %11.2f", c.count, best.frames,
                    best.Fps(), best.cpu * 1e3 / f, c.count ? best.cpu * 1e6 / (f * c.count) : 0.0,
                    best.calls, best.wall * 1e3 / f, best.build_cpu * 1e3 / f,
                    (best.thread - best.build_cpu) * 1e3 / f, (best.cpu - best.thread) * 1e3 / f);
        if (best_love.frames > 0) {
            const double love_cpu = best_love.cpu * 1e3 / best_love.frames;
            // Above 1: we draw more frames per second; below 1: we spend less CPU per frame.
            std::printf(" | %9.1f %11.3f %10.2f %10.2f", best_love.Fps(), love_cpu,
                        best.Fps() / best_love.Fps(), (best.cpu * 1e3 / f) / love_cpu);
        } else if (!love.empty()) {
            std::printf(" | the LÖVE run failed");
        }
        std::printf("\n");
    }
    RemoveLoveScene(love);
    return 0;
}
