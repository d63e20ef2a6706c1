// The player run as a program on game files: start-up messages and exit status for damaged
// files, and the extraction of the embedded files.
#include "BombGame.h"
#include "PlayerProcess.h"
#include "PlayerRun.h"
#include "graphics/Bitmap_Class.h"

#include "runner/Runner_Load.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

using namespace qx;

namespace {

using test::ReadText;
using test::RunResult;

int32_t IntAt(const std::vector<uint8_t> &b, size_t at) {
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                   uint32_t(b[at + 3]) << 24);
}
void PutInt(std::vector<uint8_t> &b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}

// A game file whose main block was changed in its plain (unscrambled) form; header is the
// offset of the plain byte after the filler.
std::vector<uint8_t> WithPatchedMainBlock(const GameData &g, const std::vector<uint8_t> &player,
                                          const std::function<void(std::vector<uint8_t> &, size_t)> &patch) {
    CStream main;
    WriteMainBlock(g, main);
    const std::vector<uint8_t> &b = main.Bytes();
    int32_t a = IntAt(b, 4), bb = IntAt(b, 8);
    int32_t seed = IntAt(b, size_t(4 * (3 + a)));
    size_t p = size_t(4 * (3 + a + 2 + bb + 1));
    main.Unscramble(seed, p + 1, 0);
    patch(main.Bytes(), p);
    main.Scramble(seed, p + 1, 0);
    CStream file;
    WriteContainer(g, player, main.Bytes(), file);
    return file.Bytes();
}

// Offset of the first occurrence of a 32-bit value in the bytes.
size_t FindInt(const std::vector<uint8_t> &b, int32_t v, size_t from = 0) {
    for (size_t i = from; i + 4 <= b.size(); ++i)
        if (IntAt(b, i) == v) return i;
    ADD_FAILURE() << "value not found";
    return 0;
}

// The game every case starts from: the full example project, made by the builder.
class Startup : public testing::Test {
protected:
    void SetUp() override {
        player = test::PlayerBytes();
        std::string cmd = std::string("'") + QX_QXBUILD + "' --player '" + QX_QXRUN + "' '" + QX_SOURCE_DIR +
                          "/tests/data/builder/full' -o '" + dir + "/built' >'" + dir + "/build.txt' 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadText(dir + "/build.txt");
        CStream built;
        ASSERT_TRUE(built.LoadFromFile(dir + "/built"));
        built_bytes = built.Bytes();
        ResetGame();
    }
    // The built game read back, with embedded files the test can watch.
    void ResetGame() {
        game = GameData();
        CStream built(built_bytes);
        ResolveActionFunctionsOnLoad = false;
        std::unique_ptr<CStream> main;
        ASSERT_EQ(ReadContainer(built, game, main), "");
        ASSERT_EQ(ReadMainBlock(*main, game), "");
        ResolveActionFunctionsOnLoad = true;
        // These cases are about the game data, not its code: scripts that call functions the
        // engine may not offer must not stop the start-up.
        game.scripts.ForEach([](int32_t, CScript &script) { script.text = "return 0;"; });
        // Likewise the code of actions, which is compiled at start-up.
        auto plain = [](CEvent &e) {
            for (CAction &a : e.actions) {
                a.code.clear();
                if (a.kind == 7)
                    for (std::string &t : a.arg_text)
                        t.clear();
            }
        };
        game.objects.ForEach([&](int32_t, CObject &object) {
            for (auto &list : object.events)
                for (CEvent &e : list)
                    plain(e);
        });
        game.timelines.ForEach([&](int32_t, CTimeLine &timeline) {
            for (RMoment &m : timeline.moments)
                plain(m.event);
        });
        game.extract_folder = 0; // the working folder, where the test can see the files
        game.remove_extracted = true;
        game.overwrite_files = true;
        game.files = {{"readme.txt", {'h', 'i'}}, {"ready", {'x'}}}; // only "READY" ends the list
    }

