// The language server driven over a pipe by a scripted client, and once by Neovim's LSP client.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace qx {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A project directory that lives as long as the object. Declare it before the LsClient that works
// in it: destruction runs in reverse order, so the server is gone before its files are removed.
struct TempProject {
    fs::path path;
    TempProject() {
        std::string pattern = (fs::temp_directory_path() / "qxls_test_XXXXXX").string();
        // mkdtemp writes the chosen name over the six X's, which is why it gets the string's own
        // writable buffer.
        path = mkdtemp(pattern.data());
    }
    ~TempProject() { fs::remove_all(path); }
    void Write(const std::string &rel, const std::string &text) const {
        // An ofstream makes no directories, so "code/move.qxs" needs "code" first.
        fs::create_directories((path / rel).parent_path());
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete when Write returns.
        std::ofstream(path / rel, std::ios::binary) << text;
    }
    // The path goes in without percent-encoding, so it must hold no characters that need it.
    // Uri("") ends in a slash, since path / "" adds one; the references check below relies on that
    // to cut the prefix off.
    std::string Uri(const std::string &rel) const { return "file://" + (path / rel).string(); }
};

// qxls as a child process with its standard input and output on pipes.
class LsClient {
public:
    LsClient() {
        int to[2], from[2];
        EXPECT_EQ(pipe(to), 0);
        EXPECT_EQ(pipe(from), 0);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(to[0], 0);
            dup2(from[1], 1);
            // The child must not keep the writing end of its own input: it would then never see
            // the end of input after the parent closes in_.
            close(to[1]);
            close(from[0]);
            execl(QX_QXLS, QX_QXLS, "--stdio", static_cast<char *>(nullptr));
            // Reached only when execl fails. _exit leaves the forked copy of the test process
            // without running its exit handlers or flushing its buffers a second time.
            _exit(127);
        }
        // The parent drops the child's ends. With from[1] still open here, a read from out_ would
        // never report the end of the server's output.
        close(to[0]);
        close(from[1]);
        in_ = to[1];
        out_ = from[0];
        // Writing to a server that has died then fails with an error that Raw reports, instead of
        // killing the test process. It is set after the fork because an ignored signal stays
        // ignored across exec.
        signal(SIGPIPE, SIG_IGN);
    }
    // Also runs when a failed ASSERT leaves the test early, so a server that is still running is
    // killed and reaped here. After Wait, in_ is -1 and waited_ is set: the descriptor is not
    // closed twice, and no signal goes to a process number that may belong to another process by
    // then.
    ~LsClient() {
        if (in_ >= 0) close(in_);
        close(out_);
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Sends bytes without framing or checking them, which lets a test send broken messages. A
    // failed ASSERT returns from Raw only; the caller goes on.
    void Raw(const std::string &bytes) {
        ASSERT_EQ(write(in_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    void Send(const Json &msg) {
        // The header counts bytes, and dump gives UTF-8, so size() is the right length. dump
        // throws on invalid UTF-8, so text of that kind has to go through Raw.
        const std::string body = msg.dump();
        Raw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    }
    // Ids count up from 1. The returned id is what Reply waits for.
    int Request(const std::string &method, const Json &params) {
        Send({{"jsonrpc", "2.0"}, {"id", ++id_}, {"method", method}, {"params", params}});
        return id_;
    }
    // Without an id the message is a notification, and the server sends no reply to wait for.
    void Notify(const std::string &method, const Json &params) {
        Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
    }
    // The next message from the server (null after 20 s of silence or at the end of its output).
    Json Next() {
        for (;;) {
            // A read may bring half a message or several at once, so complete messages are first
            // looked for in buffer_, and the pipe is read only when none is there.
            size_t end = buffer_.find("\r\n\r\n");
            if (end != std::string::npos) {
                // Takes the number after the first colon, so Content-Length has to be the first
                // header. The substring runs on into the body, but stoul skips the space and stops
                // at the carriage return.
                const size_t length = std::stoul(buffer_.substr(buffer_.find(':') + 1, end));
                // For "Content-Length: 52" the blank line is found at 18, the body starts at 22,
                // and the message is complete once 74 bytes are in.
                if (buffer_.size() >= end + 4 + length) {
                    Json j = Json::parse(buffer_.substr(end + 4, length));
                    // Only this message is removed; bytes of the next one stay for the next call.
                    buffer_.erase(0, end + 4 + length);
                    return j;
                }
            }
            pollfd p{out_, POLLIN, 0};
            // The 20 seconds count anew for each wait, not for the whole message. A poll error
            // ends in null just as silence does.
            if (poll(&p, 1, 20000) <= 0) return nullptr;
            char chunk[65536];
            ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) return nullptr;
            buffer_.append(chunk, size_t(n));
        }
    }
    // The reply to request id; notifications met on the way are kept.
    Json Reply(const Json &id) {
        for (;;) {
            Json m = Next();
            // Null goes back to the caller, whose checks then fail instead of the test hanging.
            if (m.is_null()) return m;
            // contains has to come first: operator[] on an object without "id" would insert a null
            // one, and a notification would then match Reply(nullptr), the form used for errors
            // whose request id could not be read.
            if (m.contains("id") && m["id"] == id) return m;
            notes_.push_back(m);
        }
    }
    // The first diagnostics published for uri (for the document's version, when given).
    Json Diagnostics(const std::string &uri, int version = -1) {
        for (;;) {
            // Messages kept by earlier calls are searched first, since the server may publish
            // while a reply is awaited. Each new message joins notes_ and the search starts again.
            // A publication without a version counts as -1, which no requested version equals.
            for (size_t i = 0; i < notes_.size(); ++i)
                if (notes_[i].value("method", "") == "textDocument/publishDiagnostics" &&
                    notes_[i]["params"]["uri"] == uri &&
                    (version < 0 || notes_[i]["params"].value("version", -1) == version)) {
                    // Copied before the erase destroys the message. Removing it means a second
                    // call for the same file gets a later publication, not this one again.
                    Json d = notes_[i]["params"]["diagnostics"];
                    notes_.erase(notes_.begin() + std::ptrdiff_t(i));
                    return d;
                }
            Json m = Next();
            if (m.is_null()) return m;
            notes_.push_back(m);
        }
    }
    // Closes the server's input, then waits without a time limit for it to end. The result is the
    // exit code, or -1 if a signal ended it; 127 means that the server could not be started.
    // Nothing can be sent afterwards.
    int Wait() {
        close(in_);
        in_ = -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, id_ = 0;
    bool waited_ = false;
    // Bytes read from the server and not yet consumed; may end in the middle of a message.
    std::string buffer_;
    // Messages that Reply or Diagnostics passed over, in order of arrival, until Diagnostics takes
    // them out.
    std::vector<Json> notes_;
};

// Lines and characters count from 0, as in the protocol.
Json Position(int line, int character) {
    return {{"line", line}, {"character", character}};
}

const char *GameJson = R"({
  "sprites": [{"name": "spr_ball"}],
  "scripts": [{"name": "scr_move", "file": "code/move.qxs"}],
  "objects": [{"name": "obj_ball", "sprite": "spr_ball",
    "events": {"step": [{"code": "scr_move(spr_ball);\ny = draw_sprit(0);"}]}}],
  "rooms": [{"name": "rm"}]
}
)";

TEST(LanguageServer, ScriptedSession) {
    TempProject p;
    p.Write("game.json", GameJson);
    const std::string move = "var spd;\nspd = argument0 +;\ndraw_sprite(spr_ball, 0, x, y);\n";
    p.Write("code/move.qxs", move);
    // Compared at the end of the session, to show that edits sent to the server never reach the
    // file.
    const auto before = fs::last_write_time(p.path / "code/move.qxs");
    LsClient ls;

    Json init = ls.Reply(ls.Request(
        "initialize", {{"processId", nullptr}, {"rootUri", p.Uri("")}, {"capabilities", Json::object()}}));
    ASSERT_TRUE(init.contains("result")) << init.dump();
    EXPECT_TRUE(init["result"]["capabilities"]["hoverProvider"].get<bool>());
    ls.Notify("initialized", Json::object());

    // Open: the code file's error and the inline code's error in game.json, at their places.
    const std::string move_uri = p.Uri("code/move.qxs"), json_uri = p.Uri("game.json");
    ls.Notify("textDocument/didOpen",
              {{"textDocument", {{"uri", move_uri}, {"languageId", "qxs"}, {"version", 1}, {"text", move}}}});
    Json d = ls.Diagnostics(move_uri, 1);
    ASSERT_EQ(d.size(), 1u) << d.dump();
    EXPECT_EQ(d[0]["range"]["start"], Position(1, 17));
    EXPECT_NE(d[0]["message"].get<std::string>().find("in script scr_move"), std::string::npos);
    // game.json has not been opened, so its messages come from the copy on disk and no version is
    // asked for.
    d = ls.Diagnostics(json_uri);
    ASSERT_EQ(d.size(), 1u) << d.dump();
    EXPECT_EQ(d[0]["range"]["start"], Position(4, 59));
    // The end is exclusive: draw_sprit has ten letters, columns 59 to 68.
    EXPECT_EQ(d[0]["range"]["end"], Position(4, 69));
    // The first 38 characters are exactly this text; what the server adds after the name is not
    // checked here.
    EXPECT_EQ(d[0]["message"].get<std::string>().substr(0, 38), "Unknown function or script: draw_sprit");

    // Change: the fix clears the file's messages; the project on disk is left as it was.
    const std::string fixed =
        "var spd;\nspd = argument0 + 1;\ndraw_sprite_ext(spr_ball, 0, x, y, 1, 1, 0, c_white, 1);\n";
    // A change without a range replaces the whole document.
    ls.Notify("textDocument/didChange", {{"textDocument", {{"uri", move_uri}, {"version", 2}}},
                                         {"contentChanges", Json::array({{{"text", fixed}}})}});
    d = ls.Diagnostics(move_uri, 2);
    // is_array matters: after a timeout d is null, and empty() is true for null as well.
    EXPECT_TRUE(d.is_array() && d.empty()) << d.dump();

    Json c = ls.Reply(ls.Request("textDocument/completion",
                                 {{"textDocument", {{"uri", move_uri}}}, {"position", Position(2, 13)}}));
    bool offered = false;
    for (const Json &item : c["result"]["items"])
        if (item["label"] == "draw_sprite_ext") {
            offered = true;
            EXPECT_EQ(item["detail"],
                      "draw_sprite_ext(sprite, subimg, x, y, xscale, yscale, rot, color, alpha)");
        }
    EXPECT_TRUE(offered) << c.dump();
    // Locals declared with var, resources and scripts by their prefixes.
    auto labels = [&](int line, int character) {
        Json r = ls.Reply(ls.Request("textDocument/completion", {{"textDocument", {{"uri", move_uri}}},
                                                                 {"position", Position(line, character)}}));
        std::vector<std::string> out;
        for (const Json &item : r["result"]["items"])
            out.push_back(item["label"]);
        return out;
    };
    // Each line ends in an unfinished name, with the cursor right behind it: "sp" at 2, "spr_b"
    // and "scr_m" at 5. Completion has to work on text that is still being typed.
    ls.Notify("textDocument/didChange",
              {{"textDocument", {{"uri", move_uri}, {"version", 3}}},
               {"contentChanges", Json::array({{{"text", "var spd;\nsp\nspr_b\nscr_m"}}})}});
    auto has = [](const std::vector<std::string> &v, const std::string &s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    EXPECT_TRUE(has(labels(1, 2), "spd"));
    EXPECT_TRUE(has(labels(2, 5), "spr_ball"));
    EXPECT_TRUE(has(labels(3, 5), "scr_move"));

    // Column 62 lies inside draw_sprit, which starts at 59.
    Json h = ls.Reply(ls.Request("textDocument/hover",
                                 {{"textDocument", {{"uri", json_uri}}}, {"position", Position(4, 62)}}));
    EXPECT_TRUE(h["result"].is_null()) << "an unknown name has no hover";
    // Column 37 lies inside scr_move, columns 34 to 41. It is the only script, hence number 0.
    h = ls.Reply(ls.Request("textDocument/hover",
                            {{"textDocument", {{"uri", json_uri}}}, {"position", Position(4, 37)}}));
    EXPECT_NE(h["result"]["contents"]["value"].get<std::string>().find("script number 0"), std::string::npos)
        << h.dump();

    Json s = ls.Reply(ls.Request("textDocument/signatureHelp",
                                 {{"textDocument", {{"uri", json_uri}}}, {"position", Position(1, 0)}}));
    EXPECT_TRUE(s["result"].is_null());

    // Definition: a script's name in inline code leads to its file; a sprite's to its entry.
    Json def = ls.Reply(ls.Request("textDocument/definition",
                                   {{"textDocument", {{"uri", json_uri}}}, {"position", Position(4, 36)}}));
    EXPECT_EQ(def["result"]["uri"], move_uri) << def.dump();
    def = ls.Reply(ls.Request("textDocument/definition",
                              {{"textDocument", {{"uri", json_uri}}}, {"position", Position(4, 46)}}));
    EXPECT_EQ(def["result"]["uri"], json_uri);
    EXPECT_EQ(def["result"]["range"]["start"], Position(1, 23));

    Json refs =
        ls.Reply(ls.Request("textDocument/references", {{"textDocument", {{"uri", json_uri}}},
                                                        {"position", Position(1, 26)},
                                                        {"context", {{"includeDeclaration", true}}}}));
    std::vector<std::string> where;
    // Shortens each location to file:line:column. Uri("") includes the slash, so its length cuts
    // off just the directory.
    for (const Json &l : refs["result"])
        where.push_back(l["uri"].get<std::string>().substr(p.Uri("").size()) + ":" +
                        std::to_string(l["range"]["start"]["line"].get<int>()) + ":" +
                        std::to_string(l["range"]["start"]["character"].get<int>()));
    // Sorted because the order of the reply is not part of the check. The declaration is reported
    // from its opening quote at column 23, the two uses from their first letter at 46 and 43.
    std::sort(where.begin(), where.end());
    EXPECT_EQ(where, (std::vector<std::string>{"game.json:1:23", "game.json:3:46", "game.json:4:43"}))
        << refs.dump();

    Json sym = ls.Reply(ls.Request("textDocument/documentSymbol", {{"textDocument", {{"uri", json_uri}}}}));
    // One symbol for each resource in GameJson: the sprite, the script, the object and the room.
    EXPECT_EQ(sym["result"].size(), 4u) << sym.dump();

    // Bad input is answered with the protocol's errors and the server goes on.
    ls.Raw("Content-Length: 5\r\n\r\nhello");
    EXPECT_EQ(ls.Reply(nullptr)["error"]["code"], -32700);
    // Valid JSON with neither id nor method. An error with a null id for this message would be met
    // first by the next Reply(nullptr), whose code would then not match.
    ls.Raw("Content-Length: 17\r\n\r\n{\"jsonrpc\":\"2.0\"}");
    // The length is right, but the bytes FF and FE are not valid UTF-8. The whole message counts
    // as unparsable, so the answer has a null id and not 9.
    ls.Raw("Content-Length: 20\r\n\r\n{\"id\":9,\"text\":\"\xff\xfe\"}");
    EXPECT_EQ(ls.Reply(nullptr)["error"]["code"], -32700);
    // The number is larger than 64 bits can hold. The server has to answer at once instead of
    // waiting for such a body, and then read the next header from the right place.
    ls.Raw("Content-Length: 99999999999999999999\r\n\r\n");
    EXPECT_EQ(ls.Reply(nullptr)["error"]["code"], -32700);
    Json unknown = ls.Reply(ls.Request("textDocument/colorPresentation", Json::object()));
    EXPECT_EQ(unknown["error"]["code"], -32601);
    // textDocument must be an object; a number in its place gives "invalid params".
    Json bad = ls.Reply(ls.Request("textDocument/hover", {{"textDocument", 5}}));
    EXPECT_EQ(bad["error"]["code"], -32602);
    // A position outside the text, even one no integer can hold, is still a request of the right
    // shape: the reply has a result and not an error.
    bad = ls.Reply(ls.Request("textDocument/hover", {{"textDocument", {{"uri", move_uri}}},
                                                     {"position", {{"line", -3}, {"character", 1e300}}}}));
    EXPECT_TRUE(bad.contains("result")) << bad.dump();
    // JSON-RPC allows strings, numbers and null as ids. With an object as id the request is
    // invalid, its answer has a null id, and the session goes on instead of shutting down.
    ls.Send({{"jsonrpc", "2.0"}, {"id", {{"deep", Json::array({Json::array()})}}}, {"method", "shutdown"}});
    EXPECT_EQ(ls.Reply(nullptr)["error"]["code"], -32600);
    // Text that is not Windows-1252, and a game.json that does not parse, become messages.
    ls.Notify("textDocument/didChange",
              {{"textDocument", {{"uri", move_uri}, {"version", 4}}},
               {"contentChanges", Json::array({{{"text", "x = \"\xF0\x9F\x98\x80\";\n"}}})}});
    // Asking for version 4 passes over anything published for the unfinished text of version 3.
    d = ls.Diagnostics(move_uri, 4);
    ASSERT_EQ(d.size(), 1u) << d.dump();
    EXPECT_NE(d[0]["message"].get<std::string>().find("U+1F600"), std::string::npos);
    ls.Notify("textDocument/didOpen", {{"textDocument",
                                        {{"uri", json_uri},
                                         {"languageId", "json"},
                                         {"version", 1},
                                         {"text", "{\"rooms\": [\n  {\"name\": }]}"}}}});
    d = ls.Diagnostics(json_uri, 1);
    ASSERT_EQ(d.size(), 1u) << d.dump();
    EXPECT_EQ(d[0]["range"]["start"]["line"], 1);
    EXPECT_NE(d[0]["message"].get<std::string>().find("bad JSON"), std::string::npos);

    // The protocol wants shutdown answered before exit is sent; only then does the server end with
    // code 0.
    Json down = ls.Reply(ls.Request("shutdown", nullptr));
    EXPECT_TRUE(down.contains("result"));
    ls.Notify("exit", nullptr);
    EXPECT_EQ(ls.Wait(), 0);
    EXPECT_EQ(fs::last_write_time(p.path / "code/move.qxs"), before);
    // Three entries, with the directory counted: game.json, code and code/move.qxs. The server has
    // left no file of its own.
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(p.path), fs::recursive_directory_iterator()), 3);
}

