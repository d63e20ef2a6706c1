// The audio device layer over OpenAL Soft with EFX.
#include "platform/Platform_Sound.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <cmath>

namespace qx {

namespace {

ALCdevice *g_device = nullptr;
ALCcontext *g_context = nullptr;
int g_sends = 0;
bool g_direct_channels = false;
// The full effect chain has nine effects; one send each.
constexpr int WantedSends = 9;

// Splits interleaved PCM into a stereo buffer holding only the left channel and one holding only
// the right; mono material feeds both.
void SplitChannels(const int16_t *pcm, size_t frames, int channels, std::vector<int16_t> &l,
                   std::vector<int16_t> &r) {
    l.assign(frames * 2, 0);
    r.assign(frames * 2, 0);
    for (size_t i = 0; i < frames; ++i) {
        const int16_t a = pcm[i * size_t(channels)];
        const int16_t b = channels > 1 ? pcm[i * size_t(channels) + 1] : a;
        l[i * 2] = a;
        r[i * 2 + 1] = b;
    }
}

void MixToMono(const int16_t *pcm, size_t frames, int channels, std::vector<int16_t> &m) {
    m.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        int sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += pcm[i * size_t(channels) + size_t(c)];
        m[i] = int16_t(sum / channels);
    }
}

unsigned Upload(ALenum format, const std::vector<int16_t> &data, int rate) {
    ALuint b = 0;
    alGetError();
    alGenBuffers(1, &b);
    if (alGetError() != AL_NO_ERROR) return 0;
    alBufferData(b, format, data.data(), ALsizei(data.size() * sizeof(int16_t)), rate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &b);
        return 0;
    }
    return b;
}

ALenum EfxType(AudioEffectType t) {
    switch (t) {
    case AudioEffectType::Chorus:
        return AL_EFFECT_CHORUS;
    case AudioEffectType::Echo:
        return AL_EFFECT_ECHO;
    case AudioEffectType::Flanger:
        return AL_EFFECT_FLANGER;
    case AudioEffectType::RingModulator:
        return AL_EFFECT_RING_MODULATOR;
    case AudioEffectType::Equalizer:
        return AL_EFFECT_EQUALIZER;
    case AudioEffectType::Reverb:
        return AL_EFFECT_REVERB;
    case AudioEffectType::Compressor:
        return AL_EFFECT_COMPRESSOR;
    case AudioEffectType::Distortion:
        return AL_EFFECT_DISTORTION;
    case AudioEffectType::EaxReverb:
        return AL_EFFECT_EAXREVERB;
    }
    return AL_EFFECT_NULL;
}

} // namespace

bool OpenAudioDevice() {
    if (g_device) return true;
    g_device = alcOpenDevice(nullptr);
    if (!g_device) return false;
    const bool efx = alcIsExtensionPresent(g_device, "ALC_EXT_EFX");
    ALCint attrs[] = {ALC_MAX_AUXILIARY_SENDS, WantedSends, 0};
    g_context = alcCreateContext(g_device, efx ? attrs : nullptr);
    if (!g_context || !alcMakeContextCurrent(g_context)) {
        if (g_context) alcDestroyContext(g_context);
        alcCloseDevice(g_device);
        g_context = nullptr;
        g_device = nullptr;
        return false;
    }
    g_sends = 0;
    if (efx) alcGetIntegerv(g_device, ALC_MAX_AUXILIARY_SENDS, 1, &g_sends);
    g_direct_channels = alIsExtensionPresent("AL_SOFT_direct_channels");
    // 3D sounds fade with the inverse of their distance, held between the minimum and maximum.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    return true;
}

void CloseAudioDevice() {
    if (!g_device) return;
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(g_context);
    alcCloseDevice(g_device);
    g_context = nullptr;
    g_device = nullptr;
    g_sends = 0;
}

bool AudioDeviceOpen() {
    return g_device != nullptr;
}

int AudioSendCount() {
    return g_sends;
}

void SetMasterGain(float gain) {
    if (g_context) alListenerf(AL_GAIN, gain);
}

bool CreateClip(AudioClip &clip, const int16_t *pcm, size_t frames, int channels, int rate, bool for_3d) {
    clip = AudioClip();
    clip.frames = frames;
    clip.rate = rate;
    if (for_3d) {
        std::vector<int16_t> m;
        MixToMono(pcm, frames, channels, m);
        clip.mono = Upload(AL_FORMAT_MONO16, m, rate);
        clip.bytes = m.size() * 2;
        return clip.mono != 0;
    }
    std::vector<int16_t> l, r;
    SplitChannels(pcm, frames, channels, l, r);
    clip.left = Upload(AL_FORMAT_STEREO16, l, rate);
    clip.right = clip.left ? Upload(AL_FORMAT_STEREO16, r, rate) : 0;
    clip.bytes = (l.size() + r.size()) * 2;
    if (!clip.right) {
        DestroyClip(clip);
        return false;
    }
    return true;
}

