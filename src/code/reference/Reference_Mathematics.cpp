// Reference of the built-in functions: mathematics.
#include "code/Code_Reference.h"

namespace qx {
namespace {

// Documents the mathematical functions, where r in a text stands for the real argument. Rows with
// a shared text list their results in row order, so floor takes the first half and ceil the
// second, and degtorad and radtodeg likewise; moving such rows breaks the pairing. Angles need
// care: sin, cos and the arc functions use radians, while point_direction gives degrees, so its
// result has to go through degtorad before sin.
const ReferenceTable table(
    "Mathematics", ReferenceKind::Function,
    {
        {"is_real", "x", "1 when the value is a real, else 0."},
        {"is_string", "x", "1 when the value is a string, else 0."},
        {"random", "x", "A real draw * r: a real in [0, r)."},
        {"abs", "x", "The absolute value of r."},
        {"round", "x", "R rounded to the nearest integer, ties to even."},
        {"floor", "x", "The largest integer <= r, the smallest integer >= r."},
        {"ceil", "x", "The largest integer <= r, the smallest integer >= r."},
        {"sign", "x", "-1, 0 or 1 as x is negative, zero or positive."},
        {"frac", "x", "R minus r truncated toward zero (frac(-1.25) is -0.25)."},
        {"sqrt", "x", "The square root of x."},
        {"sqr", "x", "X times x."},
        {"exp", "x", "E to the power r."},
        {"ln", "x", "Natural, base-2, base-10 logarithm."},
        {"log2", "x", "Natural, base-2, base-10 logarithm."},
        {"log10", "x", "Natural, base-2, base-10 logarithm."},
        {"sin", "x", "Of r in radians."},
        {"cos", "x", "Of r in radians."},
        {"tan", "x", "Of r in radians."},
        {"arcsin", "x", "The arc sine of x, in radians."},
        {"arccos", "x", "The arc cosine of x, in radians."},
        {"arctan", "x", "The arc tangent of x, in radians."},
        {"arctan2", "y, x", "The angle in radians of the point (x, y) from the origin."},
        {"degtorad", "x", "R * pi / 180, r * 180 / pi."},
        {"radtodeg", "x", "R * pi / 180, r * 180 / pi."},
        {"power", "x, n", "First argument to the power of the second: 1 when the exponent is 0."},
        {"logn", "n, x", "Logarithm of the second argument in the base given by the first (ln x / ln n)."},
        {"min", "val0, val1, ...", "Any the smallest or largest argument."},
        {"max", "val0, val1, ...", "Any the smallest or largest argument."},
        {"min3", "val1, val2, val3", "The smallest of three values."},
        {"max3", "val1, val2, val3", "The largest of three values."},
        {"mean", "val0, val1, ...", "Any the sum of the arguments' real parts divided by their number."},
        {"median", "val0, val1, ...", "Any see Left to the implementer."},
        {"choose", "val0, val1, ...", "One of the arguments at random."},
        {"point_distance", "x1, y1, x2, y2", "Sqrt((x2 - x1)^2 + (y2 - y1)^2)."},
        {"point_direction", "x1, y1, x2, y2", "The direction in degrees from (x1, y1) to (x2, y2)."},
        {"lengthdir_x", "len, dir", "The x part of a vector of length len in direction dir."},
        {"lengthdir_y", "len, dir", "The y part of a vector of length len in direction dir."},
    });

} // namespace
} // namespace qx
