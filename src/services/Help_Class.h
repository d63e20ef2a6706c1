// The game information record: the help text (RTF) and how its window is shown.
#pragma once
#include <cstdint>
#include <string>

namespace qx {

class CStream;

struct GameInformation {
    int32_t background_color = 0xFFFFFF;
    bool in_game_window = false;
    std::string caption = "Game Information";
    int32_t left = -1, top = -1, width = 600, height = 400;
    bool show_border = true;
    bool sizeable = true;
    bool stay_on_top = false;
    bool pause_game = true;
    std::string text; // rich text format
    bool operator==(const GameInformation &) const = default;

    bool LoadFromStream(CStream &s);
    void SaveToStream(CStream &s) const;
};

} // namespace qx
