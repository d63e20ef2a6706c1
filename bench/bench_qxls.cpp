// The language server on a project of about 1 MB of code: the time of each kind of request on an
// unchanged project, and of the first request after an edit (which reloads and checks the project).
#include "Ls_Server.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

std::string Uri(const fs::path &p) {
    return "file://" + p.string();
}

// A script body of about 1 KB that calls built-ins, other scripts and uses var locals.
std::string ScriptText(int n) {
    std::string s = "// script " + std::to_string(n) + "\nvar i, total, name;\ntotal = 0;\n";
    for (int k = 0; k < 12; ++k)
        s += "for (i = 0; i < 10; i += 1) { total += point_distance(x, y, i * " + std::to_string(k) +
             ", argument0); }\n";
    s += "name = string(total) + \"-\" + string_copy(\"abcdef\", 1, 3);\n";
    if (n > 0) s += "total += scr_" + std::to_string(n - 1) + "(total);\n";
    s += "draw_sprite_ext(spr_0, 0, x, y, 1, 1, 0, c_white, 1);\nreturn total;\n";
    return s;
}

double Millis(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main() {
    // The process id in the name keeps runs at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("bench_qxls_" + std::to_string(getpid()));
    fs::create_directories(dir / "code");
    // 600 scripts in code files and 400 objects with inline code: about 1 MB of code in all.
    Json g;
    // Json::array is spelled out because nested braces alone can be taken for an object instead of
    // a list.
    g["sprites"] = Json::array({{{"name", "spr_0"}}});
    size_t code_bytes = 0;
    for (int n = 0; n < 600; ++n) {
        const std::string text = ScriptText(n);
        code_bytes += text.size();
        // The temporary stream is closed at the end of the statement, so the file is complete on
        // disk before the server reads it.
        std::ofstream(dir / "code" / ("scr_" + std::to_string(n) + ".qxs")) << text;
        // The first push_back turns the still null entry into an array.
        g["scripts"].push_back(
            {{"name", "scr_" + std::to_string(n)}, {"file", "code/scr_" + std::to_string(n) + ".qxs"}});
    }
    for (int n = 0; n < 400; ++n) {
        // Object n gets the text of script n + 1 and so calls scr_n; with n up to 399, each of
        // those scripts exists among the 600.
        const std::string text = ScriptText(n + 1);
        code_bytes += text.size();
        g["objects"].push_back({{"name", "obj_" + std::to_string(n)},
                                {"sprite", "spr_0"},
                                {"events", {{"step", Json::array({{{"code", text}}})}}}});
    }
    g["rooms"] = Json::array({{{"name", "rm"}}});
    std::ofstream(dir / "game.json") << g.dump(1);
    std::printf("project: %zu bytes of code in 600 files and 400 inline pieces\n", code_bytes);

    int fds[2] = {-1, -1};
    // The transport needs two descriptors, but the requests here go straight to Handle and the
    // replies are its return value, so the timings leave out sending them through a pipe.
    if (pipe(fds) != 0) return 1;
    qx::LsTransport transport(fds[0], fds[1]);
    qx::LsServer server(transport);
    int id = 0;
    // Gives each request a fresh id, as JSON-RPC replies are matched by id. Building and dumping
    // the message is part of the time measured around it.
    auto request = [&](const std::string &method, const Json &params) {
        return server.Handle(
            Json{{"jsonrpc", "2.0"}, {"id", ++id}, {"method", method}, {"params", params}}.dump());
    };
    // The protocol wants initialize before any other request; rootUri tells the server where the
    // project lies.
    request("initialize", {{"rootUri", Uri(dir)}, {"capabilities", Json::object()}});
    const std::string file = (dir / "code" / "scr_300.qxs").string();
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A notification has no id and expects no reply, so it does not go through request. The text
    // opened is the same as on disk, so the project starts out unchanged.
    server.Handle(Json{
        {"jsonrpc", "2.0"},
        {"method", "textDocument/didOpen"},
        {"params",
         {{"textDocument", {{"uri", Uri(file)}, {"languageId", "qxs"}, {"version", 1}, {"text", text}}}}}}
                      .dump());

    const Json at_call = {{"textDocument", {{"uri", Uri(file)}}},
                          {"position", {{"line", 3}, {"character", 56}}}};
    const Json at_script = {{"textDocument", {{"uri", Uri(file)}}},
                            {"position", {{"line", 16}, {"character", 12}}}};
    // Character 43 follows "poin" in point_distance, which gives completion a prefix and hover a
    // whole word.
    const Json at_word = {{"textDocument", {{"uri", Uri(file)}}},
                          {"position", {{"line", 3}, {"character", 43}}}};
    struct Kind {
        const char *method;
        Json params;
    } kinds[] = {{"textDocument/completion", at_word},    {"textDocument/hover", at_word},
                 {"textDocument/signatureHelp", at_call}, {"textDocument/definition", at_script},
                 {"textDocument/references", at_script},  {"textDocument/documentSymbol", at_call}};
    // Must come before the loop over kinds, or the first kind timed there would carry the cost of
    // loading the project.
    auto t0 = std::chrono::steady_clock::now();
    request("textDocument/definition", at_script); // loads and checks the project
    std::printf("first load and check of the project: %.1f ms\n",
                Millis(std::chrono::steady_clock::now() - t0));
    for (const Kind &k : kinds) {
        std::vector<double> times;
        size_t bytes = 0;
        for (int r = 0; r < 20; ++r) {
            auto a = std::chrono::steady_clock::now();
            bytes = request(k.method, k.params).size();
            times.push_back(Millis(std::chrono::steady_clock::now() - a));
        }
        // Sorting puts the median of the 20 times at index 10 and the worst at the back.
        std::sort(times.begin(), times.end());
        std::printf("%-30s median %7.2f ms, worst %7.2f ms (%zu bytes)\n", k.method, times[times.size() / 2],
                    times.back(), bytes);
    }
    std::vector<double> edits;
    for (int r = 0; r < 5; ++r) {
        text += "\n// edit " + std::to_string(r);
        // A change without a range replaces the whole document. Versions run from 2 to 6, above
        // the 1 given at opening.
        server.Handle(Json{{"jsonrpc", "2.0"},
                           {"method", "textDocument/didChange"},
                           {"params",
                            {{"textDocument", {{"uri", Uri(file)}, {"version", 2 + r}}},
                             {"contentChanges", Json::array({{{"text", text}}})}}}}
                          .dump());
        // The clock starts after the change has been handled, so only the request that follows it
        // is timed.
        auto a = std::chrono::steady_clock::now();
        request("textDocument/definition", at_script);
        edits.push_back(Millis(std::chrono::steady_clock::now() - a));
    }
    std::sort(edits.begin(), edits.end());
    std::printf("first request after an edit (reload and check): median %.1f ms\n", edits[edits.size() / 2]);
    close(fds[0]);
    close(fds[1]);
    fs::remove_all(dir);
    return 0;
}
