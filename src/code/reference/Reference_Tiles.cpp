// Reference of the built-in functions: tiles.
#include "code/Code_Reference.h"

namespace qx {
namespace {

// Documents tile functions in a constant table, grouped by how a tile is chosen: by its id, by a
// point, or by a depth shared by a whole layer. The id entries read or set one property of a tile,
// while the tile_layer_ entries take the depth first and mostly act on all tiles that have it.
// tile_add draws its id from a shared counter and starts with scale 1, white blend and alpha 1.
// The point test for layers leaves out the right and bottom edges: a tile at x 32 with width 16
// contains 47.5 but not 48, so a point on a shared edge belongs to just one of two neighbours.
const ReferenceTable table(
    "Tiles", ReferenceKind::Function,
    {
        {"tile_get_x", "id", "The x of the tile."},
        {"tile_get_y", "id", "The y of the tile."},
        {"tile_get_left", "id", "The left of the tile."},
        {"tile_get_top", "id", "The top of the tile."},
        {"tile_get_width", "id", "The width of the tile."},
        {"tile_get_height", "id", "The height of the tile."},
        {"tile_get_depth", "id", "The depth of the tile."},
        {"tile_get_visible", "id", "The visible of the tile."},
        {"tile_get_xscale", "id", "The horizontal scale of the tile."},
        {"tile_get_yscale", "id", "The vertical scale of the tile."},
        {"tile_get_blend", "id", "The blend of the tile."},
        {"tile_get_alpha", "id", "The alpha of the tile."},
        {"tile_get_background", "id", "The background index."},
        {"tile_set_position", "id, x, y", "Sets the position of the tile."},
        {"tile_set_visible", "id, visible", "Sets whether the tile is visible."},
        {"tile_set_background", "id, background", "Reports \"Background does not exist.\" when it does not."},
        {"tile_set_region", "id, left, top, width, height", "The part of the background, rounded."},
        {"tile_set_depth", "id, depth", "Sets the depth of the tile."},
        {"tile_set_scale", "id, xscale, yscale", "Sets the scale of the tile."},
        {"tile_set_blend", "id, colour", "Sets the blend of the tile."},
        {"tile_set_alpha", "id, alpha", "Sets the alpha of the tile."},
        {"tile_add", "background, left, top, width, height, x, y, depth",
         "Appends a visible tile with scale 1, blend white and alpha 1 and the next tile id of the shared "
         "tile id counter."},
        {"tile_delete", "id", "Removes the tile."},
        {"tile_exists", "id", "1 when the tile exists, else 0."},
        {"tile_find", "x, y, foreground", "The tile at (x, y) at depth, or -1."},
        {"tile_delete_at", "x, y, foreground", "Deletes the tiles at (x, y) at depth."},
        {"tile_layer_hide", "depth", "Every tile whose depth equals it becomes invisible / visible."},
        {"tile_layer_show", "depth", "Every tile whose depth equals it becomes invisible / visible."},
        {"tile_layer_delete", "depth", "Removes every tile of that depth."},
        {"tile_layer_shift", "depth, x, y", "Adds (x, y) to the position of every tile of that depth."},
        {"tile_layer_find", "depth, x, y",
         "The id of the first tile of that depth with x <= x < x + width and y <= y < y + height (x, y not "
         "rounded)."},
        {"tile_layer_delete_at", "depth, x, y",
         "Removes every tile of that depth containing the point (right and bottom edges excluded)."},
        {"tile_layer_depth", "depth, newdepth", "Every tile of that depth gets the new depth."},
    });

} // namespace
} // namespace qx
