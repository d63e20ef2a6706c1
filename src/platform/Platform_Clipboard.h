// The system clipboard's text, over SDL. Without a video system there is no clipboard: it reads as
// empty and writing to it does nothing.
#pragma once
#include <string>

namespace qx {

bool ClipboardHasText();
// The clipboard text in UTF-8, or an empty string.
std::string ClipboardGetText();
// Puts UTF-8 text on the clipboard; false when there is no clipboard.
bool ClipboardSetText(const std::string &text);

} // namespace qx
