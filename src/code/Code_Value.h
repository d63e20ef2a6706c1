// RValue: the value of the scripting language, a real or an 8-bit string. Strings are shared,
// immutable, reference-counted buffers, so copying a value never copies its text.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qx {

constexpr int32_t ty_real = 0;
constexpr int32_t ty_string = 1;

// An immutable byte string shared by reference count (the game runs on one thread).
class RString {
public:
    RString() = default;
    RString(std::string_view text) { Assign(text.data(), text.size()); }
    RString(const char *text) { Assign(text, std::strlen(text)); }
    RString(const std::string &text) { Assign(text.data(), text.size()); }
    RString(const RString &o) : rep_(o.rep_) {
        if (rep_) ++rep_->refs;
    }
    RString(RString &&o) noexcept : rep_(o.rep_) { o.rep_ = nullptr; }
    RString &operator=(const RString &o) {
        // The buffer is taken before releasing ours: o may be this string.
        Rep *rep = o.rep_;
        if (rep) ++rep->refs;
        Release();
        rep_ = rep;
        return *this;
    }
    RString &operator=(RString &&o) noexcept {
        if (this != &o) {
            Release();
            rep_ = o.rep_;
            o.rep_ = nullptr;
        }
        return *this;
    }
    ~RString() { Release(); }

    size_t size() const { return rep_ ? rep_->size : 0; }
    bool empty() const { return size() == 0; }
    const char *data() const { return rep_ ? rep_->chars : ""; }
    std::string_view view() const { return {data(), size()}; }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const { return view(); }
    char operator[](size_t i) const { return rep_->chars[i]; }
    bool operator==(const RString &o) const { return rep_ == o.rep_ || view() == o.view(); }
    // Whether both share one buffer, and so hold the same text (two empty strings may not).
    bool SameBuffer(const RString &o) const { return rep_ == o.rep_; }
    bool operator==(std::string_view o) const { return view() == o; }
    // Adds text at the end. A buffer held by this string alone grows in place, with room to spare,
    // so that a string built up piece by piece costs time in proportion to its length.
    void Append(std::string_view tail);

private:
    struct Rep {
        uint32_t refs;
        uint32_t capacity; // characters the buffer holds room for, besides the closing zero
        size_t size;
        char chars[1];
    };
    void Assign(const char *text, size_t n);
    void Release() {
        if (rep_ && --rep_->refs == 0) ::operator delete(rep_);
        rep_ = nullptr;
    }
    Rep *rep_ = nullptr;
};

struct RValue {
    int32_t kind = ty_real;
    double real = 0.0;
    RString str;

    RValue() = default;
    RValue(double r) : kind(ty_real), real(r) {}
    RValue(RString s) : kind(ty_string), str(std::move(s)) {}
    RValue(std::string_view s) : kind(ty_string), str(s) {}
    RValue(const char *s) : kind(ty_string), str(s) {}
    RValue(const std::string &s) : kind(ty_string), str(s) {}

    bool IsReal() const { return kind == ty_real; }
    bool IsString() const { return kind == ty_string; }
    // Producing a value of one kind leaves the other part as it was.
    void SetReal(double r) {
        kind = ty_real;
        real = r;
    }
    void SetString(RString s) {
        kind = ty_string;
        str = std::move(s);
    }
};

// A real used as an integer: nearest, ties to even, as a 64-bit integer.
int64_t RoundToInt64(double v);
inline int32_t RoundToInt32(double v) {
    return int32_t(uint32_t(uint64_t(RoundToInt64(v))));
}
// A real used as a truth value (not the if statement, which needs more than 0.5).
inline bool IsTrue(double v) {
    return v >= 0.5;
}

class CStream;
void WriteValue(CStream &s, const RValue &v);
RValue ReadValue(CStream &s);

} // namespace qx
