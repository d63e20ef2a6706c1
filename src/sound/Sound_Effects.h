// Sound effects of a sample: the chain its effect bits select, in the fixed order, and the
// parameter sets of each effect, held to the effect's range and applied through EFX.
#pragma once
#include "sound/Sound_Main.h"

#include <array>
#include <cstdint>

namespace qx {

// The range and default of one effect parameter, in the units the script gives.
struct REffectParam {
    double min, max, def;
    bool integer;
};
// The parameters of an effect type (its count, then the table), in the order the script passes them.
int EffectParamCount(SoundEffectBit type);
const REffectParam *EffectParamTable(SoundEffectBit type);
// A value held to the parameter's range; NaN takes the default, integers are rounded.
double LimitEffectParam(const REffectParam &p, double value);

// 0 removes every effect; otherwise the chain of the selected effects, each with its defaults.
void SetSampleEffects(int32_t sample, int32_t bits);
// Sets every parameter of the first effect of that type in the sample's chain; nothing when the
// chain has none.
void SetSampleEffectParams(int32_t sample, SoundEffectBit type, const double *values);
// The parameters of that effect as applied, or false when the chain has none.
bool GetSampleEffectParams(int32_t sample, SoundEffectBit type, std::array<double, 7> &values);
// Routes a voice through the sample's chain.
void ApplyEffectSends(const RSoundSample &sample, AudioVoice &voice);

} // namespace qx
