// Damaged-file benchmark: a game file of a few megabytes whose main block inflates to 1023 MiB of
// zeros after a good header; the player must refuse it. Reports the player's time and peak memory.
// Usage: bench_bomb [PLAYER] (default: the qxrun built beside this program).
#include "../tests/unit/BombGame.h"
#include "../tests/unit/PlayerProcess.h"

#include <cstdio>
#include <filesystem>

using namespace qx;

int main(int argc, char **argv) {
    namespace fs = std::filesystem;
    const fs::path player = argc > 1
                                ? fs::absolute(argv[1])
                                : fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "qxrun";
    CStream p;
    if (!p.LoadFromFile(player.string())) {
        std::fprintf(stderr, "cannot read the player %s\n", player.c_str());
        return 2;
    }
    const std::string dir = "/tmp/qx_bench_bomb_" + std::to_string(getpid());
    fs::create_directories(dir);
    CStream game(test::BombGameFile(p.Bytes(), size_t(1023) << 20));
    game.SaveToFile(dir + "/game");
    fs::permissions(dir + "/game", fs::perms::owner_all);
    {
        // The block is a whole zlib stream: its size is found by inflating it without keeping it.
        GameData shell;
        std::unique_ptr<CStream> main;
        ReadContainer(game, shell, main);
        std::printf("game file: %.1f MB, main block inflates to %.1f MiB\n", game.Size() / 1e6,
                    main->Size() / 1048576.0);
    }
    const pid_t pid =
        test::StartPlayer(dir, dir + "/game", player.parent_path().string(), {"QX_NONINTERACTIVE=1"});
    const test::MeasuredRun r = test::WaitPlayer(pid);
    std::FILE *f = std::fopen((dir + "/err.txt").c_str(), "r");
    char line[256] = "";
    std::string last;
    while (f && std::fgets(line, sizeof line, f))
        last = line;
    if (f) std::fclose(f);
    std::printf("exit status %d after %.2f s, peak memory %.1f MB, last message: %s", r.status, r.seconds,
                r.peak_kib * 1024 / 1e6, last.c_str());
    fs::remove_all(dir);
    return 0;
}
