// Fuzzes the players' datagram as it arrives: the decoder, then the queue and the shared data of a
// player that receives it. Any input must be taken or dropped without a crash, and the queue and
// the shared data never grow past their limits.
#include "services/DPlay_Datagram.h"
#include "services/DPlay_Main.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace qx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static CMultiplayer player;
    if (std::optional<RDatagram> d = DecodeDatagram(data, size)) {
        const std::vector<uint8_t> again = EncodeDatagram(d->kind, d->id, d->value);
        if (again.size() != size) std::abort(); // a decoded datagram is exactly its bytes
    }
    player.Deliver(7, data, size);
    if (player.QueuedCount() > MaxQueuedMessages || player.SharedDataSize() > size_t(MaxSharedDataIndex) + 1)
        std::abort();
    // Take a message now and then, so that the queue also compacts.
    if (size & 1) player.MessageReceive(RValue(0.0));
    return 0;
}
