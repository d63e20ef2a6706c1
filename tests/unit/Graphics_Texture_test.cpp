// The texture table and textured quads, and surfaces, on the headless device.
#include "DeviceFixture.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Window.h"
#include "platform/Platform_GL.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

// A w x h image whose pixel (x, y) is BGRA (x * 16, y * 16, 200, 255).
CBitmap32 Gradient(int w, int h) {
    CBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = &b.pixels[size_t(y * w + x) * 4];
            p[0] = uint8_t(x * 16), p[1] = uint8_t(y * 16), p[2] = 200, p[3] = 255;
        }
    return b;
}

uint32_t At(const CBitmap32 &b, int x, int y) {
    const uint8_t *p = &b.pixels[size_t(y * b.width + x) * 4];
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

class GraphicsTexture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(OpenTestDevice()); }
    void TearDown() override { CloseTestDevice(); }
    CBitmap32 Screen() {
        Device()->Flush();
        auto b = GrabBackBuffer(0, 0, 64, 48);
        return b ? *b : CBitmap32();
    }
};

TEST_F(GraphicsTexture, SlotsAreReusedAndRatiosAreOneForAnyId) {
    const CBitmap32 img = Gradient(10, 5);
    const int32_t a = TextureFromBitmap(&img), b = TextureFromBitmap(&img);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    TextureFree(a);
    EXPECT_FALSE(TextureExists(a));
    EXPECT_EQ(TextureFromBitmap(&img), 0);
    EXPECT_DOUBLE_EQ(TextureWidthRatio(b), 1.0);
    for (int32_t bad : {-1, 7, 1000}) {
        EXPECT_FALSE(TextureExists(bad));
        EXPECT_DOUBLE_EQ(TextureHeightRatio(bad), 1.0);
        TextureDrawSimple(bad, 0, 0); // draws nothing
        TextureFree(bad);
    }
    EXPECT_EQ(TextureFromBitmap(nullptr), -1);
    EXPECT_EQ(TextureCreate(-4, 4, false), -1);
    EXPECT_EQ(TextureCreate(100000, 100000, false), -1);
}

TEST_F(GraphicsTexture, SimpleAndScaledQuadsPlaceTexelsOnPixels) {
    const CBitmap32 img = Gradient(4, 3);
    const int32_t t = TextureFromBitmap(&img);
    TextureDrawSimple(t, 5, 6);
    // Twice as large, mirrored horizontally about x = 40, origin at the image's top-left.
    TextureDrawExt(t, 0, 0, 40, 10, -2, 2, 0, 0xFFFFFF, 1);
    const CBitmap32 s = Screen();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(At(s, 5 + x, 6 + y), At(img, x, y)) << x << "," << y;
            EXPECT_EQ(At(s, 39 - 2 * x, 10 + 2 * y), At(img, x, y)) << x << "," << y;
            EXPECT_EQ(At(s, 38 - 2 * x, 11 + 2 * y), At(img, x, y)) << x << "," << y;
        }
    EXPECT_EQ(At(s, 4, 6), 0xFF000000u);
    EXPECT_EQ(At(s, 9, 6), 0xFF000000u);
    EXPECT_EQ(At(s, 40, 10), 0xFF000000u);
}

TEST_F(GraphicsTexture, ColourAndAlphaTintTheTexture) {
    CBitmap32 white(2, 2);
    std::fill(white.pixels.begin(), white.pixels.end(), 255);
    const int32_t t = TextureFromBitmap(&white);
    TextureDrawExt(t, 0, 0, 0, 0, 1, 1, 0, 0x0000FF, 1);    // script red
    TextureDrawExt(t, 0, 0, 10, 0, 1, 1, 0, 0xFFFFFF, 0.5); // half over black
    const CBitmap32 s = Screen();
    EXPECT_EQ(At(s, 1, 1), 0xFFFF0000u);
    EXPECT_NEAR(int(At(s, 10, 0) & 0xFF), 128, 1);
    EXPECT_EQ(VertexColour(0x123456, 0.5), 0x80563412u);
    EXPECT_EQ(VertexColour(0, 2.0) >> 24, 255u);
    EXPECT_EQ(VertexColour(0, -1) >> 24, 0u);
}

