// Conversions between reals and strings, chr and ord, and the string_ functions on 8-bit strings
// with positions counted from 1.
#include "code/Function_String.h"

#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Limits.h"
#include "code/Function_Args.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace qx {

// Rounds halves away from zero, judged on the exact binary value. 0.125 with two decimals gives
// "0.13", where printf would round to even and give "0.12"; 1.005 is stored slightly below its
// written value and gives "1.00".
std::string FormatFixed(double value, int decimals) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    decimals = std::clamp(decimals, 0, 18);
    // A double m × 2^e (m of 53 bits) has at most 53 - e decimals, so printing that many gives its
    // exact value; the digit after the last kept decimal then decides the rounding alone.
    int exponent = 0;
    std::frexp(value, &exponent);
    // At least decimals + 1 digits are printed, because large values make 53 - exponent negative
    // and the rounding digit must still exist. The cap of 1100 loses nothing: the smallest double,
    // 2^-1074, has 1074 decimals.
    const int precision = std::clamp(53 - exponent, decimals + 1, 1100);
    // The extra 320 covers the up to 309 digits before the point, the point itself and the
    // terminator.
    std::string digits(size_t(precision) + 320, '\0');
    // The magnitude is printed and rounded; the sign is put back at the end.
    int n = std::snprintf(digits.data(), digits.size(), "%.*f", precision, std::fabs(value));
    digits.resize(size_t(n));
    const size_t point = digits.find('.');
    const bool up = digits[point + size_t(decimals) + 1] >= '5';
    digits.resize(point + size_t(decimals) + 1);
    // Carries by hand from the last kept digit. For 9.996 with two decimals, "9.99" turns into
    // "0.00" from right to left, and the 1 inserted at the front makes "10.00". The point is
    // stepped over.
    if (up) {
        size_t i = digits.size();
        while (i-- > 0) {
            if (digits[i] == '.') continue;
            if (digits[i] != '9') {
                ++digits[i];
                break;
            }
            digits[i] = '0';
            if (i == 0) digits.insert(digits.begin(), '1');
        }
    }
    if (decimals == 0) digits.pop_back(); // the point
    // A negative value that rounds to zero loses its sign: -0.001 gives "0.00", not "-0.00".
    const bool zero = digits.find_first_not_of("0.") == std::string::npos;
    return value < 0 && !zero ? "-" + digits : digits;
}

// Whole values print without decimals and all others with two: 3 gives "3", 3.14159 gives "3.14"
// and 2.999 gives "3.00". Infinities and NaN fall through to FormatFixed.
std::string RealToString(double value) {
    if (std::isfinite(value) && value == std::nearbyint(value)) {
        // Catches negative zero, which "%.0f" would print as "-0".
        if (value == 0) return "0";
        // Large enough for the longest finite double, 309 digits and a sign.
        char buf[400];
        int n = std::snprintf(buf, sizeof buf, "%.0f", value);
        return std::string(buf, size_t(n));
    }
    return FormatFixed(value, 2);
}

namespace {
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Created on first use and kept for the life of the process, so ParseReal does not build a locale
// for each conversion.
locale_t CLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}
} // namespace

