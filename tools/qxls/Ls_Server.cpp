// Requests and notifications of the language server.
#include "Ls_Server.h"

#include "Ls_Text.h"
#include "code/Code_Constant.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Code_Phase1.h"
#include "code/Code_Reference.h"
#include "code/Variable_BuiltIn.h"

#include <filesystem>
#include <set>
#include <stdexcept>

namespace qx {

namespace fs = std::filesystem;

namespace {

// Protocol error codes and kinds.
constexpr int ParseError = -32700;
constexpr int InvalidRequest = -32600;
constexpr int MethodNotFound = -32601;
constexpr int InvalidParams = -32602;
constexpr int ServerNotInitialized = -32002;
constexpr int CompletionFunction = 3, CompletionVariable = 6, CompletionModule = 9, CompletionConstant = 21;
constexpr int SymbolFile = 1, SymbolFunction = 12, SymbolVariable = 13, SymbolConstant = 14,
              SymbolObject = 19;

// Gives the singular word shown to the user. A list that is not in the table falls back to
// "resource", so the result is never null.
const char *ResourceWord(const std::string &list) {
    static const std::pair<const char *, const char *> words[] = {
        {"sounds", "sound"},        {"sprites", "sprite"}, {"backgrounds", "background"},
        {"paths", "path"},          {"scripts", "script"}, {"fonts", "font"},
        {"timelines", "time line"}, {"objects", "object"}, {"rooms", "room"}};
    for (auto [k, w] : words)
        if (list == k) return w;
    return "resource";
}

bool IsJsonFile(const std::string &path) {
    return fs::path(path).extension() == ".json";
}

// The name at offset; in JSON text a name right after an escape ("\n", "\t") starts after it.
std::string NameAt(const std::string &text, size_t offset, bool json, size_t *start, size_t *end) {
    size_t b = 0, e = 0;
    std::string w = WordAt(text, offset, &b, &e);
    if (json && b > 0 && text[b - 1] == '\\' && b < e) {
        const size_t skip = text[b] == 'u' ? 5 : 1;
        b = std::min(e, b + skip);
        // The cursor is inside the escape itself, so there is no name here, and start and end stay
        // as the caller set them.
        if (offset < b) return "";
        w = text.substr(b, e - b);
        if (!w.empty() && w[0] >= '0' && w[0] <= '9') return "";
    }
    if (start) *start = b;
    if (end) *end = e;
    return w;
}

// The names declared with var in the code before offset (in the same text).
std::set<std::string> VarNames(const std::string &text, size_t offset) {
    std::set<std::string> names;
    CCode code(text.substr(0, offset), false);
    std::vector<RToken1> tokens;
    Tokenize(code, tokens);
    // The text may stop in the middle of a statement, so the shared flag is cleared to keep an
    // error from tokenizing it from outliving this scan.
    CodeErrorFlag = false;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != TokVar) continue;
        // In "var a, b; c = 1" the inner loop takes a and b, passes the comma and stops at the
        // semicolon, so c is not taken for a local.
        for (size_t k = i + 1; k < tokens.size(); ++k) {
            if (tokens[k].kind == TokIdentifier)
                names.insert(tokens[k].text);
            else if (tokens[k].kind != TokComma)
                break;
        }
    }
    return names;
}

// A line or character number of a position, kept to what a document can have.
int32_t Coordinate(const nlohmann::json &v) {
    if (!v.is_number()) throw std::invalid_argument("a position needs numbers");
    const double d = v.get<double>();
    // The limits are applied before the cast, because converting a double outside the range of
    // int32_t is undefined. So -3 gives 0, 2.7 gives 2 and 5e9 gives 1000000000.
    return d < 0 ? 0 : d > 1e9 ? 1000000000 : int32_t(d);
}

std::string Markdown(const std::string &code, const std::string &line) {
    return "```qxs\n" + code + "\n```\n" + line;
}

} // namespace

