// File names from game code to host paths: "\" and "/" both separate, and a name that does not
// exist as written is looked up without regard to letter case, one path part at a time, as games
// written for a case-blind file system expect.
#pragma once
#include <string>
#include <string_view>

namespace qx {

// The host path for a game's file name. Each part that exists as written is kept; a missing part
// is replaced by the one entry of its folder that matches it without regard to case (the first in
// name order when several do); from the first part found neither way the rest stays as written,
// so that a new file is made under the name the game gave.
std::string GamePathToHost(std::string_view name);

// Folds Windows-1252 and UTF-8 Latin letters to lower case, as names are compared.
std::string FoldFileName(std::string_view name);

} // namespace qx
