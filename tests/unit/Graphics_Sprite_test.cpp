// Sprites and backgrounds: key colour and bleeding, smoothing, opaque bounds, bounding-box modes,
// masks and the mask tests, frames from files, resampling, alpha and gradients, and their textures.
#include "graphics/Background_Class.h"
#include "graphics/Graphics_Bitmap32.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Sprite_Class.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace qx {
namespace {

// A bitmap from rows of characters: '.' is the key colour (taken from the bottom-left), letters are
// opaque colours.
CBitmap32 Picture(const std::vector<std::string> &rows) {
    CBitmap32 b(int(rows[0].size()), int(rows.size()));
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            uint8_t *p = &b.pixels[size_t(y * b.width + x) * 4];
            const char c = rows[size_t(y)][size_t(x)];
            p[0] = c == '.' ? 10 : uint8_t(c), p[1] = c == '.' ? 20 : 100, p[2] = c == '.' ? 30 : 200,
            p[3] = 255;
        }
    return b;
}

uint8_t Alpha(const CBitmap32 &b, int x, int y) {
    return b.pixels[size_t(y * b.width + x) * 4 + 3];
}

TEST(GraphicsBitmap, KeyColourMakesEveryPixelOfItTransparentAndBleedsNeighbours) {
    CBitmap32 b = ConvertImage(Picture({"..A.", ".BC.", "...."}), false, false, true);
    EXPECT_EQ(Alpha(b, 0, 2), 0);
    EXPECT_EQ(Alpha(b, 3, 0), 0);
    EXPECT_EQ(Alpha(b, 2, 0), 255);
    // (1, 0) takes its colour from the first opaque neighbour: left none, right A.
    EXPECT_EQ(PixelAt(b, 1, 0), PixelAt(b, 2, 0) & 0x00FFFFFF);
    // (0, 1): left none, right B.
    EXPECT_EQ(PixelAt(b, 0, 1), PixelAt(b, 1, 1) & 0x00FFFFFF);
    // (0, 0): neighbours (1, 0) was changed earlier but is still transparent; below (0, 1) too: no source.
    EXPECT_EQ(PixelAt(b, 0, 0), 0x001E140Au);
    // A 1 x 1 transparent image is fully transparent.
    EXPECT_EQ(Alpha(ConvertImage(Picture({"A"}), false, false, true), 0, 0), 0);
    // Without transparency nothing changes, and smoothing needs transparency.
    EXPECT_EQ(Alpha(ConvertImage(Picture({"..A."}), false, true, false), 0, 0), 255);
}

TEST(GraphicsBitmap, SmoothingTakesThirtyTwoPerTransparentNeighbour) {
    CBitmap32 b = ConvertImage(Picture({"...", ".A.", "..."}), false, true, true);
    EXPECT_EQ(Alpha(b, 1, 1), 31); // seven steps of 32; the eighth is skipped
    CBitmap32 c = ConvertImage(Picture({"AAA", "AAA", ".AA"}), false, true, true);
    EXPECT_EQ(Alpha(c, 1, 1), 255 - 32);
    EXPECT_EQ(Alpha(c, 0, 0), 255);
}