int LsServer::Run() {
    std::string body;
    while (!exit_) {
        // Errors are published once no message is waiting, so requests are never held up by them.
        if (project_ && (project_->Dirty() || project_->Unpublished()) && !transport_.Pending(0)) Publish();
        const LsTransport::Read r = transport_.Next(body);
        if (r == LsTransport::Read::End) break;
        std::string reply =
            r == LsTransport::Read::Bad
                ? Json{{"jsonrpc", "2.0"},
                       {"id", nullptr},
                       {"error", {{"code", ParseError}, {"message", "unreadable message frame"}}}}
                      .dump()
                : Handle(body);
        if (!reply.empty()) transport_.Send(reply);
    }
    // shutdown_ is not reset anywhere, so the status is 0 once a shutdown came before the exit or
    // the end of input, and 1 otherwise.
    return shutdown_ ? 0 : 1;
}

// Parses the body, checks its envelope, lets Dispatch do the work and wraps the outcome. The id
// decides whether a handler's result or failure is reported: for a notification both end as an
// empty string, which Run does not send.
std::string LsServer::Handle(const std::string &body) {
    Json msg;
    try {
        msg = Json::parse(body);
    } catch (const std::exception &) {
        return Json{
            {"jsonrpc", "2.0"}, {"id", nullptr}, {"error", {{"code", ParseError}, {"message", "not JSON"}}}}
            .dump();
    }
    const bool is_request = msg.is_object() && msg.contains("id");
    // An id is a number or a string; anything else is answered as an invalid request.
    const bool valid_id = is_request && (msg["id"].is_number() || msg["id"].is_string());
    Json id = valid_id ? msg["id"] : Json(nullptr);
    auto error = [&](int code, const std::string &message) {
        return Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}}.dump();
    };
    // An object with neither id nor method is dropped silently, while a body that is no object,
    // such as an array of messages, gets an error. Testing is_object first keeps the lookups after
    // it off other JSON types.
    if (!msg.is_object() || !msg.contains("method") || !msg["method"].is_string() ||
        (is_request && !valid_id))
        return is_request || !msg.is_object() ? error(InvalidRequest, "not a request") : std::string();
    const std::string method = msg["method"].get<std::string>();
    const Json params = msg.contains("params") ? msg["params"] : Json::object();
    // The textDocument/did notifications pass before initialize because ProjectFor can build a
    // project from the first file opened. The other methods let through here do not need a
    // project.
    if (!project_ && method != "initialize" && method != "exit" && method != "shutdown" &&
        method.rfind("textDocument/did", 0) != 0)
        return is_request ? error(ServerNotInitialized, "initialize first") : std::string();
    bool handled = true;
    Json result;
    try {
        // Missing fields and values of the wrong type surface as exceptions from the JSON library,
        // so handlers can read parameters with at() and leave the error answer to this block.
        result = Dispatch(method, params, handled);
    } catch (const std::exception &e) {
        return is_request ? error(InvalidParams, std::string("bad parameters: ") + e.what()) : std::string();
    }
    if (!is_request) return {};
    if (!handled) return error(MethodNotFound, "unknown method " + method);
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}}.dump();
}

