// Built-in functions of the high-score table: its settings, showing it, adding and reading places,
// and drawing the table with the current text settings.
#include "services/Function_Highscore.h"
#include "code/Code_Function.h"
#include "code/Code_Variable.h"
#include "code/Function_Args.h"
#include "code/Variable_BuiltIn.h"
#include "graphics/Graphics_Text.h"
#include "services/Dialog_Highscore.h"
#include "services/Dialog_Message.h"

#include <string>

namespace qx {

// Lets game code set up, show, change, read and draw the high-score table. The settings functions
// write into the object HighscoreOptions() refers to, so a setting stays until something
// overwrites it. The functions that work on places load the list with LoadHighscores, and those
// that change it hand their copy to SaveHighscores. Places given by the game count from 1 and
// become list indices through Place, while draw_highscore runs over the indices and takes each
// row's position from HighscoreRowAt.
HighscoreRow HighscoreRowAt(double x1, double y1, double x2, double y2, int place, int64_t score_width) {
    HighscoreRow r;
    const int64_t left = RoundToInt64(x1);
    // The row height is rounded before it is multiplied, so the rows are evenly spaced and a rest
    // can stay below the last one: y1 = 0 and y2 = 104 give a height of 10, and place 9 starts at
    // 90.
    r.y = RoundToInt64(y1) + RoundToInt64((y2 - y1) / 10.0) * place;
    r.name_x = left;
    // Right-aligns the score: with x1 = 10, x2 = 210 and a text 30 wide it starts at 10 + 200 - 30
    // = 180 and so ends at 210.
    r.score_x = left + RoundToInt64(x2 - x1) - score_width;
    return r;
}

int ShowHighscore(int32_t score) {
    HighscoreList list = LoadHighscores();
    const int place = InsertHighscore(list, {"", score});
    const std::string name = ShowHighscoreTable(list, place);
    // The table is shown even when the score entered nowhere, but then there is no name to store.
    // The test must stay ahead of the cast below, which would turn -1 into a huge index.
    if (place < 0) return place;
    list[size_t(place)].name = name;
    SaveHighscores(list);
    return place;
}

namespace {

std::string Text(const RValue &v) {
    return std::string(ArgString(v));
}

// A place argument 1 ... 10 as an index; -1 outside.
int Place(const RValue &v) {
    const int64_t p = ArgInt(v);
    // The range is tested on the 64-bit value before it is narrowed, so a huge argument cannot
    // wrap round into a valid index. 1 gives 0 and 10 gives 9.
    return p >= 1 && p <= HighscorePlaces ? int(p - 1) : -1;
}

// Each argument can leave its setting alone: an empty name keeps the font, a negative size keeps
// the size, and a null style or one outside 0 to 3 keeps bold and italic.
void SetFont(const std::string &name, const RValue &size, const RValue *style) {
    HighscoreSettings &s = HighscoreOptions();
    if (!name.empty()) s.font_name = name;
    if (ArgReal(size) >= 0) s.font_size = ArgInt32(size);
    if (!style) return;
    const int64_t st = ArgInt(*style);
    if (st >= 0 && st <= 3) {
        // Bit 0 is bold and bit 1 is italic, so 1 is bold, 2 italic and 3 both.
        s.bold = (st & 1) != 0;
        s.italic = (st & 2) != 0;
    }
}

void highscore_show(QX_ARGS) {
    ShowHighscore(ArgInt32(args[0]));
}

void highscore_show_ext(QX_ARGS) {
    HighscoreSettings &s = HighscoreOptions();
    s.background = ArgInt32(args[1]);
    s.border = ArgFlag(args[2]);
    s.new_color = ArgInt32(args[3]);
    s.other_color = ArgInt32(args[4]);
    SetFont(Text(args[5]), args[6], nullptr);
    // The settings must be stored before the table opens, and they remain for later calls. The
    // null style passed above leaves bold and italic as they were.
    ShowHighscore(ArgInt32(args[0]));
}

void highscore_set_background(QX_ARGS) {
    HighscoreOptions().background = ArgInt32(args[0]);
}
void highscore_set_border(QX_ARGS) {
    HighscoreOptions().border = ArgFlag(args[0]);
}
void highscore_set_colors(QX_ARGS) {
    HighscoreSettings &s = HighscoreOptions();
    s.back_color = ArgInt32(args[0]);
    s.new_color = ArgInt32(args[1]);
    s.other_color = ArgInt32(args[2]);
}
void highscore_set_font(QX_ARGS) {
    SetFont(Text(args[0]), args[1], &args[2]);
}
void highscore_set_strings(QX_ARGS) {
    HighscoreSettings &s = HighscoreOptions();
    s.caption = Text(args[0]);
    s.nobody = Text(args[1]);
    s.escape = Text(args[2]);
}

void highscore_clear(QX_ARGS) {
    HighscoreList list;
    list.fill({HighscoreOptions().nobody, 0});
    SaveHighscores(list);
}

void highscore_add(QX_ARGS) {
    HighscoreList list = LoadHighscores();
    if (InsertHighscore(list, {Text(args[0]), ArgInt32(args[1])}) >= 0) SaveHighscores(list);
}

void highscore_add_current(QX_ARGS) {
    const int32_t score = GameVariables().score;
    HighscoreList list = LoadHighscores();
    // Avoids asking for a name in vain. A score equal to the last place still passes, and
    // InsertHighscore decides about it below.
    if (score < list[HighscorePlaces - 1].score) return;
    MessageRequest r;
    r.text = "You reached a place in the highscore table.\rPlease provide your name.";
    r.buttons = {"", "OK", ""};
    r.input = true;
    r.input_default = "player";
    const std::string name = ShowMessageBox(r).text;
    // Loaded again after the message box, so that the score goes into the table as it is stored
    // now and not into the copy taken before the player typed.
    list = LoadHighscores();
    if (InsertHighscore(list, {name, score}) >= 0) SaveHighscores(list);
}

void highscore_value(QX_ARGS) {
    const int p = Place(args[0]);
    // A place outside the table gives 0 without loading the list.
    result.SetReal(p < 0 ? 0.0 : double(LoadHighscores()[size_t(p)].score));
}
void highscore_name(QX_ARGS) {
    const int p = Place(args[0]);
    result.SetString(p < 0 ? std::string() : LoadHighscores()[size_t(p)].name);
}

void draw_highscore(QX_ARGS) {
    const HighscoreList list = LoadHighscores();
    for (int i = 0; i < HighscorePlaces; ++i) {
        const std::string score = std::to_string(list[size_t(i)].score);
        // The width is measured anew for each row, because the left edge of a right-aligned score
        // depends on its own text.
        const HighscoreRow r = HighscoreRowAt(ArgReal(args[0]), ArgReal(args[1]), ArgReal(args[2]),
                                              ArgReal(args[3]), i, StringWidth(TextFont(), score, -1));
        DrawText(double(r.name_x), double(r.y), list[size_t(i)].name, -1, -1);
        DrawText(double(r.score_x), double(r.y), score, -1, -1);
    }
}

const FunctionRegistrar registrar([] {
    AddFunction("highscore_show", highscore_show, 1);
    AddFunction("highscore_show_ext", highscore_show_ext, 7);
    AddFunction("highscore_set_background", highscore_set_background, 1);
    AddFunction("highscore_set_border", highscore_set_border, 1);
    AddFunction("highscore_set_colors", highscore_set_colors, 3);
    AddFunction("highscore_set_font", highscore_set_font, 3);
    AddFunction("highscore_set_strings", highscore_set_strings, 3);
    AddFunction("highscore_clear", highscore_clear, 0);
    AddFunction("highscore_add", highscore_add, 2);
    AddFunction("highscore_add_current", highscore_add_current, 0);
    AddFunction("highscore_value", highscore_value, 1);
    AddFunction("highscore_name", highscore_name, 1);
    AddFunction("draw_highscore", draw_highscore, 4);
});

} // namespace

} // namespace qx
