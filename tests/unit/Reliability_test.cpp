// The player as a long-running program under faults: memory over a long churn of resources, writes
// that fail for want of room, a saving game killed again and again, and a game folder that cannot
// be written to. Each test builds a small project from tests/data and runs the player on it.
#include "PlayerRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace qx::test {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

std::string DataProject(const char *name) {
    return std::string(QX_SOURCE_DIR) + "/tests/data/" + name;
}

// Builds a project of tests/data into dir/game.
void BuildGame(const std::string &dir, const char *project) {
    const std::string cmd = std::string(QX_QXBUILD) + " --player " + QX_QXRUN + " '" + DataProject(project) +
                            "' -o '" + dir + "/game' >'" + dir + "/build.txt' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadText(dir + "/build.txt");
}

// The environment of a headless run whose home, settings store and temporary folder lie in dir.
std::string RunEnvironment(const std::string &dir) {
    const std::string lib = std::string(QX_QXRUN).substr(0, std::string(QX_QXRUN).rfind('/'));
    return "env HOME='" + dir + "' XDG_DATA_HOME='" + dir + "/share' QX_NONINTERACTIVE=1 QX_NO_WAIT=1 " +
           "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null temp='" + dir +
           "' LD_LIBRARY_PATH='" + lib + "'";
}

// Runs a shell command line in dir with the outputs in dir/out.txt and dir/err.txt.
RunResult RunShell(const std::string &dir, const std::string &command) {
    const int rc = std::system(("cd '" + dir + "' && " + command + " >out.txt 2>err.txt").c_str());
    RunResult r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = ReadText(dir + "/out.txt");
    r.err = ReadText(dir + "/err.txt");
    return r;
}

std::vector<std::string> TemporaryFiles(const std::string &dir) {
    std::vector<std::string> found;
    for (const auto &e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".tmp") != std::string::npos)
            found.push_back(e.path().filename().string());
    return found;
}

// Whether this machine lets a private mount namespace mount a small tmpfs (root, or user
// namespaces); the tests that need a real full or read-only file system skip without it.
bool CanMountTmpfs(const std::string &dir) {
    const std::string probe = dir + "/probe";
    fs::create_directories(probe);
    const std::string cmd =
        "unshare -rm sh -c 'mount -t tmpfs -o size=64k tmpfs \"" + probe + "\"' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// -- Memory over a long run ---------------------------------------------------------------------

TEST(Reliability, MemoryStaysFlatWhileEveryKindOfResourceIsMadeAndFreed) {
    TestFolder folder;
    BuildGame(folder.path, "churn");
    // The benchmark runs 50,000 cycles; the test 20,000, far fewer in the sanitizer build, whose
    // allocator is told to keep little freed memory aside so that what it measures is what the
    // player holds.
    const int warm = Sanitized ? 300 : 1500, cycles = Sanitized ? 1200 : 20000;
    const std::string env =
        RunEnvironment(folder.path) + " ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=1\"";
    const RunResult r =
        RunShell(folder.path, env + " ./game " + std::to_string(warm) + " " + std::to_string(cycles));
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out.substr(r.out.find("rss ")));
    std::string word;
    double warm_kb = 0, end_kb = 0;
    in >> word >> warm_kb >> end_kb;
    ASSERT_GT(warm_kb, 0) << r.out;
    // Each cycle makes and frees some forty resources, pictures and textures among them (about
    // 100 KB of images); a leak of one image a cycle would add gigabytes over the measured cycles,
    // and the ten resource numbers a cycle uses up, were each to keep some 40 bytes of a table
    // slot, 8 MB. The bound leaves room for the allocator's own slack.
    EXPECT_LT(end_kb - warm_kb, 4 * 1024) << "resident memory went from " << warm_kb << " KB to " << end_kb
                                           << " KB over " << cycles << " cycles";
}

// -- Writes that fail ---------------------------------------------------------------------------

const char *const ExpectedWriteReport = "ini 1 1\n"
                                        "text 1 1\n"
                                        "single 1 1\n"
                                        "binary 1 1\n"
                                        "save 1 1\n"
                                        "registry 1 1\n"
                                        "highscore 1 1\n"
                                        "done\n";

// Every failed write names its file and reason on standard error, and none leaves a temporary
// file behind (listing: the names left in the folder).
void ExpectWriteFailuresTold(const RunResult &r, const std::string &dir, const std::string &reason,
                             const std::string &listing) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ExpectedWriteReport) << r.err;
    for (const char *file : {"settings.ini", "text.txt", "single.txt", "bin.dat", "state.sav"})
        EXPECT_NE(r.err.find(std::string("quillex: cannot write ") + file + ": " + reason), std::string::npos)
            << file << "\n"
            << r.err;
    EXPECT_NE(r.err.find("quillex: cannot write " + dir + "/share/quillex/registry.db: "), std::string::npos)
        << r.err;
    EXPECT_EQ(listing.find(".tmp"), std::string::npos) << listing;
}

