// The parts of a file name as games see them: "\" and "/" separate folders, ":" ends a drive.
#pragma once
#include <string>

namespace qx {

std::string FileNameName(const std::string &name);
std::string FileNamePath(const std::string &name);
std::string FileNameDir(const std::string &name);
std::string FileNameDrive(const std::string &name);
std::string FileNameExt(const std::string &name);
std::string FileNameChangeExt(const std::string &name, const std::string &extension);

} // namespace qx
