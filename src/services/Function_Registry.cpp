// The registry functions: values under the game's own key, and under any key of a chosen root for
// the _ext functions, whose writes secure mode refuses.
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "platform/Platform_Registry.h"
#include "runner/Runner_Data.h"
#include "services/Secure_Mode.h"
#include "services/Write_Failure.h"

namespace qx {

namespace {

// Reads, writes and looks up registry values for game code in two families. The plain functions
// work under GameKey() in the current user's root, while the _ext functions take the key as their
// first argument and use the root held here. registry_set_root changes that root for the _ext
// calls that follow; the plain functions ignore it. Writes in both families pass their outcome to
// Written, and the _ext writes first ask RefusedInSecureMode.
RegistryRoot ext_root = RegistryRoot::CurrentUser;

// The key ends in the game's number, \42 for a GameId of 42, so games with different numbers keep
// their values apart.
std::string GameKey() {
    return "\\Software\\Quillex\\" + std::to_string(Game().GameId);
}

std::string Text(const RValue &v) {
    return std::string(ArgString(v));
}

// A write the settings store refused is reported with the store's file and the reason.
void Written(bool ok) {
    if (!ok) ReportWriteFailure(MsgWriteFailed, RegistryDatabasePath(), RegistryWriteFailure());
}

void registry_write_string(QX_ARGS) {
    Written(RegistryWriteString(RegistryRoot::CurrentUser, GameKey(), Text(args[0]), Text(args[1])));
}
void registry_write_real(QX_ARGS) {
    Written(RegistryWriteReal(RegistryRoot::CurrentUser, GameKey(), Text(args[0]), ArgReal(args[1])));
}
void registry_read_string(QX_ARGS) {
    // A missing value reads as empty text, so the game needs registry_exists to tell it from a
    // stored empty string. Reals behave alike with 0.
    result.SetString(RegistryReadString(RegistryRoot::CurrentUser, GameKey(), Text(args[0])).value_or(""));
}
void registry_read_real(QX_ARGS) {
    result.SetReal(RegistryReadReal(RegistryRoot::CurrentUser, GameKey(), Text(args[0])).value_or(0.0));
}
void registry_exists(QX_ARGS) {
    // The key is created before the value is looked up, so this question can itself change the
    // store. registry_exists_ext does the same with its own key.
    RegistryCreateKey(RegistryRoot::CurrentUser, GameKey());
    result.SetReal(RegistryValueExists(RegistryRoot::CurrentUser, GameKey(), Text(args[0])) ? 1.0 : 0.0);
}

void registry_set_root(QX_ARGS) {
    switch (ArgInt(args[0])) {
    case 1:
        ext_root = RegistryRoot::LocalMachine;
        break;
    case 2:
        ext_root = RegistryRoot::ClassesRoot;
        break;
    case 3:
        ext_root = RegistryRoot::Users;
        break;
    // Covers 0 and each number outside 1 to 3, so an unknown number goes back to the current user
    // and does not keep the previous root.
    default:
        ext_root = RegistryRoot::CurrentUser;
        break;
    }
}

void registry_read_string_ext(QX_ARGS) {
    result.SetString(RegistryReadString(ext_root, Text(args[0]), Text(args[1])).value_or(""));
}
void registry_read_real_ext(QX_ARGS) {
    result.SetReal(RegistryReadReal(ext_root, Text(args[0]), Text(args[1])).value_or(0.0));
}
void registry_exists_ext(QX_ARGS) {
    RegistryCreateKey(ext_root, Text(args[0]));
    result.SetReal(RegistryValueExists(ext_root, Text(args[0]), Text(args[1])) ? 1.0 : 0.0);
}

// Reports the refused key itself and returns true, so the caller only has to return.
bool RefusedInSecureMode(const std::string &key) {
    if (!SecureMode()) return false;
    ReportActionError("In Secure mode you cannot write registry entries in " + key, false);
    return true;
}

void registry_write_string_ext(QX_ARGS) {
    const std::string key = Text(args[0]);
    // Must come before the write: a refused call then leaves the store alone and gives one report,
    // not a second one from Written.
    if (RefusedInSecureMode(key)) return;
    Written(RegistryWriteString(ext_root, key, Text(args[1]), Text(args[2])));
}
void registry_write_real_ext(QX_ARGS) {
    const std::string key = Text(args[0]);
    if (RefusedInSecureMode(key)) return;
    Written(RegistryWriteReal(ext_root, key, Text(args[1]), ArgReal(args[2])));
}

// Each _ext function is registered with one argument more than its plain counterpart, for the key
// that comes first.
const FunctionRegistrar registrar([] {
    AddFunction("registry_write_string", registry_write_string, 2);
    AddFunction("registry_write_real", registry_write_real, 2);
    AddFunction("registry_read_string", registry_read_string, 1);
    AddFunction("registry_read_real", registry_read_real, 1);
    AddFunction("registry_exists", registry_exists, 1);
    AddFunction("registry_write_string_ext", registry_write_string_ext, 3);
    AddFunction("registry_write_real_ext", registry_write_real_ext, 3);
    AddFunction("registry_read_string_ext", registry_read_string_ext, 2);
    AddFunction("registry_read_real_ext", registry_read_real_ext, 2);
    AddFunction("registry_exists_ext", registry_exists_ext, 2);
    AddFunction("registry_set_root", registry_set_root, 1);
});

} // namespace

} // namespace qx
