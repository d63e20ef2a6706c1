// Operator semantics: comparisons, boolean, arithmetic, string concatenation and repetition,
// and the 64-bit bit operators.
#include "code/Code_Operator.h"

#include "code/Code_Limits.h"
#include "code/Code_Main.h"

#include <cmath>
#include <string>

namespace qx {

namespace {

// Computes the operators of the language on values that are already evaluated. ApplyUnary and
// ApplyBinary check the operand kinds first, then overwrite the operand that also serves as the
// result, so a failing check leaves it as it was. Failures go through Fail, which reports at the
// operator's position and gives the false that the caller passes on. Comparisons become a
// difference that CompareResult judges, with CompareStrings supplying it for strings. The bit
// operators round both reals to 64-bit integers and turn the result back into a double.
double Shift(int64_t a, int64_t b, bool left) {
    // Counts outside 0..63 shift everything out (negative counts included).
    if (b < 0 || b > 63) return 0.0;
    // Shifting as unsigned keeps a negative value or a bit moved into the sign position well
    // defined; the cast back lets the result be negative.
    if (left) return double(int64_t(uint64_t(a) << b));
    // A logical shift: zeros enter from the left, so a negative value gives a large positive one
    // for counts of 1 to 63.
    return double(uint64_t(a) >> b);
}

bool Fail(const CCode &code, int32_t pos, const char *message) {
    code.Error(pos, message);
    return false;
}

} // namespace

int CompareStrings(const RString &a, const RString &b) {
    if (a.SameBuffer(b)) return 0;
    const std::string_view x = a.view(), y = b.view();
    const size_t n = x.size() < y.size() ? x.size() : y.size();
    // The shared prefix decides first, with bytes compared as unsigned. Empty strings skip memcmp,
    // whose pointers must be valid even for length 0. With equal prefixes the shorter string is
    // smaller: "ab" against "abc" gives -1.
    int c = n ? std::memcmp(x.data(), y.data(), n) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    if (x.size() == y.size()) return 0;
    return x.size() < y.size() ? -1 : 1;
}

bool ApplyUnary(const CCode &code, int32_t pos, int32_t op, RValue &v) {
    if (v.kind != ty_real) return Fail(code, pos, "Wrong type of arguments to unary operator.");
    switch (op) {
    case OpNot:
        // Anything below 0.5 counts as false, so both 0.3 and -5 become 1.
        v.SetReal(v.real < 0.5 ? 1.0 : 0.0);
        return true;
    // Unary plus changes nothing, but a string has already been refused above.
    case OpAdd:
        return true;
    case OpSubtract:
        v.SetReal(-v.real);
        return true;
    case OpBitNot:
        // Complement of the rounded value: 5 gives -6.
        v.SetReal(double(~RoundToInt64(v.real)));
        return true;
    default:
        return Fail(code, pos, "Internal error: unknown unary operator.");
    }
}

bool ApplyBinary(const CCode &code, int32_t pos, int32_t op, const RValue &b, RValue &a) {
    const bool reals = a.kind == ty_real && b.kind == ty_real;
    const bool strings = a.kind == ty_string && b.kind == ty_string;
    switch (op) {
    // The token = stands for equality inside an expression; CompareResult treats it like ==
    // through its default case.
    case TokAssign:
    case OpEqual:
    case OpNotEqual:
    case OpLess:
    case OpLessEqual:
    case OpGreaterEqual:
    case OpGreater: {
        // Only the sign of d, or its being zero, matters to CompareResult. Operands of different
        // kinds fail even for == and !=.
        double d;
        if (reals)
            d = a.real - b.real;
        else if (strings)
            d = CompareStrings(a.str, b.str);
        else
            return Fail(code, pos, "Cannot compare arguments.");
        a.SetReal(CompareResult(op, d));
        return true;
    }
    case OpAnd:
        if (!reals) return Fail(code, pos, "Wrong type of arguments for &&.");
        // Both operands were evaluated before this call, so there is no short circuit at this
        // point.
        a.SetReal(IsTrue(a.real) && IsTrue(b.real) ? 1.0 : 0.0);
        return true;
    case OpOr:
        if (!reals) return Fail(code, pos, "Wrong type of arguments for ||.");
        a.SetReal(IsTrue(a.real) || IsTrue(b.real) ? 1.0 : 0.0);
        return true;
    case OpXor:
        if (!reals) return Fail(code, pos, "Wrong type of arguments for ^^.");
        // Compares truth values, not numbers: two different reals that both count as true give 0.
        a.SetReal(IsTrue(a.real) != IsTrue(b.real) ? 1.0 : 0.0);
        return true;
    case OpAdd:
        if (reals) {
            a.SetReal(a.real + b.real);
        } else if (strings) {
            // With one side empty the result is the other side, so no length check or append is
            // needed.
            if (b.str.empty()) return true;
            if (a.str.empty()) {
                a.SetString(b.str);
                return true;
            }
            // Checked before appending, so that a failure leaves the left string whole.
            if (a.str.size() + b.str.size() > MaxStringLength) return Fail(code, pos, "String too long.");
            a.str.Append(b.str.view());
        } else {
            return Fail(code, pos, "Wrong type of arguments to +.");
        }
        return true;
    case OpSubtract:
        if (!reals) return Fail(code, pos, "Wrong type of arguments to -.");
        a.SetReal(a.real - b.real);
        return true;
    case OpMultiply:
        // Repetition needs the count on the left: 3 * "ab" is "ababab", while "ab" * 3 fails here.
        if (a.kind != ty_real) return Fail(code, pos, "Wrong type of arguments to *.");
        if (b.kind == ty_real) {
            a.SetReal(a.real * b.real);
        } else {
            int64_t n = RoundToInt64(a.real);
            std::string s;
            // A count that rounds to zero or less, or an empty string, leaves s empty and is no
            // error.
            if (n > 0 && !b.str.empty()) {
                // Dividing the limit avoids a product that could overflow. With a limit of 10 and
                // "abc", 10 / 3 is 3, so 3 copies pass and 4 fail.
                if (uint64_t(n) > MaxStringLength / b.str.size()) return Fail(code, pos, "String too long.");
                s.reserve(size_t(n) * b.str.size());
                for (int64_t i = 0; i < n; ++i)
                    s.append(b.str.view());
            }
            a.SetString(RString(s));
        }
        return true;
    case OpDivide:
        if (!reals) return Fail(code, pos, "Wrong type of arguments to /.");
        if (b.real == 0) return Fail(code, pos, "Division by 0.");
        a.SetReal(a.real / b.real);
        return true;
    case OpDiv:
        if (!reals) return Fail(code, pos, "Wrong type of arguments to div.");
        if (b.real == 0) return Fail(code, pos, "Division by 0.");
        // Truncates toward zero: -7 div 2 is -3.
        a.SetReal(std::trunc(a.real / b.real));
        return true;
    case OpMod: {
        if (!reals) return Fail(code, pos, "Wrong type of arguments to mod.");
        if (b.real == 0) return Fail(code, pos, "Modulo by 0.");
        // The quotient is truncated, so the remainder takes the sign of the left operand: -7 mod 2
        // is -7 - (-3 * 2) = -1. Fractions are kept: 5.5 mod 2 is 1.5.
        double t = std::trunc(a.real / b.real);
        a.SetReal(a.real - t * b.real);
        return true;
    }
    case OpBitOr:
        if (!reals) return Fail(code, pos, "Wrong type of arguments for |.");
        // A double holds 53 significant bits, so a result wider than that may lose its low bits in
        // the conversion back.
        a.SetReal(double(RoundToInt64(a.real) | RoundToInt64(b.real)));
        return true;
    case OpBitAnd:
        if (!reals) return Fail(code, pos, "Wrong type of arguments for &.");
        a.SetReal(double(RoundToInt64(a.real) & RoundToInt64(b.real)));
        return true;
    case OpBitXor:
        if (!reals) return Fail(code, pos, "Wrong type of arguments for ^.");
        a.SetReal(double(RoundToInt64(a.real) ^ RoundToInt64(b.real)));
        return true;
    case OpShiftLeft:
        if (!reals) return Fail(code, pos, "Wrong type of arguments for <<.");
        a.SetReal(Shift(RoundToInt64(a.real), RoundToInt64(b.real), true));
        return true;
    case OpShiftRight:
        if (!reals) return Fail(code, pos, "Wrong type of arguments for >>.");
        a.SetReal(Shift(RoundToInt64(a.real), RoundToInt64(b.real), false));
        return true;
    default:
        return Fail(code, pos, "Internal error: unknown binary operator.");
    }
}

} // namespace qx
