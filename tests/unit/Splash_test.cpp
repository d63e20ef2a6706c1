// The splash window: placement and scaling, the composed first frame of picture and video splashes,
// videos decoded frame by frame and from the start again, and files that cannot be shown.
#include "FolderFixture.h"
#include "VideoWriter.h"
#include "code/Function_Args.h"
#include "graphics/Bitmap_Class.h"
#include "services/Splash_Main.h"
#include "services/Splash_Video.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace qx;
using namespace qx::test;

namespace {

// Pixels are stored row by row as blue, green, red, alpha, and the result is 0xRRGGBB with the
// alpha left out. The position is not checked and must lie inside the bitmap.
uint32_t Rgb(const CBitmap32 &f, int x, int y) {
    const uint8_t *p = &f.pixels[(size_t(y) * size_t(f.width) + size_t(x)) * 4];
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// A picture whose pixel (x, y) has colour colour(x, y) (0xRRGGBB), opaque.
template <typename F> CBitmap32 Picture(int w, int h, F colour) {
    CBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = colour(x, y);
            uint8_t *p = &b.pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
            // Splits the colour into the byte order that Rgb reads back, so a colour given as
            // 0xRRGGBB compares equal after the round trip.
            p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16), p[3] = 255;
        }
    return b;
}

// A checkerboard of four colours in 2 × 2 blocks, then a plain green frame.
const uint32_t Corners[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
// In this 4 × 2 picture each colour covers two pixels of one row: red and green above, blue and
// yellow below. The second frame is one plain colour, so the two frames can be told apart at any
// pixel.
std::vector<CBitmap32> TwoFrames() {
    return {Picture(4, 2, [](int x, int y) { return Corners[(y % 2) * 2 + (x / 2)]; }),
            Picture(4, 2, [](int, int) { return 0x00FF00u; })};
}

// Tests write their files below dir_ and then open them by bare name.
class SplashTest : public InFolderTest {
protected:
    SplashTest() : InFolderTest("qx_splash_") {}
};

} // namespace

