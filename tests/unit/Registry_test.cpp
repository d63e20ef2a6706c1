// The registry: typed values in the per-user database, the game's key and the chosen root, the
// secure-mode preference, a damaged database set aside, and two processes writing at once.
#include "FunctionFixture.h"
#include "platform/Platform_Files.h"
#include "platform/Platform_Registry.h"
#include "runner/Runner_Data.h"
#include "services/Secure_Mode.h"

#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace qx {
namespace {

namespace fs = std::filesystem;
constexpr RegistryRoot User = RegistryRoot::CurrentUser;

// Gives each test a database file and a game of its own. The database path, the secure mode, the
// game and the chosen root are state of the whole process, so SetUp puts all of them in a known
// condition.
class Registry : public test::FunctionTest {
protected:
    void SetUp() override {
        FunctionTest::SetUp();
        // The process number keeps test programs that run at the same time apart, the test's name
        // the tests within one program.
        dir_ = fs::temp_directory_path() / ("qx_registry_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process numbers come round again, so a run that was cut short may have left a directory
        // of this name.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Has to come before the first registry access, or the test would work on the user's own
        // database.
        SetRegistryDatabasePath((dir_ / "registry.db").string());
        SetSecureMode(false);
        Game() = GameData();
        Game().GameId = 4711;
        // Root 0 is the current user. The choice outlives a test, and another test changes it.
        Call("registry_set_root", {0.0});
    }
    void TearDown() override {
        // Leaves the test's database before its directory is removed.
        SetRegistryDatabasePath("");
        ForgetSecureMode();
        Game() = GameData();
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

TEST_F(Registry, ValuesKeepTheirKindAndAReadOfAnotherKindFindsNothing) {
    // The byte E9 is é in Windows-1252 and no valid UTF-8 on its own, so the text must come back
    // byte for byte.
    ASSERT_TRUE(RegistryWriteString(User, "A\\B", "text", "caf\xe9"));
    ASSERT_TRUE(RegistryWriteReal(User, "A\\B", "real", -2.5));
    ASSERT_TRUE(RegistryWriteInteger(User, "A\\B", "int", -7));
    // Three bytes, which is not the size of a real.
    ASSERT_TRUE(RegistryWriteBinary(User, "A\\B", "short", {1, 2, 3}));

    EXPECT_EQ(RegistryReadString(User, "A\\B", "text"), "caf\xe9");
    EXPECT_EQ(RegistryReadReal(User, "A\\B", "real"), -2.5);
    EXPECT_EQ(RegistryReadInteger(User, "A\\B", "int"), -7);
    // An integer also reads as a bool: -7 is not zero, hence true.
    EXPECT_EQ(RegistryReadBool(User, "A\\B", "int"), true);
    // Wrong kinds: a string is no real, a real no string, binary data of another size no real.
    EXPECT_FALSE(RegistryReadReal(User, "A\\B", "text"));
    EXPECT_FALSE(RegistryReadString(User, "A\\B", "real"));
    EXPECT_FALSE(RegistryReadReal(User, "A\\B", "short"));
    EXPECT_FALSE(RegistryReadBool(User, "A\\B", "text"));
    EXPECT_FALSE(RegistryReadString(User, "A\\B", "missing"));
    // A value written again takes the new kind and keeps its place.
    ASSERT_TRUE(RegistryWriteString(User, "A\\B", "real", "now text"));
    EXPECT_EQ(RegistryReadString(User, "A\\B", "real"), "now text");
    // Names come in the order of their first writing: "real" stays second although it was just
    // written again.
    EXPECT_EQ(RegistryValueNames(User, "A\\B"), (std::vector<std::string>{"text", "real", "int", "short"}));
}

TEST_F(Registry, KeysAndNamesAreFoundWithoutRegardToCaseOrExtraSeparators) {
    // C9 and E9 are É and é in Windows-1252: ignoring case has to cover accented letters as well
    // as ASCII. The leading backslash is one of the extra separators.
    ASSERT_TRUE(RegistryWriteString(User, "\\Software\\Game\\\xc9t\xe9", "Name", "v"));
    struct Case {
        const char *key, *name;
    } cases[] = {{"Software\\Game\\\xc9t\xe9", "Name"},
                 {"\\\\SOFTWARE\\game\\\xe9t\xe9\\", "NAME"},
                 {"software\\\\GAME\\\xc9T\xc9", "name"}};
    for (const Case &c : cases)
        EXPECT_EQ(RegistryReadString(User, c.key, c.name), "v") << c.key;
    // Writing a value deep down also makes the keys above it, so each level exists by itself.
    EXPECT_TRUE(RegistryKeyExists(User, "software"));
    EXPECT_TRUE(RegistryKeyExists(User, "Software\\Game"));
    // The beginning of a key's name is not a key.
    EXPECT_FALSE(RegistryKeyExists(User, "Software\\Gam"));
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::LocalMachine, "Software"));
    // A slash is part of a key name, not a separator.
    EXPECT_FALSE(RegistryReadString(User, "Software/Game/\xc9t\xe9", "Name"));

    // Gamer begins with the same letters as Game. Deleting Game has to take its subkeys along but
    // leave this neighbour, which a plain comparison of prefixes would delete too.
    ASSERT_TRUE(RegistryWriteString(User, "Software\\Gamer", "Name", "kept"));
    ASSERT_TRUE(RegistryDeleteKey(User, "software\\game"));
    EXPECT_FALSE(RegistryKeyExists(User, "Software\\Game\\\xc9t\xe9"));
    EXPECT_FALSE(RegistryValueExists(User, "Software\\Game\\\xc9t\xe9", "Name"));
    EXPECT_EQ(RegistryReadString(User, "Software\\Gamer", "Name"), "kept");
}

TEST_F(Registry, GameFunctionsUseTheGamesOwnKey) {
    Call("registry_write_string", {"player", "Ann"});
    Call("registry_write_real", {"best", 12.75});
    // The game's key ends in its GameId, set to 4711 by SetUp.
    EXPECT_EQ(RegistryReadString(User, "\\Software\\Quillex\\4711", "player"), "Ann");
    EXPECT_EQ(RegistryReadReal(User, "\\Software\\Quillex\\4711", "best"), 12.75);
    EXPECT_EQ(Text("registry_read_string", {"player"}), "Ann");
    EXPECT_EQ(Real("registry_read_real", {"best"}), 12.75);
    // Missing values and values of the other kind.
    EXPECT_EQ(Text("registry_read_string", {"best"}), "");
    // Through the game functions a missing value or one of the other kind reads as 0 or an empty
    // string, without raising an error; the last line of the test confirms that.
    EXPECT_EQ(Real("registry_read_real", {"player"}), 0);
    EXPECT_EQ(Text("registry_read_string", {"nothing"}), "");
    EXPECT_EQ(Real("registry_read_real", {"nothing"}), 0);
    EXPECT_EQ(Real("registry_exists", {"player"}), 1);
    EXPECT_EQ(Real("registry_exists", {"nothing"}), 0);
    // Game text is stored byte for byte, quotes and all: values are bound, never pasted into SQL.
    Call("registry_write_string", {"x'); DROP TABLE reg_values; --", "a'b\"c"});
    EXPECT_EQ(Text("registry_read_string", {"x'); DROP TABLE reg_values; --"}), "a'b\"c");
    EXPECT_EQ(Text("registry_read_string", {"player"}), "Ann");
    // Another game has a key of its own.
    Game().GameId = 4712;
    EXPECT_EQ(Real("registry_exists", {"player"}), 0);
    // Nothing was written for game 4712: asking for a value was enough to create its key.
    EXPECT_TRUE(RegistryKeyExists(User, "\\Software\\Quillex\\4712"));
    EXPECT_EQ(Errors().error_occurred, false);
}

TEST_F(Registry, TheChosenRootServesTheExtFunctions) {
    // Numbers that stand for no root, here 7 and -1, select the current user just as 0 does.
    struct Case {
        double root;
        RegistryRoot expected;
    } cases[] = {{1, RegistryRoot::LocalMachine},
                 {2, RegistryRoot::ClassesRoot},
                 {3, RegistryRoot::Users},
                 {7, User},
                 {0, User},
                 {-1, User}};
    int n = 0;
    for (const Case &c : cases) {
        // Three of the cases share the current user's root. A key of its own for each, from Root0
        // to Root5, keeps a value written by one case from satisfying the next.
        const std::string key = "Test\\Root" + std::to_string(n++);
        Call("registry_set_root", {c.root});
        Call("registry_write_string_ext", {key, "s", "text"});
        Call("registry_write_real_ext", {key, "r", 3.25});
        EXPECT_EQ(RegistryReadString(c.expected, key, "s"), "text") << c.root;
        EXPECT_EQ(RegistryReadReal(c.expected, key, "r"), 3.25) << c.root;
        EXPECT_EQ(Text("registry_read_string_ext", {key, "s"}), "text");
        EXPECT_EQ(Real("registry_read_real_ext", {key, "r"}), 3.25);
        EXPECT_EQ(Real("registry_exists_ext", {key, "s"}), 1);
        EXPECT_EQ(Real("registry_exists_ext", {key, "none"}), 0);
    }
    Call("registry_set_root", {1.0});
    // The answer is 0 because there is no such value, yet the question creates the key under the
    // chosen root.
    EXPECT_EQ(Real("registry_exists_ext", {"Made\\By\\Exists", "v"}), 0);
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::LocalMachine, "Made\\By\\Exists"));
}

