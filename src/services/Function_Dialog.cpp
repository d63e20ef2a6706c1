// Built-in functions of the message box: messages, questions, typed answers and the box's settings.
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "graphics/Background_Class.h"
#include "graphics/Sprite_Class.h"
#include "runner/Runner_Data.h"
#include "services/Dialog_Message.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace qx {

namespace {

std::string Text(const RValue &v) {
    return std::string(ArgString(v));
}

// One value instead of two flags, so that a number field can't be asked for without an input
// field: Number sets both input and number in Ask.
enum class Field { None, Text, Number };

// The three captions stand for fixed places, and a place that is not used gets an empty caption.
// The button in the answer is what show_message_ext hands back to the game unchanged.
MessageAnswer Ask(std::string text, std::string b1, std::string b2, std::string b3, Field field = Field::None,
                  std::string input_default = {}) {
    MessageRequest r;
    r.text = std::move(text);
    r.buttons = {std::move(b1), std::move(b2), std::move(b3)};
    r.input = field != Field::None;
    r.number = field == Field::Number;
    r.input_default = std::move(input_default);
    return ShowMessageBox(r);
}

// The answer is dropped and result is left as it came in.
void show_message(QX_ARGS) {
    Ask(Text(args[0]), "", "OK", "");
}

// "Yes" has the first place, so only button 1 gives 1; any other answer counts as no.
void show_question(QX_ARGS) {
    result.SetReal(Ask(Text(args[0]), "Yes", "", "No").button == 1 ? 1 : 0);
}

void show_message_ext(QX_ARGS) {
    result.SetReal(Ask(Text(args[0]), Text(args[1]), Text(args[2]), Text(args[3])).button);
}

void show_error(QX_ARGS) {
    ReportActionError(Text(args[0]), ArgReal(args[1]) >= 0.5);
}

// The default is turned into an integer first, and it is both the text shown in the field and the
// value given back when the typed text can't be parsed.
void get_integer(QX_ARGS) {
    const int64_t fallback = ArgInt(args[1]);
    const MessageAnswer a = Ask(Text(args[0]), "", "OK", "", Field::Number, std::to_string(fallback));
    // The field takes only numbers; a decimal one is rounded as every number used as an integer is.
    double value = 0;
    // In the default rounding mode nearbyint takes halves to the even neighbour, so 2.5 gives 2
    // and 3.5 gives 4.
    result.SetReal(ParseNumberText(a.text, value) ? std::nearbyint(value) : double(fallback));
}

void get_string(QX_ARGS) {
    result.SetString(Ask(Text(args[0]), "", "OK", "", Field::Text, Text(args[1])).text);
}

// The checks come before the first assignment, so a wrong index leaves the earlier background in
// place. The transparency is taken along with the image, as the two belong together.
void message_background(QX_ARGS) {
    const CBackground *b = Game().backgrounds.Get(ArgInt32(args[0]));
    if (!b || !b->image.HasPixels()) {
        ReportActionError("Trying to set a non-existing message background", false);
        return;
    }
    MessageOptions().background = b->image;
    MessageOptions().background_transparent = b->transparent;
}

void message_button(QX_ARGS) {
    const CSprite *s = Game().sprites.Get(ArgInt32(args[0]));
    if (!s || s->images.empty() || !s->images[0].HasPixels()) {
        ReportActionError("Trying to set a non-existing message button", false);
        return;
    }
    MessageSettings &m = MessageOptions();
    m.buttons[0] = s->images[0];
    // Missing images are filled from the one before: a sprite with one image gives all three
    // buttons that image, one with two gives the third button the second image. buttons[1] must
    // therefore be set before buttons[2].
    m.buttons[1] = s->images.size() > 1 ? s->images[1] : m.buttons[0];
    m.buttons[2] = s->images.size() > 2 ? s->images[2] : m.buttons[1];
    m.buttons_transparent = s->transparent;
}

// Shared by the three font functions. Each part is changed only by a usable value: an empty name,
// a negative size or colour, or a style outside 0 to 3 keeps what was set before.
void SetFont(MessageFont &f, const RValue *args) {
    const std::string name = Text(args[0]);
    if (!name.empty()) f.name = name;
    // The sign is tested before rounding, so -0.4 leaves the size alone instead of becoming 0.
    if (ArgReal(args[1]) >= 0) f.size = ArgInt32(args[1]);
    if (ArgReal(args[2]) >= 0) f.color = ArgInt32(args[2]);
    const int64_t style = ArgInt(args[3]);
    if (style >= 0 && style <= 3) {
        // The style is two bits: 0 clears both, 1 is bold, 2 is italic and 3 is both.
        f.bold = (style & 1) != 0;
        f.italic = (style & 2) != 0;
    }
}

void message_text_font(QX_ARGS) {
    SetFont(MessageOptions().text_font, args);
}
void message_button_font(QX_ARGS) {
    SetFont(MessageOptions().button_font, args);
}
void message_input_font(QX_ARGS) {
    SetFont(MessageOptions().input_font, args);
}
void message_mouse_color(QX_ARGS) {
    MessageOptions().mouse_color = ArgInt32(args[0]);
}
void message_input_color(QX_ARGS) {
    MessageOptions().input_color = ArgInt32(args[0]);
}
void message_alpha(QX_ARGS) {
    // An alpha of 0.5 gives 127.5, which rounds to 128. NaN needs its own case because clamp would
    // let it through and turning it into an int is undefined; clamping before the conversion keeps
    // huge values in range too.
    const double a = std::nearbyint(ArgReal(args[0]) * 255.0);
    MessageOptions().alpha = int(std::isnan(a) ? 255 : std::clamp(a, 0.0, 255.0));
}
void message_size(QX_ARGS) {
    MessageOptions().width = ArgInt32(args[0]);
    MessageOptions().height = ArgInt32(args[1]);
}
void message_position(QX_ARGS) {
    // The flag tells a chosen position of 0, 0 from no position at all.
    MessageOptions().position_set = true;
    MessageOptions().x = ArgInt32(args[0]);
    MessageOptions().y = ArgInt32(args[1]);
}
void message_caption(QX_ARGS) {
    // The caption text is stored even when the first argument turns the caption off.
    MessageOptions().show_caption = ArgReal(args[0]) >= 0.5;
    MessageOptions().caption = Text(args[1]);
}
// The counts must cover the highest args index each handler reads. The three font functions need 4
// because SetFont reads up to args[3].
const FunctionRegistrar registrar([] {
    AddFunction("show_message", show_message, 1);
    AddFunction("show_question", show_question, 1);
    AddFunction("show_message_ext", show_message_ext, 4);
    AddFunction("show_error", show_error, 2);
    AddFunction("get_integer", get_integer, 2);
    AddFunction("get_string", get_string, 2);
    AddFunction("message_background", message_background, 1);
    AddFunction("message_button", message_button, 1);
    AddFunction("message_text_font", message_text_font, 4);
    AddFunction("message_button_font", message_button_font, 4);
    AddFunction("message_input_font", message_input_font, 4);
    AddFunction("message_mouse_color", message_mouse_color, 1);
    AddFunction("message_input_color", message_input_color, 1);
    AddFunction("message_alpha", message_alpha, 1);
    AddFunction("message_size", message_size, 2);
    AddFunction("message_position", message_position, 2);
    AddFunction("message_caption", message_caption, 2);
});

} // namespace

} // namespace qx
