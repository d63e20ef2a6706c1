// The desktop's own file and folder choosers through the desktop portal on the session bus.
#pragma once
#include <string>
#include <vector>

namespace qx {

struct PortalFilter {
    std::string name;               // UTF-8
    std::vector<std::string> globs; // "*.txt"
};

struct PortalFileRequest {
    enum Kind { Open, Save, Folder } kind = Open;
    std::string title;                 // UTF-8
    std::vector<PortalFilter> filters; // the first one is offered first
    std::string current_name;          // Save: the name offered
    std::string current_folder;        // host path to start in; empty: the portal's choice
};

enum class PortalAnswer { Chosen, Cancelled, Unavailable };

// Asks the portal and waits for the player's answer; path is the chosen host path. Unavailable when
// no portal answers the call within call_timeout_ms. An empty bus address means the user's session bus.
PortalAnswer PortalChooseFile(const PortalFileRequest &request, std::string &path,
                              const std::string &bus_address = {}, int call_timeout_ms = 3000);

} // namespace qx
