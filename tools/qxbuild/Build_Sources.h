// Where each text of a project that the player compiles was written: the file, and the place in
// it, so that a message about a character of the text can name the file's line and column.
#pragma once
#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qx {

// Who a text belongs to, as the player names it in its messages.
enum class TextOwner : int32_t {
    Script,           // index: the script
    ObjectAction,     // index: the object; a, b: event type and number; c: the action
    TimeLineAction,   // index: the time line; a: the moment; c: the action
    RoomCreation,     // index: the room
    InstanceCreation, // index: the room; a: the instance in the room's list
    Constant,         // index: the constant in the settings' list
    LibraryInit,      // index: the piece
};

// A text of the project; part tells which text of an action (its code, or argument n) or of a
// constant (its name, or its value).
struct TextKey {
    TextOwner owner = TextOwner::Script;
    int32_t index = 0, a = 0, b = 0, c = 0;
    int32_t part = TextCode;
    static constexpr int32_t TextCode = -1;
    static constexpr int32_t ConstantName = 0;
    static constexpr int32_t ConstantValue = 1;
    auto operator<=>(const TextKey &) const = default;
};

// Where a text was written.
struct TextOrigin {
    enum class Form : uint8_t {
        File,       // a whole file, UTF-8
        JsonString, // a string of a JSON file, starting at its quote
        JsonNumber, // a number of a JSON file, taken as its text
    };
    std::string file; // as the project names it
    uint32_t offset = 0;
    Form form = Form::File;
    bool crlf = false; // each lone LF of the text became CR LF
};

// A place in a file: 1-based line, 1-based column in characters, and the 0-based column in UTF-16
// code units that editors count in.
struct FilePosition {
    std::string file;
    int32_t line = 1, column = 1, utf16_column = 0;
    uint32_t offset = 0;
};

class ProjectSources {
public:
    std::map<TextKey, TextOrigin> origins;
    // The bytes of every file a text was read from (game.json and code files).
    std::map<std::string, std::vector<uint8_t>> files;

    const TextOrigin *Find(const TextKey &key) const;
    // The position in its file of character index of the text written at origin; an index past the
    // end gives the last character's place.
    FilePosition Locate(const TextOrigin &origin, size_t index) const;
    // The position of a byte offset in a file.
    FilePosition At(const std::string &file, uint32_t offset) const;
    // For each character of the text written at origin, the offset of the source byte it came from.
    std::vector<uint32_t> Characters(const TextOrigin &origin) const;
};

} // namespace qx
