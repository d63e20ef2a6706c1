// Resolving game file names on a case-sensitive file system.
#include "services/File_Path.h"

#include "platform/Platform_Files.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace qx {

std::string FoldFileName(std::string_view name) {
    std::string out(name);
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (c >= 'A' && c <= 'Z') {
            out[i] = char(c + 32);
        } else if (c == 0xC3 && i + 1 < out.size()) {
            // UTF-8 capitals U+00C0 to U+00DE, but the multiplication sign.
            unsigned char d = static_cast<unsigned char>(out[i + 1]);
            // The second byte of these letters also differs by 32: the capital E with acute, C3
            // 89, becomes C3 A9. The pair keeps its length.
            if (d >= 0x80 && d <= 0x9E && d != 0x97) out[i + 1] = char(d + 32);
            // Steps over the second byte so that it is not examined as a character of its own.
            ++i;
        }
    }
    return out;
}

namespace {

// The entry of dir matching part without regard to case, or the empty string.
std::string FindFolded(const std::string &dir, const std::string &part) {
    const std::string want = FoldFileName(part);
    std::vector<std::string> matches;
    std::error_code ec;
    for (fs::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (FoldFileName(entry) == want) matches.push_back(std::move(entry));
    }
    if (matches.empty()) return {};
    // Several entries may differ only in case, and directory order is not fixed, so the smallest
    // name is taken to give the same answer each time.
    return *std::min_element(matches.begin(), matches.end());
}

} // namespace

std::string GamePathToHost(std::string_view name) {
    const std::string host = HostPath(std::string(name));
    // A path that exists as written needs no search of its folders.
    if (host.empty() || PathExists(host)) return host;
    const bool absolute = host[0] == '/';
    const bool trailing = host.back() == '/';
    std::string resolved = absolute ? "/" : "";
    // Set at the first part found neither way. Nothing can exist below it, so the remaining parts
    // are added without further searching.
    bool lost = false;
    size_t start = 0;
    while (start < host.size()) {
        size_t end = host.find('/', start);
        if (end == std::string::npos) end = host.size();
        const std::string part = host.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        // Taken before the slash is added: for the first part of a relative path it is empty,
        // which FindFolded reads as the current folder.
        const std::string dir = resolved;
        if (!resolved.empty() && resolved.back() != '/') resolved += '/';
        if (lost || part == "." || part == ".." || PathExists(resolved + part)) {
            resolved += part;
            continue;
        }
        // For "/data/Save/a.txt" with "save" on disk, "data" is kept, "Save" becomes "save", and
        // "a.txt" is then looked for in "/data/save".
        const std::string found = FindFolded(dir, part);
        if (found.empty()) {
            lost = true;
            resolved += part;
        } else {
            resolved += found;
        }
    }
    // Splitting drops the final slash, so it is put back for callers who gave a folder name ending
    // in one.
    if (trailing && !resolved.empty() && resolved.back() != '/') resolved += '/';
    return resolved;
}

} // namespace qx
