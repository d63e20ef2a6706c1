// Reference of the built-in functions: rooms.
#include "code/Code_Reference.h"

namespace qx {
namespace {

// Documents room functions in a constant table, from moving between rooms and restarting, through
// room properties, to the instances and tiles a room holds. Timing is part of the texts:
// screen_redraw acts now, while room_goto waits for the end of the step. Apart from room_add, the
// room_ entries that edit or query a given room take its index first, and room_previous and
// room_next give -1 at the ends of the room order. Long strings are split into adjacent literals
// that the compiler joins, so the space before each break matters: the room_set_view arguments
// would otherwise read "hspeed,vspeed", and a comma at the break would start a new field.
const ReferenceTable table(
    "Rooms", ReferenceKind::Function,
    {
        {"screen_redraw", "", "Redraws the room now."},
        {"room_goto", "ind", "Goes to the room at the end of the step."},
        {"room_previous", "numb", "The room before numb in the room order, or -1."},
        {"room_next", "numb", "The room after numb in the room order, or -1."},
        {"room_restart", "", "Restarts the current room."},
        {"game_end", "", "Ends the game at the end of the step."},
        {"game_restart", "", "Restarts the game at the end of the step."},
        {"room_exists", "ind", "1 when the room exists, else 0."},
        {"room_get_name", "ind", "The name of the room."},
        {"room_name", "ind", "The name of the room."},
        {"room_set_width", "ind, w", "Sets the width of the room."},
        {"room_set_height", "ind, h", "Sets the height of the room."},
        {"room_set_caption", "ind, str", "Sets the caption of the room."},
        {"room_set_persistent", "ind, val", "Sets whether the room is persistent."},
        {"room_set_code", "ind, str", "Sets the creation code of the room."},
        {"room_set_background_color", "ind, col, show",
         "Sets the colour of the room and whether it is drawn."},
        {"room_set_background", "ind, bind, vis, fore, back, x, y, htiled, vtiled, hspeed, vspeed, alpha",
         "Ind, bind, vis, fore, back, x, y, htiled, vtiled, hspeed, vspeed, alpha layer bind (0 to 7, "
         "otherwise nothing): visible, foreground, background, x, y, htiled, vtiled, hspeed, vspeed, alpha."},
        {"room_set_view",
         "ind, vind, vis, xview, yview, wview, hview, xport, yport, wport, hport, hborder, vborder, hspeed, "
         "vspeed, obj",
         "Sets the view of the room."},
        {"room_set_view_enabled", "ind, val", "Sets whether the room uses views."},
        {"room_add", "", "A new room; returns its index."},
        {"room_duplicate", "ind", "A copy of the room; returns the index of the copy."},
        {"room_assign", "ind, source", "Makes the room a copy of another."},
        {"room_instance_add", "ind, x, y, obj", "Adds an instance of obj at (x, y) to the room."},
        {"room_instance_clear", "ind", "Removes every instance from the room."},
        {"room_tile_add", "ind, back, left, top, width, height, x, y, depth",
         "Ind, back, left, top, width, height, x, y, depth the non-fatal error \"Background does not "
         "exist.\" when back names no background."},
        {"room_tile_add_ext", "ind, back, left, top, width, height, x, y, depth, xscale, yscale, alpha",
         "Adds a scaled, blended tile to the room."},
        {"room_tile_clear", "ind", "Removes every tile from the room."},
    });

} // namespace
} // namespace qx
