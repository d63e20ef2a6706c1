// The one random generator of the program: a 32-bit linear congruential generator
// (seed × 134775813 + 1) shared by every function that draws random numbers.
#pragma once
#include <cstdint>

namespace qx {

// The current seed; each draw advances it first and then uses it.
uint32_t RandomSeed();
void SetRandomSeed(uint32_t seed);

// A real in [0, 1): the advanced seed divided by 2^32.
double RandomReal();
// An integer in 0 to n - 1: the high 32 bits of the advanced seed times n (0 when n is 0).
uint32_t RandomInteger(uint32_t n);

// Called at every game start: the seed comes from QX_SEED when it is set, else from the clock.
void RandomizeAtGameStart();

} // namespace qx
