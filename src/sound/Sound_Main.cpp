// The sound layer: sample table, voices, streams, volume, pan, master volume and tempo.
#include "sound/Sound_Main.h"

#include "code/Code_Value.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Files.h"
#include "sound/Sound_3D.h"
#include "sound/Sound_Effects.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

namespace qx {

namespace {

// Music streams in chunks of this many frames, a few queued ahead.
constexpr size_t StreamChunkFrames = 4096;
// FeedStream tops the queue up to this depth. At 44100 Hz four chunks hold 16384 frames, about
// 0.37 s, which is how late a feed may come before the voice runs dry.
constexpr int StreamChunksAhead = 4;

// TakeVoice compares these numbers, and the lower one gives way first, so their order is the rule
// for stealing voices.
enum VoicePriority { PriorityOneShot = 0, PriorityLooping = 1, PriorityMusic = 2 };

// A device voice together with what plays on it. The device part outlives the sound: ReleaseVoice
// clears the rest and keeps av for the next one.
struct Voice {
    AudioVoice av;
    int32_t sample = -1;
    bool loop = false;
    // Order of starting, taken from next_serial: the smaller number is the older voice.
    uint64_t serial = 0;
    int priority = PriorityOneShot;
    std::unique_ptr<CDecoder> stream;
    // The decoder has nothing more to give. Queued chunks may still be sounding, so VoiceFinished
    // also waits for the device voice to fall silent.
    bool stream_ended = false;
    bool media = false; // the shared multimedia player
    // Stays set after a one-shot has run out, until ReleaseVoice clears it; ask VoiceFinished
    // whether a voice still sounds.
    bool active = false;
};

struct SoundSystem {
    bool present = false;
    bool device_pending = false; // started without the device: it opens when first needed
    std::vector<RSoundSample> samples;
    // Held by pointer so that a Voice keeps its address when the vector grows; TakeVoice hands out
    // raw pointers.
    std::vector<std::unique_ptr<Voice>> voices;
    Voice media;    // the one multimedia player
    Voice external; // the CD drive's audio
    // The file last put on the multimedia player. StopSample and SampleIsPlaying match by this
    // name and not by index, so two samples of the same file answer alike.
    std::string media_file;
    uint64_t next_serial = 1;
    int32_t master_mb = 0;
    double tempo = 1.0;
    std::string search_directory;
    std::thread service;
    // Atomic because ServiceLoop reads it and StopSoundSystem sets it without holding the lock.
    std::atomic<bool> stop_service{false};

