// WAV, OGG (Vorbis, Opus), FLAC, MP3 and the other sampled formats libsndfile reads, from bytes in
// memory. The desktop's and the browser's decoders both use it.
#include "platform/Platform_Decode.h"
#include "platform/Platform_DecodeMemory.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace qx {

namespace {

// Lets libsndfile read a sound held in memory and hands its samples out as 16-bit PCM with at most
// two channels. OpenSndFileDecoder makes the decoder, whose Open must succeed before Read or
// Rewind, since both use the handle it sets. The library reaches the bytes through the callbacks
// below, which share one MemoryFile and its read position.
sf_count_t MemLength(void *u) {
    return sf_count_t(static_cast<MemoryFile *>(u)->bytes->size());
}
sf_count_t MemSeek(sf_count_t offset, int whence, void *u) {
    auto *m = static_cast<MemoryFile *>(u);
    const sf_count_t size = sf_count_t(m->bytes->size());
    sf_count_t p = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m->pos + offset : size + offset;
    // The end itself is a valid position, one past it is not, and a refused seek leaves the
    // position as it was.
    if (p < 0 || p > size) return -1;
    m->pos = p;
    return p;
}
sf_count_t MemRead(void *ptr, sf_count_t count, void *u) {
    auto *m = static_cast<MemoryFile *>(u);
    const sf_count_t size = sf_count_t(m->bytes->size());
    // A read near the end is cut short: at position 90 of 100 bytes, a request for 64 gives 10,
    // and the next gives 0.
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - m->pos));
    if (n > 0) std::memcpy(ptr, m->bytes->data() + m->pos, size_t(n));
    m->pos += n;
    return n;
}
sf_count_t MemWrite(const void *, sf_count_t, void *) {
    return 0;
}
sf_count_t MemTell(void *u) {
    return static_cast<MemoryFile *>(u)->pos;
}

class SndFileDecoder : public CDecoder {
public:
    // Also closes a file that opened but was then refused for its limits.
    ~SndFileDecoder() override {
        if (file_) sf_close(file_);
    }
    bool Open(SoundBytes bytes) {
        mem_.bytes = std::move(bytes);
        SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
        SF_INFO info{};
        // The library keeps the address of mem_ for its callbacks, so this object must not move
        // while the file is open.
        file_ = sf_open_virtual(&io, SFM_READ, &info, &mem_);
        if (!file_) return false;
        if (info.channels < 1 || info.channels > 64 || info.samplerate < 1000 || info.samplerate > 384000 ||
            info.frames < 0 || uint64_t(info.frames) * uint64_t(info.channels) > MaxDecodedSamples)
            return false;
        src_channels_ = info.channels;
        channels = std::min(info.channels, 2);
        rate = info.samplerate;
        return true;
    }
    size_t Read(int16_t *out, size_t frames) override {
        if (src_channels_ <= 2)
            return size_t(std::max<sf_count_t>(0, sf_readf_short(file_, out, sf_count_t(frames))));
        // The library delivers whole frames, so all channels are read first. With 6 channels,
        // frame 1 starts at wide_[6], and wide_[6] and wide_[7] go to out[2] and out[3].
        wide_.resize(frames * size_t(src_channels_));
        const sf_count_t n = std::max<sf_count_t>(0, sf_readf_short(file_, wide_.data(), sf_count_t(frames)));
        for (sf_count_t i = 0; i < n; ++i) {
            out[i * 2] = wide_[size_t(i) * size_t(src_channels_)];
            out[i * 2 + 1] = wide_[size_t(i) * size_t(src_channels_) + 1];
        }
        return size_t(n);
    }
    bool Rewind() override { return sf_seek(file_, 0, SEEK_SET) == 0; }

private:
    MemoryFile mem_;
    SNDFILE *file_ = nullptr;
    int src_channels_ = 0;
    std::vector<int16_t> wide_;
};

} // namespace

std::unique_ptr<CDecoder> OpenSndFileDecoder(SoundBytes bytes) {
    if (!bytes || bytes->empty()) return nullptr;
    auto d = std::make_unique<SndFileDecoder>();
    if (d->Open(std::move(bytes))) return d;
    return nullptr;
}

} // namespace qx
