// Type tests, arithmetic, trigonometry, the random functions, min, max, mean, median, choose and
// the point and direction helpers.
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Random.h"
#include "code/Function_Args.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qx {

namespace {

constexpr double Pi = 3.141592653589793;

// Reports a failed computation; the result stays 0.
void MathError(RValue &result, const char *name) {
    ReportActionError(std::string("Error in function ") + name + "().", false);
    result.SetReal(0.0);
}

void is_real(QX_ARGS) {
    result.SetReal(args[0].kind == ty_real ? 1.0 : 0.0);
}
void is_string(QX_ARGS) {
    result.SetReal(args[0].kind == ty_string ? 1.0 : 0.0);
}
// The argument only scales the value drawn by RandomReal, so its sign carries over to the result.
void random(QX_ARGS) {
    result.SetReal(RandomReal() * ArgReal(args[0]));
}

// The functions of one real argument that cannot fail.
template <double (*F)(double)> void Unary(QX_ARGS) {
    // F is a template argument, so each instantiation is a function of its own with the signature
    // AddFunction takes, and needs no wrapper written by hand.
    result.SetReal(F(ArgReal(args[0])));
}
double Abs(double r) {
    return std::fabs(r);
}
// 2.5 gives 2 and 3.5 gives 4, where std::round would give 3 and 4.
double Round(double r) {
    return std::nearbyint(r);
} // the default rounding mode: ties to even
double Floor(double r) {
    return std::floor(r);
}
double Ceil(double r) {
    return std::ceil(r);
}
// NaN fails both comparisons and gives 0.
double Sign(double r) {
    return r > 0 ? 1.0 : r < 0 ? -1.0 : 0.0;
}
// Truncation goes toward zero, so the sign of r is kept: -2.25 gives -0.25, where subtracting the
// floor would give 0.75.
double Frac(double r) {
    return r - std::trunc(r);
}
double Sqr(double r) {
    return r * r;
}
double Exp(double r) {
    return std::exp(r);
}
double Sin(double r) {
    return std::sin(r);
}
double Cos(double r) {
    return std::cos(r);
}
double Tan(double r) {
    return std::tan(r);
}
double ArcTan(double r) {
    return std::atan(r);
}
double DegToRad(double r) {
    return r * Pi / 180.0;
}
double RadToDeg(double r) {
    return r * 180.0 / Pi;
}

// The functions of one real argument defined only on part of the line.
template <double (*F)(double), bool (*Valid)(double), const char *Name> void Partial(QX_ARGS) {
    double r = ArgReal(args[0]);
    // The test comes before F, so the NaN or infinity that F yields outside its domain is not
    // stored. NaN fails the comparisons in Positive, NotNegative and UnitRange, so it is reported
    // as well.
    if (!Valid(r)) return MathError(result, Name);
    result.SetReal(F(r));
}
// Zero is excluded because its logarithm is minus infinity; NotNegative lets it through for the
// square root.
bool Positive(double r) {
    return r > 0;
}
bool NotNegative(double r) {
    return r >= 0;
}
bool UnitRange(double r) {
    return r >= -1 && r <= 1;
}
double Sqrt(double r) {
    return std::sqrt(r);
}
double Ln(double r) {
    return std::log(r);
}
double Log2(double r) {
    return std::log2(r);
}
double Log10(double r) {
    return std::log10(r);
}
double ArcSin(double r) {
    return std::asin(r);
}
double ArcCos(double r) {
    return std::acos(r);
}
// Named arrays, because a string literal cannot be a template argument of Partial.
constexpr char NameSqrt[] = "sqrt", NameLn[] = "ln", NameLog2[] = "log2", NameLog10[] = "log10",
               NameArcSin[] = "arcsin", NameArcCos[] = "arccos";

// Takes y first, like std::atan2. Only NaN is an error; two zeros are passed on and give an angle.
void arctan2(QX_ARGS) {
    double y = ArgReal(args[0]), x = ArgReal(args[1]);
    if (std::isnan(x) || std::isnan(y)) return MathError(result, "arctan2");
    result.SetReal(std::atan2(y, x));
}

// Square and multiply for an integer exponent; the reciprocal for a negative one.
double IntPower(double base, double exponent) {
    double n = std::fabs(exponent);
    // An infinite exponent equals its own truncation, so power sends it here too. It must leave
    // before the cast to uint64_t, which is undefined for a value that does not fit.
    if (n >= 9007199254740992.0) return std::pow(base, exponent); // beyond 2^53: inf, 0 or 1 anyway
    uint64_t k = uint64_t(n);
    double r = 1.0, b = base;
    // b runs through base, base^2, base^4 and so on, and r takes those whose bit is set in k. For
    // 3^5, k is binary 101: r becomes 3, the 9 is skipped, and 3 * 81 gives 243.
    while (k) {
        if (k & 1) r *= b;
        b *= b;
        k >>= 1;
    }
    // power(2, -3) builds 8 and returns 0.125. A zero base would divide by zero here, but power
    // handles that case before calling.
    return exponent < 0 ? 1.0 / r : r;
}

void power(QX_ARGS) {
    double base = ArgReal(args[0]), exponent = ArgReal(args[1]);
    // Tested before the base, so power(0, 0) is 1 and not an error.
    if (exponent == 0) return result.SetReal(1.0);
    if (base == 0) {
        if (exponent > 0) return result.SetReal(0.0);
        // Zero to a negative exponent would be a division by zero; a NaN exponent also ends up
        // here.
        return MathError(result, "power");
    }
    // Whole exponents must branch off before the logarithm below, which has no value for a
    // negative base: power(-2, 3) is -8 by multiplication.
    if (exponent == std::trunc(exponent)) return result.SetReal(IntPower(base, exponent));
    // Only fractional or NaN exponents are left, and a negative base has no real result for a
    // fractional one.
    if (base < 0 || std::isnan(exponent) || std::isnan(base)) return MathError(result, "power");
    result.SetReal(std::exp(exponent * std::log(base)));
}

// The base comes first and the value second: logn(2, 8) divides ln 8 by ln 2 and gives 3, up to
// rounding.
void logn(QX_ARGS) {
    double n = ArgReal(args[0]), x = ArgReal(args[1]);
    // The comparisons are negated so that NaN fails them too. A base of 1 would divide by ln 1,
    // which is 0.
    if (!(x > 0) || !(n > 0) || n == 1) return MathError(result, "logn");
    result.SetReal(std::log(x) / std::log(n));
}

// Whether b replaces a as the minimum (sign -1) or maximum (sign 1). Values of one kind compare by
// their real or their bytes; between kinds a real counts as smaller than a string.
bool Replaces(const RValue &a, const RValue &b, int sign) {
    int c;
    if (a.kind != b.kind) {
        // With a real and a string, the real wins the minimum and the string the maximum, in
        // either order: min("a", 5) is 5 and max("a", 5) is "a".
        c = b.kind == ty_real ? -1 : 1;
    } else if (a.kind == ty_real) {
        c = b.real < a.real ? -1 : b.real > a.real ? 1 : 0;
    } else {
        int m = b.str.view().compare(a.str.view());
        c = m < 0 ? -1 : m > 0 ? 1 : 0;
    }
    // Equal values give c = 0, which matches neither sign, so the earliest of several equal
    // arguments is kept.
    return c == sign;
}

// Shared by min and max, and so also by min3 and max3. It tracks the index of the best argument
// and copies a value only once, at the end.
void Extreme(int argc, RValue &result, RValue *args, int sign) {
    if (argc <= 0) return result.SetReal(0.0);
    int best = 0;
    for (int i = 1; i < argc; ++i)
        if (Replaces(args[best], args[i], sign)) best = i;
    result = PlainValue(args[best]);
}
void min(QX_ARGS) {
    Extreme(argc, result, args, -1);
}
void max(QX_ARGS) {
    Extreme(argc, result, args, 1);
}

void mean(QX_ARGS) {
    // Guards the division by argc below.
    if (argc <= 0) return result.SetReal(0.0);
    double sum = 0;
    for (int i = 0; i < argc; ++i)
        sum += ArgReal(args[i]);
    result.SetReal(sum / argc);
}

// The middle of the real parts: for an even count the lower of the two middle values.
void median(QX_ARGS) {
    if (argc <= 0) return result.SetReal(0.0);
    // Fixed storage on the stack, so argc must not exceed MaxFunctionArguments.
    double v[MaxFunctionArguments];
    for (int i = 0; i < argc; ++i)
        v[i] = ArgReal(args[i]);
    // Four values give k = 1, the second smallest; five give k = 2, the true middle.
    const int k = (argc - 1) / 2;
    // Only position k needs its sorted value, so a full sort is not required; the order on either
    // side of it is unspecified.
    std::nth_element(v, v + k, v + argc, [](double a, double b) { return a < b; });
    result.SetReal(v[k]);
}

void choose(QX_ARGS) {
    if (argc <= 0) return result.SetReal(0.0);
    // The draw has to stay below argc, since it is used directly as an index into args.
    result = PlainValue(args[RandomInteger(uint32_t(argc))]);
}

void point_distance(QX_ARGS) {
    double dx = ArgReal(args[2]) - ArgReal(args[0]), dy = ArgReal(args[3]) - ArgReal(args[1]);
    result.SetReal(std::sqrt(dx * dx + dy * dy));
}

// Degrees run counterclockwise from the right while y grows downward, so a target straight above
// (dy < 0) is at 90 and one below at 270. Two equal points give 0.
void point_direction(QX_ARGS) {
    double dx = ArgReal(args[2]) - ArgReal(args[0]), dy = ArgReal(args[3]) - ArgReal(args[1]);
    if (dx == 0) return result.SetReal(dy > 0 ? 270.0 : dy < 0 ? 90.0 : 0.0);
    double a = std::atan2(dy, dx) * 180.0 / Pi;
    // atan2 measures with y as given, so the angle is mirrored and brought into 0 to 360. From (0,
    // 0) to (1, 1) a is 45 and the result 315; to (1, -1) a is -45 and the result 45.
    result.SetReal(a <= 0 ? -a : 360.0 - a);
}

// Snaps a result within 0.0001 of an integer to that integer, so that axis directions are exact.
double Snap(double v) {
    // cos of 90 degrees comes out near 6e-17 rather than 0, and this removes the remainder. The
    // tolerance applies to the finished length, so a real offset of 0.00005 also becomes 0.
    double r = std::nearbyint(v);
    return std::fabs(v - r) <= 0.0001 ? r : v;
}
void lengthdir_x(QX_ARGS) {
    result.SetReal(Snap(ArgReal(args[0]) * std::cos(ArgReal(args[1]) * Pi / 180.0)));
}
void lengthdir_y(QX_ARGS) {
    // Negated because y grows downward: length 10 at 90 degrees gives -10, in line with
    // point_direction.
    result.SetReal(Snap(-ArgReal(args[0]) * std::sin(ArgReal(args[1]) * Pi / 180.0)));
}

void Add() {
    AddFunction("is_real", is_real, 1);
    AddFunction("is_string", is_string, 1);
    AddFunction("random", random, 1);
    AddFunction("abs", Unary<Abs>, 1);
    AddFunction("round", Unary<Round>, 1);
    AddFunction("floor", Unary<Floor>, 1);
    AddFunction("ceil", Unary<Ceil>, 1);
    AddFunction("sign", Unary<Sign>, 1);
    AddFunction("frac", Unary<Frac>, 1);
    AddFunction("sqrt", Partial<Sqrt, NotNegative, NameSqrt>, 1);
    AddFunction("sqr", Unary<Sqr>, 1);
    AddFunction("exp", Unary<Exp>, 1);
    AddFunction("ln", Partial<Ln, Positive, NameLn>, 1);
    AddFunction("log2", Partial<Log2, Positive, NameLog2>, 1);
    AddFunction("log10", Partial<Log10, Positive, NameLog10>, 1);
    AddFunction("sin", Unary<Sin>, 1);
    AddFunction("cos", Unary<Cos>, 1);
    AddFunction("tan", Unary<Tan>, 1);
    AddFunction("arcsin", Partial<ArcSin, UnitRange, NameArcSin>, 1);
    AddFunction("arccos", Partial<ArcCos, UnitRange, NameArcCos>, 1);
    AddFunction("arctan", Unary<ArcTan>, 1);
    AddFunction("arctan2", arctan2, 2);
    AddFunction("degtorad", Unary<DegToRad>, 1);
    AddFunction("radtodeg", Unary<RadToDeg>, 1);
    AddFunction("power", power, 2);
    AddFunction("logn", logn, 2);
    // Functions registered with -1 read argc themselves and handle zero arguments; the others
    // index args up to their fixed count without looking at argc.
    AddFunction("min", min, -1);
    AddFunction("max", max, -1);
    AddFunction("min3", min, 3);
    AddFunction("max3", max, 3);
    AddFunction("mean", mean, -1);
    AddFunction("median", median, -1);
    AddFunction("choose", choose, -1);
    AddFunction("point_distance", point_distance, 4);
    AddFunction("point_direction", point_direction, 4);
    AddFunction("lengthdir_x", lengthdir_x, 2);
    AddFunction("lengthdir_y", lengthdir_y, 2);
}

const FunctionRegistrar registrar(Add);

} // namespace

} // namespace qx
