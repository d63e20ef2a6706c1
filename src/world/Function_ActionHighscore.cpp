// Action functions of the high-score table: showing it with the current score after setting its
// look, and clearing it.
#include "code/Variable_BuiltIn.h"
#include "services/Highscore_Table.h"
#include "world/Function_Action.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace qx {

namespace {

using namespace action;

const Builtin highscore_set_font("highscore_set_font");
const Builtin highscore_show("highscore_show");
const Builtin highscore_clear("highscore_clear");

// A number field of a font description; -1 (leave as it is) when empty or not a number.
double Field(const std::string &f) {
    char *end = nullptr;
    const double v = std::strtod(f.c_str(), &end);
    return f.empty() || *end != '\0' ? -1.0 : v;
}

// A font description "name,size,style" (style 0 normal, 1 bold, 2 italic, 3 bold italic); an empty
// or missing field leaves that part of the font as it is.
void SetFontFromDescription(CInstance *self, CInstance *other, std::string_view text) {
    std::string fields[3];
    for (std::string &f : fields) {
        const size_t comma = text.find(',');
        f = std::string(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    highscore_set_font(self, other, {RValue(fields[0]), Field(fields[1]), Field(fields[2])});
}

// The look of the table, then the table with the current score; the window clears the keyboard and
// mouse state when it closes.
void action_highscore_show(QX_CALL) {
    HighscoreSettings &s = HighscoreOptions();
    s.background = ArgInt32(args[0]);
    s.border = ArgInt(args[1]) == 1;
    s.new_color = ArgInt32(args[2]);
    s.other_color = ArgInt32(args[3]);
    SetFontFromDescription(self, other, ArgString(args[4]));
    highscore_show(self, other, {double(GameVariables().score)});
}

void action_highscore_clear(QX_CALL) {
    highscore_clear(self, other);
}

const FunctionRegistrar registrar([] {
    AddFunction("action_highscore_show", action_highscore_show, 5);
    AddFunction("action_highscore_clear", action_highscore_clear, 0);
});

} // namespace

} // namespace qx
