// Mapping characters of compiled texts back to their files.
#include "Build_Sources.h"

#include "Build_JsonText.h"

namespace qx {

const TextOrigin *ProjectSources::Find(const TextKey &key) const {
    auto it = origins.find(key);
    return it == origins.end() ? nullptr : &it->second;
}

std::vector<uint32_t> ProjectSources::Characters(const TextOrigin &origin) const {
    auto f = files.find(origin.file);
    if (f == files.end()) return {};
    const std::vector<uint8_t> &bytes = f->second;
    std::vector<uint32_t> source;
    switch (origin.form) {
    case TextOrigin::Form::File: {
        const bool bom = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
        source = Utf8Characters(bytes, bom ? 3 : 0);
        break;
    }
    case TextOrigin::Form::JsonString:
        source = JsonStringCharacters(bytes, origin.offset);
        break;
    case TextOrigin::Form::JsonNumber:
        for (uint32_t p = origin.offset;
             p < bytes.size() && bytes[p] != ',' && bytes[p] != ']' && bytes[p] != '}' && bytes[p] > ' '; ++p)
            source.push_back(p);
        break;
    }
    if (!origin.crlf) return source;
    // A CR put before a lone LF stands where the LF was written (a JSON string's "\n" escape, or
    // the LF byte of a file).
    std::vector<uint32_t> out;
    out.reserve(source.size() + source.size() / 16);
    for (size_t i = 0; i < source.size(); ++i) {
        const uint32_t at = source[i];
        auto is = [&](size_t k, char plain, char escaped) {
            const uint32_t p = source[k];
            if (origin.form == TextOrigin::Form::JsonString && bytes[p] == '\\')
                return p + 1 < bytes.size() && bytes[p + 1] == uint8_t(escaped);
            return bytes[p] == uint8_t(plain);
        };
        if (is(i, '\n', 'n') && (i == 0 || !is(i - 1, '\r', 'r'))) out.push_back(at);
        out.push_back(at);
    }
    return out;
}

FilePosition ProjectSources::At(const std::string &file, uint32_t offset) const {
    FilePosition pos;
    pos.file = file;
    pos.offset = offset;
    auto f = files.find(file);
    if (f == files.end()) return pos;
    const std::vector<uint8_t> &b = f->second;
    // The LF of a CR LF is placed at its CR, the end of the line's text.
    if (offset > 0 && offset < b.size() && b[offset] == '\n' && b[offset - 1] == '\r') pos.offset = --offset;
    size_t line_start = 0;
    for (size_t i = 0; i < offset && i < b.size(); ++i) {
        // CR LF, LF and a lone CR each end a line.
        if (b[i] == '\n' || (b[i] == '\r' && (i + 1 >= b.size() || b[i + 1] != '\n'))) {
            ++pos.line;
            line_start = i + 1;
        }
    }
    if (line_start == 0 && b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) line_start = 3;
    for (size_t i = line_start; i < offset && i < b.size(); ++i) {
        const uint8_t c = b[i];
        if ((c & 0xC0) == 0x80) continue; // a continuation byte
        ++pos.column;
        pos.utf16_column += c >= 0xF0 ? 2 : 1;
    }
    return pos;
}

FilePosition ProjectSources::Locate(const TextOrigin &origin, size_t index) const {
    const std::vector<uint32_t> chars = Characters(origin);
    if (chars.empty()) return At(origin.file, origin.offset);
    return At(origin.file, chars[index < chars.size() ? index : chars.size() - 1]);
}

} // namespace qx
