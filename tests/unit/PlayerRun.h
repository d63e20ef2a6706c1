// Running the player as a program on a game file, in a folder of the test's own, headless and
// non-interactive and ended after two steps; what it printed and its exit status come back.
#pragma once
#include "platform/Platform_Files.h"
#include "runner/Runner_Load.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qx::test {

inline std::string ReadText(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

struct RunResult {
    int status = -1;
    std::string out, err;
};

// A folder for one test, named after it, removed afterwards.
struct TestFolder {
    std::string path;
    TestFolder() {
        path = testing::TempDir() + "qx_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name();
        MakeDirectories(path);
    }
    ~TestFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
};

inline std::vector<uint8_t> PlayerBytes() {
    CStream s;
    EXPECT_TRUE(s.LoadFromFile(QX_QXRUN));
    return s.Bytes();
}

inline void WriteExecutable(const std::string &path, const std::vector<uint8_t> &bytes) {
    ASSERT_TRUE(CStream(bytes).SaveToFile(path));
    ASSERT_EQ(std::system(("chmod +x '" + path + "'").c_str()), 0);
}

// Runs dir/game (a game file, or the bare player with args) in dir, with dir as the temporary base.
inline RunResult RunInFolder(const std::string &dir, const std::string &command) {
    const std::string lib = std::string(QX_QXRUN).substr(0, std::string(QX_QXRUN).rfind('/'));
    std::string cmd = "cd '" + dir + "' && env QX_NONINTERACTIVE=1 QX_NO_WAIT=1 QX_MAX_STEPS=2 SDL_VIDEODRIVER=offscreen temp='" + dir +
                      "' LD_LIBRARY_PATH='" + lib + "' " + command + " >out.txt 2>err.txt";
    int rc = std::system(cmd.c_str());
    RunResult r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = ReadText(dir + "/out.txt");
    r.err = ReadText(dir + "/err.txt");
    return r;
}

// Writes the game with the player in front of it and runs it.
inline RunResult PlayGameFile(const std::string &dir, const std::vector<uint8_t> &game_file) {
    WriteExecutable(dir + "/game", game_file);
    return RunInFolder(dir, "./game");
}

inline RunResult PlayGameData(const std::string &dir, const GameData &g) {
    CStream file;
    WriteGameFile(g, PlayerBytes(), file);
    return PlayGameFile(dir, file.Bytes());
}

} // namespace qx::test
