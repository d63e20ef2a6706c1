// The loading form's layout and what it shows.
#include "graphics/Bitmap_Class.h"
#include "runner/Load_Form.h"
#include "runner/Option_Main.h"

#include <gtest/gtest.h>

using namespace qx;

namespace {
// The colour is given in the order the bytes are stored, blue, green, red, so Solid(w, h, 0, 0,
// 200) is a red picture. Alpha is set to 255.
std::unique_ptr<CBitmap32> Solid(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
    auto pic = std::make_unique<CBitmap32>(w, h);
    for (size_t i = 0; i < pic->pixels.size(); i += 4) {
        pic->pixels[i] = b;
        pic->pixels[i + 1] = g;
        pic->pixels[i + 2] = r;
        pic->pixels[i + 3] = 255;
    }
    return pic;
}
// Gives the colour as 0xRRGGBB without alpha, so the stored red 200 reads as 0xC80000. There is no
// range check: x and y must lie inside the picture.
uint32_t PixelAt(const CBitmap32 &f, int x, int y) {
    const uint8_t *p = &f.pixels[(size_t(y) * size_t(f.width) + size_t(x)) * 4];
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
} // namespace

TEST(LoadForm, ProgressWidthRoundsHalfToEven) {
    // 23 percent of 289 is 66.47, which gives 66. The exact halves go to the even neighbour, so
    // 2.5 falls to 2 while 3.5 rises to 4.
    EXPECT_EQ(ProgressWidth(23, 289), 66);
    EXPECT_EQ(ProgressWidth(50, 5), 2); // 2.5
    EXPECT_EQ(ProgressWidth(50, 7), 4); // 3.5
    EXPECT_EQ(ProgressWidth(100, 289), 289);
    EXPECT_EQ(ProgressWidth(0, 289), 0);
}

TEST(LoadForm, LayoutFollowsThePictureAndTheSettings) {
    struct Case {
        bool show_bar, debug, expect_bars, expect_label;
    };
    // The label needs both switches: debug without the progress bar shows nothing.
    const Case cases[] = {{true, true, true, true}, {true, false, true, false}, {false, true, false, false}};
    for (const Case &c : cases) {
        GameSettingsBlock s;
        s.ShowProgressBar = c.show_bar;
        s.LoadingImage = Solid(337, 120, 0, 0, 200);
        s.BackBarImage = Solid(10, 18, 50, 50, 50);
        s.FrontBarImage = Solid(10, 14, 0, 200, 0);
        TLoadForm form;
        form.Show(s, c.debug);
        EXPECT_FALSE(s.LoadingImage || s.BackBarImage || s.FrontBarImage)
            << "the form takes the pictures over";
        const LoadFormLayout &l = form.Layout();
        EXPECT_EQ(l.client_width, 337);
        EXPECT_EQ(l.client_height, 120);
        EXPECT_EQ(l.bars_visible, c.expect_bars);
        EXPECT_EQ(l.label_visible, c.expect_label);
        EXPECT_EQ(l.empty_top, 88);
        EXPECT_EQ(l.full_top, 90);
        EXPECT_EQ(l.label_top, 88);
        // The bars start at x 24 and leave the same margin on the right: 337 - 2 * 24 = 289.
        EXPECT_EQ(l.empty_width, 289);
        form.SetProgress(23, "Loading backgrounds");
        EXPECT_EQ(form.Layout().full_width, 66);
        EXPECT_EQ(form.Caption(), "Loading backgrounds");

        CBitmap32 frame = form.Compose();
        EXPECT_EQ(PixelAt(frame, 5, 5), 0xC80000u) << "the loading picture";
        if (c.expect_bars) {
            // At 23 percent the filled part is 66 wide, so offset 40 falls inside it and offset
            // 100 beyond it, where the back bar shows.
            EXPECT_EQ(PixelAt(frame, 24 + 40, 91), 0x00C800u) << "filled part, stretched";
            EXPECT_EQ(PixelAt(frame, 24 + 100, 91), 0x323232u) << "empty part";
        } else {
            EXPECT_EQ(PixelAt(frame, 24 + 40, 91), 0xC80000u) << "no bars at all";
        }
        form.Hide();
    }
}

TEST(LoadForm, UnstretchedFrontBarKeepsItsSize) {
    GameSettingsBlock s;
    s.ScaleProgressBar = false;
    s.BackBarImage = Solid(10, 18, 50, 50, 50);
    s.FrontBarImage = Solid(30, 14, 0, 200, 0);
    TLoadForm form;
    form.Show(s, false);
    EXPECT_EQ(form.Layout().client_width, 332) << "the design size without a picture";
    form.SetProgress(50, "x");
    CBitmap32 frame = form.Compose();
    int y = form.Layout().full_top + 1;
    // Half of the bar is far wider than the 30-pixel picture, so without stretching the green
    // stops at offset 29 and the back bar shows at 31.
    EXPECT_EQ(PixelAt(frame, 24 + 29, y), 0x00C800u);
    EXPECT_EQ(PixelAt(frame, 24 + 31, y), 0x323232u) << "the picture ends at its own width";
    form.Hide();
}

TEST(LoadForm, TransparentColourIsTheBottomLeftPixel) {
    GameSettingsBlock s;
    s.LoadingImage = Solid(20, 10, 1, 2, 3);
    // Row 9 of 10, column 0, and the first of the pixel's four bytes. Only this pixel has blue
    // 0x40, so the key 0x030240 proves which corner was read; another corner would give 0x030201.
    s.LoadingImage->pixels[size_t(9 * 20) * 4] = 0x40; // bottom-left blue
    s.LoadingImageTransparent = true;
    s.LoadingImageAlpha = 128;
    TLoadForm form;
    form.Show(s, false);
    EXPECT_EQ(form.Layout().key_color, 0x030240);
    EXPECT_EQ(form.Layout().alpha, 128);
    form.Hide();
}

// Progress after the first shows only the bottom rows again: composed alone they must be exactly
// those rows of the whole form, picture, bars and caption included.
TEST(LoadForm, RowsComposedAloneMatchTheWholeForm) {
    GameSettingsBlock s;
    s.LoadingImage = Solid(300, 120, 200, 0, 0);
    s.LoadingImage->pixels[size_t(100 * 300 + 40) * 4] = 7;
    s.BackBarImage = Solid(10, 18, 50, 50, 50);
    s.FrontBarImage = Solid(30, 14, 0, 200, 0);
    TLoadForm form;
    // Debug is on so that the caption is drawn too and takes part in the comparison.
    form.Show(s, true);
    form.SetProgress(40, "Loading sprites");
    const CBitmap32 whole = form.Compose();
    // The starts cover the whole form, a row above the bars, the top edge of the bars and the last
    // row alone.
    for (int top : {0, 50, 88, 119}) {
        const int height = whole.height - top;
        const CBitmap32 rows = form.ComposeRows(top, height);
        ASSERT_EQ(rows.width, whole.width);
        ASSERT_EQ(rows.height, height);
        const size_t row_bytes = size_t(whole.width) * 4;
        // The rows start top * row_bytes into the whole form: for row 88 that is 88 * 1200 =
        // 105600 bytes. The sizes are asserted first, so the comparison stays inside both buffers.
        EXPECT_TRUE(
            std::equal(rows.pixels.begin(), rows.pixels.end(), whole.pixels.begin() + long(top * row_bytes)))
            << "rows from " << top;
    }
    form.Hide();
}
