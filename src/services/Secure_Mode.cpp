/*
 * Holds one flag for the whole program, off until set.
 */
#include "services/Secure_Mode.h"

namespace qx {

namespace {
bool g_secure = false;
} // namespace

bool SecureMode() {
    return g_secure;
}

void SetSecureMode(bool on) {
    g_secure = on;
}

} // namespace qx
