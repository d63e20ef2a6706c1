// The per-user settings store that stands in for the registry: keys under four roots holding named,
// typed values, kept in an SQLite database under the XDG data directory and shared safely by games
// running at the same time.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qx {

enum class RegistryRoot : int32_t {
    CurrentUser = 0,
    LocalMachine = 1,
    ClassesRoot = 2,
    Users = 3,
};

// The kinds a value is stored as; a read of the wrong kind finds nothing.
enum class RegistryKind : int32_t {
    String = 1,
    Binary = 3,
    Integer = 4,
};

// Key paths are "\"-separated and compared without regard to case, as are value names; leading,
// trailing and doubled separators do not count.
bool RegistryKeyExists(RegistryRoot root, const std::string &key);
// Creates the key and its missing parents; false when the store cannot be written.
bool RegistryCreateKey(RegistryRoot root, const std::string &key);
bool RegistryValueExists(RegistryRoot root, const std::string &key, const std::string &name);
std::optional<RegistryKind> RegistryValueKind(RegistryRoot root, const std::string &key,
                                              const std::string &name);

std::optional<std::string> RegistryReadString(RegistryRoot root, const std::string &key,
                                              const std::string &name);
std::optional<std::vector<uint8_t>> RegistryReadBinary(RegistryRoot root, const std::string &key,
                                                       const std::string &name);
std::optional<int32_t> RegistryReadInteger(RegistryRoot root, const std::string &key,
                                           const std::string &name);
// A real is binary data of exactly 8 bytes (an IEEE double, little-endian).
std::optional<double> RegistryReadReal(RegistryRoot root, const std::string &key, const std::string &name);
// A boolean is an integer value, true when not 0.
std::optional<bool> RegistryReadBool(RegistryRoot root, const std::string &key, const std::string &name);

// Each write creates the key; false when the store cannot be written.
bool RegistryWriteString(RegistryRoot root, const std::string &key, const std::string &name,
                         const std::string &text);
bool RegistryWriteBinary(RegistryRoot root, const std::string &key, const std::string &name,
                         const std::vector<uint8_t> &bytes);
bool RegistryWriteInteger(RegistryRoot root, const std::string &key, const std::string &name, int32_t value);
bool RegistryWriteReal(RegistryRoot root, const std::string &key, const std::string &name, double value);
bool RegistryWriteBool(RegistryRoot root, const std::string &key, const std::string &name, bool value);

bool RegistryDeleteValue(RegistryRoot root, const std::string &key, const std::string &name);
// Deletes the key with its values and every key below it.
bool RegistryDeleteKey(RegistryRoot root, const std::string &key);
// The names of the values of a key, in the order they were first written.
std::vector<std::string> RegistryValueNames(RegistryRoot root, const std::string &key);

// Why the last write that returned false failed.
std::string RegistryWriteFailure();

// The database file: $XDG_DATA_HOME (or ~/.local/share) + "/quillex/registry.db".
std::string RegistryDatabasePath();
// Uses another database file from the next access on (tests); the empty path returns to the
// default. Closes the open database.
void SetRegistryDatabasePath(const std::string &path);
void CloseRegistry();

} // namespace qx
