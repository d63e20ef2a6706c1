// Portable games: a game file that carries the player and every library it needs that a desktop does
// not always have, behind a launcher that needs only the C library.
#pragma once
#include "runner/Runner_Data.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// A library a desktop Linux always provides (the C library, the C++ runtime its graphics driver needs,
// the OpenGL/EGL driver, the X11 and Wayland client libraries, the sound server's client), by soname.
bool IsDesktopLibrary(const std::string &soname);

// The sonames an ELF file needs (DT_NEEDED), in order. Throws BuildError when it is not a 64-bit ELF.
std::vector<std::string> NeededLibraries(const std::string &path);

// What of the optional parts a game can reach. media: the FFmpeg libraries (its code names a video
// or a sound loaded at run time, or builds code from strings, or one of its sounds is neither MIDI nor
// readable without FFmpeg). sound_font: the General MIDI sound font (a MIDI sound, or sounds loaded at
// run time). main_block is the plain (unscrambled) main block.
struct RuntimeNeeds {
    bool media = false;
    bool sound_font = false;
};
RuntimeNeeds WhatTheGameNeeds(const GameData &g, const std::vector<uint8_t> &main_block);

struct PortableFile {
    std::string path; // inside the pack: "bin/qxrun", "lib/SONAME"
    std::string source;
    uint64_t size = 0;
};

// What travels with the game: the player and the closure of the libraries it needs, found the way the
// player would find them, less the desktop's; the media libraries and the sound font (when this
// machine has one) only when needed.
std::vector<PortableFile> PortableRuntime(const std::string &player, const RuntimeNeeds &needs);

// Writes a portable game from a built game file (plain or portable): the launcher padded to
// 1,600,000 bytes, the game data, the runtime pack and its trailer. Prints a line with the sizes and,
// with list_files, every file carried. Throws BuildError; on failure no output is left.
void MakePortableGame(const std::string &game, const std::string &output, const std::string &player,
                      const std::string &launcher, bool list_files);

} // namespace qx
