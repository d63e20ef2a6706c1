// Sound effects of a sample: the chain, the parameter ranges and their EFX counterparts.
#include "sound/Sound_Effects.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/efx.h>

#include <algorithm>
#include <cmath>

namespace qx {

namespace {

// Parameters as the script passes them, with their ranges and defaults.
const REffectParam ChorusParams[] = {{0, 100, 50, false}, {0, 100, 10, false}, {-99, 99, 25, false},
                                     {0, 10, 1.1, false}, {0, 1, 1, true},     {0, 20, 16, false},
                                     {0, 4, 3, true}};
// Rows here and in the other tables are minimum, maximum, default and whether the value is rounded
// to a whole number. Their order is the order of the script's arguments and of the p[] indexes in
// ApplyParams(), and their number must match EffectParamCount().
const REffectParam EchoParams[] = {
    {0, 100, 50, false}, {0, 100, 50, false}, {1, 2000, 500, false}, {1, 2000, 500, false}, {0, 1, 0, true}};
// Same parameter order as the chorus table, which lets ApplyParams() handle both in one case.
const REffectParam FlangerParams[] = {{0, 100, 50, false},  {0, 100, 100, false}, {-99, 99, -50, false},
                                      {0, 10, 0.25, false}, {0, 1, 1, true},      {0, 4, 2, false},
                                      {0, 4, 2, true}};
const REffectParam GargleParams[] = {{1, 1000, 20, true}, {0, 1, 0, true}};
const REffectParam EqualizerParams[] = {{80, 16000, 8000, false}, {1, 36, 12, false}, {-15, 15, 0, false}};
const REffectParam ReverbParams[] = {
    {-96, 0, 0, false}, {-96, 0, 0, false}, {0.001, 3000, 1000, false}, {0.001, 0.999, 0.001, false}};
const REffectParam CompressorParams[] = {{-60, 60, 0, false},  {0.01, 500, 10, false}, {50, 3000, 200, false},
                                         {-60, 0, -20, false}, {1, 100, 3, false},     {0, 4, 4, false}};

// The chain order of the effects.
const SoundEffectBit ChainOrder[] = {EffectChorus,     EffectEcho,       EffectFlanger,
                                     EffectGargle,     EffectEqualizer,  EffectReverb,
                                     EffectCompressor, EffectDistortion, EffectEnvReverb};

// Gargle has no EFX effect of its own and is done with the ring modulator. The return after the
// switch is reached only by a value that isn't one of the listed bits.
AudioEffectType EfxTypeOf(SoundEffectBit b) {
    switch (b) {
    case EffectChorus:
        return AudioEffectType::Chorus;
    case EffectEcho:
        return AudioEffectType::Echo;
    case EffectFlanger:
        return AudioEffectType::Flanger;
    case EffectGargle:
        return AudioEffectType::RingModulator;
    case EffectEqualizer:
        return AudioEffectType::Equalizer;
    case EffectReverb:
        return AudioEffectType::Reverb;
    case EffectCompressor:
        return AudioEffectType::Compressor;
    case EffectDistortion:
        return AudioEffectType::Distortion;
    case EffectEnvReverb:
        return AudioEffectType::EaxReverb;
    }
    return AudioEffectType::Chorus;
}

// Effects that change the whole signal, as opposed to those that add a wet copy to it.
bool IsInsertEffect(SoundEffectBit b) {
    return b == EffectGargle || b == EffectEqualizer || b == EffectCompressor || b == EffectDistortion;
}

float F(double v, double lo, double hi) {
    return float(std::clamp(v, lo, hi));
}

// Amplitude decibels: 0 gives 1.0, -20 gives 0.1.
float DbToGain(double db) {
    return float(std::pow(10.0, db / 20.0));
}

// Puts the script's parameters onto the EFX effect of the slot.
void ApplyParams(RSampleEffect &e, int insert_count) {
    AudioEffectSlot &s = e.slot;
    const auto &p = e.params;
    float slot_gain = 1.0f;
    switch (e.bit) {
    case EffectChorus:
    case EffectFlanger: {
        const bool chorus = e.bit == EffectChorus;
        // The chorus waveform constants serve both effects, as EFX gives the flanger ones the same
        // values.
        SetEffectParamInt(s, chorus ? AL_CHORUS_WAVEFORM : AL_FLANGER_WAVEFORM,
                          p[4] == 0 ? AL_CHORUS_WAVEFORM_TRIANGLE : AL_CHORUS_WAVEFORM_SINUSOID);
        // The steps 0 to 4 become -180, -90, 0, 90 and 180 degrees; the default 3 is 90.
        SetEffectParamInt(s, chorus ? AL_CHORUS_PHASE : AL_FLANGER_PHASE, int(p[6] - 2) * 90);
        SetEffectParam(s, chorus ? AL_CHORUS_RATE : AL_FLANGER_RATE, F(p[3], 0, 10));
        SetEffectParam(s, chorus ? AL_CHORUS_DEPTH : AL_FLANGER_DEPTH, F(p[1] / 100, 0, 1));
        SetEffectParam(s, chorus ? AL_CHORUS_FEEDBACK : AL_FLANGER_FEEDBACK, F(p[2] / 100, -1, 1));
        // Milliseconds to seconds, cut at the EFX limits: a chorus delay of 20 ms becomes 0.016 s.
        SetEffectParam(s, chorus ? AL_CHORUS_DELAY : AL_FLANGER_DELAY,
                       F(p[5] / 1000, 0, chorus ? 0.016 : 0.004));
        slot_gain = float(p[0] / 100);
        break;
    }
    case EffectEcho: {
        // EFX takes the first tap's delay and the gap to the second, not one delay for each side.
        // With 300 and 100 ms the first tap comes at 0.1 s and the second 0.2 s later. Delays past
        // the EFX limits are cut, so the default 500 and 500 give 0.207 s and no gap.
        const double first = std::min(p[2], p[3]), second = std::max(p[2], p[3]);
        SetEffectParam(s, AL_ECHO_DELAY, F(first / 1000, 0, 0.207));
        SetEffectParam(s, AL_ECHO_LRDELAY, F((second - first) / 1000, 0, 0.404));
        SetEffectParam(s, AL_ECHO_FEEDBACK, F(p[1] / 100, 0, 1));
        SetEffectParam(s, AL_ECHO_DAMPING, 0.0f);
        // The first tap comes from the side with the shorter delay; a pan delay swaps the sides.
        float spread = p[2] <= p[3] ? -1.0f : 1.0f;
        if (p[4] != 0) spread = -spread;
        SetEffectParam(s, AL_ECHO_SPREAD, spread);
        slot_gain = float(p[0] / 100);
        break;
    }
    case EffectGargle:
        SetEffectParam(s, AL_RING_MODULATOR_FREQUENCY, F(p[0], 0, 8000));
        // The EFX default cutoff would filter out the low part of the sound before modulation; 0
        // lets it through.
        SetEffectParam(s, AL_RING_MODULATOR_HIGHPASS_CUTOFF, 0.0f);
        SetEffectParamInt(s, AL_RING_MODULATOR_WAVEFORM,
                          p[1] == 1 ? AL_RING_MODULATOR_SQUARE : AL_RING_MODULATOR_SINUSOID);
        break;
    case EffectEqualizer: {
        // The script's single band is put on one of the two middle bands of the EFX equalizer. A
        // centre of 1500 Hz goes to the first; 2000 Hz and up goes to the second, where 16000 is
        // cut to 8000.
        const bool low_mid = p[0] < 2000;
        // Semitones to octaves: 12 gives 1.0, and wider bands are cut to that.
        const float width = F(p[1] / 12, 0.01, 1.0);
        const float gain = F(DbToGain(p[2]), 0.126, 7.943);
        SetEffectParam(s, low_mid ? AL_EQUALIZER_MID1_CENTER : AL_EQUALIZER_MID2_CENTER,
                       low_mid ? F(p[0], 200, 3000) : F(p[0], 1000, 8000));
        SetEffectParam(s, low_mid ? AL_EQUALIZER_MID1_WIDTH : AL_EQUALIZER_MID2_WIDTH, width);
        SetEffectParam(s, low_mid ? AL_EQUALIZER_MID1_GAIN : AL_EQUALIZER_MID2_GAIN, gain);
        // Puts the band not in use back to neutral; otherwise a boost set earlier would stay when
        // the centre moves across 2000 Hz.
        SetEffectParam(s, low_mid ? AL_EQUALIZER_MID2_GAIN : AL_EQUALIZER_MID1_GAIN, 1.0f);
        SetEffectParam(s, AL_EQUALIZER_LOW_GAIN, 1.0f);
        SetEffectParam(s, AL_EQUALIZER_HIGH_GAIN, 1.0f);
        break;
    }
    case EffectReverb:
        // The two levels are in decibels, so adding them multiplies their gains: -6 and -6 make
        // -12 dB, about 0.25.
        SetEffectParam(s, AL_REVERB_GAIN, F(DbToGain(p[0] + p[1]), 0, 1));
        // Milliseconds to seconds, with the EFX minimum of 0.1 s for anything under 100 ms.
        SetEffectParam(s, AL_REVERB_DECAY_TIME, F(p[2] / 1000, 0.1, 20));
        // The script's range starts below what EFX accepts, so the default 0.001 becomes 0.1.
        SetEffectParam(s, AL_REVERB_DECAY_HFRATIO, F(p[3], 0.1, 2));
        break;
    case EffectCompressor:
        SetEffectParamInt(s, AL_COMPRESSOR_ONOFF, 1);
        // The EFX compressor has no settings beyond on and off: its make-up gain is the slot's
        // level (attenuation only).
        slot_gain = DbToGain(p[0]);
        break;
    case EffectDistortion:
    case EffectEnvReverb:
        break;
    }
    // The slots are fed side by side and their outputs add up. Effects that replace the dry signal
    // share its level, so with two of them each slot gets half.
    if (IsInsertEffect(e.bit) && insert_count > 1) slot_gain /= float(insert_count);
    // An EFX slot keeps the settings the effect had when it was loaded, so this comes after the
    // parameters are set.
    CommitEffect(s);
    SetSlotGain(s, slot_gain);
}

int InsertCount(const RSoundSample &s) {
    int n = 0;
    for (const RSampleEffect &e : s.effects)
        n += IsInsertEffect(e.bit);
    return n;
}

// The pointer goes into the sample's effect vector and is valid only until the chain is rebuilt,
// so callers use it while holding the sound lock.
RSampleEffect *FindEffect(RSoundSample &s, SoundEffectBit type) {
    for (RSampleEffect &e : s.effects)
        if (e.bit == type) return &e;
    return nullptr;
}

} // namespace

// Bounds the loops over the parameter tables and arrays, so no count may exceed the table's rows
// or the 7 values an effect stores. Distortion and environmental reverb take no script parameters
// and give 0.
int EffectParamCount(SoundEffectBit type) {
    switch (type) {
    case EffectChorus:
        return 7;
    case EffectEcho:
        return 5;
    case EffectFlanger:
        return 7;
    case EffectGargle:
        return 2;
    case EffectEqualizer:
        return 3;
    case EffectReverb:
        return 4;
    case EffectCompressor:
        return 6;
    default:
        return 0;
    }
}

// Null goes together with a count of 0 from EffectParamCount(), so loops bounded by that count
// never read through it.
const REffectParam *EffectParamTable(SoundEffectBit type) {
    switch (type) {
    case EffectChorus:
        return ChorusParams;
    case EffectEcho:
        return EchoParams;
    case EffectFlanger:
        return FlangerParams;
    case EffectGargle:
        return GargleParams;
    case EffectEqualizer:
        return EqualizerParams;
    case EffectReverb:
        return ReverbParams;
    case EffectCompressor:
        return CompressorParams;
    default:
        return nullptr;
    }
}

double LimitEffectParam(const REffectParam &p, double value) {
    // Tested first because a NaN would pass through clamp() unchanged.
    if (std::isnan(value)) return p.def;
    double v = std::clamp(value, p.min, p.max);
    // Rounding after the clamp can't leave the range, as the limits of the integer parameters are
    // whole numbers. With the usual rounding mode halves go to the even side, so 2.5 becomes 2.
    if (p.integer) v = std::nearbyint(v);
    return v;
}

// Rebuilds the chain from scratch: the old slots are destroyed and each effect whose bit is set
// starts with default parameters, so earlier settings are lost. A bits value of 0 leaves the chain
// empty. Multimedia samples are left alone.
void SetSampleEffects(int32_t sample, int32_t bits) {
    std::lock_guard lock(SoundLock());
    RSoundSample *s = GetSample(sample);
    if (!s || s->kind == SoundMultimedia) return;
    for (RSampleEffect &e : s->effects)
        DestroyEffectSlot(e.slot);
    s->effects.clear();
    if (bits != 0) {
        for (SoundEffectBit b : ChainOrder) {
            if (!(bits & b)) continue;
            // Effects beyond the sends the device offers are left out, as a chain the device
            // refuses is.
            if (int(s->effects.size()) >= AudioSendCount()) break;
            RSampleEffect e;
            e.bit = b;
            // If the device can't make this slot, the chain ends here and the effects already
            // added stay in use.
            if (!CreateEffectSlot(e.slot, EfxTypeOf(b))) break;
            const REffectParam *table = EffectParamTable(b);
            for (int i = 0; i < EffectParamCount(b); ++i)
                e.params[size_t(i)] = table[i].def;
            s->effects.push_back(e);
        }
        // A second pass is needed because each slot's level depends on how many insert effects
        // ended up in the chain, which is known only once it is complete.
        const int inserts = InsertCount(*s);
        for (RSampleEffect &e : s->effects)
            ApplyParams(e, inserts);
    }
    // Runs for an empty chain too, so that voices already playing follow the change.
    RefreshSampleVoices(sample);
}

// Changes an effect already in the chain; if its bit isn't set the values are dropped, not kept
// for later. values must hold at least EffectParamCount(type) numbers. The voices need no refresh,
// since the slot they send to stays the same.
void SetSampleEffectParams(int32_t sample, SoundEffectBit type, const double *values) {
    std::lock_guard lock(SoundLock());
    RSoundSample *s = GetSample(sample);
    if (!s || s->kind == SoundMultimedia) return;
    RSampleEffect *e = FindEffect(*s, type);
    if (!e) return;
    const REffectParam *table = EffectParamTable(type);
    for (int i = 0; i < EffectParamCount(type); ++i)
        e->params[size_t(i)] = LimitEffectParam(table[i], values[i]);
    ApplyParams(*e, InsertCount(*s));
}

// Returns the stored values, after limiting and rounding but before the EFX conversion. On false
// the array is left unchanged; places past the effect's own count carry no parameter.
bool GetSampleEffectParams(int32_t sample, SoundEffectBit type, std::array<double, 7> &values) {
    std::lock_guard lock(SoundLock());
    RSoundSample *s = GetSample(sample);
    RSampleEffect *e = s ? FindEffect(*s, type) : nullptr;
    if (!e) return false;
    values = e->params;
    return true;
}

// Reads the chain without taking the lock itself. The slots are passed in chain order, and an
// empty chain gives no sends and a full dry path.
void ApplyEffectSends(const RSoundSample &sample, AudioVoice &voice) {
    std::vector<unsigned> slots;
    for (const RSampleEffect &e : sample.effects)
        slots.push_back(e.slot.slot);
    // Effects that change the whole signal take the dry path over; those that add a copy leave it.
    voice.SetSends(slots, InsertCount(sample) > 0 ? 0.0f : 1.0f);
}

} // namespace qx
