// The routines of the built-in variables whose state is the world's: instance motion, sprite and
// bounding-box variables through the instance setters, and the room, layer, view, lives, health,
// cursor and fps variables.
#include "world/Variable_World.h"

#include "code/Code_Error.h"
#include "code/Variable_BuiltIn.h"
#include "runner/Runner_Data.h"
#include "services/Secure_Mode.h"
#include "world/Input_Main.h"
#include "world/Instance_Class.h"
#include "world/Room_Main.h"
#include "world/Run_Main.h"

namespace qx {

namespace {

// The value is rounded before the test, so 0.4 counts as false and 0.6 as true; negative numbers
// are false.
bool Flag(const RValue &v) {
    return RoundToInt64(v.real) > 0;
}

// Element k of a per-layer or per-view variable; outside 0 to 7 it is element 0.
size_t Element(int64_t k) {
    // The range is tested on the 64-bit value before the cast, so a negative index cannot turn
    // into a huge size_t.
    return k >= 0 && k < 8 ? size_t(k) : 0;
}

// The settings are asked for at each use and no reference is kept, so the accessors follow a
// change of room.
CRoom &R() {
    return CurrentRoomSettings();
}

// One row of the table: the variable's name and its two routines. A null set marks a variable that
// gets no setter, such as bbox_left or fps.
struct Access {
    const char *name;
    BuiltinGetter get;
    BuiltinSetter set;
};

// Makes a getter from an expression, which may use i (the instance) and k (the array index). The
// lambda captures nothing, so beyond its parameters it sees only names of namespace scope. The
// result passes through double, so it suits numbers and flags but not text; the casts to void
// quiet the warnings in rows that leave i or k unused.
#define QX_GET(expr)                                                                                         \
    [](CInstance *i, int64_t k, RValue &o) {                                                                 \
        (void)i;                                                                                             \
        (void)k;                                                                                             \
        o.SetReal(double(expr));                                                                             \
        return true;                                                                                         \
    }
// Makes a setter from one statement, which may also use v, the value assigned. A comma in the
// statement must stand inside parentheses, as in SetPosition(v.real, i->y), or the preprocessor
// splits it into two arguments. The setter reports success whatever the statement did; one that
// can refuse a value is written out, as for room_speed.
#define QX_SET(stmt)                                                                                         \
    [](CInstance *i, int64_t k, const RValue &v) {                                                           \
        (void)i;                                                                                             \
        (void)k;                                                                                             \
        stmt;                                                                                                \
        return true;                                                                                         \
    }
// Expands to two initializers, the getter and the setter, and so fills the last two places of a
// row. QX_LAYER(x, , v.real) reads backgrounds[Element(k)].x and assigns v.real to the same field;
// set_conv is the conversion to the type of the field.
#define QX_LAYER(field, get_conv, set_conv)                                                                  \
    QX_GET(R().backgrounds[Element(k)].field), QX_SET(R().backgrounds[Element(k)].field = set_conv)
// The same pair for a view. The position, size, border, speed and follow fields are rounded to
// whole numbers, while view_angle keeps its fraction.
#define QX_VIEW(field, set_conv)                                                                             \
    QX_GET(R().views[Element(k)].field), QX_SET(R().views[Element(k)].field = set_conv)

// The size comes from the background resource the layer shows, not from the layer, so its scale is
// not applied. A layer whose background is not found reads as 0.
double BackgroundSize(int64_t k, bool width) {
    const CBackground *b = Game().backgrounds.Get(R().backgrounds[Element(k)].background);
    return b ? (width ? b->width : b->height) : 0;
}

// Rows that use i need an instance, since they follow the pointer without a test; the room, view
// and game rows ignore it. Motion, sprite and mask values go through the instance's setters rather
// than straight into the fields, so a new row for such a value should do the same; path_speed is
// the plain assignment here. Setting x passes the current y along, and the other way round,
// because SetPosition takes both. Setting room only hands the number to RequestRoom and does not
// touch CurrentRoomIndex.
const Access table[] = {
    {"x", QX_GET(i->x), QX_SET(i->SetPosition(v.real, i->y))},
    {"y", QX_GET(i->y), QX_SET(i->SetPosition(i->x, v.real))},
    {"hspeed", QX_GET(i->hspeed), QX_SET(i->SetHSpeed(v.real))},
    {"vspeed", QX_GET(i->vspeed), QX_SET(i->SetVSpeed(v.real))},
    {"direction", QX_GET(i->direction), QX_SET(i->SetDirection(v.real))},
    {"speed", QX_GET(i->speed), QX_SET(i->SetSpeed(v.real))},
    {"bbox_left", QX_GET(i->bbox_left), nullptr},
    {"bbox_right", QX_GET(i->bbox_right), nullptr},
    {"bbox_top", QX_GET(i->bbox_top), nullptr},
    {"bbox_bottom", QX_GET(i->bbox_bottom), nullptr},
    {"sprite_index", QX_GET(i->sprite_index), QX_SET(i->SetSprite(RoundToInt32(v.real)))},
    {"image_number", QX_GET(i->ImageNumber()), nullptr},
    {"sprite_width", QX_GET(i->SpriteWidth()), nullptr},
    {"sprite_height", QX_GET(i->SpriteHeight()), nullptr},
    {"sprite_xoffset", QX_GET(i->SpriteXOffset()), nullptr},
    {"sprite_yoffset", QX_GET(i->SpriteYOffset()), nullptr},
    {"image_xscale", QX_GET(i->image_xscale), QX_SET(i->SetXScale(v.real))},
    {"image_yscale", QX_GET(i->image_yscale), QX_SET(i->SetYScale(v.real))},
    {"image_angle", QX_GET(i->image_angle), QX_SET(i->SetAngle(v.real))},
    {"mask_index", QX_GET(i->mask_index), QX_SET(i->SetMask(RoundToInt32(v.real)))},
    {"path_index", QX_GET(i->path_index), nullptr},
    {"path_position", QX_GET(i->path_position), QX_SET(i->SetPathPosition(v.real))},
    {"path_positionprevious", QX_GET(i->path_positionprevious), QX_SET(i->SetPathPositionPrevious(v.real))},
    {"path_speed", QX_GET(i->path_speed), QX_SET(i->path_speed = v.real)},

    {"room", QX_GET(CurrentRoomIndex), QX_SET(RequestRoom(RoundToInt32(v.real)))},
    {"room_first", QX_GET(FirstRoom()), nullptr},
    {"room_last", QX_GET(LastRoom()), nullptr},
    {"lives", QX_GET(GameValues().lives), QX_SET(SetLives(RoundToInt32(v.real)))},
    {"health", QX_GET(GameValues().health), QX_SET(SetHealth(v.real))},
    {"room_width", QX_GET(R().width), nullptr},
    {"room_height", QX_GET(R().height), nullptr},
    {"room_caption",
     [](CInstance *, int64_t, RValue &o) {
         // Written out because QX_GET turns its expression into a double, and the caption is text.
         o.SetString(R().caption);
         return true;
     },
     QX_SET(R().caption = v.str.str())},
    {"room_speed", QX_GET(R().speed),
     [](CInstance *, int64_t, const RValue &v) {
         // Rounding comes before the test, so what is checked is what would be stored: 0.4 becomes
         // 0 and is refused, 0.6 becomes 1 and is taken.
         const int32_t speed = RoundToInt32(v.real);
         if (speed <= 0) {
             ShowError("Trying to set the room speed to a value <= 0.", false);
             // False tells the caller that the assignment failed; the room keeps its former speed.
             return false;
         }
         // Reached only with a speed of at least 1.
         R().speed = speed;
         return true;
     }},
    {"room_persistent", QX_GET(R().persistent ? 1 : 0), QX_SET(R().persistent = Flag(v))},
    {"background_color", QX_GET(R().background_color), QX_SET(R().background_color = RoundToInt32(v.real))},
    {"background_showcolor", QX_GET(R().draw_background_color ? 1 : 0),
     QX_SET(R().draw_background_color = Flag(v))},
    {"background_visible", QX_LAYER(visible, , Flag(v))},
    {"background_foreground", QX_LAYER(foreground, , Flag(v))},
    {"background_htiled", QX_LAYER(htiled, , Flag(v))},
    {"background_vtiled", QX_LAYER(vtiled, , Flag(v))},
    {"background_index", QX_LAYER(background, , RoundToInt32(v.real))},
    {"background_blend", QX_LAYER(blend, , RoundToInt32(v.real))},
    {"background_x", QX_LAYER(x, , v.real)},
    {"background_y", QX_LAYER(y, , v.real)},
    {"background_xscale", QX_LAYER(xscale, , v.real)},
    {"background_yscale", QX_LAYER(yscale, , v.real)},
    {"background_hspeed", QX_LAYER(hspeed, , v.real)},
    {"background_vspeed", QX_LAYER(vspeed, , v.real)},
    {"background_alpha", QX_LAYER(alpha, , v.real)},
    {"background_width", QX_GET(BackgroundSize(k, true)), nullptr},
    {"background_height", QX_GET(BackgroundSize(k, false)), nullptr},
    {"view_enabled", QX_GET(R().views_enabled ? 1 : 0), QX_SET(R().views_enabled = Flag(v))},
    {"view_visible", QX_VIEW(visible, Flag(v))},
    {"view_xview", QX_VIEW(view_x, RoundToInt32(v.real))},
    {"view_yview", QX_VIEW(view_y, RoundToInt32(v.real))},
    {"view_wview", QX_VIEW(view_w, RoundToInt32(v.real))},
    {"view_hview", QX_VIEW(view_h, RoundToInt32(v.real))},
    {"view_xport", QX_VIEW(port_x, RoundToInt32(v.real))},
    {"view_yport", QX_VIEW(port_y, RoundToInt32(v.real))},
    {"view_wport", QX_VIEW(port_w, RoundToInt32(v.real))},
    {"view_hport", QX_VIEW(port_h, RoundToInt32(v.real))},
    {"view_hborder", QX_VIEW(hborder, RoundToInt32(v.real))},
    {"view_vborder", QX_VIEW(vborder, RoundToInt32(v.real))},
    {"view_hspeed", QX_VIEW(hspeed, RoundToInt32(v.real))},
    {"view_vspeed", QX_VIEW(vspeed, RoundToInt32(v.real))},
    {"view_object", QX_VIEW(follow, RoundToInt32(v.real))},
    {"view_angle", QX_VIEW(angle, v.real)},
    {"cursor_sprite", QX_GET(GameValues().cursor_sprite),
     QX_SET(GameValues().cursor_sprite = RoundToInt32(v.real))},
    {"fps", QX_GET(Fps), nullptr},
    {"secure_mode", QX_GET(SecureMode() ? 1 : 0), nullptr},
};

} // namespace

// Rows are matched to the registry by name alone, so a name in the table must be spelled as it is
// registered there. Null setters are passed on as they are. The input variables have their own
// routine, called from here so that one call attaches both groups.
void AttachWorldVariables() {
    for (const Access &a : table)
        SetBuiltinVariableAccess(a.name, a.get, a.set);
    AttachInputVariables();
}

} // namespace qx
