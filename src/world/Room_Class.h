// CRoom as a resource: its layers (CBack), views (CView), placed instances and tiles.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qx {

class CStream;

constexpr int RoomLayerCount = 8;
constexpr int RoomViewCount = 8;

struct CBack {
    bool visible = false;
    bool foreground = false;
    int32_t background = -1;
    double x = 0, y = 0;
    bool htiled = true, vtiled = true;
    double hspeed = 0, vspeed = 0;
    double xscale = 1, yscale = 1;
    int32_t blend = 16777215;
    double alpha = 1;
    bool stretch = false; // as stored; the scales above are derived from it when the room is read
    bool operator==(const CBack &) const = default;
};

struct CView {
    bool visible = false;
    int32_t view_x = 0, view_y = 0, view_w = 640, view_h = 480;
    int32_t port_x = 0, port_y = 0, port_w = 640, port_h = 480;
    double angle = 0;
    int32_t hborder = 32, vborder = 32;
    int32_t hspeed = -1, vspeed = -1;
    int32_t follow = -1;
    bool operator==(const CView &) const = default;
};

// An instance placed in the room in the editor.
struct RRoomInstance {
    double x = 0, y = 0;
    int32_t object = 0;
    int32_t id = 0;
    std::string creation_code;
    bool operator==(const RRoomInstance &) const = default;
};

struct RTile {
    double x = 0, y = 0;
    int32_t background = -1;
    int32_t left = 0, top = 0, width = 0, height = 0;
    double depth = 0;
    int32_t id = 0;
    double xscale = 1, yscale = 1;
    int32_t blend = 16777215;
    double alpha = 1;
    bool visible = true;
    bool operator==(const RTile &) const = default;
};

class CRoom {
public:
    std::string caption;
    int32_t speed = 30;
    int32_t width = 640;
    int32_t height = 480;
    bool persistent = false;
    int32_t background_color = 12632256;
    bool draw_background_color = true;
    std::array<CBack, RoomLayerCount> backgrounds{};
    bool views_enabled = false;
    std::array<CView, RoomViewCount> views{};
    std::string creation_code;
    std::vector<RRoomInstance> instances;
    std::vector<RTile> tiles;

    // Reads the record; background_size gives a background's width and height (0, 0 when absent)
    // for the stretched layers.
    bool LoadFromStream(CStream &s, const std::function<std::pair<int, int>(int)> &background_size);
    void SaveToStream(CStream &s) const;
};

} // namespace qx
