// Drawing action functions: sprites, backgrounds, text, values and shapes with the current drawing
// state, and the drawing colour and font.
#include "code/Code_Error.h"
#include "runner/Runner_Data.h"
#include "world/Function_Action.h"

#include <cmath>
#include <cstdio>

namespace qx {

namespace {

using namespace action;

// Each action here reads its arguments, turns them into plain numbers or text, and hands them to
// the drawing builtin that does the work. Positions pass through RelX and RelY, so a relative
// action counts from self. Sprites and backgrounds are checked for existence first, and a missing
// one ends the action with a message. The colour and font actions draw nothing themselves; they
// change drawing state that later draws use. The registrar at the end ties the functions to their
// action names.
const Builtin draw_sprite_ext("draw_sprite_ext");
const Builtin draw_background("draw_background");
const Builtin draw_background_tiled("draw_background_tiled");
const Builtin draw_text("draw_text");
const Builtin draw_text_transformed("draw_text_transformed");
const Builtin draw_rectangle("draw_rectangle");
const Builtin draw_rectangle_color("draw_rectangle_color");
const Builtin draw_ellipse("draw_ellipse");
const Builtin draw_ellipse_color("draw_ellipse_color");
const Builtin draw_line("draw_line");
const Builtin draw_arrow("draw_arrow");
const Builtin draw_set_color("draw_set_color");
const Builtin draw_set_font("draw_set_font");
const Builtin draw_set_halign("draw_set_halign");

// 255 in each of the three 8-bit channels: 255 * 65536 + 255 * 256 + 255. As a blend colour it
// leaves the sprite's own colours unchanged.
constexpr double White = 16777215;

// Draws at scale 1, angle 0 and full opacity, so the scale, angle, blend and alpha of self play no
// part.
void action_draw_sprite(QX_CALL) {
    const int32_t sprite = ArgInt32(args[0]);
    if (!Game().sprites.Exists(sprite)) {
        ReportActionError("Trying to draw a non-existing sprite.", false);
        return;
    }
    double subimage = ArgReal(args[3]);
    // The sign is tested before the rounding down, so -0.5 also means the current image of self.
    // An image_index of 2.7 then draws image 2.
    if (subimage < 0) subimage = self->image_index;
    draw_sprite_ext(self, other,
                    {double(sprite), std::floor(subimage), RelX(self, args[1]), RelY(self, args[2]), 1.0, 1.0,
                     0.0, White, 1.0});
}

void action_draw_background(QX_CALL) {
    const int32_t back = ArgInt32(args[0]);
    if (!Game().backgrounds.Exists(back)) {
        ReportActionError("Trying to draw a non-existing background.", false);
        return;
    }
    // Both builtins take the same three arguments, so the flag just picks which one the call below
    // goes to.
    const Builtin &draw = ArgFlag(args[3]) ? draw_background_tiled : draw_background;
    draw(self, other, {double(back), RelX(self, args[1]), RelY(self, args[2])});
}

// The action has the text first and the position after it, while the builtin wants the position
// first.
void action_draw_text(QX_CALL) {
    draw_text(self, other, {RelX(self, args[1]), RelY(self, args[2]), PlainValue(args[0])});
}

// Arguments 3 to 5 keep their order: horizontal scale, vertical scale, angle. Just the position is
// relative.
void action_draw_text_transformed(QX_CALL) {
    draw_text_transformed(self, other,
                          {RelX(self, args[1]), RelY(self, args[2]), PlainValue(args[0]), ArgReal(args[3]),
                           ArgReal(args[4]), ArgReal(args[5])});
}

// A string as it is; a whole number in decimal, any other real with two decimals.
std::string VariableText(const RValue &v) {
    if (v.kind == ty_string) return std::string(ArgString(v));
    const double r = ArgReal(v);
    // Large enough for "%.2f" of the largest double: 309 digits, a sign, the point, two decimals
    // and the final zero.
    char buffer[400];
    // The bound keeps the cast to long long within range, which ends near 9.22e18; NaN and the
    // infinities fail the first test and take the other branch. So 3.0 gives "3", 2.5 gives
    // "2.50", and 1e18 is already printed with decimals.
    if (std::isfinite(r) && r == std::floor(r) && std::fabs(r) < 1e18)
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(r));
    else
        std::snprintf(buffer, sizeof buffer, "%.2f", r);
    return buffer;
}

void action_draw_variable(QX_CALL) {
    draw_text(self, other, {RelX(self, args[1]), RelY(self, args[2]), RValue(VariableText(args[0]))});
}

// The four corners of a shape action, relative to self when the action is.
struct Corners {
    // Kept as given: nothing here puts the smaller coordinate first.
    double x1, y1, x2, y2;
};
// Reads args[0] to args[3], so a shape action must have its corners first and its own options from
// args[4] on. With self at x 100, relative x values of 10 and 50 become 110 and 150.
Corners CornersOf(const CInstance *self, const RValue *args) {
    return {RelX(self, args[0]), RelY(self, args[1]), RelX(self, args[2]), RelY(self, args[3])};
}

void action_draw_rectangle(QX_CALL) {
    const Corners c = CornersOf(self, args);
    // The action asks whether to fill, the builtin whether to draw just the outline, so the flag
    // is turned round: set gives 0.0.
    draw_rectangle(self, other, {c.x1, c.y1, c.x2, c.y2, ArgFlag(args[4]) ? 0.0 : 1.0});
}
void action_draw_ellipse(QX_CALL) {
    const Corners c = CornersOf(self, args);
    draw_ellipse(self, other, {c.x1, c.y1, c.x2, c.y2, ArgFlag(args[4]) ? 0.0 : 1.0});
}
void action_draw_gradient_hor(QX_CALL) {
    const Corners c = CornersOf(self, args);
    const double c1 = ArgInt32(args[4]), c2 = ArgInt32(args[5]);
    // The builtin takes its colours from the top left corner clockwise. The order c1, c2, c2, c1
    // therefore gives the left side c1 and the right side c2.
    draw_rectangle_color(self, other, {c.x1, c.y1, c.x2, c.y2, c1, c2, c2, c1, 0.0});
}
void action_draw_gradient_vert(QX_CALL) {
    const Corners c = CornersOf(self, args);
    const double c1 = ArgInt32(args[4]), c2 = ArgInt32(args[5]);
    // With the same clockwise order, c1, c1, c2, c2 colours the top side c1 and the bottom side
    // c2.
    draw_rectangle_color(self, other, {c.x1, c.y1, c.x2, c.y2, c1, c1, c2, c2, 0.0});
}
void action_draw_ellipse_gradient(QX_CALL) {
    const Corners c = CornersOf(self, args);
    // An ellipse takes two colours, the centre first and then the edge, so no corner order is
    // needed.
    draw_ellipse_color(self, other,
                       {c.x1, c.y1, c.x2, c.y2, double(ArgInt32(args[4])), double(ArgInt32(args[5])), 0.0});
}
void action_draw_line(QX_CALL) {
    const Corners c = CornersOf(self, args);
    draw_line(self, other, {c.x1, c.y1, c.x2, c.y2});
}
void action_draw_arrow(QX_CALL) {
    const Corners c = CornersOf(self, args);
    draw_arrow(self, other, {c.x1, c.y1, c.x2, c.y2, ArgReal(args[4])});
}

void action_color(QX_CALL) {
    draw_set_color(self, other, {ArgReal(args[0])});
}
// Sets the font and the horizontal alignment together; the vertical alignment is left alone.
void action_font(QX_CALL) {
    draw_set_font(self, other, {ArgReal(args[0])});
    draw_set_halign(self, other, {ArgReal(args[1])});
}

// The number is the argument count of the action and must cover the highest index its function
// reads: action_draw_sprite reads args[3], so it has 4.
const FunctionRegistrar registrar([] {
    AddFunction("action_draw_sprite", action_draw_sprite, 4);
    AddFunction("action_draw_background", action_draw_background, 4);
    AddFunction("action_draw_text", action_draw_text, 3);
    AddFunction("action_draw_text_transformed", action_draw_text_transformed, 6);
    AddFunction("action_draw_variable", action_draw_variable, 3);
    AddFunction("action_draw_rectangle", action_draw_rectangle, 5);
    AddFunction("action_draw_ellipse", action_draw_ellipse, 5);
    AddFunction("action_draw_gradient_hor", action_draw_gradient_hor, 6);
    AddFunction("action_draw_gradient_vert", action_draw_gradient_vert, 6);
    AddFunction("action_draw_ellipse_gradient", action_draw_ellipse_gradient, 6);
    AddFunction("action_draw_line", action_draw_line, 4);
    AddFunction("action_draw_arrow", action_draw_arrow, 5);
    AddFunction("action_color", action_color, 1);
    AddFunction("action_font", action_font, 2);
});

} // namespace

} // namespace qx
