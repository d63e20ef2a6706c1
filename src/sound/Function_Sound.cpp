// Script functions of the sound family: playing, stopping, volume, pan, fades, master volume and
// tempo, effects and their parameters, 3D settings, and the sound resources themselves.
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "runner/Runner_Data.h"
#include "sound/Sound_3D.h"
#include "sound/Sound_Effects.h"
#include "sound/Sound_Main.h"

#include <string>

namespace qx {

namespace {

constexpr const char *NoSound = "Sound does not exist.";

// The sound at the index, or none after reporting it.
CSound *SoundArg(const RValue &v) {
    CSound *s = Game().sounds.Get(ArgInt32(v));
    if (!s) ReportActionError(NoSound, false);
    return s;
}

// The sample of the sound at the index, prepared if need be; -1 after reporting a missing sound.
int32_t SampleArg(const RValue &v) {
    // A sound that exists but can't be prepared also gives -1, without a report. Callers therefore
    // test only the sign and stay silent.
    CSound *s = SoundArg(v);
    return s ? s->SampleIndex() : -1;
}

void sound_play(QX_ARGS) {
    const int32_t smp = SampleArg(args[0]);
    if (smp >= 0) PlaySample(smp, false);
}

void sound_loop(QX_ARGS) {
    const int32_t smp = SampleArg(args[0]);
    if (smp >= 0) PlaySample(smp, true);
}

// The lookup prepares a discarded sound even though there is then nothing to stop.
void sound_stop(QX_ARGS) {
    const int32_t smp = SampleArg(args[0]);
    if (smp >= 0) StopSample(smp);
}

void sound_stop_all(QX_ARGS) {
    StopAllSamples();
}

void sound_isplaying(QX_ARGS) {
    // Looks the sound up without SoundArg(), so a missing index answers 0 and raises no error.
    // SampleIndex() may still load the sound just to answer.
    CSound *s = Game().sounds.Get(ArgInt32(args[0]));
    result.SetReal(s && SampleIsPlaying(s->SampleIndex()) ? 1 : 0);
}

void sound_volume(QX_ARGS) {
    const int32_t smp = SampleArg(args[0]);
    // The last argument is the fade time, 0 for an immediate change; sound_fade() makes the same
    // call with a time. The record's own volume isn't written here, and that is the one Prepare()
    // gives to a new sample.
    if (smp >= 0) SetSampleVolume(smp, ArgReal(args[1]), 0);
}

void sound_fade(QX_ARGS) {
    const int32_t smp = SampleArg(args[0]);
    if (smp >= 0) SetSampleVolume(smp, ArgReal(args[1]), ArgInt32(args[2]));
}

void sound_pan(QX_ARGS) {
    const int32_t smp = SampleArg(args[0]);
    if (smp >= 0) SetSamplePan(smp, ArgReal(args[1]));
}

void sound_background_tempo(QX_ARGS) {
    SetBackgroundTempo(ArgReal(args[0]));
}

void sound_global_volume(QX_ARGS) {
    SetGlobalVolume(ArgReal(args[0]));
}

void sound_set_search_directory(QX_ARGS) {
    SetSearchDirectory(std::string(ArgString(args[0])));
}

// The second argument is a set of effect bits that replaces the sample's whole chain and puts its
// parameters back to their defaults. Parameter functions must therefore be called after this one,
// not before.
void sound_effect_set(QX_ARGS) {
    const int32_t smp = SampleArg(args[0]);
    if (smp >= 0) SetSampleEffects(smp, ArgInt32(args[1]));
}

// The parameter functions: the sound, then the effect's parameters in their order.
template <SoundEffectBit Type> void SetEffect(QX_ARGS) {
    const int32_t smp = SampleArg(args[0]);
    if (smp < 0) return;
    // Seven is the largest EffectParamCount(), so each effect's parameters fit. args[0] is the
    // sound, which is why parameter i comes from args[i + 1].
    double values[7] = {};
    for (int i = 0; i < EffectParamCount(Type); ++i)
        values[i] = ArgReal(args[i + 1]);
    SetSampleEffectParams(smp, Type, values);
}

void sound_3d_set_sound_position(QX_ARGS) {
    const int32_t smp = SampleArg(args[0]);
    if (smp >= 0) SetSample3DPosition(smp, ArgReal(args[1]), ArgReal(args[2]), ArgReal(args[3]));
}

void sound_3d_set_sound_velocity(QX_ARGS) {
    const int32_t smp = SampleArg(args[0]);
    if (smp >= 0) SetSample3DVelocity(smp, ArgReal(args[1]), ArgReal(args[2]), ArgReal(args[3]));
}

void sound_3d_set_sound_distance(QX_ARGS) {
    const int32_t smp = SampleArg(args[0]);
    // The minimum is raised to 0 here; the maximum goes on as given, and SetSample3DDistance()
    // raises a negative one to 0.
    if (smp >= 0) SetSample3DDistance(smp, std::max(ArgReal(args[1]), 0.0), ArgReal(args[2]));
}

void sound_3d_set_sound_cone(QX_ARGS) {
    const int32_t smp = SampleArg(args[0]);
    if (smp < 0) return;
    // Maps the volume 0..1 to hundredths of a decibel: 1 gives 0, 0.5 gives -5000 and 0 gives
    // -10000. The rounding is done in 64 bits and clamped before narrowing, so a huge volume can't
    // wrap around to the other sign.
    const int64_t outside_mb = RoundToInt64(ArgReal(args[6]) * 10000.0 - 10000.0);
    SetSample3DCone(smp, ArgReal(args[1]), ArgReal(args[2]), ArgReal(args[3]), ArgInt32(args[4]),
                    ArgInt32(args[5]), int32_t(std::clamp<int64_t>(outside_mb, INT32_MIN, INT32_MAX)));
}

void sound_exists(QX_ARGS) {
    result.SetReal(Game().sounds.Exists(ArgInt32(args[0])) ? 1 : 0);
}

void sound_get_name(QX_ARGS) {
    const int32_t i = ArgInt32(args[0]);
    // Tests the index before asking for the name, so a missing sound yields the fixed text and no
    // error.
    result.SetString(Game().sounds.Exists(i) ? Game().sounds.Name(i) : std::string("<undefined>"));
}

void sound_get_kind(QX_ARGS) {
    CSound *s = Game().sounds.Get(ArgInt32(args[0]));
    // The kind can differ from the one loaded: Prepare() changes it to multimedia when the sample
    // can't be made from memory. A missing sound gives -1.
    result.SetReal(s ? s->kind : -1);
}

void sound_get_preload(QX_ARGS) {
    CSound *s = Game().sounds.Get(ArgInt32(args[0]));
    // Three answers: 1 or 0 for the flag, -1 for a missing sound.
    result.SetReal(s ? (s->preload ? 1 : 0) : -1);
}

// Frees only the sample; the record stays, so the next call that goes through SampleArg() prepares
// it again.
void sound_discard(QX_ARGS) {
    if (CSound *s = Game().sounds.Get(ArgInt32(args[0]))) s->Discard();
}

// Rebuilds the sample even if there is one, because Prepare() discards first; a sound that is
// playing is cut off.
void sound_restore(QX_ARGS) {
    if (CSound *s = Game().sounds.Get(ArgInt32(args[0]))) s->Prepare();
}

void sound_add(QX_ARGS) {
    ResourceList<CSound> &list = Game().sounds;
    // The count before the append is the new sound's index: with 5 entries the sound becomes index
    // 5, named "__newsound5".
    const int32_t index = list.Count();
    auto s = std::make_unique<CSound>();
    // Ownership moves into the list on the next line, so this pointer is what remains for loading.
    CSound *raw = s.get();
    list.Add("__newsound" + std::to_string(index), std::move(s));
    if (!raw->LoadFromFile(std::string(ArgString(args[0])), ArgInt32(args[1]), ArgFlag(args[2]))) {
        // The entry was appended before loading, so a failed load takes it off again and the next
        // sound_add() gets the same index.
        list.RemoveLast();
        result.SetReal(-1);
        return;
    }
    result.SetReal(index);
}

void sound_replace(QX_ARGS) {
    CSound *s = Game().sounds.Get(ArgInt32(args[0]));
    if (!s) {
        ReportActionError("Trying to replace non-existing sound.", false);
        return;
    }
    // LoadFromFile() reads the file before it touches the record, so on failure (0) the old sound
    // stays usable. On success the old sample is freed first.
    result.SetReal(s->LoadFromFile(std::string(ArgString(args[1])), ArgInt32(args[2]), ArgFlag(args[3])) ? 1
                                                                                                         : 0);
}

void sound_delete(QX_ARGS) {
    ResourceList<CSound> &list = Game().sounds;
    const int32_t i = ArgInt32(args[0]);
    CSound *s = list.Get(i);
    if (!s) {
        ReportActionError("Trying to delete non-existing sound.", false);
        return;
    }
    // Must come before the removal: CSound has no destructor that frees the sample, and its index
    // would be lost with the record.
    s->Discard();
    list.Remove(i);
    result.SetReal(1);
}

// The count is the sound index plus the parameters. For the effect functions it must be
// EffectParamCount() + 1, as with 7 + 1 = 8 for chorus, because SetEffect() reads that many
// arguments unchecked.
const FunctionRegistrar registrar([] {
    AddFunction("sound_play", sound_play, 1);
    AddFunction("sound_loop", sound_loop, 1);
    AddFunction("sound_stop", sound_stop, 1);
    AddFunction("sound_stop_all", sound_stop_all, 0);
    AddFunction("sound_isplaying", sound_isplaying, 1);
    AddFunction("sound_volume", sound_volume, 2);
    AddFunction("sound_fade", sound_fade, 3);
    AddFunction("sound_pan", sound_pan, 2);
    AddFunction("sound_background_tempo", sound_background_tempo, 1);
    AddFunction("sound_global_volume", sound_global_volume, 1);
    AddFunction("sound_set_search_directory", sound_set_search_directory, 1);
    AddFunction("sound_effect_set", sound_effect_set, 2);
    AddFunction("sound_effect_chorus", SetEffect<EffectChorus>, 8);
    AddFunction("sound_effect_compressor", SetEffect<EffectCompressor>, 7);
    AddFunction("sound_effect_echo", SetEffect<EffectEcho>, 6);
    AddFunction("sound_effect_flanger", SetEffect<EffectFlanger>, 8);
    AddFunction("sound_effect_gargle", SetEffect<EffectGargle>, 3);
    AddFunction("sound_effect_equalizer", SetEffect<EffectEqualizer>, 4);
    AddFunction("sound_effect_reverb", SetEffect<EffectReverb>, 5);
    AddFunction("sound_3d_set_sound_position", sound_3d_set_sound_position, 4);
    AddFunction("sound_3d_set_sound_velocity", sound_3d_set_sound_velocity, 4);
    AddFunction("sound_3d_set_sound_distance", sound_3d_set_sound_distance, 3);
    AddFunction("sound_3d_set_sound_cone", sound_3d_set_sound_cone, 7);
    AddFunction("sound_exists", sound_exists, 1);
    // Two script names share one handler.
    AddFunction("sound_name", sound_get_name, 1);
    AddFunction("sound_get_name", sound_get_name, 1);
    AddFunction("sound_get_kind", sound_get_kind, 1);
    AddFunction("sound_get_preload", sound_get_preload, 1);
    AddFunction("sound_discard", sound_discard, 1);
    AddFunction("sound_restore", sound_restore, 1);
    AddFunction("sound_add", sound_add, 3);
    AddFunction("sound_replace", sound_replace, 4);
    AddFunction("sound_delete", sound_delete, 1);
});

} // namespace

} // namespace qx
