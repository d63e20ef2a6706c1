// File-system layer over std::filesystem.
#include "platform/Platform_Files.h"

#include "platform/Platform_Text.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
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

bool ReplaceFileContents(const std::string &path, const void *data, size_t size) {
    const std::string temporary = path + ".tmp-" + std::to_string(getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const auto *p = static_cast<const char *>(data);
    bool ok = true;
    while (ok && size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) {
            p += n;
            size -= size_t(n);
        }
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

std::string ProgramFileName() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

} // namespace qx
