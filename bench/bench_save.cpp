// The saved-game benchmark: a room of 10,000 instances with ten variables each (reals, strings and
// a short array) is saved and loaded back; the best and median times of each over a number of
// rounds and the file size are printed. Never part of the test run.
#include "code/Code_Error.h"
#include "code/Variable_Class.h"
#include "platform/Platform_Dialog.h"
#include "runner/Runner_Data.h"
#include "runner/Support_Stream.h"
#include "world/Room_Main.h"
#include "world/Save_Main.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace qx;

namespace {

constexpr int InstanceCount = 10000;
constexpr int VariableCount = 10;
constexpr int Rounds = 20;

// Builds the game in memory, replacing whatever the global game data held. Object index 0 and room
// index 0 refer to the single object and single room added here, so both must be added to freshly
// emptied lists.
void MakeGame() {
    GameData &g = Game();
    g = GameData();
    g.GameId = 31337;
    g.objects.Add("obj", std::make_unique<CObject>());
    auto room = std::make_unique<CRoom>();
    // Rows of 640 instances, 4 pixels apart, with integer division choosing the row: i = 641 lands
    // at x = 1, y = 4, and the last, i = 9999, at x = 399, y = 60.
    for (int i = 0; i < InstanceCount; ++i)
        room->instances.push_back(RRoomInstance{double(i % 640), double(i / 640 * 4), 0, 100001 + i, ""});
    g.rooms.Add("room", std::move(room));
    g.room_order = {0};
    // Equals the highest id placed above, 100001 + 9999 = 110000, so the counter agrees with the
    // ids in use.
    g.LastInstanceId = 100000 + InstanceCount;
}

// Works on the live instances, so the game must have been started first; before that there is no
// room content to fill.
void FillVariables() {
    std::vector<int32_t> ids;
    // Names are turned into ids once, outside the instance loop, which then sets variables by id
    // alone.
    for (int v = 0; v < VariableCount; ++v)
        ids.push_back(FindVariableId("var" + std::to_string(v)));
    CInstanceList &list = Instances();
    for (int32_t i = 0; i < list.Count(); ++i) {
        CVariableList &vars = list.At(i)->variables;
        for (int v = 0; v < VariableCount; ++v) {
            // Of the ten variables, 1, 4 and 7 take strings, 9 takes four array cells and the
            // other six take reals; instance 3 gets 3.5 in variable 2.
            if (v % 3 == 1)
                vars.SetValue(ids[size_t(v)], 0, RValue("name " + std::to_string(i)));
            else if (v == 9)
                for (int k = 0; k < 4; ++k)
                    vars.SetValue(ids[size_t(v)], k, RValue(double(k * i)));
            else
                vars.SetValue(ids[size_t(v)], 0, RValue(i * 0.5 + v));
        }
    }
}

double Millis(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main() {
    SetNonInteractive(true);
    ErrorOptions() = ErrorSettings{false, false, false};
    MakeGame();
    StartGame();
    FillVariables();
    // The process id keeps two runs at the same time from writing the same file.
    const std::string file = "/tmp/qx_bench_save_" + std::to_string(getpid()) + ".sav";
    std::vector<double> save_ms, load_ms, write_ms, read_ms;
    // Variables are filled only once, so from the second round on the state saved is what the
    // previous round read back.
    for (int r = 0; r < Rounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        if (!SaveGame(file)) {
            std::fprintf(stderr, "save failed: %s\n", Errors().error_last.c_str());
            return 1;
        }
        auto t1 = std::chrono::steady_clock::now();
        LoadGame(file);
        auto t2 = std::chrono::steady_clock::now();
        // The load is judged by the error state and the instance count, after the clock has been
        // read so that the check is not timed.
        if (Errors().error_occurred || Instances().Count() != InstanceCount) {
            std::fprintf(stderr, "load failed: %s\n", Errors().error_last.c_str());
            return 1;
        }
        save_ms.push_back(Millis(t1 - t0));
        load_ms.push_back(Millis(t2 - t1));
        // The record alone, in memory: what the file system adds is the rest.
        CStream s;
        auto t3 = std::chrono::steady_clock::now();
        WriteSaveRecord(s);
        auto t4 = std::chrono::steady_clock::now();
        // Writing leaves the position at the end of the record, so reading has to start again from
        // 0.
        s.SetPosition(0);
        ReadSaveRecord(s);
        auto t5 = std::chrono::steady_clock::now();
        write_ms.push_back(Millis(t4 - t3));
        read_ms.push_back(Millis(t5 - t4));
    }
    // The size has to be taken before the file is removed.
    const auto size = std::filesystem::file_size(file);
    std::filesystem::remove(file);
    // Sorting puts the best time in front; with 20 rounds the median printed is element 10, the
    // upper of the two middle times.
    std::sort(save_ms.begin(), save_ms.end());
    std::sort(load_ms.begin(), load_ms.end());
    std::sort(write_ms.begin(), write_ms.end());
    std::sort(read_ms.begin(), read_ms.end());
    std::printf("save/load of %d instances x %d variables, %d rounds\n", InstanceCount, VariableCount,
                Rounds);
    std::printf("file size: %ju bytes (%.2f MB)\n", uintmax_t(size), double(size) / 1e6);
    std::printf("save: best %.2f ms, median %.2f ms (file written, synced and renamed)\n", save_ms.front(),
                save_ms[save_ms.size() / 2]);
    std::printf("load: best %.2f ms, median %.2f ms (file read, checked and installed)\n", load_ms.front(),
                load_ms[load_ms.size() / 2]);
    std::printf("record written in memory: best %.2f ms, median %.2f ms\n", write_ms.front(),
                write_ms[write_ms.size() / 2]);
    std::printf("record read and installed from memory: best %.2f ms, median %.2f ms\n", read_ms.front(),
                read_ms[read_ms.size() / 2]);
    EndGame();
    return 0;
}
