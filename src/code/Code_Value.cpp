// RValue support: shared string storage, rounding and the stream form of a value.
#include "code/Code_Value.h"

#include "code/Code_Limits.h"
#include "runner/Support_Stream.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

namespace qx {

void RString::Assign(const char *text, size_t n) {
    if (n == 0) return;
    Rep *r = static_cast<Rep *>(::operator new(offsetof(Rep, chars) + n + 1));
    r->refs = 1;
    r->capacity = uint32_t(std::min<size_t>(n, UINT32_MAX));
    r->size = n;
    std::memcpy(r->chars, text, n);
    r->chars[n] = 0;
    rep_ = r;
}

void RString::Append(std::string_view tail) {
    if (tail.empty()) return;
    const size_t size = this->size(), need = size + tail.size();
    const bool inside = rep_ && tail.data() >= rep_->chars && tail.data() < rep_->chars + size;
    if (rep_ && rep_->refs == 1 && need <= rep_->capacity && !inside) {
        std::memcpy(rep_->chars + size, tail.data(), tail.size());
        rep_->chars[need] = 0;
        rep_->size = need;
        return;
    }
    // Room for as much again, up to the longest string code makes (and never less than needed).
    const size_t capacity =
        std::max(need, std::min<size_t>(std::max<size_t>(size * 2, 16), MaxStringLength));
    Rep *r = static_cast<Rep *>(::operator new(offsetof(Rep, chars) + capacity + 1));
    r->refs = 1;
    r->capacity = uint32_t(std::min<size_t>(capacity, UINT32_MAX));
    r->size = need;
    std::memcpy(r->chars, data(), size);
    std::memcpy(r->chars + size, tail.data(), tail.size());
    r->chars[need] = 0;
    Release();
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
