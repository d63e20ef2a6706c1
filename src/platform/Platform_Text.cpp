// Windows-1252 <-> UTF-8 conversion.
#include "platform/Platform_Text.h"

#include <cstdint>

namespace qx {

namespace {
// Code points of 0x80 ... 0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr uint16_t High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                               0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Three bytes are enough here: callers pass either a byte value or an entry of High, whose largest
// is 0x2122. For example 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string &out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}
} // namespace

std::string Cp1252ToUtf8(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        uint32_t cp = c;
        // The undefined bytes map to the C1 control of the same value, as the system's own conversion does.
        if (c >= 0x80 && c < 0xA0 && High[c - 0x80]) cp = High[c - 0x80];
        AppendUtf8(out, cp);
    }
    return out;
}

// Decodes one sequence at a time, then maps its code point back to a single byte. The first
// character that fails ends the whole conversion, so no partial text is returned.
std::optional<std::string> Utf8ToCp1252(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t cp;
        int extra;
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            return std::nullopt;
        }
        // i + extra is the index of the sequence's last byte, so the loop below can read without
        // further bounds checks.
        if (i + size_t(extra) >= text.size()) return std::nullopt; // truncated sequence
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(text[i + size_t(k)]);
            if ((cc & 0xC0) != 0x80) return std::nullopt;
            // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
            cp = cp << 6 | (cc & 0x3F);
        }
        i += size_t(extra) + 1;
        // These code points equal their byte. A C1 control passes only where High has 0, which
        // mirrors Cp1252ToUtf8: U+0081 returns to byte 0x81, while U+0080 is refused because byte
        // 0x80 means U+20AC.
        if (cp < 0x80 || (cp >= 0xA0 && cp < 0x100) || (cp >= 0x80 && cp < 0xA0 && !High[cp - 0x80])) {
            out += char(cp);
            continue;
        }
        int found = -1;
        // cp is at least 0x80 here, so the 0 entries of High cannot match. U+20AC is found at
        // index 0 and becomes byte 0x80.
        for (int k = 0; k < 32; ++k)
            if (High[k] == cp) found = k;
        if (found < 0) return std::nullopt;
        out += char(0x80 + found);
    }
    return out;
}

} // namespace qx
