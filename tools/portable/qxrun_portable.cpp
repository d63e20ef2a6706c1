// The launcher at the head of a portable game. It needs nothing but the C library: it unpacks the
// runtime pack at the end of its own file (the player and the libraries that travel with the game)
// once into a per-user cache folder named by the pack's hash, and runs that player on its own file.
// When the cache cannot be written it unpacks into a temporary folder for this run only.
#include "Portable_Message.h"
#include "Portable_Pack.h"

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace qx::portable;

namespace {

constexpr uint64_t GameDataOffset = 1600000;
constexpr const char *MsgCorrupted = "Failed to load the game data. File seems corrupted.";
constexpr const char *PlayerPath = "/bin/qxrun";

enum class Unpacked { Ok, Damaged, CannotWrite };

// Reads the pack in order, hashing what it reads.
struct PackReader {
    int fd;
    uint64_t left;
    Sha256 sha;
    bool Read(void *out, size_t n) {
        if (n > left) return false;
        auto *p = static_cast<uint8_t *>(out);
        size_t done = 0;
        while (done < n) {
            const ssize_t r = read(fd, p + done, n - done);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            done += size_t(r);
        }
        sha.Update(p, n);
        left -= n;
        return true;
    }
    bool ReadU32(uint32_t &v) {
        uint8_t b[4];
        if (!Read(b, 4)) return false;
        v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    bool ReadU64(uint64_t &v) {
        uint8_t b[8];
        if (!Read(b, 8)) return false;
        v = 0;
        for (int i = 7; i >= 0; --i)
            v = v << 8 | b[i];
        return true;
    }
};

bool WriteAll(int fd, const uint8_t *p, size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w, n -= size_t(w);
    }
    return true;
}

bool MakeDirs(const std::string &path, mode_t mode) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        if (mkdir(path.substr(0, i).c_str(), mode) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsDirectory(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void RemoveTree(const std::string &dir) {
    nftw(
        dir.c_str(), [](const char *p, const struct stat *, int, FTW *) { return remove(p) == 0 ? 0 : 0; },
        16, FTW_DEPTH | FTW_PHYS);
}

// Inflates one entry's stored bytes into fd; Damaged when the stream is bad or its size is not size.
Unpacked InflateEntry(PackReader &in, uint64_t stored, uint64_t size, int fd) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return Unpacked::Damaged;
    std::vector<uint8_t> src(1 << 16), dst(1 << 16);
    uint64_t produced = 0;
    int status = Z_OK;
    Unpacked result = Unpacked::Ok;
    while (status != Z_STREAM_END && result == Unpacked::Ok) {
        if (z.avail_in == 0) {
            const size_t take = size_t(std::min<uint64_t>(stored, src.size()));
            if (take == 0 || !in.Read(src.data(), take)) {
                result = Unpacked::Damaged;
                break;
            }
            stored -= take;
            z.next_in = src.data();
            z.avail_in = uInt(take);
        }
        z.next_out = dst.data();
        z.avail_out = uInt(dst.size());
        status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            result = Unpacked::Damaged;
            break;
        }
        const size_t got = dst.size() - z.avail_out;
        produced += got;
        if (produced > size)
            result = Unpacked::Damaged;
        else if (!WriteAll(fd, dst.data(), got))
            result = Unpacked::CannotWrite;
    }
    // The stream must end exactly where the entry's stored bytes end.
    if (result == Unpacked::Ok && (produced != size || stored != 0 || z.avail_in != 0))
        result = Unpacked::Damaged;
    inflateEnd(&z);
    return result;
}

// Unpacks the whole pack into dir (which exists and is empty); Ok only when every entry is whole and
// the pack's hash is the one in the trailer.
Unpacked UnpackTo(int fd, const Trailer &t, const std::string &dir) {
    if (lseek(fd, off_t(t.pack_offset), SEEK_SET) < 0) return Unpacked::Damaged;
    PackReader in{fd, t.pack_size, {}};
    while (in.left > 0) {
        uint32_t length = 0, mode = 0;
        uint64_t size = 0, stored = 0;
        if (!in.ReadU32(length) || length > MaxPathLength) return Unpacked::Damaged;
        std::string path(length, '\0');
        if (!in.Read(path.data(), length) || !IsSafePackPath(path)) return Unpacked::Damaged;
        if (!in.ReadU32(mode) || !in.ReadU64(size) || !in.ReadU64(stored)) return Unpacked::Damaged;
        if (size > MaxEntrySize || stored > in.left) return Unpacked::Damaged;
        const std::string target = dir + "/" + path;
        const size_t slash = target.rfind('/');
        if (!MakeDirs(target.substr(0, slash), 0755)) return Unpacked::CannotWrite;
        const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0755);
        if (out < 0) return errno == EEXIST ? Unpacked::Damaged : Unpacked::CannotWrite;
        Unpacked r = InflateEntry(in, stored, size, out);
        if (close(out) != 0 && r == Unpacked::Ok) r = Unpacked::CannotWrite;
        if (r != Unpacked::Ok) return r;
    }
    uint8_t sha[32];
    in.sha.Final(sha);
    return std::memcmp(sha, t.sha256, 32) == 0 ? Unpacked::Ok : Unpacked::Damaged;
}

