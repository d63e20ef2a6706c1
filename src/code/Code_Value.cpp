// RValue support: shared string storage, rounding and the stream form of a value.
#include "code/Code_Value.h"

#include "runner/Support_Stream.h"

#include <cmath>
#include <cstddef>
#include <new>

namespace qx {

void RString::Assign(const char *text, size_t n) {
    if (n == 0) return;
    Rep *r = static_cast<Rep *>(::operator new(offsetof(Rep, chars) + n + 1));
    r->refs = 1;
    r->size = n;
    std::memcpy(r->chars, text, n);
    r->chars[n] = 0;
    rep_ = r;
}

int64_t RoundToInt64(double v) {
    if (std::isnan(v)) return INT64_MIN;
    double r = std::nearbyint(v); // the default rounding mode is to nearest, ties to even
    if (r >= 9223372036854775807.0) return INT64_MAX;
    if (r <= -9223372036854775808.0) return INT64_MIN;
    return int64_t(r);
}

void WriteValue(CStream &s, const RValue &v) {
    s.WriteInt(v.kind);
    s.WriteReal(v.real);
    s.WriteString(v.str.str());
}

RValue ReadValue(CStream &s) {
    RValue v;
    v.kind = s.ReadInt() == ty_string ? ty_string : ty_real; // only two kinds exist
    v.real = s.ReadReal();
    v.str = RString(s.ReadString());
    return v;
}

} // namespace qx