// A null result does not mean an unknown method, since several known ones return null too. That is
// what handled is for: it is cleared at the end of the chain, when no name matched.
LsServer::Json LsServer::Dispatch(const std::string &method, const Json &params, bool &handled) {
    if (method == "initialize") {
        std::string root;
        if (params.contains("rootUri") && params["rootUri"].is_string())
            root = UriToPath(params["rootUri"].get<std::string>());
        else if (params.contains("rootPath") && params["rootPath"].is_string())
            root = params["rootPath"].get<std::string>();
        // Paths are later compared as strings, so the root and the document paths are normalized
        // the same way: /a/./b/../c becomes /a/b/../c without its dot and then /a/c. This works on
        // the text alone and does not touch the disk.
        root_ = root.empty() ? fs::current_path().string() : fs::path(root).lexically_normal().string();
        if (!root_.empty() && root_.back() == '/' && root_.size() > 1) root_.pop_back();
        project_ = std::make_unique<LsProject>(root_);
        return Json{{"capabilities",
                     {{"textDocumentSync", {{"openClose", true}, {"change", 1}, {"save", true}}},
                      {"completionProvider", {{"triggerCharacters", Json::array({"."})}}},
                      {"hoverProvider", true},
                      {"signatureHelpProvider", {{"triggerCharacters", Json::array({"(", ","})}}},
                      {"definitionProvider", true},
                      {"referencesProvider", true},
                      {"documentSymbolProvider", true}}},
                    {"serverInfo", {{"name", "qxls"}}}};
    }
    if (method == "shutdown") {
        shutdown_ = true;
        return nullptr;
    }
    if (method == "exit") {
        exit_ = true;
        return nullptr;
    }
    if (method == "textDocument/didOpen" || method == "textDocument/didChange") {
        const Json &doc = params.at("textDocument");
        const std::string path =
            fs::path(UriToPath(doc.at("uri").get<std::string>())).lexically_normal().string();
        std::string text;
        if (method == "textDocument/didOpen") {
            text = doc.at("text").get<std::string>();
        } else {
            const Json &changes = params.at("contentChanges");
            if (!changes.is_array() || changes.empty()) return nullptr;
            // Each change carries the full text, so the last one in the list is the current
            // document and earlier ones can be skipped.
            text = changes.back().at("text").get<std::string>();
        }
        // ProjectFor may replace project_, so the pointer it returns is used rather than one taken
        // before. A null means the file is not part of the project, and its text is ignored.
        if (LsProject *p = ProjectFor(path))
            p->SetDocument(path, std::move(text), doc.value("version", int64_t(0)));
        return nullptr;
    }
    if (method == "textDocument/didClose") {
        const std::string path = fs::path(UriToPath(params.at("textDocument").at("uri").get<std::string>()))
                                     .lexically_normal()
                                     .string();
        if (project_) project_->CloseDocument(path);
        return nullptr;
    }
    if (method == "textDocument/didSave" || method == "initialized" || method == "$/cancelRequest" ||
        method == "workspace/didChangeConfiguration")
        return nullptr;
    if (method == "textDocument/completion") return Completion(params);
    if (method == "textDocument/hover") return Hover(params);
    if (method == "textDocument/signatureHelp") return SignatureHelp(params);
    if (method == "textDocument/definition") return Definition(params);
    if (method == "textDocument/references") return References(params);
    if (method == "textDocument/documentSymbol") return DocumentSymbols(params);
    handled = false;
    return nullptr;
}

// Builds or replaces project_ where the file does not fit the current one. The returned pointer is
// owned by project_ and goes stale when a later call replaces it.
LsProject *LsServer::ProjectFor(const std::string &path) {
    if (!project_) {
        // Opened before initialize named a root: the folder of the file.
        root_ = fs::path(path).parent_path().string();
        project_ = std::make_unique<LsProject>(root_);
    }
    // A folder without game.json is worked on one code file at a time.
    std::error_code ec;
    if (!project_->Lone() && !fs::exists(fs::path(root_) / "game.json", ec) &&
        fs::path(path).extension() == ".qxs")
        project_ = std::make_unique<LsProject>(path);
    // A lone project is rooted at one code file, so work on b.qxs after a.qxs moves the server to
    // a project rooted at b.qxs.
    if (project_->Lone() && project_->Root() != path && fs::path(path).extension() == ".qxs")
        project_ = std::make_unique<LsProject>(path);
    return project_->Contains(path) ? project_.get() : nullptr;
}

void LsServer::Publish() {
    // Refresh comes first because it raises the unpublished mark; clearing the mark before it
    // would make Run send the same errors again.
    project_->Refresh();
    project_->MarkPublished();
    // Files whose errors are gone are in the map with an empty list, and sending that empty array
    // is what clears the old marks in the editor.
    for (const auto &[path, list] : project_->Diagnostics()) {
        const std::string text = project_->Text(path);
        Json diags = Json::array();
        for (const LsDiagnostic &d : list) {
            const LsPosition a = PositionAt(text, d.offset), b = PositionAt(text, d.end);
            diags.push_back({{"range",
                              {{"start", {{"line", a.line}, {"character", a.character}}},
                               {"end", {{"line", b.line}, {"character", b.character}}}}},
                             {"severity", 1},
                             {"source", "qxls"},
                             {"message", d.message}});
        }
        Json params = {{"uri", PathToUri(path)}, {"diagnostics", diags}};
        if (const int64_t version = project_->Version(path); version >= 0) params["version"] = version;
        // The replace handler swaps invalid UTF-8 in a message for a substitute character. The
        // default handler would throw, and Publish runs outside the try block in Handle. The three
        // arguments before it are the library's defaults.
        transport_.Send(
            Json{{"jsonrpc", "2.0"}, {"method", "textDocument/publishDiagnostics"}, {"params", params}}.dump(
                -1, ' ', false, Json::error_handler_t::replace));
    }
}

