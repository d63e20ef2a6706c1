// The container, the main block and every resource section, read back as written; layouts
// checked against hand-made bytes; the edge cases of absent slots, versions and counts.
#include "GameFixture.h"

#include "runner/Runner_Load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>

using namespace qx;

namespace {

template <typename T> std::vector<uint8_t> Bytes(const T &record) {
    CStream s;
    record.SaveToStream(s);
    return s.Bytes();
}

template <typename T>
void ExpectSameList(const ResourceList<T> &a, const ResourceList<T> &b, const char *what) {
    ASSERT_EQ(a.Count(), b.Count()) << what;
    for (int32_t i = 0; i < a.Count(); ++i) {
        EXPECT_EQ(a.Name(i), b.Name(i)) << what << " " << i;
        ASSERT_EQ(a.Exists(i), b.Exists(i)) << what << " " << i;
        if (a.Exists(i)) {
            EXPECT_EQ(Bytes(*a.Get(i)), Bytes(*b.Get(i))) << what << " " << i;
        }
    }
}

struct Loaded {
    GameData game;
    std::string container_failure, main_failure;
};

Loaded WriteAndRead(const GameData &g) {
    CStream file;
    WriteGameFile(g, std::vector<uint8_t>(1000, 0x7F), file);
    Loaded out;
    std::unique_ptr<CStream> main;
    file.SetPosition(0);
    out.container_failure = ReadContainer(file, out.game, main);
    if (out.container_failure.empty()) out.main_failure = ReadMainBlock(*main, out.game);
    return out;
}

} // namespace

class Loader : public testing::Test {
protected:
    void SetUp() override { ResolveActionFunctionsOnLoad = false; }
    void TearDown() override { ResolveActionFunctionsOnLoad = true; }
};

TEST_F(Loader, EveryRecordReadsBackAsWritten) {
    GameData g;
    test::MakeRichGame(g);
    Loaded l = WriteAndRead(g);
    ASSERT_EQ(l.container_failure, "");
    ASSERT_EQ(l.main_failure, "");
    const GameData &r = l.game;
    EXPECT_TRUE(r.remove_extracted);
    EXPECT_TRUE(r.overwrite_files);
    EXPECT_EQ(r.extract_folder, 1);
    EXPECT_EQ(r.extension_bytes, g.extension_bytes);
    ASSERT_EQ(r.files.size(), 2u);
    EXPECT_EQ(r.files[1].name, "ready");
    EXPECT_EQ(r.files[1].bytes, g.files[1].bytes);
    EXPECT_EQ(r.GameId, 424242);
    EXPECT_EQ(r.GameGuid, g.GameGuid);
    CStream a, b;
    g.settings.Save(a);
    r.settings.Save(b);
    EXPECT_EQ(a.Bytes(), b.Bytes());
    EXPECT_EQ(r.settings.Constants, g.settings.Constants);
    ExpectSameList(g.sounds, r.sounds, "sounds");
    ExpectSameList(g.sprites, r.sprites, "sprites");
    ExpectSameList(g.backgrounds, r.backgrounds, "backgrounds");
    ExpectSameList(g.paths, r.paths, "paths");
    ExpectSameList(g.scripts, r.scripts, "scripts");
    ExpectSameList(g.fonts, r.fonts, "fonts");
    ExpectSameList(g.timelines, r.timelines, "timelines");
    ExpectSameList(g.objects, r.objects, "objects");
    ExpectSameList(g.rooms, r.rooms, "rooms");
    EXPECT_EQ(r.LastInstanceId, g.LastInstanceId);
    EXPECT_EQ(r.LastTileId, g.LastTileId);
    EXPECT_EQ(r.game_info, g.game_info);
    EXPECT_EQ(r.library_init_code, g.library_init_code);
    EXPECT_EQ(r.room_order, g.room_order);

    // Values that only reading derives or that the byte comparison cannot show.
    EXPECT_FALSE(r.sounds.Exists(1));
    EXPECT_EQ(r.sounds.Count(), 2);
    EXPECT_EQ(r.scripts.Get(0)->text, g.scripts.Get(0)->text);
    const CRoom &room = *r.rooms.Get(0);
    EXPECT_EQ(room.backgrounds[0].xscale, 2.0) << "640 / 320";
    EXPECT_EQ(room.backgrounds[0].yscale, 2.0) << "480 / 240";
    EXPECT_EQ(room.backgrounds[1], g.rooms.Get(0)->backgrounds[1]);
    EXPECT_EQ(room.views[0], g.rooms.Get(0)->views[0]);
    EXPECT_EQ(room.instances, g.rooms.Get(0)->instances);
    EXPECT_EQ(room.tiles, g.rooms.Get(0)->tiles);
    const CObject &obj = *r.objects.Get(0);
    ASSERT_NE(obj.GetEvent(3, 1), nullptr);
    const CAction &q = obj.GetEvent(3, 1)->actions[0];
    EXPECT_EQ(q.function_name, "action_if_variable");
    EXPECT_EQ(q.arg_kind, (std::vector<int32_t>{1, 0, 4}));
    EXPECT_TRUE(q.negate);
    EXPECT_EQ(q.who, -2);
    EXPECT_EQ(obj.GetEvent(3, 0), nullptr) << "a gap is not an event";
    EXPECT_NE(obj.GetEvent(10, 65), nullptr);
}

