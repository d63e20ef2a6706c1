// The high-score table: inserting scores, where draw_highscore puts the places, the stored encoding
// and what does not decode, the table kept per game, and the window composed in software.
#include "FunctionFixture.h"
#include "graphics/Background_Class.h"
#include "graphics/Bitmap_Class.h"
#include "platform/Platform_Registry.h"
#include "runner/Runner_Data.h"
#include "services/Dialog_Highscore.h"
#include "services/Function_Highscore.h"
#include "services/Highscore_Table.h"

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace qx {
namespace {

namespace fs = std::filesystem;

HighscoreList Scores(std::initializer_list<int32_t> scores) {
    HighscoreList l;
    size_t i = 0;
    for (int32_t s : scores)
        l[i++] = {"p" + std::to_string(s), s};
    return l;
}

TEST(HighscoreInsert, Table) {
    struct Case {
        const char *what;
        HighscoreList list;
        int32_t score;
        int place; // -1: not inserted
    };
    const HighscoreList descending = Scores({100, 90, 80, 70, 60, 50, 40, 30, 20, 10});
    const HighscoreList equal = Scores({50, 50, 50, 50, 50, 50, 50, 50, 50, 50});
    const Case cases[] = {
        {"empty table", HighscoreList{}, 5, 0},
        {"zero into zeros", HighscoreList{}, 0, -1},
        {"negative into zeros", HighscoreList{}, -3, -1},
        {"top", descending, 101, 0},
        {"middle", descending, 55, 5},
        {"after equal scores", descending, 80, 3},
        {"last", descending, 11, 9},
        {"equal to place 10", descending, 10, -1},
        {"below place 10", descending, 5, -1},
        {"equal to all ten", equal, 50, -1},
        {"above all ten equal", equal, 51, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HighscoreList l = c.list;
        EXPECT_EQ(InsertHighscore(l, {"new", c.score}), c.place);
        if (c.place < 0) {
            EXPECT_EQ(l, c.list);
            continue;
        }
        // the places above stay, the new entry follows, the rest move down one and place 10 drops
        for (int i = 0; i < HighscorePlaces; ++i) {
            const HighscoreEntry want = i < c.place    ? c.list[size_t(i)]
                                        : i == c.place ? HighscoreEntry{"new", c.score}
                                                       : c.list[size_t(i - 1)];
            EXPECT_EQ(l[size_t(i)], want) << "place " << i + 1;
        }
    }
}

TEST(HighscoreDraw, PlacesOfTheRows) {
    struct Case {
        double x1, y1, x2, y2;
        int place;
        int64_t score_width;
        int64_t y, name_x, score_x;
    };
    const Case cases[] = {
        {0, 0, 200, 100, 2, 10, 20, 0, 190}, // place 3 at y 20
        {0, 0, 200, 100, 0, 10, 0, 0, 190},     {10, 30, 110, 230, 9, 24, 210, 10, 86},
        {0.5, 2.5, 100.4, 27, 1, 8, 4, 0, 92},  // x1 and y1 round to even; the step 2.45 rounds to 2
        {1.5, 1.5, 50, 36, 3, 8, 11, 2, 42},    // step 3.45 rounds to 3; width 48.5 rounds to 48
        {300, 100, 100, 0, 4, 20, 60, 300, 80}, // a rectangle given backwards steps up and left
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        const HighscoreRow r = HighscoreRowAt(c.x1, c.y1, c.x2, c.y2, c.place, c.score_width);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.name_x, c.name_x);
        EXPECT_EQ(r.score_x, c.score_x);
    }
}

TEST(HighscoreEncoding, RoundTrip) {
    const HighscoreEntry entries[] = {
        {"", 0},
        {"Ann", 1250},
        {"caf\xe9 \xff\x01 #|", -7},
        {std::string(300, 'z'), INT32_MAX},
        {"min", INT32_MIN},
    };
    for (int32_t id : {0, 1, 4711, -1, INT32_MAX}) {
        for (const HighscoreEntry &e : entries) {
            const int place = int(&e - entries) * 2;
            const std::string stored = EncodeHighscore(e, id, place);
            SCOPED_TRACE(stored);
            EXPECT_EQ(stored.size(), (4 + e.name.size()) * 2);
            EXPECT_TRUE(
                std::all_of(stored.begin(), stored.end(), [](char c) { return c >= 'A' && c <= 'P'; }));
            EXPECT_EQ(DecodeHighscore(stored, id, place), e);
        }
    }
}

TEST(HighscoreEncoding, PositionAndGameMixedIn) {
    // The same character reads differently at each position, and the same entry in each place and
    // for each game.
    const HighscoreEntry e{std::string(8, 'a'), 0};
    const std::string a = EncodeHighscore(e, 4711, 0);
    EXPECT_NE(a, EncodeHighscore(e, 4712, 0));
    EXPECT_NE(a, EncodeHighscore(e, 4711, 1));
    EXPECT_NE(a.substr(8, 2), a.substr(10, 2));
    EXPECT_NE(a.substr(10, 2), a.substr(12, 2));
    EXPECT_NE(DecodeHighscore(a, 4712, 0), e);
    EXPECT_NE(DecodeHighscore(a, 4711, 1), e);
}

TEST(HighscoreEncoding, UndecodableTexts) {
    const std::string good = EncodeHighscore({"Bob", 42}, 9, 0);
    const std::string bad[] = {
        "",                                       // no score
        good.substr(0, 6),                        // the score cut short
        good.substr(0, good.size() - 1),          // an odd number of letters
        good.substr(0, 4) + "Q" + good.substr(5), // a letter outside A ... P
        good.substr(0, 4) + "a" + good.substr(5), // lower case
        good.substr(0, 4) + "@" + good.substr(5), // just below A
        "1250",
    };
    for (const std::string &t : bad)
        EXPECT_FALSE(DecodeHighscore(t, 9, 0)) << t;
}

// A table per game in a registry of its own.
class HighscoreStore : public test::FunctionTest {
protected:
    void SetUp() override {
        FunctionTest::SetUp();
        dir_ = fs::temp_directory_path() / ("qx_highscore_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        SetRegistryDatabasePath((dir_ / "registry.db").string());
        Game() = GameData();
        Game().GameId = 321;
        HighscoreOptions() = HighscoreSettings{};
    }
    void TearDown() override {
        SetRegistryDatabasePath("");
        Game() = GameData();
        HighscoreOptions() = HighscoreSettings{};
        fs::remove_all(dir_);
    }
    static constexpr const char *Key = "\\Software\\Quillex\\Scores\\321";
    fs::path dir_;
};

TEST_F(HighscoreStore, MissingAndUndecodableValuesAreEmptyPlaces) {
    RegistryWriteString(RegistryRoot::CurrentUser, Key, "Rank1", EncodeHighscore({"Ann", 30}, 321, 0));
    RegistryWriteString(RegistryRoot::CurrentUser, Key, "Rank2", "not a score");
    RegistryWriteString(RegistryRoot::CurrentUser, Key, "Rank3", EncodeHighscore({"Bob", 20}, 322, 2));
    RegistryWriteString(RegistryRoot::CurrentUser, Key, "Rank4", EncodeHighscore({"Cy", 10}, 321, 3));
    RegistryWriteInteger(RegistryRoot::CurrentUser, Key, "Rank5", 99);
    HighscoreOptions().nobody = "---";
    const HighscoreList l = LoadHighscores();
    EXPECT_EQ(l[0], (HighscoreEntry{"Ann", 30}));
    EXPECT_EQ(l[1], (HighscoreEntry{"---", 0}));
    // another game's value may decode to anything, but never to that game's entry
    EXPECT_NE(l[2], (HighscoreEntry{"Bob", 20}));
    EXPECT_EQ(l[3], (HighscoreEntry{"Cy", 10}));
    for (size_t i = 4; i < 10; ++i)
        EXPECT_EQ(l[i], (HighscoreEntry{"---", 0})) << i;
    EXPECT_EQ(Text("highscore_name", {2.0}), "---");
    EXPECT_EQ(Real("highscore_value", {4.0}), 10);
}

TEST_F(HighscoreStore, EachGameKeepsItsOwnTable) {
    Call("highscore_clear");
    Call("highscore_add", {RValue("Ann"), 500.0});
    Game().GameId = 654;
    EXPECT_EQ(Text("highscore_name", {1.0}), "<nobody>");
    Call("highscore_add", {RValue("Zed"), 7.0});
    Game().GameId = 321;
    EXPECT_EQ(Text("highscore_name", {1.0}), "Ann");
    EXPECT_EQ(Real("highscore_value", {1.0}), 500);
    EXPECT_EQ(Text("highscore_name", {2.0}), "<nobody>");
    // the stored text is not the name in the clear
    const std::string stored = RegistryReadString(RegistryRoot::CurrentUser, Key, "Rank1").value_or("");
    EXPECT_EQ(stored.find("Ann"), std::string::npos);
    EXPECT_FALSE(stored.empty());
}

TEST_F(HighscoreStore, ShowWithoutAPlayerWritesTheTableAndKeepsAnEmptyName) {
    Call("highscore_clear");
    Call("highscore_add", {RValue("Ann"), 30.0});
    Call("highscore_set_strings", {RValue("Best"), RValue("-"), RValue("bye")});
    static int cleared = 0;
    cleared = 0;
    SetAfterDialogHook([] { ++cleared; });
    testing::internal::CaptureStderr();
    Call("highscore_show", {40.0});
    const std::string err = testing::internal::GetCapturedStderr();
    SetAfterDialogHook(nullptr);
    EXPECT_EQ(cleared, 1); // input is cleared when the table closes
    EXPECT_EQ(err, "Best\n1. | 40\n2. Ann 30\n3. <nobody> 0\n4. <nobody> 0\n5. <nobody> 0\n"
                   "6. <nobody> 0\n7. <nobody> 0\n8. <nobody> 0\n9. <nobody> 0\n10. <nobody> 0\nbye\n");
    EXPECT_EQ(Text("highscore_name", {1.0}), "");
    EXPECT_EQ(Real("highscore_value", {1.0}), 40);
    EXPECT_EQ(Text("highscore_name", {2.0}), "Ann");
}

uint32_t PixelAt(const CBitmap32 &f, int x, int y) {
    const uint8_t *p = &f.pixels[(size_t(y) * size_t(f.width) + size_t(x)) * 4];
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// The columns where the label's rows hold a pixel unlike the window's colour: [first, last], or
// {-1, -1} when the label is empty.
std::pair<int, int> InkColumns(const CBitmap32 &f, const ScoreLabel &l, uint32_t back) {
    int first = -1, last = -1;
    for (int x = std::max(0, l.left); x < std::min(f.width, l.right); ++x)
        for (int y = l.top; y < l.top + l.height; ++y)
            if (PixelAt(f, x, y) != back) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

bool HasColour(const CBitmap32 &f, const ScoreLabel &l, uint32_t c) {
    for (int y = l.top; y < l.top + l.height; ++y)
        for (int x = l.left; x < l.right; ++x)
            if (PixelAt(f, x, y) == c) return true;
    return false;
}

class ScoreWindow : public ::testing::Test {
protected:
    void SetUp() override {
        Game() = GameData();
        HighscoreOptions() = HighscoreSettings{};
        HighscoreOptions().font_name = "Liberation Sans";
        HighscoreOptions().bold = true;
    }
    void TearDown() override {
        Game() = GameData();
        HighscoreOptions() = HighscoreSettings{};
    }
};

TEST_F(ScoreWindow, LabelsInTheirColumnsAndColours) {
    HighscoreList l = Scores({900, 800, 700, 600, 500, 400, 300, 200, 100, 0});
    l[9] = {"", 0};
    const int fresh = 2;
    l[fresh] = {"", 750};
    const CBitmap32 f = TScoreForm(l, fresh).Compose(TextField("Zoe"));
    ASSERT_EQ(f.width, 360);
    ASSERT_EQ(f.height, 400);
    const uint32_t cream = 0xFFFBF0; // 15793151 (blue, green, red) as red, green, blue
    EXPECT_EQ(PixelAt(f, 0, 0), cream);
    EXPECT_EQ(PixelAt(f, 359, 399), cream);
    for (int i = 0; i < HighscorePlaces; ++i) {
        SCOPED_TRACE(testing::Message() << "place " << i + 1);
        const ScoreLabel rank = ScoreLabelAt(ScoreColumn::Rank, i), name = ScoreLabelAt(ScoreColumn::Name, i),
                         score = ScoreLabelAt(ScoreColumn::Score, i);
        EXPECT_EQ(rank.top, 48 + 32 * i);
        EXPECT_EQ(rank.height, 25);
        // the rank and the score end at their right edges, the name starts at its left edge
        const auto ink_rank = InkColumns(f, {rank.left, rank.right, rank.top, rank.height}, cream);
        EXPECT_GE(ink_rank.first, 8);
        EXPECT_LE(ink_rank.second, 41);
        EXPECT_GE(ink_rank.second, 37);
        const auto ink_score = InkColumns(f, {264, 338, score.top, score.height}, cream);
        EXPECT_LE(ink_score.second, 337);
        EXPECT_GE(ink_score.second, 332);
        const bool named = i != 9;
        if (named) {
            bool name_ink = false;
            for (int x = name.left; x < name.left + 4; ++x)
                for (int y = name.top; y < name.top + name.height; ++y)
                    name_ink |= PixelAt(f, x, y) != cream;
            EXPECT_TRUE(name_ink);
        }
        // the new place in red, every other in black
        const uint32_t ink = i == fresh ? 0xFF0000u : 0x000000u, not_ink = i == fresh ? 0x000000u : 0xFF0000u;
        EXPECT_TRUE(HasColour(f, rank, ink));
        EXPECT_FALSE(HasColour(f, rank, not_ink));
        EXPECT_FALSE(HasColour(f, score, not_ink));
    }
    // nothing between the columns
    for (int y = 0; y < 376; ++y)
        for (int x : {0, 44, 46, 260, 262, 340, 359})
            ASSERT_EQ(PixelAt(f, x, y), cream) << x << "," << y;
    // the closing text below the table, from x 112
    const auto ink_escape = InkColumns(f, {0, 360, 376, 20}, cream);
    EXPECT_GE(ink_escape.first, 112);
    EXPECT_LT(ink_escape.first, 120);
}

TEST_F(ScoreWindow, TypedNameShowsWithTheCursor) {
    const HighscoreList l = Scores({3, 2, 1, 0, 0, 0, 0, 0, 0, 0});
    const ScoreLabel name = ScoreLabelAt(ScoreColumn::Name, 0);
    const uint32_t cream = 0xFFFBF0;
    TScoreForm form(l, 0);
    const auto empty = InkColumns(form.Compose(TextField("")), name, cream);
    const auto typed = InkColumns(form.Compose(TextField("Wide Name")), name, cream);
    // only the cursor for the empty name, then the name pushes it right
    EXPECT_GE(empty.first, 48);
    EXPECT_LT(empty.second - empty.first, 6);
    EXPECT_GT(typed.second, empty.second + 30);
    // a name longer than its column is cut at the column's edge
    const auto lng = InkColumns(form.Compose(TextField(std::string(200, 'W'))), name, cream);
    EXPECT_LE(lng.second, 257);
    EXPECT_GE(lng.second, 250);
}

TEST_F(ScoreWindow, BackgroundPictureAndColours) {
    auto back = std::make_unique<CBackground>();
    back->image = CBitmap32(2, 2);
    for (size_t i = 0; i < back->image.pixels.size(); i += 4) {
        back->image.pixels[i + 0] = 0x40; // blue
        back->image.pixels[i + 1] = 0x80; // green
        back->image.pixels[i + 2] = 0x20; // red
        back->image.pixels[i + 3] = 255;
    }
    back->image.pixels[0] = 0xFF; // the top-left pixel's blue
    Game().backgrounds.Add("bg", std::move(back));
    HighscoreSettings &s = HighscoreOptions();
    s.back_color = 0x0000FF; // red: hidden behind the picture
    s.other_color = 0xFFFFFF;
    s.background = 0;
    CBitmap32 f = TScoreForm(Scores({5, 4, 3, 2, 1, 0, 0, 0, 0, 0}), -1).Compose(TextField(""));
    // stretched: the picture's top-left pixel covers the window's top-left quarter
    EXPECT_EQ(PixelAt(f, 0, 0), 0x2080FFu);
    EXPECT_EQ(PixelAt(f, 179, 199), 0x2080FFu);
    EXPECT_EQ(PixelAt(f, 180, 0), 0x208040u);
    EXPECT_EQ(PixelAt(f, 359, 399), 0x208040u);
    EXPECT_TRUE(HasColour(f, ScoreLabelAt(ScoreColumn::Rank, 4), 0xFFFFFFu));
    // a background that does not exist shows the window's colour
    s.background = 3;
    f = TScoreForm(Scores({5}), -1).Compose(TextField(""));
    EXPECT_EQ(PixelAt(f, 0, 0), 0xFF0000u);
}

} // namespace
} // namespace qx
