// Readable names in project files: event keys, key codes, mouse and other event numbers.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qx {

struct EventKey {
    int type = 0;
    int32_t number = 0;
};

// Parses an event key such as "create", "alarm3", "step_end", "collision:obj_wall", "keyboard:left",
// "mouse:left_press", "other:user2" or "TYPE:NUMBER". find_object gives an object's index by name
// (-1 when there is none). On failure returns nothing and sets error.
std::optional<EventKey> ParseEventKey(const std::string &key,
                                      const std::function<int32_t(const std::string &)> &find_object,
                                      std::string &error);

// The key of an event; object_name gives the name to write for an object index (empty: write the number).
std::string FormatEventKey(int type, int32_t number, const std::function<std::string(int32_t)> &object_name);

} // namespace qx
