// Reference of the built-in functions: collisions.
#include "code/Code_Reference.h"

namespace qx {
namespace {

// Describes the collision functions to the reference as name, parameters and result text. Two
// kinds of result must be kept apart: the tests give 1 or 0, while the searches give an instance
// or noone, which the constants table lists as -4, so a failed search is not 0. The place_ rows
// move the calling instance to (x, y), whereas the position_ rows test the bare point. Overlapping
// a non-solid instance leaves place_free at 1 but makes place_empty 0. A collision_circle at (100,
// 50) with radius 20 becomes the ellipse in the rectangle 80, 30, 120, 70.
const ReferenceTable table(
    "Collisions", ReferenceKind::Function,
    {
        {"place_free", "x, y", "1 when the instance placed at (x, y) meets no solid instance, else 0."},
        {"place_empty", "x, y", "1 when the instance placed at (x, y) meets no instance, else 0."},
        {"place_meeting", "x, y, obj", "1 when the instance placed at (x, y) meets obj, else 0."},
        {"instance_place", "x, y, obj",
         "The instance of obj met by the instance placed at (x, y), or noone."},
        {"position_empty", "x, y", "1 when no instance contains the point (x, y), else 0."},
        {"position_meeting", "x, y, obj", "1 when an instance of obj is at (x, y), else 0."},
        {"instance_position", "x, y, obj", "The instance of obj at (x, y), or noone."},
        {"position_change", "x, y, obj, performevent", "Changes every instance at (x, y) into obj."},
        {"collision_point", "x, y, obj, prec, notme",
         "The first instance of obj that contains the point (x, y), or noone."},
        {"collision_rectangle", "x1, y1, x2, y2, obj, prec, notme",
         "X1, y1, x2, y2, obj, prec, notme id of the first matching instance that meets the rectangle, else "
         "noone."},
        {"collision_circle", "xc, yc, radius, obj, prec, notme",
         "Xc, yc, radius, obj, prec, notme as collision_ellipse with the rectangle xc - radius, yc - radius, "
         "xc + radius, yc + radius."},
        {"collision_ellipse", "x1, y1, x2, y2, obj, prec, notme",
         "X1, y1, x2, y2, obj, prec, notme id of the first matching instance that meets the ellipse, else "
         "noone."},
        {"collision_line", "x1, y1, x2, y2, obj, prec, notme",
         "X1, y1, x2, y2, obj, prec, notme id of the first matching instance that meets the line, else "
         "noone."},
    });

} // namespace
} // namespace qx
