// The drawing device under the headless driver: clearing, the projection's pixel-centre rule, batched
// quads against one call per quad, render targets, read-back, the device reset, presenting whole
// frames and transition steps into the window, the cursor, and no GL error left set.
#include "code/Code_Function.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Window.h"
#include "platform/Platform_GL.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qx {
namespace {

class GraphicsDevice : public ::testing::Test {
protected:
    void SetUp() override {
        Window() = WindowState();
        ASSERT_TRUE(CreateDrawDevice(64, 48, false));
        d = Device();
    }
    void TearDown() override {
        if (d) {
            EXPECT_EQ(d->TakeError(), 0u);
        }
        ReleaseDrawDevice();
    }
    // Pixel (x, y) of the back buffer as 0xAARRGGBB.
    uint32_t Pixel(int x, int y) {
        std::vector<uint8_t> p;
        if (!d->ReadPixels(0, x, y, 1, 1, p)) return 0xDEADBEEF;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    // An untextured axis-aligned quad over room pixels [x0, x1) x [y0, y1), with the half-pixel offset.
    void Rect(double x0, double y0, double x1, double y1, uint32_t argb) {
        const float l = float(x0 - 0.5), t = float(y0 - 0.5), r = float(x1 - 0.5), b = float(y1 - 0.5);
        const QuadVertex q[4] = {
            {l, t, 0, argb, 0, 0}, {r, t, 0, argb, 1, 0}, {r, b, 0, argb, 1, 1}, {l, b, 0, argb, 0, 1}};
        d->DrawQuad(0, q);
    }
    GameDevice *d = nullptr;
};

TEST_F(GraphicsDevice, ClearFillsTheViewportOnly) {
    ClearColor(0x0000FF, 1); // script red
    SetViewport(10, 10, 5, 5);
    ClearColor(0xFF0000, 1); // script blue
    EXPECT_EQ(Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(10, 10), 0xFF0000FFu);
    EXPECT_EQ(Pixel(14, 14), 0xFF0000FFu);
    EXPECT_EQ(Pixel(15, 15), 0xFFFF0000u);
}

TEST_F(GraphicsDevice, QuadCoversExactlyItsPixelsWithRowZeroAtTheTop) {
    ClearColor(0, 1);
    Rect(2, 3, 6, 5, 0xFF00FF00);
    d->Flush();
    EXPECT_EQ(Pixel(2, 3), 0xFF00FF00u);
    EXPECT_EQ(Pixel(5, 4), 0xFF00FF00u);
    for (auto [x, y] : {std::pair{1, 3}, {6, 3}, {2, 2}, {2, 5}})
        EXPECT_EQ(Pixel(x, y), 0xFF000000u) << x << "," << y;
}

TEST_F(GraphicsDevice, ViewProjectionShowsTheRoomRectangle) {
    ClearColor(0, 1);
    // The room rectangle (100, 200, 64, 48) fills the viewport: room (100, 200) is pixel (0, 0).
    SetViewProjection(0, 48, 64, 200, 100);
    Rect(100, 200, 101, 201, 0xFFFFFFFF);
    Rect(163, 247, 164, 248, 0xFFFFFFFF);
    d->Flush();
    EXPECT_EQ(Pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(63, 47), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(1, 1), 0xFF000000u);
    // Turned by 180 degrees about the centre (132, 224) the corners swap; room (101, 201) lands on
    // the centre of the last pixel, room (100, 200) just beyond it.
    ClearColor(0, 1);
    SetViewProjection(180, 48, 64, 200, 100);
    Rect(101, 201, 102, 202, 0xFFFFFFFF);
    Rect(100, 200, 101, 201, 0xFF0000FF);
    d->Flush();
    EXPECT_EQ(Pixel(63, 47), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(0, 0), 0xFF000000u);
}

TEST_F(GraphicsDevice, BatchedQuadsGiveThePictureOfOneCallPerQuad) {
    // Overlapping translucent quads: order and blending must survive the batching, also in a batch
    // larger than any before it (the device's index buffer grows).
    for (const int count : {40, 3000}) {
        SCOPED_TRACE(count);
        auto draw = [&](bool flush_each) {
            ClearColor(0x404040, 1);
            for (int i = 0; i < count; ++i) {
                const double x = (i * 7) % 50, y = (i * 11) % 38;
                Rect(x, y, x + 13.3, y + 9.7,
                     (uint32_t(40 + i * 5) % 256 << 24) | uint32_t(i * 97 % 0xFFFFFF));
                if (flush_each) d->Flush();
            }
            d->Flush();
            std::vector<uint8_t> p;
            EXPECT_TRUE(d->ReadPixels(0, 0, 0, 64, 48, p));
            return p;
        };
        const int64_t before = d->DrawCalls();
        const std::vector<uint8_t> one_by_one = draw(true);
        const int64_t middle = d->DrawCalls();
        const std::vector<uint8_t> batched = draw(false);
        EXPECT_EQ(middle - before, count);
        EXPECT_EQ(d->DrawCalls() - middle, 1);
        EXPECT_EQ(one_by_one, batched);
    }
}

TEST_F(GraphicsDevice, FilterAndColourFollowEveryChangeBetweenBatches) {
    // Two texels, red then blue, stretched over pixels 0 .. 7 of row 0: pixel 3 lies left of the
    // middle, so a point filter gives red there and a linear one mixes in some blue. A grey vertex
    // colour halves the texel while texture blending is on and is left out while it is off.
    const uint32_t t = d->CreateTexture(2, 1, false);
    ASSERT_NE(t, 0u);
    const uint8_t bgra[8] = {0, 0, 255, 255, 255, 0, 0, 255};
    ASSERT_TRUE(d->FillTexture(t, 2, 1, bgra));
    struct Case {
        bool linear, blending;
        uint32_t red; // the red of pixel 3
        bool blue;    // whether pixel 3 holds some blue
    };
    // Every state is changed back and forth, each change with the same texture, so that the device
    // must send it between batches it would otherwise join.
    const Case cases[] = {{false, true, 0x80, false},  {true, true, 0, true},  {false, true, 0x80, false},
                          {false, false, 0xFF, false}, {true, false, 0, true}, {false, false, 0xFF, false},
                          {false, true, 0x80, false}};
    ClearColor(0, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "linear " << c.linear << ", blending " << c.blending);
        d->SetInterpolation(c.linear);
        d->SetTextureBlending(c.blending);
        const QuadVertex q[4] = {{-0.5f, -0.5f, 0, 0xFF808080, 0, 0},
                                 {7.5f, -0.5f, 0, 0xFF808080, 1, 0},
                                 {7.5f, 0.5f, 0, 0xFF808080, 1, 1},
                                 {-0.5f, 0.5f, 0, 0xFF808080, 0, 1}};
        d->DrawQuad(t, q);
        d->Flush();
        const uint32_t p = Pixel(3, 0);
        if (c.red)
            EXPECT_EQ((p >> 16) & 0xFF, c.red);
        else
            EXPECT_GT((p >> 16) & 0xFF, p & 0xFF); // mostly red, some blue
        EXPECT_EQ((p & 0xFF) != 0, c.blue);
    }
    d->SetInterpolation(true);
    d->SetTextureBlending(true);
    d->DeleteTexture(t);
}

TEST_F(GraphicsDevice, RenderTargetsDrawReadAndCopy) {
    const uint32_t t = d->CreateTexture(8, 4, true);
    ASSERT_NE(t, 0u);
    ASSERT_TRUE(d->SetTarget(t));
    SetViewport(0, 0, 8, 4);
    SetViewProjection(0, 4, 8, 0, 0);
    ClearColor(0xFF0000, 1);
    Rect(0, 0, 1, 1, 0xFFFFFF00);
    std::vector<uint8_t> p;
    ASSERT_TRUE(d->ReadPixels(t, 0, 0, 8, 4, p));
    EXPECT_EQ(p[0], 0x00); // yellow at the top left: B G R A
    EXPECT_EQ(p[2], 0xFF);
    EXPECT_EQ(p[4 * 8 * 3], 0xFF); // blue below
    ASSERT_TRUE(d->SetTarget(0));
    SetViewport(0, 0, 64, 48);
    ClearColor(0, 1);
    ASSERT_TRUE(d->CopyRect(t, 0, 0, 2, 2, 0, 30, 20));
    EXPECT_EQ(Pixel(30, 20), 0xFFFFFF00u);
    EXPECT_EQ(Pixel(31, 21), 0xFF0000FFu);
    EXPECT_EQ(Pixel(32, 20), 0xFF000000u);
    // Reads outside the target and unknown targets are refused.
    EXPECT_FALSE(d->ReadPixels(t, 4, 0, 5, 1, p));
    EXPECT_FALSE(d->SetTarget(t + 1000));
    d->DeleteTexture(t);
    EXPECT_FALSE(d->SetTarget(t));
}

TEST_F(GraphicsDevice, AbsurdSizesAreRefused) {
    EXPECT_EQ(d->CreateTexture(0, 10, false), 0u);
    EXPECT_EQ(d->CreateTexture(-5, 10, true), 0u);
    EXPECT_EQ(d->CreateTexture(1 << 20, 1 << 20, false), 0u);
    EXPECT_FALSE(d->SetBackBufferSize(0, 0));
    EXPECT_EQ(GrabBackBuffer(64, 0, 10, 10), nullptr);
    auto part = GrabBackBuffer(-5, 40, 100, 100);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->width, 64);
    EXPECT_EQ(part->height, 8);
}

