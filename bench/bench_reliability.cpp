// The reliability benchmark: the time to create and destroy a particle system, and the player's
// resident memory over 50,000 cycles of making and freeing every kind of resource (the churn game of
// tests/data, run as a program). Never part of the test run.
#include "graphics/Particle_Main.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace qx;

namespace {

constexpr int ParticleCycles = 200000;
constexpr int ChurnWarm = 2000;
constexpr int ChurnCycles = 50000;

void ParticleSystemPairs() {
    ParticleSystemDestroy(ParticleSystemCreate()); // the shape sprites are made at the first
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < ParticleCycles; ++i)
        ParticleSystemDestroy(ParticleSystemCreate());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("particle system create and destroy: %.4f ms a pair (%d pairs)\n",
                seconds * 1000 / ParticleCycles, ParticleCycles);
}

int Churn() {
    const std::string dir = "/tmp/qx_bench_reliability";
    const std::string lib = std::string(QX_QXRUN).substr(0, std::string(QX_QXRUN).rfind('/'));
    const std::string build = std::string("mkdir -p ") + dir + " && " + QX_QXBUILD + " --player " + QX_QXRUN +
                              " " + QX_SOURCE_DIR + "/tests/data/churn -o " + dir + "/game >/dev/null";
    if (std::system(build.c_str()) != 0) {
        std::fprintf(stderr, "the churn game does not build\n");
        return 1;
    }
    const std::string run = "cd " + dir +
                            " && env QX_NONINTERACTIVE=1 QX_NO_WAIT=1 SDL_VIDEODRIVER=offscreen " +
                            "LD_LIBRARY_PATH=" + lib + " ./game " + std::to_string(ChurnWarm) + " " +
                            std::to_string(ChurnCycles) + " 2>/dev/null";
    const auto start = std::chrono::steady_clock::now();
    std::FILE *p = ::popen(run.c_str(), "r");
    double warm_kb = 0, end_kb = 0;
    char line[256];
    while (p && std::fgets(line, sizeof line, p))
        std::sscanf(line, "rss %lf %lf", &warm_kb, &end_kb);
    if (p) ::pclose(p);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("resource churn: resident %.1f MB after %d warm-up cycles, %.1f MB after %d more "
                "(%.1f bytes a cycle), %.1f s\n",
                warm_kb / 1024, ChurnWarm, end_kb / 1024, ChurnCycles,
                (end_kb - warm_kb) * 1024 / ChurnCycles, seconds);
    return 0;
}

} // namespace

int main() {
    ParticleSystemPairs();
    return Churn();
}
