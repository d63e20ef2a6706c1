// Drawing a frame of the current room, the views following their instances, the caption, and
// screen_redraw.
#include "graphics/Graphics_Room.h"

#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "code/Function_String.h"
#include "code/Variable_BuiltIn.h"
#include "graphics/Background_Class.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Particle_Main.h"
#include "graphics/Sprite_Class.h"
#include "platform/Platform_GL.h"
#include "platform/Platform_Text.h"
#include "runner/Runner_Data.h"
#include "world/Event_Kind.h"
#include "world/Event_Main.h"
#include "world/Instance_Class.h"
#include "world/Object_Main.h"
#include "world/Room_Class.h"
#include "world/Room_Main.h"
#include "world/Run_Main.h"

#include <algorithm>
#include <cmath>

namespace qx {

namespace {


// A frame number for a real image index: its floor, kept inside the 32-bit range.
int32_t FrameOf(double image_index) {
    const double f = std::floor(image_index);
    // The negated test also catches NaN, for which every ordered comparison is false; f != f then
    // tells it apart and gives frame 0. Converting a value outside the range to int32_t would be
    // undefined. Within range -0.5 gives frame -1, not 0.
    if (!(f > -2147483648.0)) return f != f ? 0 : INT32_MIN;
    if (f > 2147483647.0) return INT32_MAX;
    return int32_t(f);
}

void SetDepth(double z) {
    SetDrawDepth(z);
}

void DrawLayers(const CRoom &room, bool foreground, double left, double top, double right, double bottom) {
    for (const CBack &layer : room.backgrounds) {
        // One walk draws either the background or the foreground layers, in the order of the
        // room's array, so later layers cover earlier ones.
        if (!layer.visible || layer.foreground != foreground) continue;
        const CBackground *b = Game().backgrounds.Get(layer.background);
        if (!b) continue;
        b->DrawTiled(layer.x, layer.y, layer.xscale, layer.yscale, layer.htiled, layer.vtiled, left, top,
                     right - left, bottom - top, layer.blend, layer.alpha);
    }
}

void DrawTile(const RTile &t, double left, double top, double right, double bottom) {
    // Skips a tile that lies beyond an edge of the drawn area. The comparisons are strict, so a
    // tile that just touches the edge is still drawn.
    if (right < t.x || bottom < t.y || left > t.x + t.width * t.xscale || top > t.y + t.height * t.yscale)
        return;
    const CBackground *b = Game().backgrounds.Get(t.background);
    if (!b) return;
    // The cap keeps a very deep tile in front of the background layers, which are drawn at 12000.
    // DrawInstance and the particle systems use the same cap.
    SetDepth(std::min(t.depth, 11000.0));
    b->DrawPart(t.left, t.top, t.width, t.height, t.x, t.y, t.xscale, t.yscale, t.blend, t.alpha);
}

void DrawInstance(CInstance *inst) {
    SetDepth(std::min(inst->depth, 11000.0));
    int32_t found_on = -1;
    // A Draw event replaces the default drawing: the sprite appears just when the event draws it.
    // The object the event was found on is passed along with it.
    if (const CEvent *ev = FindEvent(inst->object_index, EventDraw, 0, &found_on)) {
        PerformFoundEvent(inst, inst, *ev, found_on, EventDraw, 0);
        return;
    }
    const CSprite *s = Game().sprites.Get(inst->sprite_index);
    if (!s) return;
    const int32_t frame = FrameOf(inst->image_index);
    // A sprite with no scaling, rotation, tint or transparency takes the simple path; a difference
    // in one of these values needs DrawExt.
    if (inst->image_xscale == 1 && inst->image_yscale == 1 && inst->image_angle == 0 &&
        inst->image_blend == 16777215 && inst->image_alpha == 1)
        s->DrawSimple(frame, inst->x, inst->y);
    else
        s->DrawExt(frame, inst->x, inst->y, inst->image_xscale, inst->image_yscale, inst->image_angle,
                   inst->image_blend, inst->image_alpha);
}

// The followed instance: by id above 99999, else the first of the object's instances.
CInstance *Followed(int32_t follow) {
    CInstanceList &list = Instances();
    if (follow > 99999) {
        // Deleted instances can still be in the list, so an id match alone is not enough.
        for (int32_t i = 0; i < list.Count(); ++i) {
            CInstance *inst = list.At(i);
            if (inst->id == follow && !inst->deleted) return inst;
        }
        return nullptr;
    }
    if (!ObjectExists(follow)) return nullptr;
    for (CInstance *inst : list.Family(follow))
        if (!inst->deleted) return inst;
    return nullptr;
}

void SetCaption(const std::string &text) {
    WindowState &w = Window();
    // The caption is worked out every frame, and this test keeps an unchanged one from being sent
    // to the window again.
    if (w.caption == text) return;
    // Stored even when there is no device, since the window state is the record that
    // ApplyWindowLayout pushes later.
    w.caption = text;
    if (Device()) Device()->SetCaption(Cp1252ToUtf8(text));
}

} // namespace

RoomDrawState &RoomDraw() {
    static RoomDrawState state;
    return state;
}

int32_t FollowEdge(int32_t p, int32_t border, int32_t size, int32_t edge, int32_t room_size, int32_t speed) {
    // Wide intermediate values: positions and sizes come from game code and may be extreme.
    int64_t e = edge;
    // While two borders fit inside the view, it moves just far enough to keep p a border away from
    // the edge. With p 300, border 32, size 320 and edge 0, 332 passes 320 and the new edge is 12.
    if (2 * int64_t(border) < size) {
        if (int64_t(p) - border < edge)
            e = int64_t(p) - border;
        else if (int64_t(p) + border > int64_t(edge) + size)
            e = int64_t(p) + border - size;
    } else {
        // Borders that meet or overlap leave no free zone, so the view centres on p: 300 with size
        // 320 gives 140.
        e = int64_t(p) - size / 2;
    }
    if (e < 0) e = 0;
    // Tested after the lower limit, so the far end of the room wins. A view of 320 in a room of
    // 200 gets the edge -120.
    if (e + size > room_size) e = int64_t(room_size) - size;
    // The speed limit comes last and bounds the step from the old edge: at speed 4 a target of 12
    // from edge 0 gives 4. A negative speed means no limit, and the view jumps to its target. As
    // the limit has the last word, a view far outside the room returns over several frames.
    if (speed >= 0) e = std::clamp<int64_t>(e, int64_t(edge) - speed, int64_t(edge) + speed);
    return int32_t(std::clamp<int64_t>(e, INT32_MIN, INT32_MAX));
}

void FollowViews() {
    CRoom &room = CurrentRoomSettings();
    auto &maps = ViewMaps();
    // Every slot is switched off first, so a view hidden since the last frame, or views disabled
    // as a whole, leave no active mapping behind.
    for (size_t i = 0; i < RoomViewCount; ++i)
        maps[i].active = false;
    if (!room.views_enabled) return;
    for (size_t i = 0; i < RoomViewCount; ++i) {
        CView &v = room.views[i];
        if (!v.visible) continue;
        // With nothing to follow the view keeps its position, and its mapping is still filled in
        // below.
        if (const CInstance *inst = Followed(v.follow)) {
            const int32_t rx = RoundToInt32(inst->x), ry = RoundToInt32(inst->y);
            const int32_t nx = FollowEdge(rx, v.hborder, v.view_w, v.view_x, room.width, v.hspeed);
            const int32_t ny = FollowEdge(ry, v.vborder, v.view_h, v.view_y, room.height, v.vspeed);
            // Written back into the room, so the next frame measures its border and speed from
            // here. The mapping below must be copied after this, or it would lag one frame behind.
            v.view_x = nx;
            v.view_y = ny;
        }
        RViewMap &m = maps[i];
        m.active = true;
        m.view_x = v.view_x, m.view_y = v.view_y, m.view_w = v.view_w, m.view_h = v.view_h;
        m.port_x = v.port_x, m.port_y = v.port_y, m.port_w = v.port_w, m.port_h = v.port_h;
        m.angle = v.angle;
    }
}

void DrawRoomArea(double left, double top, double right, double bottom) {
    CRoom &room = CurrentRoomSettings();
    if (room.draw_background_color) ClearColor(room.background_color, 1);
    // Done for each drawn area, so in 3D mode the depths left by one view cannot hide parts of the
    // next.
    ClearDepth();
    SetDepth(12000);
    DrawLayers(room, false, left, top, right, bottom);
    // Tiles, instances and the particle systems that draw themselves merge by depth; at equal depths
    // the particles come first, then the instance, then the tile. The lengths are read at every
    // turn: what a Draw event adds is reached in the same walk. Systems at -100000000 or below are
    // left to the game to draw.
    constexpr double LowestParticleDepth = -100000000.0;
    CInstanceList &list = Instances();
    size_t t = 0;
    int32_t i = 0;
    double particle_depth = HighestDrawDepth();
    while (true) {
        // Both skips run again at every turn because a Draw event may hide or delete entries not
        // yet reached.
        while (t < room.tiles.size() && !room.tiles[t].visible)
            ++t;
        while (i < list.Count() && (list.At(i)->deleted || !list.At(i)->visible))
            ++i;
        const bool tile_left = t < room.tiles.size(), instance_left = i < list.Count();
        const bool particles_left = particle_depth > LowestParticleDepth;
        if (!tile_left && !instance_left && !particles_left) break;
        // Each turn draws the deepest of the three candidates, so the walk goes from far to near.
        // A tile at 100, particles at 50 and an instance at 0 come out in that order.
        if (particles_left && (!instance_left || particle_depth >= list.At(i)->depth) &&
            (!tile_left || particle_depth >= room.tiles[t].depth)) {
            SetDepth(std::min(particle_depth, 11000.0));
            DrawSystemsAtDepth(particle_depth);
            // Moves on to the next particle depth; the tile and instance positions stay where they
            // are.
            particle_depth = NextDrawDepth(particle_depth);
        } else if (tile_left && (!instance_left || room.tiles[t].depth > list.At(i)->depth)) {
            const RTile tile = room.tiles[t++]; // a copy: nothing drawn may move it
            DrawTile(tile, left, top, right, bottom);
        } else {
            // The index advances before the event code runs, as part of fetching the instance.
            DrawInstance(list.At(i++));
            if (CurrentRoom() == nullptr || &Instances() != &list) return; // the game ended meanwhile
        }
    }
    // Foreground layers and then the cursor sprite get depths of their own, nearer than the
    // background's 12000, and are drawn after the merge so that they lie on top.
    SetDepth(-12000);
    DrawLayers(room, true, left, top, right, bottom);
    SetDepth(-13000);
    if (const CSprite *cursor = Game().sprites.Get(GameValues().cursor_sprite)) {
        int32_t mx = 0, my = 0;
        // The cursor is drawn in room coordinates, so the mouse position is first mapped through
        // the views.
        ViewsMousePosition(mx, my);
        cursor->DrawExt(cursor_frame, mx, my, 1, 1, 0, 16777215, 1);
    }
}

std::string RoomCaption(const std::string &caption, int32_t score, int32_t lives, double health) {
    const RoomDrawState &s = RoomDraw();
    std::string text = caption;
    // A score of 0 or less is left out until a game has assigned show_score; its setter records
    // that in score_assigned. With the label "score: " and a score of 50 this adds " score: 50".
    if (s.show_score && (s.score_assigned || score > 0)) text += " " + s.caption_score + std::to_string(score);
    if (s.show_lives) text += " " + s.caption_lives + std::to_string(lives);
    // Health is a real number and is shown rounded: 99.6 reads 100.
    if (s.show_health) text += " " + s.caption_health + std::to_string(RoundToInt64(health));
    return text;
}

void DrawRoomFrame() {
    // A Draw event that redraws the screen would draw itself without end, and would sort the
    // lists being walked: the frame in progress is the one drawn.
    static bool drawing = false;
    if (drawing || !Device() || !CurrentRoom()) return;
    // The destructor clears the flag on each way out, exceptions included; a flag left set would
    // stop every later frame.
    struct Guard {
        Guard() { drawing = true; }
        ~Guard() { drawing = false; }
    } guard;
    // The views are moved before the drawing, so this frame already uses their new positions.
    FollowViews();
    CRoom &room = CurrentRoomSettings();
    // The merge in DrawRoomArea walks forward through both lists and relies on each running from
    // the deepest to the nearest.
    Instances().SortByDepth();
    const auto deeper = [](const RTile &a, const RTile &b) { return a.depth > b.depth; };
    // Checking first saves the sort while the order still holds. The sort is stable, so tiles of
    // equal depth keep their order and do not swap from frame to frame.
    if (!std::is_sorted(room.tiles.begin(), room.tiles.end(), deeper))
        std::stable_sort(room.tiles.begin(), room.tiles.end(), deeper);
    RoomDrawState &s = RoomDraw();
    if (room.views_enabled) {
        // Fills what the ports leave uncovered with the window colour.
        ClearColor(Window().color, 1);
        for (size_t i = 0; i < RoomViewCount; ++i) {
            const CView &v = room.views[i];
            if (!v.visible) continue;
            // Set before the drawing, because Draw events read view_current and CurrentViewMap
            // picks its slot by it.
            s.view_current = int32_t(i);
            SetViewport(v.port_x, v.port_y, v.port_w, v.port_h);
            SetViewProjection(v.angle, v.view_h, v.view_w, v.view_y, v.view_x);
            const double l = v.view_x, t = v.view_y, w = v.view_w, h = v.view_h;
            // A turned view reaches outside its upright rectangle, so the area used for culling
            // and tiling grows by half the height on the left and right and half the width above
            // and below. A 640 by 480 view gains 240 at each side and 320 at top and bottom,
            // enough for every angle.
            if (std::fabs(v.angle) < 0.01)
                DrawRoomArea(l, t, l + w, t + h);
            else
                DrawRoomArea(l - v.view_h / 2, t - v.view_w / 2, l + w + v.view_h / 2, t + h + v.view_w / 2);
            // A Draw event may have ended the room; the remaining views would then have nothing to
            // draw.
            if (!CurrentRoom()) break;
        }
        const WindowState &w = Window();
        // Replaces the last view's port and projection, which would otherwise stay in force after
        // the loop, with the plain region at one unit to a pixel.
        SetViewport(0, 0, w.region_width, w.region_height);
        SetViewProjection(0, w.region_height, w.region_width, 0, 0);
    } else {
        s.view_current = 0;
        SetViewport(0, 0, room.width, room.height);
        SetViewProjection(0, room.height, room.width, 0, 0);
        DrawRoomArea(0, 0, room.width, room.height);
    }
    if (CurrentRoom())
        SetCaption(RoomCaption(CurrentRoomSettings().caption, GameVariables().score, GameValues().lives,
                               GameValues().health));
    // Outside the drawing of a frame the current view is 0.
    s.view_current = 0;
}

namespace {

// Expands to two lambdas with a comma between them, a getter and a setter, which fill the last two
// arguments of SetBuiltinVariableAccess. The setter rounds first, so 0.4 and -1 both switch the
// flag off. The extra argument is a statement that the setter runs after storing the flag.
#define QX_DRAW_FLAG(field, extra)                                                                           \
    [](CInstance *, int64_t, RValue &o) {                                                                    \
        o.SetReal(RoomDraw().field ? 1.0 : 0.0);                                                             \
        return true;                                                                                         \
    },                                                                                                       \
        [](CInstance *, int64_t, const RValue &v) {                                                          \
            RoomDraw().field = RoundToInt64(v.real) > 0;                                                  \
            extra;                                                                                           \
            return true;                                                                                     \
        }
// The same pair for a text; a number assigned to it is stored as its string form.
#define QX_DRAW_TEXT(field)                                                                                  \
    [](CInstance *, int64_t, RValue &o) {                                                                    \
        o.SetString(RoomDraw().field);                                                                       \
        return true;                                                                                         \
    },                                                                                                       \
        [](CInstance *, int64_t, const RValue &v) {                                                          \
            RoomDraw().field = v.IsString() ? v.str.str() : RealToString(v.real);                            \
            return true;                                                                                     \
        }

} // namespace

void AttachRoomDrawVariables() {
    // The null setter leaves this variable without a way to assign it, as the frame loop sets it.
    SetBuiltinVariableAccess(
        "view_current",
        [](CInstance *, int64_t, RValue &o) {
            o.SetReal(RoomDraw().view_current);
            return true;
        },
        nullptr);
    // Assigning show_score, even to the value it has, marks the score as assigned, and RoomCaption
    // then shows a score of 0 too.
    SetBuiltinVariableAccess("show_score", QX_DRAW_FLAG(show_score, RoomDraw().score_assigned = true));
    SetBuiltinVariableAccess("show_lives", QX_DRAW_FLAG(show_lives, (void)0));
    SetBuiltinVariableAccess("show_health", QX_DRAW_FLAG(show_health, (void)0));
    SetBuiltinVariableAccess("caption_score", QX_DRAW_TEXT(caption_score));
    SetBuiltinVariableAccess("caption_lives", QX_DRAW_TEXT(caption_lives));
    SetBuiltinVariableAccess("caption_health", QX_DRAW_TEXT(caption_health));
}

namespace {

const struct FunctionRegistrar {
    FunctionRegistrar() {
        AddFunction(
            "screen_redraw",
            [](QX_ARGS) {
                // Called from a Draw event, this returns at once because a frame is in progress,
                // and the present below still runs.
                DrawRoomFrame();
                // The hook is null before the graphics preparation and after their release, so it
                // is tested before the call.
                if (Hooks().present_frame) Hooks().present_frame(GameVariables().transition_kind);
            },
            0);
    }
} function_registrar;

} // namespace

} // namespace qx
