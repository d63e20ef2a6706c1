// The datagram players exchange, one per message or shared-data write: kind (1 byte), id (4),
// value-is-string (1), then a real (8) or a string (4-byte length, at most 32000, and its bytes);
// little-endian.
#pragma once
#include "code/Code_Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qx {

enum class DatagramKind : uint8_t { SharedData = 0, Message = 1 };

// The longest string a datagram carries; longer ones are cut.
constexpr size_t MaxDatagramString = 32000;
// The largest datagram a player accepts: the size of its receive buffer.
constexpr size_t ReceiveBufferSize = 33000;

struct RDatagram {
    DatagramKind kind = DatagramKind::Message;
    int32_t id = 0; // message id, or shared-data index
    RValue value;
};

std::vector<uint8_t> EncodeDatagram(DatagramKind kind, int32_t id, const RValue &value);
// The datagram, or nothing when the bytes are not exactly one well-formed datagram of at most
// ReceiveBufferSize bytes: an unknown kind or value marker, a string length above 32000 or running
// past the end, or bytes left over.
std::optional<RDatagram> DecodeDatagram(const uint8_t *data, size_t size);

} // namespace qx
