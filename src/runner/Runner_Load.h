// Reading a game file: the container, the main-block header, the settings block and the
// resource sections; and the writer that produces the same bytes (used by the builder).
#pragma once
#include "runner/Runner_Data.h"
#include "runner/Support_Stream.h"

#include <functional>
#include <string>

namespace qx {

constexpr size_t GameDataOffset = 1600000;
constexpr int32_t ContainerMagic = 1234321;
constexpr int32_t ContainerVersion = 600;
constexpr int32_t MainBlockMagic = 1230600;

// The start-up's messages.
inline constexpr const char *MsgCannotRead = "Error: Cannot read the file.";
inline constexpr const char *MsgNotValid = "Error: Not a valid Quillex 6 file.";
inline constexpr const char *MsgWrongVersion = "Error: Wrong version number.";
inline constexpr const char *MsgNoExtension = "Failed to initialize D3DX.";
inline constexpr const char *MsgResourceData = "Error: Error in resource data.";
inline constexpr const char *MsgCorrupted = "Failed to load the game data. File seems corrupted.";
inline constexpr const char *MsgUnexpected = "Unexpected error occured when running the game.";

// Reads the container of a whole program file (the game data from offset 1,600,000) into the
// container fields and files of g and returns the inflated main block in main_block.
// Returns the failure message, or an empty string. Damaged data throws StreamError.
std::string ReadContainer(CStream &file, GameData &g, std::unique_ptr<CStream> &main_block);

struct LoadHooks {
    // Called after the settings block, before the sections (the loading form appears here).
    std::function<void()> after_settings;
    // Called before each section with its progress and caption.
    std::function<void(int, const char *)> progress;
};

// Reads the main block into g. Returns the failure message, or an empty string.
// Damaged data throws StreamError.
std::string ReadMainBlock(CStream &main, GameData &g, const LoadHooks &hooks = {});

// The writer's side. The main block is written scrambled with a seed derived from the game id.
void WriteMainBlock(const GameData &g, CStream &out);
int32_t ScrambleSeedOf(const GameData &g);
// A whole game file: the player padded to 1,600,000 bytes, then the container.
void WriteGameFile(const GameData &g, const std::vector<uint8_t> &player, CStream &out);
// The same with a main block given as its inflated bytes.
void WriteContainer(const GameData &g, const std::vector<uint8_t> &player, const std::vector<uint8_t> &main,
                    CStream &out);

} // namespace qx
