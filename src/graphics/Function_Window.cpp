// display_, window_ and screen_ functions: the display mode, the game window's placement and style,
// the region and its scale, the mouse on the screen and in the window, and saving the screen.
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "graphics/Bitmap_Class.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Window.h"
#include "platform/Platform_GL.h"
#include "platform/Platform_Window.h"
#include "world/Run_Main.h"

#include <algorithm>
#include <cstdio>

namespace qx {

// Gives scripts control of the game window, the display queries, the mouse and screen saving,
// mostly by editing the shared WindowState from Window(). A layout change usually follows one
// order: SaveWindowPlacement, then the new fields, then ApplyWindowLayout, which acts on what was
// stored. The region functions feed into WindowSetSize when a positive scale ties the window size
// to the region. Getters read the stored state, except that the client rectangle and the mouse
// come from the device when there is one. Mouse functions for views convert between room and
// region coordinates through the ViewMaps() table.
void WindowSetSize(int32_t w, int32_t h) {
    WindowState &win = Window();
    SaveWindowPlacement();
    LimitedClientSize(win, w, h);
    // The floor of 1 is applied after the limiting step, so a zero or negative request still
    // stores a client area of at least one pixel each way.
    win.client_width = std::max(w, 1);
    win.client_height = std::max(h, 1);
    ApplyWindowLayout();
}

// Stores the region and, with a positive scale, fits the window to the scaled region. With adapt
// the window takes that size even if it must shrink; otherwise it only grows where it is too
// small. A region of 640 by 480 at scale 1.5 needs 960 by 720: an 800 by 800 window becomes 960 by
// 720 with adapt and 960 by 800 without, before any limiting in WindowSetSize.
void WindowSetRegionSize(int32_t w, int32_t h, bool adapt) {
    WindowState &win = Window();
    // Zero or a negative number keeps the current value, which WindowSetRegionScale uses to rerun
    // the fitting alone.
    if (w > 0) win.region_width = w;
    if (h > 0) win.region_height = h;
    // With a scale of zero or less the window size does not follow the region, so only the region
    // fields change.
    if (win.region_scale > 0) {
        const int32_t W = RoundToInt32(win.region_width * win.region_scale);
        const int32_t H = RoundToInt32(win.region_height * win.region_scale);
        if (adapt)
            WindowSetSize(W, H);
        else if (win.client_width < W || win.client_height < H)
            WindowSetSize(std::max(W, win.client_width), std::max(H, win.client_height));
    }
}

void WindowSetRegionScale(double scale, bool adapt) {
    Window().region_scale = scale;
    // The new scale must be stored first, because the fitting reads it from the window state. The
    // zeros leave the region size as it is.
    WindowSetRegionSize(0, 0, adapt);
}

// Sizes the client area to the region, scaled if the scale is positive, and centres it on the
// display. On a 1920 by 1080 display a 640 by 480 region at scale 2 gives 1280 by 960, placed at
// left 320 and top 60. A client area larger than the display gets a negative left or top. The size
// is set directly, without LimitedClientSize.
void WindowDefault() {
    WindowState &win = Window();
    int32_t w = win.region_width, h = win.region_height;
    if (win.region_scale > 0) {
        w = RoundToInt32(w * win.region_scale);
        h = RoundToInt32(h * win.region_scale);
    }
    int dw, dh, depth, freq;
    DisplayMode(dw, dh, depth, freq);
    SaveWindowPlacement();
    win.client_width = std::max(w, 1);
    win.client_height = std::max(h, 1);
    win.client_left = (dw - win.client_width) / 2;
    win.client_top = (dh - win.client_height) / 2;
    ApplyWindowLayout();
}

void WindowSetFullscreen(bool on) {
    WindowState &win = Window();
    // Asking for the state already in force does nothing, so the placement is not saved again and
    // the layout is not applied again.
    if (win.fullscreen == on) return;
    // Must come before the flag is flipped, while the state still describes the mode being left.
    SaveWindowPlacement();
    win.fullscreen = on;
    ApplyWindowLayout();
}

namespace {

// Prefers the rectangle the device reports and falls back to the stored one when there is no
// device or it reports an empty size. The fallback overwrites all four outputs, so no part of an
// empty report is mixed in.
void ClientRect(int &x, int &y, int &w, int &h) {
    if (Device()) {
        Device()->ClientRect(x, y, w, h);
        if (w > 0 && h > 0) return;
    }
    const WindowState &win = Window();
    x = win.client_left;
    y = win.client_top;
    w = win.client_width;
    h = win.client_height;
}

// window_get_x, _y, _width and _height: one part (0 ... 3) of the client rectangle.
template <int Part> void ClientRectPart(QX_ARGS) {
    int r[4];
    // The order x, y, width, height fixes the meaning of Part in the registrations below.
    ClientRect(r[0], r[1], r[2], r[3]);
    result = RValue(double(r[Part]));
}

// Expects a name that is not empty, which SaveScreen checks. Backslashes become forward slashes so
// that script paths written for Windows also work elsewhere, and a file that cannot be opened is
// passed over without a report.
void SaveBitmap(const std::string &name, const CBitmap32 &bmp) {
    const std::vector<uint8_t> bytes = EncodeBmp(bmp);
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f); // a failing write is ignored
        std::fclose(f);
    }
}

