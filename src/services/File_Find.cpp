// Directory search: the folder of the mask found as a game path, its entries matched by the mask.
#include "services/File_Find.h"

#include "platform/Platform_Text.h"
#include "services/File_Path.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qx {

namespace {

char Lower(char c) {
    // Folds the capitals of Windows-1252. The accented ones also lie 32 below their small letters,
    // except 0xD7, the multiplication sign, which has no small form.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'A' && u <= 'Z') return char(u + 32);
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return char(u + 32);
    return c;
}

// "*" any run, "?" any one character; iterative with one backtrack point.
bool Glob(const std::string &mask, const std::string &name) {
    // star remembers the last "*" in the mask and resume the place in the name where its run
    // currently ends. On a mismatch the run grows by one character and matching restarts behind
    // the star. For "a*b" against "axbb" the run ends up as "xb", so the last "b" meets the end of
    // the mask.
    size_t m = 0, n = 0, star = std::string::npos, resume = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || Lower(mask[m]) == Lower(name[n]))) {
            ++m, ++n;
        } else if (m < mask.size() && mask[m] == '*') {
            star = m++;
            resume = n;
        } else if (star != std::string::npos) {
            m = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up, so what remains of the mask may only be stars, which match the empty
    // run.
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

} // namespace

bool MatchFileMask(const std::string &mask, const std::string &name) {
    if (mask.empty()) return false;
    // "*.*" must be handled apart, because Glob would demand a dot and miss names such as
    // "README".
    if (mask == "*.*" || mask == "*") return true;
    // A mask ending in "." asks for names without an extension.
    if (mask.back() == '.' && mask.find_first_of("*?") != std::string::npos) {
        if (name.find('.') != std::string::npos) return false;
        // The dot is taken off since the name has none to match it: "*." becomes "*" and finds
        // "README" but not "a.txt".
        return Glob(mask.substr(0, mask.size() - 1), name);
    }
    return Glob(mask, name);
}

int32_t HostFileAttributes(const std::string &host_path) {
    struct stat st {};
    // stat follows symbolic links, so a link is described by its target and a broken one gives -1.
    if (::stat(host_path.c_str(), &st) != 0) return -1;
    int32_t a = 0;
    if (S_ISDIR(st.st_mode))
        a |= FileAttrDirectory;
    else
        a |= FileAttrArchive;
    if (::access(host_path.c_str(), W_OK) != 0) a |= FileAttrReadOnly;
    const size_t slash = host_path.find_last_of('/');
    const std::string base = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
    // Hidden means a leading dot, as is usual on Unix. The entries "." and ".." are not counted,
    // so a search for folders does not lose them.
    if (base.size() > 1 && base[0] == '.' && base != "..") a |= FileAttrHidden;
    return a;
}

std::vector<std::string> FindFiles(const std::string &mask, int32_t attributes) {
    std::vector<std::string> found;
    const size_t cut = mask.find_last_of("\\/");
    // The separator stays on the folder, so that a mask in the root keeps "/" rather than an empty
    // folder, which would mean the current one.
    const std::string folder = cut == std::string::npos ? std::string() : mask.substr(0, cut + 1);
    const std::string pattern = cut == std::string::npos ? mask : mask.substr(cut + 1);
    // Wildcards belong to the last part only.
    if (pattern.empty() || folder.find_first_of("*?") != std::string::npos) return found;
    const std::string dir = folder.empty() ? std::string(".") : GamePathToHost(folder);
    // A file is left out when it has a special attribute the search did not ask for.
    const int32_t excluded =
        ~attributes & (FileAttrHidden | FileAttrSysFile | FileAttrVolumeId | FileAttrDirectory);
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    // The directory iterator skips "." and "..", while a Windows search reports them in every
    // folder but the root.
    if (!ec && (attributes & FileAttrDirectory) && dir != "/") {
        names.push_back(".");
        names.push_back("..");
    }
    for (const std::string &host_name : names) {
        // The mask is matched against the Windows-1252 form that the caller receives, but the
        // attributes below are read under the host's own name, because only that one exists on
        // disk.
        std::string name = Utf8ToCp1252(host_name).value_or(host_name);
        if (!MatchFileMask(pattern, name)) continue;
        const int32_t a = HostFileAttributes(dir + "/" + host_name);
        if (a < 0 || (a & excluded)) continue;
        found.push_back(std::move(name));
    }
    // Directory order is unspecified. Sorting goes by bytes, so capitals come before small
    // letters.
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace qx
