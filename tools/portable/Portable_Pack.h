// The runtime pack of a portable game: the player and the libraries it needs, stored after the game
// data and found through a fixed-size trailer at the very end of the file. The launcher unpacks it;
// the builder writes it. Nothing here depends on the engine.
//
// File:    launcher padded to 1,600,000 bytes | game data | pack | trailer
// Pack:    entries, each: u32 path length, path, u32 mode, u64 size, u64 stored size, zlib stream
// Trailer: "QXPACK01", u64 pack offset, u64 pack size, SHA-256 of the pack (all little-endian)
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qx::portable {

constexpr char TrailerMagic[8] = {'Q', 'X', 'P', 'A', 'C', 'K', '0', '1'};
constexpr size_t TrailerSize = 8 + 8 + 8 + 32;
// Paths inside a pack are short relative names ("bin/qxrun", "lib/libSDL2-2.0.so.0").
constexpr uint32_t MaxPathLength = 255;
// No single file of a runtime comes near this; a larger size is damage.
constexpr uint64_t MaxEntrySize = uint64_t(1) << 31;

struct Sha256 {
    uint32_t h[8];
    uint8_t block[64];
    uint64_t length = 0;
    size_t fill = 0;
    Sha256();
    void Update(const void *data, size_t n);
    void Final(uint8_t out[32]);

private:
    void Compress(const uint8_t *p);
};

std::string Hex(const uint8_t *bytes, size_t n);

struct Trailer {
    uint64_t pack_offset = 0;
    uint64_t pack_size = 0;
    uint8_t sha256[32] = {};
};

void EncodeTrailer(const Trailer &t, uint8_t out[TrailerSize]);
// False when the bytes are not a trailer or do not fit a file of file_size bytes whose game data
// start at data_offset.
bool DecodeTrailer(const uint8_t in[TrailerSize], uint64_t file_size, uint64_t data_offset, Trailer &t);

// A path a pack may hold: relative, plain components, no "." or "..", not empty, short.
bool IsSafePackPath(const std::string &path);

// Appends one file to a pack being built (compressed with zlib at its default level).
void AppendEntry(std::vector<uint8_t> &pack, const std::string &path, uint32_t mode,
                 const std::vector<uint8_t> &bytes);

} // namespace qx::portable
