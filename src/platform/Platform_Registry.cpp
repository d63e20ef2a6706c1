// The registry over SQLite: one database per user, opened on first use, every query a prepared
// statement with bound values, write-ahead logging and a busy timeout so that games running at the
// same time share it, and a damaged file set aside for a new one.
#include "platform/Platform_Registry.h"

#include "platform/Platform_Files.h"

#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qx {

namespace {

// Key and value names are stored twice: as written (for listing) and folded (for finding).
constexpr const char *Schema = "CREATE TABLE IF NOT EXISTS reg_keys("
                               " root INTEGER NOT NULL, path BLOB NOT NULL, PRIMARY KEY(root, path));"
                               "CREATE TABLE IF NOT EXISTS reg_values("
                               " seq INTEGER PRIMARY KEY, root INTEGER NOT NULL, path BLOB NOT NULL,"
                               " name BLOB NOT NULL, shown BLOB NOT NULL, kind INTEGER NOT NULL, data BLOB,"
                               " UNIQUE(root, path, name));";

enum Statement {
    StInsertKey,
    StFindKey,
    StFindValue,
    StWriteValue,
    StDeleteValue,
    StDeleteKeys,
    StDeleteKeyValues,
    StValueNames,
    StBegin,
    StCommit,
    StRollback,
    StatementCount
};

constexpr std::array<const char *, StatementCount> StatementText = {
    "INSERT OR IGNORE INTO reg_keys(root, path) VALUES(?1, ?2)",
    "SELECT 1 FROM reg_keys WHERE root = ?1 AND path = ?2",
    "SELECT kind, data FROM reg_values WHERE root = ?1 AND path = ?2 AND name = ?3",
    "INSERT INTO reg_values(root, path, name, shown, kind, data) VALUES(?1, ?2, ?3, ?4, ?5, ?6)"
    " ON CONFLICT(root, path, name) DO UPDATE SET kind = excluded.kind, data = excluded.data",
    "DELETE FROM reg_values WHERE root = ?1 AND path = ?2 AND name = ?3",
    "DELETE FROM reg_keys WHERE root = ?1 AND (path = ?2 OR substr(path, 1, ?3) = ?4)",
    "DELETE FROM reg_values WHERE root = ?1 AND (path = ?2 OR substr(path, 1, ?3) = ?4)",
    "SELECT shown FROM reg_values WHERE root = ?1 AND path = ?2 ORDER BY seq",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
};

struct Database {
    sqlite3 *db = nullptr;
    std::array<sqlite3_stmt *, StatementCount> statements{};
    std::string path;
    bool failed = false; // the file could not be opened or made at all: every access fails quietly
};

Database &Db() {
    static Database d;
    return d;
}

std::string &PathOverride() {
    static std::string p;
    return p;
}

void Close(Database &d) {
    for (sqlite3_stmt *&s : d.statements) {
        if (s) sqlite3_finalize(s);
        s = nullptr;
    }
    if (d.db) sqlite3_close(d.db);
    d.db = nullptr;
}

bool Damaged(int code) {
    code &= 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// Moves a damaged database and its log files aside, keeping them for inspection.
void SetAside(Database &d) {
    Close(d);
    const auto stamp =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const std::string aside = d.path + ".damaged-" + std::to_string(stamp);
    RenameFile(d.path, aside);
    RemoveFile(d.path + "-wal");
    RemoveFile(d.path + "-shm");
    std::fprintf(stderr,
                 "quillex: the registry database %s is damaged; it was set aside as %s and a new one made\n",
                 d.path.c_str(), aside.c_str());
}

// Opens the database and checks it; 0 or the SQLite error code that stopped it.
int TryOpen(Database &d) {
    int rc = sqlite3_open_v2(d.path.c_str(), &d.db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) return rc;
    sqlite3_extended_result_codes(d.db, 0);
    sqlite3_busy_timeout(d.db, 5000);
    rc = sqlite3_exec(d.db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_exec(d.db, Schema, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    sqlite3_stmt *check = nullptr;
    rc = sqlite3_prepare_v2(d.db, "PRAGMA quick_check", -1, &check, nullptr);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(check);
    const bool ok = rc == SQLITE_ROW &&
                    std::strcmp(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)), "ok") == 0;
    sqlite3_finalize(check);
    if (!ok) return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
    for (size_t i = 0; i < StatementCount; ++i) {
        rc = sqlite3_prepare_v3(d.db, StatementText[i], -1, SQLITE_PREPARE_PERSISTENT, &d.statements[i],
                                nullptr);
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

Database *Open() {
    Database &d = Db();
    if (d.db) return &d;
    if (d.failed) return nullptr;
    d.path = RegistryDatabasePath();
    const size_t slash = d.path.rfind('/');
    if (slash != std::string::npos && slash > 0) MakeDirectories(d.path.substr(0, slash));
    int rc = TryOpen(d);
    if (Damaged(rc)) {
        SetAside(d);
        rc = TryOpen(d);
    }
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "quillex: cannot open the registry database %s: %s\n", d.path.c_str(),
                     d.db ? sqlite3_errmsg(d.db) : sqlite3_errstr(rc));
        Close(d);
        d.failed = true;
        return nullptr;
    }
    return &d;
}

// A statement ready for binding, reset from its last use.
sqlite3_stmt *Use(Database &d, Statement which) {
    sqlite3_stmt *s = d.statements[which];
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return s;
}

void BindBlob(sqlite3_stmt *s, int i, const std::string &bytes) {
    sqlite3_bind_blob(s, i, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
}

// Runs a statement to its end; the SQLite result.
int Run(sqlite3_stmt *s) {
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    }
    sqlite3_reset(s);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Windows-1252 letters folded to lower case, as the registry compares names.
std::string Fold(const std::string &text) {
    std::string out = text;
    for (char &ch : out) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c + 32);
        else if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
            c = static_cast<unsigned char>(c + 32);
        else if (c == 0x8A || c == 0x8C || c == 0x8E)
            c = static_cast<unsigned char>(c + 16);
        else if (c == 0x9F)
            c = 0xFF;
        ch = static_cast<char>(c);
    }
    return out;
}

// The key's parts joined by single "\", without separators at the ends.
std::string CanonicalKey(const std::string &key) {
    std::string out;
    size_t i = 0;
    while (i < key.size()) {
        while (i < key.size() && key[i] == '\\')
            ++i;
        size_t j = i;
        while (j < key.size() && key[j] != '\\')
            ++j;
        if (j > i) {
            if (!out.empty()) out += '\\';
            out.append(key, i, j - i);
        }
        i = j;
    }
    return Fold(out);
}

// Runs an operation; when the database turns out damaged it is set aside and the operation tried
// once more on a new one.
template <typename R, typename Op> R WithDb(Op op, R failed) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        Database *d = Open();
        if (!d) return failed;
        int rc = SQLITE_OK;
        R result = op(*d, rc);
        if (!Damaged(rc)) return result;
        SetAside(*d);
    }
    return failed;
}