std::string Env(const char *name) {
    const char *v = std::getenv(name);
    return v ? v : "";
}

// The per-user cache of unpacked runtimes; empty when there is no home to put it in.
std::string CacheBase() {
    std::string base = Env("XDG_CACHE_HOME");
    if (base.empty() || base[0] != '/') {
        const std::string home = Env("HOME");
        if (home.empty() || home[0] != '/') return {};
        base = home + "/.cache";
    }
    return base + "/quillex/runtime";
}

// The folder for temporary files, chosen as the player chooses it.
std::string TempBase() {
    for (const char *name : {"temp", "tmp", "TMPDIR"}) {
        const std::string v = Env(name);
        if (!v.empty() && IsDirectory(v)) return v;
    }
    return "/tmp";
}

std::vector<char *> PlayerArgs(const std::string &player, const std::string &game, int argc, char **argv) {
    static std::string p, g;
    p = player, g = game;
    std::vector<char *> args{p.data(), g.data()};
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    return args;
}

[[noreturn]] void Fail(const std::string &text) {
    ShowLauncherMessage(text);
    std::exit(1);
}

// Runs the player from a folder that is removed afterwards; returns the player's exit status.
int RunAndRemove(const std::string &dir, const std::string &game, int argc, char **argv) {
    std::vector<char *> args = PlayerArgs(dir + PlayerPath, game, argc, argv);
    // Keyboard interrupts reach the player, which ends the game; this process stays to clean up.
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        execv(args[0], args.data());
        std::fprintf(stderr, "Error: Cannot run the player %s: %s\n", args[0], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    if (child > 0)
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    RemoveTree(dir);
    if (child < 0) return 1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

} // namespace

int main(int argc, char **argv) {
    char self_buf[PATH_MAX];
    if (!realpath("/proc/self/exe", self_buf)) Fail("Error: Cannot read the file.");
    const std::string self = self_buf;
    const int fd = open(self.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) Fail("Error: Cannot read the file.");
    uint8_t raw[TrailerSize];
    Trailer t;
    if (uint64_t(st.st_size) < TrailerSize ||
        pread(fd, raw, TrailerSize, off_t(uint64_t(st.st_size) - TrailerSize)) != ssize_t(TrailerSize) ||
        !DecodeTrailer(raw, uint64_t(st.st_size), GameDataOffset, t))
        Fail(MsgCorrupted);

    const std::string key = Hex(t.sha256, sizeof t.sha256);
    const std::string base = CacheBase();
    if (!base.empty()) {
        const std::string ready = base + "/" + key;
        if (!IsDirectory(ready + "/bin") && MakeDirs(base, 0700)) {
            // Unpack under a name of our own, then rename: a copy started at the same time either
            // wins the rename or finds the folder the other one finished.
            std::string temp = base + "/." + key + ".XXXXXX";
            if (mkdtemp(temp.data())) {
                const Unpacked r = UnpackTo(fd, t, temp);
                if (r == Unpacked::Damaged) {
                    RemoveTree(temp);
                    Fail(MsgCorrupted);
                }
                if (r != Unpacked::Ok || rename(temp.c_str(), ready.c_str()) != 0) RemoveTree(temp);
            }
        }
        if (IsDirectory(ready + "/bin")) {
            // The file stays open (it closes on exec) for the fallback below.
            std::vector<char *> args = PlayerArgs(ready + PlayerPath, self, argc, argv);
            execv(args[0], args.data());
            // A cache on a file system that forbids running programs: fall back to a temporary folder.
        }
    }

    std::string temp = TempBase() + "/qxrun-portable.XXXXXX";
    if (!mkdtemp(temp.data())) Fail("Error: Cannot unpack the game: " + temp + ": " + std::strerror(errno));
    const Unpacked r = UnpackTo(fd, t, temp);
    close(fd);
    if (r != Unpacked::Ok) {
        const int saved = errno;
        RemoveTree(temp);
        if (r == Unpacked::Damaged) Fail(MsgCorrupted);
        Fail("Error: Cannot unpack the game: " + temp + ": " + std::strerror(saved));
    }
    return RunAndRemove(temp, self, argc, argv);
}
