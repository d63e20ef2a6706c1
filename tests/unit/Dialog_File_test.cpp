// File choosers: the filter text, matching names against a filter and the non-interactive answer.
#include "platform/Platform_Dialog.h"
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
