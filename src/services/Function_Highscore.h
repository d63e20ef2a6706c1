// What the high-score functions share with the actions: showing the table for a score, and where
// draw_highscore puts a place.
#pragma once
#include <cstdint>

namespace qx {

// Inserts the score with an empty name, shows the table with the name typed in place, and stores the
// typed name; the index of the new place, or -1 when the score entered nowhere.
int ShowHighscore(int32_t score);

// Where draw_highscore draws place 0 ... 9 of the rectangle: the row's top, the name's left and the
// score's left for a score text score_width wide.
struct HighscoreRow {
    int64_t y = 0, name_x = 0, score_x = 0;
};
HighscoreRow HighscoreRowAt(double x1, double y1, double x2, double y2, int place, int64_t score_width);

} // namespace qx
