// Built-in effects: explosions, rings, fireworks, smoke, stars, clouds, rain, snow and the rest,
// made as bursts of particles in two particle systems of their own, one below and one above every
// instance, with types configured for the size, colour and speed of the room.
#pragma once
#include <cstdint>

namespace qx {

enum EffectKind : int32_t {
    ef_explosion = 0,
    ef_ring,
    ef_ellipse,
    ef_firework,
    ef_smoke,
    ef_smokeup,
    ef_star,
    ef_spark,
    ef_flare,
    ef_cloud,
    ef_rain,
    ef_snow,
    EffectKindCount
};

enum EffectSize : int32_t { EffectSmall = 0, EffectMedium = 1, EffectLarge = 2 };

constexpr double EffectDepthBelow = 100000, EffectDepthAbove = -100000;

// The two systems (-1 until the first effect).
extern int32_t EffectSystemBelow;
extern int32_t EffectSystemAbove;

// 1 up to 30 steps a second; above that the factor that keeps effects as long and as fast in
// seconds as at 30.
double EffectTimeFactor();
// Makes the systems and the types when needed, then the effect; a kind outside 0 to 11 makes
// nothing more. Sizes other than 0 and 2 are medium.
void CreateEffect(bool below, int32_t kind, double x, double y, int32_t size, int32_t color);
// Removes every effect particle; the systems and the types stay.
void ClearEffects();

} // namespace qx
