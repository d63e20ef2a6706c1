// Portable games: finding what the player needs (its ELF dependencies, resolved as the loader does),
// leaving out what every desktop has and what the game cannot use, and writing launcher, game data
// and runtime pack into one file.
#include "Build_Portable.h"

#include "Build_Project.h"
#include "Portable_Pack.h"
#include "platform/Platform_Decode.h"
#include "platform/Platform_Media.h"
#include "runner/Runner_Load.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace qx {

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadWhole(const std::string &path, const char *what) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw BuildError(path, what, "cannot read the file");
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

template <typename T> bool At(const std::vector<uint8_t> &b, uint64_t offset, T &out) {
    if (offset > b.size() || sizeof(T) > b.size() - offset) return false;
    std::memcpy(&out, b.data() + offset, sizeof(T));
    return true;
}

// The file offset of a virtual address, through the loadable segments.
bool FileOffset(const std::vector<Elf64_Phdr> &segments, uint64_t address, uint64_t &offset) {
    for (const Elf64_Phdr &p : segments)
        if (p.p_type == PT_LOAD && address >= p.p_vaddr && address - p.p_vaddr < p.p_filesz) {
            offset = p.p_offset + (address - p.p_vaddr);
            return true;
        }
    return false;
}

// The folders the loader searches by itself (the library path and the system's folders).
std::vector<fs::path> LoaderFolders() {
    std::vector<fs::path> dirs;
    void *self = dlopen(nullptr, RTLD_LAZY);
    Dl_serinfo size{};
    if (self && dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
        std::vector<unsigned char> buffer(size.dls_size);
        auto *info = reinterpret_cast<Dl_serinfo *>(buffer.data());
        *info = size;
        if (dlinfo(self, RTLD_DI_SERINFO, info) == 0)
            for (unsigned i = 0; i < info->dls_cnt; ++i)
                dirs.emplace_back(info->dls_serpath[i].dls_name);
    }
    return dirs;
}

// Where the player would find a library: beside it or in ../lib (its run path), else where the
// system's loader finds it: a library this program has loaded, one in the loader's folders, or one the
// loader finds through its cache.
std::string ResolveLibrary(const std::string &soname, const std::vector<fs::path> &first) {
    static const std::vector<fs::path> loader_folders = LoaderFolders();
    std::error_code ec;
    for (const std::vector<fs::path> *dirs : {&first, &loader_folders})
        for (const fs::path &dir : *dirs)
            if (fs::is_regular_file(dir / soname, ec)) return fs::canonical(dir / soname, ec).string();
    void *h = dlopen(soname.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!h) return {};
    std::string path;
    link_map *map = nullptr;
    if (dlinfo(h, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) path = map->l_name;
    dlclose(h);
    return path.empty() ? path : fs::canonical(path, ec).string();
}

// A word of game code appears in the main block (names are case-sensitive; a mention in a comment
// or a string counts too, which only ever keeps more).
bool Mentions(const std::vector<uint8_t> &block, const std::string &word) {
    return std::search(block.begin(), block.end(), word.begin(), word.end()) != block.end();
}

std::string Megabytes(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
    return text;
}

} // namespace

