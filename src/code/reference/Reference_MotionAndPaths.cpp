// Reference of the built-in functions: motion and paths.
#include "code/Code_Reference.h"

namespace qx {
namespace {

// Builds the reference table for motion and path functions as a namespace-scope constant, set up
// during static initialisation. An entry is three strings in fixed order: name, comma-separated
// argument names, description; an empty second string, as for path_end, means no arguments.
// Nothing here reads the table afterwards, and the unnamed namespace keeps its name local, so its
// content can leave only through the ReferenceTable constructor. Path entries separate a point
// number n from a position pos running from 0 to 1. By the place_snapped text, with hsnap 16 an x
// of 32.0005 counts as snapped and 32.01 does not, while vsnap 0 leaves y unchecked.
const ReferenceTable
    table("Motion and paths", ReferenceKind::Function,
          {
              {"motion_set", "dir, speed", "Sets the direction and speed."},
              {"motion_add", "dir, speed", "Adds a motion to the current one."},
              {"move_towards_point", "x, y, sp", "Moves towards (x, y) at speed sp."},
              {"move_random", "hsnap, vsnap", "Moves to a random free place on a grid."},
              {"place_snapped", "hsnap, vsnap",
               "Hsnap, vsnap 1 if x lies within 0.001 of a multiple of hsnap (when hsnap > 0) and y within "
               "0.001 of a multiple of vsnap (when vsnap > 0), else 0."},
              {"move_snap", "hsnap, vsnap", "Snaps the position to a grid."},
              {"move_wrap", "hor, vert, margin", "Wraps the instance around the room edges."},
              {"move_contact", "dir",
               "Dir if the current place is free of solid instances, move_contact_solid (dir, -1), else "
               "move_outside_solid (dir, -1)."},
              {"move_contact_solid", "dir, maxdist",
               "Moves in direction dir until it touches solid instances, at most maxdist."},
              {"move_contact_all", "dir, maxdist",
               "Moves in direction dir until it touches any instance, at most maxdist."},
              {"move_outside_solid", "dir, maxdist",
               "Moves in direction dir until it is free of solid instances, at most maxdist."},
              {"move_outside_all", "dir, maxdist",
               "Moves in direction dir until it is free of any instance, at most maxdist."},
              {"move_bounce", "advanced", "Bounces against solid instances."},
              {"move_bounce_solid", "advanced", "Bounces against solid instances."},
              {"move_bounce_all", "advanced", "Bounces against any instance."},
              {"distance_to_point", "x, y", "The distance from the bounding box to (x, y)."},
              {"distance_to_object", "obj", "The distance to the nearest instance of obj."},
              {"path_start", "path, speed, endaction, absolute", "Starts the instance on a path."},
              {"path_end", "", "Ends the instance's path."},
              {"path_exists", "ind", "1 when the path exists, else 0."},
              {"path_get_name", "ind", "The name of the path."},
              {"path_name", "ind", "The name of the path."},
              {"path_get_length", "ind", "The length of the path."},
              {"path_get_kind", "ind", "The kind of the path."},
              {"path_get_closed", "ind", "The closed of the path."},
              {"path_get_precision", "ind", "The precision of the path."},
              {"path_get_number", "ind", "The number of the path."},
              {"path_get_point_x", "ind, n", "The x of point n of the path."},
              {"path_get_point_y", "ind, n", "The y of point n of the path."},
              {"path_get_point_speed", "ind, n", "The speed of point n of the path."},
              {"path_get_x", "ind, pos", "The x at position pos (0 to 1) of the path."},
              {"path_get_y", "ind, pos", "The y at position pos (0 to 1) of the path."},
              {"path_get_speed", "ind, pos", "The speed at position pos (0 to 1) of the path."},
              {"path_set_kind", "ind, val", "Sets the kind of the path."},
              {"path_set_closed", "ind, closed", "Sets the closed of the path."},
              {"path_set_precision", "ind, prec", "Sets the precision of the path."},
              {"path_add", "", "A new empty path; returns its index."},
              {"path_duplicate", "ind", "A copy of the path; returns the index of the copy."},
              {"path_assign", "ind, path", "Makes the path a copy of another."},
              {"path_append", "ind, path", "Appends the points of another path."},
              {"path_delete", "ind", "Deletes the path."},
              {"path_add_point", "ind, x, y, speed", "Adds a point to the path."},
              {"path_insert_point", "ind, n, x, y, speed", "Inserts a point before point n."},
              {"path_change_point", "ind, n, x, y, speed", "Changes point n of the path."},
              {"path_delete_point", "ind, n", "Deletes point n of the path."},
              {"path_clear_points", "ind", "Removes every point of the path."},
              {"path_reverse", "ind", "Reverses the order of the path's points."},
              {"path_mirror", "ind", "Mirrors the path horizontally."},
              {"path_flip", "ind", "Flips the path vertically."},
              {"path_rotate", "ind, angle", "Rotates the path by angle degrees."},
              {"path_scale", "ind, xscale, yscale", "Read-write real plain fields."},
              {"path_shift", "ind, xshift, yshift", "Moves the path by (xshift, yshift)."},
          });

} // namespace
} // namespace qx
