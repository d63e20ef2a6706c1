// Reference of the built-in functions: instances and objects.
#include "code/Code_Reference.h"

namespace qx {
namespace {

// Covers the functions for running events, for creating, finding and deactivating instances, and
// for reading or changing objects. Numeric arguments serve as flags with 0.5 as the threshold, so
// 0.5 is true and 0.4 is false. Deactivating acts on active instances and activating on
// deactivated ones, so repeating either call changes nothing more. Choosing an object in these
// calls also reaches instances of its descendants, which the texts express through the family
// index or the ancestor test.
const ReferenceTable table(
    "Instances and objects", ReferenceKind::Function,
    {
        {"event_perform", "type, numb", "Performs an event of the instance's object."},
        {"event_perform_object", "obj, type, numb", "Performs an event of another object on the instance."},
        {"event_user", "numb", "Performs a user event."},
        {"instance_create", "x, y, obj",
         "Creates an instance of obj at (x, y) and performs its Create event; returns its id."},
        {"instance_copy", "performevent",
         "Creates an instance of the caller's object at the caller's position, copies all fields of the "
         "caller into it, gives it back its own new id, then, if performevent is at least 0.5, performs its "
         "Create event."},
        {"instance_destroy", "", "Destroys the instance, performing its Destroy event."},
        {"instance_exists", "obj", "1 when an instance of obj (or with that id) exists, else 0."},
        {"instance_find", "obj, n",
         "The id of the n-th (from 0) matching instance that is not deleted, in list order (family index for "
         "an object, instance list for all)."},
        {"instance_nearest", "x, y, obj", "The instance of obj nearest to (x, y)."},
        {"instance_furthest", "x, y, obj", "The instance of obj furthest from (x, y)."},
        {"instance_deactivate_all", "notme", "Sets deactivated on every active instance."},
        {"instance_deactivate_object", "obj",
         "Sets deactivated on the matching instances (self, other, all, an id, or the family index of an "
         "object)."},
        {"instance_deactivate_region", "left, top, width, height, inside, notme",
         "Sets deactivated on every active instance for which (inside >= 0.5) equals whether its bounding "
         "box meets the rectangle."},
        {"instance_activate_all", "", "Clears deactivated on every deactivated instance."},
        {"instance_activate_object", "obj",
         "Clears deactivated on the matching deactivated instances: self, other, every one for all, the one "
         "with that id, or every one whose object is obj or has obj as an ancestor."},
        {"instance_activate_region", "left, top, width, height, inside",
         "Clears deactivated on every deactivated instance for which (inside >= 0.5) equals whether its "
         "bounding box meets the rectangle."},
        {"object_exists", "ind", "1 when the object exists, else 0."},
        {"object_get_name", "ind", "Its name, \"<undefined>\" when not valid."},
        {"object_name", "ind", "Its name, \"<undefined>\" when not valid."},
        {"object_get_sprite", "ind", "The sprite of the object."},
        {"object_get_solid", "ind", "The solid of the object."},
        {"object_get_visible", "ind", "The visible of the object."},
        {"object_get_depth", "ind", "The depth of the object."},
        {"object_get_persistent", "ind", "The persistent of the object."},
        {"object_get_mask", "ind", "The mask of the object."},
        {"object_get_parent", "ind", "The parent of the object."},
        {"object_is_ancestor", "ind1, ind2", "-1 when ind1 is not valid."},
        {"object_set_sprite", "ind, value", "Sets the sprite of the object."},
        {"object_set_solid", "ind, value", "Sets the flag (value >= 0.5) when ind is valid."},
        {"object_set_visible", "ind, value", "Sets the flag (value >= 0.5) when ind is valid."},
        {"object_set_depth", "ind, value", "Sets the depth of the object."},
        {"object_set_persistent", "ind, value", "Sets the flag (value >= 0.5) when ind is valid."},
        {"object_set_mask", "ind, value", "Sets the mask of the object."},
        {"object_set_parent", "ind, obj", "Sets the parent of the object."},
        {"object_add", "", "A new object; returns its index."},
        {"object_delete", "ind", "Deletes the object."},
        {"object_event_clear", "ind, evtype, evnumb", "Removes an event of the object."},
        {"object_event_add", "ind, evtype, evnumb, codestr",
         "Adds code as an action of an event of the object."},
    });

} // namespace
} // namespace qx
