// Conversions between reals and text, shared by every function that turns a number into text.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace qx {

// The text of a real as the string function gives it: an integral value without decimals, any other
// with two decimals rounded half away from zero.
std::string RealToString(double value);
// value in fixed notation with the given number of decimals (0 to 18), rounded half away from zero
// on its exact binary value.
std::string FormatFixed(double value, int decimals);
// A decimal number with optional sign, "." and exponent, blanks around it; nothing when the text is
// not such a number (the empty or blank text is 0).
std::optional<double> ParseReal(std::string_view text);

} // namespace qx