// Checks the whole text against a plain decimal grammar before converting it, because strtod alone
// would also accept hexadecimal, "inf" and "nan", and would stop silently at trailing characters.
// An empty optional means the text is not a number.
std::optional<double> ParseReal(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b]))
        ++b;
    while (e > b && IsBlank(text[e - 1]))
        --e;
    // Empty or blank text counts as 0, not as a failure. It also means s below has at least one
    // character.
    if (b == e) return 0.0;
    // The copy supplies the terminating zero that strtod_l needs and a string_view does not
    // promise.
    const std::string s(text.substr(b, e - b));
    size_t i = 0;
    if (s[i] == '+' || s[i] == '-') ++i;
    // Digits on both sides of the point are counted together, so ".5" and "5." pass while "." and
    // "-" are refused.
    size_t mantissa_digits = 0;
    while (i < s.size() && IsDigit(s[i]))
        ++i, ++mantissa_digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i]))
            ++i, ++mantissa_digits;
    }
    if (mantissa_digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exponent_digits = 0;
        while (i < s.size() && IsDigit(s[i]))
            ++i, ++exponent_digits;
        // Refuses "1e" and "1e+", which strtod would read as 1.
        if (exponent_digits == 0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    // The text is plain decimal now; read it with "." as the separator whatever the locale.
    double v = strtod_l(s.c_str(), nullptr, CLocale());
    // "1e999" matches the grammar but overflows to infinity.
    if (std::isinf(v)) return std::nullopt; // beyond the range of a real
    return v;
}

namespace {

void StringError(RValue &result, const char *name, const char *problem) {
    ReportActionError(std::string("Error in function ") + name + "(): " + problem, false);
    result.SetReal(0.0);
}

void real(QX_ARGS) {
    if (args[0].kind == ty_real) return result.SetReal(args[0].real);
    std::optional<double> v = ParseReal(args[0].str.view());
    if (!v) {
        ReportActionError("Error in function real().", false);
        return result.SetReal(0.0);
    }
    result.SetReal(*v);
}

void string(QX_ARGS) {
    if (args[0].kind == ty_string) return result.SetString(args[0].str);
    result.SetString(RealToString(args[0].real));
}

void string_format(QX_ARGS) {
    if (args[0].kind == ty_string) return result.SetString(args[0].str);
    // The width is a minimum, and is checked before any padding is allocated.
    // string_format(3.14159, 8, 2) puts four spaces before "3.14"; a longer text is not cut.
    const int64_t total = ArgInt(args[1]);
    if (!StringLengthAllowed(double(total)))
        return StringError(result, "string_format", "the width is too large.");
    const int64_t decimals = std::clamp<int64_t>(ArgInt(args[2]), 0, 18);
    std::string text = FormatFixed(args[0].real, int(decimals));
    // Compared as signed numbers, so a negative width adds nothing instead of turning into a huge
    // unsigned one.
    if (int64_t(text.size()) < total) text.insert(0, size_t(total) - text.size(), ' ');
    result.SetString(text);
}

void chr(QX_ARGS) {
    // Only the low 8 bits count: 321 gives the same character as 65, and -1 the same as 255.
    const char c = char(uint8_t(uint64_t(ArgInt(args[0]))));
    // The explicit length keeps chr(0) a string of one zero byte; read as a C string it would be
    // empty.
    result.SetString(std::string_view(&c, 1));
}

void ord(QX_ARGS) {
    std::string_view s = ArgString(args[0]);
    // The cast to uint8_t keeps bytes above 127 positive where char is signed.
    result.SetReal(s.empty() ? 0.0 : double(uint8_t(s[0])));
}

void string_length(QX_ARGS) {
    result.SetReal(double(ArgString(args[0]).size()));
}

void string_pos(QX_ARGS) {
    std::string_view sub = ArgString(args[0]), str = ArgString(args[1]);
    // find would report an empty substring at offset 0, which would come out as position 1; here
    // it counts as not found and gives 0.
    size_t p = sub.empty() ? std::string_view::npos : str.find(sub);
    result.SetReal(p == std::string_view::npos ? 0.0 : double(p + 1));
}

// count characters of s from the 1-based index; an index below 1 counts as 1.
std::string_view Copy(std::string_view s, int64_t index, int64_t count) {
    if (index < 1) index = 1;
    // Also keeps index - 1 within s, since substr throws for a start beyond the end.
    if (index > int64_t(s.size()) || count < 0) return {};
    // The count is cut to what remains, without adding index and count, which could overflow. From
    // "hello", index 4 and count 10 leave min(10, 2) characters, "lo".
    return s.substr(size_t(index - 1), size_t(std::min<int64_t>(count, int64_t(s.size()) - index + 1)));
}

void string_copy(QX_ARGS) {
    result.SetString(Copy(ArgString(args[0]), ArgInt(args[1]), ArgInt(args[2])));
}
// Takes the index rule of Copy: an index below 1 gives the first character and one past the end an
// empty string.
void string_char_at(QX_ARGS) {
    result.SetString(Copy(ArgString(args[0]), ArgInt(args[1]), 1));
}

void string_delete(QX_ARGS) {
    std::string_view s = ArgString(args[0]);
    const int64_t index = ArgInt(args[1]), count = ArgInt(args[2]);
    // Unlike string_copy, an index below 1 is not raised to 1: nothing is deleted and the text
    // comes back unchanged.
    if (index < 1 || index > int64_t(s.size()) || count <= 0)
        return result.SetString(args[0].kind == ty_string ? args[0].str : RString());
    std::string out(s.substr(0, size_t(index - 1)));
    // rest counts the characters from index to the end. Comparing count with it first avoids
    // overflow in index - 1 + count. For "hello", index 2 and count 3, rest is 4, so "h" is joined
    // with the text from offset 4, giving "ho".
    const int64_t rest = int64_t(s.size()) - (index - 1);
    if (count < rest) out += s.substr(size_t(index - 1 + count));
    result.SetString(out);
}

void string_insert(QX_ARGS) {
    std::string_view sub = ArgString(args[0]), s = ArgString(args[1]);
    // The upper bound of size + 1 means insertion after the last character, so an index too large
    // appends and one too small prepends. "X" into "abc" at 2 gives "aXbc".
    const int64_t index = std::clamp<int64_t>(ArgInt(args[2]), 1, int64_t(s.size()) + 1);
    if (!StringLengthAllowed(double(s.size()) + double(sub.size())))
        return StringError(result, "string_insert", "the result would be too long.");
    std::string out;
    out.reserve(s.size() + sub.size());
    out.append(s.substr(0, size_t(index - 1))).append(sub).append(s.substr(size_t(index - 1)));
    result.SetString(out);
}

// Shifts the 26 letters starting at From onto those starting at To. Other bytes, accented letters
// above 127 included, stay as they are, whatever the locale.
template <char From, char To> void MapCase(QX_ARGS) {
    std::string s(ArgString(args[0]));
    for (char &c : s)
        if (c >= From && c <= From + 25) c = char(c - From + To);
    result.SetString(s);
}

void string_repeat(QX_ARGS) {
    std::string_view s = ArgString(args[0]);
    const int64_t count = ArgInt(args[1]);
    if (count <= 0 || s.empty()) return result.SetString(RString());
    // Dividing the limit avoids the overflow that count * size could cause. The test for an empty
    // s above also prevents a division by zero.
    if (uint64_t(count) > MaxStringLength / s.size())
        return StringError(result, "string_repeat", "the result would be too long.");
    std::string out;
    out.reserve(s.size() * size_t(count));
    for (int64_t i = 0; i < count; ++i)
        out.append(s);
    result.SetString(out);
}

// Keeps the accepted bytes in their order: "a1-b2" gives "ab" with IsLetter and "12" with IsDigit.
template <bool (*Keep)(char)> void Filter(QX_ARGS) {
    std::string out;
    for (char c : ArgString(args[0]))
        if (Keep(c)) out += c;
    result.SetString(out);
}
bool IsLetterOrDigit(char c) {
    return IsLetter(c) || IsDigit(c);
}

// str with the first (or every) occurrence of sub replaced, scanning left to right and never
// looking into text already replaced.
std::string Replace(std::string_view s, std::string_view sub, std::string_view with, bool all) {
    // An empty sub would match at from again and again without advancing it, and with all set the
    // loop would not end.
    if (sub.empty()) return std::string(s);
    std::string out;
    size_t from = 0;
    // Copies the gap before each match, then the replacement, and resumes after the match in s.
    // Replacing "aa" by "b" in "aaa" gives "ba".
    for (size_t p; (p = s.find(sub, from)) != std::string_view::npos;) {
        out.append(s.substr(from, p - from)).append(with);
        from = p + sub.size();
        if (!all) break;
    }
    out.append(s.substr(from));
    return out;
}
void string_replace(QX_ARGS) {
    std::string_view s = ArgString(args[0]), sub = ArgString(args[1]), with = ArgString(args[2]);
    // The length matters only if a match exists, since otherwise s comes back unchanged. Doubles
    // are used because a shorter replacement would wrap an unsigned difference.
    if (!sub.empty() && s.find(sub) != std::string_view::npos &&
        !StringLengthAllowed(double(s.size()) + double(with.size()) - double(sub.size())))
        return StringError(result, "string_replace", "the result would be too long.");
    result.SetString(Replace(s, sub, with, false));
}
void string_replace_all(QX_ARGS) {
    std::string_view s = ArgString(args[0]), sub = ArgString(args[1]), with = ArgString(args[2]);
    // Each replacement may grow the text; refuse a result beyond the longest string.
    if (!sub.empty() && with.size() > sub.size()) {
        // Counts matches with the same non-overlapping steps as Replace, so n is the exact number
        // of replacements. If the two scans differed, the length check would be wrong.
        size_t n = 0;
        for (size_t p = 0; (p = s.find(sub, p)) != std::string_view::npos; p += sub.size())
            ++n;
        if (!StringLengthAllowed(double(s.size()) + double(n) * double(with.size() - sub.size())))
            return StringError(result, "string_replace_all", "the result would be too long.");
    }
    result.SetString(Replace(s, sub, with, true));
}

// Matches do not overlap: "aa" occurs twice in "aaaa", not three times. An empty substring counts
// 0, and skipping it also avoids a loop that never advances.
void string_count(QX_ARGS) {
    std::string_view sub = ArgString(args[0]), s = ArgString(args[1]);
    size_t n = 0;
    if (!sub.empty())
        for (size_t p = 0; (p = s.find(sub, p)) != std::string_view::npos; p += sub.size())
            ++n;
    result.SetReal(double(n));
}

// The argument order differs between functions: string_pos, string_insert and string_count take
// the substring first, while string_replace and string_replace_all take the full text first.
void Add() {
    AddFunction("real", real, 1);
    AddFunction("string", string, 1);
    AddFunction("string_format", string_format, 3);
    AddFunction("chr", chr, 1);
    AddFunction("ord", ord, 1);
    AddFunction("string_length", string_length, 1);
    AddFunction("string_pos", string_pos, 2);
    AddFunction("string_copy", string_copy, 3);
    AddFunction("string_char_at", string_char_at, 2);
    AddFunction("string_delete", string_delete, 3);
    AddFunction("string_insert", string_insert, 3);
    AddFunction("string_lower", MapCase<'A', 'a'>, 1);
    AddFunction("string_upper", MapCase<'a', 'A'>, 1);
    AddFunction("string_repeat", string_repeat, 2);
    AddFunction("string_letters", Filter<IsLetter>, 1);
    AddFunction("string_digits", Filter<IsDigit>, 1);
    AddFunction("string_lettersdigits", Filter<IsLetterOrDigit>, 1);
    AddFunction("string_replace", string_replace, 3);
    AddFunction("string_replace_all", string_replace_all, 3);
    AddFunction("string_count", string_count, 2);
}

// Built during static initialization, so the functions are handed over without an explicit call
// from elsewhere in the program.
const FunctionRegistrar registrar(Add);

} // namespace

} // namespace qx
