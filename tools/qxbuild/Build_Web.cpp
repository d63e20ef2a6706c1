#include "Build_Web.h"

#include "Build_Project.h"
#include "Portable_Pack.h"
#include "platform/Platform_Text.h"
#include "runner/Runner_Load.h"
#include "runner/Support_Stream.h"
#include "world/Room_Class.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qx {

namespace fs = std::filesystem;

namespace {

// The fonts the page carries: the player finds faces by name among them.
constexpr const char *FontFolder = "/usr/share/fonts/truetype/liberation/";
constexpr const char *FontFamilies[] = {"Sans", "Serif", "Mono"};
constexpr const char *FontStyles[] = {"Regular", "Bold", "Italic", "BoldItalic"};

bool HasPlayer(const fs::path &dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / "qxrun.js", ec) && fs::is_regular_file(dir / "qxrun.wasm", ec) &&
           fs::is_regular_file(dir / "index.html", ec);
}

std::string ReadText(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw BuildError(path.string(), "web player", "cannot read the page template");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteBytes(const fs::path &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw BuildError(path.string(), "output", "cannot write the file");
}

void Copy(const fs::path &from, const fs::path &to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) throw BuildError(to.string(), "output", "cannot copy " + from.string() + ": " + ec.message());
}

std::string HtmlEscape(const std::string &text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The caption of the first room the game shows, else of its information window.
std::string GameTitle(const GameData &g) {
    for (int32_t id : g.room_order)
        if (const CRoom *r = g.rooms.Get(id)) {
            if (!r->caption.empty()) return Cp1252ToUtf8(r->caption);
            break;
        }
    return Cp1252ToUtf8(g.game_info.caption);
}

// Everything but the game file: the player, its page and the fonts.
void WritePage(const std::string &outdir, const std::string &web_player, const std::string &title) {
    const fs::path out(outdir), player(web_player);
    if (web_player.empty() || !HasPlayer(player))
        throw BuildError(web_player.empty() ? "qxrun.wasm" : web_player, "web player",
                         "no web player found: build it with tools/build-web.sh or set QX_WEB_PLAYER");
    std::error_code ec;
    fs::create_directories(out / "fonts", ec);
    if (ec) throw BuildError(outdir, "output", "cannot make the folder: " + ec.message());
    Copy(player / "qxrun.js", out / "qxrun.js");
    Copy(player / "qxrun.wasm", out / "qxrun.wasm");
    for (const char *family : FontFamilies)
        for (const char *style : FontStyles) {
            const std::string name = std::string("Liberation") + family + "-" + style + ".ttf";
            if (fs::is_regular_file(fs::path(FontFolder) / name, ec)) Copy(fs::path(FontFolder) / name, out / "fonts" / name);
        }
    std::ofstream page(out / "index.html", std::ios::binary | std::ios::trunc);
    page << WebPageHtml(ReadText(player / "index.html"), title);
    if (!page) throw BuildError((out / "index.html").string(), "output", "cannot write the page");
}

} // namespace

std::string FindWebPlayer(const std::string &builder_folder) {
    if (const char *env = std::getenv("QX_WEB_PLAYER"); env && *env) return env;
    std::vector<fs::path> candidates = {fs::path(builder_folder) / "web",
                                        fs::path(builder_folder).parent_path() / "share/quillex/web"};
    for (const fs::path &c : candidates)
        if (HasPlayer(c)) return c.string();
    return {};
}

std::string WebPageHtml(const std::string &page_template, const std::string &title) {
    std::string page = page_template;
    const std::string mark = "@TITLE@", text = HtmlEscape(title);
    for (size_t at = page.find(mark); at != std::string::npos; at = page.find(mark, at + text.size()))
        page.replace(at, mark.size(), text);
    return page;
}

void WriteWebGame(GameData &g, const std::string &outdir, const std::string &web_player, bool debug) {
    if (debug) g.DebugEnabled = true;
    CStream main, out;
    WriteMainBlock(g, main);
    // The page needs no native player in front of the data: its place stays zero, which compresses
    // to nothing on the way to the browser.
    WriteContainer(g, {}, main.Bytes(), out);
    WritePage(outdir, web_player, GameTitle(g));
    WriteBytes(fs::path(outdir) / "game.qxg", out.Bytes());
}

void WriteWebGameFromFile(const std::string &game_file, const std::string &outdir, const std::string &web_player) {
    // Read as the player reads it: a file that is not a game, or a damaged one, stops here.
    GameData g;
    ReadGameFile(game_file, g);
    std::ifstream in(game_file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && !in) throw BuildError(game_file, "game", "cannot read the game file");
    if (bytes.size() <= GameDataOffset) throw BuildError(game_file, "game", "not a game file");
    // A portable game carries the desktop player's runtime after the game data: the page needs none
    // of it.
    portable::Trailer pack;
    if (bytes.size() >= portable::TrailerSize &&
        portable::DecodeTrailer(bytes.data() + bytes.size() - portable::TrailerSize, bytes.size(), GameDataOffset,
                                pack))
        bytes.resize(size_t(pack.pack_offset));
    std::fill(bytes.begin(), bytes.begin() + std::ptrdiff_t(GameDataOffset), uint8_t(0));
    WritePage(outdir, web_player, GameTitle(g));
    WriteBytes(fs::path(outdir) / "game.qxg", bytes);
}

} // namespace qx