    // A run that ends without shutting the sound system down (a failure after start-up) still
    // stops the service thread before the process ends.
    ~SoundSystem() {
        // Destroying a thread that is still joinable would terminate the process, hence the join.
        if (service.joinable()) {
            stop_service = true;
            service.join();
        }
    }
};

SoundSystem &S() {
    static SoundSystem s;
    return s;
}

int64_t SteadyUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Atomic because SetSoundClock swaps it without taking the lock, while the service thread may be
// reading it.
std::atomic<SoundClock> sound_clock{SteadyUs};

int64_t NowUs() {
    return sound_clock.load()();
}

// The range check alone is not enough: a freed entry stays in the table with in_use cleared, so
// that the other indices do not shift.
bool ValidSample(int32_t i) {
    return i >= 0 && i < int32_t(S().samples.size()) && S().samples[size_t(i)].in_use;
}

// The fade is linear in hundredths of a decibel, not in gain. From 0 to -9600 over 1000 ms, 250 ms
// in, t is 0.25 and the result -2400. A clock reading before the start counts as t = 0.
int32_t CurrentVolumeMb(const RSoundSample &s) {
    if (s.fade_ms <= 0) return s.volume_mb;
    const double t = double(NowUs() - s.fade_start_us) / (double(s.fade_ms) * 1000.0);
    if (t >= 1.0) return s.volume_mb;
    return int32_t(std::lround(s.fade_from_mb + (s.volume_mb - s.fade_from_mb) * std::max(0.0, t)));
}

// Sets gain and pan from the sample's present state. A 3D voice gets the gain alone, as its
// placement decides the channels.
void ApplyLevels(const RSoundSample &s, Voice &v) {
    v.av.SetGain(MillibelsToGain(CurrentVolumeMb(s)));
    if (v.av.Is3D()) return;
    // Pan attenuates the other channel, as many hundredths of a decibel as the pan says.
    const float left = s.pan_mb > 0 ? MillibelsToGain(-s.pan_mb) : 1.0f;
    // A pan_mb of -2000 leaves the left channel at 1 and brings the right down to 0.1.
    const float right = s.pan_mb < 0 ? MillibelsToGain(s.pan_mb) : 1.0f;
    v.av.SetChannelGains(left, right);
}

// Puts the sample's whole path on a voice. A reused voice still carries the settings of its former
// sample, so this has to run before it starts.
void ApplyAll(const RSoundSample &s, Voice &v) {
    ApplyLevels(s, v);
    ApplyEffectSends(s, v.av);
    if (v.av.Is3D()) v.av.Set3D(s.placement);
}

// Frees the voice for another sound but keeps its device part. With sample at -1, searches by
// sample index no longer match it.
void ReleaseVoice(Voice &v) {
    if (v.av.Valid()) v.av.Stop();
    v.stream.reset();
    v.active = false;
    v.sample = -1;
    v.stream_ended = false;
}

// A stream that is silent but has not ended is an underrun and does not count as finished;
// otherwise TakeVoice could hand the voice away before ServiceStreams restarts it.
bool VoiceFinished(Voice &v) {
    if (!v.active) return true;
    if (v.stream) return v.stream_ended && !v.av.IsPlaying();
    return !v.av.IsPlaying();
}

// Queues decoded chunks until enough are ahead; at the end a looping stream starts over.
void FeedStream(Voice &v) {
    if (!v.stream || v.stream_ended) return;
    // The result serves as the number of chunks still queued, from which the loop counts up to
    // StreamChunksAhead.
    int queued = v.av.ReclaimChunks();
    std::vector<int16_t> buf(StreamChunkFrames * size_t(v.stream->channels));
    while (queued < StreamChunksAhead) {
        size_t n = v.stream->Read(buf.data(), StreamChunkFrames);
        // Rewinding is tried once per chunk. A looping piece that gives nothing even from its
        // start therefore ends instead of spinning here forever.
        if (n == 0 && v.loop && v.stream->Rewind()) n = v.stream->Read(buf.data(), StreamChunkFrames);
        if (n == 0) {
            v.stream_ended = true;
            break;
        }
        if (!v.av.QueueChunk(buf.data(), n, v.stream->channels, v.stream->rate)) break;
        ++queued;
    }
}

// One service pass, run with the lock held: moves fades on, refills streams and then closes
// finished fades.
void ServiceStreams() {
    SoundSystem &s = S();
    auto serve = [&](Voice &v) {
        if (!v.active) return;
        if (v.sample >= 0 && ValidSample(v.sample)) {
            const RSoundSample &smp = s.samples[size_t(v.sample)];
            if (smp.fade_ms > 0) ApplyLevels(smp, v);
        }
        // Voices playing a decoded clip need nothing beyond the fade.
        if (!v.stream) return;
        FeedStream(v);
        // Restart after an underrun, so a late feed does not end the music.
        if (!v.av.IsPlaying() && v.av.ReclaimChunks() > 0) v.av.Start();
    };
    for (auto &v : s.voices)
        serve(*v);
    serve(s.media);
    serve(s.external);
    // Finished fades are closed after the voices were served. Clearing fade_ms earlier would skip
    // ApplyLevels above and leave a voice at the level of the pass before. The 64-bit product
    // keeps fades longer than about 35 minutes from overflowing.
    for (RSoundSample &smp : s.samples)
        if (smp.in_use && smp.fade_ms > 0 && NowUs() - smp.fade_start_us >= int64_t(smp.fade_ms) * 1000)
            smp.fade_ms = 0;
}

#ifndef __EMSCRIPTEN__
constexpr auto ServiceInterval = std::chrono::milliseconds(10);

void ServiceLoop() {
    while (!S().stop_service.load()) {
        {
            // The lock is held for the pass and released before the sleep, so that script calls
            // can get in between passes.
            std::lock_guard lock(SoundLock());
            ServiceStreams();
        }
        std::this_thread::sleep_for(ServiceInterval);
    }
}
#endif

// A voice for a new sound: a finished one, a new one while the limit allows, or else the oldest
// voice of the lowest priority.
Voice *TakeVoice(bool is_3d) {
    SoundSystem &s = S();
    // Reuse needs the same kind of voice, since flat or 3D is fixed when the device voice is
    // created.
    for (auto &v : s.voices)
        if (VoiceFinished(*v) && v->av.Is3D() == is_3d) {
            ReleaseVoice(*v);
            return v.get();
        }
    // The device may refuse a voice before MaxVoices is reached; the search for a victim below
    // then takes over.
    if (int(s.voices.size()) < MaxVoices) {
        auto v = std::make_unique<Voice>();
        if (v->av.Create(is_3d)) {
            s.voices.push_back(std::move(v));
            return s.voices.back().get();
        }
    }
    Voice *victim = nullptr;
    for (auto &v : s.voices) {
        // As numbers, a finished voice (1) beats a playing one (0). Among playing voices priority
        // decides, then age: with music of serial 1 and one-shots of serials 5 and 9, number 5 is
        // taken.
        if (!victim || VoiceFinished(*v) > VoiceFinished(*victim)) {
            victim = v.get();
            continue;
        }
        if (VoiceFinished(*victim)) continue;
        if (v->priority < victim->priority || (v->priority == victim->priority && v->serial < victim->serial))
            victim = v.get();
    }
    if (!victim) return nullptr;
    ReleaseVoice(*victim);
    // The victim may be of the other kind, in which case its device voice is replaced.
    if (victim->av.Is3D() != is_3d) {
        victim->av.Destroy();
        if (!victim->av.Create(is_3d)) return nullptr;
    }
    return victim;
}

// Covers the voices of the table; the multimedia player is a separate voice that callers handle
// themselves.
void StopVoicesOf(int32_t sample) {
    for (auto &v : S().voices)
        if (v->active && v->sample == sample) ReleaseVoice(*v);
}

// Starts a stream on a voice with the first chunks queued.
bool StartStream(Voice &v, const RSoundSample &smp) {
    // Opens a new decoder for each start, so a piece begins from its start. The caller sets v.loop
    // beforehand, because FeedStream reads it, and releases the voice when this returns false.
    v.stream = OpenDecoder(smp.bytes);
    if (!v.stream) return false;
    // Has to precede FeedStream, which decodes the first chunks at once.
    v.stream->SetTempo(S().tempo);
    FeedStream(v);
    v.av.Start();
    return true;
}

// Plays the sample's file on the one shared player, replacing what it played. The name and
// existence checks come first, so a refused or absent file leaves the current piece running.
void PlayMedia(int32_t sample, bool loop) {
    SoundSystem &s = S();
    RSoundSample &smp = s.samples[size_t(sample)];
    // The longest name accepted has 126 characters.
    if (smp.file_name.size() >= 127) {
        ShowMessage("Music file name too long for player.");
        return;
    }
    if (!FileExists(smp.file_name)) return;
    ReleaseVoice(s.media);
    // Stays empty until the new file has been read, so that after a failure below no sample
    // matches the player.
    s.media_file.clear();
    if (!s.media.av.Valid() && !s.media.av.Create(false)) return;
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    if (!ReadWholeFile(smp.file_name, *bytes)) return;
    // StartStream takes its piece from a sample, so a temporary one carries the bytes.
    RSoundSample media_piece;
    media_piece.bytes = bytes;
    s.media_file = smp.file_name;
    s.media.sample = sample;
    s.media.loop = loop; // restarts the medium after its length
    s.media.media = true;
    s.media.priority = PriorityMusic;
    s.media.active = true;
    // The multimedia player has no path of its own: full level, centre.
    s.media.av.SetGain(1.0f);
    s.media.av.SetChannelGains(1.0f, 1.0f);
    if (!StartStream(s.media, media_piece)) ReleaseVoice(s.media);
}

// Takes the first free entry or adds one. Without a device every kind becomes multimedia, so
// callers must look at the kind stored in the entry.
int32_t AllocateSample(int32_t kind) {
    SoundSystem &s = S();
    if (!s.present) kind = SoundMultimedia;
    size_t i = 0;
    while (i < s.samples.size() && s.samples[i].in_use)
        ++i;
    // Growing the table may move it, which invalidates references to samples taken earlier.
    if (i == s.samples.size()) s.samples.emplace_back();
    RSoundSample &smp = s.samples[i];
    smp = RSoundSample();
    smp.in_use = true;
    smp.kind = kind;
    return int32_t(i);
}

} // namespace

// Recursive because the layer's functions call each other with the lock held, as StopAllSamples
// does with StopSample.
std::recursive_mutex &SoundLock() {
    static std::recursive_mutex m;
    return m;
}

// Volume 1 gives 0, 0.5 gives -4800 and 0 gives -9600. Clamping to half the int32 range first
// keeps the subtraction from overflowing.
int32_t VolumeToMillibels(double volume) {
    return int32_t(std::clamp<int64_t>(RoundToInt64(volume * 9600.0), INT32_MIN / 2, INT32_MAX / 2)) - 9600;
}

// The sign picks the side: 0.25 gives 2500, which lowers the left channel by 25 dB, and -1 gives
// -10000, which silences the right one.
int32_t PanToMillibels(double pan) {
    return int32_t(std::clamp<int64_t>(RoundToInt64(pan * 10000.0), INT32_MIN / 2, INT32_MAX / 2));
}

// Spans -100 dB to +10 dB: 0 gives -10000, 0.5 gives -4500 and 1 gives 1000.
int32_t GlobalVolumeToMillibels(double value) {
    return int32_t(std::clamp<int64_t>(RoundToInt64(value * 11000.0 - 10000.0), -10000, 1000));
}

double LimitTempo(double factor) {
    // NaN is caught first because std::clamp would pass it through.
    if (std::isnan(factor)) return 0.01;
    return std::clamp(factor, 0.01, 100.0);
}

// A level of -2000 gives 0.1 and -600 about 0.5. NaN fails both comparisons and comes out silent.
float MillibelsToGain(double mb) {
    // Buffers and paths only attenuate: above 0 dB the level stays full, below -100 dB silent.
    if (!(mb < 0)) return mb >= 0 ? 1.0f : 0.0f;
    if (mb <= -10000) return 0.0f;
    return float(std::pow(10.0, mb / 2000.0));
}

void SetSoundClock(SoundClock clock) {
    sound_clock = clock ? clock : SteadyUs;
}

namespace {
// A machine without sound output is common and changes nothing else: the message goes to standard
// error instead of a box that would stop every game before its first room.
void OpenDevice(SoundSystem &s) {
    // Cleared before the attempt, so a device that fails to open is not tried again by each later
    // call.
    s.device_pending = false;
    s.present = OpenAudioDevice();
    if (!s.present) {
        std::fprintf(stderr, "Failed to initialize Direct Music Audio.\n");
        std::fflush(stderr);
        return;
    }
    // A master volume set while the device was still pending was only stored; it takes effect
    // here.
    SetMasterGain(MillibelsToGain(s.master_mb - 1000));
    // An earlier StopSoundSystem leaves the flag set, and the new thread would then quit at once.
    s.stop_service = false;
#ifndef __EMSCRIPTEN__
    // Callers hold the lock, so the thread's first pass waits until they are done.
    s.service = std::thread(ServiceLoop);
#endif
}

#ifdef __EMSCRIPTEN__
} // namespace

// The page has no threads: the player's frame loop feeds the streams instead.
void ServiceSoundStreams() {
    if (!S().present) return;
    std::lock_guard lock(SoundLock());
    ServiceStreams();
}

namespace {
#endif
// Cheap to repeat. It does not say whether the device opened, so callers check present themselves.
void NeedDevice() {
    if (S().device_pending) OpenDevice(S());
}
} // namespace

void StartSoundSystem(bool open_device) {
    std::lock_guard lock(SoundLock());
    SoundSystem &s = S();
    s.samples.clear();
    s.master_mb = 0;
    s.tempo = 1.0;
    s.device_pending = !open_device;
    if (open_device) OpenDevice(s);
}

void StopSoundSystem() {
    SoundSystem &s = S();
    // Joined before the lock is taken: ServiceLoop needs the lock for its pass, and waiting for it
    // with the lock held would deadlock.
    if (s.service.joinable()) {
        s.stop_service = true;
        s.service.join();
    }
    std::lock_guard lock(SoundLock());
    // Samples go first, while the voices still exist, because FreeSample takes the voices off a
    // clip before destroying it. The device closes last, after everything made on it.
    for (size_t i = 0; i < s.samples.size(); ++i)
        FreeSample(int32_t(i));
    s.samples.clear();
    for (auto &v : s.voices) {
        ReleaseVoice(*v);
        v->av.Destroy();
    }
    s.voices.clear();
    ReleaseVoice(s.media);
    s.media.av.Destroy();
    s.media_file.clear();
    ReleaseVoice(s.external);
    s.external.av.Destroy();
    CloseAudioDevice();
    s.present = false;
    s.device_pending = false;
}

bool SoundServicePresent() {
    return S().present;
}

// Returns the new index, or -1 when there is no device or the data cannot be decoded.
int32_t LoadSampleFromMemory(const std::vector<uint8_t> &data, int32_t kind) {
    std::lock_guard lock(SoundLock());
    NeedDevice();
    if (!S().present) return -1;
    const int32_t i = AllocateSample(kind);
    RSoundSample &smp = S().samples[size_t(i)];
    // A copy of its own, shared with the sample when it streams, so the caller's vector may go
    // away.
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data);
    std::unique_ptr<CDecoder> d = OpenDecoder(bytes);
    bool ok = d != nullptr;
    if (ok) {
        // Music and sequenced pieces stream; other sounds are decoded now, so that starting one
        // in a step costs no decoding.
        if (smp.kind == SoundBackground || d->IsSequenced()) {
            smp.streamed = true;
            smp.bytes = bytes;
        } else {
            // The decoded length counts the values of all channels: 88200 values in stereo are
            // 44100 frames.
            std::vector<int16_t> pcm;
            ok = DecodeWhole(*d, pcm) && CreateClip(smp.clip, pcm.data(), pcm.size() / size_t(d->channels),
                                                    d->channels, d->rate, smp.kind == Sound3D);
        }
    }
    if (!ok) {
        FreeSample(i);
        return -1;
    }
    return i;
}

