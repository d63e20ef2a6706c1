// An INI file: sections of "key=value" lines, found without regard to case; every other line
// (comments, blank lines, text the format does not know) is kept as it is when the file is written
// back. Read with either line end, written with CR LF.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace qx {

class CIniFile {
public:
    // Reads the file at the host path; a missing file is an empty one.
    explicit CIniFile(std::string host_path);

    std::optional<std::string> Read(const std::string &section, const std::string &key) const;
    bool KeyExists(const std::string &section, const std::string &key) const;
    bool SectionExists(const std::string &section) const;
    const std::string &path() const { return path_; }
    // Each change is written to the file at once; false (errno telling why) when that failed.
    bool Write(const std::string &section, const std::string &key, const std::string &value);
    bool DeleteKey(const std::string &section, const std::string &key);
    bool DeleteSection(const std::string &section);

    // The file's text as it is written.
    std::string Text() const;

private:
    // The first line of the section's header, or npos.
    size_t FindSection(const std::string &section) const;
    // The line index of the key within the section starting at line header, or npos.
    size_t FindKey(size_t header, const std::string &key) const;
    size_t SectionEnd(size_t header) const;
    bool Save() const;
    std::string path_;
    std::vector<std::string> lines_;
};

// The number reader of ini_read_real: "1,5" is 1.5, "2e-3" 0.002, "--4" 4, "+4" and " 4" 0.
double IniReadNumber(const std::string &text);
// A real as ini_write_real writes it: general notation, up to 15 significant digits.
std::string IniFormatReal(double x);

} // namespace qx
