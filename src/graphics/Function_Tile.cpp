// tile_ functions: the tiles of the current room by id, and its tile layers by depth.
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "runner/Runner_Data.h"
#include "world/Room_Main.h"

#include <algorithm>

namespace qx {

namespace {

// The tile of the current room with that id, or nullptr.
RTile *Tile(const RValue &id) {
    // The result points into the room's own tiles, so use it within the call and do not keep it
    // across adding or deleting tiles. Without a current room no id names a tile.
    CLiveRoom *live = CurrentRoom();
    if (!live) return nullptr;
    const int32_t i = FindTileById(live->room, live->last_found_tile, ArgInt32(id));
    return i < 0 ? nullptr : &live->room.tiles[size_t(i)];
}

// A getter: the field, or the report and the default for an id that names no tile.
template <typename F> void Get(const RValue &id, RValue &result, F field, double missing = 0) {
    // The field is a callable so that one body serves the getters whatever the type of the member:
    // the cast to double turns a bool such as visible into 1 or 0. Having no current room counts
    // as a missing tile and is reported the same way.
    const RTile *t = Tile(id);
    if (!t) {
        ReportActionError("Tile does not exist.", false);
        result = RValue(missing);
        return;
    }
    result = RValue(double(field(*t)));
}

// For the functions that search by position or depth and so need no last_found_tile; nullptr when
// there is no current room.
CRoom *Room() {
    CLiveRoom *live = CurrentRoom();
    return live ? &live->room : nullptr;
}

// The getters go through Get and report an unknown tile, whereas the setters test Tile themselves
// and silently do nothing. Functions that hand a tile back to the script return its id, not its
// index in the room's tiles.
void AddTileFunctions() {
    AddFunction(
        "tile_get_x", [](QX_ARGS) { Get(args[0], result, [](const RTile &t) { return t.x; }); }, 1);
    AddFunction(
        "tile_get_y", [](QX_ARGS) { Get(args[0], result, [](const RTile &t) { return t.y; }); }, 1);
    AddFunction(
        "tile_get_left", [](QX_ARGS) { Get(args[0], result, [](const RTile &t) { return t.left; }); }, 1);
    AddFunction(
        "tile_get_top", [](QX_ARGS) { Get(args[0], result, [](const RTile &t) { return t.top; }); }, 1);
    AddFunction(
        "tile_get_width", [](QX_ARGS) { Get(args[0], result, [](const RTile &t) { return t.width; }); }, 1);
    AddFunction(
        "tile_get_height", [](QX_ARGS) { Get(args[0], result, [](const RTile &t) { return t.height; }); }, 1);
    AddFunction(
        "tile_get_depth", [](QX_ARGS) { Get(args[0], result, [](const RTile &t) { return t.depth; }); }, 1);
    AddFunction(
        "tile_get_visible", [](QX_ARGS) { Get(args[0], result, [](const RTile &t) { return t.visible; }); },
        1);
    AddFunction(
        "tile_get_xscale", [](QX_ARGS) { Get(args[0], result, [](const RTile &t) { return t.xscale; }); }, 1);
    AddFunction(
        "tile_get_yscale", [](QX_ARGS) { Get(args[0], result, [](const RTile &t) { return t.yscale; }); }, 1);
    AddFunction(
        "tile_get_blend", [](QX_ARGS) { Get(args[0], result, [](const RTile &t) { return t.blend; }); }, 1);
    AddFunction(
        "tile_get_alpha", [](QX_ARGS) { Get(args[0], result, [](const RTile &t) { return t.alpha; }); }, 1);
    AddFunction(
        "tile_get_background",
        [](QX_ARGS) {
            // The default is -1 here, so that a missing tile is not mistaken for one that shows
            // background 0.
            Get(
                args[0], result, [](const RTile &t) { return t.background; }, -1);
        },
        1);
    AddFunction(
        "tile_set_position",
        [](QX_ARGS) {
            // The comma joins both assignments into the single statement governed by the if, where
            // t is in scope.
            if (RTile *t = Tile(args[0])) t->x = ArgReal(args[1]), t->y = ArgReal(args[2]);
        },
        3);
    AddFunction(
        "tile_set_visible",
        [](QX_ARGS) {
            // Numbers become flags at one half: 0.5 shows the tile and 0.4 hides it.
            if (RTile *t = Tile(args[0])) t->visible = ArgReal(args[1]) >= 0.5;
        },
        2);
    AddFunction(
        "tile_set_background",
        [](QX_ARGS) {
            RTile *t = Tile(args[0]);
            // The tile is checked first, so an unknown tile ends the call before the background is
            // looked at and no report is made.
            if (!t) return;
            // An unknown background is refused and the tile keeps the one it had.
            if (!Game().backgrounds.Exists(ArgInt32(args[1]))) {
                ReportActionError("Background does not exist.", false);
                return;
            }
            t->background = ArgInt32(args[1]);
        },
        2);
    AddFunction(
        "tile_set_region",
        [](QX_ARGS) {
            // The region is stored as whole numbers, unlike position and scale, which stay real.
            // The four values are not compared with the size of the background.
            if (RTile *t = Tile(args[0]))
                t->left = ArgInt32(args[1]), t->top = ArgInt32(args[2]), t->width = ArgInt32(args[3]),
                t->height = ArgInt32(args[4]);
        },
        5);
    AddFunction(
        "tile_set_depth",
        [](QX_ARGS) {
            if (RTile *t = Tile(args[0])) t->depth = ArgReal(args[1]);
        },
        2);
    AddFunction(
        "tile_set_scale",
        [](QX_ARGS) {
            if (RTile *t = Tile(args[0])) t->xscale = ArgReal(args[1]), t->yscale = ArgReal(args[2]);
        },
        3);
    AddFunction(
        "tile_set_blend",
        [](QX_ARGS) {
            // The colour is held as an integer, so a real argument is rounded before it is stored.
            if (RTile *t = Tile(args[0])) t->blend = RoundToInt32(ArgReal(args[1]));
        },
        2);
    AddFunction(
        "tile_set_alpha",
        [](QX_ARGS) {
            if (RTile *t = Tile(args[0])) t->alpha = ArgReal(args[1]);
        },
        2);
    AddFunction(
        "tile_add",
        [](QX_ARGS) {
            CLiveRoom *live = CurrentRoom();
            const int32_t back = ArgInt32(args[0]);
            // The background is checked before the room, so a bad background is reported even when
            // no room is current. A missing room alone just gives -1.
            if (!Game().backgrounds.Exists(back)) {
                ReportActionError("Background does not exist.", false);
                result = RValue(-1.0);
                return;
            }
            if (!live) {
                result = RValue(-1.0);
                return;
            }
            // Only the background, region, position and depth come from the script; scale, blend,
            // alpha and visibility keep what a fresh RTile holds.
            RTile t;
            t.background = back;
            t.left = ArgInt32(args[1]), t.top = ArgInt32(args[2]), t.width = ArgInt32(args[3]),
            t.height = ArgInt32(args[4]);
            t.x = ArgReal(args[5]), t.y = ArgReal(args[6]), t.depth = ArgReal(args[7]);
            const int32_t i = AddTile(live->room, live->last_found_tile, t);
            // AddTile answers with an index, which is turned into the id stored in the new tile,
            // since the other tile functions take ids.
            result = RValue(double(live->room.tiles[size_t(i)].id));
        },
        8);
    AddFunction(
        "tile_delete",
        [](QX_ARGS) {
            CLiveRoom *live = CurrentRoom();
            if (!live) return;
            // Deleting needs the index rather than a pointer, so the lookup is made here instead
            // of through Tile.
            DeleteTile(live->room, FindTileById(live->room, live->last_found_tile, ArgInt32(args[0])));
        },
        1);
    // Asks Tile directly and not Get, so an unknown id answers 0 without a report.
    AddFunction(
        "tile_exists", [](QX_ARGS) { result = RValue(Tile(args[0]) ? 1.0 : 0.0); }, 1);
    AddFunction(
        "tile_find",
        [](QX_ARGS) {
            const CRoom *r = Room();
            // The position passes through ArgInt32 before it becomes a double, so the search is
            // made at whole coordinates. The layer searches below take theirs as reals.
            const int32_t i = r ? FindTileAt(*r, double(ArgInt32(args[0])), double(ArgInt32(args[1])),
                                             ArgReal(args[2]) >= 0.5)
                                : -1;
            // Without a room the index is -1, so r is not dereferenced when it is null.
            result = RValue(i < 0 ? -1.0 : double(r->tiles[size_t(i)].id));
        },
        3);
    AddFunction(
        "tile_delete_at",
        [](QX_ARGS) {
            // Converts the position and the flag just as tile_find does, so both work on the same
            // point for the same arguments.
            if (CRoom *r = Room())
                DeleteTilesAt(*r, double(ArgInt32(args[0])), double(ArgInt32(args[1])),
                              ArgReal(args[2]) >= 0.5);
        },
        3);
    AddFunction(
        "tile_layer_hide",
        [](QX_ARGS) {
            // A layer is named by its depth alone, passed on as a real without rounding. The
            // tile_layer_ functions do nothing when there is no current room, except
            // tile_layer_find, which answers -1.
            if (CRoom *r = Room()) HideLayer(*r, ArgReal(args[0]));
        },
        1);
    AddFunction(
        "tile_layer_show",
        [](QX_ARGS) {
            if (CRoom *r = Room()) ShowLayer(*r, ArgReal(args[0]));
        },
        1);
    AddFunction(
        "tile_layer_delete",
        [](QX_ARGS) {
            if (CRoom *r = Room()) DeleteLayer(*r, ArgReal(args[0]));
        },
        1);
    AddFunction(
        "tile_layer_shift",
        [](QX_ARGS) {
            if (CRoom *r = Room()) ShiftLayer(*r, ArgReal(args[0]), ArgReal(args[1]), ArgReal(args[2]));
        },
        3);
    AddFunction(
        "tile_layer_find",
        [](QX_ARGS) {
            const CRoom *r = Room();
            // Takes the depth first and then the point, whereas tile_find takes the point first
            // and a flag last.
            const int32_t i =
                r ? FindLayerTileAt(*r, ArgReal(args[0]), ArgReal(args[1]), ArgReal(args[2])) : -1;
            result = RValue(i < 0 ? -1.0 : double(r->tiles[size_t(i)].id));
        },
        3);
    AddFunction(
        "tile_layer_delete_at",
        [](QX_ARGS) {
            if (CRoom *r = Room())
                DeleteLayerTilesAt(*r, ArgReal(args[0]), ArgReal(args[1]), ArgReal(args[2]));
        },
        3);
    AddFunction(
        "tile_layer_depth",
        [](QX_ARGS) {
            if (CRoom *r = Room()) SetLayerDepth(*r, ArgReal(args[0]), ArgReal(args[1]));
        },
        2);
}

// Constructed during static initialization; this is the only use of AddTileFunctions here.
const FunctionRegistrar registrar(AddTileFunctions);

} // namespace

} // namespace qx
