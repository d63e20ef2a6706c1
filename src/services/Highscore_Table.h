// The high-score table: ten places of a name and a score kept per game in the per-user settings
// store, the table's settings, and the insertion of a new score.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qx {

constexpr int HighscorePlaces = 10;

struct HighscoreEntry {
    std::string name;
    int32_t score = 0;
    bool operator==(const HighscoreEntry &) const = default;
};
using HighscoreList = std::array<HighscoreEntry, HighscorePlaces>;

// The settings the highscore_set_ functions change; kept for the whole run.
struct HighscoreSettings {
    int32_t background = -1; // a background resource, -1 none
    bool border = true;
    int back_color = 15793151; // the window (BGR, as the game's colours)
    int new_color = 255;       // the new entry
    int other_color = 0;       // every other entry
    std::string font_name = "Times New Roman";
    int font_size = 12;
    bool bold = false, italic = false;
    std::string caption = "Top Ten Players";
    std::string nobody = "<nobody>";
    std::string escape = "press <Escape> to close";
};
HighscoreSettings &HighscoreOptions();

// A stored place (0 ... 9): the score's four bytes (little-endian) and the name's characters, every
// byte shifted by an amount mixed from its position, the place and the game id, written as two
// letters 'A' ... 'P'.
std::string EncodeHighscore(const HighscoreEntry &entry, int32_t game_id, int place);
// The entry a stored text holds; nothing when the text is not one this encoding writes.
std::optional<HighscoreEntry> DecodeHighscore(const std::string &text, int32_t game_id, int place);

// Inserts before the first place whose score is smaller than the new one, dropping place 10; the
// index (0 ... 9) of the new place, or -1 when the score enters nowhere.
int InsertHighscore(HighscoreList &list, const HighscoreEntry &entry);

// The table of the game (Game().GameId) read from the store: a missing or undecodable place reads
// as the empty-place name with score 0.
HighscoreList LoadHighscores();
// Writes the table; a write the store refuses is reported as a failed write.
void SaveHighscores(const HighscoreList &list);

} // namespace qx
