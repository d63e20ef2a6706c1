// Text files: reading from a copy of the whole file, writing through a stream flushed per write.
#include "services/File_Text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace qx {

namespace {
// Any byte up to the space counts as blank, so tabs, CR and LF do too. The cast matters where char
// is signed: without it bytes from 0x80 up would be negative and would pass as blanks.
bool Blank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}
bool LineEnd(char c) {
    return c == '\r' || c == '\n';
}
} // namespace

// The path and the mode are set before the file is opened, so a failed open leaves the object in
// Reading with readable_ false, and the read methods test readable_ first.
bool CTextFile::OpenRead(const std::string &host_path) {
    Close();
    path_ = host_path;
    mode_ = TextMode::Reading;
    std::FILE *f = std::fopen(host_path.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
        text_.insert(text_.end(), buf, buf + got);
    // The error flag has to be read before fclose ends the stream. A read that breaks off halfway
    // drops what was already gathered, so a partial file is never offered as a whole one.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) {
        text_.clear();
        return false;
    }
    readable_ = true;
    return true;
}

bool CTextFile::OpenWrite(const std::string &host_path) {
    Close();
    path_ = host_path;
    mode_ = TextMode::Writing;
    out_ = std::fopen(host_path.c_str(), "wb");
    return out_ != nullptr;
}

bool CTextFile::OpenAppend(const std::string &host_path) {
    Close();
    path_ = host_path;
    mode_ = TextMode::Writing;
    out_ = std::fopen(host_path.c_str(), "ab");
    return out_ != nullptr;
}

bool CTextFile::Close() {
    bool ok = true;
    // A file whose open failed still has a mode, and closing it gives false here, or on the next
    // line for writing, where out_ is null. For a file that is open, fclose decides.
    if (mode_ != TextMode::Closed && mode_ == TextMode::Reading && !readable_) ok = false;
    if (mode_ == TextMode::Writing) ok = out_ && std::fclose(out_) == 0;
    out_ = nullptr;
    text_.clear();
    text_.shrink_to_fit();
    pos_ = 0;
    readable_ = false;
    mode_ = TextMode::Closed;
    return ok;
}

// Stopping at the line end means a second call without ReadLn gives an empty string: in "ab", CR
// LF, "cd" the first call gives "ab" and leaves pos_ at 2, and the next one gives "".
bool CTextFile::ReadString(std::string &out) {
    out.clear();
    if (!readable_) return false;
    const size_t start = pos_;
    while (pos_ < text_.size() && !LineEnd(text_[pos_]))
        ++pos_;
    out.assign(text_.data() + start, pos_ - start);
    return true;
}

bool CTextFile::ReadReal(double &out) {
    out = 0;
    if (!readable_) return false;
    // Blanks include line ends, so the number may stand on a later line. The position moves past
    // the whole word before it is parsed, so a word that is no number is used up as well.
    while (pos_ < text_.size() && Blank(text_[pos_]))
        ++pos_;
    const size_t start = pos_;
    while (pos_ < text_.size() && !Blank(text_[pos_]))
        ++pos_;
    if (pos_ == start) return true; // nothing left: 0
    return ParseFileReal(std::string(text_.data() + start, pos_ - start), out);
}

bool CTextFile::ReadLn() {
    if (!readable_) return false;
    while (pos_ < text_.size() && !LineEnd(text_[pos_]))
        ++pos_;
    // Each half of the line end is optional, so CR LF, a lone CR and a lone LF each count as one
    // line end.
    if (pos_ < text_.size() && text_[pos_] == '\r') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    return true;
}

// An unreadable file counts as at its end, so a loop that reads until Eof stops at once.
bool CTextFile::Eof() const {
    return !readable_ || pos_ >= text_.size();
}

bool CTextFile::Write(const std::string &bytes) {
    if (!out_) return false;
    const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), out_) == bytes.size();
    // The error of fwrite is kept because the flush may change errno. It is put back only when the
    // flush succeeded; otherwise the error of the flush stands.
    const int error = errno;
    const bool flushed = std::fflush(out_) == 0;
    if (!whole && flushed) errno = error;
    // The stream's error state would make every later write fail as well: each write stands alone.
    std::clearerr(out_);
    return whole && flushed;
}

bool CTextFile::WriteString(const std::string &text) {
    return Write(text);
}

// The leading space separates numbers written one after another, as ReadReal ends a number at the
// next blank.
bool CTextFile::WriteReal(double x) {
    return Write(" " + FormatFileReal(x));
}

bool CTextFile::WriteLn() {
    return Write("\r\n");
}

std::string FormatFileReal(double x) {
    if (std::isnan(x)) return "NAN";
    if (std::isinf(x)) return x > 0 ? "INF" : "-INF";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9e", x);
    const double rounded = std::strtod(buf, nullptr);
    // The test uses the rounded value, since rounding can reach the limit: 9999999999.7 rounds to
    // 1e10 and is written as "1.000000000E+10".
    if (std::fabs(rounded) >= 1e10) {
        // Too many digits before the point for fixed notation.
        std::snprintf(buf, sizeof buf, "%.9E", rounded);
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%.4f", rounded);
    std::string s = buf;
    // Small negative values such as -0.00001 would otherwise keep a minus sign before a zero.
    if (s == "-0.0000") s = "0.0000";
    return s;
}

bool ParseFileReal(const std::string &text, double &out) {
    out = 0;
    if (text.empty()) return false;
    size_t i = 0;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    if (i < text.size() && text[i] == '$') {
        ++i;
        if (i == text.size()) return false;
        uint64_t v = 0;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return false;
            // For "$1F" v goes from 1 to 1 * 16 + 15 = 31. A leading minus is applied only after
            // the loop.
            v = v * 16 + uint64_t(d);
        }
        out = negative ? -double(v) : double(v);
        return true;
    }
    // Digits, an optional point with digits, an optional exponent: nothing else.
    size_t digits = 0;
    // This scan decides what counts as a number, because strtod alone would also take forms such
    // as "inf" or "nan". "5." and ".5" pass, while "." fails for want of a digit.
    size_t j = i;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9')
        ++j, ++digits;
    if (j < text.size() && text[j] == '.') {
        ++j;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9')
            ++j, ++digits;
    }
    if (digits == 0) return false;
    if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
        ++j;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        size_t exp_digits = 0;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9')
            ++j, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    // Anything left over refuses the whole text, so "12abc" gives false and 0 instead of 12.
    if (j != text.size()) return false;
    errno = 0;
    // The conversion starts behind the sign, which is applied on the next line.
    const double v = std::strtod(text.c_str() + i, nullptr);
    out = negative ? -v : v;
    return true;
}

} // namespace qx
