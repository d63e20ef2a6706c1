// The file tables of game code: 32 binary file slots, 32 text file slots, the single text file and
// the directory search.
#pragma once
#include "services/File_Text.h"

#include <array>
#include <string>
#include <vector>

namespace qx {

constexpr int FileSlotCount = 32;

struct RBinaryFile {
    bool in_use = false;
    int fd = -1; // -1 after a failed open: the slot is taken but every operation fails
    std::string path;
};

struct FileTables {
    std::array<RBinaryFile, FileSlotCount + 1> binary; // index 0 unused
    std::array<CTextFile, FileSlotCount + 1> text;     // index 0 unused
    CTextFile single;
    bool searching = false;
    std::vector<std::string> found;
    size_t next_found = 0;
};
FileTables &Files();
// Closes every file and ends the search (game end, tests).
void CloseAllFiles();

} // namespace qx
