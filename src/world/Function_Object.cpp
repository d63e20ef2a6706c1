// Script functions of the object resources: queries, defaults, parents, adding, deleting and
// editing events.
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "world/Event_Main.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"

namespace qx {

namespace {

int32_t Int(const RValue &v) {
    // Scripts pass numbers as reals; indexes and flags of this group all start from ArgReal, and
    // indexes are then rounded to 32 bits here.
    return RoundToInt32(ArgReal(v));
}

void object_exists(QX_ARGS) {
    result.SetReal(ObjectExists(Int(args[0])) ? 1 : 0);
}

void object_get_name(QX_ARGS) {
    result.SetString(ObjectName(Int(args[0])));
}

// Getters of one field, -1 for an object that is not valid.
template <typename Field> void Get(RValue &result, const RValue &ind, Field field) {
    const CObject *o = GetObject(Int(ind));
    // The field is converted to double whatever its type. A field that itself holds -1 cannot be
    // told from a missing object by the result alone.
    result.SetReal(o ? double(field(*o)) : -1.0);
}

void object_get_sprite(QX_ARGS) {
    Get(result, args[0], [](const CObject &o) { return o.sprite_index; });
}
void object_get_solid(QX_ARGS) {
    Get(result, args[0], [](const CObject &o) { return o.solid ? 1 : 0; });
}
void object_get_visible(QX_ARGS) {
    Get(result, args[0], [](const CObject &o) { return o.visible ? 1 : 0; });
}
void object_get_depth(QX_ARGS) {
    Get(result, args[0], [](const CObject &o) { return o.depth; });
}
void object_get_persistent(QX_ARGS) {
    Get(result, args[0], [](const CObject &o) { return o.persistent ? 1 : 0; });
}
void object_get_mask(QX_ARGS) {
    Get(result, args[0], [](const CObject &o) { return o.mask_index; });
}
void object_get_parent(QX_ARGS) {
    Get(result, args[0], [](const CObject &o) { return o.parent_index; });
}

void object_is_ancestor(QX_ARGS) {
    const int32_t ind = Int(args[0]);
    // Three answers are possible: -1 when the object itself is missing, otherwise 1 or 0. The
    // supposed ancestor is not tested here, only handed to IsAncestor.
    if (!ObjectExists(ind)) {
        result.SetReal(-1);
        return;
    }
    result.SetReal(IsAncestor(ind, Int(args[1])) ? 1 : 0);
}

void object_set_sprite(QX_ARGS) {
    // The setters skip a missing object without an error. The new value is stored as given:
    // whether a sprite with that index exists is not asked here.
    if (CObject *o = GetObject(Int(args[0]))) o->sprite_index = Int(args[1]);
}
void object_set_depth(QX_ARGS) {
    if (CObject *o = GetObject(Int(args[0]))) o->depth = Int(args[1]);
}
void object_set_mask(QX_ARGS) {
    if (CObject *o = GetObject(Int(args[0]))) o->mask_index = Int(args[1]);
}
void object_set_solid(QX_ARGS) {
    // The flag goes through IsTrue on the real value, so the object stores a plain bool and the
    // getter answers 1 or 0.
    if (CObject *o = GetObject(Int(args[0]))) o->solid = IsTrue(ArgReal(args[1]));
}
void object_set_visible(QX_ARGS) {
    if (CObject *o = GetObject(Int(args[0]))) o->visible = IsTrue(ArgReal(args[1]));
}
void object_set_persistent(QX_ARGS) {
    if (CObject *o = GetObject(Int(args[0]))) o->persistent = IsTrue(ArgReal(args[1]));
}

void object_set_parent(QX_ARGS) {
    CObject *o = GetObject(Int(args[0]));
    if (!o) return;
    // Not checked for loops: every walk up a parent chain is bounded by the size of the table.
    o->parent_index = Int(args[1]);
    // Has to follow the write to parent_index, since a rebuild before it would still work from the
    // old parent. The event functions below make the same call after their edits.
    BuildEventObjects();
    // The family index follows the new chain at once.
    Instances().RebuildIndexes();
}

void object_add(QX_ARGS) {
    result.SetReal(AddObject());
}

void object_delete(QX_ARGS) {
    // The result of DeleteObject is the only test for existence; a failure becomes an error
    // message and no value is returned to the script.
    if (!DeleteObject(Int(args[0]))) ReportActionError("Trying to delete non-existing object.", false);
}

// Replaces the object's events of one type by a copy that can be edited while the old ones may
// still be running.
std::vector<CEvent> &EditableEvents(CObject &o, int type) {
    // Moving a vector hands over its buffer, so the old events stay at their addresses and
    // references held by running code remain good. Copying first and editing the original would
    // pull them away. The type is used as an index unchecked, so callers must have tested it.
    auto old = std::make_shared<std::vector<CEvent>>(std::move(o.events[size_t(type)]));
    o.events[size_t(type)] = *old;
    // Passing on the shared pointer keeps the old events alive beyond this function; letting it go
    // out of scope here would destroy them at once.
    RetireLater(std::move(old));
    return o.events[size_t(type)];
}

void object_event_clear(QX_ARGS) {
    CObject *o = GetObject(Int(args[0]));
    const int type = Int(args[1]), number = Int(args[2]);
    // OwnEvent must say yes before type and number are used as indexes below.
    if (!o || !OwnEvent(*o, type, number)) return;
    // Only the actions are emptied. The event keeps its place in the list, so the numbers of the
    // others do not move.
    EditableEvents(*o, type)[size_t(number)].actions.clear();
    BuildEventObjects();
}

void object_event_add(QX_ARGS) {
    CObject *o = GetObject(Int(args[0]));
    const int type = Int(args[1]), number = Int(args[2]);
    // The type is checked here because EditableEvents indexes with it directly. The number has
    // only a lower bound, as the event may not exist yet.
    if (!o || type < 0 || type >= EventTypeCount || number < 0) return;
    // Called for its effect, so the returned reference is dropped. It must run before
    // GetOrAddEvent, which may add to the list, and so that the pointer below leads into the new
    // copy and not into the retired one.
    EditableEvents(*o, type);
    CEvent *event = GetOrAddEvent(*o, type, number);
    // Without an event nothing was added, so the rebuild is skipped.
    if (!event) return;
    AddCodeAction(*event, args[3].str.str());
    BuildEventObjects();
}

// The number given is the handler's highest args index plus one; object_event_add reads args[3]
// and so has 4. object_name and object_get_name share one handler.
const FunctionRegistrar registrar([] {
    AddFunction("object_exists", object_exists, 1);
    AddFunction("object_get_name", object_get_name, 1);
    AddFunction("object_name", object_get_name, 1);
    AddFunction("object_get_sprite", object_get_sprite, 1);
    AddFunction("object_get_solid", object_get_solid, 1);
    AddFunction("object_get_visible", object_get_visible, 1);
    AddFunction("object_get_depth", object_get_depth, 1);
    AddFunction("object_get_persistent", object_get_persistent, 1);
    AddFunction("object_get_mask", object_get_mask, 1);
    AddFunction("object_get_parent", object_get_parent, 1);
    AddFunction("object_is_ancestor", object_is_ancestor, 2);
    AddFunction("object_set_sprite", object_set_sprite, 2);
    AddFunction("object_set_solid", object_set_solid, 2);
    AddFunction("object_set_visible", object_set_visible, 2);
    AddFunction("object_set_depth", object_set_depth, 2);
    AddFunction("object_set_persistent", object_set_persistent, 2);
    AddFunction("object_set_mask", object_set_mask, 2);
    AddFunction("object_set_parent", object_set_parent, 2);
    AddFunction("object_add", object_add, 0);
    AddFunction("object_delete", object_delete, 1);
    AddFunction("object_event_clear", object_event_clear, 3);
    AddFunction("object_event_add", object_event_add, 4);
});

} // namespace

} // namespace qx
