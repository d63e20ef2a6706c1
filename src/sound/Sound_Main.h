// The sound layer: the sample table, the voices that play samples (many at once for normal and 3D
// sounds, one background music, one shared multimedia player), volume with fades, pan, master
// volume and tempo.
#pragma once
#include "platform/Platform_Decode.h"
#include "platform/Platform_Sound.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qx {

enum SoundKind : int32_t {
    SoundNormal = 0,
    SoundBackground = 1,
    Sound3D = 2,
    SoundMultimedia = 3,
};

// Effect bits of a sound, in the order of the chain they form.
enum SoundEffectBit : int32_t {
    EffectChorus = 1,
    EffectEcho = 2,
    EffectFlanger = 4,
    EffectGargle = 8,
    EffectReverb = 16,
    EffectCompressor = 32,
    EffectEqualizer = 64,
    EffectDistortion = 128,
    EffectEnvReverb = 256,
};

// One effect of a sample's chain with the parameters last given to it.
struct RSampleEffect {
    SoundEffectBit bit = EffectChorus;
    AudioEffectSlot slot;
    std::array<double, 7> params{};
};

struct RSoundSample {
    bool in_use = false;
    int32_t kind = SoundNormal; // the kind actually used
    // The piece: a decoded clip (normal and 3D sounds) or the bytes a stream decodes from.
    AudioClip clip;
    SoundBytes bytes;
    bool streamed = false;
    std::string file_name; // kind 3: the file the multimedia player plays
    // The sample's own path: volume (with its fade), pan, effects, 3D placement.
    int32_t volume_mb = 0;
    int32_t fade_from_mb = 0;
    int64_t fade_start_us = 0;
    int32_t fade_ms = 0;
    int32_t pan_mb = 0;
    std::vector<RSampleEffect> effects;
    Audio3D placement;
};

// Everything of the layer is guarded by this lock: script calls and the thread that feeds
// streams and runs fades.
std::recursive_mutex &SoundLock();

// The clock fades run on, in microseconds; nullptr returns to the steady clock. Tests drive
// fades with a clock of their own instead of waiting.
using SoundClock = int64_t (*)();
void SetSoundClock(SoundClock clock);

// Starts the layer. The device opens now when open_device is set, else on the first call that needs
// it (a sound loaded, a CD track played). A device that cannot be opened is reported on standard
// error, and the game goes on silently.
void StartSoundSystem(bool open_device = true);
void StopSoundSystem();
#ifdef __EMSCRIPTEN__
// Feeds the streaming voices once; the browser build calls it every frame instead of a thread.
void ServiceSoundStreams();
#endif
// The music service (the device and its voices) is there.
bool SoundServicePresent();

int32_t LoadSampleFromMemory(const std::vector<uint8_t> &data, int32_t kind);
int32_t LoadSampleFromFile(const std::string &path, int32_t kind);
void FreeSample(int32_t sample);
void PlaySample(int32_t sample, bool loop);
void StopSample(int32_t sample);
bool SampleIsPlaying(int32_t sample);
void StopAllSamples();
void SetSampleVolume(int32_t sample, double volume, int32_t milliseconds);
void SetSamplePan(int32_t sample, double pan);
void SetGlobalVolume(double value);
void SetBackgroundTempo(double factor);
void SetSearchDirectory(const std::string &directory);

// A stream from outside the sample table (the CD drive) on a voice of its own, at full level.
void PlayExternalStream(std::unique_ptr<CDecoder> stream);
void StopExternalStream();
bool ExternalStreamPlaying();

// The sample, or none for an index outside the table or a free entry (under the lock).
RSoundSample *GetSample(int32_t sample);
// Re-applies the sample's effect sends and 3D placement to its playing voices (under the lock).
void RefreshSampleVoices(int32_t sample);

// The mappings onto hundredths of a decibel.
int32_t VolumeToMillibels(double volume);
int32_t PanToMillibels(double pan);
int32_t GlobalVolumeToMillibels(double value);
double LimitTempo(double factor);
float MillibelsToGain(double mb);

// State for tests and benchmarks.
int32_t MasterVolumeMillibels();
double MasterTempo();
int32_t SampleVolumeMillibels(int32_t sample); // where a fade stands now
int32_t SamplePanMillibels(int32_t sample);
int32_t SampleKind(int32_t sample);
int32_t SampleCount();
int32_t ActiveVoiceCount();
size_t PreloadedBytes();
std::string SearchDirectory();

// The voice limit: at most this many voices play at once; a new sound beyond it takes the oldest
// voice of the lowest priority (one-shot sounds below looping sounds below music).
constexpr int MaxVoices = 96;

} // namespace qx
