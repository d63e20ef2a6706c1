// Exporting a game as a web page: a folder that any static web server can serve, holding
// index.html (the player's page template with the game's title), the player compiled to WebAssembly (qxrun.js, qxrun.wasm), the fonts it draws text
// with and the game file.
#pragma once
#include "runner/Runner_Data.h"

#include <string>

namespace qx {

// The folder of the built web player: $QX_WEB_PLAYER, else web/ beside qxbuild, else the build
// cache of tools/build-web.sh. Empty when none holds qxrun.js and qxrun.wasm.
std::string FindWebPlayer(const std::string &builder_folder);

// Writes the page of a project already read. Throws BuildError when a file cannot be written.
void WriteWebGame(GameData &g, const std::string &outdir, const std::string &web_player, bool debug);

// Writes the page of a built game file, plain or portable: the page carries only its game data.
// Throws BuildError when the file is not a game, or a damaged one, as ReadGameFile finds.
void WriteWebGameFromFile(const std::string &game_file, const std::string &outdir, const std::string &web_player);

// The page: the template with its @TITLE@ marks replaced by the title, HTML-escaped.
std::string WebPageHtml(const std::string &page_template, const std::string &title);

} // namespace qx
