// The browser has no desktop portal: the file choosers fall back to the player's own window.
#include "platform/Platform_Portal.h"

namespace qx {

PortalAnswer PortalChooseFile(const PortalFileRequest &, std::string &, const std::string &, int) {
    return PortalAnswer::Unavailable;
}

} // namespace qx
