// File-system layer over std::filesystem.
#include "platform/Platform_Files.h"

#include "platform/Platform_Text.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qx {

std::string HostPath(const std::string &game_path) {
    std::string p = game_path;
    for (char &c : p)
        if (c == '\\') c = '/';
    return Cp1252ToUtf8(p);
}

namespace {

template <typename Bytes> bool ReadWhole(const std::string &path, Bytes &out) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && st.st_size > 0) out.reserve(size_t(st.st_size));
    char chunk[65536];
    while (ok) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        out.insert(out.end(), chunk, chunk + n);
    }
    ::close(fd);
    if (!ok) out.clear();
    return ok;
}

} // namespace

bool ReadWholeFile(const std::string &path, std::string &out) {
    return ReadWhole(path, out);
}

bool ReadWholeFile(const std::string &path, std::vector<uint8_t> &out) {
    return ReadWhole(path, out);
}

bool PathExists(const std::string &path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool FileExists(const std::string &path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool DirectoryExists(const std::string &path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool MakeDirectories(const std::string &path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    return !ec && fs::is_directory(path, ec);
}

bool RemoveFile(const std::string &path) {
    std::error_code ec;
    return fs::remove(path, ec);
}

bool RemoveDirectory(const std::string &path) {
    std::error_code ec;
    return fs::remove(path, ec); // only an empty folder goes
}

bool RenameFile(const std::string &from, const std::string &to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return !ec;
}

std::string CurrentDirectory() {
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    return ec ? std::string(".") : p.string();
}

std::vector<std::string> ListPlainFiles(const std::string &dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code ec2;
        if (it->is_regular_file(ec2)) names.push_back(name);
    }
    return names;
}

namespace {

// Writes all the bytes to an open file; false with errno set on failure.
bool WriteAll(int fd, const void *data, size_t size) {
    const auto *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Closes a file keeping the errno of an earlier failure.
void CloseKeepingError(int fd) {
    const int error = errno;
    ::close(fd);
    errno = error;
}

// Opens the target's temporary file and locks it; -1 with errno set on failure. A writer may lock
// the file just after another renamed it over the target: the file it locked is then no longer
// the temporary file, and it opens the new one.
int LockTemporary(const std::string &temporary, bool create) {
    for (;;) {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
        if (fd < 0) return -1;
        if (::flock(fd, create ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
            CloseKeepingError(fd);
            return -1;
        }
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) == 0 && ::stat(temporary.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return fd;
        ::close(fd);
        if (!create) {
            errno = ENOENT;
            return -1;
        }
    }
}

} // namespace

bool WriteWholeFile(const std::string &path, const void *data, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    if (!WriteAll(fd, data, size)) {
        CloseKeepingError(fd);
        return false;
    }
    return ::close(fd) == 0;
}

std::string TemporaryFileOf(const std::string &path) {
    return path + ".tmp";
}

bool ReplaceFileContents(const std::string &path, const void *data, size_t size) {
    const std::string temporary = TemporaryFileOf(path);
    const int fd = LockTemporary(temporary, true);
    if (fd < 0) return false;
    const bool ok = ::ftruncate(fd, 0) == 0 && WriteAll(fd, data, size) && ::fsync(fd) == 0 &&
                    ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
    }
    // The lock goes with the close, after the rename, so that the next writer finds a new file.
    CloseKeepingError(fd);
    return ok;
}

void RemoveStaleTemporary(const std::string &path) {
    const std::string temporary = TemporaryFileOf(path);
    const int fd = LockTemporary(temporary, false);
    if (fd < 0) return; // none, or a writer holds it
    ::unlink(temporary.c_str());
    ::close(fd);
}

std::string ProgramFileName() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

} // namespace qx
