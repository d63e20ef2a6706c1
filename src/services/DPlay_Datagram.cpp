// Encoding and decoding of the players' datagram.
#include "services/DPlay_Datagram.h"

#include <cstring>

namespace qx {

namespace {

// Shifting puts the low byte first on a machine of either byte order: 0x01020304 goes out as 04 03
// 02 01, which GetU32 puts back together.
void PutU32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

std::vector<uint8_t> EncodeDatagram(DatagramKind kind, int32_t id, const RValue &value) {
    std::vector<uint8_t> out;
    // The cut happens before the length is written, so length and bytes agree. A 40000-byte string
    // goes out as length 32000, which DecodeDatagram still accepts.
    const size_t n = value.IsString() ? std::min(value.str.size(), MaxDatagramString) : 0;
    out.reserve(6 + (value.IsString() ? 4 + n : 8));
    out.push_back(uint8_t(kind));
    PutU32(out, uint32_t(id));
    out.push_back(value.IsString() ? 1 : 0);
    if (value.IsString()) {
        PutU32(out, uint32_t(n));
        out.insert(out.end(), value.str.data(), value.str.data() + n);
    } else {
        // The double travels as its bit pattern, low half first, so it comes back bit for bit.
        uint64_t bits;
        std::memcpy(&bits, &value.real, 8);
        PutU32(out, uint32_t(bits));
        PutU32(out, uint32_t(bits >> 32));
    }
    return out;
}

std::optional<RDatagram> DecodeDatagram(const uint8_t *data, size_t size) {
    // Kind, id and marker take 6 bytes; with fewer, the fixed offsets below would read past the
    // end.
    if (size < 6 || size > ReceiveBufferSize) return std::nullopt;
    RDatagram d;
    if (data[0] > uint8_t(DatagramKind::Message)) return std::nullopt;
    d.kind = DatagramKind(data[0]);
    d.id = int32_t(GetU32(data + 1));
    const uint8_t is_string = data[5];
    const uint8_t *p = data + 6;
    const size_t rest = size - 6;
    if (is_string == 1) {
        if (rest < 4) return std::nullopt;
        const uint32_t n = GetU32(p);
        // The test for rest < 4 comes first, so rest - 4 cannot wrap. A 3-byte string gives size
        // 13, rest 7 and n 3.
        if (n > MaxDatagramString || n != rest - 4) return std::nullopt;
        d.value = RValue(std::string_view(reinterpret_cast<const char *>(p + 4), n));
    } else if (is_string == 0) {
        if (rest != 8) return std::nullopt;
        const uint64_t bits = uint64_t(GetU32(p)) | uint64_t(GetU32(p + 4)) << 32;
        double r;
        std::memcpy(&r, &bits, 8);
        d.value = RValue(r);
    } else {
        return std::nullopt;
    }
    return d;
}

} // namespace qx