TEST_F(Loader, TheScrambledRegionStartsOneBytePastTheHeader) {
    GameData g;
    test::MakeRichGame(g);
    CStream main;
    WriteMainBlock(g, main);
    // Locate the plain byte: magic, A, B, A fillers, seed, one, B fillers, one.
    main.SetPosition(4);
    int32_t a = main.ReadInt(), b = main.ReadInt();
    size_t p = size_t(4 * (3 + a + 2 + b + 1));
    // Changing the plain byte only touches an ignored integer.
    CStream plain_changed(main.Bytes());
    plain_changed.Bytes()[p] ^= 0x5A;
    GameData r1;
    EXPECT_EQ(ReadMainBlock(plain_changed, r1), "");
    EXPECT_EQ(r1.GameId, g.GameId);
    // Changing a later byte of the header changes what is decoded: the magic no longer matches.
    CStream later_changed(main.Bytes());
    later_changed.Bytes()[p + 8] ^= 0x5A;
    GameData r2;
    EXPECT_EQ(ReadMainBlock(later_changed, r2), MsgNotValid);
}

TEST_F(Loader, ObjectEventListsByVersion) {
    // Version 400: event types 0 ... 8, no stored last type.
    CStream s;
    for (int32_t v : {400, 3, 1, 1, -7, 0, 2, 0})
        s.WriteInt(v); // version, sprite, solid, visible, depth, persistent, parent, mask
    s.WriteInt(2);     // type 0: event number 2
    s.WriteInt(400);
    s.WriteInt(0); // an event with no actions
    for (int type = 0; type <= 8; ++type)
        s.WriteInt(-1);
    s.WriteInt(12345); // what follows the record
    s.SetPosition(0);
    CObject o;
    ASSERT_TRUE(o.LoadFromStream(s));
    EXPECT_EQ(o.sprite_index, 3);
    EXPECT_TRUE(o.solid);
    EXPECT_EQ(o.depth, -7);
    EXPECT_EQ(o.parent_index, 2);
    EXPECT_NE(o.GetEvent(0, 2), nullptr);
    EXPECT_EQ(o.events[0].size(), 3u) << "the list grows to the event number";
    EXPECT_EQ(s.ReadInt(), 12345);

    // Version 430 with a negative last type has no event lists.
    CStream t;
    for (int32_t v : {430, -1, 0, 1, 0, 0, -1, -1, -1, 999})
        t.WriteInt(v);
    t.SetPosition(0);
    ASSERT_TRUE(o.LoadFromStream(t));
    EXPECT_EQ(t.ReadInt(), 999);

    // An event stored under type 11 is damaged data; empty lists of such types are harmless.
    CStream u;
    for (int32_t v : {430, -1, 0, 1, 0, 0, -1, -1, 11})
        u.WriteInt(v);
    for (int type = 0; type <= 10; ++type)
        u.WriteInt(-1);
    u.WriteInt(0);
    u.WriteInt(400);
    u.WriteInt(0);
    u.SetPosition(0);
    EXPECT_THROW(o.LoadFromStream(u), StreamError);
}

TEST_F(Loader, RoomWithTwoLayersKeepsTheOtherDefaults) {
    CStream s;
    s.WriteInt(541);
    s.WriteString("cap");
    for (int32_t v : {640, 480, 30})
        s.WriteInt(v);
    s.WriteBool(false);
    s.WriteInt(0);
    s.WriteBool(true);
    s.WriteString("");
    s.WriteInt(2);
    for (int layer = 0; layer < 2; ++layer) {
        s.WriteBool(true);
        s.WriteBool(false);
        s.WriteInt(0);
        s.WriteInt(5);
        s.WriteInt(6);
        s.WriteBool(true);
        s.WriteBool(false);
        s.WriteInt(1);
        s.WriteInt(-1);
        s.WriteBool(layer == 1);
    }
    s.WriteBool(false);
    s.WriteInt(0); // views
    s.WriteInt(0); // instances
    s.WriteInt(0); // tiles
    s.SetPosition(0);
    CRoom room;
    ASSERT_TRUE(room.LoadFromStream(s, [](int) { return std::pair<int, int>(320, 0); }));
    EXPECT_EQ(room.backgrounds[0].x, 5);
    EXPECT_FALSE(room.backgrounds[0].vtiled);
    EXPECT_EQ(room.backgrounds[1].xscale, 2.0);
    EXPECT_EQ(room.backgrounds[1].yscale, 1.0) << "a background of height 0 leaves the scale";
    EXPECT_EQ(room.backgrounds[2], CBack());
    EXPECT_EQ(room.backgrounds[7], CBack());
}

