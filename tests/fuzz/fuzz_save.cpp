// Fuzzes the saved-game reader: any bytes end in one of its results (a loaded game or a message),
// never a crash, a hang or a huge allocation.
#include "code/Code_Error.h"
#include "platform/Platform_Dialog.h"
#include "runner/Runner_Data.h"
#include "runner/Support_Stream.h"
#include "world/Room_Main.h"
#include "world/Save_Main.h"

#include <cstddef>
#include <cstdint>

using namespace qx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = [] {
        SetNonInteractive(true);
        ErrorOptions() = ErrorSettings{false, false, false};
        GameData &g = Game();
        g.GameId = 5; // the game of the seed corpus
        g.objects.Add("obj", std::make_unique<CObject>());
        g.rooms.Add("r", std::make_unique<CRoom>());
        g.room_order = {0};
        return true;
    }();
    (void)ready;
    CStream s(std::vector<uint8_t>(data, data + size));
    ReadSaveRecord(s);
    return 0;
}
