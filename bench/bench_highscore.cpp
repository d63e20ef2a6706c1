// The high-score benchmark: reading the table from the settings store (as every highscore_value,
// highscore_name and draw_highscore call does), saving it, and composing the table window; the best
// and median times over a number of rounds are printed. Never part of the test run.
#include "platform/Platform_Registry.h"
#include "runner/Runner_Data.h"
#include "services/Dialog_Highscore.h"
#include "services/Highscore_Table.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace qx;

namespace {

constexpr int Rounds = 200;

template <typename F> void Measure(const char *what, F f) {
    std::vector<double> ms;
    for (int r = 0; r < Rounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-28s best %8.3f ms   median %8.3f ms\n", what, ms.front(), ms[ms.size() / 2]);
}

} // namespace

int main() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qx_bench_highscore_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    SetRegistryDatabasePath((dir / "registry.db").string());
    Game().GameId = 31337;
    HighscoreList list;
    for (int i = 0; i < HighscorePlaces; ++i)
        list[size_t(i)] = {"Player " + std::to_string(i + 1), 1000 - 100 * i};
    SaveHighscores(list);

    Measure("load the table", [] {
        volatile int32_t s = LoadHighscores()[0].score;
        (void)s;
    });
    Measure("save the table", [&] { SaveHighscores(list); });
    Measure("encode and decode a place", [&] {
        for (int i = 0; i < HighscorePlaces; ++i)
            (void)DecodeHighscore(EncodeHighscore(list[size_t(i)], 31337, i), 31337, i);
    });
    TScoreForm form(list, 3);
    const TextField typed("Typed name");
    Measure("compose the window", [&] {
        volatile int w = form.Compose(typed).width;
        (void)w;
    });

    SetRegistryDatabasePath("");
    std::filesystem::remove_all(dir);
    return 0;
}