// Tries the file as an ordinary sample first and falls back to the multimedia player, which reads
// the file when it is played.
int32_t LoadSampleFromFile(const std::string &path, int32_t kind) {
    std::lock_guard lock(SoundLock());
    if (!FileExists(path)) return -1;
    NeedDevice();
    const int32_t i = AllocateSample(kind);
    RSoundSample &smp = S().samples[size_t(i)];
    // Tests the stored kind and not the argument, since AllocateSample turns it into multimedia
    // when there is no device.
    if (smp.kind != SoundMultimedia) {
        std::vector<uint8_t> data;
        ReadWholeFile(path, data);
        // This entry served to settle the kind; LoadSampleFromMemory allocates its own.
        FreeSample(i);
        const int32_t j = LoadSampleFromMemory(data, kind);
        if (j >= 0) return j;
        // The music service cannot take it: the multimedia player plays the file.
        const int32_t k = AllocateSample(SoundMultimedia);
        S().samples[size_t(k)].kind = SoundMultimedia;
        S().samples[size_t(k)].file_name = path;
        return k;
    }
    smp.file_name = path;
    return i;
}

// Order matters: voices are released before the clip and the effect slots they use are destroyed.
// The entry stays in the table as free, and its index may be given out again.
void FreeSample(int32_t sample) {
    std::lock_guard lock(SoundLock());
    if (!ValidSample(sample)) return;
    StopSample(sample);
    RSoundSample &smp = S().samples[size_t(sample)];
    StopVoicesOf(sample);
    if (S().media.sample == sample) {
        ReleaseVoice(S().media);
        S().media_file.clear();
    }
    DestroyClip(smp.clip);
    for (RSampleEffect &e : smp.effects)
        DestroyEffectSlot(e.slot);
    smp = RSoundSample();
}

