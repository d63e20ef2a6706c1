// File-name parts.
#include "services/File_Name.h"

namespace qx {

namespace {

bool Separator(char c) {
    return c == '\\' || c == '/';
}

// The position after the last of the delimiters (0 when there is none).
size_t AfterLast(const std::string &name, const char *delimiters) {
    const size_t p = name.find_last_of(delimiters);
    return p == std::string::npos ? 0 : p + 1;
}

} // namespace

std::string FileNameName(const std::string &name) {
    return name.substr(AfterLast(name, "\\/:"));
}

std::string FileNamePath(const std::string &name) {
    return name.substr(0, AfterLast(name, "\\/:"));
}

std::string FileNameDir(const std::string &name) {
    size_t end = AfterLast(name, "\\/:");
    // The separator goes unless it follows a drive colon or another separator (a root stays one).
    if (end > 1 && Separator(name[end - 1]) && !(Separator(name[end - 2]) || name[end - 2] == ':')) --end;
    return name.substr(0, end);
}

std::string FileNameDrive(const std::string &name) {
    if (name.size() >= 2 && name[1] == ':') return name.substr(0, 2);
    if (name.size() >= 2 && Separator(name[0]) && Separator(name[1])) {
        // \\server\share: up to the separator after the share.
        int separators = 0;
        size_t i = 2;
        while (i < name.size()) {
            if (Separator(name[i]) && ++separators == 2) break;
            ++i;
        }
        return name.substr(0, i);
    }
    return {};
}

std::string FileNameExt(const std::string &name) {
    const size_t p = name.find_last_of(".\\/:");
    if (p == std::string::npos || name[p] != '.') return {};
    return name.substr(p);
}

std::string FileNameChangeExt(const std::string &name, const std::string &extension) {
    const size_t p = name.find_last_of(".\\/:");
    if (p == std::string::npos || name[p] != '.') return name + extension;
    return name.substr(0, p) + extension;
}

} // namespace qx
