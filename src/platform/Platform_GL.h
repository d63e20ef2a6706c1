// The game window and its drawing device over SDL2 and OpenGL 3.3 core: window placement and style,
// an off-screen back buffer, textures and render targets, batched textured quads, read-back and present.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qx {

// Loads SDL's GL library once for the rest of the run (every GL window calls it first); false when
// there is none.
bool KeepGLLibraryLoaded();

// One corner of a quad: position, colour as 0xAARRGGBB and a texture coordinate pair.
struct QuadVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

// A 4 x 4 matrix in column order, as the device takes it.
using DeviceMatrix = std::array<float, 16>;

// A vertex of the 3D primitives: position, normal, colour as 0xAARRGGBB and a texture coordinate pair
// (36 bytes).
struct Vertex3D {
    float x, y, z;
    float nx, ny, nz;
    uint32_t color;
    float u, v;
};

// A light of the device: directional (x, y, z the direction the light travels) or a point light at
// (x, y, z) reaching range, weakened by 1 / (att0 + att1 d + att2 d^2) at distance d.
struct DeviceLight {
    bool point = false;
    float x = 0, y = 0, z = 0;
    float r = 0, g = 0, b = 0;
    float range = 0, att0 = 0, att1 = 0, att2 = 0;
};
constexpr int DeviceLightCount = 8;

class GameDevice {
public:
    // Creates the (hidden) window with a GL 3.3 core context and a back buffer of the given size;
    // nullptr with the reason in error when the device cannot be made.
    static std::unique_ptr<GameDevice> Create(int client_width, int client_height, int buffer_width,
                                              int buffer_height, std::string &error);
    ~GameDevice();
    GameDevice(const GameDevice &) = delete;
    GameDevice &operator=(const GameDevice &) = delete;

    // Window.
    void SetCaption(const std::string &utf8);
    std::string Caption() const;
    void SetVisible(bool visible);
    bool Visible() const;
    void SetFullscreen(bool fullscreen);
    void SetBordered(bool bordered);
    void SetResizable(bool resizable);
    void SetStayOnTop(bool on_top);
    // Client area position on the screen and its size.
    void SetClientRect(int x, int y, int w, int h);
    void ClientRect(int &x, int &y, int &w, int &h) const;
    bool Active() const;
    bool Minimised() const;
    void ShowCursor(bool shown);
    // The mouse cursor over the window as a cr_ shape number: 0 the default arrow, -1 none, -2 ... -22
    // the system shapes; an unknown number shows the default arrow.
    void SetCursorShape(int32_t shape);
    // Whether the cursor is shown over the window.
    bool CursorVisible() const;
    // Mouse position relative to the client area; moving it there.
    void MousePosition(int &x, int &y) const;
    void SetMousePosition(int x, int y);

    // Back buffer: the picture the game draws; (re)allocated at the given size (contents cleared).
    bool SetBackBufferSize(int w, int h);
    // Makes the back buffer anew at the given size, cleared to black, with drawing going to it and every
    // state of the device sent again; textures are kept, the world transform becomes the identity and
    // no light stays defined. With depth_buffer the back buffer gets a depth buffer. On failure
    // nothing changes.
    bool Reset(int buffer_width, int buffer_height, bool depth_buffer = false);
    bool HasDepthBuffer() const;
    int BackBufferWidth() const;
    int BackBufferHeight() const;
    // Viewport in pixels of the current target, row 0 at the top.
    void SetViewport(int x, int y, int w, int h);
    // Room to device coordinates. Pixel centres lie at whole coordinates, as on the device the games
    // were made for, so the device shifts every picture by half a viewport pixel.
    void SetProjection(const DeviceMatrix &m);
    // Clears the viewport area of the current target to 0xAARRGGBB.
    void Clear(uint32_t argb);
    // Clears the depth buffer of the back buffer (inside the viewport) to the far plane.
    void ClearDepth();
    // The world transform applied to every vertex before the projection (identity at first and after
    // a reset).
    void SetWorld(const DeviceMatrix &m);
    // The camera (view) transform alone: distances to the camera for fog are measured through it.
    void SetView(const DeviceMatrix &m);