// Each call takes another voice, so a normal or 3D sound can overlap itself.
void PlaySample(int32_t sample, bool loop) {
    std::lock_guard lock(SoundLock());
    if (!ValidSample(sample)) return;
    SoundSystem &s = S();
    RSoundSample &smp = s.samples[size_t(sample)];
    if (smp.kind == SoundMultimedia) {
        PlayMedia(sample, loop);
        return;
    }
    if (!s.present) return;
    // One background music at a time: a new one replaces whatever plays.
    if (smp.kind == SoundBackground)
        for (auto &v : s.voices)
            if (v->active && v->sample >= 0 && ValidSample(v->sample) &&
                s.samples[size_t(v->sample)].kind == SoundBackground)
                ReleaseVoice(*v);
    Voice *v = TakeVoice(smp.kind == Sound3D);
    if (!v) return;
    v->sample = sample;
    v->loop = loop;
    v->serial = s.next_serial++;
    // A sequenced piece of any kind streams and so ranks as music, looping or not.
    v->priority = smp.kind == SoundBackground || smp.streamed ? PriorityMusic
                  : loop                                      ? PriorityLooping
                                                              : PriorityOneShot;
    v->active = true;
    // Levels, effects and placement are set before the sound starts, so that none of it is heard
    // with the voice's former settings.
    ApplyAll(smp, *v);
    if (smp.streamed) {
        if (!StartStream(*v, smp)) ReleaseVoice(*v);
    } else {
        v->av.PlayClip(smp.clip, loop);
    }
}

