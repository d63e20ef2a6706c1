// File-system layer over std::filesystem.
#include "platform/Platform_Files.h"

#include "platform/Platform_Text.h"

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qx {

std::string HostPath(const std::string &game_path) {
    std::string p = game_path;
    for (char &c : p)
        if (c == '\\') c = '/';
    return Cp1252ToUtf8(p);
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

std::string ProgramFileName() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

} // namespace qx
