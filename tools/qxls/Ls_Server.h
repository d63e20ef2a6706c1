// The language server: answers the protocol's requests about a project from its index, the
// function reference and the compiler's tokenizer, and publishes the project's errors.
#pragma once
#include "Ls_Project.h"
#include "Ls_Transport.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace qx {

class LsServer {
public:
    explicit LsServer(LsTransport &transport) : transport_(transport) {}
    // Serves messages until exit (or the end of input); the process's exit status.
    int Run();
    // One message body; what to send back (nothing for a notification).
    std::string Handle(const std::string &body);

private:
    using Json = nlohmann::json;
    Json Dispatch(const std::string &method, const Json &params, bool &handled);
    void Publish();
    LsProject *ProjectFor(const std::string &path);
    void Open(const std::string &path);

    Json Completion(const Json &params);
    Json Hover(const Json &params);
    Json SignatureHelp(const Json &params);
    Json Definition(const Json &params);
    Json References(const Json &params);
    Json DocumentSymbols(const Json &params);

    Json Location(const LsPlace &place);
    // The document text, path and byte offset a request's position names.
    bool At(const Json &params, std::string &path, std::string &text, size_t &offset);

    LsTransport &transport_;
    std::unique_ptr<LsProject> project_;
    std::string root_;
    bool shutdown_ = false, exit_ = false;
};

} // namespace qx