void StopSample(int32_t sample) {
    std::lock_guard lock(SoundLock());
    if (!ValidSample(sample)) return;
    SoundSystem &s = S();
    const RSoundSample &smp = s.samples[size_t(sample)];
    if (smp.kind == SoundMultimedia) {
        if (!s.media_file.empty() && s.media_file == smp.file_name) ReleaseVoice(s.media);
        return;
    }
    StopVoicesOf(sample);
}

bool SampleIsPlaying(int32_t sample) {
    std::lock_guard lock(SoundLock());
    if (!ValidSample(sample)) return false;
    SoundSystem &s = S();
    const RSoundSample &smp = s.samples[size_t(sample)];
    if (smp.kind == SoundMultimedia)
        return !s.media_file.empty() && s.media_file == smp.file_name && s.media.active &&
               !VoiceFinished(s.media);
    for (auto &v : s.voices)
        if (v->active && v->sample == sample && !VoiceFinished(*v)) return true;
    return false;
}

void StopAllSamples() {
    std::lock_guard lock(SoundLock());
    for (size_t i = 0; i < S().samples.size(); ++i)
        StopSample(int32_t(i));
}

void SetSampleVolume(int32_t sample, double volume, int32_t milliseconds) {
    std::lock_guard lock(SoundLock());
    if (!ValidSample(sample)) return;
    RSoundSample &smp = S().samples[size_t(sample)];
    if (smp.kind == SoundMultimedia) return;
    // Must come before the fields below are overwritten: a new fade starts where a running one
    // stands. Halfway from 0 to -9600, the new one starts at -4800.
    smp.fade_from_mb = CurrentVolumeMb(smp);
    smp.volume_mb = VolumeToMillibels(volume);
    // With 0 or less there is no fade, and CurrentVolumeMb gives the new volume at once.
    smp.fade_ms = std::max(0, milliseconds);
    smp.fade_start_us = NowUs();
    for (auto &v : S().voices)
        if (v->active && v->sample == sample) ApplyLevels(smp, *v);
}

