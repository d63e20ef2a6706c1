// The TextMate grammar of .qxs code, with the built-in names taken from the registry.
#pragma once
#include <string>

namespace qx {

// editors/vscode/syntaxes/qxs.tmLanguage.json.
std::string QxsGrammar();

} // namespace qx