    // Render states.
    void SetBlend(int src_factor, int dst_factor); // factors in the Direct3D numbering 1..11
    void SetInterpolation(bool linear);
    void SetTextureBlending(bool on);
    void SetTextureRepeat(bool repeat);
    // Depth test (less or equal) together with the alpha test that drops fully transparent pixels.
    void SetDepthTest(bool on);
    // Faces turning counter-clockwise on the screen are not drawn.
    void SetCulling(bool on);
    // Smooth (Gouraud) shading, or flat shading with the colour of each triangle's first vertex.
    void SetSmoothShading(bool smooth);
    // Lighting by the enabled lights, with the vertex colour as material and no ambient light.
    void SetLighting(bool on);
    // Light 0 .. DeviceLightCount - 1; others are ignored.
    void SetLight(int index, const DeviceLight &light);
    void EnableLight(int index, bool on);
    // Linear fog by the distance to the camera along its view direction: from start (none) to end
    // (all fog colour 0xRRGGBB).
    void SetFog(bool on, uint32_t rgb, float start, float end);

    // Textures: 0 is no texture. Pixels are BGRA rows from the top.
    uint32_t CreateTexture(int w, int h, bool render_target);
    bool FillTexture(uint32_t texture, int w, int h, const uint8_t *bgra);
    void DeleteTexture(uint32_t texture);
    // Makes a render-target texture (0: the back buffer) the target of drawing.
    bool SetTarget(uint32_t texture);
    uint32_t Target() const;
    // Reads a rectangle of a target (0: the back buffer) as BGRA rows from the top.
    bool ReadPixels(uint32_t texture, int x, int y, int w, int h, std::vector<uint8_t> &bgra);
    // Copies a rectangle of one render target into another, replacing its pixels.
    bool CopyRect(uint32_t src, int sx, int sy, int w, int h, uint32_t dst, int dx, int dy);

    // Quads go to the device in batches: quads with the same texture and states make one draw call.
    // Corners: top-left, top-right, bottom-right, bottom-left.
    void DrawQuad(uint32_t texture, const QuadVertex corners[4]);
    // Draws a 3D primitive of kind 1 .. 6 (point list, line list, line strip, triangle list, strip,
    // fan) at once, with texture addressing wrapping when the repeat state is on.
    void DrawPrimitive3D(int kind, uint32_t texture, const Vertex3D *v, size_t n);
    // Sends the pending batch now.
    void Flush();
    // Draw calls made since the device was created (for tests of the batching).
    int64_t DrawCalls() const;

    // Presenting. The device keeps a copy of what the window shows, as large as the client area: a
    // present composes the picture there and then shows it, so a present of a part comes over what the
    // window shows and the picture shown can be read back on every driver.
    // Shows the back buffer's (0, 0, src_w, src_h) in the client rectangle (x, y, w, h), the rest of
    // the client area filled with the window colour (0xRRGGBB). False when the device failed.
    bool Present(int src_w, int src_h, int x, int y, int w, int h, uint32_t window_rgb, bool vsync);
    // Shows the back buffer's rectangle (sx, sy, sw, sh) in the client rectangle (dx, dy, dw, dh); the
    // rest of the window keeps what it showed. An empty rectangle shows the window unchanged.
    bool PresentPart(int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh, bool vsync);
    // What the window shows now: BGRA rows from the top, of the client size; false before any present.
    bool ReadShown(std::vector<uint8_t> &bgra, int &w, int &h);
    // Pending GL error (0 none); reading it clears it.
    uint32_t TakeError();

private:
    GameDevice();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The screen: size, colour depth and refresh rate of the current display mode.
void DisplayMode(int &width, int &height, int &depth, int &frequency);
// Waits for the start of the next vertical blank of the display: the next whole period of its refresh
// rate (60 Hz when it tells none), counted from a fixed moment, so it returns within one period.
void WaitVerticalBlank();
// Mouse position on the screen; moving it.
void GlobalMouse(int &x, int &y);
void SetGlobalMouse(int x, int y);

} // namespace qx
