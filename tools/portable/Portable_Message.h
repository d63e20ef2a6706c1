// The launcher's one message: written to standard error, and shown in a plain window when a person
// is at an X display (through the display's own client library, loaded only then).
#pragma once
#include <string>

void ShowLauncherMessage(const std::string &text);
