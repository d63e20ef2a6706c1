// The splash benchmark: a 320 × 240 picture composed full screen at 1920 × 1080, and a video of
// 640 × 480 (100 uncompressed frames, written here with the FFmpeg libraries) decoded and scaled to
// 1440 × 1080 frame by frame; best and median times over a number of rounds are printed. Never part
// of the test run.
#include "services/Splash_Main.h"
#include "services/Splash_Video.h"

#include "../tests/unit/VideoWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace qx;

namespace {

constexpr int Rounds = 5;
constexpr int Frames = 100;

double Millis(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void Report(const char *what, std::vector<double> &ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%s: best %.2f ms, median %.2f ms\n", what, ms.front(), ms[ms.size() / 2]);
}

// Frame i of the benchmark's video: 640 × 480 grey bands moving by 4 pixels a frame.
CBitmap32 Bands(int i) {
    CBitmap32 b(640, 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            uint8_t *p = &b.pixels[(size_t(y) * 640 + size_t(x)) * 4];
            p[0] = p[1] = p[2] = uint8_t((x + y + i * 4) & 255);
            p[3] = 255;
        }
    return b;
}

} // namespace

int main() {
    CBitmap32 picture(320, 240);
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = uint8_t(i * 7);
    const SplashPlacement full = PlaceSplash(true, 1920, 1080, 320, 240);
    std::vector<double> compose_ms, video_ms;
    for (int r = 0; r < Rounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        const CBitmap32 frame = ComposeSplash(picture, full);
        compose_ms.push_back(Millis(std::chrono::steady_clock::now() - t0));
        if (!frame.HasPixels()) return 1;
    }
    const std::string path = (std::filesystem::temp_directory_path() / "qx_bench_splash.nut").string();
    if (!test::WriteVideo(path, Frames, 25, Bands)) return 1;
    const SplashPlacement panel = PlaceSplash(true, 1920, 1080, 640, 480);
    for (int r = 0; r < Rounds; ++r) {
        CVideoFile video;
        std::string why;
        if (!video.Open(path, why)) return 1;
        CBitmap32 frame;
        double at = 0;
        int n = 0;
        const auto t0 = std::chrono::steady_clock::now();
        while (video.NextFrame(frame, panel.content.width, panel.content.height, at))
            ++n;
        video_ms.push_back(Millis(std::chrono::steady_clock::now() - t0) / std::max(n, 1));
        if (n != Frames) return 1;
    }
    std::filesystem::remove(path);
    Report("compose a 320 x 240 picture full screen at 1920 x 1080", compose_ms);
    Report("decode and scale one 640 x 480 video frame to 1440 x 1080", video_ms);
    return 0;
}