TEST(SplashPlace, FullScreenAndWindowed) {
    // Rectangles are given as left, top, width, height. The window is placed on the screen, while
    // the content is placed within the window.
    struct Case {
        bool full;
        int screen_w, screen_h, w, h;
        RRect window, content;
    };
    const Case cases[] = {
        // scaled by 3.2 to 1024 × 640, 64 pixels from the top
        {true, 1024, 768, 320, 200, {0, 0, 1024, 768}, {0, 64, 1024, 640}},
        // a tall picture fills the height and is centred across
        {true, 1024, 768, 100, 400, {0, 0, 1024, 768}, {416, 0, 192, 768}},
        // each side rounded: 200 × 3.333… = 666.67 becomes 667
        {true, 1000, 700, 300, 200, {0, 0, 1000, 700}, {0, 16, 1000, 667}},
        // a half rounds to even: 1 × 2.5 becomes 2
        {true, 10, 100, 4, 1, {0, 0, 10, 100}, {0, 49, 10, 2}},
        // larger than the screen: scaled down
        {true, 640, 480, 1280, 1280, {0, 0, 640, 480}, {80, 0, 480, 480}},
        // a side that rounds to nothing keeps one pixel
        {true, 1024, 768, 16384, 1, {0, 0, 1024, 768}, {0, 383, 1024, 1}},
        // windowed: the content's size, centred on the screen, content at (0, 0)
        {false, 1024, 768, 320, 200, {352, 284, 320, 200}, {0, 0, 320, 200}},
        {false, 1024, 768, 2048, 100, {-512, 334, 2048, 100}, {0, 0, 2048, 100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        // In full screen the smaller of the two ratios scales both sides: for 320 × 200 these are
        // 3.2 and 3.84, so 3.2 is used. The space left over is halved and cut to a whole pixel, as
        // in (700 - 667) / 2 = 16.5, which becomes 16. A window wider than the screen gets a
        // negative left edge: (1024 - 2048) / 2 = -512.
        const SplashPlacement p = PlaceSplash(c.full, c.screen_w, c.screen_h, c.w, c.h);
        EXPECT_EQ(p.window.left, c.window.left);
        EXPECT_EQ(p.window.top, c.window.top);
        EXPECT_EQ(p.window.width, c.window.width);
        EXPECT_EQ(p.window.height, c.window.height);
        EXPECT_EQ(p.content.left, c.content.left);
        EXPECT_EQ(p.content.top, c.content.top);
        EXPECT_EQ(p.content.width, c.content.width);
        EXPECT_EQ(p.content.height, c.content.height);
    }
}

TEST(SplashCompose, StretchedOnBlackAndTranslucentPixelsDarkened) {
    CBitmap32 pic = Picture(2, 1, [](int x, int) { return x == 0 ? 0xFF8040u : 0x20A0FFu; });
    // Pixel 1 starts at byte 4 and its alpha is the fourth byte, hence index 7.
    pic.pixels[7] = 128; // the right pixel half transparent
    SplashPlacement p;
    p.window = {0, 0, 10, 6};
    // The content covers columns 1 to 8 and rows 2 to 4 of the window. Each of the two source
    // pixels becomes four columns wide, so the left colour ends at column 4 and the right one
    // begins at column 5.
    p.content = {1, 2, 8, 3};
    const CBitmap32 f = ComposeSplash(pic, p);
    ASSERT_EQ(f.width, 10);
    ASSERT_EQ(f.height, 6);
    // These five points lie just outside the content on its four sides and in the corner, where
    // the black window shows.
    EXPECT_EQ(Rgb(f, 0, 0), 0u);
    EXPECT_EQ(Rgb(f, 0, 3), 0u);
    EXPECT_EQ(Rgb(f, 9, 3), 0u);
    EXPECT_EQ(Rgb(f, 4, 1), 0u);
    EXPECT_EQ(Rgb(f, 4, 5), 0u);
    EXPECT_EQ(Rgb(f, 1, 2), 0xFF8040u);
    EXPECT_EQ(Rgb(f, 4, 4), 0xFF8040u);
    // Each channel is multiplied by 128 / 255 over black: 0x20 becomes 0x10, 0xA0 becomes 0x50 and
    // 0xFF becomes 0x80.
    EXPECT_EQ(Rgb(f, 5, 2), 0x105080u);
    EXPECT_EQ(Rgb(f, 8, 4), 0x105080u);
    // Steps through the alpha bytes alone. The finished frame is opaque everywhere, even where the
    // picture was translucent.
    for (size_t i = 3; i < f.pixels.size(); i += 4)
        ASSERT_EQ(f.pixels[i], 255);
}

TEST_F(SplashTest, ImageSplashShowsThePictureScaledOrAsItIs) {
    const CBitmap32 pic = Picture(4, 2, [](int x, int y) { return Corners[(y % 2) * 2 + (x / 2)]; });
    const std::vector<uint8_t> bmp = EncodeBmp(pic);
    Put("title.bmp", std::string(bmp.begin(), bmp.end()));

    // Without a display the screen is 1024 × 768: scaled by 256 to 1024 × 512, 128 from the top.
    ASSERT_TRUE(SplashForm().ShowImage("title.bmp", true, 0));
    const CBitmap32 &full = SplashForm().FirstFrame();
    ASSERT_EQ(full.width, 1024);
    ASSERT_EQ(full.height, 768);
    // Rows 127 and 640 are the last black row above the picture and the first below it, as the
    // picture fills rows 128 to 639.
    EXPECT_EQ(Rgb(full, 500, 127), 0u);
    EXPECT_EQ(Rgb(full, 500, 640), 0u);
    // At a scale of 256 each colour covers 512 × 256 pixels. The points sit at the edges of these
    // blocks, so a shift by one pixel or any blending between colours would fail here.
    EXPECT_EQ(Rgb(full, 0, 128), 0xFF0000u);
    EXPECT_EQ(Rgb(full, 511, 383), 0xFF0000u);
    EXPECT_EQ(Rgb(full, 512, 128), 0x00FF00u);
    EXPECT_EQ(Rgb(full, 0, 384), 0x0000FFu);
    EXPECT_EQ(Rgb(full, 1023, 639), 0xFFFF00u);

    // The same form is used again, so the frame named full above is not read after this call.
    ASSERT_TRUE(SplashForm().ShowImage("title.bmp", false, 1000));
    const CBitmap32 &own = SplashForm().FirstFrame();
    ASSERT_EQ(own.width, 4);
    ASSERT_EQ(own.height, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Rgb(own, x, y), Corners[y * 2 + x / 2]) << x << "," << y;
}

TEST_F(SplashTest, VideoSplashFirstFrame) {
    // Ten frames per second, which puts the second frame at 0.1 s.
    ASSERT_TRUE(WriteVideo((dir_ / "clip.nut").string(), TwoFrames(), 10));

    // The two flags are full screen and loop, in this order; VideoLoop gives the second one back.
    ASSERT_TRUE(SplashForm().ShowVideo("clip.nut", false, true));
    EXPECT_TRUE(SplashForm().VideoLoop());
    const CBitmap32 &own = SplashForm().FirstFrame();
    ASSERT_EQ(own.width, 4);
    ASSERT_EQ(own.height, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Rgb(own, x, y), Corners[y * 2 + x / 2]) << x << "," << y;

    ASSERT_TRUE(SplashForm().ShowVideo("clip.nut", true, false));
    EXPECT_FALSE(SplashForm().VideoLoop());
    const CBitmap32 &full = SplashForm().FirstFrame();
    ASSERT_EQ(full.width, 1024);
    ASSERT_EQ(full.height, 768);
    // Rows 100 and 660 lie in the black bands, above row 128 and below row 639.
    EXPECT_EQ(Rgb(full, 10, 100), 0u);
    EXPECT_EQ(Rgb(full, 10, 660), 0u);
    // Scaled smoothly: the middle of each block keeps its colour.
    EXPECT_EQ(Rgb(full, 256, 256), 0xFF0000u);
    // The block of this colour spans columns 512 to 1023 and rows 128 to 383, so (768, 256) is its
    // middle, away from the blended edges.
    EXPECT_EQ(Rgb(full, 768, 256), 0x00FF00u);
    EXPECT_EQ(Rgb(full, 256, 512), 0x0000FFu);
    EXPECT_EQ(Rgb(full, 768, 512), 0xFFFF00u);
}

TEST_F(SplashTest, VideoFramesInTurnAndAgainFromTheStart) {
    ASSERT_TRUE(WriteVideo((dir_ / "clip.nut").string(), TwoFrames(), 10));
    CVideoFile v;
    std::string why;
    ASSERT_TRUE(v.Open("clip.nut", why)) << why;
    EXPECT_EQ(v.Width(), 4);
    EXPECT_EQ(v.Height(), 2);
    // The second round repeats the same checks after Rewind, so times and pictures must begin
    // again exactly as they did after Open.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CBitmap32 f;
        // A start value of -1 shows whether NextFrame really sets the time, since the first
        // frame's true time is 0.
        double at = -1;
        ASSERT_TRUE(v.NextFrame(f, 4, 2, at));
        EXPECT_DOUBLE_EQ(at, 0.0);
        EXPECT_EQ(Rgb(f, 3, 1), 0xFFFF00u);
        // The size is chosen anew for each frame: the 4 × 2 video is asked for at 8 × 4 here.
        ASSERT_TRUE(v.NextFrame(f, 8, 4, at));
        EXPECT_DOUBLE_EQ(at, 0.1);
        ASSERT_EQ(f.width, 8);
        EXPECT_EQ(Rgb(f, 0, 0), 0x00FF00u);
        EXPECT_EQ(Rgb(f, 7, 3), 0x00FF00u);
        // The file holds two frames, so the third request reports the end. Rewind then has to work
        // from that state.
        EXPECT_FALSE(v.NextFrame(f, 4, 2, at));
        ASSERT_TRUE(v.Rewind());
    }
}

TEST_F(SplashTest, TextSplashOnItsColourFullScreenOrOverTheGameWindow) {
    Put("page.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\f0\\fs48 Hello, \\b world\\b0\\par}");
    Put("page.txt", "Plain words on a page");
    // A game window of 300 × 200 at (10, 30); put back afterwards.
    const WindowState saved = Window();
    // Window() is state shared with the rest of the program, and a text splash that is not full
    // screen takes its size from these fields.
    Window().client_left = 10, Window().client_top = 30, Window().client_width = 300,
    Window().client_height = 200;
    struct Case {
        const char *file;
        bool full;
        // Red and blue change places between the two notations, so 0xFF8000 here appears as
        // 0x0080FF in the frame.
        int colour; // a game colour, blue-green-red
        int width, height;
        uint32_t shown; // the same colour as 0xRRGGBB
    };
    const Case cases[] = {
        {"page.rtf", true, 0x0000FF, 1024, 768, 0xFF0000},
        {"page.rtf", false, 0xFF8000, 300, 200, 0x0080FF},
        {"page.txt", false, 0x00FF00, 300, 200, 0x00FF00},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        ASSERT_TRUE(SplashForm().ShowText(c.file, c.full, c.colour, 0));
        const CBitmap32 &f = SplashForm().FirstFrame();
        ASSERT_EQ(f.width, c.width);
        ASSERT_EQ(f.height, c.height);
        // The border of 20 pixels and everything below the text has the background colour; the text
        // is drawn inside the border.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < f.width; x += 7)
                ASSERT_EQ(Rgb(f, x, y), c.shown) << x << "," << y;
        // Checks the left border over its full width of 20 columns, on every fifth row.
        for (int y = 0; y < f.height; y += 5)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(Rgb(f, x, y), c.shown) << x << "," << y;
        EXPECT_EQ(Rgb(f, f.width - 1, f.height - 1), c.shown);
        // Counts the pixels that differ from the background near the top left, where the text
        // begins. Glyph shapes depend on the fonts at hand, so only a minimum is asked for.
        int text = 0;
        for (int y = 20; y < 80; ++y)
            for (int x = 20; x < 300; ++x)
                text += Rgb(f, x, y) != c.shown;
        EXPECT_GT(text, 50);
    }
    Window() = saved;
}

TEST(SplashPlace, TextPagesCoverTheScreenOrTheGameWindow) {
    const RRect client{100, 80, 640, 480};
    const SplashPlacement full = PlaceTextSplash(true, 1280, 1024, client);
    EXPECT_EQ(full.window.left, 0);
    EXPECT_EQ(full.window.top, 0);
    EXPECT_EQ(full.window.width, 1280);
    EXPECT_EQ(full.window.height, 1024);
    // The border of 20 pixels is taken off on both sides: 1280 - 40 is 1240, and 640 × 480 leaves
    // 600 × 440 in the game window.
    EXPECT_EQ(full.content.width, 1240);
    const SplashPlacement own = PlaceTextSplash(false, 1280, 1024, client);
    EXPECT_EQ(own.window.left, 100);
    EXPECT_EQ(own.window.top, 80);
    EXPECT_EQ(own.window.width, 640);
    EXPECT_EQ(own.window.height, 480);
    // The content's position is relative to the window, so it is 20 and not 120, although the
    // window itself starts at 100.
    EXPECT_EQ(own.content.left, 20);
    EXPECT_EQ(own.content.top, 20);
    EXPECT_EQ(own.content.width, 600);
    EXPECT_EQ(own.content.height, 440);
}

TEST_F(SplashTest, FilesThatCannotBeShown) {
    ASSERT_TRUE(WriteVideo((dir_ / "clip.nut").string(), TwoFrames(), 10));
    // A name of 126 characters still opens; 127 is too long even for a file that exists.
    const std::string longest = std::string(126 - 4, 'v') + ".nut";
    const std::string too_long = std::string(127 - 4, 'v') + ".nut";
    // Both names are copies of a video that opens, so only the length of the name can make the
    // second one fail.
    fs::copy_file(dir_ / "clip.nut", dir_ / longest);
    fs::copy_file(dir_ / "clip.nut", dir_ / too_long);
    EXPECT_TRUE(SplashForm().ShowVideo(longest, false, false));
    EXPECT_FALSE(SplashForm().ShowVideo(too_long, false, false));

    Put("noise.png", std::string(300, '\x7f'));
    Put("noise.avi", "RIFF\x10\0\0\0AVI LIST" + std::string(200, '\x01'));
    Put("empty.bmp", "");
    // A bitmap header that claims 100000 × 100000 pixels and carries none.
    std::string huge_bmp = "BM" + std::string(12, '\0');
    // Only the first 15 bytes are given; the language fills the other 25 with zeros.
    const uint8_t info[40] = {40, 0, 0, 0, 0xA0, 0x86, 1, 0, 0xA0, 0x86, 1, 0, 1, 0, 24};
    // The length is passed along because the header contains zero bytes, at which a plain C string
    // would end.
    huge_bmp.append(reinterpret_cast<const char *>(info), sizeof info);
    Put("huge.bmp", huge_bmp);
    // A video stream header that claims 20000 × 20000 pixels.
    Put("huge.y4m", "YUV4MPEG2 W20000 H20000 F25:1 Ip A1:1 C420jpeg\nFRAME\n" + std::string(64, '\x10'));
    // A folder with a picture's name does exist, so a test for existence alone would not be enough
    // to turn it away.
    fs::create_directory(dir_ / "folder.png");

    for (const char *name : {"missing.png", "noise.png", "empty.bmp", "huge.bmp", "folder.png", ""})
        EXPECT_FALSE(SplashForm().ShowImage(name, false, 0)) << name;
    for (const char *name : {"missing.rtf", "folder.png", ""})
        EXPECT_FALSE(SplashForm().ShowText(name, false, 0, 0)) << name;
    // The list mixes a missing file, an empty name, noise and files of other kinds, so both
    // opening and decoding are made to fail.
    for (const char *name : {"missing.nut", "noise.avi", "noise.png", "huge.y4m", "huge.bmp", ""})
        EXPECT_FALSE(SplashForm().ShowVideo(name, true, false)) << name;
}

TEST_F(SplashTest, FunctionsReportWhatCannotBeShown) {
    const CBitmap32 pic = Picture(2, 2, [](int, int) { return 0x123456u; });
    const std::vector<uint8_t> bmp = EncodeBmp(pic);
    Put("ok.bmp", std::string(bmp.begin(), bmp.end()));
    ASSERT_TRUE(WriteVideo((dir_ / "ok.nut").string(), TwoFrames(), 10));
    Put("noise.avi", std::string(100, 'n'));
    struct Case {
        const char *function;
        std::vector<RValue> args;
        const char *error; // "" for none
    };
    // A video that exists but cannot be decoded gives the same message as a missing one. Text is
    // less strict: a bitmap passed to show_text raises no error.
    const Case cases[] = {
        {"show_image", {RValue("ok.bmp"), RValue(1.0), RValue(0.0)}, ""},
        {"show_image", {RValue("nothing.bmp"), RValue(0.0), RValue(500.0)}, "Image file not found."},
        {"show_video", {RValue("ok.nut"), RValue(0.0), RValue(1.0)}, ""},
        {"show_video",
         {RValue("nothing.nut"), RValue(0.0), RValue(0.0)},
         "Video file not found (or name too long)."},
        {"show_video",
         {RValue(std::string(200, 'x')), RValue(0.0), RValue(0.0)},
         "Video file not found (or name too long)."},
        {"show_text", {RValue("ok.bmp"), RValue(1.0), RValue(255.0), RValue(0.0)}, ""},
        {"show_text", {RValue("nothing.rtf"), RValue(0.0), RValue(0.0), RValue(0.0)}, "Text file not found."},
        {"action_show_video", {RValue("ok.nut"), RValue(1.0), RValue(0.0)}, ""},
        {"action_show_video",
         {RValue("noise.avi"), RValue(1.0), RValue(0.0)},
         "Video file not found (or name too long)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.function << " case " << (&c - cases));
        // Only the call itself runs under the capture, so err holds what this one function wrote.
        testing::internal::CaptureStderr();
        Call(c.function, c.args);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(TakeError(), c.error);
        // The message names no file: standard error does.
        if (*c.error) {
            EXPECT_NE(err.find("\"" + std::string(ArgString(c.args[0])) + "\""), std::string::npos) << err;
        }
    }
}
