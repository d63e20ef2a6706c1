// The directory search of file_find_first and file_find_next: a Windows-style mask ("*" and "?",
// letters matched without regard to case) on the last part of a path, and attribute bits.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// Attribute bits of files (fa_readonly ... fa_archive).
enum FileAttribute : int32_t {
    FileAttrReadOnly = 1,
    FileAttrHidden = 2,
    FileAttrSysFile = 4,
    FileAttrVolumeId = 8,
    FileAttrDirectory = 16,
    FileAttrArchive = 32,
};

// Whether a name matches the mask as a Windows directory search matches it.
bool MatchFileMask(const std::string &mask, const std::string &name);
// The attributes of a host path, or -1 when it cannot be read.
int32_t HostFileAttributes(const std::string &host_path);

// Every name the search of the mask finds, in name order: files without special attributes always,
// hidden ones and folders only when attributes asks for them.
std::vector<std::string> FindFiles(const std::string &mask, int32_t attributes);

} // namespace qx
