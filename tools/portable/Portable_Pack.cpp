// The runtime pack of a portable game: hashing, the trailer, writing and unpacking entries.
#include "Portable_Pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

namespace qx::portable {

namespace {

// Hashes bytes with SHA-256 and turns pack entries and the trailer into bytes; for the trailer it
// also does the reverse. A pack grows in memory, entry by entry, through AppendEntry, and
// EncodeTrailer writes the record of its offset, size and hash. On reading, DecodeTrailer compares
// that record with the real file size before the pack is unpacked, and IsSafePackPath judges each
// entry's name. A Sha256 object carries its state from one Update to the next and serves a single
// message, which Final ends.
constexpr uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie between 1 and 31: 0 would shift left by 32, which is undefined for a 32-bit value.
uint32_t Rotr(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// Shifting gives little-endian bytes on any host: 0x0102 is stored as 02 01 and six zeros.
void Put64(uint8_t *p, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
uint64_t Get64(const uint8_t *p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}
void Put32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void Put64(std::vector<uint8_t> &out, uint64_t v) {
    uint8_t b[8];
    Put64(b, v);
    out.insert(out.end(), b, b + 8);
}

} // namespace

Sha256::Sha256()
    : h{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19},
      block{} {}

// p must point at 64 readable bytes. Words are read big-endian, as SHA-256 demands, unlike the
// little-endian numbers of the pack.
void Sha256::Compress(const uint8_t *p) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 |
               p[4 * i + 3];
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 =
            hh + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
        const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // Shifted from hh upwards, so that each variable takes its neighbour's old value; t1 and
        // t2 had to be computed before this.
        hh = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
}

void Sha256::Update(const void *data, size_t n) {
    const auto *p = static_cast<const uint8_t *>(data);
    length += n;
    while (n > 0) {
        // fill is below 64 here, so take is at least 1. Given 100 bytes, a new object compresses
        // 64 and keeps 36 in block for the next call.
        const size_t take = std::min(n, sizeof block - fill);
        std::memcpy(block + fill, p, take);
        fill += take, p += take, n -= take;
        if (fill == sizeof block) {
            Compress(block);
            fill = 0;
        }
    }
}

void Sha256::Final(uint8_t out[32]) {
    // Taken first, because the padding below also goes through Update and raises length.
    const uint64_t bits = length * 8;
    const uint8_t one = 0x80, zero = 0;
    Update(&one, 1);
    // Leaves exactly 8 bytes of the block for the length. A 3-byte message has fill 4 after the
    // 0x80 and gets 52 zeros; a 60-byte one has fill 61, so 3 zeros finish that block and 56 more
    // go into the next.
    while (fill != 56)
        Update(&zero, 1);
    uint8_t len[8];
    for (int i = 0; i < 8; ++i)
        len[i] = uint8_t(bits >> (56 - 8 * i));
    Update(len, 8);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            out[4 * i + j] = uint8_t(h[i] >> (24 - 8 * j));
}

std::string Hex(const uint8_t *bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

void EncodeTrailer(const Trailer &t, uint8_t out[TrailerSize]) {
    std::memcpy(out, TrailerMagic, 8);
    Put64(out + 8, t.pack_offset);
    Put64(out + 16, t.pack_size);
    std::memcpy(out + 24, t.sha256, 32);
}

// t is already overwritten when a range check fails, so its values count only after a true result.
bool DecodeTrailer(const uint8_t in[TrailerSize], uint64_t file_size, uint64_t data_offset, Trailer &t) {
    if (std::memcmp(in, TrailerMagic, 8) != 0) return false;
    t.pack_offset = Get64(in + 8);
    t.pack_size = Get64(in + 16);
    std::memcpy(t.sha256, in + 24, 32);
    // In a file of 2,000,056 bytes, a pack at offset 1,900,000 must have size 100,000, which ends
    // it right where the trailer starts.
    return file_size >= TrailerSize && t.pack_offset > data_offset && t.pack_offset <= file_size &&
           t.pack_size == file_size - TrailerSize - t.pack_offset;
}

bool IsSafePackPath(const std::string &path) {
    if (path.empty() || path.size() > MaxPathLength || path.front() == '/' || path.back() == '/')
        return false;
    size_t start = 0;
    for (;;) {
        const size_t end = path.find('/', start);
        const std::string part = path.substr(start, end == std::string::npos ? end : end - start);
        // The empty part catches "a//b". A zero byte is refused because the launcher opens files
        // through c_str(), which would cut the name there.
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string::npos) return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

void AppendEntry(std::vector<uint8_t> &pack, const std::string &path, uint32_t mode,
                 const std::vector<uint8_t> &bytes) {
    uLongf stored = compressBound(uLong(bytes.size()));
    std::vector<uint8_t> z(stored);
    // stored goes in as the buffer's capacity and comes back as the real length. Nothing has been
    // appended yet, so a throw here leaves pack as it was.
    if (compress2(z.data(), &stored, bytes.data(), uLong(bytes.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::bad_alloc();
    Put32(pack, uint32_t(path.size()));
    pack.insert(pack.end(), path.begin(), path.end());
    Put32(pack, mode);
    Put64(pack, bytes.size());
    Put64(pack, stored);
    pack.insert(pack.end(), z.begin(), z.begin() + std::ptrdiff_t(stored));
}

} // namespace qx::portable
