// Action functions of the score, lives and health: setting, testing and drawing them, and the
// caption that shows them.
#include "code/Variable_BuiltIn.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Room.h"
#include "graphics/Sprite_Class.h"
#include "runner/Runner_Data.h"
#include "world/Function_Action.h"
#include "world/Room_Main.h"

#include <string>

namespace qx {

namespace {

using namespace action;

// Score, lives and health are game-wide values with matching actions to set, test and draw them.
// The score lives in GameVariables() and is assigned directly, while lives and health are read
// from GameValues() and written through SetLives and SetHealth. Tests hand the value and the
// operator argument to Compare and answer through SetAnswer. Drawing goes through the script
// built-ins declared here, with positions first passed through RelX and RelY.
const Builtin draw_text("draw_text");
const Builtin draw_sprite("draw_sprite");
const Builtin draw_healthbar("draw_healthbar");

// The sum is formed in uint32_t so that overflow wraps instead of being undefined for signed
// integers: 2147483647 plus 1 becomes -2147483648. When ActionRelative is off, n simply replaces
// the current value.
int32_t RelInt(int32_t current, const RValue &v) {
    const int32_t n = ArgInt32(v);
    return ActionRelative ? int32_t(uint32_t(current) + uint32_t(n)) : n;
}

// The number follows the caption with no separator, so "Score: " with a value of 50 draws "Score:
// 50"; a space has to come from the caption itself.
void DrawCaptioned(CInstance *self, CInstance *other, const RValue *args, int64_t value) {
    const std::string text = std::string(ArgString(args[2])) + std::to_string(value);
    draw_text(self, other, {RelX(self, args[0]), RelY(self, args[1]), RValue(text)});
}

void action_set_score(QX_CALL) {
    GameVariables().score = RelInt(GameVariables().score, args[0]);
}
// The comparison is made in doubles, so the argument keeps its fraction: a score of 10 is tested
// against 9.5, not against a rounded number.
void action_if_score(QX_CALL) {
    SetAnswer(result, Compare(double(GameVariables().score), ArgReal(args[0]), args[1]));
}
void action_draw_score(QX_CALL) {
    DrawCaptioned(self, other, args, GameVariables().score);
}

void action_set_life(QX_CALL) {
    SetLives(RelInt(GameValues().lives, args[0]));
}
void action_if_life(QX_CALL) {
    SetAnswer(result, Compare(double(GameValues().lives), ArgReal(args[0]), args[1]));
}
void action_draw_life(QX_CALL) {
    DrawCaptioned(self, other, args, GameValues().lives);
}

void action_draw_life_images(QX_CALL) {
    const CSprite *s = Game().sprites.Get(ArgInt32(args[2]));
    // The sprite is needed here for its width; without it nothing is drawn and no error is
    // reported.
    if (!s) return;
    const double x = RelX(self, args[0]), y = RelY(self, args[1]);
    // The images stand side by side: from x 100 with a width of 16, three lives are drawn at 100,
    // 116 and 132. Zero or negative lives draw nothing.
    for (int32_t k = 0; k < GameValues().lives; ++k)
        draw_sprite(self, other, {ArgReal(args[2]), 0.0, x + double(k) * s->width, y});
}

// Health uses RelValue rather than RelInt, so it does not go through the integer conversion that
// score and lives do.
void action_set_health(QX_CALL) {
    SetHealth(RelValue(GameValues().health, args[0]));
}
void action_if_health(QX_CALL) {
    SetAnswer(result, Compare(GameValues().health, ArgReal(args[0]), args[1]));
}

// The back colours of the health bar, 1 to 16 (0 draws no back).
constexpr int32_t BackColours[16] = {0,     8421504,  12632256, 16777215, 128, 32768,
                                     32896, 8388608,  8388736,  8421376,  255, 65280,
                                     65535, 16711680, 16711935, 16776960};

// The bar colour at a health: from the low colour (0) through the middle one (50) to the high one (100).
int32_t BarColour(int64_t kind, double health) {
    int32_t low = 0, middle = 0, high = 0;
    // Kinds 0 and 1 blend over three colours. Kinds 3 to 17 are fixed colours that ignore the
    // health, and the rest give 0.
    if (kind == 0) {
        low = 255, middle = 65535, high = 65280;
    } else if (kind == 1) {
        low = 0, middle = 8421504, high = 16777215;
    } else if (kind >= 3 && kind <= 17) {
        // Kind 3 takes entry 1 and kind 17 takes entry 15, the last one. Entry 0 is not reached
        // from here, but kind 2 gives the same 0 through the last branch.
        return BackColours[kind - 2];
    } else {
        return 0;
    }
    // Clamping keeps the blend factor within 0 to 1 for health outside 0 to 100.
    const double h = health < 0 ? 0 : health > 100 ? 100 : health;
    // Health 25 blends low and middle with factor 0.5, and 75 blends middle and high with 0.5. At
    // 50 the first half ends with factor 1.
    return h <= 50 ? MergeColour(low, middle, h / 50) : MergeColour(middle, high, (h - 50) / 50);
}

void action_draw_health(QX_CALL) {
    const int64_t back = ArgInt(args[4]);
    // This range check also guards the table index below: back 1 reads entry 0 and back 16 reads
    // entry 15.
    const bool show_back = back >= 1 && back <= 16;
    const double back_colour = show_back ? BackColours[back - 1] : 0;
    // The colour already depends on the health, so it is passed twice below, as both end colours
    // of the bar, and the built-in has nothing left to blend.
    const double bar = BarColour(ArgInt(args[5]), GameValues().health);
    draw_healthbar(self, other,
                   {RelX(self, args[0]), RelY(self, args[1]), RelX(self, args[2]), RelY(self, args[3]),
                    GameValues().health, back_colour, bar, bar, 0.0, show_back ? 1.0 : 0.0, 1.0});
}

void action_set_caption(QX_CALL) {
    RoomDrawState &d = RoomDraw();
    // Just the value 1 shows a part; other numbers hide it. The captions are stored even for
    // hidden parts.
    d.show_score = ArgInt(args[0]) == 1;
    d.caption_score = std::string(ArgString(args[1]));
    d.show_lives = ArgInt(args[2]) == 1;
    d.caption_lives = std::string(ArgString(args[3]));
    d.show_health = ArgInt(args[4]) == 1;
    d.caption_health = std::string(ArgString(args[5]));
    d.score_assigned = true;
}

// The counts must cover the highest args index a handler reads: action_draw_health reads args[5]
// and so is registered with 6.
const FunctionRegistrar registrar([] {
    AddFunction("action_set_score", action_set_score, 1);
    AddFunction("action_if_score", action_if_score, 2);
    AddFunction("action_draw_score", action_draw_score, 3);
    AddFunction("action_set_life", action_set_life, 1);
    AddFunction("action_if_life", action_if_life, 2);
    AddFunction("action_draw_life", action_draw_life, 3);
    AddFunction("action_draw_life_images", action_draw_life_images, 3);
    AddFunction("action_set_health", action_set_health, 1);
    AddFunction("action_if_health", action_if_health, 2);
    AddFunction("action_draw_health", action_draw_health, 6);
    AddFunction("action_set_caption", action_set_caption, 6);
});

} // namespace

} // namespace qx