TEST_F(Registry, SecureModeComesFromThePreferencesKey) {
    // The outcome is true only when Warning is on and QuillexRunning is not explicitly off: an
    // absent QuillexRunning does not count as off, and being on without Warning has no effect.
    struct Case {
        const char *what;
        int warning; // -1: absent
        int running; // -1: absent
        bool key;    // the key exists at all
        bool expected;
    } cases[] = {
        {"no key", -1, -1, false, false},
        {"key without values", -1, -1, true, false},
        {"warning on", 1, -1, true, true},
        {"warning off", 0, -1, true, false},
        {"both on", 1, 1, true, true},
        {"running off", 1, 0, true, false},
        {"running on alone", -1, 1, true, false},
    };
    for (const Case &c : cases) {
        // Values left by the case before would otherwise stand in for ones that this case wants
        // absent.
        RegistryDeleteKey(User, SecureModeKey);
        if (c.key) RegistryCreateKey(User, SecureModeKey);
        if (c.warning >= 0) RegistryWriteBool(User, SecureModeKey, "Warning", c.warning);
        if (c.running >= 0) RegistryWriteBool(User, SecureModeKey, "QuillexRunning", c.running);
        // The decision is kept once made, including the one SetUp sets, so it has to be dropped
        // before the preference is read again.
        ForgetSecureMode();
        EXPECT_EQ(SecureMode(), c.expected) << c.what;
    }
    // Decided once: a later change of the preference does not count in this run.
    RegistryDeleteKey(User, SecureModeKey);
    EXPECT_EQ(SecureMode(), false);
}

