// Fuzzes the game-data reader: the container (behind the player area) and the main block.
// Any input must end in a load or a failure, never a crash, a hang or a huge allocation.
#include "runner/Runner_Load.h"
#include "world/Event_Action.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace qx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    ResolveActionFunctionsOnLoad = false;
    const bool as_container = data[0] & 1;
    ++data;
    --size;
    try {
        GameData g;
        if (as_container) {
            static std::vector<uint8_t> file;
            file.assign(GameDataOffset, 0);
            file.insert(file.end(), data, data + size);
            CStream s(std::move(file));
            std::unique_ptr<CStream> main;
            if (ReadContainer(s, g, main).empty()) ReadMainBlock(*main, g);
            file = std::move(s.Bytes());
        } else {
            CStream main(std::vector<uint8_t>(data, data + size));
            ReadMainBlock(main, g);
        }
    } catch (const StreamError &) {
    }
    return 0;
}
