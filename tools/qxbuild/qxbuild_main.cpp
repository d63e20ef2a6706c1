// qxbuild: builds a game file from a project, or unpacks a game file into a project.
#include "Build_Check.h"
#include "Build_Project.h"

#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

const char *Usage = "usage: qxbuild PROJECT -o OUTPUT [--player PATH] [--debug] [--strict]\n"
                    "       qxbuild --check PROJECT\n"
                    "       qxbuild --unpack GAME DIR\n"
                    "PROJECT is a folder holding game.json, or a single .qxs code file.\n"
                    "Every piece of code is compiled and each error printed as FILE:LINE:COLUMN.\n"
                    "--check only checks the project and writes nothing (exit status 1 on errors).\n"
                    "--strict writes no game when its code has errors.\n"
                    "--debug builds the game to run with the debug window.\n";

// The player beside this program.
std::string DefaultPlayer() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (ec ? std::filesystem::path("qxrun") : self.parent_path() / "qxrun").string();
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string project, output, player, unpack_game, unpack_dir;
    bool unpack = false, debug = false, check = false, strict = false;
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
        if (project.empty() || output.empty() == !check) {
            std::cerr << Usage;
            return 2;
        }
        qx::GameData g;
        qx::ProjectSources sources;
        qx::LoadProject(project, g, {&sources, {}});
        const std::vector<qx::CodeProblem> problems = qx::CheckProjectCode(g, sources);
        for (const qx::CodeProblem &p : problems)
            std::cerr << qx::FormatProblem(p);
        if (!problems.empty())
            std::cerr << problems.size() << (problems.size() == 1 ? " error" : " errors") << " in the code"
                      << (check || strict ? "\n" : "; the game is written all the same\n");
        if (check) return problems.empty() ? 0 : 1;
        if (strict && !problems.empty()) return 1;
        qx::WriteGame(g, output, player.empty() ? DefaultPlayer() : player, debug);
    } catch (const qx::BuildError &e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