void SetSamplePan(int32_t sample, double pan) {
    std::lock_guard lock(SoundLock());
    if (!ValidSample(sample)) return;
    RSoundSample &smp = S().samples[size_t(sample)];
    if (smp.kind == SoundMultimedia) return;
    smp.pan_mb = PanToMillibels(pan);
    for (auto &v : S().voices)
        if (v->active && v->sample == sample) ApplyLevels(smp, *v);
}

void SetGlobalVolume(double value) {
    std::lock_guard lock(SoundLock());
    SoundSystem &s = S();
    s.master_mb = GlobalVolumeToMillibels(value);
    // The top of the master range (+10 dB) is the device's full level, so that sounds at full
    // volume are not driven into clipping.
    SetMasterGain(MillibelsToGain(s.master_mb - 1000));
}

void SetBackgroundTempo(double factor) {
    std::lock_guard lock(SoundLock());
    SoundSystem &s = S();
    // Stored as well, since StartStream gives it to streams started later. The external stream is
    // left at its own tempo.
    s.tempo = LimitTempo(factor);
    for (auto &v : s.voices)
        if (v->active && v->stream) v->stream->SetTempo(s.tempo);
    if (s.media.stream) s.media.stream->SetTempo(s.tempo);
}

void SetSearchDirectory(const std::string &directory) {
    std::lock_guard lock(SoundLock());
    S().search_directory = directory;
}