TEST(LanguageServer, NeovimClientReadsDiagnosticsAndCompletion) {
    if (std::system("nvim --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "Neovim (nvim) is not installed";
    TempProject p;
    p.Write("game.json", GameJson);
    p.Write("code/move.qxs", "x = 1;\ny = draw_sprit(0);\ndraw_sprite_e\n");
    // The script waits up to 20 seconds for diagnostics, writes them to QX_OUT, then asks for
    // completion behind "draw_sprite_e" and writes the detail of the one label of interest. Its
    // result is judged from that file, as Neovim's own output is thrown away.
    p.Write("client.lua", R"(
local root, out = os.getenv('QX_PROJECT'), io.open(os.getenv('QX_OUT'), 'w')
vim.cmd('edit ' .. root .. '/code/move.qxs')
local buf = vim.api.nvim_get_current_buf()
local id = vim.lsp.start_client({name = 'qxls', cmd = {os.getenv('QX_QXLS')}, root_dir = root})
vim.lsp.buf_attach_client(buf, id)
vim.wait(20000, function() return #vim.diagnostic.get(buf) > 0 end, 50)
for _, d in ipairs(vim.diagnostic.get(buf)) do
  out:write(string.format('diagnostic %d:%d %s\n', d.lnum, d.col, d.message))
end
local params = {textDocument = {uri = vim.uri_from_bufnr(buf)}, position = {line = 2, character = 13}}
for _, r in pairs(vim.lsp.buf_request_sync(buf, 'textDocument/completion', params, 20000) or {}) do
  for _, item in ipairs((r.result or {}).items or {}) do
    if item.label == 'draw_sprite_ext' then out:write('completion ' .. item.detail .. '\n') end
  end
end
out:close()
vim.lsp.stop_client(id)
vim.cmd('qa!')
)");
    const std::string out = (p.path / "out.txt").string();
    // HOME points into the project, and --clean with -u NONE skips the user's setup, so a personal
    // Neovim configuration cannot change the result. timeout ends a hanging editor with a nonzero
    // status, which the ASSERT below catches.
    const std::string cmd =
        "cd '" + p.path.string() + "' && HOME='" + p.path.string() + "' QX_PROJECT='" + p.path.string() +
        "' QX_OUT='" + out + "' QX_QXLS='" + QX_QXLS +
        "' timeout 60 nvim --headless --clean -u NONE -c 'luafile client.lua' > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream f(out);
    const std::string got((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Compares the complete output, so an extra diagnostic fails the test just as a missing one
    // does.
    EXPECT_EQ(got, "diagnostic 1:4 Unknown function or script: draw_sprit (in script scr_move)\n"
                   "completion draw_sprite_ext(sprite, subimg, x, y, xscale, yscale, rot, color, alpha)\n");
}

} // namespace
} // namespace qx
