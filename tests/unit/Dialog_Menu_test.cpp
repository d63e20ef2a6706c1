// Pop-up menus: item parsing, accelerators, keyboard navigation, hit testing and bad input.
#include "PictureCompare.h"
#include "platform/Platform_Dialog.h"
#include "services/Dialog_Menu.h"

#include <gtest/gtest.h>

using namespace qx;

namespace {
// The shown texts, "-" for separators, "/" between entries; each item followed by its choice number
// and its accelerator as "=N:X".
std::string Describe(const std::vector<MenuEntry> &entries) {
    std::string out;
    for (const MenuEntry &e : entries) {
        if (!out.empty()) out += "/";
        if (e.separator) {
            out += "-";
            continue;
        }
        out += e.text + "=" + std::to_string(e.choice) + ":" +
               (e.accelerator ? std::string(1, e.accelerator) : "");
    }
    return out;
}
} // namespace

TEST(MenuItems, ParsingTable) {
    const struct {
        const char *items, *entries;
    } cases[] = {
        {"", ""},
        {"a|-|b", "a=0:A/-/b=1:B"},
        {"a|b|", "a=0:A/b=1:B"},     // a trailing "|" adds no item
        {"a||b", "a=0:A/=1:/b=2:B"}, // an empty item counts
        {"|", "=0:"},
        {"-|-", "-/-"},
        {"--|x-", "--=0:/x-=1:X"},                              // only a lone "-" separates
        {"Open|Options|Quit", "Open=0:O/Options=1:P/Quit=2:Q"}, // the next free letter
        {"Open|&Other|Quit", "Open=0:P/Other=1:O/Quit=2:Q"},    // "&" marks come first
        {"Save && quit|Sa&ve", "Save & quit=0:S/Save=1:V"},     // "&&" is a literal ampersand
        {"1st|2nd|a1", "1st=0:1/2nd=1:2/a1=2:A"},
        {"aa|AA|a", "aa=0:A/AA=1:/a=2:"}, // letters run out
        {"x\ty\r\nz", "x y  z=0:X"},      // control characters shown as spaces
        {"end&", "end=0:E"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Describe(ParseMenuItems(c.items)), c.entries) << "items: " << c.items;
}

TEST(MenuItems, AcceleratorLookupIgnoresCase) {
    const std::vector<MenuEntry> e = ParseMenuItems("Yes|-|No|&Maybe");
    const struct {
        char typed;
        int entry;
    } cases[] = {{'y', 0}, {'Y', 0}, {'n', 2}, {'m', 3}, {'a', -1}, {'-', -1}, {0, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(MenuAcceleratorEntry(e, c.typed), c.entry) << "typed " << int(c.typed);
}

TEST(MenuNavigation, KeysTable) {
    // entries: 0 a, 1 -, 2 b, 3 -, 4 c  (choices 0, 1, 2)
    const std::vector<MenuEntry> entries = ParseMenuItems("a|-|b|-|c");
    const struct {
        std::vector<MenuKey> keys;
        MenuNavigator::Outcome outcome;
        int choice; // when chosen
    } cases[] = {
        {{{MenuKey::Escape}}, MenuNavigator::Cancelled, 0},
        {{{MenuKey::Enter}}, MenuNavigator::Cancelled, 0}, // nothing highlighted yet
        {{{MenuKey::Down}, {MenuKey::Enter}}, MenuNavigator::Chosen, 0},
        {{{MenuKey::Down}, {MenuKey::Down}, {MenuKey::Enter}},
         MenuNavigator::Chosen,
         1}, // over the separator
        {{{MenuKey::Up}, {MenuKey::Enter}}, MenuNavigator::Chosen, 2},
        {{{MenuKey::Down}, {MenuKey::Up}, {MenuKey::Enter}}, MenuNavigator::Chosen, 2}, // wraps round
        {{{MenuKey::End}, {MenuKey::Down}, {MenuKey::Enter}}, MenuNavigator::Chosen, 0},
        {{{MenuKey::Home}, {MenuKey::Enter}}, MenuNavigator::Chosen, 0},
        {{{MenuKey::Char, 'c'}}, MenuNavigator::Chosen, 2},
        {{{MenuKey::Char, 'z'}, {MenuKey::Char, 'B'}}, MenuNavigator::Chosen, 1},
        {{{MenuKey::Down}, {MenuKey::Escape}}, MenuNavigator::Cancelled, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        MenuNavigator nav(entries);
        MenuNavigator::Outcome o = MenuNavigator::Open;
        int choice = -7;
        for (const MenuKey &k : cases[i].keys) {
            o = nav.Key(k, choice);
            if (o != MenuNavigator::Open) break;
        }
        EXPECT_EQ(o, cases[i].outcome) << "case " << i;
        if (o == MenuNavigator::Chosen) {
            EXPECT_EQ(choice, cases[i].choice) << "case " << i;
        }
    }
}

TEST(MenuNavigation, OnlySeparatorsOrNothingNeverHighlights) {
    for (const char *items : {"", "-", "-|-"}) {
        const std::vector<MenuEntry> entries = ParseMenuItems(items);
        MenuNavigator nav(entries);
        int choice = -7;
        for (MenuKey::Kind k : {MenuKey::Up, MenuKey::Down, MenuKey::Home, MenuKey::End})
            EXPECT_EQ(nav.Key({k}, choice), MenuNavigator::Open);
        EXPECT_EQ(nav.Selected(), -1) << items;
        EXPECT_EQ(nav.Key({MenuKey::Enter}, choice), MenuNavigator::Cancelled) << items;
    }
}

TEST(MenuLayout, ClickOnAnItemGivesItsNumber) {
    const std::vector<MenuEntry> entries = ParseMenuItems("a|-|b");
    const MenuLayout l = LayoutMenu(entries, nullptr, 1024, 768);
    ASSERT_EQ(l.tops.size(), 3u);
    const int mid_b = l.tops[2] + l.heights[2] / 2, mid_sep = l.tops[1] + l.heights[1] / 2;
    EXPECT_EQ(l.EntryAt(10, mid_b, 0), 2);
    EXPECT_EQ(entries[size_t(l.EntryAt(10, mid_b, 0))].choice, 1);
    EXPECT_EQ(l.EntryAt(10, l.tops[0], 0), 0);
    EXPECT_TRUE(entries[size_t(l.EntryAt(10, mid_sep, 0))].separator);
    EXPECT_EQ(l.EntryAt(-1, mid_b, 0), -1);
    EXPECT_EQ(l.EntryAt(10, l.height, 0), -1);
    EXPECT_EQ(l.EntryAt(10, 0, 0), -1); // the border
}

TEST(MenuLayout, ThousandsOfItemsScrollWithinTheScreen) {
    std::string items;
    for (int i = 0; i < 5000; ++i)
        items += "item " + std::to_string(i) + "|";
    items += std::string(100000, 'w'); // one very long item
    const std::vector<MenuEntry> entries = ParseMenuItems(items);
    ASSERT_EQ(entries.size(), 5001u);
    EXPECT_EQ(entries.back().choice, 5000);
    EXPECT_LE(entries.back().text.size(), 255u);
    const MenuLayout l = LayoutMenu(entries, nullptr, 640, 480);
    EXPECT_LE(l.width, 640);
    EXPECT_LE(l.height, 480);
    EXPECT_GT(l.content_height, l.height);
    // Scrolled to the end, the last entry is under the pointer at the window's bottom.
    const int scroll = l.content_height - l.height;
    EXPECT_EQ(l.EntryAt(5, l.height - 3, scroll), 5000);
}

TEST(MenuLayout, FitOnScreenTable) {
    const struct {
        int x, y, w, h, fx, fy;
    } cases[] = {
        {10, 20, 100, 50, 10, 20}, {700, 20, 100, 50, 540, 20}, {10, 460, 100, 50, 10, 430},
        {-5, -9, 100, 50, 0, 0},   {0, 0, 900, 50, 0, 0}, // wider than the screen: its left edge stays
    };
    for (const auto &c : cases) {
        int x = c.x, y = c.y;
        FitOnScreen(x, y, c.w, c.h, 640, 480);
        EXPECT_EQ(x, c.fx) << c.x << "," << c.y;
        EXPECT_EQ(y, c.fy) << c.x << "," << c.y;
    }
}

TEST(MenuForm, ComposesTheHighlightAndAnswersDefaultWhenNonInteractive) {
    SetNonInteractive(true);
    TMenuForm form("alpha|-|beta");
    const CBitmap32 plain = form.Compose(-1, 0), lit = form.Compose(2, 0);
    ASSERT_EQ(plain.width, form.Layout().width);
    const MenuLayout &l = form.Layout();
    const int x = 4, y = l.tops[2] + 1; // inside beta's row, left of its text
    auto px = [](const CBitmap32 &f, int px, int py) {
        const uint8_t *p = &f.pixels[(size_t(py) * size_t(f.width) + size_t(px)) * 4];
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    };
    EXPECT_NE(px(plain, x, y), px(lit, x, y));
    EXPECT_EQ(px(plain, x, l.tops[0] + 1), px(lit, x, l.tops[0] + 1));
    testing::internal::CaptureStderr();
    EXPECT_EQ(form.Run(0, 0, 7), 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[menu]\nalpha\n-\nbeta\n");
}

TEST(MenuNavigation, SharedAcceleratorsTakeTurns) {
    // two items marked with the same letter: typing it moves the highlight between them, Enter chooses
    const std::vector<MenuEntry> entries = ParseMenuItems("&Save|-|&Stop|Quit");
    MenuNavigator nav(entries);
    int choice = -7;
    EXPECT_EQ(nav.Key({MenuKey::Char, 's'}, choice), MenuNavigator::Open);
    EXPECT_EQ(nav.Selected(), 0);
    EXPECT_EQ(nav.Key({MenuKey::Char, 'S'}, choice), MenuNavigator::Open);
    EXPECT_EQ(nav.Selected(), 2);
    EXPECT_EQ(nav.Key({MenuKey::Char, 's'}, choice), MenuNavigator::Open);
    EXPECT_EQ(nav.Selected(), 0);
    EXPECT_EQ(nav.Key({MenuKey::Alt}, choice), MenuNavigator::Open);
    EXPECT_TRUE(nav.Cues());
    EXPECT_EQ(nav.Key({MenuKey::Char, 'q'}, choice), MenuNavigator::Chosen); // a letter of its own
    EXPECT_EQ(choice, 2);
}

namespace {
// Whether the rows of an entry look the same in two pictures of menus of the same size.
bool SameRows(const CBitmap32 &a, const CBitmap32 &b, const MenuLayout &l, size_t entry) {
    const size_t row = size_t(a.width) * 4;
    return std::equal(a.pixels.begin() + long(size_t(l.tops[entry]) * row),
                      a.pixels.begin() + long(size_t(l.tops[entry] + l.heights[entry]) * row),
                      b.pixels.begin() + long(size_t(l.tops[entry]) * row));
}
} // namespace

TEST(MenuForm, OnlyMarkedAcceleratorsUnderlinedUntilAlt) {
    // "&Name" is marked, "Close" gets C from the menu: only the mark is underlined until Alt shows all
    TMenuForm marked("&Name|Close"), unmarked("Name|Close");
    ASSERT_EQ(marked.Layout().width, unmarked.Layout().width);
    const MenuLayout &l = marked.Layout();
    const CBitmap32 m = marked.Compose(-1, 0), u = unmarked.Compose(-1, 0);
    const CBitmap32 m_cues = marked.Compose(-1, 0, true), u_cues = unmarked.Compose(-1, 0, true);
    EXPECT_FALSE(SameRows(m, u, l, 0));      // the marked N is underlined, the given one is not
    EXPECT_TRUE(SameRows(m, u, l, 1));       // neither menu underlines the given C
    EXPECT_FALSE(SameRows(m, m_cues, l, 1)); // Alt underlines it
    EXPECT_TRUE(SameRows(m_cues, u_cues, l, 0));
    ExpectLooksLike(marked.Compose(1, 0), "menu.bmp");
}