bool IsDesktopLibrary(const std::string &soname) {
    // Exact names, and families by their prefix (ending in '-' or '_' or a letter run that no other
    // library shares).
    static const std::set<std::string> exact = {
        // The C library and its loader.
        "ld-linux-x86-64.so.2", "libc.so.6", "libm.so.6", "libdl.so.2", "libpthread.so.0", "librt.so.1",
        "libresolv.so.2", "libutil.so.1", "libanl.so.1", "libmvec.so.1",
        // The C++ runtime: the graphics driver itself needs it, and an older copy of ours would shadow
        // the one it was built against.
        "libstdc++.so.6", "libgcc_s.so.1",
        // OpenGL and EGL through the vendor-neutral dispatch libraries, and the driver's own.
        "libGL.so.1", "libEGL.so.1", "libGLX.so.0", "libGLdispatch.so.0", "libOpenGL.so.0", "libGLESv2.so.2",
        "libgbm.so.1", "libdrm.so.2",
        // X11 and Wayland clients.
        "libX11.so.6", "libX11-xcb.so.1", "libXau.so.6", "libXdmcp.so.6", "libXext.so.6", "libXrender.so.1",
        "libXcursor.so.1", "libXfixes.so.3", "libXi.so.6", "libXrandr.so.2", "libXss.so.1",
        "libXinerama.so.1", "libXxf86vm.so.1", "libxkbcommon.so.0", "libxkbcommon-x11.so.0",
        "libxshmfence.so.1", "libwayland-client.so.0", "libwayland-cursor.so.0", "libwayland-egl.so.1",
        "libdecor-0.so.0",
        // The sound server's clients.
        "libasound.so.2", "libpulse.so.0", "libpulse-simple.so.0"};
    if (exact.count(soname)) return true;
    // Every XCB extension library.
    return soname.rfind("libxcb", 0) == 0;
}

