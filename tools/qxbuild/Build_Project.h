// The builder: a project folder (or a lone code file) into GameData, and GameData back into a project.
#pragma once
#include "Build_Sources.h"
#include "runner/Runner_Data.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qx {

// A fault in a project: the file it was found in, the field (a path such as
// "objects[obj_ball].events.create[0].code") and what is wrong. what() gives "FILE: FIELD: message".
class BuildError : public std::runtime_error {
public:
    BuildError(std::string file, std::string field, std::string message);
    std::string file, field, message;
};

struct LoadOptions {
    // Filled with where every text the player compiles was written.
    ProjectSources *sources = nullptr;
    // Reads a file of the project in place of the file system (an editor's unsaved text, say).
    std::function<bool(const std::string &path, std::vector<uint8_t> &bytes)> read_file;
};

// Reads a project (a folder holding game.json, or a single .qxs file) into g. Throws BuildError.
void LoadProject(const std::string &path, GameData &g, const LoadOptions &options = {});

// Reads the project and writes the game file: the player's bytes followed by the game data. The file
// is written under a temporary name in the output's folder, made executable and renamed; on any
// failure no output file is left. With debug the game shows the debug window whatever the project
// says. Throws BuildError.
void BuildGame(const std::string &project, const std::string &output, const std::string &player,
               bool debug = false);

// Writes a finished game file under a temporary name in the output's folder, makes it executable and
// renames it; on any failure no output file is left. Throws BuildError.
void WriteFileAtomically(const std::string &output, const std::vector<uint8_t> &bytes);

// Writes the game file of a project already read, as BuildGame does.
void WriteGame(GameData &g, const std::string &output, const std::string &player, bool debug = false);

// Reads a game file into g (action function names stay unresolved); with plain_main_block, also the
// main block as read, unscrambled. Throws BuildError.
void ReadGameFile(const std::string &path, GameData &g, std::vector<uint8_t> *plain_main_block = nullptr);

// Writes g as a project into dir (created when missing; it must not hold a game.json yet).
// Throws BuildError.
void WriteProject(const GameData &g, const std::string &dir);

// ReadGameFile followed by WriteProject.
void UnpackGame(const std::string &game, const std::string &dir);

} // namespace qx