TEST(GraphicsBitmap, OpaqueBoundsResizePartAlphaAndGradient) {
    const RBounds none = OpaqueBounds(ConvertImage(Picture({"...", "..."}), false, false, true));
    EXPECT_EQ(none.left, 2);
    EXPECT_EQ(none.top, 1);
    EXPECT_EQ(none.right, 0);
    EXPECT_EQ(none.bottom, 0);
    const RBounds some =
        OpaqueBounds(ConvertImage(Picture({"....", "..A.", ".B..", "...."}), false, false, true));
    EXPECT_EQ(some.left, 1);
    EXPECT_EQ(some.top, 1);
    EXPECT_EQ(some.right, 2);
    EXPECT_EQ(some.bottom, 2);
    const RBounds empty = OpaqueBounds(CBitmap32());
    EXPECT_EQ(empty.right, 0);

    CBitmap32 r = Picture({"AB", "CD"});
    ResizeBitmap(r, 4, 3);
    EXPECT_EQ(PixelAt(r, 1, 0), PixelAt(Picture({"AB", "CD"}), 0, 0));
    EXPECT_EQ(PixelAt(r, 2, 2), PixelAt(Picture({"AB", "CD"}), 1, 1));
    EXPECT_EQ(PixelAt(r, 3, 1), PixelAt(Picture({"AB", "CD"}), 1, 0)); // row floor(1 * 2 / 3) = 0

    EXPECT_FALSE(CreatePart(r, 3, 0, 2, 1).HasPixels());
    EXPECT_EQ(CreatePart(r, 2, 1, 2, 2).width, 2);

    CBitmap32 a = CreateFilled(2, 1, 0xFFFFFF);
    CBitmap32 dark = CreateFilled(1, 1, 0x000060); // red 0x60: mean 32
    SetAlphaFrom(a, dark);
    EXPECT_EQ(Alpha(a, 0, 0), 32);
    EXPECT_EQ(Alpha(a, 1, 0), 255); // outside the common area
    EXPECT_EQ(CreateFilled(0, -3, 0).width, 1);

    const CBitmap32 g = CreateGradient(4, 2, 0x000000, 0x0000FF, 0); // black to red across columns
    EXPECT_EQ(PixelAt(g, 0, 1), 0xFF000000u);
    EXPECT_EQ(PixelAt(g, 2, 0), 0xFF800000u);                        // 127.5 rounds to 128
    EXPECT_EQ(PixelAt(g, 3, 0) >> 16 & 0xFF, 191u);                  // 191.25
    const CBitmap32 v = CreateGradient(1, 4, 0xFF0000, 0x000000, 1); // blue down to black over rows
    EXPECT_EQ(PixelAt(v, 0, 1) & 0xFF, 191u);
}

CSprite Sprite(const std::vector<std::vector<std::string>> &frames, bool transparent, bool precise,
               int mode) {
    CSprite s;
    s.Clear();
    s.transparent = transparent;
    s.precise = precise;
    s.bbox_mode = mode;
    for (const auto &f : frames)
        s.images.push_back(ConvertImage(Picture(f), false, false, transparent));
    s.width = s.images[0].width;
    s.height = s.images[0].height;
    s.ComputeBBox();
    s.BuildMasks();
    return s;
}

TEST(GraphicsSprite, BoundingBoxFollowsTheMode) {
    const std::vector<std::vector<std::string>> frames = {{".....", "..A..", "....."},
                                                          {".....", ".....", "....B"}};
    struct Case {
        bool transparent;
        int mode;
        int l, t, r, b;
    } cases[] = {{true, 0, 2, 1, 4, 2}, {true, 1, 0, 0, 4, 2}, {false, 0, 0, 0, 4, 2}};
    for (const Case &c : cases) {
        const CSprite s = Sprite(frames, c.transparent, true, c.mode);
        EXPECT_EQ(s.bbox_left, c.l) << c.mode;
        EXPECT_EQ(s.bbox_top, c.t) << c.mode;
        EXPECT_EQ(s.bbox_right, c.r) << c.mode;
        EXPECT_EQ(s.bbox_bottom, c.b) << c.mode;
    }
    CSprite s = Sprite({{"...", "..."}}, true, true, 0);
    EXPECT_GT(s.bbox_left, s.bbox_right); // no opaque pixel: (width-1, height-1, 0, 0)
    s.SetBBox(1, 1, 1, 1);
    EXPECT_EQ(s.bbox_left, 2); // only in manual mode
    s.SetBBoxMode(3);
    EXPECT_EQ(s.bbox_mode, 0);
    s.SetBBoxMode(2);
    s.SetBBox(1, 0, 1, 0);
    EXPECT_EQ(s.bbox_left, 1);
    s.SetBBoxMode(1);
    EXPECT_EQ(s.bbox_right, 2);
    CSprite none;
    none.Clear();
    none.ComputeBBox();
    EXPECT_EQ(none.bbox_right, 0);
    EXPECT_EQ(none.bbox_left, 0);
}