TEST_F(Loader, SectionFailures) {
    struct Case {
        const char *what;
        void (*damage)(GameData &);
        const char *expected;
    };
    const Case cases[] = {
        {"room order without entries", [](GameData &g) { g.room_order.clear(); }, MsgResourceData},
        {"no rooms at all is still a game", [](GameData &g) { g.rooms.Clear(); }, ""},
        {"a section of zero slots", [](GameData &g) { g.paths.Clear(); }, ""},
        {"instance ids counted up from the largest int", [](GameData &g) { g.LastInstanceId = INT32_MAX; },
         MsgResourceData},
    };
    for (const Case &c : cases) {
        GameData g;
        test::MakeRichGame(g);
        c.damage(g);
        Loaded l = WriteAndRead(g);
        EXPECT_EQ(l.container_failure, "") << c.what;
        EXPECT_EQ(l.main_failure, c.expected) << c.what;
    }
}

// A slot count that the bytes left cannot hold is damaged data before any slot is made: a block of
// zeros behind it would otherwise read as millions of empty slots.
TEST_F(Loader, ASlotCountBeyondTheDataMakesNoSlots) {
    GameData g;
    test::MakeRichGame(g);
    CStream main;
    WriteMainBlock(g, main);
    const int32_t seed = ScrambleSeedOf(g);
    main.SetPosition(4);
    const int32_t a = main.ReadInt(), b = main.ReadInt();
    const size_t scrambled = size_t(4 * (3 + a + 2 + b + 1)) + 1;
    main.Unscramble(seed, scrambled, 0);
    // The sound section: its version, then its count.
    std::vector<uint8_t> &bytes = main.Bytes();
    const int32_t head[2] = {400, g.sounds.Count()};
    auto at =
        std::search(bytes.begin() + long(scrambled), bytes.end(), reinterpret_cast<const uint8_t *>(head),
                    reinterpret_cast<const uint8_t *>(head) + 8);
    ASSERT_NE(at, bytes.end());
    const size_t count_at = size_t(at - bytes.begin()) + 4;
    const int32_t huge = INT32_MAX;
    std::memcpy(&bytes[count_at], &huge, 4);
    bytes.insert(bytes.begin() + long(count_at) + 4, size_t(4) << 20, 0); // a million empty slots' worth
    main.Scramble(seed, scrambled, 0);
    main.SetPosition(0);
    GameData r;
    EXPECT_EQ(ReadMainBlock(main, r), MsgResourceData);
    EXPECT_EQ(r.sounds.Count(), 0);
}

TEST_F(Loader, ProgressBeforeEachSectionInOrder) {
    GameData g;
    test::MakeRichGame(g);
    CStream main;
    WriteMainBlock(g, main);
    std::vector<std::pair<int, std::string>> seen;
    bool settings_read_first = false;
    LoadHooks hooks;
    hooks.after_settings = [&] { settings_read_first = seen.empty(); };
    hooks.progress = [&](int percent, const char *caption) { seen.emplace_back(percent, caption); };
    GameData r;
    ASSERT_EQ(ReadMainBlock(main, r, hooks), "");
    EXPECT_TRUE(settings_read_first);
    const std::vector<std::pair<int, std::string>> expected = {
        {5, "Loading sounds"},      {10, "Loading sprites"},           {23, "Loading backgrounds"},
        {30, "Loading paths"},      {32, "Loading scripts"},           {34, "Loading fonts"},
        {36, "Loading time lines"}, {38, "Loading objects"},           {41, "Loading rooms"},
        {45, "Loading help"},       {47, "Loading library init code"}, {49, "Loading room order"}};
    EXPECT_EQ(seen, expected);
}

TEST_F(Loader, SpriteSizesFromTheFileDoNotSizeTheMasks) {
    // A precise sprite claiming a million pixels square over one small frame: its mask covers
    // the frame's own pixels, not the claimed rectangle.
    CSprite big;
    big.width = 1000000;
    big.height = 1000000;
    big.transparent = true;
    big.precise = true;
    big.images.push_back(test::Picture(2, 3, 9));
    big.images.emplace_back(); // a frame without pixels
    CStream s;
    big.SaveToStream(s);
    s.SetPosition(0);
    CSprite r;
    ASSERT_TRUE(r.LoadFromStream(s));
    ASSERT_TRUE(r.masks_built);
    EXPECT_EQ(r.masks[0].size(), 6u);
    EXPECT_TRUE(r.masks[1].empty());
}