    std::vector<uint8_t> GoodFile() {
        // Written again from what was read: the builder and the player agree byte for byte.
        CStream f;
        WriteGameFile(game, player, f);
        return f.Bytes();
    }
    RunResult Run(const std::vector<uint8_t> &bytes) { return test::PlayGameFile(dir, bytes); }

    test::TestFolder folder;
    const std::string &dir = folder.path;
    std::vector<uint8_t> player, built_bytes;
    GameData game;
};

} // namespace

TEST_F(Startup, AGoodGameRunsThroughThePhasesAndExitsZero) {
    ASSERT_EQ(std::vector<uint8_t>(built_bytes.begin(), built_bytes.begin() + long(player.size())), player)
        << "the game file starts with the player";
    RunResult r = Run(GoodFile());
    EXPECT_EQ(r.status, 0) << r.err;
    // Files were extracted into the working folder and removed at the end (remove flag on).
    EXPECT_FALSE(FileExists(dir + "/readme.txt"));
}

TEST_F(Startup, EmbeddedFilesKeepAnExistingFileWithoutOverwrite) {
    game.overwrite_files = false;
    game.remove_extracted = false;
    {
        std::ofstream old(dir + "/readme.txt");
        old << "mine";
    }
    RunResult r = Run(GoodFile());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadText(dir + "/readme.txt"), "mine");
    EXPECT_EQ(ReadText(dir + "/ready"), "x");

    // With the remove flag, the listed file goes at the end although it was not written.
    game.remove_extracted = true;
    r = Run(GoodFile());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(FileExists(dir + "/readme.txt"));
}

TEST_F(Startup, DamagedFilesGetTheirMessageAndANonZeroExit) {
    const std::vector<uint8_t> good = built_bytes;
    const size_t at = GameDataOffset;
    const int32_t sound_slots = game.sounds.Count();
    struct Case {
        const char *what;
        std::function<std::vector<uint8_t>()> make;
        const char *message;
    };
    const Case cases[] = {
        {"shorter than the player area",
         [&] { return std::vector<uint8_t>(good.begin(), good.begin() + 1000000); }, MsgNotValid},
        {"exactly the player area",
         [&] { return std::vector<uint8_t>(good.begin(), good.begin() + long(at)); }, MsgCorrupted},
        {"wrong container magic",
         [&] {
             auto b = good;
             PutInt(b, at, 1234320);
             return b;
         },
         MsgNotValid},
        {"wrong container version",
         [&] {
             auto b = good;
             PutInt(b, at + 4, 601);
             return b;
         },
         MsgWrongVersion},
        {"container cut in the middle of the main block",
         [&] { return std::vector<uint8_t>(good.begin(), good.end() - 100); }, MsgCorrupted},
        {"main block that does not inflate",
         [&] {
             auto b = good;
             for (size_t i = b.size() - 60; i < b.size() - 20; ++i)
                 b[i] ^= 0xA5;
             return b;
         },
         MsgCorrupted},
        {"absurd string length of the library name",
         [&] {
             auto b = good;
             PutInt(b, at + 20, 0x7FFFFFF0);
             return b;
         },
         MsgCorrupted},
        {"negative compressed size",
         [&] {
             auto b = good;
             PutInt(b, at + 24 + 9, -8);
             return b;
         },
         MsgCorrupted},
        {"main block magic",
         [&] { return WithPatchedMainBlock(game, player, [](auto &m, size_t) { PutInt(m, 0, 1230601); }); },
         MsgNotValid},
        {"second magic in the scrambled header",
         [&] { return WithPatchedMainBlock(game, player, [](auto &m, size_t p) { PutInt(m, p + 8, 7); }); },
         MsgNotValid},
        {"main block version 601",
         [&] {
             return WithPatchedMainBlock(game, player, [](auto &m, size_t p) { PutInt(m, p + 12, 601); });
         },
         MsgWrongVersion},
        {"settings version",
         [&] {
             return WithPatchedMainBlock(game, player, [](auto &m, size_t p) { PutInt(m, p + 40, 599); });
         },
         MsgResourceData},
        {"main block cut short",
         [&] { return WithPatchedMainBlock(game, player, [](auto &m, size_t) { m.resize(m.size() - 30); }); },
         MsgCorrupted},
        {"absurd slot count",
         [&] {
             return WithPatchedMainBlock(game, player, [sound_slots](auto &m, size_t p) {
                 // The sound section: version 400, its slot count, the first slot present.
                 size_t at = p;
                 do
                     at = FindInt(m, 400, at + 1);
                 while (at && !(IntAt(m, at + 4) == sound_slots && IntAt(m, at + 8) == 1));
                 PutInt(m, at + 4, 2000000000);
             });
         },
         // Nothing is reserved for the count: reading goes on into the next section's bytes and
         // meets a record of the wrong version.
         MsgResourceData},
        {"event type above 10",
         [&] {
             auto marked = std::make_unique<CObject>(); // an object without events, found by its depth
             marked->depth = 0x7E7E7E7E;
             game.objects.Add("marked", std::move(marked));
             return WithPatchedMainBlock(game, player, [](auto &m, size_t) {
                 size_t depth = FindInt(m, 0x7E7E7E7E);
                 size_t last_type = depth + 16;
                 PutInt(m, last_type, 11);
                 // Type 11 gets event number 0, an empty event, then its terminator.
                 std::vector<uint8_t> extra(16);
                 PutInt(extra, 0, 0);
                 PutInt(extra, 4, 400);
                 PutInt(extra, 8, 0);
                 PutInt(extra, 12, -1);
                 m.insert(m.begin() + long(last_type + 4 + 11 * 4), extra.begin(), extra.end());
             });
         },
         MsgCorrupted},
        {"room order with no entries",
         [&] {
             game.room_order.clear();
             return GoodFile();
         },
         MsgResourceData},
    };
    for (const Case &c : cases) {
        ResetGame();
        RunResult r = Run(c.make());
        EXPECT_NE(r.status, 0) << c.what;
        // The message is the last thing written (a missing action function may be reported before it).
        std::string last = std::string(c.message) + "\n";
        ASSERT_GE(r.err.size(), last.size()) << c.what;
        EXPECT_EQ(r.err.substr(r.err.size() - last.size()), last) << c.what;
    }
}

