// TScoreForm: the high-score table window. The form is composed into a picture with our own text
// code and shown modally; the new entry's name is typed in place. Runs without a player answer it
// at once.
#pragma once
#include "graphics/Bitmap_Class.h"
#include "platform/Platform_Font.h"
#include "services/Dialog_TextField.h"
#include "services/Highscore_Table.h"

#include <memory>
#include <string>

namespace qx {

constexpr int ScoreFormWidth = 360;
constexpr int ScoreFormHeight = 400;

// A label of the form: its columns [left, right) and rows [top, top + height).
struct ScoreLabel {
    int left = 0, right = 0, top = 0, height = 0;
};
enum class ScoreColumn { Rank, Name, Score };
// The label of a column for place 0 ... 9.
ScoreLabel ScoreLabelAt(ScoreColumn column, int place);

class TScoreForm {
public:
    // new_place: the index of the entry being named, -1 when none.
    TScoreForm(HighscoreList list, int new_place);
    ~TScoreForm();
    // The form as it looks with the new entry's name typed so far.
    CBitmap32 Compose(const TextField &new_name) const;
    // Shows the form modally until Enter or Escape and returns the name typed for the new entry
    // (empty when none was typed). Non-interactive runs write the table to standard error and close
    // at once; a replay types from the recorded input first.
    std::string Run();

private:
    void WriteToStderr() const;
    std::string Replay();

    HighscoreList list_;
    int new_place_;
    std::unique_ptr<FontFace> font_;
};

// Shows the table with the new place (or -1) and clears the keyboard and mouse state afterwards;
// the name typed for the new place.
std::string ShowHighscoreTable(const HighscoreList &list, int new_place);

} // namespace qx