TEST_F(GraphicsTexture, RotatedQuadTurnsAboutItsPosition) {
    const CBitmap32 img = Gradient(4, 2);
    const int32_t t = TextureFromBitmap(&img);
    // A quarter turn counter-clockwise: the image's top row becomes its left column, read upwards.
    // The half-pixel offset is turned with the quad, so the picture covers rows 17 to 20.
    TextureDrawExt(t, 0, 0, 20, 20, 1, 1, 90, 0xFFFFFF, 1);
    const CBitmap32 s = Screen();
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(At(s, 20, 20 - x), At(img, x, 0)) << x;
        EXPECT_EQ(At(s, 21, 20 - x), At(img, x, 1)) << x;
    }
    EXPECT_EQ(At(s, 20, 16), 0xFF000000u);
    EXPECT_EQ(At(s, 22, 20), 0xFF000000u);
}

TEST_F(GraphicsTexture, PartAndGeneralQuadsUseTheirRectangleAndCornerColours) {
    const CBitmap32 img = Gradient(8, 8);
    const int32_t t = TextureFromBitmap(&img);
    TextureDrawPart(t, 2, 3, 3, 2, 30, 30, 1, 1, 0, 0xFFFFFF, 1);
    TextureDrawGeneral(t, 0, 0, 1, 1, 0, 40, 8, 1, 0, 0xFFFFFF, 0x000000, 0x000000, 0xFFFFFF, 1);
    const CBitmap32 s = Screen();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(At(s, 30 + x, 30 + y), At(img, 2 + x, 3 + y));
    EXPECT_EQ(At(s, 33, 30), 0xFF000000u);
    // White on the left fading to black on the right.
    EXPECT_GT(At(s, 0, 40) & 0xFF0000, At(s, 7, 40) & 0xFF0000);
}

TEST(GraphicsTiled, TheFirstColumnIsTheFirstTileThatReachesTheArea) {
    struct Case {
        int32_t pos, step;
        bool tiled;
        double start, size;
        int32_t first, count;
    } cases[] = {
        {10, 64, true, -100, 640, -118, 11}, // the example: 64-wide tiles at x = 10 over an area from -100
        {10, 64, false, -100, 640, 10, 1},
        {0, 32, true, 0, 64, -32, 3}, // a tile ending exactly at the area's start still counts
        {5, 32, true, 0, 64, -27, 3},
        {-1000, 10, true, 0, 25, -10, 4},
        {1000, 10, true, 0, 25, -10, 4},
        {0, 32, true, 100, 0, 96, 1},
        {0, 32, true, 100, -5, 0, 0}, // an area ending before the first tile needs nothing
    };
    for (const Case &c : cases) {
        int32_t first = 0, count = 0;
        TiledRange(c.pos, c.step, c.tiled, c.start, c.size, first, count);
        EXPECT_EQ(count, c.count) << c.pos << " " << c.start;
        if (c.count > 0) {
            EXPECT_EQ(first, c.first) << c.pos << " " << c.start;
        }
    }
}

TEST_F(GraphicsTexture, TiledDrawingCoversTheArea) {
    const CBitmap32 img = Gradient(3, 2);
    const int32_t t = TextureFromBitmap(&img);
    const int64_t before = Device()->DrawCalls();
    TextureDrawTiled(t, 0, 0, 1, 0, 1, 1, true, true, 0, 0, 64, 48, 0xFFFFFF, 1);
    const CBitmap32 s = Screen();
    EXPECT_EQ(Device()->DrawCalls() - before, 1); // every tile in one batch
    for (int y = 0; y < 48; y += 5)
        for (int x = 0; x < 64; x += 7)
            EXPECT_EQ(At(s, x, y), At(img, (x + 2) % 3, y % 2)) << x << "," << y;
    // Tiles narrower than a pixel are not drawn.
    ClearColor(0, 1);
    TextureDrawTiled(t, 0, 0, 0, 0, 0.1, 1, true, true, 0, 0, 64, 48, 0xFFFFFF, 1);
    EXPECT_EQ(At(Screen(), 0, 0), 0xFF000000u);
}