TEST(Reliability, WritesBeyondAFileSizeLimitAreReportedAndTheGameGoesOn) {
    TestFolder folder;
    BuildGame(folder.path, "writes/main.qxs");
    // 128 blocks of 512 bytes: a file-size limit makes writes fail (instead of killing the player).
    const RunResult r = RunShell(folder.path, "ulimit -f 128 && " + RunEnvironment(folder.path) + " ./game");
    std::string listing;
    for (const auto &e : fs::directory_iterator(folder.path))
        listing += e.path().filename().string() + "\n";
    ExpectWriteFailuresTold(r, folder.path, "File too large", listing);
}

TEST(Reliability, WritesToAFullDiskAreReportedAndTheGameGoesOn) {
    TestFolder folder;
    if (!CanMountTmpfs(folder.path)) GTEST_SKIP() << "this machine does not let the test mount a small tmpfs";
    BuildGame(folder.path, "writes/main.qxs");
    const std::string disk = folder.path + "/disk";
    fs::create_directories(disk);
    // The game runs in a 64 KB file system of a private mount namespace; its outputs, and the list
    // of what it left there, go outside.
    const std::string inner = "mount -t tmpfs -o size=64k tmpfs \"" + disk + "\" && cd \"" + disk + "\" && " +
                              RunEnvironment(disk) + " ../game >../out.txt 2>../err.txt; " + "ls -a \"" +
                              disk + "\" >../listing.txt";
    const int rc = std::system(("unshare -rm sh -c '" + inner + "'").c_str());
    RunResult r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = ReadText(folder.path + "/out.txt");
    r.err = ReadText(folder.path + "/err.txt");
    ExpectWriteFailuresTold(r, disk, "No space left on device", ReadText(folder.path + "/listing.txt"));
}

TEST(Reliability, ATemporaryFileLeftByAKilledWriterGoesWithTheNextWriteOrRead) {
    TestFolder folder;
    const std::string target = folder.path + "/target", temporary = TemporaryFileOf(target);
    auto put = [](const std::string &path, const std::string &text) {
        std::ofstream(path, std::ios::binary) << text;
    };
    put(temporary, "half a write");
    ASSERT_TRUE(ReplaceFileContents(target, "new", 3));
    EXPECT_EQ(ReadText(target), "new");
    EXPECT_FALSE(fs::exists(temporary));

    put(temporary, "half a write");
    RemoveStaleTemporary(target);
    EXPECT_FALSE(fs::exists(temporary));
    // One that a writer holds stays.
    put(temporary, "being written");
    const int held = ::open(temporary.c_str(), O_WRONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    RemoveStaleTemporary(target);
    EXPECT_TRUE(fs::exists(temporary));
    ::close(held);
    EXPECT_EQ(ReadText(target), "new");
}

// -- A saving game killed ---------------------------------------------------------------------

TEST(Reliability, ASavingGameKilledAgainAndAgainLeavesTheLastSaveAndNoTemporaryFile) {
    TestFolder folder;
    BuildGame(folder.path, "saver");
    const std::string env = RunEnvironment(folder.path) + " QX_MAX_STEPS=100000";
    std::mt19937 random(29);
    int last_saved = 0;
    const int kills = Sanitized ? 4 : 12;
    for (int k = 0; k < kills; ++k) {
        fs::remove(folder.path + "/out.txt");
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::execl("/bin/sh", "sh", "-c",
                    ("cd '" + folder.path + "' && exec " + env + " ./game >out.txt 2>err.txt").c_str(),
                    static_cast<char *>(nullptr));
            ::_exit(127);
        }
        // Once it saves, the kill comes at a random moment of the saving that goes on every step.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ReadText(folder.path + "/out.txt").find("saved") == std::string::npos &&
               std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 60)(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const std::string out = ReadText(folder.path + "/out.txt");
        const size_t at = out.rfind("saved ");
        ASSERT_NE(at, std::string::npos)
            << "run " << k << " never saved: " << ReadText(folder.path + "/err.txt");
        const int saved = std::atoi(out.c_str() + at + 6);
        EXPECT_GT(saved, last_saved) << "run " << k << " did not go on from the save before";
        last_saved = saved;
    }
    const RunResult r = RunShell(folder.path, env + " ./game check");
    EXPECT_EQ(r.status, 0) << r.err;
    // The kill may come after a save and before its line was printed.
    const int loaded = std::atoi(r.out.c_str() + r.out.find("loaded ") + 7);
    EXPECT_TRUE(loaded == last_saved || loaded == last_saved + 1) << r.out << " after saving " << last_saved;
    EXPECT_EQ(r.err.find("Failed to load"), std::string::npos) << r.err;
    EXPECT_EQ(TemporaryFiles(folder.path), std::vector<std::string>());
}

