// Fuzzes the builder over a project: the input is game.json followed by the files it may name
// (pictures, sounds, code, glyph tables), each after a separator line. Any project must end in
// a game file or in a BuildError "FILE: FIELD: message", never a crash, another exception, a hang
// or an allocation the project did not pay for (the run's -malloc_limit_mb bounds each allocation).
#include "Build_Project.h"
#include "code/Code_Limits.h"
#include "runner/Runner_Load.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

using namespace qx;
namespace fs = std::filesystem;

namespace {

// The files after game.json, in order.
const char *const FileNames[] = {"a.png", "b.gif", "c.bmp", "d.wav", "e.json", "f.qxs", "g.jpg", "h.ogg"};
constexpr std::string_view Separator = "\n--next file--\n";

// The project's folder, removed when the run ends.
const fs::path &Folder() {
    static const fs::path dir = fs::temp_directory_path() / ("qx_fuzz_builder_" + std::to_string(getpid()));
    static const bool removed_at_exit = std::atexit([] {
                                            std::error_code ec;
                                            fs::remove_all(dir, ec);
                                        }) == 0;
    (void)removed_at_exit;
    return dir;
}

void Write(const fs::path &path, std::string_view bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fs::path &dir = Folder();
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    std::string_view rest(reinterpret_cast<const char *>(data), size);
    size_t part = 0;
    while (true) {
        const size_t end = rest.find(Separator);
        const std::string_view bytes = rest.substr(0, end);
        if (part == 0)
            Write(dir / "game.json", bytes);
        else if (part <= std::size(FileNames))
            Write(dir / FileNames[part - 1], bytes);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + Separator.size());
        ++part;
    }
    GameData g;
    try {
        LoadProject(dir.string(), g);
    } catch (const BuildError &e) {
        // The message names the file and the field.
        if (e.file.empty() || e.field.empty() || e.message.empty()) {
            std::fprintf(stderr, "incomplete message: %s\n", e.what());
            std::abort();
        }
        return 0;
    }
    CStream main;
    WriteMainBlock(g, main);
    // What the builder writes, the player must be able to read back.
    if (main.Size() <= MaxBlockBytes) {
        GameData back;
        CStream in(std::move(main.Bytes()));
        const std::string failure = ReadMainBlock(in, back);
        if (!failure.empty()) {
            std::fprintf(stderr, "the game written cannot be read: %s\n", failure.c_str());
            std::abort();
        }
    }
    return 0;
}
