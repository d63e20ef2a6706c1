// Decoding stored sound files into 16-bit PCM: libsndfile for WAV, OGG, FLAC and MP3, FluidSynth
// with the General MIDI sound font for MIDI, and the FFmpeg libraries for anything else. A decoder
// reads in chunks, so long music streams without being decoded whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct AVCodecContext;
struct SwrContext;

namespace qx {

using SoundBytes = std::shared_ptr<const std::vector<uint8_t>>;

class CDecoder {
public:
    virtual ~CDecoder() = default;
    int channels = 0; // 1 or 2: wider material keeps its first two channels
    int rate = 0;
    // Fills up to frames interleaved frames; returns the number read, 0 at the end.
    virtual size_t Read(int16_t *out, size_t frames) = 0;
    // Back to the start; false when the source cannot rewind.
    virtual bool Rewind() = 0;
    // Playback speed of a sequenced piece (MIDI); sampled sound ignores it.
    virtual void SetTempo(double) {}
    virtual bool IsSequenced() const { return false; }
};

// The most samples (frames × channels) a sound may decode to: a file that claims more is refused
// before anything is allocated for it.
constexpr size_t MaxDecodedSamples = size_t(1) << 27;

// A decoder for the bytes, trying MIDI, libsndfile and FFmpeg in turn; none when nothing decodes.
std::unique_ptr<CDecoder> OpenDecoder(SoundBytes bytes);
// The same without FFmpeg: MIDI and libsndfile only.
std::unique_ptr<CDecoder> OpenDecoderWithoutMedia(SoundBytes bytes);
// libsndfile alone (WAV, OGG, FLAC, MP3, ...); none when it does not read the bytes.
std::unique_ptr<CDecoder> OpenSndFileDecoder(SoundBytes bytes);
// Decodes everything; false when the decoder fails or the sound exceeds MaxDecodedSamples.
bool DecodeWhole(CDecoder &d, std::vector<int16_t> &pcm);
// A standard MIDI file with a sound header and whole track chunks.
bool LooksLikeMidi(const std::vector<uint8_t> &bytes);
// A resampler from the opened FFmpeg audio codec's samples to interleaved 16-bit PCM at its own
// rate, keeping at most two channels; sets channels and rate. False (nothing to free but *out) for
// a rate outside 1,000 ... 384,000 Hz, no channels, or a resampler that cannot be made.
bool OpenPcmResampler(AVCodecContext *codec, SwrContext **out, int &channels, int &rate);
// The General MIDI sound font used for MIDI (beside the engine, else the system's), or the empty string.
const char *SoundFontPath();

} // namespace qx