TEST_F(Startup, PlayerWithoutGameDataTakesTheGameFileFromItsArgument) {
    test::WriteExecutable(dir + "/data.bin", GoodFile());
    RunResult r = test::RunInFolder(dir, std::string("'") + QX_QXRUN + "' data.bin");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(StartupMessages, TheBoxKeepsItsTextAndStandardErrorSaysWhatWasMeant) {
    test::TestFolder folder;
    struct Case {
        const char *what;
        std::string args;
        const char *message; // the box's text, the last line written
        const char *detail;  // written before it
    };
    const Case cases[] = {
        {"no game file given", "", MsgNotValid, "usage: qxrun GAME"},
        {"a game file that is not there", "/nonexistent/game", MsgCannotRead,
         "qxrun: cannot read /nonexistent/game: No such file or directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = test::RunInFolder(folder.path, std::string("'") + QX_QXRUN + "' " + c.args);
        EXPECT_NE(r.status, 0);
        const std::string last = std::string(c.message) + "\n";
        ASSERT_GE(r.err.size(), last.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - last.size()), last);
        EXPECT_NE(r.err.find(c.detail), std::string::npos) << r.err;
    }
}

TEST(StartupMessages, AMainBlockThatInflatesHugelyIsRefusedWithinBoundedMemory) {
    test::TestFolder folder;
    const std::string &dir = folder.path;
    // A few megabytes on disk; 1023 MiB of zeros where the resource sections belong.
    test::WriteExecutable(dir + "/game", test::BombGameFile(test::PlayerBytes(), size_t(1023) << 20));
    const std::string lib = std::string(QX_QXRUN).substr(0, std::string(QX_QXRUN).rfind('/'));
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reserves far more address space than any limit would allow: the peak
    // resident size is checked instead.
    const rlim_t limit = 0;
#else
    // Far below the inflated size, well above what the player needs to start.
    const rlim_t limit = rlim_t(768) << 20;
#endif
    const pid_t pid = test::StartPlayer(dir, dir + "/game", lib, {"QX_NONINTERACTIVE=1"}, limit);
    const test::MeasuredRun r = test::WaitPlayer(pid);
    const std::string err = ReadText(dir + "/err.txt");
    EXPECT_EQ(r.status, 1) << err;
    const std::string last = std::string(MsgResourceData) + "\n";
    ASSERT_GE(err.size(), last.size()) << err;
    EXPECT_EQ(err.substr(err.size() - last.size()), last);
    if (limit == 0) {
        EXPECT_LT(r.peak_kib, 512L * 1024) << "held most of the inflated block";
    }
}

TEST(StartupSignals, SigtermEndsTheGameAtOnceAndNoWindowOpensAfterIt) {
    test::TestFolder folder;
    const std::string &dir = folder.path;
    // A title picture that waits for a key, then a game whose end asks a question and shows the
    // high-score table: no player answers any of them.
    CBitmap32 title(8, 8);
    ASSERT_TRUE(CStream(EncodeBmp(title)).SaveToFile(dir + "/title.bmp"));
    const std::string project = R"({
      "objects": [{"name": "obj", "events": {
        "create": [{"code": "show_debug_message('title'); show_image('title.bmp', 0, 0); show_debug_message('after title');"}],
        "other:game_end": [{"code": "show_debug_message('game end'); show_question('Really?'); highscore_show(10); show_debug_message('ended');"}]}}],
      "rooms": [{"name": "rm", "instances": [{"object": "obj"}]}]
    })";
    ASSERT_TRUE(CStream(std::vector<uint8_t>(project.begin(), project.end())).SaveToFile(dir + "/game.json"));
    const std::string build = std::string("'") + QX_QXBUILD + "' --player '" + QX_QXRUN + "' '" + dir +
                              "' -o '" + dir + "/game' >'" + dir + "/build.txt' 2>&1";
    ASSERT_EQ(std::system(build.c_str()), 0) << ReadText(dir + "/build.txt");
    const std::string lib = std::string(QX_QXRUN).substr(0, std::string(QX_QXRUN).rfind('/'));
    // An interactive run whose windows never get an event, as if nobody were at the machine. With a
    // display named, the desktop bus library starts and keeps a buffer to the end, which the leak
    // checker of the sanitizer build is told about.
    ASSERT_TRUE(
        CStream(std::vector<uint8_t>{'l', 'e', 'a', 'k', ':', 'l', 'i', 'b', 'd', 'b', 'u', 's', '\n'})
            .SaveToFile(dir + "/lsan.supp"));
    const pid_t pid = test::StartPlayer(
        dir, dir + "/game", lib,
        {"DISPLAY=:nothing", "QX_NONINTERACTIVE=0", "LSAN_OPTIONS=suppressions=" + dir + "/lsan.supp"});
    ASSERT_GT(pid, 0);
    // The signal comes while the title picture waits.
    for (int i = 0; i < 6000 && ReadText(dir + "/out.txt").find("title") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pid, SIGTERM);
    // A generous bound for loaded machines and the sanitizer build.
    const test::MeasuredRun r = test::WaitPlayer(pid, 30);
    EXPECT_EQ(r.status, 128 + SIGTERM) << "the player did not end by itself\n" << ReadText(dir + "/err.txt");
    EXPECT_EQ(ReadText(dir + "/out.txt"), "title\nafter title\ngame end\nended\n");
    // What the question would have asked is written instead of shown.
    EXPECT_NE(ReadText(dir + "/err.txt").find("Really?"), std::string::npos);
}