std::vector<std::string> NeededLibraries(const std::string &path) {
    const std::vector<uint8_t> b = ReadWhole(path, "library");
    Elf64_Ehdr eh{};
    if (!At(b, 0, eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_phentsize != sizeof(Elf64_Phdr))
        throw BuildError(path, "library", "not a 64-bit ELF file");
    std::vector<Elf64_Phdr> segments(eh.e_phnum);
    for (size_t i = 0; i < segments.size(); ++i)
        if (!At(b, eh.e_phoff + i * sizeof(Elf64_Phdr), segments[i]))
            throw BuildError(path, "library", "damaged program headers");
    std::vector<Elf64_Dyn> dynamic;
    for (const Elf64_Phdr &p : segments)
        if (p.p_type == PT_DYNAMIC)
            for (uint64_t off = p.p_offset; off + sizeof(Elf64_Dyn) <= p.p_offset + p.p_filesz;
                 off += sizeof(Elf64_Dyn)) {
                Elf64_Dyn d{};
                if (!At(b, off, d) || d.d_tag == DT_NULL) break;
                dynamic.push_back(d);
            }
    uint64_t strtab = 0;
    for (const Elf64_Dyn &d : dynamic)
        if (d.d_tag == DT_STRTAB && !FileOffset(segments, d.d_un.d_ptr, strtab))
            throw BuildError(path, "library", "damaged dynamic section");
    std::vector<std::string> needed;
    for (const Elf64_Dyn &d : dynamic) {
        if (d.d_tag != DT_NEEDED) continue;
        const uint64_t at = strtab + d.d_un.d_val;
        if (at >= b.size()) throw BuildError(path, "library", "damaged dynamic section");
        const auto *s = reinterpret_cast<const char *>(b.data() + at);
        needed.emplace_back(s, strnlen(s, b.size() - at));
    }
    return needed;
}

RuntimeNeeds WhatTheGameNeeds(const GameData &g, const std::vector<uint8_t> &main_block) {
    RuntimeNeeds needs;
    // Sound files loaded at run time may be of any kind; code made from strings may call anything.
    for (const char *word : {"sound_add", "sound_replace", "execute_string", "execute_file"})
        if (Mentions(main_block, word)) needs.media = needs.sound_font = true;
    if (Mentions(main_block, "show_video")) needs.media = true;
    for (int32_t i = 0; i < g.sounds.Count(); ++i) {
        const CSound *s = g.sounds.Get(i);
        if (!s || !s->has_data || s->data.empty()) continue;
        if (LooksLikeMidi(s->data))
            needs.sound_font = true;
        else if (!OpenDecoderWithoutMedia(std::make_shared<const std::vector<uint8_t>>(s->data)))
            needs.media = true;
    }
    return needs;
}

std::vector<PortableFile> PortableRuntime(const std::string &player, const RuntimeNeeds &needs) {
    std::error_code ec;
    const fs::path player_path = fs::canonical(player, ec);
    if (ec) throw BuildError(player, "player", "cannot find the player program");
    const fs::path dir = player_path.parent_path();
    const std::vector<fs::path> first = {dir, dir.parent_path() / "lib"};

    std::vector<PortableFile> files{{"bin/qxrun", player_path.string(), fs::file_size(player_path, ec)}};
    std::vector<std::string> queue = NeededLibraries(player_path.string());
    if (needs.media) {
        const std::vector<std::string> &media = MediaLibraryNames();
        queue.insert(queue.end(), media.begin(), media.end());
    }
    std::set<std::string> seen;
    for (size_t i = 0; i < queue.size(); ++i) {
        const std::string soname = queue[i];
        if (!seen.insert(soname).second || IsDesktopLibrary(soname)) continue;
        const std::string path = ResolveLibrary(soname, first);
        if (path.empty())
            throw BuildError(player, "player", "cannot find the library " + soname + " it needs");
        files.push_back({"lib/" + soname, path, fs::file_size(path, ec)});
        for (std::string &n : NeededLibraries(path))
            queue.push_back(std::move(n));
    }
    // The engine looks for its sound font in ../share/sounds/sf2 beside itself first.
    const std::string font = SoundFontPath();
    if (needs.sound_font && !font.empty())
        files.push_back(
            {"share/sounds/sf2/" + fs::path(font).filename().string(), font, fs::file_size(font, ec)});
    return files;
}

void MakePortableGame(const std::string &game, const std::string &output, const std::string &player,
                      const std::string &launcher, bool list_files) {
    GameData g;
    std::vector<uint8_t> plain;
    ReadGameFile(game, g, &plain);
    const std::vector<uint8_t> file = ReadWhole(game, "game");
    // The game data run to the end of the file, or to the runtime pack of a game already portable.
    uint64_t data_end = file.size();
    portable::Trailer old;
    if (file.size() >= portable::TrailerSize &&
        portable::DecodeTrailer(file.data() + file.size() - portable::TrailerSize, file.size(),
                                GameDataOffset, old))
        data_end = old.pack_offset;

    std::vector<uint8_t> out = ReadWhole(launcher, "launcher");
    if (out.size() > GameDataOffset)
        throw BuildError(launcher, "launcher", "the launcher is larger than 1,600,000 bytes");
    out.resize(GameDataOffset, 0);
    out.insert(out.end(), file.begin() + std::ptrdiff_t(GameDataOffset),
               file.begin() + std::ptrdiff_t(data_end));

    const RuntimeNeeds needs = WhatTheGameNeeds(g, plain);
    std::vector<uint8_t> pack;
    uint64_t carried = 0;
    for (const PortableFile &f : PortableRuntime(player, needs)) {
        portable::AppendEntry(pack, f.path, f.path.rfind("bin/", 0) == 0 ? 0755 : 0644,
                              ReadWhole(f.source, "library"));
        carried += f.size;
        if (list_files)
            std::printf("  %-40s %10llu  %s\n", f.path.c_str(), (unsigned long long)f.size, f.source.c_str());
    }
    portable::Trailer t;
    t.pack_offset = out.size();
    t.pack_size = pack.size();
    portable::Sha256 sha;
    sha.Update(pack.data(), pack.size());
    sha.Final(t.sha256);
    out.insert(out.end(), pack.begin(), pack.end());
    uint8_t trailer[portable::TrailerSize];
    portable::EncodeTrailer(t, trailer);
    out.insert(out.end(), trailer, trailer + sizeof trailer);
    WriteFileAtomically(output, out);
    std::printf("%s: %s (runtime %s unpacked, %s packed; media libraries %s; sound font %s)\n",
                output.c_str(), Megabytes(out.size()).c_str(), Megabytes(carried).c_str(),
                Megabytes(pack.size()).c_str(), needs.media ? "carried" : "left out",
                !needs.sound_font    ? "left out"
                : SoundFontPath()[0] ? "carried"
                                     : "not found on this machine");
}

} // namespace qx