TEST(GraphicsSprite, MasksNeedPreciseAndTransparent) {
    EXPECT_TRUE(Sprite({{"A.", ".."}}, true, true, 0).masks_built);
    EXPECT_FALSE(Sprite({{"A.", ".."}}, false, true, 0).masks_built);
    CSprite s = Sprite({{"A.", ".."}}, true, false, 0);
    EXPECT_FALSE(s.masks_built);
    s.SetPrecise(true);
    EXPECT_TRUE(s.masks_built);
    EXPECT_EQ(s.WrapFrame(-1), 0);
    const CSprite t = Sprite({{"A"}, {"B"}, {"C"}}, false, false, 0);
    EXPECT_EQ(t.WrapFrame(-1), 2);
    EXPECT_EQ(t.WrapFrame(3), 0);
    EXPECT_EQ(t.WrapFrame(-4), 2);
}

TEST(GraphicsSprite, MaskTestsMapRoomPixelsIntoTheFrame) {
    // An L shape in a 4 x 4 frame with its origin at (1, 1).
    CSprite s = Sprite({{"A...", "A...", "AAA.", "...."}}, true, true, 0);
    s.SetOffset(1, 1);
    struct Case {
        double sx, sy, angle;
        double px, py;
        bool hit;
    } cases[] = {
        {1, 1, 0, 99, 99, true},    // frame (0, 0)
        {1, 1, 0, 100, 99, false},  // frame (1, 0)
        {1, 1, 0, 101, 101, true},  // frame (2, 2)
        {1, 1, 0, 102, 101, false}, // frame (3, 2)
        {1, 1, 0, 98, 99, false},   // outside the frame
        {2, 2, 0, 98, 98, true},    // floor(-2 / 2 + 1) = 0
        {2, 2, 0, 103, 103, true},  // floor(1.5 + 1) = 2
        {-1, 1, 0, 101, 99, true},  // mirrored: floor(-1 + 1) = 0
        {1, 1, 90, 99, 101, true},  // a quarter turn maps (dx, dy) = (-1, 1) onto frame (0, 0)
        {1, 1, 90, 101, 101, true}, // frame (0, 2)
        {1, 1, 90, 99, 99, false},  // frame (2, 0)
    };
    for (const Case &c : cases)
        EXPECT_EQ(s.PointInMask(0, 100, 100, c.sx, c.sy, c.angle, c.px, c.py), c.hit)
            << c.sx << " " << c.angle << " " << c.px << "," << c.py;
    const int32_t box[4] = {99, 99, 102, 102};
    const int32_t miss[4] = {100, 99, 103, 100}, hit[4] = {100, 100, 101, 101};
    EXPECT_FALSE(s.RectangleInMask(0, box, 100, 100, 1, 1, 0, miss));
    EXPECT_TRUE(s.RectangleInMask(0, box, 100, 100, 1, 1, 0, hit));
    const int32_t corner[4] = {101, 99, 103, 101}; // the ellipse leaves out the corner (101, 101)
    EXPECT_FALSE(s.EllipseInMask(0, box, 100, 100, 1, 1, 0, corner));
    EXPECT_TRUE(s.LineInMask(0, box, 100, 100, 1, 1, 0, 99, 102, 102, 99));   // crosses (100, 101)
    EXPECT_FALSE(s.LineInMask(0, box, 100, 100, 1, 1, 0, 100, 99, 102, 100)); // above the foot
    // Without masks the whole rectangle is solid and the tests answer at once.
    CSprite solid = Sprite({{"A...", "...."}}, false, true, 0);
    EXPECT_TRUE(solid.PointInMask(0, 0, 0, 1, 1, 0, 5000, 5000));
    // Overlap: a solid 2 x 2 sprite touching the L only where the L is empty, then where it is not.
    CSprite block = Sprite({{"AB", "CD"}}, false, false, 0);
    const int32_t bbox1[4] = {101, 98, 102, 99};
    EXPECT_FALSE(s.MasksOverlap(0, box, 100, 100, 1, 1, 0, block, 0, bbox1, 101, 98, 1, 1, 0));
    const int32_t bbox2[4] = {98, 98, 99, 99};
    EXPECT_TRUE(s.MasksOverlap(0, box, 100, 100, 1, 1, 0, block, 0, bbox2, 98, 98, 1, 1, 0));
    CSprite empty;
    empty.Clear();
    EXPECT_FALSE(empty.MasksOverlap(0, box, 100, 100, 1, 1, 0, block, 0, bbox2, 98, 98, 1, 1, 0));
}

