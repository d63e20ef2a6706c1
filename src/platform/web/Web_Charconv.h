// Floating-point std::to_chars and std::from_chars, which the C++ library of Debian's Emscripten
// (libc++ 14) does not have yet; the web build includes this header in every engine file. Numbers
// are written and read in the C locale, the only one a page has.
#pragma once
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace std {

inline to_chars_result to_chars(char *first, char *last, double value, chars_format fmt, int precision) {
    const char *format = fmt == chars_format::scientific ? "%.*e" : fmt == chars_format::fixed ? "%.*f" : "%.*g";
    const int n = std::snprintf(first, size_t(last - first), format, precision, value);
    if (n < 0 || n >= last - first) return {last, errc::value_too_large};
    return {first + n, errc()};
}

inline from_chars_result from_chars(const char *first, const char *last, double &value,
                                    chars_format = chars_format::general) {
    // strtod takes blanks, a sign '+' and hexadecimal forms that from_chars refuses.
    if (first == last || *first == ' ' || *first == '\t' || *first == '\n' || *first == '+' ||
        (last - first > 1 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')))
        return {first, errc::invalid_argument};
    const std::string text(first, last);
    char *end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return {first, errc::invalid_argument};
    value = v;
    return {first + (end - text.c_str()), errc()};
}

} // namespace std