// Returns false when there is no project yet; missing or mistyped parameters throw instead and
// reach the client as InvalidParams. The text is fetched first because a line and character can be
// turned into a byte offset only against it.
bool LsServer::At(const Json &params, std::string &path, std::string &text, size_t &offset) {
    path = fs::path(UriToPath(params.at("textDocument").at("uri").get<std::string>()))
               .lexically_normal()
               .string();
    if (!project_) return false;
    text = project_->Text(path);
    const Json &pos = params.at("position");
    offset = OffsetAt(text, LsPosition{Coordinate(pos.at("line")), Coordinate(pos.at("character"))});
    return true;
}

LsServer::Json LsServer::Location(const LsPlace &place) {
    const std::string text = project_->Text(place.path);
    const LsPosition a = PositionAt(text, place.offset), b = PositionAt(text, place.end);
    return {{"uri", PathToUri(place.path)},
            {"range",
             {{"start", {{"line", a.line}, {"character", a.character}}},
              {"end", {{"line", b.line}, {"character", b.character}}}}}};
}

// Collects the names that start with the letters left of the cursor, from five sources in turn:
// functions, built-in variables, constants, the project's resources and the var locals declared
// above the cursor.
LsServer::Json LsServer::Completion(const Json &params) {
    std::string path, text;
    size_t offset = 0;
    Json items = Json::array();
    if (!At(params, path, text, offset)) return items;
    // Preset because NameAt can return without writing start, as it does inside a JSON escape; the
    // prefix is then empty.
    size_t start = offset;
    NameAt(text, offset, IsJsonFile(path), &start, nullptr);
    const std::string prefix = start < offset ? text.substr(start, offset - start) : std::string();
    auto wanted = [&](const std::string &name) { return name.rfind(prefix, 0) == 0; };
    for (int i = 0; i < FunctionCount(); ++i) {
        const RFunction &f = GetFunction(i);
        if (!wanted(f.name)) continue;
        const RReference *r = FunctionReference(f.name);
        Json item = {{"label", f.name}, {"kind", CompletionFunction}};
        if (r) {
            item["detail"] = ReferenceSignature(*r);
            item["documentation"] = r->line;
        }
        items.push_back(std::move(item));
    }
    for (int32_t id = 0; id < BuiltinVariableTableSize; ++id) {
        const std::string &name = BuiltinVariableTable[id].name;
        if (!wanted(name)) continue;
        Json item = {{"label", name}, {"kind", CompletionVariable}, {"detail", "built-in variable"}};
        if (const RReference *r = VariableReference(name)) item["documentation"] = r->line;
        items.push_back(std::move(item));
    }
    for (const auto &[name, value] : BuiltinConstants()) {
        if (!wanted(name)) continue;
        Json item = {{"label", name}, {"kind", CompletionConstant}, {"detail", "constant"}};
        if (const RReference *r = ConstantReference(name)) item["documentation"] = r->line;
        items.push_back(std::move(item));
    }
    project_->Refresh();
    for (const LsResource &r : project_->Resources()) {
        if (!wanted(r.name)) continue;
        const bool script = r.kind == "scripts";
        items.push_back({{"label", r.name},
                         {"kind", script ? CompletionFunction : CompletionModule},
                         {"detail", std::string(ResourceWord(r.kind)) + " " + std::to_string(r.index)}});
    }
    // Scanning stops at the start of the word being typed. Up to the cursor, "var spe" would
    // declare spe and offer the half-typed word as its own completion.
    for (const std::string &name : VarNames(text, start))
        if (wanted(name)) items.push_back({{"label", name}, {"kind", CompletionVariable}, {"detail", "var"}});
    // An empty prefix matches every name, so the list is marked incomplete to have the editor ask
    // again once letters are typed.
    return {{"isIncomplete", prefix.empty()}, {"items", items}};
}

