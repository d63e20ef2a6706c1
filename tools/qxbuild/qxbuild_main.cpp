// qxbuild: builds a game file from a project, or unpacks a game file into a project.
#include "Build_Check.h"
#include "Build_Portable.h"
#include "Build_Project.h"
#include "Build_Web.h"
#include "runner/Runner_Load.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

const char *Usage =
    "usage: qxbuild PROJECT -o OUTPUT [--player PATH] [--debug] [--strict] [--portable [--verbose]]\n"
    "       qxbuild --check PROJECT\n"
    "       qxbuild GAME -o OUTPUT --portable [--verbose]\n"
    "       qxbuild PROJECT --web OUTDIR [--debug] [--strict]\n"
    "       qxbuild --web GAME OUTDIR\n"
    "       qxbuild --unpack GAME DIR\n"
    "PROJECT is a folder holding game.json, or a single .qxs code file.\n"
    "Every piece of code is compiled and each error printed as FILE:LINE:COLUMN.\n"
    "--check only checks the project and writes nothing (exit status 1 on errors).\n"
    "--strict writes no game when its code has errors.\n"
    "--debug builds the game to run with the debug window.\n"
    "--portable writes one file that carries the player and the libraries it needs.\n"
    "--web writes a web page folder (index.html, the WebAssembly player, the game) for any static\n"
    "  web server; the web player comes from $QX_WEB_PLAYER or tools/build-web.sh.\n";

// The player beside this program.
std::string DefaultPlayer() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (ec ? std::filesystem::path("qxrun") : self.parent_path() / "qxrun").string();
}

// The launcher of portable games: beside this program in a build folder, else where it is installed.
std::string DefaultLauncher() {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    for (const auto &p : {dir / "qxrun-portable", dir.parent_path() / "libexec/quillex/qxrun-portable"})
        if (std::filesystem::is_regular_file(p, ec)) return p.string();
    return (dir / "qxrun-portable").string();
}

// A file that already holds game data (a built game, plain or portable).
bool IsGameFile(const std::string &path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char b[4] = {};
    const bool read = std::fseek(f, long(qx::GameDataOffset), SEEK_SET) == 0 && std::fread(b, 1, 4, f) == 4;
    std::fclose(f);
    const int32_t magic =
        int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return read && magic == qx::ContainerMagic;
}

// Writes the project already read as a game file beside the output, makes the portable game from it and
// removes it.
void BuildPortable(qx::GameData &g, const std::string &output, const std::string &player, bool debug,
                   bool verbose) {
    std::filesystem::path target(output);
    std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::string plain = (folder / ("." + target.filename().string() + ".plain.XXXXXX")).string();
    const int fd = mkstemp(plain.data());
    if (fd < 0)
        throw qx::BuildError(output, "output",
                             std::string("cannot write in its folder: ") + std::strerror(errno));
    close(fd);
    try {
        qx::WriteGame(g, plain, player, debug);
        qx::MakePortableGame(plain, output, player, DefaultLauncher(), verbose);
    } catch (...) {
        unlink(plain.c_str());
        throw;
    }
    unlink(plain.c_str());
}

// Reads a project into g and checks its code, printing each problem as FILE:LINE:COLUMN with a
// count after them; returns how many there are. stop says whether problems stop the build.
size_t LoadAndCheck(const std::string &project, qx::GameData &g, bool stop) {
    qx::ProjectSources sources;
    qx::LoadProject(project, g, {&sources, {}});
    const std::vector<qx::CodeProblem> problems = qx::CheckProjectCode(g, sources);
    for (const qx::CodeProblem &p : problems)
        std::cerr << qx::FormatProblem(p);
    if (!problems.empty())
        std::cerr << problems.size() << (problems.size() == 1 ? " error" : " errors") << " in the code"
                  << (stop ? "\n" : "; the game is written all the same\n");
    return problems.size();
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string project, output, player, unpack_game, unpack_dir;
    bool unpack = false, debug = false, check = false, strict = false, portable = false, verbose = false;
    bool web = false;
    std::string web_outdir;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        auto value = [&](const char *what) -> std::string {
            if (i + 1 >= args.size()) {
                std::cerr << "qxbuild: " << a << " needs " << what << "\n" << Usage;
                std::exit(2);
            }
            return args[++i];
        };
        if (a == "-h" || a == "--help") {
            std::cout << Usage;
            return 0;
        } else if (a == "-o") {
            output = value("an output file");
        } else if (a == "--player") {
            player = value("a path");
        } else if (a == "--debug") {
            debug = true;
        } else if (a == "--portable") {
            portable = true;
        } else if (a == "--web") {
            web = true;
        } else if (a == "--verbose") {
            verbose = true;
        } else if (a == "--check") {
            check = true;
        } else if (a == "--strict") {
            strict = true;
        } else if (a == "--unpack") {
            unpack = true;
            unpack_game = value("a game file");
            unpack_dir = value("a folder");
        } else if (!a.empty() && a[0] == '-') {
            std::cerr << "qxbuild: unknown option " << a << "\n" << Usage;
            return 2;
        } else if (project.empty()) {
            project = a;
        } else if (web && web_outdir.empty()) {
            web_outdir = a;
        } else {
            std::cerr << "qxbuild: more than one project given\n" << Usage;
            return 2;
        }
    }
    try {
        if (unpack) {
            if (!project.empty() || !output.empty()) {
                std::cerr << "qxbuild: --unpack takes only GAME and DIR\n" << Usage;
                return 2;
            }
            qx::UnpackGame(unpack_game, unpack_dir);
            return 0;
        }
        if (web) {
            if (project.empty() || web_outdir.empty() || !output.empty() || portable || check) {
                std::cerr << "qxbuild: --web takes a project or game file and an output folder\n" << Usage;
                return 2;
            }
            std::error_code ec;
            const std::string self =
                std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
            const std::string web_player = qx::FindWebPlayer(self);
            if (IsGameFile(project)) {
                qx::WriteWebGameFromFile(project, web_outdir, web_player);
                return 0;
            }
            qx::GameData g;
            if (LoadAndCheck(project, g, strict) > 0 && strict) return 1;
            qx::WriteWebGame(g, web_outdir, web_player, debug);
            return 0;
        }
        if (project.empty() || output.empty() == !check) {
            std::cerr << Usage;
            return 2;
        }
        if (player.empty()) player = DefaultPlayer();
        if (portable && !check && IsGameFile(project)) {
            qx::MakePortableGame(project, output, player, DefaultLauncher(), verbose);
            return 0;
        }
        qx::GameData g;
        const size_t problems = LoadAndCheck(project, g, check || strict);
        if (check) return problems == 0 ? 0 : 1;
        if (strict && problems > 0) return 1;
        if (portable)
            BuildPortable(g, output, player, debug, verbose);
        else
            qx::WriteGame(g, output, player, debug);
    } catch (const qx::BuildError &e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
