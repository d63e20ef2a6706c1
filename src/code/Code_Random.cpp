// The shared random generator and its seeding at game start.
#include "code/Code_Random.h"

#include "runner/Runner_Form.h"

#include <chrono>

namespace qx {

namespace {
uint32_t g_seed = 0;

inline uint32_t Advance() {
    g_seed = g_seed * 134775813u + 1u; // unsigned arithmetic wraps modulo 2^32
    return g_seed;
}
} // namespace

uint32_t RandomSeed() {
    return g_seed;
}

void SetRandomSeed(uint32_t seed) {
    g_seed = seed;
}

double RandomReal() {
    return double(Advance()) / 4294967296.0;
}

uint32_t RandomInteger(uint32_t n) {
    return uint32_t((uint64_t(Advance()) * n) >> 32);
}

void RandomizeAtGameStart() {
    const AutomationOptions &a = Automation();
    if (a.has_seed) {
        g_seed = a.seed;
        return;
    }
    // The low 32 bits of the high-resolution clock.
    auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    g_seed = uint32_t(uint64_t(ticks));
}

} // namespace qx
