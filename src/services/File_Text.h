// A text file of game code: read whole with either line end, or written with CR LF, flushed after
// every write; and the number forms text files use.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qx {

enum class TextMode : int32_t {
    Closed = 0,
    Reading = 1,
    Writing = 2,
};

class CTextFile {
public:
    CTextFile() = default;
    CTextFile(const CTextFile &) = delete;
    CTextFile &operator=(const CTextFile &) = delete;
    ~CTextFile() { Close(); }

    TextMode mode() const { return mode_; }
    // The host path of the file last opened.
    const std::string &path() const { return path_; }
    // Open for writing (an open that failed leaves the mode but not the file).
    bool Writable() const { return out_ != nullptr; }
    // Each open first closes the file. A failed open still leaves the file in the mode asked for
    // (the reads and writes then fail); the result says whether it opened.
    bool OpenRead(const std::string &host_path);
    bool OpenWrite(const std::string &host_path);
    bool OpenAppend(const std::string &host_path);
    // False when closing failed; the file counts as closed all the same.
    bool Close();

    // The rest of the current line without its line end (the position stays at the line end).
    bool ReadString(std::string &out);
    // The next number after blanks and line ends; false when the text there is not a number.
    bool ReadReal(double &out);
    // Skips to the start of the next line.
    bool ReadLn();
    bool Eof() const;

    // Each write is flushed; false (errno telling why) unless every byte reached the file.
    bool WriteString(const std::string &text);
    bool WriteReal(double x);
    bool WriteLn();

private:
    bool Write(const std::string &bytes);
    TextMode mode_ = TextMode::Closed;
    std::vector<char> text_;
    size_t pos_ = 0;
    bool readable_ = false;
    std::FILE *out_ = nullptr;
    std::string path_;
};

// A real as text files write it: fixed notation with 4 decimals of the value rounded to 10
// significant digits ("3.5000").
std::string FormatFileReal(double x);
// The number a text file holds at the start of the text, as a text file reads it: an optional
// sign, digits with a point, an exponent, or "$" and hexadecimal digits; false when the whole text
// is not one.
bool ParseFileReal(const std::string &text, double &out);

} // namespace qx