struct Found {
    RegistryKind kind;
    std::vector<uint8_t> data;
};

std::optional<Found> FindValue(RegistryRoot root, const std::string &key, const std::string &name) {
    return WithDb(
        [&](Database &d, int &rc) -> std::optional<Found> {
            sqlite3_stmt *s = Use(d, StFindValue);
            sqlite3_bind_int(s, 1, int(root));
            BindBlob(s, 2, CanonicalKey(key));
            BindBlob(s, 3, Fold(name));
            rc = sqlite3_step(s);
            if (rc != SQLITE_ROW) {
                sqlite3_reset(s);
                if (rc == SQLITE_DONE) rc = SQLITE_OK;
                return std::nullopt;
            }
            rc = SQLITE_OK;
            Found f{RegistryKind(sqlite3_column_int(s, 0)), {}};
            const auto *bytes = static_cast<const uint8_t *>(sqlite3_column_blob(s, 1));
            const int n = sqlite3_column_bytes(s, 1);
            if (bytes && n > 0) f.data.assign(bytes, bytes + n);
            sqlite3_reset(s);
            return f;
        },
        std::optional<Found>());
}

// Inserts the key and every parent of it; inside a transaction.
int InsertKeyPath(Database &d, RegistryRoot root, const std::string &canonical) {
    size_t end = 0;
    for (;;) {
        end = canonical.find('\\', end);
        const std::string part = canonical.substr(0, end);
        sqlite3_stmt *s = Use(d, StInsertKey);
        sqlite3_bind_int(s, 1, int(root));
        BindBlob(s, 2, part);
        const int rc = Run(s);
        if (rc != SQLITE_OK) return rc;
        if (end == std::string::npos) return SQLITE_OK;
        ++end;
    }
}