// The first source that knows the name wins, in the order function, built-in variable, resource,
// constant. A name that none of them knows gives null and so no hover.
LsServer::Json LsServer::Hover(const Json &params) {
    std::string path, text;
    size_t offset = 0, b = 0, e = 0;
    if (!At(params, path, text, offset)) return nullptr;
    const std::string name = NameAt(text, offset, IsJsonFile(path), &b, &e);
    if (name.empty()) return nullptr;
    std::string value;
    if (const RReference *r = FunctionReference(name)) {
        value = Markdown(ReferenceSignature(*r), r->line);
    } else if (const RReference *r = VariableReference(name)) {
        value = Markdown(name, "Built-in variable: " + r->line);
    } else if (const LsResource *res = (project_->Refresh(), project_->FindResource(name))) {
        value =
            Markdown(name, std::string(ResourceWord(res->kind)) + " number " + std::to_string(res->index));
    } else {
        RValue v;
        if (!FindConstant(name, v)) return nullptr;
        const RReference *r = ConstantReference(name);
        value = Markdown(
            name + " = " +
                (v.kind == ty_string ? "\"" + std::string(v.str.str()) + "\"" : std::to_string(v.real)),
            r ? r->line : std::string("Constant."));
    }
    const LsPosition a = PositionAt(text, b), z = PositionAt(text, e);
    return {{"contents", {{"kind", "markdown"}, {"value", value}}},
            {"range",
             {{"start", {{"line", a.line}, {"character", a.character}}},
              {"end", {{"line", z.line}, {"character", z.character}}}}}};
}

LsServer::Json LsServer::SignatureHelp(const Json &params) {
    std::string path, text;
    size_t offset = 0;
    if (!At(params, path, text, offset)) return nullptr;
    // Back to the unclosed "(" of the call the position is in, counting the commas at its level.
    int depth = 0, commas = 0;
    size_t i = offset;
    // In "f(a, g(b, c), " with the cursor at the end, the closing bracket raises depth to 1, which
    // hides the comma inside g; its opening bracket lowers it again. Two commas are counted at f's
    // level, so the third parameter is active.
    while (i > 0) {
        const char c = text[--i];
        if (c == ')' || c == ']') {
            ++depth;
        } else if (c == '(' || c == '[') {
            if (depth == 0) break;
            --depth;
        } else if (c == ',' && depth == 0) {
            ++commas;
        } else if (c == ';' || c == '{' || c == '}') {
            // These characters end or bound a statement, so a bracket before them belongs to other
            // code.
            return nullptr;
        }
        if (i == 0) return nullptr;
    }
    // The scan also stops at an unclosed "[", and an index is not a call.
    if (text[i] != '(') return nullptr;
    size_t end = i;
    while (end > 0 && text[end - 1] == ' ')
        --end;
    const std::string name = NameAt(text, end, IsJsonFile(path), nullptr, nullptr);
    std::string label;
    std::vector<std::string> args;
    if (const RReference *r = FunctionReference(name)) {
        label = ReferenceSignature(*r);
        size_t p = 0;
        while (p < r->args.size()) {
            size_t q = r->args.find(',', p);
            if (q == std::string::npos) q = r->args.size();
            std::string a = r->args.substr(p, q - p);
            while (!a.empty() && a[0] == ' ')
                a.erase(0, 1);
            args.push_back(a);
            p = q + 1;
        }
    } else if ((project_->Refresh(), project_->FindResource(name)) &&
               project_->FindResource(name)->kind == "scripts") {
        label = name + "(argument0, argument1, ...)";
        args = {"argument0", "argument1", "..."};
    } else {
        return nullptr;
    }
    Json parameters = Json::array();
    for (const std::string &a : args)
        parameters.push_back({{"label", a}});
    int active = commas;
    // A list ending in "..." takes further arguments, so later positions stay on that entry: with
    // three entries and five commas, active goes from 5 to 2.
    if (!args.empty() && args.back() == "..." && active >= int(args.size()) - 1)
        active = int(args.size()) - 1;
    return {{"signatures", Json::array({{{"label", label}, {"parameters", parameters}}})},
            {"activeSignature", 0},
            {"activeParameter", active}};
}

