// GameData: everything a game file holds, as loaded (the player) or assembled (the builder).
#pragma once
#include "code/Script_Class.h"
#include "graphics/Background_Class.h"
#include "graphics/Font_Class.h"
#include "graphics/Sprite_Class.h"
#include "runner/Option_Main.h"
#include "services/Help_Class.h"
#include "sound/Sound_Class.h"
#include "world/Object_Class.h"
#include "world/Path_Class.h"
#include "world/Room_Class.h"
#include "world/TimeLine_Class.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace qx {

// A table of resources indexed by number; an empty slot has no object and the empty name.
template <typename T> struct ResourceList {
    std::vector<std::unique_ptr<T>> items;
    std::vector<std::string> names;

    int32_t Count() const { return int32_t(items.size()); }
    bool Exists(int32_t i) const { return i >= 0 && i < Count() && items[size_t(i)] != nullptr; }
    T *Get(int32_t i) const { return Exists(i) ? items[size_t(i)].get() : nullptr; }
    void Clear() {
        items.clear();
        names.clear();
    }
    // Empties a slot: the resource goes, and so does its name's storage, since the slot stays for
    // good (ids are never reused).
    void Remove(int32_t i) {
        items[size_t(i)].reset();
        std::string().swap(names[size_t(i)]);
    }
    int32_t Add(std::string name, std::unique_ptr<T> item) {
        items.push_back(std::move(item));
        names.push_back(std::move(name));
        return Count() - 1;
    }
};

// A file carried in the container and written beside the game when it starts.
struct EmbeddedFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

struct GameData {
    // Container
    bool remove_extracted = false;
    bool overwrite_files = false;
    int32_t extract_folder = 0; // non-zero: the temporary directory, 0: the working directory
    std::string extension_name = "D3DX8.dll";
    std::vector<uint8_t> extension_bytes;
    std::vector<EmbeddedFile> files;

    // Main-block header
    bool DebugEnabled = false;
    int32_t GameId = 0;
    std::array<uint8_t, 16> GameGuid{};
    GameSettingsBlock settings;

    ResourceList<CSound> sounds;
    ResourceList<CSprite> sprites;
    ResourceList<CBackground> backgrounds;
    ResourceList<CPath> paths;
    ResourceList<CScript> scripts;
    ResourceList<CFont> fonts;
    ResourceList<CTimeLine> timelines;
    ResourceList<CObject> objects;
    ResourceList<CRoom> rooms;
    int32_t LastInstanceId = 100000;
    int32_t LastTileId = 10000000;
    GameInformation game_info;
    std::vector<std::string> library_init_code;
    std::vector<int32_t> room_order;
};

// The game the player is running.
GameData &Game();

} // namespace qx
