// Reference of the built-in functions: surfaces.
#include "code/Code_Reference.h"

namespace qx {
namespace {

// Gathers texture and surface functions in one constant table, where texid names a texture and id
// a surface; surface_get_texture links the two by giving the texture of a surface. surface_create
// yields -1 instead of an id on failure, so a caller needs to check before using the result.
// surface_set_target and surface_reset_target belong together, as drawing returns to the back
// buffer only with the second. The copy entries put the destination and its position before the
// source. Pixel colours keep red in the low byte, so full red is 255.
const ReferenceTable table(
    "Surfaces", ReferenceKind::Function,
    {
        {"texture_exists", "texid", "1 when the texture exists, else 0."},
        {"texture_get_width", "texid", "The width of the texture."},
        {"texture_get_height", "texid", "The height of the texture."},
        {"texture_set_interpolation", "linear", "Turns linear interpolation of textures on or off."},
        {"texture_set_blending", "blend", "Turns blending with the drawing colour and alpha on or off."},
        {"texture_set_repeat", "repeat", "Turns texture repetition on or off."},
        {"texture_preload", "texid", "Puts the texture in video memory now."},
        {"texture_set_priority", "texid, prio", "Sets the priority of the texture for video memory."},
        {"surface_create", "w, h", "The new surface id, or -1."},
        {"surface_exists", "id", "1 when the surface exists, else 0."},
        {"surface_free", "id", "Frees the surface."},
        {"surface_get_width", "id", "The width of the surface."},
        {"surface_get_height", "id", "The height of the surface."},
        {"surface_get_texture", "id", "The texture of the surface."},
        {"surface_set_target", "id", "Sets the target of the surface."},
        {"surface_reset_target", "", "Drawing goes to the back buffer again."},
        {"surface_save", "id, fname", "The whole surface as a Windows bitmap file."},
        {"surface_save_part", "id, fname, x, y, w, h", "Saves a rectangle of the surface as a picture file."},
        {"surface_getpixel", "id, x, y", "The colour of that pixel (a script colour, red in the low byte)."},
        {"surface_copy", "destination, x, y, source",
         "Copies the whole source surface to (x, y) of the destination."},
        {"surface_copy_part", "destination, x, y, source, xs, ys, ws, hs",
         "Copies the part (xs, ys, ws, hs) of the source to (x, y)."},
    });

} // namespace
} // namespace qx