TEST_F(GraphicsDevice, ResetKeepsTexturesFreesSurfacesAndClearsToBlack) {
    CBitmap32 img(2, 2);
    for (size_t i = 0; i < img.pixels.size(); i += 4)
        img.pixels[i] = 0, img.pixels[i + 1] = 0x80, img.pixels[i + 2] = 0, img.pixels[i + 3] = 0xFF;
    const int32_t tex = TextureFromBitmap(&img);
    ASSERT_GE(tex, 0);
    const int32_t a = SurfaceCreate(8, 8), b = SurfaceCreate(4, 4);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const int32_t a_texture = Surfaces()[size_t(a)].texture;
    ASSERT_TRUE(SurfaceSetTarget(a));
    SetBlendFactors(2, 2); // additive, kept across the reset
    SetViewport(0, 0, 64, 48);
    SetViewProjection(0, 48, 64, 0, 0);
    ASSERT_TRUE(SurfaceResetTarget());
    ClearColor(0x0000FF, 1);
    Rect(0, 0, 4, 4, 0xFF00FF00); // pending, belongs to the frame thrown away
    ASSERT_TRUE(SurfaceSetTarget(b));
    SetViewport(0, 0, 4, 4);

    ASSERT_TRUE(ResetDevice());
    EXPECT_FALSE(SurfaceExists(a));
    EXPECT_FALSE(SurfaceExists(b));
    EXPECT_FALSE(TextureExists(a_texture));
    EXPECT_EQ(CurrentSurfaceTarget(), -1);
    EXPECT_EQ(d->Target(), 0u);
    EXPECT_TRUE(TextureExists(tex));
    EXPECT_EQ(Pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(Pixel(63, 47), 0xFF000000u);
    // Drawing goes to the back buffer over the whole viewport, with the texture's pixels and the
    // blend factors as they were.
    TextureDrawSimple(tex, 60, 44);
    TextureDrawSimple(tex, 61, 45);
    d->Flush();
    EXPECT_EQ(Pixel(60, 44), 0xFF008000u);
    EXPECT_EQ(Pixel(61, 45), 0xFF00FF00u);
    EXPECT_EQ(Pixel(59, 44), 0xFF000000u);
    // New surfaces take the freed slots.
    EXPECT_EQ(SurfaceCreate(2, 2), 0);
    SetBlendFactors(5, 6); // the states outlive the device
}

// A built-in function called through the registry; its real result.
double CallReal(const std::string &name, std::vector<RValue> arguments = {}) {
    const int id = FindFunction(name);
    if (id < 0) {
        ADD_FAILURE() << name << " is not registered";
        return -1e9;
    }
    RValue args[MaxFunctionArguments];
    for (size_t i = 0; i < arguments.size(); ++i)
        args[i] = arguments[i];
    RValue result;
    GetFunction(id).handler(nullptr, nullptr, int(arguments.size()), result, args);
    return result.real;
}

// Presenting into a window as large as the region, whose shown picture is read back.
class GraphicsPresent : public GraphicsDevice {
protected:
    void SetUp() override {
        Window() = WindowState();
        Window().client_width = 80;
        Window().client_height = 48;
        Window().region_width = 80;
        Window().region_height = 48;
        Window().color = 0x00FFFF; // script yellow
        ASSERT_TRUE(CreateDrawDevice(80, 48, false));
        d = Device();
        ApplyWindowLayout();
    }
    // Pixel (x, y) the window shows as 0xRRGGBB.
    uint32_t Shown(int x, int y) {
        std::vector<uint8_t> p;
        int w = 0, h = 0;
        if (!d->ReadShown(p, w, h) || x >= w || y >= h) return 0xDEADBEEF;
        const uint8_t *q = &p[size_t(y * w + x) * 4];
        return uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16;
    }
    // A frame whose left half is blue and right half green.
    void TwoHalves() {
        ClearColor(0xFF0000, 1);
        Rect(40, 0, 80, 48, 0xFF00FF00);
    }
};

TEST_F(GraphicsPresent, TransitionStepsComeOverTheOldPicture) {
    ClearColor(0x0000FF, 1); // red
    PresentFrame();
    EXPECT_EQ(Shown(0, 0), 0xFF0000u);
    TwoHalves();
    // Kind 5 at its 40th step: the middle 40 x 24 of the new frame over the old one.
    PresentTransitionSteps(5, 40);
    EXPECT_EQ(Shown(19, 11), 0xFF0000u);
    EXPECT_EQ(Shown(20, 12), 0x0000FFu);
    EXPECT_EQ(Shown(39, 35), 0x0000FFu);
    EXPECT_EQ(Shown(40, 12), 0x00FF00u);
    EXPECT_EQ(Shown(59, 35), 0x00FF00u);
    EXPECT_EQ(Shown(60, 35), 0xFF0000u);
    EXPECT_EQ(Shown(59, 36), 0xFF0000u);
    // Kind 6 (shift from left) at its 20th step: the new frame's right quarter at the left.
    ClearColor(0x0000FF, 1);
    PresentFrame();
    TwoHalves();
    PresentTransitionSteps(6, 20);
    EXPECT_EQ(Shown(0, 0), 0x00FF00u);
    EXPECT_EQ(Shown(19, 47), 0x00FF00u);
    EXPECT_EQ(Shown(20, 0), 0xFF0000u);
    // Interlaced from left: the strips of the first steps stay while the next ones come.
    ClearColor(0x0000FF, 1);
    PresentFrame();
    TwoHalves();
    PresentTransitionSteps(10, 3);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(Shown(x, 5), x % 2 == 1 && x < 6 ? 0x0000FFu : 0xFF0000u) << x;
    // The whole transition ends with the whole frame.
    PresentTransitionSteps(12, 81);
    EXPECT_EQ(Shown(0, 0), 0x0000FFu);
    EXPECT_EQ(Shown(79, 47), 0x00FF00u);
}

// What the window shows is kept with every present: a transition comes over it, and reading the
// picture gives it at the size it was shown.
TEST_F(GraphicsPresent, TheShownFrameOutlivesPresentsWithAndWithoutTransitions) {
    std::vector<uint8_t> none;
    int w = 0, h = 0;
    // Nothing shown yet.
    EXPECT_FALSE(d->ReadShown(none, w, h));
    ClearColor(0x0000FF, 1); // red
    PresentFrame();
    EXPECT_EQ(Shown(0, 0), 0xFF0000u);
    EXPECT_EQ(Shown(79, 47), 0xFF0000u); // read twice, the same
    TwoHalves();
    PresentTransitionSteps(3, 40); // the top half of the new frame over the red one
    EXPECT_EQ(Shown(0, 23), 0x0000FFu);
    EXPECT_EQ(Shown(79, 0), 0x00FF00u);
    EXPECT_EQ(Shown(0, 24), 0xFF0000u);
    EXPECT_EQ(Shown(79, 47), 0xFF0000u);
    // A whole frame after the transition, then a transition over that one.
    ClearColor(0x00FF00, 1); // lime
    PresentFrame();
    EXPECT_EQ(Shown(0, 47), 0x00FF00u);
    ClearColor(0x0000FF, 1);
    PresentTransitionSteps(1, 20); // the left quarter
    EXPECT_EQ(Shown(19, 47), 0xFF0000u);
    EXPECT_EQ(Shown(20, 0), 0x00FF00u);
    // The window grows after the last present: the picture read is the one shown, at its size, and a
    // transition then comes over black.
    d->SetClientRect(0, 0, 100, 60);
    ASSERT_TRUE(d->ReadShown(none, w, h));
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 48);
    int x, y, cw, ch;
    d->ClientRect(x, y, cw, ch);
    ASSERT_EQ(cw, 100);
    ASSERT_EQ(ch, 60);
    PresentTransitionSteps(1, 20); // the frame drawn at (10, 6), its left quarter
    EXPECT_EQ(Shown(10, 6), 0xFF0000u);
    EXPECT_EQ(Shown(29, 53), 0xFF0000u);
    EXPECT_EQ(Shown(30, 6), 0x000000u);
    EXPECT_EQ(Shown(0, 0), 0x000000u);
}

