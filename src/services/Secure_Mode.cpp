// The secure-mode preference: the value "Warning" of the preferences key, and while the value
// "QuillexRunning" exists, only when that is set too.
#include "services/Secure_Mode.h"

#include "platform/Platform_Registry.h"

#include <optional>

namespace qx {

namespace {
std::optional<bool> &Decided() {
    static std::optional<bool> on;
    return on;
}

bool ReadPreference() {
    const RegistryRoot user = RegistryRoot::CurrentUser;
    if (!RegistryKeyExists(user, SecureModeKey)) return false;
    bool on = RegistryReadBool(user, SecureModeKey, "Warning").value_or(false);
    if (RegistryValueExists(user, SecureModeKey, "QuillexRunning"))
        on = on && RegistryReadBool(user, SecureModeKey, "QuillexRunning").value_or(false);
    return on;
}
} // namespace

bool SecureMode() {
    std::optional<bool> &on = Decided();
    if (!on) on = ReadPreference();
    return *on;
}

void SetSecureMode(bool on) {
    Decided() = on;
}

void ForgetSecureMode() {
    Decided().reset();
}

} // namespace qx
