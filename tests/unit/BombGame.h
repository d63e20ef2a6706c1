// A damaged game file that is small on disk but whose main block inflates to a huge size: a good
// header and settings block followed by zeros where the resource sections belong.
#pragma once
#include "runner/Runner_Load.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace qx::test {

// The player followed by a container whose main block is the header and settings of an empty game
// and then `zeros` zero bytes (whole megabytes; the scrambler leaves zeros as they are). The zeros
// are never held.
inline std::vector<uint8_t> BombGameFile(const std::vector<uint8_t> &player, size_t zeros) {
    GameData g;
    CStream main;
    WriteMainBlock(g, main);
    const std::vector<uint8_t> &m = main.Bytes();
    auto int_at = [&m](size_t at) {
        return int32_t(uint32_t(m[at]) | uint32_t(m[at + 1]) << 8 | uint32_t(m[at + 2]) << 16 |
                       uint32_t(m[at + 3]) << 24);
    };
    // Magic, the two filler counts and their filler, seed and three more integers: the plain part.
    const size_t plain = size_t(4 * (3 + int_at(4) + 2 + int_at(8) + 1));
    CStream settings;
    g.settings.Save(settings);
    // Two integers, magic, version, debug flag, game id and the 16-byte guid, then the settings.
    const size_t keep = plain + 40 + settings.Size();

    std::vector<uint8_t> packed;
    z_stream zs{};
    if (deflateInit(&zs, 6) != Z_OK) throw std::runtime_error("deflateInit");
    std::vector<uint8_t> out(1 << 16), chunk(1 << 20, 0);
    auto pump = [&](const uint8_t *src, size_t n, int flush) {
        zs.next_in = const_cast<uint8_t *>(src);
        zs.avail_in = uInt(n);
        do {
            zs.next_out = out.data();
            zs.avail_out = uInt(out.size());
            deflate(&zs, flush);
            packed.insert(packed.end(), out.data(), out.data() + (out.size() - zs.avail_out));
        } while (zs.avail_out == 0);
    };
    // After a full flush the compressor keeps nothing of what came before, so every megabyte of
    // zeros compresses to the same bytes: made once, repeated, and the checksum set for the whole.
    pump(m.data(), keep, Z_FULL_FLUSH);
    const size_t segment_start = packed.size();
    pump(chunk.data(), chunk.size(), Z_FULL_FLUSH);
    const std::vector<uint8_t> segment(packed.begin() + long(segment_start), packed.end());
    uLong adler = adler32(1, m.data(), uInt(keep));
    adler = adler32(adler, chunk.data(), uInt(chunk.size()));
    for (size_t done = chunk.size(); done + chunk.size() <= zeros; done += chunk.size()) {
        packed.insert(packed.end(), segment.begin(), segment.end());
        adler = adler32(adler, chunk.data(), uInt(chunk.size()));
    }
    pump(nullptr, 0, Z_FINISH);
    for (int i = 0; i < 4; ++i)
        packed[packed.size() - 4 + size_t(i)] = uint8_t(adler >> (24 - 8 * i));
    deflateEnd(&zs);

    // The container with an empty main block, whose block is then replaced by the bomb.
    CStream file;
    WriteContainer(g, player, {}, file);
    const size_t empty_block = 4 + DeflateBlock(nullptr, 0).size();
    std::vector<uint8_t> bytes = std::move(file.Bytes());
    bytes.resize(bytes.size() - empty_block);
    CStream tail;
    tail.WriteInt(int32_t(packed.size()));
    tail.WriteBytes(packed.data(), packed.size());
    bytes.insert(bytes.end(), tail.Bytes().begin(), tail.Bytes().end());
    return bytes;
}

} // namespace qx::test