TEST_F(GraphicsTexture, BatchedSpritesMatchOneCallPerSprite) {
    const CBitmap32 img = Gradient(8, 8);
    const int32_t t = TextureFromBitmap(&img);
    SetInterpolation(true);
    auto draw = [&](bool flush_each) {
        ClearColor(0x203040, 1);
        for (int i = 0; i < 30; ++i) {
            TextureDrawExt(t, 4, 4, 5 + (i * 13) % 55, 5 + (i * 7) % 40, 1 + i % 3 * 0.5, 1, i * 17.0,
                           0xFFFFFF - i * 999, 0.3 + (i % 5) * 0.15);
            if (flush_each) Device()->Flush();
        }
        return Screen().pixels;
    };
    EXPECT_EQ(draw(true), draw(false));
}

TEST_F(GraphicsTexture, SurfacesCopyWithTheirClippingRules) {
    const int32_t a = SurfaceCreate(8, 8), b = SurfaceCreate(8, 8);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const CBitmap32 img = Gradient(8, 8);
    ASSERT_TRUE(TextureFill(Surfaces()[size_t(a)].texture, img.pixels.data()));
    // A new surface is transparent black.
    EXPECT_EQ(At(*SurfaceGrab(b, 0, 0, 8, 8), 3, 3), 0u);
    // xs = -10: the source from its column 0 lands at x + 10.
    SurfaceCopyPart(b, -8, 1, a, -10, 0, 12, 2);
    const CBitmap32 got = *SurfaceGrab(b, 0, 0, 8, 8);
    EXPECT_EQ(At(got, 2, 1), At(img, 0, 0));
    EXPECT_EQ(At(got, 3, 2), At(img, 1, 1));
    EXPECT_EQ(At(got, 1, 1), 0u);
    EXPECT_EQ(At(got, 4, 1), 0u); // ws 12 - 10 = 2 columns only
    EXPECT_EQ(At(got, 2, 3), 0u);
    // Grabs are cut to the surface; nothing outside it.
    auto part = SurfaceGrab(a, -3, 6, 100, 100);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->width, 8);
    EXPECT_EQ(part->height, 2);
    EXPECT_EQ(SurfaceGrab(a, 8, 0, 1, 1), nullptr);
    EXPECT_EQ(SurfaceCreate(-1, 5), -1);
    EXPECT_EQ(SurfaceCreate(1 << 30, 1 << 30), -1);
}

TEST_F(GraphicsTexture, DrawingGoesIntoTheTargetSurfaceUntilItIsFreed) {
    const int32_t s = SurfaceCreate(16, 16);
    const CBitmap32 img = Gradient(2, 2);
    const int32_t t = TextureFromBitmap(&img);
    ASSERT_TRUE(SurfaceSetTarget(s));
    EXPECT_TRUE(SurfaceSetTarget(s));
    EXPECT_EQ(CurrentSurfaceTarget(), s);
    TextureDrawSimple(t, 14, 14); // surface coordinates are its pixels
    EXPECT_EQ(At(*SurfaceGrab(s, 14, 14, 2, 2), 1, 1), At(img, 1, 1));
    EXPECT_EQ(At(Screen(), 15, 15), 0xFF000000u);
    // Freeing the target returns drawing to the back buffer first.
    SurfaceFree(s);
    EXPECT_EQ(CurrentSurfaceTarget(), -1);
    EXPECT_FALSE(SurfaceSetTarget(s));
    EXPECT_FALSE(SurfaceResetTarget());
    SetViewport(0, 0, 64, 48);
    SetViewProjection(0, 48, 64, 0, 0);
    TextureDrawSimple(t, 0, 0);
    EXPECT_EQ(At(Screen(), 0, 0), At(img, 0, 0));
}

} // namespace
} // namespace qx
