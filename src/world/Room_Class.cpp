// The room record.
#include "world/Room_Class.h"

#include "code/Code_Value.h"
#include "runner/Support_Stream.h"

namespace qx {

namespace {
// Reads and writes the room record: settings, background layers, views, placed instances and
// tiles, each group led by its count. Loading and saving mirror each other field by field, so a
// change to one needs the same change in the other. Not every member is stored: layer scales are
// derived again from the stretch flag, while view angles and the tiles' scale, blend, alpha and
// visibility start from fixed values. Positions held as reals are stored as integers.
constexpr int32_t RoomVersion = 541;
}

bool CRoom::LoadFromStream(CStream &s, const std::function<std::pair<int, int>(int)> &background_size) {
    *this = CRoom();
    // On another version the room stays at its defaults, since it was reset before this check.
    if (s.ReadInt() != RoomVersion) return false;
    caption = s.ReadString();
    width = s.ReadInt();
    height = s.ReadInt();
    speed = s.ReadInt();
    persistent = s.ReadBool();
    background_color = s.ReadInt();
    draw_background_color = s.ReadBool();
    creation_code = s.ReadString();
    // The count comes from the record. With 5 layers stored, the remaining three keep the defaults
    // set by the reset.
    int32_t b = s.ReadInt();
    for (int32_t i = 0; i < b; ++i) {
        // Layers beyond the eighth are read and dropped; the room has eight.
        CBack dropped;
        CBack &l = i < RoomLayerCount ? backgrounds[size_t(i)] : dropped;
        l.visible = s.ReadBool();
        l.foreground = s.ReadBool();
        l.background = s.ReadInt();
        l.x = s.ReadInt();
        l.y = s.ReadInt();
        l.htiled = s.ReadBool();
        l.vtiled = s.ReadBool();
        l.hspeed = s.ReadInt();
        l.vspeed = s.ReadInt();
        l.stretch = s.ReadBool();
        if (l.stretch) {
            // Uses the room's width and height, which therefore have to be read before the layers.
            // A 320 wide background in a 640 wide room gets xscale 2; a size of 0, for an absent
            // background, leaves the scale at 1 and avoids dividing by zero.
            auto [bw, bh] = background_size(l.background);
            if (bw > 0) l.xscale = double(width) / bw;
            if (bh > 0) l.yscale = double(height) / bh;
        }
        l.blend = 16777215;
        l.alpha = 1;
    }
    views_enabled = s.ReadBool();
    int32_t v = s.ReadInt();
    for (int32_t i = 0; i < v; ++i) {
        // As with the layers, surplus views must still be read in full, or the instance count
        // after them would be read from the wrong place.
        CView dropped;
        CView &w = i < RoomViewCount ? views[size_t(i)] : dropped;
        w.visible = s.ReadBool();
        w.view_x = s.ReadInt();
        w.view_y = s.ReadInt();
        w.view_w = s.ReadInt();
        w.view_h = s.ReadInt();
        w.port_x = s.ReadInt();
        w.port_y = s.ReadInt();
        w.port_w = s.ReadInt();
        w.port_h = s.ReadInt();
        w.hborder = s.ReadInt();
        w.vborder = s.ReadInt();
        w.hspeed = s.ReadInt();
        w.vspeed = s.ReadInt();
        w.follow = s.ReadInt();
        w.angle = 0;
    }
    int32_t n = s.ReadInt();
    // Instances have no upper limit, and their order matters: GotoRoom adds them and runs their
    // creation code in this order.
    for (int32_t i = 0; i < n; ++i) {
        RRoomInstance inst;
        inst.x = s.ReadInt();
        inst.y = s.ReadInt();
        inst.object = s.ReadInt();
        inst.id = s.ReadInt();
        inst.creation_code = s.ReadString();
        instances.push_back(std::move(inst));
    }
    int32_t k = s.ReadInt();
    for (int32_t i = 0; i < k; ++i) {
        // Members that are not in the record keep the defaults of RTile: scale 1, alpha 1 and
        // visible.
        RTile t;
        t.x = s.ReadInt();
        t.y = s.ReadInt();
        t.background = s.ReadInt();
        t.left = s.ReadInt();
        t.top = s.ReadInt();
        t.width = s.ReadInt();
        t.height = s.ReadInt();
        t.depth = s.ReadInt();
        t.id = s.ReadInt();
        tiles.push_back(t);
    }
    return true;
}

namespace {
// Stored positions and speeds are integers; the in-memory reals are rounded when written.
int32_t StoredInt(double v) {
    return RoundToInt32(v);
}
} // namespace

void CRoom::SaveToStream(CStream &s) const {
    s.WriteInt(RoomVersion);
    s.WriteString(caption);
    s.WriteInt(width);
    s.WriteInt(height);
    s.WriteInt(speed);
    s.WriteBool(persistent);
    s.WriteInt(background_color);
    s.WriteBool(draw_background_color);
    s.WriteString(creation_code);
    // All eight layers are written, used or not, so the count is constant.
    s.WriteInt(RoomLayerCount);
    for (const CBack &l : backgrounds) {
        s.WriteBool(l.visible);
        s.WriteBool(l.foreground);
        s.WriteInt(l.background);
        s.WriteInt(StoredInt(l.x));
        s.WriteInt(StoredInt(l.y));
        s.WriteBool(l.htiled);
        s.WriteBool(l.vtiled);
        s.WriteInt(StoredInt(l.hspeed));
        s.WriteInt(StoredInt(l.vspeed));
        // Only the flag is stored. The scales are left out because loading works them out again
        // from the background's size.
        s.WriteBool(l.stretch);
    }
    s.WriteBool(views_enabled);
    s.WriteInt(RoomViewCount);
    for (const CView &w : views) {
        s.WriteBool(w.visible);
        s.WriteInt(w.view_x);
        s.WriteInt(w.view_y);
        s.WriteInt(w.view_w);
        s.WriteInt(w.view_h);
        s.WriteInt(w.port_x);
        s.WriteInt(w.port_y);
        s.WriteInt(w.port_w);
        s.WriteInt(w.port_h);
        s.WriteInt(w.hborder);
        s.WriteInt(w.vborder);
        s.WriteInt(w.hspeed);
        s.WriteInt(w.vspeed);
        s.WriteInt(w.follow);
    }
    s.WriteInt(int32_t(instances.size()));
    for (const RRoomInstance &i : instances) {
        // Fractions are lost here, so a room that is saved and loaded again can differ slightly
        // from the one in memory.
        s.WriteInt(StoredInt(i.x));
        s.WriteInt(StoredInt(i.y));
        s.WriteInt(i.object);
        s.WriteInt(i.id);
        s.WriteString(i.creation_code);
    }
    s.WriteInt(int32_t(tiles.size()));
    for (const RTile &t : tiles) {
        s.WriteInt(StoredInt(t.x));
        s.WriteInt(StoredInt(t.y));
        s.WriteInt(t.background);
        s.WriteInt(t.left);
        s.WriteInt(t.top);
        s.WriteInt(t.width);
        s.WriteInt(t.height);
        // Depth is a real in memory, so tiles at different fractional depths can share one depth
        // after a reload.
        s.WriteInt(StoredInt(t.depth));
        s.WriteInt(t.id);
    }
}

} // namespace qx