// Runs body inside one write transaction, rolled back when it fails.
std::string &LastWriteFailure() {
    static std::string reason;
    return reason;
}

template <typename Body> bool WriteTransaction(Body body) {
    LastWriteFailure() = "the database cannot be opened";
    return WithDb(
        [&](Database &d, int &rc) {
            rc = Run(Use(d, StBegin));
            if (rc == SQLITE_OK) rc = body(d);
            if (rc == SQLITE_OK) rc = Run(Use(d, StCommit));
            if (rc != SQLITE_OK) {
                LastWriteFailure() = sqlite3_errstr(rc);
                Run(Use(d, StRollback));
                return false;
            }
            return true;
        },
        false);
}

bool WriteValue(RegistryRoot root, const std::string &key, const std::string &name, RegistryKind kind,
                const void *data, size_t size) {
    const std::string canonical = CanonicalKey(key);
    return WriteTransaction([&](Database &d) {
        int rc = InsertKeyPath(d, root, canonical);
        if (rc != SQLITE_OK) return rc;
        sqlite3_stmt *s = Use(d, StWriteValue);
        sqlite3_bind_int(s, 1, int(root));
        BindBlob(s, 2, canonical);
        BindBlob(s, 3, Fold(name));
        BindBlob(s, 4, name);
        sqlite3_bind_int(s, 5, int(kind));
        sqlite3_bind_blob(s, 6, size ? data : "", int(size), SQLITE_TRANSIENT);
        return Run(s);
    });
}

} // namespace

std::string RegistryWriteFailure() {
    return LastWriteFailure();
}

std::string RegistryDatabasePath() {
    if (!PathOverride().empty()) return PathOverride();
    std::string base;
    if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else if (const char *home = std::getenv("HOME"); home && home[0]) {
        base = std::string(home) + "/.local/share";
    } else {
        base = CurrentDirectory();
    }
    return base + "/quillex/registry.db";
}

void SetRegistryDatabasePath(const std::string &path) {
    CloseRegistry();
    PathOverride() = path;
}

void CloseRegistry() {
    Close(Db());
    Db().failed = false;
}

bool RegistryKeyExists(RegistryRoot root, const std::string &key) {
    const std::string canonical = CanonicalKey(key);
    if (canonical.empty()) return true;
    return WithDb(
        [&](Database &d, int &rc) {
            sqlite3_stmt *s = Use(d, StFindKey);
            sqlite3_bind_int(s, 1, int(root));
            BindBlob(s, 2, canonical);
            rc = sqlite3_step(s);
            const bool found = rc == SQLITE_ROW;
            if (rc == SQLITE_ROW || rc == SQLITE_DONE) rc = SQLITE_OK;
            sqlite3_reset(s);
            return found;
        },
        false);
}

bool RegistryCreateKey(RegistryRoot root, const std::string &key) {
    const std::string canonical = CanonicalKey(key);
    if (canonical.empty()) return Open() != nullptr;
    return WriteTransaction([&](Database &d) { return InsertKeyPath(d, root, canonical); });
}

bool RegistryValueExists(RegistryRoot root, const std::string &key, const std::string &name) {
    return FindValue(root, key, name).has_value();
}

std::optional<RegistryKind> RegistryValueKind(RegistryRoot root, const std::string &key,
                                              const std::string &name) {
    auto f = FindValue(root, key, name);
    if (!f) return std::nullopt;
    return f->kind;
}

std::optional<std::string> RegistryReadString(RegistryRoot root, const std::string &key,
                                              const std::string &name) {
    auto f = FindValue(root, key, name);
    if (!f || f->kind != RegistryKind::String) return std::nullopt;
    return std::string(f->data.begin(), f->data.end());
}

