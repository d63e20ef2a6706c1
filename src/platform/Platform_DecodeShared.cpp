// What sound decoding does whichever library decodes: the check that a standard MIDI file is whole,
// and decoding a sound at once. The desktop's and the browser's decoders share it.
#include "platform/Platform_Decode.h"

#include <cstring>

namespace qx {

namespace {

uint32_t BigEndian32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

} // namespace

bool LooksLikeMidi(const std::vector<uint8_t> &b) {
    if (b.size() < 14 || std::memcmp(b.data(), "MThd", 4) != 0 || BigEndian32(b.data() + 4) != 6)
        return false;
    const int format = b[8] << 8 | b[9];
    const int tracks = b[10] << 8 | b[11];
    if (format > 2 || tracks < 1) return false;
    // Every announced track chunk must lie wholly inside the file.
    size_t pos = 14;
    for (int t = 0; t < tracks; ++t) {
        if (pos + 8 > b.size() || std::memcmp(b.data() + pos, "MTrk", 4) != 0) return false;
        const uint64_t len = BigEndian32(b.data() + pos + 4);
        if (len > b.size() - pos - 8) return false;
        pos += 8 + size_t(len);
    }
    return true;
}

bool DecodeWhole(CDecoder &d, std::vector<int16_t> &pcm) {
    pcm.clear();
    constexpr size_t Chunk = 16384;
    std::vector<int16_t> buf(Chunk * size_t(d.channels));
    for (;;) {
        const size_t n = d.Read(buf.data(), Chunk);
        if (n == 0) break;
        if (pcm.size() + n * size_t(d.channels) > MaxDecodedSamples) return false;
        pcm.insert(pcm.end(), buf.begin(), buf.begin() + std::ptrdiff_t(n * size_t(d.channels)));
    }
    return !pcm.empty();
}

} // namespace qx
