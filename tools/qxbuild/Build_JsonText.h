// Where the values of a parsed JSON document stand in its text, and the characters of a JSON
// string with the place each was written at, so that a message about a value can name its line.
#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace qx {

using ProjectJson = nlohmann::ordered_json;

class JsonPositions {
public:
    // Walks the text together with root, the document parsed from it (members in the order written,
    // as an ordered document keeps them). A text that does not match stops the walk quietly.
    void Scan(const std::vector<uint8_t> &text, const ProjectJson &root);
    // The byte offset where a value of the document starts (its opening quote or bracket).
    bool Value(const ProjectJson &value, uint32_t &offset) const;
    // The byte offset of the key of the member whose value this is.
    bool Key(const ProjectJson &value, uint32_t &offset) const;

private:
    std::unordered_map<const ProjectJson *, uint32_t> values_, keys_;
};

// For each code point of the JSON string starting (with its quote) at offset: the offset of the
// first source byte it was written with. A text that is not a JSON string there gives fewer.
std::vector<uint32_t> JsonStringCharacters(const std::vector<uint8_t> &text, uint32_t offset);

// For each code point of UTF-8 text from offset begin: the offset of its first byte.
std::vector<uint32_t> Utf8Characters(const std::vector<uint8_t> &text, uint32_t begin);

} // namespace qx