LsServer::Json LsServer::Definition(const Json &params) {
    std::string path, text;
    size_t offset = 0;
    if (!At(params, path, text, offset)) return nullptr;
    const std::string name = NameAt(text, offset, IsJsonFile(path), nullptr, nullptr);
    project_->Refresh();
    const LsResource *r = project_->FindResource(name);
    if (!r) return nullptr;
    // A script leads to the start of its code file, while other resources lead to their name in
    // game.json.
    if (!r->file.empty()) return Location(LsPlace{r->file, 0, 0});
    return Location(r->place);
}

LsServer::Json LsServer::References(const Json &params) {
    std::string path, text;
    size_t offset = 0;
    Json out = Json::array();
    if (!At(params, path, text, offset)) return out;
    const std::string name = NameAt(text, offset, IsJsonFile(path), nullptr, nullptr);
    if (name.empty()) return out;
    project_->Refresh();
    const LsResource *r = project_->FindResource(name);
    // The declaration is included unless the client turns it off, also when context or the flag is
    // missing.
    const bool declaration =
        !params.contains("context") || params["context"].value("includeDeclaration", true);
    if (r && declaration) out.push_back(Location(r->place));
    // The uses also hold the name in game.json itself. That entry starts one byte after the
    // resource's place, past the opening quote: for a place at 120, the use at 121 is skipped. So
    // the declaration is not listed twice, nor listed when it was not asked for.
    for (const LsPlace &p : project_->Uses(name))
        if (!r || p.path != r->place.path || p.offset != r->place.offset + 1) out.push_back(Location(p));
    return out;
}

LsServer::Json LsServer::DocumentSymbols(const Json &params) {
    const std::string path = fs::path(UriToPath(params.at("textDocument").at("uri").get<std::string>()))
                                 .lexically_normal()
                                 .string();
    Json out = Json::array();
    if (!project_) return out;
    project_->Refresh();
    const std::string text = project_->Text(path);
    for (const LsResource &r : project_->Resources()) {
        if (r.place.path != path) continue;
        const int kind = r.kind == "scripts"   ? SymbolFunction
                         : r.kind == "objects" ? SymbolObject
                                               : SymbolConstant;
        const LsPosition a = PositionAt(text, r.place.offset), b = PositionAt(text, r.place.end);
        const Json range = {{"start", {{"line", a.line}, {"character", a.character}}},
                            {"end", {{"line", b.line}, {"character", b.character}}}};
        out.push_back({{"name", r.name},
                       {"detail", ResourceWord(r.kind)},
                       {"kind", kind},
                       {"range", range},
                       {"selectionRange", range}});
    }
    if (fs::path(path).extension() == ".qxs") {
        // A code file: the scripts it holds, then its var locals.
        for (const LsResource &r : project_->Resources())
            if (r.file == path) {
                const Json range = {{"start", {{"line", 0}, {"character", 0}}},
                                    {"end", {{"line", 0}, {"character", 0}}}};
                out.push_back({{"name", r.name},
                               {"detail", "script"},
                               {"kind", SymbolFile},
                               {"range", range},
                               {"selectionRange", range}});
            }
        for (const std::string &name : VarNames(text, text.size())) {
            size_t at = 0, b = 0, e = 0;
            // Looks for the first place where the name stands as a whole word. For i in "if (i"
            // the first hit lies in "if", WordAt returns "if", and the search moves on to the one
            // after the bracket.
            while ((at = text.find(name, at)) != std::string::npos) {
                if (WordAt(text, at, &b, &e) == name && b == at) break;
                at += name.size();
            }
            if (at == std::string::npos) continue;
            const LsPosition a = PositionAt(text, at), z = PositionAt(text, at + name.size());
            const Json range = {{"start", {{"line", a.line}, {"character", a.character}}},
                                {"end", {{"line", z.line}, {"character", z.character}}}};
            out.push_back({{"name", name},
                           {"detail", "var"},
                           {"kind", SymbolVariable},
                           {"range", range},
                           {"selectionRange", range}});
        }
    }
    return out;
}

} // namespace qx
