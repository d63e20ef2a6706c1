// The drawing device under the headless driver: clearing, the projection's pixel-centre rule, batched
// quads against one call per quad, render targets, read-back, and no GL error left set.
#include "graphics/Graphics_D3D.h"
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
    // Overlapping translucent quads: order and blending must survive the batching.
    auto draw = [&](bool flush_each) {
        ClearColor(0x404040, 1);
        for (int i = 0; i < 40; ++i) {
            const double x = (i * 7) % 50, y = (i * 11) % 38;
            Rect(x, y, x + 13.3, y + 9.7, (uint32_t(40 + i * 5) << 24) | uint32_t(i * 97 % 0xFFFFFF));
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
    EXPECT_EQ(middle - before, 40);
    EXPECT_EQ(d->DrawCalls() - middle, 1);
    EXPECT_EQ(one_by_one, batched);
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

} // namespace
} // namespace qx
