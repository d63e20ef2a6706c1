// Secure mode: a per-user preference, read once from the registry, under which games may not write
// outside their own folder, run programs or write registry keys other than their own.
#pragma once
#include <string>
#include <string_view>

namespace qx {

// The preference's key under the current user and its two values.
inline constexpr const char *SecureModeKey = "\\Software\\Quillex\\Version 6\\Preferences";

// Read from the registry on first use and kept for the run.
bool SecureMode();
// Sets it for the rest of the run (tests); ForgetSecureMode makes the next use read it again.
void SetSecureMode(bool on);
void ForgetSecureMode();

// A name without "\" or "/": the only file names secure mode allows.
inline bool PlainFileName(std::string_view name) {
    return name.find_first_of("\\/") == std::string_view::npos;
}

} // namespace qx
