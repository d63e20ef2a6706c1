// The recorded compile error as the compiler gave it, for tools that place errors in files of
// their own (the builder's checks, the language server) beside the player's full message.
#pragma once
#include <string>

namespace qx {

// The message alone, and its 0-based character index in the code text (clamped to the text, as
// the line and position of the full message are).
extern std::string CodeErrorText;
extern int CodeErrorIndex;

} // namespace qx