void SaveScreen(std::string_view name, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (name.empty()) {
        ReportActionError("Trying to save screen to empty image file name.", false);
        return;
    }
    // If the back buffer cannot be grabbed, no file is created.
    if (auto bmp = GrabBackBuffer(x, y, w, h)) SaveBitmap(std::string(name), *bmp);
}

// A display mode we cannot switch to is refused; a request that asks for the current mode (or for
// nothing) is one that is already set.
bool ModeIsCurrent(int64_t w, int64_t h, int64_t frequency, int64_t depth) {
    int dw, dh, dd, df;
    DisplayMode(dw, dh, dd, df);
    // DisplayMode delivers depth before frequency while the parameters here run the other way, so
    // take care when passing them on. A field of zero or less matches anything: on a 1920 by 1080
    // display at 60 Hz, the request 0, 0, 60, 0 is current and 1280, 0, 0, 0 is not. Comparing as
    // 64-bit numbers keeps a huge request from wrapping into a match.
    return (w <= 0 || w == dw) && (h <= 0 || h == dh) && (frequency <= 0 || frequency == df) &&
           (depth <= 0 || depth == dd);
}

// display_set_...: whether the mode is (now) set; the device is reset in every case.
double SetMode(int64_t w, int64_t h, int64_t frequency, int64_t depth) {
    // The answer is taken before the reset and does not depend on it.
    const bool ok = ModeIsCurrent(w, h, frequency, depth);
    ResetDevice();
    return ok ? 1.0 : 0.0;
}

// The view slot of a script's view id; nullptr for an id outside the table, which maps like an
// inactive slot.
const RViewMap *ViewSlot(const RValue &id) {
    const int64_t i = ArgInt(id);
    // The range is tested on the signed 64-bit value before the cast, because a negative id cast
    // to size_t would become a huge index.
    return i >= 0 && i < int64_t(ViewMaps().size()) ? &ViewMaps()[size_t(i)] : nullptr;
}

// window_view_mouse_get_x and _y: the mouse in room coordinates through one view.
template <int Axis> void ViewMouse(QX_ARGS) {
    int32_t x, y, rx, ry;
    MouseRegionPosition(x, y);
    const RViewMap *v = ViewSlot(args[0]);
    // Both coordinates are converted and Axis picks one, so reading x and y takes two calls, each
    // with its own mouse reading.
    RegionToRoom(v ? *v : RViewMap(), x, y, rx, ry);
    result = RValue(double(Axis == 0 ? rx : ry));
}

// window_views_mouse_get_x and _y: through the view under the mouse.
template <int Axis> void ViewsMouse(QX_ARGS) {
    int32_t x, y;
    ViewsMousePosition(x, y);
    result = RValue(double(Axis == 0 ? x : y));
}