TEST_F(GraphicsPresent, OtherKindsPresentTheWholeFrameWithTheWindowColourAround) {
    Window().region_width = 40; // drawn at scale 1 in the middle of the 80-wide client area
    ClearColor(0x0000FF, 1);
    for (int32_t kind : {0, 14, -1}) {
        PresentTransitionSteps(kind, 1);
        EXPECT_EQ(Shown(19, 0), 0xFFFF00u) << kind;
        EXPECT_EQ(Shown(20, 0), 0xFF0000u) << kind;
        EXPECT_EQ(Shown(59, 47), 0xFF0000u) << kind;
        EXPECT_EQ(Shown(60, 47), 0xFFFF00u) << kind;
        ClearColor(0xFF0000, 1);
        PresentFrame();
        EXPECT_EQ(Shown(20, 0), 0x0000FFu) << kind;
        ClearColor(0x0000FF, 1);
    }
}

TEST_F(GraphicsPresent, CursorShapeAndTheRecordOfShowingIt) {
    struct Case {
        int32_t shape;
        bool shown;
    } cases[] = {{-1, false}, {-21, true}, {0, true}, {-5, true}, {-22, true}, {-1, false}, {7, true}};
    for (const Case &c : cases) {
        CallReal("window_set_cursor", {RValue(double(c.shape))});
        EXPECT_EQ(CallReal("window_get_cursor"), c.shape);
        EXPECT_EQ(Window().cursor_shown, c.shown) << c.shape;
        EXPECT_EQ(d->CursorVisible(), c.shown) << c.shape;
    }
    // A game start shows the default cursor or none as recorded; the end brings the default back
    // and leaves the record for the next start.
    SetWindowCursor(-11);
    ApplyCursorSetting();
    EXPECT_EQ(Window().cursor, 0);
    EXPECT_TRUE(d->CursorVisible());
    SetWindowCursor(-1);
    ApplyCursorSetting();
    EXPECT_EQ(Window().cursor, -1);
    EXPECT_FALSE(d->CursorVisible());
    RestoreCursor();
    EXPECT_EQ(Window().cursor, 0);
    EXPECT_TRUE(d->CursorVisible());
    ApplyCursorSetting();
    EXPECT_FALSE(d->CursorVisible());
    RestoreCursor();
}