std::optional<std::vector<uint8_t>> RegistryReadBinary(RegistryRoot root, const std::string &key,
                                                       const std::string &name) {
    auto f = FindValue(root, key, name);
    if (!f || f->kind != RegistryKind::Binary) return std::nullopt;
    return std::move(f->data);
}

std::optional<int32_t> RegistryReadInteger(RegistryRoot root, const std::string &key,
                                           const std::string &name) {
    auto f = FindValue(root, key, name);
    if (!f || f->kind != RegistryKind::Integer || f->data.size() != 4) return std::nullopt;
    const auto &b = f->data;
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

std::optional<double> RegistryReadReal(RegistryRoot root, const std::string &key, const std::string &name) {
    auto bytes = RegistryReadBinary(root, key, name);
    if (!bytes || bytes->size() != 8) return std::nullopt;
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | (*bytes)[size_t(i)];
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

std::optional<bool> RegistryReadBool(RegistryRoot root, const std::string &key, const std::string &name) {
    auto v = RegistryReadInteger(root, key, name);
    if (!v) return std::nullopt;
    return *v != 0;
}

bool RegistryWriteString(RegistryRoot root, const std::string &key, const std::string &name,
                         const std::string &text) {
    return WriteValue(root, key, name, RegistryKind::String, text.data(), text.size());
}

bool RegistryWriteBinary(RegistryRoot root, const std::string &key, const std::string &name,
                         const std::vector<uint8_t> &bytes) {
    return WriteValue(root, key, name, RegistryKind::Binary, bytes.data(), bytes.size());
}

bool RegistryWriteInteger(RegistryRoot root, const std::string &key, const std::string &name, int32_t value) {
    const uint32_t u = uint32_t(value);
    const uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    return WriteValue(root, key, name, RegistryKind::Integer, b, 4);
}

bool RegistryWriteReal(RegistryRoot root, const std::string &key, const std::string &name, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    uint8_t b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = uint8_t(bits >> (8 * i));
    return WriteValue(root, key, name, RegistryKind::Binary, b, 8);
}

bool RegistryWriteBool(RegistryRoot root, const std::string &key, const std::string &name, bool value) {
    return RegistryWriteInteger(root, key, name, value ? 1 : 0);
}

bool RegistryDeleteValue(RegistryRoot root, const std::string &key, const std::string &name) {
    const std::string canonical = CanonicalKey(key);
    return WriteTransaction([&](Database &d) {
        sqlite3_stmt *s = Use(d, StDeleteValue);
        sqlite3_bind_int(s, 1, int(root));
        BindBlob(s, 2, canonical);
        BindBlob(s, 3, Fold(name));
        return Run(s);
    });
}

bool RegistryDeleteKey(RegistryRoot root, const std::string &key) {
    const std::string canonical = CanonicalKey(key);
    if (canonical.empty()) return false;
    const std::string below = canonical + '\\';
    return WriteTransaction([&](Database &d) {
        for (Statement which : {StDeleteKeyValues, StDeleteKeys}) {
            sqlite3_stmt *s = Use(d, which);
            sqlite3_bind_int(s, 1, int(root));
            BindBlob(s, 2, canonical);
            sqlite3_bind_int(s, 3, int(below.size()));
            BindBlob(s, 4, below);
            const int rc = Run(s);
            if (rc != SQLITE_OK) return rc;
        }
        return SQLITE_OK;
    });
}

std::vector<std::string> RegistryValueNames(RegistryRoot root, const std::string &key) {
    const std::string canonical = CanonicalKey(key);
    return WithDb(
        [&](Database &d, int &rc) {
            std::vector<std::string> names;
            sqlite3_stmt *s = Use(d, StValueNames);
            sqlite3_bind_int(s, 1, int(root));
            BindBlob(s, 2, canonical);
            while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
                const char *bytes = static_cast<const char *>(sqlite3_column_blob(s, 0));
                names.emplace_back(bytes ? bytes : "", size_t(sqlite3_column_bytes(s, 0)));
            }
            if (rc == SQLITE_DONE) rc = SQLITE_OK;
            sqlite3_reset(s);
            return names;
        },
        std::vector<std::string>());
}

} // namespace qx
