// File-system layer: game paths (Windows-1252, "\\" or "/" separators) to the host's paths.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// Converts a game path to a host path: "\\" becomes "/", the bytes become UTF-8.
std::string HostPath(const std::string &game_path);

bool PathExists(const std::string &path);
bool FileExists(const std::string &path);
bool DirectoryExists(const std::string &path);
bool MakeDirectories(const std::string &path);
bool RemoveFile(const std::string &path);
bool RemoveDirectory(const std::string &path);
bool RenameFile(const std::string &from, const std::string &to);
std::string CurrentDirectory();
// Names of the ordinary files in a folder (no hidden files, no folders).
std::vector<std::string> ListPlainFiles(const std::string &dir);
// Creates or empties the file and writes all the bytes; false when any step fails, with errno
// telling why.
bool WriteWholeFile(const std::string &path, const void *data, size_t size);
// Writes the bytes to the target's temporary file and renames it over the target, so that the
// target holds either its old or its new content, never a part; false (the target untouched, errno
// telling why) when any step fails. Each target has one temporary file, its name followed by
// ".tmp", taken under a lock: writers of the same target take turns, and a temporary file left by a
// writer that was killed is emptied and reused by the next write.
bool ReplaceFileContents(const std::string &path, const void *data, size_t size);
// The name of a target's temporary file.
std::string TemporaryFileOf(const std::string &path);
// Removes the target's temporary file when no writer holds it (one left by a killed writer).
void RemoveStaleTemporary(const std::string &path);
// Reads a whole regular file (never a folder or a device) into out; false, out empty, when it
// cannot be opened or read. Never throws.
bool ReadWholeFile(const std::string &path, std::string &out);
bool ReadWholeFile(const std::string &path, std::vector<uint8_t> &out);
// The running program's own file.
std::string ProgramFileName();

} // namespace qx