// -- A game folder that cannot be written to --------------------------------------------------

TEST(Reliability, ACarriedFileThatCannotBeExtractedIsAWarningAndTheGameStarts) {
    TestFolder folder;
    if (!CanMountTmpfs(folder.path))
        GTEST_SKIP() << "this machine does not let the test mount a read-only tmpfs";
    BuildGame(folder.path, "carried");
    const std::string shelf = folder.path + "/shelf";
    fs::create_directories(shelf);
    const std::string inner = "mount -t tmpfs -o ro,size=64k tmpfs \"" + shelf + "\" && cd \"" + shelf +
                              "\" && " + RunEnvironment(folder.path) +
                              " QX_MAX_STEPS=2 ../game >../out.txt 2>../err.txt";
    const int rc = std::system(("unshare -rm sh -c '" + inner + "'").c_str());
    const std::string out = ReadText(folder.path + "/out.txt"), err = ReadText(folder.path + "/err.txt");
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << err;
    EXPECT_EQ(out, "started 0\n") << err;
    EXPECT_NE(err.find("quillex: cannot extract the file notes.txt into the folder " + shelf +
                       ": Read-only file system"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("corrupted"), std::string::npos) << err;

    // In a folder it can write to, the same game extracts the file.
    const RunResult r = RunShell(folder.path, RunEnvironment(folder.path) + " QX_MAX_STEPS=2 ./game");
    EXPECT_EQ(r.out, "started 1\n") << r.err;
}

// -- The temporary folders of killed runs -------------------------------------------------------

TEST(Reliability, AStartRemovesTheTemporaryFoldersOfRunsThatAreGoneAndKeepsTheOthers) {
    TestFolder folder;
    BuildGame(folder.path, "carried");
    // The id of a process that has ended, and that of one that lives while the game runs.
    const pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    const pid_t live = ::fork();
    ASSERT_GE(live, 0);
    if (live == 0) {
        ::pause();
        ::_exit(0);
    }
    auto put = [](const std::string &path, const std::string &text) {
        std::ofstream(path, std::ios::binary) << text;
    };
    const std::string outside = folder.path + "/outside";
    fs::create_directories(outside);
    put(outside + "/keep.txt", "kept");
    auto temp = [&](pid_t pid, int n) {
        return "qx_ttt_" + std::to_string(pid) + "_" + std::to_string(n);
    };

    // Left by a killed run: files, a folder in it, and links out of it, which go as links.
    const std::string gone = folder.path + "/" + temp(dead, 1);
    fs::create_directories(gone + "/sub");
    put(gone + "/D3DX8.dll", "library");
    put(gone + "/sub/a123.wav", "sound");
    fs::create_directory_symlink(outside, gone + "/link");
    fs::create_symlink(outside + "/keep.txt", gone + "/sub/file_link");
    // Those that stay: a live run's, one whose lock is held (a run in another process namespace,
    // whose id means nothing here), a link named like one, and a name without a process id.
    const std::string running = temp(live, 2), locked = temp(dead, 3), link = temp(dead, 4);
    fs::create_directories(folder.path + "/" + running);
    put(folder.path + "/" + running + "/a1.wav", "sound");
    fs::create_directories(folder.path + "/" + locked);
    const int lock = ::open((folder.path + "/" + locked).c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    fs::create_directory_symlink(outside, folder.path + "/" + link);
    fs::create_directories(folder.path + "/qx_ttt_7");

    const RunResult r = RunShell(folder.path, RunEnvironment(folder.path) + " QX_MAX_STEPS=2 ./game");
    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);
    ::close(lock);
    EXPECT_EQ(r.out, "started 1\n") << r.err;

    std::set<std::string> left;
    for (const auto &e : fs::directory_iterator(folder.path))
        if (e.path().filename().string().rfind("qx_ttt_", 0) == 0) left.insert(e.path().filename().string());
    // The game's own folder went at its end too.
    EXPECT_EQ(left, (std::set<std::string>{running, locked, link, "qx_ttt_7"}));
    EXPECT_TRUE(fs::exists(folder.path + "/" + running + "/a1.wav"));
    EXPECT_EQ(ReadText(outside + "/keep.txt"), "kept");
}

} // namespace
} // namespace qx::test
