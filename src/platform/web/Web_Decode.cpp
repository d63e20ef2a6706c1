// Sound decoding in the browser build: RIFF WAVE files (integer PCM of 8 to 32 bits and 32-bit
// float, any channel count) are read here. The desktop's libsndfile, FluidSynth and FFmpeg are not
// part of the web build, so other formats (OGG, MP3, MIDI, ...) do not decode: their sounds are
// "not available", as a damaged file is.
#include "platform/Platform_Decode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qx {

namespace {

uint32_t Little32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Little16(const uint8_t *p) {
    return uint16_t(p[0] | p[1] << 8);
}

enum WaveFormat : uint16_t { WavePcm = 1, WaveFloat = 3, WaveExtensible = 0xFFFE };

class WaveDecoder : public CDecoder {
public:
    bool Open(SoundBytes bytes) {
        bytes_ = std::move(bytes);
        const std::vector<uint8_t> &b = *bytes_;
        if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
            return false;
        bool have_format = false;
        size_t pos = 12;
        while (pos + 8 <= b.size()) {
            const uint32_t len = Little32(b.data() + pos + 4);
            const size_t body = pos + 8;
            const size_t avail = std::min<size_t>(len, b.size() - body);
            if (std::memcmp(b.data() + pos, "fmt ", 4) == 0 && avail >= 16) {
                format_ = Little16(b.data() + body);
                src_channels_ = Little16(b.data() + body + 2);
                rate = int(Little32(b.data() + body + 4));
                bits_ = Little16(b.data() + body + 14);
                if (format_ == WaveExtensible && avail >= 26) format_ = Little16(b.data() + body + 24);
                have_format = true;
            } else if (std::memcmp(b.data() + pos, "data", 4) == 0 && have_format) {
                data_ = body;
                // A truncated file keeps the whole frames it has.
                end_ = body + avail;
                break;
            }
            pos = body + size_t(len) + (len & 1);
        }
        if (!have_format || data_ == 0) return false;
        const bool pcm = format_ == WavePcm && (bits_ == 8 || bits_ == 16 || bits_ == 24 || bits_ == 32);
        const bool flt = format_ == WaveFloat && bits_ == 32;
        if (!(pcm || flt) || src_channels_ < 1 || src_channels_ > 64 || rate < 1000 || rate > 384000) return false;
        frame_bytes_ = size_t(src_channels_) * (bits_ / 8);
        const size_t frames = (end_ - data_) / frame_bytes_;
        if (uint64_t(frames) * src_channels_ > MaxDecodedSamples) return false;
        end_ = data_ + frames * frame_bytes_;
        channels = std::min(src_channels_, 2);
        pos_ = data_;
        return true;
    }
    size_t Read(int16_t *out, size_t frames) override {
        size_t n = 0;
        for (; n < frames && pos_ < end_; ++n, pos_ += frame_bytes_)
            for (int c = 0; c < channels; ++c) out[n * size_t(channels) + size_t(c)] = Sample(pos_ + size_t(c) * (bits_ / 8));
        return n;
    }
    bool Rewind() override {
        pos_ = data_;
        return true;
    }

private:
    int16_t Sample(size_t at) const {
        const uint8_t *p = bytes_->data() + at;
        switch (bits_) {
        case 8: return int16_t((int(p[0]) - 128) << 8);
        case 16: return int16_t(Little16(p));
        case 24: return int16_t(p[1] | p[2] << 8);
        default:
            if (format_ == WaveFloat) {
                float f;
                std::memcpy(&f, p, 4);
                if (!(f == f)) return 0;
                return int16_t(std::lround(std::clamp(f, -1.0f, 1.0f) * 32767.0f));
            }
            return int16_t(Little32(p) >> 16);
        }
    }
    SoundBytes bytes_;
    uint16_t format_ = 0;
    int src_channels_ = 0;
    int bits_ = 0;
    size_t frame_bytes_ = 0, data_ = 0, end_ = 0, pos_ = 0;
};

} // namespace

const char *SoundFontPath() {
    return "";
}

std::unique_ptr<CDecoder> OpenDecoderWithoutMedia(SoundBytes bytes) {
    if (!bytes || bytes->empty()) return nullptr;
    auto d = std::make_unique<WaveDecoder>();
    if (d->Open(std::move(bytes))) return d;
    return nullptr;
}

std::unique_ptr<CDecoder> OpenDecoder(SoundBytes bytes) {
    return OpenDecoderWithoutMedia(std::move(bytes));
}

bool OpenPcmResampler(AVCodecContext *, SwrContext **out, int &, int &) {
    if (out) *out = nullptr;
    return false;
}

} // namespace qx
