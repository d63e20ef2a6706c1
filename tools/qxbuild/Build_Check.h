// Checked builds: every text of a project that the player compiles, compiled by the player's own
// compiler in the context the player gives it, each failure placed in the project's files.
#pragma once
#include "Build_Sources.h"
#include "runner/Runner_Data.h"

#include <string>
#include <vector>

namespace qx {

struct CodeProblem {
    FilePosition position; // file empty when the text's place is not known
    std::string message;   // the compiler's message
    std::string where;     // where the player reports it
};

// Compiles the constants, time lines, scripts, objects' actions, room and instance creation codes
// and library initialization code of g with the resource names, scripts and constants of g, and
// returns each failure. The player's global game is g's for the time of the check and is put back.
std::vector<CodeProblem> CheckProjectCode(GameData &g, const ProjectSources &sources);

// "FILE:LINE:COLUMN: error: MESSAGE", then a line saying where the player reports it.
std::string FormatProblem(const CodeProblem &problem);

} // namespace qx