TEST_F(Registry, SecureModeRefusesWritesOutsideTheGamesKey) {
    SetSecureMode(true);
    Call("registry_write_string_ext", {"Software\\Other", "v", "x"});
    // The error is taken after each call, so each message belongs to the call right before it.
    EXPECT_EQ(TakeError(), "In Secure mode you cannot write registry entries in Software\\Other");
    Call("registry_write_real_ext", {"Software\\Other", "v", 1.0});
    EXPECT_EQ(TakeError(), "In Secure mode you cannot write registry entries in Software\\Other");
    // SetUp chose root 0, so this is where the refused writes would have ended up.
    EXPECT_FALSE(RegistryValueExists(User, "Software\\Other", "v"));
    // The game's own key remains writable, without an error.
    Call("registry_write_string", {"v", "allowed"});
    EXPECT_EQ(TakeError(), "");
    EXPECT_EQ(Text("registry_read_string", {"v"}), "allowed");
}

TEST_F(Registry, ADamagedDatabaseIsSetAsideAndANewOneMade) {
    ASSERT_TRUE(RegistryWriteString(User, "K", "v", "before"));
    // The connection has to be closed before the file underneath it is overwritten.
    CloseRegistry();
    const fs::path db = dir_ / "registry.db";
    // SQLite could otherwise bring pages back from the write-ahead log. Removing a file that is
    // not there is no error.
    fs::remove(dir_ / "registry.db-wal");
    fs::remove(dir_ / "registry.db-shm");
    {
        std::ofstream f(db, std::ios::binary | std::ios::trunc);
        // Filler without SQLite's file header, so the next access cannot take it for a database.
        f << std::string(8192, '\x5a');
    }
    ::testing::internal::CaptureStderr();
    // This read is the first access after the damage: it opens the file, prints the warning and
    // starts over with an empty database, so the old value is not found.
    EXPECT_FALSE(RegistryReadString(User, "K", "v"));
    const std::string warning = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(warning.find("damaged"), std::string::npos) << warning;
    EXPECT_TRUE(RegistryWriteString(User, "K", "v", "after"));
    EXPECT_EQ(RegistryReadString(User, "K", "v"), "after");
    // Exactly one file set aside: the write and read after it use the new database and do not
    // replace it again.
    int aside = 0;
    for (const auto &e : fs::directory_iterator(dir_))
        if (e.path().filename().string().starts_with("registry.db.damaged-")) ++aside;
    EXPECT_EQ(aside, 1);
}

TEST_F(Registry, TwoProcessesWriteAtOnce) {
    // An SQLite connection must not be carried across a fork. With it closed here, each child
    // opens its own.
    CloseRegistry();
    constexpr int Writes = 150;
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        children[p] = fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            // Each child makes 300 writes, half to names of its own and half to "last", which both
            // children write.
            int failed = 0;
            for (int i = 0; i < Writes; ++i) {
                failed +=
                    !RegistryWriteReal(User, "Shared", "p" + std::to_string(p) + "_" + std::to_string(i), i);
                failed += !RegistryWriteString(User, "Shared", "last", std::to_string(p));
            }
            CloseRegistry();
            // An exit status holds only 8 bits, so 256 failures would look like 0 without the
            // limit. _exit keeps the child out of the fixture's TearDown, which would delete the
            // database under the other processes.
            _exit(failed > 255 ? 255 : failed);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "failed writes";
    }
    // All 300 separate values must be there with their own numbers: a write reported as done may
    // not be lost to the other process.
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < Writes; ++i)
            ASSERT_EQ(RegistryReadReal(User, "Shared", "p" + std::to_string(p) + "_" + std::to_string(i)), i);
    // Either child may have written last, but the value has to be one of the two written whole.
    const auto last = RegistryReadString(User, "Shared", "last");
    ASSERT_TRUE(last);
    EXPECT_TRUE(*last == "0" || *last == "1");
}

} // namespace
} // namespace qx