TEST_F(GraphicsPresent, MouseThroughAViewGoesBothWays) {
    Window().region_scale = 0; // stretched: placing and reading use the same mapping
    RViewMap &v = ViewMaps()[3];
    v.active = true;
    v.view_x = 200, v.view_y = 100, v.view_w = 40, v.view_h = 24;
    v.port_x = 40, v.port_y = 0, v.port_w = 40, v.port_h = 24;
    int32_t x, y;
    d->SetMousePosition(50, 10);
    MouseRegionPosition(x, y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 10);
    ViewsMousePosition(x, y);
    EXPECT_EQ(x, 210);
    EXPECT_EQ(y, 110);
    EXPECT_EQ(CallReal("window_view_mouse_get_x", {RValue(3.0)}), 210);
    EXPECT_EQ(CallReal("window_view_mouse_get_y", {RValue(0.0)}), 10);  // an inactive slot
    EXPECT_EQ(CallReal("window_view_mouse_get_y", {RValue(99.0)}), 10); // no such slot
    SetMouseRegionPosition(2, 3); // outside the view's port: through the only active slot all the same
    ViewsMousePosition(x, y);
    EXPECT_EQ(x, 162);
    EXPECT_EQ(y, 103);
    CallReal("window_view_mouse_set", {RValue(3.0), RValue(230.0), RValue(120.0)});
    EXPECT_EQ(CallReal("window_views_mouse_get_x"), 230);
    EXPECT_EQ(CallReal("window_views_mouse_get_y"), 120);
    EXPECT_EQ(CallReal("window_mouse_get_x"), 70);
    CallReal("window_views_mouse_set", {RValue(201.0), RValue(101.0)});
    EXPECT_EQ(CallReal("window_mouse_get_x"), 41);
    EXPECT_EQ(CallReal("window_mouse_get_y"), 1);
    v = RViewMap();
    CallReal("window_views_mouse_set", {RValue(31.0), RValue(21.0)}); // no view: region points
    EXPECT_EQ(CallReal("window_mouse_get_x"), 31);
    EXPECT_EQ(CallReal("window_views_mouse_get_y"), 21);
}

} // namespace
} // namespace qx