// display_get_width, _height, _colordepth and _frequency: one part (0 ... 3) of the display mode.
template <int Part> void DisplayModePart(QX_ARGS) {
    int m[4];
    // The order width, height, colour depth, frequency fixes which Part number each registration
    // uses.
    DisplayMode(m[0], m[1], m[2], m[3]);
    result = RValue(double(m[Part]));
}

void AddWindowFunctions() {
    AddFunction("display_get_width", DisplayModePart<0>, 0);
    AddFunction("display_get_height", DisplayModePart<1>, 0);
    AddFunction("display_get_colordepth", DisplayModePart<2>, 0);
    AddFunction("display_get_frequency", DisplayModePart<3>, 0);
    AddFunction(
        "display_set_size", [](QX_ARGS) { result = RValue(SetMode(ArgInt(args[0]), ArgInt(args[1]), 0, 0)); },
        2);
    // Colour depth is the fourth parameter of SetMode and frequency the third, the reverse of the
    // order in DisplayMode.
    AddFunction(
        "display_set_colordepth", [](QX_ARGS) { result = RValue(SetMode(0, 0, 0, ArgInt(args[0]))); }, 1);
    AddFunction(
        "display_set_frequency", [](QX_ARGS) { result = RValue(SetMode(0, 0, ArgInt(args[0]), 0)); }, 1);
    AddFunction(
        "display_set_all",
        [](QX_ARGS) {
            result = RValue(SetMode(ArgInt(args[0]), ArgInt(args[1]), ArgInt(args[2]), ArgInt(args[3])));
        },
        4);
    AddFunction(
        "display_test_all",
        [](QX_ARGS) {
            // Makes the same comparison as display_set_all but leaves the device alone.
            result = RValue(ModeIsCurrent(ArgInt(args[0]), ArgInt(args[1]), ArgInt(args[2]), ArgInt(args[3]))
                                ? 1.0
                                : 0.0);
        },
        4);
    // The mode is never changed, so it is the stored one; the device is reset all the same.
    AddFunction(
        "display_reset", [](QX_ARGS) { ResetDevice(); }, 0);
    AddFunction(
        "display_mouse_get_x",
        [](QX_ARGS) {
            int x, y;
            GlobalMouse(x, y);
            result = RValue(double(x));
        },
        0);
    AddFunction(
        "display_mouse_get_y",
        [](QX_ARGS) {
            int x, y;
            GlobalMouse(x, y);
            result = RValue(double(y));
        },
        0);
    AddFunction(
        "display_mouse_set", [](QX_ARGS) { SetGlobalMouse(int(ArgInt(args[0])), int(ArgInt(args[1]))); }, 2);

    AddFunction(
        "window_set_visible",
        [](QX_ARGS) {
            // The flag is stored even without a device, so window_get_visible still answers with
            // the last request.
            Window().visible = ArgFlag(args[0]);
            if (Device()) Device()->SetVisible(Window().visible);
        },
        1);
    AddFunction(
        "window_get_visible", [](QX_ARGS) { result = RValue(Window().visible ? 1.0 : 0.0); }, 0);
    AddFunction(
        "window_set_fullscreen", [](QX_ARGS) { WindowSetFullscreen(ArgFlag(args[0])); }, 1);
    AddFunction(
        "window_get_fullscreen", [](QX_ARGS) { result = RValue(Window().fullscreen ? 1.0 : 0.0); }, 0);
    AddFunction(
        "window_set_showborder",
        [](QX_ARGS) {
            // The placement is saved before the border flag changes and the layout applied after
            // it, as with the icons and the sizeable flag.
            SaveWindowPlacement();
            Window().showborder = ArgFlag(args[0]);
            ApplyWindowLayout();
        },
        1);
    AddFunction(
        "window_get_showborder", [](QX_ARGS) { result = RValue(Window().showborder ? 1.0 : 0.0); }, 0);
    // The window system decides the caption buttons; the flag is kept for the game.
    AddFunction(
        "window_set_showicons",
        [](QX_ARGS) {
            SaveWindowPlacement();
            Window().showicons = ArgFlag(args[0]);
            ApplyWindowLayout();
        },
        1);
    AddFunction(
        "window_get_showicons", [](QX_ARGS) { result = RValue(Window().showicons ? 1.0 : 0.0); }, 0);
    AddFunction(
        "window_set_stayontop",
        [](QX_ARGS) {
            // Unlike the border flag, this one is changed without saving the placement first.
            Window().stayontop = ArgFlag(args[0]);
            ApplyWindowLayout();
        },
        1);
    AddFunction(
        "window_get_stayontop", [](QX_ARGS) { result = RValue(Window().stayontop ? 1.0 : 0.0); }, 0);
    AddFunction(
        "window_set_sizeable",
        [](QX_ARGS) {
            SaveWindowPlacement();
            Window().sizeable = ArgFlag(args[0]);
            ApplyWindowLayout();
        },
        1);
    AddFunction(
        "window_get_sizeable", [](QX_ARGS) { result = RValue(Window().sizeable ? 1.0 : 0.0); }, 0);
    AddFunction(
        "window_set_caption",
        [](QX_ARGS) {
            // The text is copied into the window state, which outlives the arguments of this call.
            Window().caption = std::string(ArgString(args[0]));
            ApplyWindowLayout();
        },
        1);
    AddFunction(
        "window_get_caption", [](QX_ARGS) { result = RValue(Window().caption); }, 0);
    AddFunction(
        "window_set_cursor", [](QX_ARGS) { SetWindowCursor(RoundToInt32(ArgReal(args[0]))); }, 1);
    AddFunction(
        "window_get_cursor", [](QX_ARGS) { result = RValue(double(Window().cursor)); }, 0);
    // Only stores the colour; no layout is applied.
    AddFunction(
        "window_set_color", [](QX_ARGS) { Window().color = RoundToInt32(ArgReal(args[0])); }, 1);
    AddFunction(
        "window_get_color", [](QX_ARGS) { result = RValue(double(Window().color)); }, 0);
    AddFunction(
        "window_set_position",
        [](QX_ARGS) {
            SaveWindowPlacement();
            // The position is that of the client area, not of the outer frame, and negative values
            // are accepted.
            Window().client_left = int32_t(ArgInt(args[0]));
            Window().client_top = int32_t(ArgInt(args[1]));
            ApplyWindowLayout();
        },
        2);
    AddFunction(
        "window_set_size", [](QX_ARGS) { WindowSetSize(int32_t(ArgInt(args[0])), int32_t(ArgInt(args[1]))); },
        2);
    AddFunction(
        "window_set_rectangle",
        [](QX_ARGS) {
            SaveWindowPlacement();
            Window().client_left = int32_t(ArgInt(args[0]));
            Window().client_top = int32_t(ArgInt(args[1]));
            // The layout is applied inside WindowSetSize, so there is no separate call here.
            WindowSetSize(int32_t(ArgInt(args[2])), int32_t(ArgInt(args[3])));
        },
        4);
    AddFunction(
        "window_center",
        [](QX_ARGS) {
            int dw, dh, d, f;
            DisplayMode(dw, dh, d, f);
            SaveWindowPlacement();
            WindowState &win = Window();
            // Keeps the current size and changes only the position: an 800 by 600 client area on a
            // 1920 by 1080 display goes to left 560 and top 240.
            win.client_left = (dw - win.client_width) / 2;
            win.client_top = (dh - win.client_height) / 2;
            ApplyWindowLayout();
        },
        0);
    AddFunction(
        "window_default", [](QX_ARGS) { WindowDefault(); }, 0);
    // These go through ClientRect, so they can differ from the stored fields when the device
    // reports another rectangle.
    AddFunction("window_get_x", ClientRectPart<0>, 0);
    AddFunction("window_get_y", ClientRectPart<1>, 0);
    AddFunction("window_get_width", ClientRectPart<2>, 0);
    AddFunction("window_get_height", ClientRectPart<3>, 0);
    AddFunction(
        "window_set_region_size",
        [](QX_ARGS) {
            WindowSetRegionSize(int32_t(ArgInt(args[0])), int32_t(ArgInt(args[1])), ArgFlag(args[2]));
        },
        3);
    AddFunction(
        "window_get_region_width", [](QX_ARGS) { result = RValue(double(Window().region_width)); }, 0);
    AddFunction(
        "window_get_region_height", [](QX_ARGS) { result = RValue(double(Window().region_height)); }, 0);
    AddFunction(
        "window_set_region_scale", [](QX_ARGS) { WindowSetRegionScale(ArgReal(args[0]), ArgFlag(args[1])); },
        2);
    AddFunction(
        "window_get_region_scale", [](QX_ARGS) { result = RValue(Window().region_scale); }, 0);
    AddFunction(
        "window_mouse_get_x",
        [](QX_ARGS) {
            // The zeros are the answer when there is no device to ask.
            int x = 0, y = 0;
            if (Device()) Device()->MousePosition(x, y);
            result = RValue(double(x));
        },
        0);
    AddFunction(
        "window_mouse_get_y",
        [](QX_ARGS) {
            int x = 0, y = 0;
            if (Device()) Device()->MousePosition(x, y);
            result = RValue(double(y));
        },
        0);
    AddFunction(
        "window_mouse_set",
        [](QX_ARGS) {
            if (Device()) Device()->SetMousePosition(int(ArgInt(args[0])), int(ArgInt(args[1])));
        },
        2);
    AddFunction("window_view_mouse_get_x", ViewMouse<0>, 1);
    AddFunction("window_view_mouse_get_y", ViewMouse<1>, 1);
    AddFunction(
        "window_view_mouse_set",
        [](QX_ARGS) {
            const RViewMap *v = ViewSlot(args[0]);
            int32_t x, y;
            // The reverse of the view getters: a room position is mapped to the region and the
            // mouse is put there. An id outside the table uses a default RViewMap, as it does when
            // reading.
            RoomToRegion(v ? *v : RViewMap(), ArgReal(args[1]), ArgReal(args[2]), x, y);
            SetMouseRegionPosition(x, y);
        },
        3);
    AddFunction("window_views_mouse_get_x", ViewsMouse<0>, 0);
    AddFunction("window_views_mouse_get_y", ViewsMouse<1>, 0);
    AddFunction(
        "window_views_mouse_set",
        [](QX_ARGS) {
            int32_t x, y;
            // The whole table is handed over, so the script names no view.
            RoomToRegionThroughViews(ViewMaps(), ArgReal(args[0]), ArgReal(args[1]), x, y);
            SetMouseRegionPosition(x, y);
        },
        2);

    AddFunction(
        "set_synchronization", [](QX_ARGS) { DeviceInfo().vsync = ArgFlag(args[0]); }, 1);
    AddFunction(
        "set_automatic_draw", [](QX_ARGS) { AutomaticDraw = ArgFlag(args[0]); }, 1);
    AddFunction(
        "screen_refresh", [](QX_ARGS) { PresentFrame(); }, 0);
    AddFunction(
        "screen_wait_vsync", [](QX_ARGS) { WaitVerticalBlank(); }, 0);
    AddFunction(
        "screen_save",
        [](QX_ARGS) {
            // The area is the viewport held in DeviceInfo, starting at 0, 0, and not the client
            // size of the window.
            SaveScreen(ArgString(args[0]), 0, 0, DeviceInfo().viewport_width, DeviceInfo().viewport_height);
        },
        1);
    AddFunction(
        "screen_save_part",
        [](QX_ARGS) {
            SaveScreen(ArgString(args[0]), int32_t(ArgInt(args[1])), int32_t(ArgInt(args[2])),
                       int32_t(ArgInt(args[3])), int32_t(ArgInt(args[4])));
        },
        5);
}

const FunctionRegistrar registrar(AddWindowFunctions);

} // namespace

} // namespace qx
