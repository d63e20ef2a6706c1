/*
 * Turns a value into the text of a debug line: strings pass through, and reals get the fewest
 * decimals, from a fixed set, that show them in full, else ten.
 */
#include "services/Debug_Format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qx {

namespace {

constexpr double Tolerance = 1e-12;

bool NearInteger(double v) {
    return std::fabs(v - std::nearbyint(v)) <= Tolerance;
}

std::string Fixed(double v, int decimals) {
    // Wide enough for the largest double: 309 digits, a sign, the point and 10 decimals.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    // Rounding may leave a negative zero.
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

// The value rounded to 10 significant digits.
double Significant10(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9e", v);
    return std::strtod(buf, nullptr);
}

} // namespace

std::string DebugFormatValue(const RValue &v) {
    if (v.kind == ty_string) return v.str.str();
    const double r = v.real;
    if (!std::isfinite(r)) return Fixed(r, 0);
    if (NearInteger(r)) return Fixed(std::nearbyint(r), 0);
    int decimals = 10;
    // 0.5 stops at 2 because 50 is whole, and shows as 0.50; 1/3 passes no test, keeps 10 and
    // shows as 0.3333333333.
    for (int d : {2, 4, 6, 8})
        if (NearInteger(r * std::pow(10.0, d))) {
            decimals = d;
            break;
        }
    return Fixed(Significant10(r), decimals);
}

std::string DebugLine(const std::string &name, const RValue &v) {
    std::string line = name + ":";
    // Only pads: a longer name keeps its length and pushes the value right.
    if (line.size() < 20) line.resize(20, ' ');
    line += DebugFormatValue(v);
    std::string out;
    out.reserve(line.size() + 1);
    for (char c : line)
        if (c != '\0') out += c;
    out += '\n';
    return out;
}

std::string DebugRule(int n) {
    return std::string(size_t(n), '_') + "\n";
}

} // namespace qx
