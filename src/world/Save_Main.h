// Saved games: the live state of the running game (every live room with its instances and tiles,
// the global variables and a few game values) written to a file and read back.
#pragma once
#include <cstdint>
#include <string>

namespace qx {

class CStream;

constexpr int32_t SaveFileVersion = 540;

// Writes the game at once; the file is replaced only when the whole record was written. Reports
// its errors; false when nothing was written.
bool SaveGame(const std::string &filename);
// Reads and checks the whole file into a new state, and replaces the running game with it only
// when all of it was read. A missing file does nothing; anything else that fails is reported and
// leaves the game as it was.
void LoadGame(const std::string &filename);

// game_load: the name the load served between steps (NewRoom -300) reads.
std::string &LoadFileName();
void RequestLoadGame(const std::string &filename);
// The file of the F5 and F6 keys: "_save" + the game id + ".sav".
std::string QuickSaveFileName(int32_t game_id);

// The record on a stream.
void WriteSaveRecord(CStream &s);
enum class SaveReadResult {
    Loaded,
    OtherVersion,
    OtherGame,
    Damaged,
};
// Reads the record whole and, when it all reads, makes it the running game.
SaveReadResult ReadSaveRecord(CStream &s);

} // namespace qx
