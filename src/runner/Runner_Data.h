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
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qx {

// A table of resources indexed by number. Numbers are handed out in order and never reused, so a
// long-running game that makes and deletes resources leaves ever more numbers empty behind it; the
// table holds storage for the live resources only. Numbers up to the last contiguous one (the game
// file's resources and those made before anything was deleted) sit in a vector, so looking them up
// is an index; numbers made after a deletion sit in an ordered map, and empties at the vector's end
// are trimmed away. An empty number has no object and the empty name.
template <typename T> class ResourceList {
  public:
    // The number the next Add hands out: one past the highest number ever handed out.
    int32_t Count() const { return count_; }
    bool Exists(int32_t i) const { return Get(i) != nullptr; }
    T *Get(int32_t i) const {
        if (uint32_t(i) < dense_.size()) return dense_[size_t(i)].item.get();
        if (sparse_.empty()) return nullptr;
        const auto it = sparse_.find(i);
        return it == sparse_.end() ? nullptr : it->second.item.get();
    }
    // Numbers below this are held in the vector; a table kept elsewhere by number can do the same.
    int32_t Contiguous() const { return int32_t(dense_.size()); }
    // The name of a live resource; the empty name for an empty or unknown number.
    const std::string &Name(int32_t i) const {
        static const std::string none;
        const Slot *s = SlotAt(i);
        return s && s->item ? s->name : none;
    }
    // The lowest live number of that name, or -1.
    int32_t Find(const std::string &name) const {
        for (size_t i = 0; i < dense_.size(); ++i)
            if (dense_[i].item && dense_[i].name == name) return int32_t(i);
        for (const auto &[i, slot] : sparse_)
            if (slot.name == name) return i;
        return -1;
    }
    // Calls fn(number, resource) for each live resource in number order.
    template <typename Fn> void ForEach(Fn fn) const {
        for (size_t i = 0; i < dense_.size(); ++i)
            if (dense_[i].item) fn(int32_t(i), *dense_[i].item);
        for (const auto &[i, slot] : sparse_)
            fn(i, *slot.item);
    }

    // Hands out the next number for a resource (an empty number when item is null).
    int32_t Add(std::string name, std::unique_ptr<T> item) {
        const int32_t i = count_++;
        if (!item) name.clear();
        if (appending_ && size_t(i) == dense_.size())
            dense_.push_back(Slot{std::move(item), std::move(name)});
        else if (item)
            sparse_.emplace(i, Slot{std::move(item), std::move(name)});
        return i;
    }
    // Puts a resource at a number already handed out (0 <= i < Count()): a live one is replaced and
    // keeps its name, an empty one comes back with the empty name. A null item empties the number.
    void Set(int32_t i, std::unique_ptr<T> item) {
        if (i < 0 || i >= count_) return;
        if (!item) {
            Remove(i);
            return;
        }
        if (Slot *s = SlotAt(i))
            s->item = std::move(item);
        else
            sparse_.emplace(i, Slot{std::move(item), std::string()});
    }
    // Renames a live resource.
    void SetName(int32_t i, std::string name) {
        if (Slot *s = SlotAt(i); s && s->item) s->name = std::move(name);
    }
    // Empties a number for good and hands its resource to the caller.
    std::unique_ptr<T> Take(int32_t i) {
        std::unique_ptr<T> item;
        if (uint32_t(i) < dense_.size()) {
            item = std::move(dense_[size_t(i)].item);
            std::string().swap(dense_[size_t(i)].name);
            // Numbers made from now on would leave gaps in the vector: they go to the map.
            appending_ = false;
            TrimDense();
        } else if (auto it = sparse_.find(i); it != sparse_.end()) {
            item = std::move(it->second.item);
            sparse_.erase(it);
        }
        return item;
    }
    void Remove(int32_t i) { Take(i); }
    // Takes back the number handed out last (a resource that could not be made): the next Add hands
    // it out again.
    void RemoveLast() {
        if (count_ == 0) return;
        const int32_t i = --count_;
        if (size_t(i) + 1 == dense_.size()) {
            dense_.pop_back();
            TrimDense();
        } else {
            sparse_.erase(i);
        }
    }
    void Clear() {
        dense_.clear();
        dense_.shrink_to_fit();
        sparse_.clear();
        count_ = 0;
        appending_ = true;
    }

  private:
    struct Slot {
        std::unique_ptr<T> item;
        std::string name;
    };
    Slot *SlotAt(int32_t i) {
        if (uint32_t(i) < dense_.size()) return &dense_[size_t(i)];
        const auto it = sparse_.find(i);
        return it == sparse_.end() ? nullptr : &it->second;
    }
    const Slot *SlotAt(int32_t i) const { return const_cast<ResourceList *>(this)->SlotAt(i); }
    void TrimDense() {
        while (!dense_.empty() && !dense_.back().item)
            dense_.pop_back();
    }

    std::vector<Slot> dense_;       // numbers 0 .. dense_.size() - 1
    std::map<int32_t, Slot> sparse_; // live numbers from dense_.size() to count_ - 1
    int32_t count_ = 0;
    bool appending_ = true; // nothing deleted since the last Clear: new numbers extend the vector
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
