// The debug messages collected by show_debug_message, for the debug window.
#pragma once
#include <string>
#include <vector>

namespace qx {

std::vector<std::string> &DebugMessages();

} // namespace qx
