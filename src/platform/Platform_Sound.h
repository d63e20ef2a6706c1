// The audio device layer over OpenAL Soft with EFX: the device and its master gain, clips of
// decoded sound, voices that play a clip or a stream with their own gain, pan, effect sends and
// 3D position, and effect slots.
//
// A 2D voice is two sources started together: one carries the left channel, the other the right,
// each held in a stereo buffer whose other channel is silent and played without panning (direct
// channels). That gives the exact per-channel level a pan in decibels asks for, whatever panning
// the device's configuration would otherwise apply. A 3D voice is one mono source placed in space.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qx {

// Opens the default device with as many effect sends as a full effect chain needs; false when
// there is no device (sounds then play nowhere, and the caller treats the service as absent).
bool OpenAudioDevice();
void CloseAudioDevice();
bool AudioDeviceOpen();
// Effect sends each source has (0 without EFX).
int AudioSendCount();
// The gain of the listener (master volume), linear.
void SetMasterGain(float gain);

// Decoded sound held on the device: interleaved 16-bit PCM of one or two channels.
struct AudioClip {
    unsigned left = 0, right = 0; // 2D: stereo buffers with the other channel silent
    unsigned mono = 0;            // 3D: the mono mix
    size_t frames = 0;
    int rate = 0;
    size_t bytes = 0; // device memory the buffers take

    bool Valid() const { return left != 0 || mono != 0; }
};
// Uploads the PCM; 3D clips keep only a mono mix. False when the device refuses the buffers.
bool CreateClip(AudioClip &clip, const int16_t *pcm, size_t frames, int channels, int rate, bool for_3d);
void DestroyClip(AudioClip &clip);

// 3D placement of a voice, in the listener's coordinates with z pointing into the screen.
struct Audio3D {
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float min_distance = 1, max_distance = 1e9f;
    float cone_direction[3] = {0, 0, 1};
    float inside_angle = 360, outside_angle = 360;
    float outside_gain = 1;
};

// One playing sound: a pair of sources (2D) or one source (3D).
class AudioVoice {
public:
    // False when the device has no more sources.
    bool Create(bool is_3d);
    void Destroy();
    bool Valid() const { return src_[0] != 0; }
    bool Is3D() const { return is_3d_; }

    void PlayClip(const AudioClip &clip, bool loop);
    // Streaming: queue one chunk of PCM (interleaved, 1 or 2 channels); start when asked.
    bool QueueChunk(const int16_t *pcm, size_t frames, int channels, int rate);
    // Unqueues and deletes the chunks already played; returns how many are still queued.
    int ReclaimChunks();
    void Start();
    void Stop();
    bool IsPlaying() const;

    void SetGain(float gain);
    // Linear gains of the left and right channels (2D voices).
    void SetChannelGains(float left, float right);
    // Sends to the given effect slots, one send each; the direct path carries direct_gain.
    void SetSends(const std::vector<unsigned> &slots, float direct_gain);
    void Set3D(const Audio3D &p);

private:
    unsigned src_[2] = {0, 0};
    unsigned direct_filter_ = 0;
    bool is_3d_ = false;
    float gain_ = 1, left_ = 1, right_ = 1;
    void ApplyGains();
};

// An effect slot with its effect. Types are the EFX effect types.
enum class AudioEffectType {
    Chorus,
    Echo,
    Flanger,
    RingModulator,
    Equalizer,
    Reverb,
    Compressor,
    Distortion,
    EaxReverb
};
struct AudioEffectSlot {
    unsigned slot = 0, effect = 0;
    AudioEffectType type = AudioEffectType::Chorus;
};
bool CreateEffectSlot(AudioEffectSlot &s, AudioEffectType type);
void DestroyEffectSlot(AudioEffectSlot &s);
// Sets one EFX parameter of the slot's effect (the AL enum) and reloads the effect into the slot.
void SetEffectParam(AudioEffectSlot &s, int param, float value);
void SetEffectParamInt(AudioEffectSlot &s, int param, int value);
void CommitEffect(AudioEffectSlot &s);
void SetSlotGain(AudioEffectSlot &s, float gain);

} // namespace qx
