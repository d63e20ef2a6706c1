// Reference of the built-in functions: high scores.
#include "code/Code_Reference.h"

namespace qx {
namespace {

// Gives the reference its rows on the high-score table: showing it, styling it, and reading or
// changing its places. highscore_show_ext stores its styling first and then acts as
// highscore_show. In highscore_add_current a tie is enough: with 500 at place 10, a score of 500
// asks for a name and 499 does not. After highscore_clear place 10 holds 0, so a score of 0 also
// qualifies. The doubled backslash in that row keeps \r visible as two characters in the text
// instead of putting a carriage return there.
const ReferenceTable table(
    "High scores", ReferenceKind::Function,
    {
        {"highscore_show", "score", "Shows the high-score table, entering numb when it makes the list."},
        {"highscore_show_ext", "score, back, border, col1, col2, name, size",
         "Sets background, border, new-entry colour (col1), other colour (col2), font name and size, then as "
         "highscore_show."},
        {"highscore_set_background", "back", "Sets the background of the high-score table."},
        {"highscore_set_border", "show", "Sets whether the high-score table has a border."},
        {"highscore_set_colors", "back, new, other", "Sets the colours of the high-score table."},
        {"highscore_set_font", "name, size, style", "Sets the font of the high-score table."},
        {"highscore_set_strings", "caption, nobody, escape",
         "Sets the caption, the empty-place name and the closing text of the high-score table."},
        {"highscore_clear", "", "Every place becomes (empty-place name, 0)."},
        {"highscore_add", "name, score", "Inserts without showing the table."},
        {"highscore_add_current", "",
         "When the game's score is at least place 10's score: asks \"You reached a place in the highscore "
         "table.\\rPlease provide your name.\" with the input default \"player\", then highscore_add "
         "(answer, score)."},
        {"highscore_value", "place", "The score at a place of the table."},
        {"highscore_name", "place", "The name at a place of the table."},
        {"draw_highscore", "x1, y1, x2, y2", "Draws the high-score table in the rectangle."},
    });

} // namespace
} // namespace qx