void DestroyClip(AudioClip &clip) {
    if (g_context) {
        if (clip.left) alDeleteBuffers(1, &clip.left);
        if (clip.right) alDeleteBuffers(1, &clip.right);
        if (clip.mono) alDeleteBuffers(1, &clip.mono);
    }
    clip = AudioClip();
}

bool AudioVoice::Create(bool is_3d) {
    if (!g_context) return false;
    is_3d_ = is_3d;
    const int n = is_3d ? 1 : 2;
    alGetError();
    alGenSources(n, src_);
    if (alGetError() != AL_NO_ERROR) {
        src_[0] = src_[1] = 0;
        return false;
    }
    for (int i = 0; i < n; ++i) {
        if (!is_3d) {
            alSourcei(src_[i], AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(src_[i], AL_POSITION, 0, 0, 0);
            if (g_direct_channels) alSourcei(src_[i], AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
        }
    }
    if (g_sends > 0) {
        alGenFilters(1, &direct_filter_);
        alFilteri(direct_filter_, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
        alFilterf(direct_filter_, AL_LOWPASS_GAINHF, 1.0f);
    }
    gain_ = left_ = right_ = 1;
    ApplyGains();
    return true;
}

void AudioVoice::Destroy() {
    if (!src_[0] || !g_context) {
        src_[0] = src_[1] = 0;
        return;
    }
    Stop();
    const int n = is_3d_ ? 1 : 2;
    for (int i = 0; i < n; ++i) {
        alSourcei(src_[i], AL_BUFFER, 0);
    }
    alDeleteSources(n, src_);
    if (direct_filter_) alDeleteFilters(1, &direct_filter_);
    src_[0] = src_[1] = 0;
    direct_filter_ = 0;
}

void AudioVoice::PlayClip(const AudioClip &clip, bool loop) {
    Stop();
    if (is_3d_) {
        alSourcei(src_[0], AL_BUFFER, ALint(clip.mono));
        alSourcei(src_[0], AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        alSourcePlay(src_[0]);
        return;
    }
    alSourcei(src_[0], AL_BUFFER, ALint(clip.left));
    alSourcei(src_[1], AL_BUFFER, ALint(clip.right));
    for (int i = 0; i < 2; ++i)
        alSourcei(src_[i], AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcePlayv(2, src_);
}

bool AudioVoice::QueueChunk(const int16_t *pcm, size_t frames, int channels, int rate) {
    if (is_3d_) {
        std::vector<int16_t> m;
        MixToMono(pcm, frames, channels, m);
        ALuint b = Upload(AL_FORMAT_MONO16, m, rate);
        if (!b) return false;
        alSourceQueueBuffers(src_[0], 1, &b);
        return true;
    }
    std::vector<int16_t> l, r;
    SplitChannels(pcm, frames, channels, l, r);
    ALuint bl = Upload(AL_FORMAT_STEREO16, l, rate);
    ALuint br = bl ? Upload(AL_FORMAT_STEREO16, r, rate) : 0;
    if (!br) {
        if (bl) alDeleteBuffers(1, &bl);
        return false;
    }
    alSourceQueueBuffers(src_[0], 1, &bl);
    alSourceQueueBuffers(src_[1], 1, &br);
    return true;
}

int AudioVoice::ReclaimChunks() {
    const int n = is_3d_ ? 1 : 2;
    ALint queued = 0;
    for (int i = 0; i < n; ++i) {
        ALint done = 0;
        alGetSourcei(src_[i], AL_BUFFERS_PROCESSED, &done);
        // A chunk leaves both sources together, so the pair stays aligned.
        if (i == 0 && n == 2) {
            ALint other = 0;
            alGetSourcei(src_[1], AL_BUFFERS_PROCESSED, &other);
            done = std::min(done, other);
            for (int k = 0; k < 2; ++k)
                for (ALint j = 0; j < done; ++j) {
                    ALuint b = 0;
                    alSourceUnqueueBuffers(src_[k], 1, &b);
                    alDeleteBuffers(1, &b);
                }
            alGetSourcei(src_[0], AL_BUFFERS_QUEUED, &queued);
            return queued;
        }
        for (ALint j = 0; j < done; ++j) {
            ALuint b = 0;
            alSourceUnqueueBuffers(src_[i], 1, &b);
            alDeleteBuffers(1, &b);
        }
    }
    alGetSourcei(src_[0], AL_BUFFERS_QUEUED, &queued);
    return queued;
}

void AudioVoice::Start() {
    alSourcePlayv(is_3d_ ? 1 : 2, src_);
}

void AudioVoice::Stop() {
    const int n = is_3d_ ? 1 : 2;
    alSourceStopv(n, src_);
    // Queued chunks are dropped with the stop; a clip stays attached until the next play.
    for (int i = 0; i < n; ++i) {
        ALint type = 0;
        alGetSourcei(src_[i], AL_SOURCE_TYPE, &type);
        if (type == AL_STREAMING) {
            ALint queued = 0;
            alGetSourcei(src_[i], AL_BUFFERS_QUEUED, &queued);
            for (ALint j = 0; j < queued; ++j) {
                ALuint b = 0;
                alSourceUnqueueBuffers(src_[i], 1, &b);
                if (b) alDeleteBuffers(1, &b);
            }
            alSourcei(src_[i], AL_BUFFER, 0);
        }
    }
}

bool AudioVoice::IsPlaying() const {
    if (!src_[0]) return false;
    ALint state = 0;
    alGetSourcei(src_[0], AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void AudioVoice::SetGain(float gain) {
    gain_ = gain;
    ApplyGains();
}

void AudioVoice::SetChannelGains(float left, float right) {
    left_ = left;
    right_ = right;
    ApplyGains();
}

void AudioVoice::ApplyGains() {
    if (is_3d_) {
        alSourcef(src_[0], AL_GAIN, gain_);
        return;
    }
    alSourcef(src_[0], AL_GAIN, gain_ * left_);
    alSourcef(src_[1], AL_GAIN, gain_ * right_);
}

void AudioVoice::SetSends(const std::vector<unsigned> &slots, float direct_gain) {
    if (g_sends <= 0 || !src_[0]) return;
    const int n = is_3d_ ? 1 : 2;
    alFilterf(direct_filter_, AL_LOWPASS_GAIN, direct_gain);
    for (int i = 0; i < n; ++i) {
        alSourcei(src_[i], AL_DIRECT_FILTER, direct_gain < 1.0f ? ALint(direct_filter_) : AL_FILTER_NULL);
        for (int s = 0; s < g_sends; ++s) {
            const bool used = size_t(s) < slots.size();
            alSource3i(src_[i], AL_AUXILIARY_SEND_FILTER, used ? ALint(slots[size_t(s)]) : AL_EFFECTSLOT_NULL,
                       s, AL_FILTER_NULL);
        }
    }
}

void AudioVoice::Set3D(const Audio3D &p) {
    if (!is_3d_ || !src_[0]) return;
    const ALuint s = src_[0];
    // The listener's frame has z pointing out of the screen: depth into the screen is -z.
    alSource3f(s, AL_POSITION, p.position[0], p.position[1], -p.position[2]);
    alSource3f(s, AL_VELOCITY, p.velocity[0], p.velocity[1], -p.velocity[2]);
    alSourcef(s, AL_REFERENCE_DISTANCE, p.min_distance);
    alSourcef(s, AL_MAX_DISTANCE, p.max_distance);
    alSource3f(s, AL_DIRECTION, p.cone_direction[0], p.cone_direction[1], -p.cone_direction[2]);
    alSourcef(s, AL_CONE_INNER_ANGLE, p.inside_angle);
    alSourcef(s, AL_CONE_OUTER_ANGLE, p.outside_angle);
    alSourcef(s, AL_CONE_OUTER_GAIN, p.outside_gain);
}

bool CreateEffectSlot(AudioEffectSlot &s, AudioEffectType type) {
    s = AudioEffectSlot();
    if (!g_context || g_sends <= 0) return false;
    alGetError();
    alGenAuxiliaryEffectSlots(1, &s.slot);
    if (alGetError() != AL_NO_ERROR) {
        s.slot = 0;
        return false;
    }
    alGenEffects(1, &s.effect);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteAuxiliaryEffectSlots(1, &s.slot);
        s = AudioEffectSlot();
        return false;
    }
    s.type = type;
    alEffecti(s.effect, AL_EFFECT_TYPE, EfxType(type));
    if (alGetError() != AL_NO_ERROR) {
        DestroyEffectSlot(s);
        return false;
    }
    CommitEffect(s);
    return true;
}

void DestroyEffectSlot(AudioEffectSlot &s) {
    if (g_context) {
        if (s.slot) {
            alAuxiliaryEffectSloti(s.slot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
            alDeleteAuxiliaryEffectSlots(1, &s.slot);
        }
        if (s.effect) alDeleteEffects(1, &s.effect);
    }
    s = AudioEffectSlot();
}

void SetEffectParam(AudioEffectSlot &s, int param, float value) {
    if (s.effect) alEffectf(s.effect, param, value);
}

void SetEffectParamInt(AudioEffectSlot &s, int param, int value) {
    if (s.effect) alEffecti(s.effect, param, value);
}

void CommitEffect(AudioEffectSlot &s) {
    if (s.slot) alAuxiliaryEffectSloti(s.slot, AL_EFFECTSLOT_EFFECT, ALint(s.effect));
}

void SetSlotGain(AudioEffectSlot &s, float gain) {
    if (s.slot) alAuxiliaryEffectSlotf(s.slot, AL_EFFECTSLOT_GAIN, std::clamp(gain, 0.0f, 1.0f));
}

} // namespace qx
