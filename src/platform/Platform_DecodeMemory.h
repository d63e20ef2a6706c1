// A sound file's bytes in memory with a read position, as the decoding libraries' read callbacks see it.
#pragma once
#include "platform/Platform_Decode.h"

namespace qx {

struct MemoryFile {
    SoundBytes bytes;
    int64_t pos = 0;
};

} // namespace qx
