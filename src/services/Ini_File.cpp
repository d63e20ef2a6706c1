// INI files kept as their lines.
#include "services/Ini_File.h"

#include "platform/Platform_Files.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qx {

namespace {

// Strips only spaces and tabs at both ends; a text of nothing else becomes empty.
std::string Trim(const std::string &s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t'))
        --b;
    return s.substr(a, b - a);
}

// Folds only the ASCII letters, whatever the locale; bytes from 0x80 up must match exactly.
bool SameName(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// The section name of a header line "[name]", or nullopt for any other line.
std::optional<std::string> Header(const std::string &line) {
    const std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    // The first "]" ends the name and anything after it is ignored: "[ Main ] x" gives "Main". A
    // line without "]" is no header.
    const size_t close = t.find(']');
    if (close == std::string::npos) return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

// The key of a "key=value" line (not a comment), or nullopt.
std::optional<std::string> KeyOf(const std::string &line) {
    const std::string t = Trim(line);
    // A line starting with "[" is refused even when it has no "]", so "[a=b" is neither a header
    // nor a key.
    if (t.empty() || t[0] == ';' || t[0] == '[') return std::nullopt;
    const size_t eq = t.find('=');
    if (eq == std::string::npos) return std::nullopt;
    return Trim(t.substr(0, eq));
}

// Expects a line that KeyOf accepted, so there is a "=" to find. The split is at the first one:
// "a=b=c" has the value "b=c".
std::string ValueOf(const std::string &line) {
    std::string v = Trim(line.substr(line.find('=') + 1));
    // A value in matching quotes is read without them.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

} // namespace

CIniFile::CIniFile(std::string host_path) : path_(std::move(host_path)) {
    RemoveStaleTemporary(path_); // left by a write that was killed
    // Only a regular file is read: a folder of that name (".." among them) reads as an empty file.
    std::string text;
    if (!ReadWholeFile(path_, text)) return;
    size_t start = 0;
    // Blank lines are stored as empty strings so that Text() can write them back. A line break at
    // the very end adds no extra line.
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines_.push_back(text.substr(start, end - start));
        // CR LF counts as one break; otherwise an empty line would appear after each line and be
        // saved with the file.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
}

// With two sections of the same name the first is found, and reads, writes and deletions work on
// that one.
size_t CIniFile::FindSection(const std::string &section) const {
    const std::string want = Trim(section);
    for (size_t i = 0; i < lines_.size(); ++i)
        if (auto h = Header(lines_[i]); h && SameName(*h, want)) return i;
    return std::string::npos;
}

// A section runs to the next header of whatever name, or to the end of the file.
size_t CIniFile::SectionEnd(size_t header) const {
    size_t i = header + 1;
    while (i < lines_.size() && !Header(lines_[i]))
        ++i;
    return i;
}

size_t CIniFile::FindKey(size_t header, const std::string &key) const {
    const std::string want = Trim(key);
    const size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i)
        if (auto k = KeyOf(lines_[i]); k && SameName(*k, want)) return i;
    return std::string::npos;
}

// A key with nothing after its "=" gives an empty string, not nullopt, so KeyExists reports it as
// present.
std::optional<std::string> CIniFile::Read(const std::string &section, const std::string &key) const {
    const size_t h = FindSection(section);
    if (h == std::string::npos) return std::nullopt;
    const size_t k = FindKey(h, key);
    if (k == std::string::npos) return std::nullopt;
    return ValueOf(lines_[k]);
}

bool CIniFile::KeyExists(const std::string &section, const std::string &key) const {
    return Read(section, key).has_value();
}

bool CIniFile::SectionExists(const std::string &section) const {
    return FindSection(section) != std::string::npos;
}

// Changes lines_ first and then saves the whole file. When saving fails the change stays in
// memory, and the next save that succeeds writes it too.
bool CIniFile::Write(const std::string &section, const std::string &key, const std::string &value) {
    const std::string line = Trim(key) + "=" + value;
    size_t h = FindSection(section);
    if (h == std::string::npos) {
        lines_.push_back("[" + Trim(section) + "]");
        lines_.push_back(line);
        return Save();
    }
    const size_t k = FindKey(h, key);
    if (k != std::string::npos) {
        // The whole line is replaced, so the key takes the caller's spelling and blanks around the
        // old "=" go.
        lines_[k] = line;
        return Save();
    }
    // After the section's last key, or its header.
    size_t at = h + 1;
    const size_t end = SectionEnd(h);
    for (size_t i = h + 1; i < end; ++i)
        if (KeyOf(lines_[i])) at = i + 1;
    lines_.insert(lines_.begin() + std::ptrdiff_t(at), line);
    return Save();
}

// A missing section or key counts as success and the file is not written. Only the first line with
// the key is removed.
bool CIniFile::DeleteKey(const std::string &section, const std::string &key) {
    const size_t h = FindSection(section);
    if (h == std::string::npos) return true;
    const size_t k = FindKey(h, key);
    if (k == std::string::npos) return true;
    lines_.erase(lines_.begin() + std::ptrdiff_t(k));
    return Save();
}

bool CIniFile::DeleteSection(const std::string &section) {
    const size_t h = FindSection(section);
    if (h == std::string::npos) return true;
    // Takes the comments and blank lines of the section along with its header and keys.
    lines_.erase(lines_.begin() + std::ptrdiff_t(h), lines_.begin() + std::ptrdiff_t(SectionEnd(h)));
    return Save();
}

std::string CIniFile::Text() const {
    std::string out;
    for (const std::string &l : lines_) {
        out += l;
        out += "\r\n";
    }
    return out;
}

bool CIniFile::Save() const {
    const std::string text = Text();
    return ReplaceFileContents(path_, text.data(), text.size());
}

// Reads up to the first character it does not know, so "12abc" is 12 and an empty text is 0. In
// "2e-3" the "-" comes after the "e" and flips the exponent's sign: 2 * 10^-3. For "1,5" the sum
// is 1 + 5 / 10.
double IniReadNumber(const std::string &text) {
    double mantissa_sign = 1, exponent_sign = 1;
    bool point = false, exponent = false;
    // The fraction's digits are gathered as a whole number and divided once, so that "0.75" is 0.75.
    double integer = 0, fraction_digits = 0, fraction_scale = 1;
    // A double, so that a long row of exponent digits cannot overflow an integer.
    double exp = 0;
    for (char c : text) {
        if (c == '.' || c == ',') {
            if (point || exponent) break;
            point = true;
        } else if (c == 'E' || c == 'e') {
            if (exponent) break;
            exponent = true;
        } else if (c == '-') {
            // A minus flips the sign wherever it stands, not only in front: "1-2" reads as -12.
            if (exponent)
                exponent_sign = -exponent_sign;
            else
                mantissa_sign = -mantissa_sign;
        } else if (c >= '0' && c <= '9') {
            const int d = c - '0';
            if (exponent) {
                exp = exp * 10 + d;
            } else if (point) {
                fraction_digits = fraction_digits * 10 + d;
                fraction_scale *= 10;
            } else {
                integer = integer * 10 + d;
            }
        } else {
            break;
        }
    }
    return mantissa_sign * (integer + fraction_digits / fraction_scale) * std::pow(10.0, exponent_sign * exp);
}

std::string IniFormatReal(double x) {
    if (std::isnan(x)) return "NAN";
    if (std::isinf(x)) return x > 0 ? "INF" : "-INF";
    // Catches negative zero too, which would otherwise be printed with a sign.
    if (x == 0) return "0";
    char buf[64];
    // One digit before the point and 14 after it make the 15 significant digits. The exponent is
    // read from this rounded text, so 999999999999999.9 comes out as "1E15".
    std::snprintf(buf, sizeof buf, "%.14e", x);
    // Digits without trailing zeros, and the decimal exponent.
    std::string s = buf;
    const size_t e = s.find('e');
    const int exponent = std::atoi(s.c_str() + e + 1);
    const bool negative = s[0] == '-';
    std::string digits;
    for (size_t i = negative ? 1 : 0; i < e; ++i)
        if (s[i] != '.') digits += s[i];
    // Leaves at least one digit, which the branches below rely on.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string out = negative ? "-" : "";
    // Very large and very small numbers take the E form: 1.5e20 gives "1.5E20" and 0.000001 gives
    // "1E-6".
    if (exponent >= 15 || exponent < -5) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += "E" + std::to_string(exponent);
    } else if (exponent < 0) {
        // For 0.00001 the exponent is -5, which puts four zeros before the digit.
        out += "0." + std::string(size_t(-exponent - 1), '0') + digits;
    } else if (size_t(exponent) + 1 >= digits.size()) {
        // A whole number gets back the zeros stripped above: 1500 has the digits "15" and exponent
        // 3, so two zeros are added.
        out += digits + std::string(size_t(exponent) + 1 - digits.size(), '0');
    } else {
        // The point goes after exponent + 1 digits: "12345" with exponent 3 gives "1234.5".
        out += digits.substr(0, size_t(exponent) + 1) + "." + digits.substr(size_t(exponent) + 1);
    }
    return out;
}

} // namespace qx
