// Sound benchmark: 64 looping voices with effects mixed for a few seconds (the CPU share of one
// core the process takes, the mixer's thread included), the device memory of the preloaded
// sounds, the cost of preparing a sound, and the cost of starting a preloaded sound in a step.
// Runs on OpenAL Soft's null device unless ALSOFT_DRIVERS says otherwise.
#include "sound/Sound_Effects.h"
#include "sound/Sound_Main.h"

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace qx;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<uint8_t> SineWav(double freq, double seconds) {
    const int rate = 44100;
    const uint32_t frames = uint32_t(seconds * rate), bytes = frames * 2;
    std::vector<uint8_t> b;
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put(36 + bytes, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(rate * 2, 4), put(2, 2), put(16, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(bytes, 4);
    for (uint32_t i = 0; i < frames; ++i)
        put(uint16_t(int16_t(8000 * std::sin(2 * M_PI * freq * i / rate))), 2);
    return b;
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long MaxRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main() {
    setenv("ALSOFT_DRIVERS", "null", 0);
    StartSoundSystem();
    if (!SoundServicePresent()) {
        std::printf("no audio device\n");
        return 1;
    }
    SetGlobalVolume(1);
    constexpr int Samples = 8, VoicesEach = 8;
    const long rss0 = MaxRssKb();
    std::vector<int32_t> samples;
    const auto p0 = Clock::now();
    for (int i = 0; i < Samples; ++i) {
        samples.push_back(LoadSampleFromMemory(SineWav(220.0 * (i + 1), 2.0), SoundNormal));
        SetSampleEffects(samples.back(), EffectChorus | EffectEcho | EffectEqualizer);
    }
    const double prepare_ms = std::chrono::duration<double, std::milli>(Clock::now() - p0).count() / Samples;
    std::printf("preparing a 2 s sound: %.2f ms\n", prepare_ms);
    std::printf("preloaded sounds: %d x 2 s mono 44.1 kHz = %.1f KiB on the device (max RSS +%ld KiB)\n",
                Samples, double(PreloadedBytes()) / 1024, MaxRssKb() - rss0);

    // Starting a preloaded sound, as a step would.
    constexpr int Starts = 2000;
    const auto s0 = Clock::now();
    for (int n = 0; n < Starts; ++n) {
        PlaySample(samples[size_t(n % Samples)], false);
        if (n % 32 == 31) StopAllSamples();
    }
    const double start_us = std::chrono::duration<double, std::micro>(Clock::now() - s0).count() / Starts;
    StopAllSamples();
    std::printf("starting a preloaded sound: %.1f us\n", start_us);

    // 64 voices with effects, mixed for a few seconds.
    for (int v = 0; v < Samples * VoicesEach; ++v)
        PlaySample(samples[size_t(v % Samples)], true);
    std::printf("voices playing: %d\n", ActiveVoiceCount());
    constexpr double Seconds = 5;
    const double c0 = CpuSeconds();
    const auto w0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(Seconds));
    const double cpu = CpuSeconds() - c0;
    const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
    std::printf("mixing 64 voices with chorus, echo and equalizer: %.1f %% of one core\n", 100 * cpu / wall);

    StopAllSamples();
    const double i0 = CpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::printf("idle mixer for comparison: %.1f %% of one core\n", 100 * (CpuSeconds() - i0) / 2);
    StopSoundSystem();
    return 0;
}
