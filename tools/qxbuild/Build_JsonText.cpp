// Positions of the values of a JSON document in its text, and of the characters of its strings.
#include "Build_JsonText.h"

namespace qx {

namespace {

// The byte length of the UTF-8 sequence a lead byte starts (1 for a stray byte).
size_t Utf8Length(uint8_t c) {
    // The result is at least 1, so loops stepping by it move on even over malformed bytes.
    return c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
}

// The value of four hexadecimal digits at, or -1.
int32_t Hex4(const std::vector<uint8_t> &t, size_t at) {
    // Running past the end gives -1 like a bad digit, so callers need no bounds check of their
    // own.
    if (at + 4 > t.size()) return -1;
    int32_t v = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const uint8_t c = t[i];
        // Setting bit 0x20 turns capitals into small letters, so 'F' and 'f' both give 15.
        const int d = c >= '0' && c <= '9'                     ? c - '0'
                      : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10
                                                               : -1;
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// Whether the escape \uXXXX at p starts a surrogate pair written as two escapes.
bool SurrogatePair(const std::vector<uint8_t> &t, size_t p) {
    // p is at the backslash: the first digits are at p + 2, the second escape at p + 6 and its
    // digits at p + 8.
    const int32_t high = Hex4(t, p + 2);
    return high >= 0xD800 && high < 0xDC00 && p + 7 < t.size() && t[p + 6] == '\\' && t[p + 7] == 'u' &&
           Hex4(t, p + 8) >= 0xDC00 && Hex4(t, p + 8) < 0xE000;
}

// Walks the text and its parsed tree side by side: the tree says what kind of value comes next,
// the text gives its position. A mismatch ends the walk with false, and the positions noted so far
// stay. Nodes are known by address, so the tree must not be moved or changed while the maps are in
// use.
class Walker {
public:
    Walker(const std::vector<uint8_t> &t, std::unordered_map<const ProjectJson *, uint32_t> &values,
           std::unordered_map<const ProjectJson *, uint32_t> &keys)
        : t_(t), values_(values), keys_(keys) {}

    bool Run(const ProjectJson &root) {
        // A byte order mark is skipped, but offsets still count from the first byte of the text.
        if (t_.size() >= 3 && t_[0] == 0xEF && t_[1] == 0xBB && t_[2] == 0xBF) p_ = 3;
        return Value(root, 0);
    }

private:
    void Space() {
        while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r'))
            ++p_;
    }
    // Skips blanks but leaves the character itself, so the caller steps over it.
    bool At(char c) {
        Space();
        return p_ < t_.size() && t_[p_] == uint8_t(c);
    }
    // Skips a string, giving its text with the escapes that matter for keys decoded.
    bool String(std::string *out) {
        if (!At('"')) return false;
        ++p_;
        while (p_ < t_.size() && t_[p_] != '"') {
            if (t_[p_] == '\\') {
                if (p_ + 1 >= t_.size()) return false;
                const uint8_t e = t_[p_ + 1];
                if (e == 'u') {
                    if (out) AppendEscape(*out);
                    // Six bytes for this escape; for a pair AppendEscape has already moved six
                    // more, twelve in all.
                    p_ += 6;
                    continue;
                }
                if (out)
                    *out += e == 'n'   ? '\n'
                            : e == 't' ? '\t'
                            : e == 'r' ? '\r'
                            : e == 'b' ? '\b'
                            : e == 'f' ? '\f'
                                       : char(e);
                // Stepping over both bytes keeps an escaped quote from ending the string.
                p_ += 2;
                continue;
            }
            if (out) *out += char(t_[p_]);
            ++p_;
        }
        // The text ended before the closing quote.
        if (p_ >= t_.size()) return false;
        ++p_;
        return true;
    }
    // A \uXXXX escape (with its low surrogate when it is a pair) as UTF-8.
    void AppendEscape(std::string &out) {
        int32_t cp = Hex4(t_, p_ + 2);
        if (SurrogatePair(t_, p_)) {
            // Each half carries ten bits. D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (Hex4(t_, p_ + 8) - 0xDC00);
            p_ += 6;
        }
        // Bad digits add nothing to the key.
        if (cp < 0) return;
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    bool Value(const ProjectJson &v, int depth) {
        Space();
        // Values nested deeper than any project needs are not placed (and the walk stays shallow).
        if (p_ >= t_.size() || depth > 1000) return false;
        // Noted after the blanks, so the offset is the value's first byte: the opening quote for a
        // string.
        values_[&v] = uint32_t(p_);
        if (v.is_object()) {
            if (!At('{')) return false;
            ++p_;
            if (At('}')) {
                ++p_;
                return true;
            }
            for (;;) {
                Space();
                // The blanks are skipped beforehand so that this is the key's opening quote.
                const uint32_t key_at = uint32_t(p_);
                std::string key;
                if (!String(&key) || !At(':')) return false;
                ++p_;
                // Members are found by decoded name, so the tree may hold them in another order
                // than the text. If a name is repeated, the later position replaces the earlier
                // one.
                auto it = v.find(key);
                if (it == v.end()) return false;
                keys_[&*it] = key_at;
                if (!Value(*it, depth + 1)) return false;
                if (At(',')) {
                    ++p_;
                    continue;
                }
                if (!At('}')) return false;
                ++p_;
                return true;
            }
        }
        if (v.is_array()) {
            if (!At('[')) return false;
            ++p_;
            if (At(']')) {
                ++p_;
                return true;
            }
            for (size_t i = 0;; ++i) {
                // Elements are matched by order; more of them in the text than in the tree ends
                // the walk.
                if (i >= v.size() || !Value(v[i], depth + 1)) return false;
                if (At(',')) {
                    ++p_;
                    continue;
                }
                if (!At(']')) return false;
                ++p_;
                return true;
            }
        }
        // The text of a string value is not needed, so it is skipped without decoding.
        if (v.is_string()) return String(nullptr);
        // A number or a literal runs to the next delimiter.
        while (p_ < t_.size() && t_[p_] != ',' && t_[p_] != '}' && t_[p_] != ']' && t_[p_] != ' ' &&
               t_[p_] != '\n' && t_[p_] != '\r' && t_[p_] != '\t')
            ++p_;
        return true;
    }

    const std::vector<uint8_t> &t_;
    std::unordered_map<const ProjectJson *, uint32_t> &values_, &keys_;
    size_t p_ = 0;
};

} // namespace

// The result of Run is not used: after a mismatch, the values reached before it can still be
// looked up. root must stay in place for later lookups, which go by node address.
void JsonPositions::Scan(const std::vector<uint8_t> &text, const ProjectJson &root) {
    values_.clear();
    keys_.clear();
    Walker(text, values_, keys_).Run(root);
}

// When the value was not placed, offset keeps what the caller had in it.
bool JsonPositions::Value(const ProjectJson &value, uint32_t &offset) const {
    auto it = values_.find(&value);
    if (it == values_.end()) return false;
    offset = it->second;
    return true;
}

// Only object members have a key; the root and array elements give false.
bool JsonPositions::Key(const ProjectJson &value, uint32_t &offset) const {
    auto it = keys_.find(&value);
    if (it == keys_.end()) return false;
    offset = it->second;
    return true;
}

// Entry i is the byte offset of the string's character i, with an escape counted as one character.
// offset must be at the opening quote, as Scan records it, or the result is empty. For "a\nb" with
// its quote at 10, the entries are 11, 12 and 14.
std::vector<uint32_t> JsonStringCharacters(const std::vector<uint8_t> &t, uint32_t offset) {
    std::vector<uint32_t> out;
    size_t p = offset;
    if (p >= t.size() || t[p] != '"') return out;
    ++p;
    while (p < t.size() && t[p] != '"') {
        out.push_back(uint32_t(p));
        if (t[p] != '\\') {
            p += Utf8Length(t[p]);
            continue;
        }
        if (p + 1 < t.size() && t[p + 1] == 'u') {
            // A surrogate pair is one character written as two escapes.
            p += SurrogatePair(t, p) ? 12 : 6;
        } else {
            p += 2;
        }
    }
    return out;
}

// The same for plain text without quotes or escapes, running to the end of t. The bytes 61 C3 A9
// 62 give 0, 1 and 3; a begin past the end gives an empty list.
std::vector<uint32_t> Utf8Characters(const std::vector<uint8_t> &t, uint32_t begin) {
    std::vector<uint32_t> out;
    for (size_t p = begin; p < t.size(); p += Utf8Length(t[p]))
        out.push_back(uint32_t(p));
    return out;
}

} // namespace qx