class GraphicsSpriteFiles : public ::testing::Test {
protected:
    void SetUp() override {
        Window() = WindowState();
        ASSERT_TRUE(CreateDrawDevice(64, 48, false));
    }
    void TearDown() override { ReleaseDrawDevice(); }
    std::string Write(const std::string &name, const std::vector<uint8_t> &bytes) {
        // The process id keeps runs of the suite side by side apart.
        const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "_" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
};

TEST_F(GraphicsSpriteFiles, AStripSplitsIntoFramesAndFailuresKeepTheSprite) {
    CBitmap32 strip = CreateFilled(100, 4, 0x00FF00);
    const std::string file = Write("strip.bmp", EncodeBmp(strip));
    CSprite s;
    ASSERT_TRUE(s.LoadFromFile(file, 3, true, false, false, false, 2, 3));
    EXPECT_EQ(s.FrameCount(), 3);
    EXPECT_EQ(s.width, 33); // the last column is dropped
    EXPECT_EQ(s.xoffset, 2);
    ASSERT_EQ(s.textures.size(), 3u);
    EXPECT_TRUE(TextureExists(s.GetTexture(-1)));
    EXPECT_EQ(s.GetTexture(-1), s.textures[2]);
    ASSERT_TRUE(s.LoadFromFile(file, 0, true, false, false, false, 0, 0));
    EXPECT_EQ(s.FrameCount(), 1);
    EXPECT_EQ(s.width, 100);
    EXPECT_FALSE(s.LoadFromFile(Write("bad.png", {1, 2, 3}), 1, true, true, false, false, 0, 0));
    EXPECT_FALSE(s.LoadFromFile(::testing::TempDir() + "missing.bmp", 1, true, true, false, false, 0, 0));
    // A folder is no picture (reading one would throw).
    for (const char *folder : {"..", "/", "."})
        EXPECT_FALSE(s.LoadFromFile(folder, 1, true, true, false, false, 0, 0)) << folder;
    EXPECT_EQ(s.width, 100);
    s.FreeTextures();
}

// A 4 x 2 GIF of two images: the first paints column 0 red and leaves the rest transparent, the
// second paints column 3 white; the first image's disposal is given.
std::string WriteGif(const std::string &path, int first_disposal) {
    int err = 0;
    GifFileType *gif = EGifOpenFileName(path.c_str(), false, &err);
    if (!gif) return "";
    const GifColorType colours[4] = {{255, 0, 0}, {255, 255, 255}, {0, 0, 0}, {0, 0, 0}};
    gif->SWidth = 4, gif->SHeight = 2, gif->SColorResolution = 8, gif->SBackGroundColor = 0;
    gif->SColorMap = GifMakeMapObject(4, colours);
    for (int i = 0; i < 2; ++i) {
        SavedImage *img = GifMakeSavedImage(gif, nullptr);
        img->ImageDesc = {0, 0, 4, 2, false, nullptr};
        img->RasterBits = static_cast<GifByteType *>(malloc(8));
        for (int k = 0; k < 8; ++k)
            img->RasterBits[k] = GifByteType((k % 4) == (i == 0 ? 0 : 3) ? i : 2);
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = i == 0 ? first_disposal : DISPOSAL_UNSPECIFIED;
        gcb.TransparentColor = 2;
        EGifGCBToSavedExtension(&gcb, gif, i);
    }
    // Writing closes the file but leaves the images and the colour map to us.
    SavedImage *images = gif->SavedImages;
    const int count = gif->ImageCount;
    ColorMapObject *map = gif->SColorMap;
    const bool ok = EGifSpew(gif) == GIF_OK;
    for (int i = 0; i < count; ++i) {
        GifFreeExtensions(&images[i].ExtensionBlockCount, &images[i].ExtensionBlocks);
        free(images[i].RasterBits);
    }
    free(images);
    GifFreeMapObject(map);
    return ok ? path : "";
}

TEST_F(GraphicsSpriteFiles, AnimatedGifFramesFollowTheirDisposal) {
    struct Case {
        int disposal;
        uint32_t second_frame_column0;
    } cases[] = {
        {DISPOSE_DO_NOT, 0xFFFF0000u},     // drawn over the first image
        {DISPOSE_BACKGROUND, 0xFF408000u}, // started again from the colour 32832
    };
    for (const Case &c : cases) {
        const std::string file =
            WriteGif(::testing::TempDir() + std::to_string(::getpid()) + "_anim.GIF", c.disposal);
        ASSERT_FALSE(file.empty());
        CSprite s;
        ASSERT_TRUE(s.LoadFromFile(file, 5, true, false, false, false, 0, 0)); // a GIF ignores the count
        ASSERT_EQ(s.FrameCount(), 2);
        EXPECT_EQ(s.width, 4);
        EXPECT_EQ(PixelAt(s.images[0], 0, 1), 0xFFFF0000u);
        EXPECT_EQ(PixelAt(s.images[0], 2, 0), 0xFF408000u);
        EXPECT_EQ(PixelAt(s.images[1], 3, 0), 0xFFFFFFFFu);
        EXPECT_EQ(PixelAt(s.images[1], 0, 0), c.second_frame_column0) << c.disposal;
        // Transparent: the key colour of the bottom-left pixel goes.
        ASSERT_TRUE(s.LoadFromFile(file, 1, true, true, false, false, 0, 0));
        EXPECT_EQ(s.images[1].pixels[3 + 4 * 1], c.disposal == DISPOSE_DO_NOT ? 255 : 0);
        s.FreeTextures();
    }
}

TEST_F(GraphicsSpriteFiles, MergeResamplesAndAssignCopiesTheBox) {
    CSprite a, b;
    a.CreateFromBitmap(CreateFilled(4, 4, 0xFF), false, true, false, false, false, 0, 0);
    b.CreateFromBitmap(CreateFilled(8, 2, 0xFF00), false, true, false, false, false, 0, 0);
    a.MergeFrom(b);
    EXPECT_EQ(a.FrameCount(), 2);
    EXPECT_EQ(a.images[1].width, 4);
    EXPECT_EQ(a.images[1].height, 4);
    EXPECT_EQ(a.textures.size(), 2u);
    CSprite empty;
    empty.Clear();
    empty.MergeFrom(b);
    EXPECT_EQ(empty.width, 8);
    b.SetBBoxMode(2);
    b.SetBBox(1, 1, 2, 1);
    CSprite c;
    c.AssignFrom(b);
    EXPECT_EQ(c.bbox_left, 1);
    EXPECT_EQ(c.bbox_right, 2);
    EXPECT_NE(c.GetTexture(0), b.GetTexture(0));
    for (CSprite *s : {&a, &b, &c, &empty})
        s->FreeTextures();
}

TEST_F(GraphicsSpriteFiles, BackgroundsMakeTheirTexture) {
    CBackground g;
    g.CreateGradient(16, 8, 0, 0xFFFFFF, 2, false);
    EXPECT_TRUE(TextureExists(g.GetTexture()));
    EXPECT_EQ(g.width, 16);
    EXPECT_FALSE(g.transparent);
    CBackground c;
    c.AssignFrom(g);
    EXPECT_EQ(c.height, 8);
    EXPECT_NE(c.GetTexture(), g.GetTexture());
    EXPECT_FALSE(c.LoadFromFile(::testing::TempDir() + "missing.png", false, false, false));
    EXPECT_EQ(c.width, 16);
    g.Clear();
    EXPECT_EQ(g.GetTexture(), -1);
    c.FreeTexture();
}

} // namespace
} // namespace qx
