// File choosers: the filter text, matching names against a filter and the non-interactive answer;
// the colour chooser drawn under the offscreen driver.
#include "graphics/Bitmap_Class.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Theme.h"
#include "services/Dialog_Color.h"
#include "services/Dialog_File.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace qx;

namespace {
// "name:pattern,pattern;name:..." for comparison.
std::string Describe(const std::vector<FileFilter> &filters) {
    std::string out;
    for (const FileFilter &f : filters) {
        if (!out.empty()) out += ";";
        out += f.name + ":";
        for (size_t i = 0; i < f.patterns.size(); ++i)
            out += (i ? "," : "") + f.patterns[i];
    }
    return out;
}
} // namespace

TEST(FileFilter, ParsingTable) {
    const struct {
        const char *text, *filters;
    } cases[] = {
        {"", ""},
        {"Text|*.txt|All|*.*", "Text:*.txt;All:*.*"},
        {"Pictures|*.png; *.bmp ;*.gif", "Pictures:*.png,*.bmp,*.gif"},
        {"Text|*.txt|Lonely name", "Text:*.txt"}, // a name without patterns is dropped
        {"Text|*.txt|", "Text:*.txt"},
        {"Any|", "Any:"}, // no patterns: every file
        {"|*.dat", ":*.dat"},
        {"A|;;*.a;;", "A:*.a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Describe(ParseFileFilter(c.text)), c.filters) << "text: " << c.text;
}

TEST(FileFilter, MatchingTable) {
    const struct {
        const char *filter, *name;
        bool match;
    } cases[] = {
        {"T|*.txt", "notes.txt", true},
        {"T|*.txt", "NOTES.TXT", true},
        {"T|*.txt", "notes.txt.bak", false},
        {"T|*.txt", "txt", false},
        {"A|*.*", "README", true},
        {"A|*", "README", true},
        {"P|*.png;*.bmp", "a.bmp", true},
        {"P|*.png;*.bmp", "a.gif", false},
        {"Any|", "whatever", true},
        {"L|level?.dat", "level3.dat", true},
        {"L|level?.dat", "level12.dat", false},
    };
    for (const auto &c : cases) {
        const std::vector<FileFilter> f = ParseFileFilter(c.filter);
        ASSERT_EQ(f.size(), 1u) << c.filter;
        EXPECT_EQ(FilterMatches(f[0], c.name), c.match) << c.filter << " / " << c.name;
    }
}

TEST(FileChooser, NonInteractiveRunsAnswerCancelAndKeepTheFolder) {
    SetNonInteractive(true);
    const std::filesystem::path before = std::filesystem::current_path();
    testing::internal::CaptureStderr();
    FileChooserRequest r{FileChooserKind::Save, "Save As", "Saves|*.sav|All|*.*", "game.sav", {}};
    EXPECT_EQ(ChooseFile(r), "");
    EXPECT_EQ(ChooseColor(255), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[save file] Save As <Saves *.sav> <All *.*> [game.sav]\n[color] 255\n");
    EXPECT_EQ(std::filesystem::current_path(), before);
}

// The colour chooser takes the size of what it shows: the picker reaches the window's sides and
// bottom, with no blank half beside it.
TEST(ColorChooser, PickerFillsItsWindow) {
    float rgb[3] = {1.0f, 0.5f, 0.0f};
    int frames = 0;
    CBitmap32 shot;
    const bool done = RunImGuiChooser(
        "Color", 0, 0,
        [&] {
            ColorChooserFrame(rgb);
            return ++frames >= 4;
        },
        &shot);
    ASSERT_TRUE(done);
    ASSERT_TRUE(shot.HasPixels());
    // the box around everything not drawn in the window's face
    const uint32_t face = theme::Window;
    int left = shot.width, right = -1, top = shot.height, bottom = -1;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const uint8_t *p = &shot.pixels[(size_t(y) * size_t(shot.width) + size_t(x)) * 4];
            const uint32_t c = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            if (c == face) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    const int margin = 2 * theme::Spacing + 2; // the window's padding
    EXPECT_LE(left, margin);
    EXPECT_LE(top, margin);
    EXPECT_GE(right, shot.width - 1 - margin) << shot.width;
    EXPECT_GE(bottom, shot.height - 1 - margin) << shot.height;
    EXPECT_GT(shot.width, 200); // a picker one can use
}