void PlayExternalStream(std::unique_ptr<CDecoder> stream) {
    std::lock_guard lock(SoundLock());
    SoundSystem &s = S();
    // The old stream stops even when the new one is null or cannot play.
    ReleaseVoice(s.external);
    if (stream) NeedDevice();
    if (!s.present || !stream) return;
    if (!s.external.av.Valid() && !s.external.av.Create(false)) return;
    s.external.active = true;
    s.external.loop = false;
    s.external.stream = std::move(stream);
    FeedStream(s.external);
    s.external.av.Start();
}

void StopExternalStream() {
    std::lock_guard lock(SoundLock());
    ReleaseVoice(S().external);
}

bool ExternalStreamPlaying() {
    std::lock_guard lock(SoundLock());
    return S().external.active && !VoiceFinished(S().external);
}

// The pointer leads into the table, and allocating another sample may move it; do not keep it
// beyond the lock.
RSoundSample *GetSample(int32_t sample) {
    return ValidSample(sample) ? &S().samples[size_t(sample)] : nullptr;
}

// Volume and pan are not touched here; their setters apply them directly.
void RefreshSampleVoices(int32_t sample) {
    if (!ValidSample(sample)) return;
    const RSoundSample &smp = S().samples[size_t(sample)];
    for (auto &v : S().voices)
        if (v->active && v->sample == sample) {
            ApplyEffectSends(smp, v->av);
            if (v->av.Is3D()) v->av.Set3D(smp.placement);
        }
}

int32_t MasterVolumeMillibels() {
    return S().master_mb;
}
double MasterTempo() {
    return S().tempo;
}
// An unknown sample gives 0, the same value as full volume.
int32_t SampleVolumeMillibels(int32_t sample) {
    std::lock_guard lock(SoundLock());
    return ValidSample(sample) ? CurrentVolumeMb(S().samples[size_t(sample)]) : 0;
}
int32_t SamplePanMillibels(int32_t sample) {
    std::lock_guard lock(SoundLock());
    return ValidSample(sample) ? S().samples[size_t(sample)].pan_mb : 0;
}
int32_t SampleKind(int32_t sample) {
    std::lock_guard lock(SoundLock());
    return ValidSample(sample) ? S().samples[size_t(sample)].kind : -1;
}
int32_t SampleCount() {
    std::lock_guard lock(SoundLock());
    int32_t n = 0;
    for (const RSoundSample &s : S().samples)
        n += s.in_use;
    return n;
}
// Counts the table's voices; the multimedia player and the external stream are not included.
int32_t ActiveVoiceCount() {
    std::lock_guard lock(SoundLock());
    int32_t n = 0;
    for (auto &v : S().voices)
        n += !VoiceFinished(*v);
    return n;
}
// Counts decoded clips; the encoded bytes a streamed sample keeps are left out.
size_t PreloadedBytes() {
    std::lock_guard lock(SoundLock());
    size_t n = 0;
    for (const RSoundSample &s : S().samples)
        if (s.in_use) n += s.clip.bytes;
    return n;
}
std::string SearchDirectory() {
    std::lock_guard lock(SoundLock());
    return S().search_directory;
}

} // namespace qx
