// The graphics preparation and release phases of the start-up, and the world's window hooks.
#include "graphics/Background_Class.h"
#include "graphics/Font_Main.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Room.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Particle_Main.h"
#include "graphics/Sprite_Class.h"
#include "platform/Platform_GL.h"
#include "runner/Option_Main.h"
#include "runner/Runner_Data.h"
#include "runner/Runner_Form.h"
#include "world/Room_Class.h"
#include "world/Room_Main.h"
#include "world/Run_Main.h"

#include <algorithm>

namespace qx {

void WindowSetRegionSize(int32_t w, int32_t h, bool adapt);
void WindowSetRegionScale(double scale, bool adapt);
void WindowDefault();
void WindowSetFullscreen(bool on);

namespace {

// The region follows the room: its size, or the extent of the visible views' ports.
void SetRoomRegion() {
    const CRoom &room = CurrentRoomSettings();
    // The starting size is also the least one: with views enabled but none visible the region is 8
    // by 8.
    int32_t w = 8, h = 8;
    if (room.views_enabled) {
        for (const CView &v : room.views) {
            if (!v.visible) continue;
            // The extent is measured from the origin, so a port at x 320 that is 320 wide asks for
            // a region width of 640.
            w = std::max(w, v.port_x + v.port_w);
            h = std::max(h, v.port_y + v.port_h);
        }
    } else {
        w = room.width;
        h = room.height;
    }
    int dw, dh, depth, freq;
    DisplayMode(dw, dh, depth, freq);
    w = std::min(w, int32_t(dw));
    h = std::min(h, int32_t(dh));
    WindowState &win = Window();
    // The region, the window and the viewport are touched just when the size differs, so entering
    // a room of the same size leaves the window as it is.
    if (w != win.region_width || h != win.region_height) {
        WindowSetRegionSize(w, h, true);
        WindowDefault();
        SetRegionViewport(w, h);
    }
}

void ShowGameWindow() {
    // Without a device the visible flag stays unset as well.
    if (!Device()) return;
    Window().visible = true;
    Device()->SetVisible(true);
    ApplyWindowLayout();
}

bool GameWindowActive() {
    return Device() && Device()->Active();
}

void SwitchFullscreen() {
    WindowSetFullscreen(!Window().fullscreen);
}

bool PrepareGraphics() {
    const GameSettingsBlock &s = Game().settings;
    // Changing the monitor's mode has no counterpart here: the game runs in the desktop's mode, and
    // the desktop's depth is always a valid one.
    WindowState &w = Window();
    // Back to defaults first; the settings below would be lost if this came after them.
    w = WindowState();
    w.sizeable = s.Sizeable;
    w.stayontop = s.StayOnTop;
    w.color = s.WindowColor;
    w.showborder = !s.NoBorder;
    w.showicons = !s.NoButtons;
    w.cursor_shown = s.ShowCursor;
    // The textures and the layout below need the device. On failure the phase ends before a hook
    // is set, so the world is not given drawing functions.
    if (!CreateDrawDevice(640, 480, s.VSync)) return false;
    WindowSetRegionSize(8, 8, true);
    // The setting is a percentage: 150 becomes a scale of 1.5.
    WindowSetRegionScale(s.Scale / 100.0, true);
    // Just a flag until ApplyWindowLayout pushes it to the window on the next line.
    w.fullscreen = s.FullScreen;
    ApplyWindowLayout();
    SetInterpolation(s.Interpolate);
    Game().backgrounds.ForEach([](int32_t, CBackground &b) { b.CreateTexture(); });
    Game().sprites.ForEach([](int32_t, CSprite &sp) { sp.CreateTextures(); });
    CreateFontTextures();
    CreateShapeTextures();
    ClearColor(0, 1);
    AttachRoomDrawVariables();
    // The hooks come last, once the textures they draw with have been created.
    WorldHooks &hooks = Hooks();
    hooks.set_room_region = SetRoomRegion;
    hooks.draw_room_frame = DrawRoomFrame;
    hooks.present_frame = PresentWithTransition;
    hooks.show_game_window = ShowGameWindow;
    hooks.game_window_active = GameWindowActive;
    hooks.apply_cursor_setting = ApplyCursorSetting;
    hooks.restore_cursor = RestoreCursor;
    hooks.update_particle_systems = UpdateAllSystems;
    // This hook is assigned just when the game allows the key.
    if (s.LetF4SwitchFullscreen) hooks.switch_fullscreen = SwitchFullscreen;
    return true;
}

bool ReleaseGraphics() {
    // The hooks are cleared before the textures and the device go, so the world cannot call into
    // drawing that has lost them. The device is released last because freeing textures comes
    // before its end.
    WorldHooks &hooks = Hooks();
    hooks.set_room_region = nullptr;
    hooks.draw_room_frame = nullptr;
    hooks.present_frame = nullptr;
    hooks.show_game_window = nullptr;
    hooks.game_window_active = nullptr;
    hooks.apply_cursor_setting = nullptr;
    hooks.restore_cursor = nullptr;
    hooks.switch_fullscreen = nullptr;
    hooks.update_particle_systems = nullptr;
    FreeShapeTextures();
    Game().backgrounds.ForEach([](int32_t, CBackground &b) { b.FreeTexture(); });
    Game().sprites.ForEach([](int32_t, CSprite &sp) { sp.FreeTextures(); });
    FreeFontTextures();
    ReleaseDrawDevice();
    return true;
}

// The constructor of this constant registers both phases during static initialisation, so no other
// code has to call it.
const struct PhaseRegistrar {
    PhaseRegistrar() {
        SetPhaseHandler(StartupPhase::PrepareGraphics, PrepareGraphics);
        SetPhaseHandler(StartupPhase::ReleaseGraphics, ReleaseGraphics);
    }
} phase_registrar;

} // namespace

} // namespace qx
