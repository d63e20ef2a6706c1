// Reading a project (game.json and the files it names, or a lone .qxs file) into GameData, and
// writing the game file.
#include "Build_Project.h"

#include "Build_Actions.h"
#include "Build_Font.h"
#include "Build_Format.h"
#include "Build_Image.h"
#include "Build_JsonText.h"
#include "Build_Names.h"
#include "code/Code_Limits.h"
#include "platform/Platform_Files.h"
#include "platform/Platform_Text.h"
#include "runner/Runner_Load.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <set>

namespace qx {

using json = ProjectJson;
namespace fs = std::filesystem;

// Turns a project folder or a lone .qxs file into GameData, writes GameData out as a game file and
// reads a game file back. LoadProject parses game.json and hands it to ProjectReader, which
// collects the resource names first and then fills the game list by list. Each JSON object is read
// through a Fields, which checks types, supplies defaults and remembers what was read, so that a
// misspelt field can be reported. Problems leave as a BuildError naming file, field and message.
// When the caller asks for sources, the place each text came from is noted along the way.
BuildError::BuildError(std::string file_, std::string field_, std::string message_)
    : std::runtime_error(file_ + ": " + field_ + ": " + message_), file(std::move(file_)),
      field(std::move(field_)), message(std::move(message_)) {}

namespace {

// A reader given in the options replaces the disk, so a caller can supply contents of its own.
// Nothing is returned when the read fails; an empty file gives an empty vector.
std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string &path, const LoadOptions &options = {}) {
    std::vector<uint8_t> bytes;
    if (!(options.read_file ? options.read_file(path, bytes) : ReadWholeFile(path, bytes)))
        return std::nullopt;
    return bytes;
}

// The text of a UTF-8 file without the byte order mark some editors put first.
std::string FileText(const std::vector<uint8_t> &bytes) {
    std::string text(bytes.begin(), bytes.end());
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    return text;
}

// Every lone LF of the text preceded by a CR.
std::string WithCrLf(const std::string &text) {
    // "a\nb\r\n" becomes "a\r\nb\r\n": an LF that already follows a CR is left alone, so applying
    // this twice changes nothing more. A CR on its own is kept as it is.
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

// Windows-1252 from UTF-8; the message names the first character that does not fit and its line.
std::optional<std::string> TextTo1252(const std::string &utf8, std::string &error) {
    // The whole text is converted at once; the slow walk below runs only after that has failed, to
    // find out where.
    if (auto out = Utf8ToCp1252(utf8)) return out;
    int line = 1;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The lead byte tells how many bytes the character takes. A length of 0 marks a byte that
        // cannot start a character.
        size_t len = c < 0x80             ? 1
                     : (c & 0xE0) == 0xC0 ? 2
                     : (c & 0xF0) == 0xE0 ? 3
                     : (c & 0xF8) == 0xF0 ? 4
                                          : 0;
        // A character cut off by the end of the text also gives an empty string and is reported as
        // bad UTF-8.
        std::string one = len && i + len <= utf8.size() ? utf8.substr(i, len) : std::string();
        if (one.empty() || !Utf8ToCp1252(one)) {
            std::string where = " (line " + std::to_string(line) + ")";
            if (one.empty()) {
                error = "the text is not valid UTF-8" + where;
            } else {
                // The lead byte gives its low bits and each following byte six more. For E4 B8 AD:
                // 4, then 4 << 6 | 38 = 138, then 138 << 6 | 2D = 4E2D, all in hexadecimal, shown
                // as U+4E2D.
                uint32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
                for (size_t k = 1; k < len; ++k)
                    cp = cp << 6 | (static_cast<unsigned char>(one[k]) & 0x3F);
                char hex[16];
                std::snprintf(hex, sizeof hex, "U+%04X", unsigned(cp));
                error = "the character " + std::string(hex) + " cannot be stored in Windows-1252" + where;
            }
            return std::nullopt;
        }
        // Counted after the character has passed, so an error is given the line the character
        // stands on, starting from 1.
        if (c == '\n') ++line;
        i += len;
    }
    // Reached only if each character converts by itself although the whole text did not.
    error = "the text is not valid UTF-8";
    return std::nullopt;
}

// Parses JSON; a field given twice in one object is an error rather than a silent replacement.
json ParseJson(const std::vector<uint8_t> &bytes, const std::string &file) {
    // One set of keys for each object that is open at the moment, innermost last. The same key may
    // therefore appear in two different objects, but not twice in one. The BuildError thrown from
    // the callback is no parse_error, so handlers for bad JSON let it pass unchanged.
    std::vector<std::set<std::string>> keys;
    return json::parse(bytes.begin(), bytes.end(), [&](int, json::parse_event_t event, json &value) {
        if (event == json::parse_event_t::object_start)
            keys.emplace_back();
        else if (event == json::parse_event_t::object_end)
            keys.pop_back();
        else if (event == json::parse_event_t::key && !keys.back().insert(value.get<std::string>()).second)
            throw BuildError(file, value.get<std::string>(), "the field is given twice in one object");
        return true;
    });
}

// The answers carry their article, since they are put straight after "found" in messages. Whole
// and fractional numbers are not told apart here.
const char *TypeName(const json &j) {
    switch (j.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return "a boolean";
    case json::value_t::string:
        return "a string";
    case json::value_t::array:
        return "an array";
    case json::value_t::object:
        return "an object";
    default:
        return "a number";
    }
}

// Where the project lives and how its files are named in messages.
struct Ctx {
    std::string dir;  // folder that relative file names start from
    std::string file; // the file being read, as shown in messages
};

// Marked as not returning, so functions that must return a value may end in a call to it.
[[noreturn]] void Fail(const Ctx &c, const std::string &field, const std::string &message) {
    throw BuildError(c.file, field, message);
}

// An empty path is the top level, where a field is named without a leading dot: "sounds", but
// "settings.scale" one level down.
std::string Join(const std::string &path, const std::string &key) {
    return path.empty() ? key : path + "." + key;
}
std::string Index(const std::string &path, size_t i) {
    return path + "[" + std::to_string(i) + "]";
}

// One JSON object being read: typed fields with defaults, and no field left unread.
class Fields {
public:
    // Keeps references to the context and the JSON value, so both must outlive this object. The
    // message uses this->path because the parameter has already been moved from.
    Fields(const Ctx &c, const json &j, std::string path) : ctx(c), obj(j), path(std::move(path)) {
        if (!j.is_object())
            qx::Fail(ctx, this->path.empty() ? "(top level)" : this->path,
                     std::string("expected an object, found ") + TypeName(j));
    }

    std::string Path(const std::string &key) const { return Join(path, key); }
    [[noreturn]] void Fail(const std::string &key, const std::string &message) const {
        qx::Fail(ctx, Path(key), message);
    }
    // Does not count as reading the field: one that is only tested with Has is still reported by
    // Finish.
    bool Has(const std::string &key) const { return obj.contains(key); }
    // The one place where a field is marked as read. A field that is absent gives a null pointer;
    // one holding JSON null gives a pointer to that null, and the callers decide what it means.
    const json *Get(const std::string &key) {
        auto it = obj.find(key);
        if (it == obj.end()) return nullptr;
        used_.insert(key);
        return &*it;
    }

    // No conversion from numbers or strings: 0 and 1 are refused.
    bool Bool(const std::string &key, bool def) {
        const json *v = Get(key);
        if (!v) return def;
        if (!v->is_boolean()) Fail(key, std::string("expected true or false, found ") + TypeName(*v));
        return v->get<bool>();
    }
    int32_t IntValue(const std::string &key, const json &v) const {
        // Unsigned values are compared as unsigned, because read as int64_t the largest of them
        // would turn negative and seem to fit. 2147483647 is accepted and 2147483648 refused.
        if (v.is_number_integer() || v.is_number_unsigned()) {
            if (v.is_number_unsigned() ? v.get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max())
                                       : (v.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                                          v.get<int64_t>() <= std::numeric_limits<int32_t>::max()))
                return int32_t(v.get<int64_t>());
            Fail(key, "the number " + v.dump() + " does not fit in 32 bits");
        }
        // A number written with a fraction or exponent is refused even when it is whole, so 1.0
        // fails; the message then shows the number rather than its type.
        Fail(key, std::string("expected a whole number, found ") + (v.is_number() ? v.dump() : TypeName(v)));
    }
    int32_t Int(const std::string &key, int32_t def) {
        const json *v = Get(key);
        return v ? IntValue(key, *v) : def;
    }
    double Real(const std::string &key, double def) {
        const json *v = Get(key);
        if (!v) return def;
        return RealValue(key, *v);
    }
    // JSON has no way to write these three values as numbers, so they are accepted as the strings
    // "nan", "inf" and "-inf".
    double RealValue(const std::string &key, const json &v) const {
        if (v.is_number()) return v.get<double>();
        if (v.is_string()) {
            const std::string s = v.get<std::string>();
            if (s == "nan") return std::numeric_limits<double>::quiet_NaN();
            if (s == "inf") return std::numeric_limits<double>::infinity();
            if (s == "-inf") return -std::numeric_limits<double>::infinity();
        }
        Fail(key, std::string("expected a number, found ") + TypeName(v));
    }
    // Texts of the game are held in Windows-1252, so a character outside it is an error at this
    // field rather than a silent substitute.
    std::string TextValue(const std::string &key, const json &v) const {
        if (!v.is_string()) Fail(key, std::string("expected a string, found ") + TypeName(v));
        std::string error;
        auto t = TextTo1252(v.get<std::string>(), error);
        if (!t) Fail(key, error);
        return *t;
    }
    std::string Text(const std::string &key, const std::string &def) {
        const json *v = Get(key);
        return v ? TextValue(key, *v) : def;
    }
    // A colour: 0x00BBGGRR as a number, or "#RRGGBB".
    int32_t Color(const std::string &key, int32_t def) {
        const json *v = Get(key);
        if (!v) return def;
        if (v->is_string()) {
            const std::string s = v->get<std::string>();
            // Exactly six digits after the sign: the short form "#FFF" is refused.
            if (s.size() == 7 && s[0] == '#' &&
                s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
                uint32_t rgb = uint32_t(std::stoul(s.substr(1), nullptr, 16));
                // Red and blue trade places and green stays. "#FF8000" is read as FF8000 and
                // becomes 0000FF | 008000 | 000000 = 0080FF in hexadecimal.
                return int32_t((rgb >> 16) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
            }
            Fail(key, "expected a colour \"#RRGGBB\" or a number, found \"" + s + "\"");
        }
        return IntValue(key, *v);
    }
    // A number, or one of the names (its position in names).
    template <size_t N>
    int32_t Choice(const std::string &key, const std::array<const char *, N> &names, int32_t def) {
        // Names must match exactly, case included. A number is not held against the list of names,
        // so values without a name can still be written.
        const json *v = Get(key);
        if (!v) return def;
        if (v->is_string()) {
            for (size_t i = 0; i < N; ++i)
                if (v->get<std::string>() == names[i]) return int32_t(i);
            std::string all;
            for (const char *n : names)
                all += std::string(all.empty() ? "" : ", ") + n;
            Fail(key, "unknown value \"" + v->get<std::string>() + "\" (one of " + all + ", or a number)");
        }
        return IntValue(key, *v);
    }
    // The field must be present: callers test it with Has first, since the pointer from Get is
    // used without a check. A field holding null fails as not being an array.
    const json &Array(const std::string &key) {
        const json *v = Get(key);
        if (!v->is_array()) Fail(key, std::string("expected an array, found ") + TypeName(*v));
        return *v;
    }
    // Fails on the first field of the object that is not one of known.
    template <size_t N> void OnlyKnown(const std::array<const char *, N> &known) const {
        // Looks at the names alone and marks nothing as read, so Finish still does its own check
        // afterwards.
        for (auto it = obj.begin(); it != obj.end(); ++it)
            if (std::find_if(known.begin(), known.end(), [&](const char *k) { return it.key() == k; }) ==
                known.end())
                qx::Fail(ctx, Path(it.key()), "unknown field");
    }
    // Every field of the object must have been read: anything else is a misspelling.
    void Finish() const {
        // To be called after the last read: a field read later would be reported as unknown. The
        // first unread field in the order written is the one named.
        for (auto it = obj.begin(); it != obj.end(); ++it)
            if (!used_.count(it.key())) qx::Fail(ctx, Path(it.key()), "unknown field");
    }

    const Ctx &ctx;
    const json &obj;
    std::string path;

private:
    // The keys handed out by Get, which Finish compares with the keys of the object.
    std::set<std::string> used_;
};

// Resource names of one kind, for resolving references.
struct NameIndex {
    // The kind is the word used in messages, as in: unknown sprite "spr_wall".
    explicit NameIndex(const char *k) : kind(k) {}
    const char *kind;
    // From a name, as UTF-8 straight from the JSON, to its position in the list. References are
    // looked up before any conversion to Windows-1252, so both sides compare in the same encoding.
    std::map<std::string, int32_t> index;
};

// The fields of game.json itself.
constexpr std::array<const char *, 19> TopLevelFields = {"game_id",      "debug",       "guid",
                                                         "container",    "settings",    "sounds",
                                                         "sprites",      "backgrounds", "paths",
                                                         "scripts",      "fonts",       "timelines",
                                                         "objects",      "rooms",       "last_instance_id",
                                                         "last_tile_id", "game_info",   "library_init_code",
                                                         "room_order"};

// Fills one GameData from one parsed document. It keeps state between lists (the names, the
// highest ids, the entries still waiting for an id), so an instance serves a single Read. A
// failure throws and leaves the game partly filled.
class ProjectReader {
public:
    ProjectReader(Ctx ctx, GameData &g, const LoadOptions &options, const JsonPositions *positions)
        : ctx_(std::move(ctx)), g_(g), options_(options), positions_(positions) {}

    void Read(const json &root) {
        Fields f(ctx_, root, "");
        // A misspelt top-level field leaves its part of the game out, and what is then missing would
        // be reported in its place: the unknown field is named first.
        f.OnlyKnown(TopLevelFields);
        // Must come before the lists: it resolves nothing itself, but it also checks that each
        // list is an array and each entry has a name, which ReadList relies on.
        CollectNames(f);
        g_.GameId = f.Int("game_id", 0);
        g_.DebugEnabled = f.Bool("debug", false);
        if (const json *v = f.Get("guid")) ReadGuid(f, *v);
        if (const json *v = f.Get("container")) ReadContainerFields(Fields(ctx_, *v, "container"));
        if (const json *v = f.Get("settings")) ReadSettings(Fields(ctx_, *v, "settings"));
        ReadList(f, "sounds", g_.sounds, [&](Fields &r, CSound &s) { ReadSound(r, s); });
        ReadList(f, "sprites", g_.sprites, [&](Fields &r, CSprite &s) { ReadSprite(r, s); });
        ReadList(f, "backgrounds", g_.backgrounds, [&](Fields &r, CBackground &b) { ReadBackground(r, b); });
        ReadList(f, "paths", g_.paths, [&](Fields &r, CPath &p) { ReadPath(r, p); });
        ReadList(f, "scripts", g_.scripts, [&](Fields &r, CScript &s) { ReadScript(r, s); });
        ReadList(f, "fonts", g_.fonts, [&](Fields &r, CFont &ft) { ReadFont(r, ft); });
        ReadList(f, "timelines", g_.timelines, [&](Fields &r, CTimeLine &t) { ReadTimeLine(r, t); });
        ReadList(f, "objects", g_.objects, [&](Fields &r, CObject &o) { ReadObject(r, o); });
        // Rooms need the backgrounds already read, because stretched layers and tiles without a
        // size take their measures from them.
        ReadList(f, "rooms", g_.rooms, [&](Fields &r, CRoom &room) { ReadRoom(r, room); });
        // Comes after the last room, when the highest given id is known, and before the two fields
        // below, whose defaults must include the ids handed out here.
        AssignIds();
        g_.LastInstanceId = f.Int("last_instance_id", max_instance_id_);
        g_.LastTileId = f.Int("last_tile_id", max_tile_id_);
        // With the field left out, the value is the highest id in use, so this also catches ids
        // that were counted up past the limit.
        if (g_.LastInstanceId > MaxGivenId)
            f.Fail("last_instance_id", "must be at most " + std::to_string(MaxGivenId));
        if (g_.LastTileId > MaxGivenId)
            f.Fail("last_tile_id", "must be at most " + std::to_string(MaxGivenId));
        if (const json *v = f.Get("game_info")) ReadGameInfo(Fields(ctx_, *v, "game_info"));
        if (const json *v = f.Get("library_init_code")) {
            if (!v->is_array()) f.Fail("library_init_code", "expected an array of strings");
            for (size_t i = 0; i < v->size(); ++i) {
                g_.library_init_code.push_back(f.TextValue(Index("library_init_code", i), (*v)[i]));
                // The text is recorded by its position in the list, as it belongs to no resource.
                Record(Key(TextOwner::LibraryInit, int32_t(i)), (*v)[i], false);
            }
        }
        ReadRoomOrder(f);
        // The last step, as the top-level fields are read throughout this method.
        f.Finish();
    }

private:
    // Names first, so that every reference can be resolved wherever it appears.
    void CollectNames(Fields &root) {
        // Pairs each list of game.json with the index that references of that kind are resolved
        // in.
        const std::pair<const char *, NameIndex *> lists[] = {
            {"sounds", &sounds_},       {"sprites", &sprites_}, {"backgrounds", &backgrounds_},
            {"paths", &paths_},         {"scripts", &scripts_}, {"fonts", &fonts_},
            {"timelines", &timelines_}, {"objects", &objects_}, {"rooms", &rooms_}};
        for (auto [key, names] : lists) {
            // Searches the object directly and leaves the list unmarked; ReadList marks it when it
            // reads the entries.
            auto it = root.obj.find(key);
            if (it == root.obj.end()) continue;
            if (!it->is_array()) root.Fail(key, std::string("expected an array, found ") + TypeName(*it));
            for (size_t i = 0; i < it->size(); ++i) {
                const json &e = (*it)[i];
                // A null entry is a gap that still takes its number: with entries a, null and c,
                // the name c stands for index 2.
                if (e.is_null()) continue;
                const std::string path = Index(key, i);
                if (!e.is_object())
                    Fail(ctx_, path, std::string("expected an object or null, found ") + TypeName(e));
                auto n = e.find("name");
                if (n == e.end()) Fail(ctx_, path + ".name", "missing (every resource has a name)");
                if (!n->is_string())
                    Fail(ctx_, path + ".name", std::string("expected a string, found ") + TypeName(*n));
                const std::string name = n->get<std::string>();
                // The emplace does not replace an existing entry, so a name seen before shows up
                // as a failed insertion. Two resources of different kinds may share a name.
                if (!names->index.emplace(name, int32_t(i)).second)
                    Fail(ctx_, path + ".name", "the name \"" + name + "\" is used twice");
            }
        }
    }

    // A reference: a name, an index as a number (taken as is), or null (none, -1).
    int32_t Ref(Fields &f, const std::string &key, const NameIndex &names, int32_t def = -1) {
        // A field left out gives the default, while an explicit null goes on to RefValue and gives
        // -1.
        const json *v = f.Get(key);
        if (!v) return def;
        return RefValue(f, key, *v, names);
    }
    // Only names are checked against the list; a number merely has to fit in 32 bits. Because all
    // names are collected beforehand, an object can name a parent that comes later in the file.
    int32_t RefValue(Fields &f, const std::string &key, const json &v, const NameIndex &names) {
        if (v.is_null()) return -1;
        if (v.is_string()) {
            auto it = names.index.find(v.get<std::string>());
            if (it == names.index.end())
                f.Fail(key, "unknown " + std::string(names.kind) + " \"" + v.get<std::string>() + "\"");
            return it->second;
        }
        if (v.is_number()) return f.IntValue(key, v);
        f.Fail(key,
               std::string("expected a ") + names.kind + " name, an index or null, found " + TypeName(v));
    }

    // Relative names start from the project folder, not from the folder the program was started
    // in.
    std::string FilePath(const std::string &name) const {
        fs::path p(name);
        return p.is_absolute() ? name : (fs::path(ctx_.dir) / p).string();
    }
    std::vector<uint8_t> ReadFile(Fields &f, const std::string &key, const std::string &name) {
        std::error_code ec;
        // The size is looked at first, so that a file too large to use is not read into memory. On
        // an error file_size returns the largest possible number, hence the test of ec: a file not
        // on disk goes on to the read below, which may be answered by the caller's own reader.
        if (fs::file_size(FilePath(name), ec) > MaxBlockBytes && !ec)
            f.Fail(key, "the file \"" + name + "\" is larger than a game can hold (1 GiB)");
        auto bytes = ReadFileBytes(FilePath(name), options_);
        if (!bytes) f.Fail(key, "cannot read the file \"" + name + "\"");
        return std::move(*bytes);
    }
    // An empty name is refused here, since joined to the project folder it would stand for the
    // folder itself.
    std::string FileName(Fields &f, const std::string &key, const json &v) {
        if (!v.is_string() || v.get<std::string>().empty())
            f.Fail(key, std::string("expected a file name, found ") + TypeName(v));
        return v.get<std::string>();
    }
    // Text of a UTF-8 file, as Windows-1252; a fault names the file itself.
    std::string ReadTextFile(Fields &f, const std::string &key, std::string &name) {
        // The field must be present, as its value is used without a check. The name is handed back
        // to the caller through the parameter.
        name = FileName(f, key, *f.Get(key));
        std::vector<uint8_t> bytes = ReadFile(f, key, name);
        std::string error;
        auto text = TextTo1252(FileText(bytes), error);
        // Thrown directly instead of through Fail, so that the message and its line number refer
        // to the text file and not to game.json.
        if (!text) throw BuildError(name, f.Path(key), error);
        // The bytes are kept as read, with any byte order mark and the original line ends. They
        // are moved away only here, after the text has been made from them.
        if (options_.sources) options_.sources->files[name] = std::move(bytes);
        return *text;
    }

    // Keys of the texts of the resource being read.
    TextKey Key(TextOwner owner, int32_t a = 0, int32_t b = 0, int32_t c = 0,
                int32_t part = TextKey::TextCode) {
        // Library code and constants belong to the game as a whole and use their own position as
        // index. Other texts take the resource that ReadList is at, with a, b and c telling the
        // texts within it apart.
        TextKey k;
        k.owner = owner;
        k.index = owner == TextOwner::LibraryInit || owner == TextOwner::Constant ? a : current_;
        if (owner != TextOwner::LibraryInit && owner != TextOwner::Constant) {
            k.a = a;
            k.b = b;
            k.c = c;
        }
        k.part = part;
        return k;
    }
    // Notes where a text given as a JSON value was written.
    void Record(const TextKey &key, const json &value, bool crlf) {
        // Does nothing unless sources were asked for. The position is looked up by the address of
        // the value, so it must be the element of the parsed document itself: a copy would not be
        // found.
        uint32_t offset = 0;
        if (!options_.sources || !positions_ || !positions_->Value(value, offset)) return;
        options_.sources->origins[key] =
            TextOrigin{ctx_.file, offset,
                       value.is_number() ? TextOrigin::Form::JsonNumber : TextOrigin::Form::JsonString, crlf};
    }
    // Code given inline (key) or in a file (file_key); false when neither is there. Game code
    // breaks its lines with CR LF, which is what its line numbers count: a lone LF becomes CR LF
    // unless key + "_line_ends" is "keep".
    bool CodeText(Fields &f, const std::string &key, const std::string &file_key, std::string &out,
                  const TextKey &text_key) {
        if (f.Has(key) && f.Has(file_key))
            f.Fail(file_key, "give either \"" + key + "\" or \"" + file_key + "\", not both");
        // Read even if there is no code, so that the field counts as known, and built on the
        // inline field's name: a script read from "file" is still governed by "code_line_ends".
        const std::string ends_key = key + "_line_ends";
        const std::string ends = f.Text(ends_key, "crlf");
        if (ends != "crlf" && ends != "keep") f.Fail(ends_key, "expected \"crlf\" or \"keep\"");
        if (f.Has(key)) {
            out = f.Text(key, "");
            // The origin keeps whether line ends were converted, because the offsets refer to the
            // text as written and the stored code may have an extra CR on each line.
            Record(text_key, *f.Get(key), ends == "crlf");
        } else if (f.Has(file_key)) {
            std::string name;
            out = ReadTextFile(f, file_key, name);
            if (options_.sources)
                options_.sources->origins[text_key] =
                    TextOrigin{name, 0, TextOrigin::Form::File, ends == "crlf"};
        } else {
            return false;
        }
        // Done last, so inline code and code from a file follow the same rule.
        if (ends == "crlf") out = WithCrLf(out);
        return true;
    }
    // Pictures of a file; frames of a GIF all, others one.
    std::vector<CBitmap32> ReadPicture(Fields &f, const std::string &field, const json &v, bool keyed) {
        // The frames are returned in a list even for a single picture. A picture that cannot be
        // decoded is reported under its own file name, one that cannot be read under the field in
        // game.json.
        const std::string name = FileName(f, field, v);
        std::vector<uint8_t> bytes = ReadFile(f, field, name);
        std::vector<CBitmap32> frames;
        if (!DecodePictureFrames(bytes, keyed, frames))
            throw BuildError(name, f.Path(field),
                             "not a PNG, BMP, JPEG or GIF picture, or larger than 16384 pixels on a side or "
                             "8192 x 8192 pixels in all");
        return frames;
    }

    template <typename T, typename Fn>
    void ReadList(Fields &root, const char *key, ResourceList<T> &list, Fn read) {
        const json *v = root.Get(key);
        if (!v) return;
        for (size_t i = 0; i < v->size(); ++i) {
            const json &e = (*v)[i];
            // Gaps are added as empty entries, so that the indices that CollectNames gave to later
            // resources stay right.
            if (e.is_null()) {
                list.Add("", nullptr);
                continue;
            }
            // Taken without a check, because CollectNames has made sure that each entry that is
            // not null has a string here. Messages show this UTF-8 name, as in
            // "sprites[spr_wall].width".
            const std::string name = e["name"].get<std::string>();
            Fields r(ctx_, e, std::string(key) + "[" + name + "]");
            // Key uses this number for the texts of the resource, so it must be set before the
            // reader runs.
            current_ = int32_t(i);
            auto item = std::make_unique<T>();
            // Reads the name a second time through Fields, which converts it to Windows-1252 for
            // the game and marks the field as read for Finish.
            std::string stored = r.Text("name", "");
            read(r, *item);
            r.Finish();
            list.Add(stored, std::move(item));
        }
    }

    // Dashes are dropped wherever they stand; braces are not accepted. A value that is no string
    // becomes an empty text and fails the length test with the same message.
    void ReadGuid(Fields &f, const json &v) {
        std::string s = v.is_string() ? v.get<std::string>() : std::string();
        s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
        if (s.size() != 32 || s.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            f.Fail("guid", "expected 32 hexadecimal digits");
        // Bytes are stored in the order written, without swapping groups: a text starting with
        // "0A1B" gives 0x0A, then 0x1B.
        for (size_t i = 0; i < 16; ++i)
            g_.GameGuid[i] = uint8_t(std::stoul(s.substr(i * 2, 2), nullptr, 16));
    }

    void ReadContainerFields(Fields f) {
        g_.remove_extracted = f.Bool("remove_extracted", false);
        g_.overwrite_files = f.Bool("overwrite_files", false);
        g_.extract_folder = f.Int("extract_folder", 0);
        g_.extension_name = f.Text("extension_name", "D3DX8.dll");
        if (const json *v = f.Get("extension_file"))
            g_.extension_bytes = ReadFile(f, "extension_file", FileName(f, "extension_file", *v));
        if (f.Has("files")) {
            const json &files = f.Array("files");
            for (size_t i = 0; i < files.size(); ++i) {
                Fields e(ctx_, files[i], Index(f.Path("files"), i));
                EmbeddedFile file;
                // Tested apart from the read, since Text would quietly supply the empty default
                // for a name that was left out.
                if (!e.Has("name")) e.Fail("name", "missing");
                file.name = e.Text("name", "");
                if (file.name == "READY")
                    e.Fail("name", "\"READY\" ends the list of files and cannot name one");
                // The name may hold no folder part with either kind of slash, and no zero
                // character. Converting it back to UTF-8 makes it readable in the message.
                if (file.name.empty() || file.name == "." || file.name == ".." ||
                    file.name.find_first_of("/\\") != std::string::npos ||
                    file.name.find('\0') != std::string::npos)
                    e.Fail("name", "\"" + Cp1252ToUtf8(file.name) + "\" is not a plain file name");
                const json *src = e.Get("file");
                if (!src) e.Fail("file", "missing");
                file.bytes = ReadFile(e, "file", FileName(e, "file", *src));
                // Each entry checks its own fields; the Finish after the loop covers only the
                // container object.
                e.Finish();
                g_.files.push_back(std::move(file));
            }
        }
        f.Finish();
    }

    // Left out or null both mean no picture. Of an animated GIF only the first frame is used, and
    // no colour key is applied.
    std::unique_ptr<CBitmap32> SettingsPicture(Fields &f, const std::string &key) {
        const json *v = f.Get(key);
        if (!v || v->is_null()) return nullptr;
        std::vector<CBitmap32> frames = ReadPicture(f, key, *v, false);
        auto b = std::make_unique<CBitmap32>(std::move(frames[0]));
        // These pictures are stored as bitmap files, which read back opaque when no pixel has alpha.
        bool any_alpha = false;
        // Alpha is the fourth byte of each pixel. One pixel with alpha is enough to keep the
        // picture as it is; only if there is none are all pixels made opaque.
        for (size_t i = 3; i < b->pixels.size() && !any_alpha; i += 4)
            any_alpha = b->pixels[i] != 0;
        if (!any_alpha)
            for (size_t i = 3; i < b->pixels.size(); i += 4)
                b->pixels[i] = 255;
        return b;
    }

    void ReadSettings(Fields f) {
        // The defaults are the values the settings block already holds, so a field left out keeps
        // what GameData starts with.
        GameSettingsBlock &s = g_.settings;
        s.FullScreen = f.Bool("full_screen", s.FullScreen);
        s.Interpolate = f.Bool("interpolate", s.Interpolate);
        s.NoBorder = f.Bool("no_border", s.NoBorder);
        s.ShowCursor = f.Bool("show_cursor", s.ShowCursor);
        s.Scale = f.Int("scale", s.Scale);
        s.Sizeable = f.Bool("sizeable", s.Sizeable);
        s.StayOnTop = f.Bool("stay_on_top", s.StayOnTop);
        s.WindowColor = f.Color("window_color", s.WindowColor);
        s.ChangeResolution = f.Bool("change_resolution", s.ChangeResolution);
        s.ColorDepth = f.Int("color_depth", s.ColorDepth);
        s.Resolution = f.Int("resolution", s.Resolution);
        s.Frequency = f.Int("frequency", s.Frequency);
        s.NoButtons = f.Bool("no_buttons", s.NoButtons);
        s.VSync = f.Bool("vsync", s.VSync);
        s.LetF4SwitchFullscreen = f.Bool("let_f4_switch_fullscreen", s.LetF4SwitchFullscreen);
        s.LetF1ShowInfo = f.Bool("let_f1_show_info", s.LetF1ShowInfo);
        s.LetEscEndGame = f.Bool("let_esc_end_game", s.LetEscEndGame);
        s.LetF5SaveF6Load = f.Bool("let_f5_save_f6_load", s.LetF5SaveF6Load);
        s.Priority = f.Int("priority", s.Priority);
        s.FreezeOnLoseFocus = f.Bool("freeze_on_lose_focus", s.FreezeOnLoseFocus);
        s.ShowProgressBar = f.Bool("show_progress_bar", s.ShowProgressBar);
        s.BackBarImage = SettingsPicture(f, "back_bar_image");
        s.FrontBarImage = SettingsPicture(f, "front_bar_image");
        s.LoadingImage = SettingsPicture(f, "loading_image");
        s.LoadingImageTransparent = f.Bool("loading_image_transparent", s.LoadingImageTransparent);
        s.LoadingImageAlpha = f.Int("loading_image_alpha", s.LoadingImageAlpha);
        s.ScaleProgressBar = f.Bool("scale_progress_bar", s.ScaleProgressBar);
        s.DisplayErrors = f.Bool("display_errors", s.DisplayErrors);
        s.WriteErrors = f.Bool("write_errors", s.WriteErrors);
        s.AbortOnError = f.Bool("abort_on_error", s.AbortOnError);
        s.TreatUninitializedAsZero = f.Bool("treat_uninitialized_as_zero", s.TreatUninitializedAsZero);
        if (const json *v = f.Get("constants")) {
            const std::string path = f.Path("constants");
            // The text of a number is written anew from its value and not copied from the file, so
            // 1.50 is stored as 1.5. To keep a special spelling, the constant has to be given as a
            // string.
            auto value_text = [&](const std::string &field, const json &value) {
                // A number stands for its own text.
                return value.is_number() ? value.dump() : f.TextValue(field, value);
            };
            if (v->is_object()) {
                // The constants keep the order in which the members are written, since the
                // document type preserves it.
                for (auto it = v->begin(); it != v->end(); ++it) {
                    std::string error;
                    auto name = TextTo1252(it.key(), error);
                    if (!name) Fail(ctx_, path + "." + it.key(), error);
                    // Taken before the constant is added, so it is the position the constant is
                    // about to get; name and value are recorded under the same number.
                    const int32_t n = int32_t(s.Constants.size());
                    s.Constants.emplace_back(*name, value_text("constants." + it.key(), *it));
                    Record(Key(TextOwner::Constant, n, 0, 0, TextKey::ConstantValue), *it, false);
                    uint32_t at = 0;
                    // The name is the member's key, not a value of its own, so its position is
                    // found through the value that belongs to it.
                    if (options_.sources && positions_ && positions_->Key(*it, at))
                        options_.sources->origins[Key(TextOwner::Constant, n, 0, 0, TextKey::ConstantName)] =
                            TextOrigin{ctx_.file, at, TextOrigin::Form::JsonString, false};
                }
            } else if (v->is_array()) {
                // The list form gives name and value as two strings in an array. Unlike the object
                // form, where ParseJson refuses a repeated key, it can hold the same name more
                // than once.
                for (size_t i = 0; i < v->size(); ++i) {
                    const json &pair = (*v)[i];
                    const std::string field = "constants[" + std::to_string(i) + "]";
                    if (!pair.is_array() || pair.size() != 2)
                        Fail(ctx_, Join(f.path, field), "expected [name, value]");
                    const int32_t n = int32_t(s.Constants.size());
                    s.Constants.emplace_back(f.TextValue(field, pair[0]), value_text(field, pair[1]));
                    Record(Key(TextOwner::Constant, n, 0, 0, TextKey::ConstantName), pair[0], false);
                    Record(Key(TextOwner::Constant, n, 0, 0, TextKey::ConstantValue), pair[1], false);
                }
            } else {
                f.Fail("constants", "expected an object of name: value, or an array of [name, value]");
            }
        }
        f.Finish();
    }

    void ReadSound(Fields &f, CSound &s) {
        s.kind = f.Choice("kind", SoundKindNames, 0);
        std::string file;
        if (const json *v = f.Get("file")) {
            file = FileName(f, "file", *v);
            s.data = ReadFile(f, "file", file);
            s.has_data = true;
        }
        // Without a file this path is empty, and so are the defaults of the two fields below. For
        // "snd/hit.wav" they are ".wav", with its dot, and "hit.wav".
        const fs::path p(file);
        std::string error;
        s.file_type = f.Text("file_type", TextTo1252(p.extension().string(), error).value_or(""));
        s.file_name = f.Text("file_name", TextTo1252(p.filename().string(), error).value_or(""));
        // A file implies data, but "has_data": false can keep the names of a file whose contents
        // are left out. The opposite, data without a file, is an error.
        s.has_data = f.Bool("has_data", s.has_data);
        if (s.has_data && !f.Has("file")) f.Fail("has_data", "a sound with data needs a \"file\"");
        if (!s.has_data) s.data.clear();
        s.effects = f.Int("effects", 0);
        s.volume = f.Real("volume", 1.0);
        s.pan = f.Real("pan", 0.0);
        s.preload = f.Bool("preload", true);
    }

    // Frames of a sprite or the image of a background, from the listed files.
    std::vector<CBitmap32> ReadFrames(Fields &f, bool keyed, bool allow_frames) {
        std::vector<CBitmap32> frames;
        // Tested before allow_frames, so a background with both fields gets this message. One with
        // "frames" alone leaves the field unread, and Finish reports it as unknown.
        if (f.Has("image") && f.Has("frames"))
            f.Fail("frames", "give either \"image\" or \"frames\", not both");
        // A null image is accepted and gives no frames.
        if (const json *v = f.Get("image"))
            if (!v->is_null()) frames = ReadPicture(f, "image", *v, keyed);
        if (allow_frames && f.Has("frames")) {
            const json &list = f.Array("frames");
            for (size_t i = 0; i < list.size(); ++i) {
                const std::string field = "frames[" + std::to_string(i) + "]";
                if (list[i].is_null()) { // an image record without pixels
                    frames.emplace_back();
                    continue;
                }
                // One listed file can add several frames, as a GIF brings all of its own, so the
                // index in the list and the number of the frame need not agree.
                for (CBitmap32 &b : ReadPicture(f, field, list[i], keyed))
                    frames.push_back(std::move(b));
            }
        }
        return frames;
    }

    // The colour key rule and smoothing, as pictures made transparent by the key colour get them.
    static void ApplyKey(std::vector<CBitmap32> &frames, bool transparent, bool smooth) {
        // Smoothing depends on transparency: with "transparent" false, "smooth_edges" changes no
        // pixels here.
        if (!transparent) return;
        for (CBitmap32 &b : frames) {
            MakeTransparent(b);
            if (smooth) SmoothEdges(b);
        }
    }

    void ReadSprite(Fields &f, CSprite &s) {
        s.transparent = f.Bool("transparent", true);
        s.smooth_edges = f.Bool("smooth_edges", false);
        // Without "color_key" the pixels are not changed by ApplyKey; "transparent" and
        // "smooth_edges" are then only stored with the sprite.
        const bool keyed = f.Bool("color_key", false);
        s.images = ReadFrames(f, keyed, true);
        // Values of 1 and below leave the pictures whole.
        if (const int32_t n = f.Int("subimages", 1); n > 1) {
            if (!f.Has("image")) f.Fail("subimages", "splitting into subimages needs an \"image\"");
            std::vector<CBitmap32> strips = std::move(s.images);
            s.images.clear();
            for (const CBitmap32 &strip : strips) {
                // The division rounds down and the columns left over at the right are dropped: 100
                // pixels in 3 parts give widths of 33, and the last column is lost. A width of 0
                // means more parts than pixels.
                const int w = strip.width / n;
                if (w <= 0)
                    f.Fail("subimages", "the picture is narrower than " + std::to_string(n) + " pixels");
                for (int i = 0; i < n; ++i) {
                    CBitmap32 part(w, strip.height);
                    // Copies one part row by row, at four bytes a pixel. In a strip 64 wide cut
                    // into 4, part 2 starts its row 1 at (1 * 64 + 2 * 16) * 4 = byte 384.
                    for (int y = 0; y < strip.height; ++y)
                        std::memcpy(part.pixels.data() + size_t(y) * size_t(w) * 4,
                                    strip.pixels.data() +
                                        (size_t(y) * size_t(strip.width) + size_t(i * w)) * 4,
                                    size_t(w) * 4);
                    s.images.push_back(std::move(part));
                }
            }
        }
        // Runs after the cutting, so each subimage is treated as a picture of its own.
        if (keyed) ApplyKey(s.images, s.transparent, s.smooth_edges);
        const bool sized = f.Has("width") || f.Has("height");
        s.width = f.Int("width", s.images.empty() ? 0 : s.images[0].width);
        s.height = f.Int("height", s.images.empty() ? 0 : s.images[0].height);
        // Frames must all match the first one unless a width or a height is given; then the stated
        // size is taken and the frames are not compared.
        if (!sized)
            for (size_t i = 0; i < s.images.size(); ++i)
                if (s.images[i].width != s.width || s.images[i].height != s.height)
                    f.Fail("frames[" + std::to_string(i) + "]",
                           "the frame is " + std::to_string(s.images[i].width) + "x" +
                               std::to_string(s.images[i].height) + ", the first frame " +
                               std::to_string(s.width) + "x" + std::to_string(s.height));
        s.preload = f.Bool("preload", true);
        s.precise = f.Bool("precise", true);
        s.bbox_mode = f.Choice("bbox_mode", BBoxModeNames, 0);
        if (const json *v = f.Get("origin")) {
            if (!v->is_array() || v->size() != 2) f.Fail("origin", "expected [x, y]");
            s.xoffset = f.IntValue("origin[0]", (*v)[0]);
            s.yoffset = f.IntValue("origin[1]", (*v)[1]);
        }
        // Computed after the colour key has been applied and the final size is known, as it works
        // from both.
        RBox box = SpriteBBox(s.bbox_mode, s.transparent, s.width, s.height, s.images);
        // Given edges replace the computed ones one at a time, so a box with only "left" keeps the
        // other three.
        if (const json *v = f.Get("bbox")) {
            Fields b(ctx_, *v, f.Path("bbox"));
            box.left = b.Int("left", box.left);
            box.top = b.Int("top", box.top);
            box.right = b.Int("right", box.right);
            box.bottom = b.Int("bottom", box.bottom);
            b.Finish();
        }
        s.bbox_left = box.left;
        s.bbox_top = box.top;
        s.bbox_right = box.right;
        s.bbox_bottom = box.bottom;
    }

    void ReadBackground(Fields &f, CBackground &b) {
        b.transparent = f.Bool("transparent", false);
        b.smooth_edges = f.Bool("smooth_edges", false);
        const bool keyed = f.Bool("color_key", false);
        // True for a null image as well, so "image": null gives a background that has an image
        // record but no pixels.
        const bool given = f.Has("image");
        std::vector<CBitmap32> frames = ReadFrames(f, keyed, false);
        if (keyed) ApplyKey(frames, b.transparent, b.smooth_edges);
        b.has_image = f.Bool("has_image", given);
        // Only the first frame of the file is used. With "has_image" false the picture is read and
        // checked but not stored, and the default size is then that of an empty picture.
        if (b.has_image && !frames.empty()) b.image = std::move(frames[0]);
        b.width = f.Int("width", b.image.width);
        b.height = f.Int("height", b.image.height);
        b.preload = f.Bool("preload", true);
    }

    void ReadPath(Fields &f, CPath &p) {
        p.kind = f.Choice("kind", PathKindNames, 0);
        p.closed = f.Bool("closed", true);
        p.precision = f.Int("precision", 4);
        // A path without points is allowed.
        if (!f.Has("points")) return;
        const json &points = f.Array("points");
        for (size_t i = 0; i < points.size(); ++i) {
            const std::string field = "points[" + std::to_string(i) + "]";
            const json &pt = points[i];
            // The third number is optional; without it the point keeps its default speed.
            if (!pt.is_array() || pt.size() < 2 || pt.size() > 3)
                f.Fail(field, "expected [x, y] or [x, y, speed]");
            RPathPoint r;
            r.x = f.RealValue(field, pt[0]);
            r.y = f.RealValue(field, pt[1]);
            if (pt.size() == 3) r.speed = f.RealValue(field, pt[2]);
            p.points.push_back(r);
        }
    }

    void ReadScript(Fields &f, CScript &s) {
        // A script must say where its code comes from, unlike rooms and instances, where the
        // result is ignored because creation code is optional.
        if (!CodeText(f, "code", "file", s.text, Key(TextOwner::Script)))
            f.Fail("file", "missing (give \"file\" or \"code\")");
    }

    void ReadFont(Fields &f, CFont &ft) {
        // This is the typeface, from "font"; the resource's own name is in "name" and has been
        // read by ReadList.
        ft.name = f.Text("font", "Arial");
        ft.size = f.Int("size", 12);
        ft.bold = f.Bool("bold", false);
        ft.italic = f.Bool("italic", false);
        ft.first = f.Int("first", 32);
        ft.last = f.Int("last", 127);
        // Any one of these fields selects the stored form, where nothing is rendered. The limits
        // on characters and size below apply to rendering alone.
        const bool stored = f.Has("glyphs") || f.Has("atlas") || f.Has("atlas_size");
        if (!stored) {
            if (ft.first < 0 || ft.first > 255) f.Fail("first", "must be 0 ... 255");
            if (ft.last < ft.first || ft.last > 255) f.Fail("last", "must be first ... 255");
            if (!FontSizeAllowed(ft.size)) f.Fail("size", "must be 1 ... " + std::to_string(MaxFontPoints));
            // An empty text means success; otherwise the text is the reason, reported at the
            // typeface.
            if (std::string error = RenderFontAtlas(ft); !error.empty()) f.Fail("font", error);
            return;
        }
        // A stored atlas and glyph table are taken as they are.
        if (!f.Has("glyphs")) f.Fail("glyphs", "a stored atlas needs its glyph table");
        // Either the table itself or the name of a JSON file that holds it. In the second case
        // table_file changes too, so that messages about glyphs name the file they stand in.
        const json *g = f.Get("glyphs");
        json table = *g;
        std::string table_file = ctx_.file;
        if (g->is_string()) {
            table_file = g->get<std::string>();
            std::vector<uint8_t> bytes = ReadFile(f, "glyphs", table_file);
            try {
                // Also refuses a character code that is given twice with the same spelling, as
                // ParseJson does for any object.
                table = ParseJson(bytes, table_file);
            } catch (const json::parse_error &e) {
                throw BuildError(table_file, f.Path("glyphs"), e.what());
            }
        }
        Ctx table_ctx{ctx_.dir, table_file};
        Fields t(table_ctx, table, f.Path("glyphs"));
        for (auto it = table.begin(); it != table.end(); ++it) {
            const std::string field = t.Path(it.key());
            int code = -1;
            // At most three digits are converted, so the number stays small and the range test
            // below does the rest: 256 and 999 are both refused.
            if (it.key().find_first_not_of("0123456789") == std::string::npos && it.key().size() <= 3)
                code = std::stoi(it.key());
            if (code < 0 || code > 255) Fail(table_ctx, field, "expected a character code 0 ... 255");
            if (!it->is_array() || it->size() != 6)
                Fail(table_ctx, field, "expected [x, y, w, h, shift, offset]");
            RGlyph &gl = ft.glyphs[size_t(code)];
            // The order of the pointers is the order of the six numbers in the file.
            int32_t *values[6] = {&gl.x, &gl.y, &gl.w, &gl.h, &gl.shift, &gl.offset};
            for (size_t k = 0; k < 6; ++k)
                *values[k] = t.IntValue(it.key(), (*it)[k]);
            t.Get(it.key());
        }
        if (const json *v = f.Get("atlas")) {
            const std::string name = FileName(f, "atlas", *v);
            std::unique_ptr<CBitmap32> atlas = DecodeImage(ReadFile(f, "atlas", name));
            if (!atlas) throw BuildError(name, f.Path("atlas"), "not a PNG, BMP or JPEG picture");
            ft.texture_width = atlas->width;
            ft.texture_height = atlas->height;
            ft.texture.resize(size_t(atlas->width) * size_t(atlas->height));
            // One byte of each four-byte pixel is kept and the other three are ignored, so the
            // atlas is expected to be a grey picture.
            for (size_t i = 0; i < ft.texture.size(); ++i)
                ft.texture[i] = atlas->pixels[i * 4 + 2]; // grey level
        }
        if (const json *v = f.Get("atlas_size")) {
            if (f.Has("atlas")) f.Fail("atlas_size", "give either \"atlas\" or \"atlas_size\", not both");
            if (!v->is_array() || v->size() != 2) f.Fail("atlas_size", "expected [width, height]");
            ft.texture_width = f.IntValue("atlas_size", (*v)[0]);
            ft.texture_height = f.IntValue("atlas_size", (*v)[1]);
            // Multiplied as 64-bit numbers, since the product of two large sides would overflow 32
            // bits. The limit is 67,108,864 pixels, for example 8192 x 8192.
            if (ft.texture_width < 0 || ft.texture_height < 0 ||
                int64_t(ft.texture_width) * ft.texture_height > (1 << 26))
                f.Fail("atlas_size", "not a usable size");
            // Only the size is known, so the texture is filled with zeros.
            ft.texture.assign(size_t(ft.texture_width) * size_t(ft.texture_height), 0);
        }
    }

    // The actions of an event; key names the event's texts (its c is the action).
    void ReadActions(const json &list, const std::string &path, CEvent &ev, TextKey key) {
        if (!list.is_array())
            Fail(ctx_, path, std::string("expected an array of actions, found ") + TypeName(list));
        for (size_t i = 0; i < list.size(); ++i) {
            // The key is a copy, so changing it here does not reach the caller. The action's
            // number is its place in the event, which is also right for an event that already
            // holds actions.
            key.c = int32_t(ev.actions.size());
            ev.actions.push_back(ReadAction(Fields(ctx_, list[i], Index(path, i)), key));
        }
    }

    // The short form {"action_name": [arguments], "relative": ..., "who": ..., "not": ...}: the
    // function's own settings come from the table of action functions.
    static const ActionDefinition *ShortForm(const Fields &f) {
        const ActionDefinition *found = nullptr;
        for (auto it = f.obj.begin(); it != f.obj.end(); ++it) {
            const std::string &k = it.key();
            if (k == "relative" || k == "who" || k == "not") continue;
            // A second field beside the three known ones, or a name the table does not have, means
            // this is not the short form, and the action is read field by field instead.
            if (found) return nullptr;
            found = FindActionDefinition(k);
            if (!found) return nullptr;
        }
        return found;
    }

    CAction ReadShortAction(Fields &f, const ActionDefinition &d, TextKey key) {
        CAction a = DefaultAction(0, true, "");
        a.function_name = d.name;
        a.is_question = d.question;
        a.use_relative = d.relative;
        a.use_apply_to = d.apply_to;
        a.arg_kind = d.ArgKinds();
        // Present without a check, because ShortForm found the function by this very field.
        const json *v = f.Get(d.name);
        const size_t want = a.arg_kind.size();
        // A function with a single argument may have it written without brackets; with none or
        // several, an array is needed.
        if (!v->is_array() && want == 1) {
            a.arg_text.push_back(ArgumentText(f, d.name, *v, key, 0));
        } else {
            if (!v->is_array())
                f.Fail(d.name, std::string("expected an array of arguments, found ") + TypeName(*v));
            for (size_t i = 0; i < v->size(); ++i)
                a.arg_text.push_back(ArgumentText(f, std::string(d.name) + "[" + std::to_string(i) + "]",
                                                  (*v)[i], key, int32_t(i)));
        }
        // The number of arguments must match the table exactly, as the kinds come from there and
        // are paired with the texts by position.
        if (a.arg_text.size() != want)
            f.Fail(d.name, "takes " + std::to_string(want) + " argument" + (want == 1 ? "" : "s") +
                               ", given " + std::to_string(a.arg_text.size()));
        a.arg_count = int32_t(want);
        ReadWho(f, a);
        // Naming "self" is accepted for any function, as it gives -1, the same value as no choice;
        // other targets need a function that has one.
        if (a.who != -1 && !d.apply_to) f.Fail("who", std::string(d.name) + " has no applies-to choice");
        a.relative = f.Bool("relative", false);
        // Only a true value is refused: writing "relative": false does no harm, and the same holds
        // for "not" below.
        if (a.relative && !d.relative) f.Fail("relative", std::string(d.name) + " has no relative box");
        a.negate = f.Bool("not", false);
        if (a.negate && !d.question) f.Fail("not", std::string(d.name) + " is not a question");
        f.Finish();
        return a;
    }

    // An argument as typed: a number stands for its text.
    std::string ArgumentText(const Fields &f, const std::string &field, const json &v, TextKey key,
                             int32_t i) {
        // The argument's position takes the place of the marker for code in the key, so each
        // argument of an action has an origin of its own.
        key.part = i;
        Record(key, v, false);
        return v.is_number() ? v.dump() : f.TextValue(field, v);
    }

    void ReadWho(Fields &f, CAction &a) {
        if (const json *v = f.Get("who")) {
            // "self" and "other" are tested before the object names, so an object with one of
            // these names can be reached only by its index.
            if (v->is_string() && v->get<std::string>() == "self")
                a.who = -1;
            else if (v->is_string() && v->get<std::string>() == "other")
                a.who = -2;
            else if (v->is_null())
                f.Fail("who", "expected \"self\", \"other\" or an object");
            else
                a.who = RefValue(f, "who", *v, objects_);
        }
    }

    CAction ReadAction(Fields f, const TextKey &key) {
        if (const ActionDefinition *d = ShortForm(f)) return ReadShortAction(f, *d, key);
        std::string code;
        // The result is ignored, since an action that calls a function has no code.
        CodeText(f, "code", "code_file", code, key);
        // Decides the default kind: with a function it is 0, without one the action is a piece of
        // code. DefaultAction then supplies the defaults of the fields below.
        const bool has_function = f.Has("function");
        CAction a = DefaultAction(f.Choice("kind", ActionKindNames, has_function ? 0 : ActionKindCode),
                                  has_function, code);
        a.library = f.Int("library", a.library);
        a.action = f.Int("action", a.action);
        a.use_relative = f.Bool("use_relative", a.use_relative);
        a.is_question = f.Bool("question", a.is_question);
        a.use_apply_to = f.Bool("use_apply_to", a.use_apply_to);
        a.exec_type = f.Choice("exec", ExecTypeNames, a.exec_type);
        a.function_name = f.Text("function", "");
        if (f.Has("args")) {
            const json &args = f.Array("args");
            // Given arguments replace the default ones and reset the kinds to as many zeros.
            // "arg_kinds" must therefore be read afterwards, or it would be overwritten.
            a.arg_text.clear();
            for (size_t i = 0; i < args.size(); ++i)
                a.arg_text.push_back(
                    ArgumentText(f, "args[" + std::to_string(i) + "]", args[i], key, int32_t(i)));
            a.arg_count = int32_t(a.arg_text.size());
            a.arg_kind.assign(a.arg_text.size(), 0);
        }
        if (f.Has("arg_kinds")) {
            const json &kinds = f.Array("arg_kinds");
            a.arg_kind.clear();
            for (size_t i = 0; i < kinds.size(); ++i)
                a.arg_kind.push_back(f.IntValue("arg_kinds[" + std::to_string(i) + "]", kinds[i]));
        }
        if (a.arg_text.size() > size_t(MaxActionArguments))
            f.Fail("args", "an action holds at most 8 arguments");
        if (a.arg_kind.size() > size_t(MaxActionArguments))
            f.Fail("arg_kinds", "an action holds at most 8 arguments");
        // An explicit count wins over the one taken from the arguments.
        a.arg_count = f.Int("arg_count", a.arg_count);
        ReadWho(f, a);
        a.relative = f.Bool("relative", false);
        a.negate = f.Bool("not", false);
        f.Finish();
        return a;
    }

    void ReadTimeLine(Fields &f, CTimeLine &t) {
        if (!f.Has("moments")) return;
        const json &moments = f.Array("moments");
        for (size_t i = 0; i < moments.size(); ++i) {
            Fields m(ctx_, moments[i], Index(f.Path("moments"), i));
            RMoment moment;
            moment.step = m.Int("step", 0);
            // The moment is not in the list yet, so the current size of the list is the number it
            // will get, and its texts are recorded under that.
            if (const json *v = m.Get("actions"))
                ReadActions(*v, m.Path("actions"), moment.event,
                            Key(TextOwner::TimeLineAction, int32_t(t.moments.size())));
            m.Finish();
            t.moments.push_back(std::move(moment));
        }
    }

    void ReadObject(Fields &f, CObject &o) {
        o.sprite_index = Ref(f, "sprite", sprites_);
        o.solid = f.Bool("solid", false);
        o.visible = f.Bool("visible", true);
        o.depth = f.Int("depth", 0);
        o.persistent = f.Bool("persistent", false);
        o.parent_index = Ref(f, "parent", objects_);
        o.mask_index = Ref(f, "mask", sprites_);
        const json *events = f.Get("events");
        if (!events) return;
        Fields e(ctx_, *events, f.Path("events"));
        // ParseJson catches only keys spelled alike. Different spellings can mean one event, as
        // "step" and "step:normal" both give type 3, number 0, so the parsed pairs are compared
        // too.
        std::map<std::pair<int, int32_t>, std::string> seen;
        for (auto it = events->begin(); it != events->end(); ++it) {
            std::string error;
            auto key = ParseEventKey(
                it.key(),
                [&](const std::string &name) {
                    auto found = objects_.index.find(name);
                    // The -1 for an unknown name lets ParseEventKey go on to try the text as a
                    // number.
                    return found == objects_.index.end() ? -1 : found->second;
                },
                error);
            if (!key) e.Fail(it.key(), error);
            auto [prev, fresh] = seen.emplace(std::make_pair(key->type, key->number), it.key());
            if (!fresh) e.Fail(it.key(), "the same event as \"" + prev->second + "\"");
            e.Get(it.key());
            ReadActions(*it, e.Path(it.key()), o.SetEvent(key->type, key->number),
                        Key(TextOwner::ObjectAction, key->type, key->number));
        }
    }

    void ReadRoom(Fields &f, CRoom &r) {
        r.caption = f.Text("caption", "");
        r.width = f.Int("width", 640);
        r.height = f.Int("height", 480);
        r.speed = f.Int("speed", 30);
        r.persistent = f.Bool("persistent", false);
        r.background_color = f.Color("background_color", r.background_color);
        r.draw_background_color = f.Bool("draw_background_color", true);
        // Creation code is optional; with neither field the text stays as it is.
        CodeText(f, "creation_code", "creation_code_file", r.creation_code, Key(TextOwner::RoomCreation));
        if (f.Has("layers")) {
            const json &layers = f.Array("layers");
            // The room has a fixed number of layers, and the position in the list is the layer's
            // number, so the list must not be longer.
            if (layers.size() > size_t(RoomLayerCount)) f.Fail("layers", "a room has at most 8 layers");
            for (size_t i = 0; i < layers.size(); ++i) {
                // A null entry skips a layer and leaves it with its defaults, which lets a later
                // one be set by its position.
                if (layers[i].is_null()) continue;
                Fields l(ctx_, layers[i], Index(f.Path("layers"), i));
                CBack &b = r.backgrounds[i];
                b.visible = l.Bool("visible", b.visible);
                b.foreground = l.Bool("foreground", b.foreground);
                b.background = Ref(l, "background", backgrounds_);
                b.x = l.Int("x", 0);
                b.y = l.Int("y", 0);
                b.htiled = l.Bool("htiled", b.htiled);
                b.vtiled = l.Bool("vtiled", b.vtiled);
                b.hspeed = l.Int("hspeed", 0);
                b.vspeed = l.Int("vspeed", 0);
                b.stretch = l.Bool("stretch", false);
                l.Finish();
                // What the player derives from the stretch flag when it reads the room.
                if (const CBackground *bg = g_.backgrounds.Get(b.background); bg && b.stretch) {
                    // The division is done in floating point: a room 640 wide over a background
                    // 320 wide gives 2.0. A background without width or height keeps the default
                    // scale instead of dividing by zero.
                    if (bg->width > 0) b.xscale = double(r.width) / bg->width;
                    if (bg->height > 0) b.yscale = double(r.height) / bg->height;
                }
            }
        }
        r.views_enabled = f.Bool("views_enabled", false);
        if (f.Has("views")) {
            const json &views = f.Array("views");
            if (views.size() > size_t(RoomViewCount)) f.Fail("views", "a room has at most 8 views");
            // As with the layers, the position is the view's number and null leaves a view at its
            // defaults.
            for (size_t i = 0; i < views.size(); ++i) {
                if (views[i].is_null()) continue;
                Fields v(ctx_, views[i], Index(f.Path("views"), i));
                CView &w = r.views[i];
                w.visible = v.Bool("visible", w.visible);
                w.view_x = v.Int("x", w.view_x);
                w.view_y = v.Int("y", w.view_y);
                w.view_w = v.Int("w", w.view_w);
                w.view_h = v.Int("h", w.view_h);
                w.port_x = v.Int("port_x", w.port_x);
                w.port_y = v.Int("port_y", w.port_y);
                w.port_w = v.Int("port_w", w.port_w);
                w.port_h = v.Int("port_h", w.port_h);
                w.hborder = v.Int("hborder", w.hborder);
                w.vborder = v.Int("vborder", w.vborder);
                w.hspeed = v.Int("hspeed", w.hspeed);
                w.vspeed = v.Int("vspeed", w.vspeed);
                w.follow = Ref(v, "follow", objects_);
                v.Finish();
            }
        }
        if (f.Has("instances")) {
            const json &list = f.Array("instances");
            // This is needed for more than speed: pointers to elements are kept until AssignIds,
            // and a vector that had to grow would leave them dangling. The room is owned by
            // pointer, so adding it to its list does not move the elements.
            r.instances.reserve(list.size());
            for (size_t i = 0; i < list.size(); ++i) {
                Fields e(ctx_, list[i], Index(f.Path("instances"), i));
                RRoomInstance inst;
                // Must be written out, though it may be null; a missing field would otherwise be
                // read as no object without a word.
                if (!e.Has("object")) e.Fail("object", "missing");
                inst.object = Ref(e, "object", objects_);
                inst.x = e.Int("x", 0);
                inst.y = e.Int("y", 0);
                inst.id = e.Int("id", 0);
                if (inst.id > MaxGivenId) e.Fail("id", "must be at most " + std::to_string(MaxGivenId));
                // Only given ids raise the mark, so that the ids handed out later start above the
                // highest one in all rooms.
                if (e.Has("id")) max_instance_id_ = std::max(max_instance_id_, inst.id);
                CodeText(e, "code", "code_file", inst.creation_code,
                         Key(TextOwner::InstanceCreation, int32_t(r.instances.size())));
                e.Finish();
                r.instances.push_back(std::move(inst));
                // Taken after the push, as inst itself has been moved from and is gone at the end
                // of the round.
                if (!e.Has("id")) unnumbered_instances_.push_back(&r.instances.back());
            }
        }
        if (f.Has("tiles")) {
            const json &list = f.Array("tiles");
            // Reserved for the same reason as the instances: unnumbered_tiles_ points into this
            // vector.
            r.tiles.reserve(list.size());
            for (size_t i = 0; i < list.size(); ++i) {
                Fields e(ctx_, list[i], Index(f.Path("tiles"), i));
                RTile t;
                t.background = Ref(e, "background", backgrounds_);
                const CBackground *bg = g_.backgrounds.Get(t.background);
                t.x = e.Int("x", 0);
                t.y = e.Int("y", 0);
                t.left = e.Int("left", 0);
                t.top = e.Int("top", 0);
                // Without a size the tile takes that of the whole background, or 0 when the
                // background is not there.
                t.width = e.Int("width", bg ? bg->width : 0);
                t.height = e.Int("height", bg ? bg->height : 0);
                t.depth = e.Int("depth", DefaultTileDepth);
                t.id = e.Int("id", 0);
                if (t.id > MaxGivenId) e.Fail("id", "must be at most " + std::to_string(MaxGivenId));
                if (e.Has("id")) max_tile_id_ = std::max(max_tile_id_, t.id);
                e.Finish();
                r.tiles.push_back(t);
                if (!e.Has("id")) unnumbered_tiles_.push_back(&r.tiles.back());
            }
        }
    }

    // Instances and tiles without an id get ids counting up after the highest one given.
    void AssignIds() {
        // Numbers run across all rooms in reading order. If the highest given id is InstanceIdBase
        // + 7, the first one without an id gets InstanceIdBase + 8.
        for (RRoomInstance *inst : unnumbered_instances_)
            inst->id = ++max_instance_id_;
        for (RTile *t : unnumbered_tiles_)
            t->id = ++max_tile_id_;
    }

    void ReadGameInfo(Fields f) {
        GameInformation &gi = g_.game_info;
        gi.background_color = f.Color("background_color", gi.background_color);
        gi.in_game_window = f.Bool("in_game_window", gi.in_game_window);
        gi.caption = f.Text("caption", gi.caption);
        gi.left = f.Int("left", gi.left);
        gi.top = f.Int("top", gi.top);
        gi.width = f.Int("width", gi.width);
        gi.height = f.Int("height", gi.height);
        gi.show_border = f.Bool("show_border", gi.show_border);
        gi.sizeable = f.Bool("sizeable", gi.sizeable);
        gi.stay_on_top = f.Bool("stay_on_top", gi.stay_on_top);
        gi.pause_game = f.Bool("pause_game", gi.pause_game);
        if (f.Has("text") && f.Has("text_file"))
            f.Fail("text_file", "give either \"text\" or \"text_file\", not both");
        // Inline text goes through the conversion to Windows-1252, unlike the contents of a file
        // below.
        gi.text = f.Text("text", "");
        // An RTF file is already 8-bit text: stored byte for byte.
        if (const json *v = f.Get("text_file")) {
            std::vector<uint8_t> bytes = ReadFile(f, "text_file", FileName(f, "text_file", *v));
            gi.text.assign(bytes.begin(), bytes.end());
        }
        f.Finish();
    }

    void ReadRoomOrder(Fields &f) {
        if (const json *v = f.Get("room_order")) {
            if (!v->is_array()) f.Fail("room_order", "expected an array of rooms");
            for (size_t i = 0; i < v->size(); ++i) {
                const std::string field = "room_order[" + std::to_string(i) + "]";
                // Checked here because RefValue accepts null and would put -1 in the order.
                if ((*v)[i].is_null()) f.Fail(field, "expected a room");
                g_.room_order.push_back(RefValue(f, field, (*v)[i], rooms_));
            }
        } else {
            // Without an order the rooms are played in the order of the list, leaving out the gaps
            // that null entries made.
            for (int32_t i = 0; i < g_.rooms.Count(); ++i)
                if (g_.rooms.Exists(i)) g_.room_order.push_back(i);
        }
        // Also catches a project without rooms and an order given as an empty array.
        if (g_.room_order.empty()) f.Fail("room_order", "a game needs at least one room to start in");
    }

    Ctx ctx_;
    GameData &g_;
    // A reference, so the options must outlive the reader.
    const LoadOptions &options_;
    // Null when no sources were asked for; Record then does nothing.
    const JsonPositions *positions_;
    int32_t current_ = -1; // the resource being read
    NameIndex sounds_{"sound"}, sprites_{"sprite"}, backgrounds_{"background"}, paths_{"path"},
        scripts_{"script"}, fonts_{"font"}, timelines_{"time line"}, objects_{"object"}, rooms_{"room"};
    // Both counters start at the base, so the first id handed out in a project without given ids
    // is the base plus one.
    int32_t max_instance_id_ = InstanceIdBase;
    int32_t max_tile_id_ = TileIdBase;
    // Pointers into the vectors of the rooms already read; they hold only as long as those vectors
    // are not resized.
    std::vector<RRoomInstance *> unnumbered_instances_;
    std::vector<RTile *> unnumbered_tiles_;
};

// A lone code file: one room with one instance of one object whose Create event runs the code.
void LoadCodeFile(const std::string &path, GameData &g, const LoadOptions &options) {
    // Messages and recorded sources use the bare file name without its folder.
    const std::string shown = fs::path(path).filename().string();
    auto bytes = ReadFileBytes(path, options);
    if (!bytes) throw BuildError(shown, "code", "cannot read the file");
    std::string error;
    auto code = TextTo1252(FileText(*bytes), error);
    if (!code) throw BuildError(shown, "code", error);
    auto obj = std::make_unique<CObject>();
    // Type 0 is the create event. The line ends are always converted here, which the origin below
    // records with its last value.
    obj->SetEvent(0, 0).actions.push_back(DefaultAction(ActionKindCode, false, WithCrLf(*code)));
    g.objects.Add("object0", std::move(obj));
    auto room = std::make_unique<CRoom>();
    room->instances.push_back({0, 0, 0, InstanceIdBase + 1, ""});
    // The window is named after the file until the code gives it a caption of its own.
    room->caption = TextTo1252(fs::path(path).stem().string(), error).value_or("");
    // The caption was set before this, since the room is handed over to the list here.
    g.rooms.Add("room0", std::move(room));
    // The same number as the id of the single instance, so that later ids start above it.
    g.LastInstanceId = InstanceIdBase + 1;
    g.room_order = {0};
    if (options.sources) {
        TextKey key;
        key.owner = TextOwner::ObjectAction;
        options.sources->origins[key] = TextOrigin{shown, 0, TextOrigin::Form::File, true};
        // The bytes are moved out last, when the code has long been made from them.
        options.sources->files[shown] = std::move(*bytes);
    }
}

} // namespace

void LoadProject(const std::string &path, GameData &g, const LoadOptions &options) {
    // Starts from an empty game, so nothing of an earlier load remains, even when this one fails.
    g = GameData();
    std::error_code ec;
    // A folder whose name ends in .qxs is still read as a project folder. The extension must be in
    // lower case.
    if (fs::path(path).extension() == ".qxs" && !fs::is_directory(path, ec)) {
        LoadCodeFile(path, g, options);
        return;
    }
    const std::string file = (fs::path(path) / "game.json").string();
    auto bytes = ReadFileBytes(file, options);
    if (!bytes) {
        // Tells two mistakes apart: a folder without a readable game.json, and a path that is
        // neither a folder nor a code file.
        const bool is_dir = fs::is_directory(path, ec);
        throw BuildError(is_dir ? file : path, "project",
                         is_dir ? "cannot read the file" : "not a project folder or a .qxs file");
    }
    json root;
    try {
        root = ParseJson(*bytes, "game.json");
    } catch (const json::parse_error &e) {
        // The position as line and column.
        size_t line = 1, column = 1;
        for (size_t i = 0; i + 1 < e.byte && i < bytes->size(); ++i) {
            if ((*bytes)[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        std::string what = e.what();
        // Cuts off the library's own prefix, which ends with its line and column, as the position
        // is already in the field. If the text does not look like that, it is kept whole.
        if (size_t colon = what.find(": ", what.find("column")); colon != std::string::npos)
            what = what.substr(colon + 2);
        throw BuildError("game.json", "line " + std::to_string(line) + ", column " + std::to_string(column),
                         "bad JSON: " + what);
    }
    JsonPositions positions;
    if (options.sources) {
        // The positions are tied to the addresses of the values inside root, so root must stay
        // where it is and unchanged until the reader is done. Without sources the scan is skipped.
        positions.Scan(*bytes, root);
        options.sources->files["game.json"] = *bytes;
    }
    ProjectReader(Ctx{path, "game.json"}, g, options, options.sources ? &positions : nullptr).Read(root);
}

void BuildGame(const std::string &project, const std::string &output, const std::string &player, bool debug) {
    GameData g;
    LoadProject(project, g);
    WriteGame(g, output, player, debug);
}

void WriteGame(GameData &g, const std::string &output, const std::string &player, bool debug) {
    // The switch can only turn debugging on; without it the project's own setting stays. The
    // caller's game is changed by this.
    if (debug) g.DebugEnabled = true;
    auto player_bytes = ReadFileBytes(player);
    if (!player_bytes) throw BuildError(player, "player", "cannot read the player program");
    // The game data start at a fixed offset in the output, so the player must fit in front of it.
    if (player_bytes->size() > GameDataOffset)
        throw BuildError(player, "player", "the player is larger than 1,600,000 bytes");
    CStream main, out;
    // The main block is built in memory first, because its size has to be checked before the
    // container is wrapped around it.
    WriteMainBlock(g, main);
    if (main.Size() > MaxBlockBytes)
        throw BuildError("game.json", "game",
                         "the game's data come to " + std::to_string(main.Size()) +
                             " bytes, more than a game can hold (1 GiB)");
    WriteContainer(g, *player_bytes, main.Bytes(), out);

    // Reached only when the whole file is ready in memory, so errors up to here leave an existing
    // output as it was.
    WriteFileAtomically(output, out.Bytes());
}

void WriteFileAtomically(const std::string &output, const std::vector<uint8_t> &bytes) {
    fs::path target(output);
    // The temporary file goes in the folder of the target, because rename can replace a file in
    // one step only within one file system.
    fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    // Fills in the X characters in place, which is why it needs the writable data of the string.
    int fd = mkstemp(temp.data());
    if (fd < 0)
        throw BuildError(output, "output",
                         std::string("cannot write in its folder: ") + std::strerror(errno));
    size_t done = 0;
    // A write may take only part of the data, so it is repeated from where the last one stopped.
    // An error leaves done short, which the check below notices.
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    // mkstemp creates the file for its owner alone, hence the new mode, which also makes the game
    // executable. The fsync puts the data on disk before the rename gives them the final name.
    const bool ok = done == bytes.size() && fchmod(fd, 0755) == 0 && fsync(fd) == 0;
    // Saved at once, because close may change errno.
    const int saved = errno;
    close(fd);
    // The rename is tried only when the file is complete. The reason is therefore either the saved
    // error or, if all was well until then, the one from rename.
    if (!ok || std::rename(temp.c_str(), output.c_str()) != 0) {
        const std::string reason = std::strerror(ok ? errno : saved);
        // Removes the unfinished file after the reason has been fetched, as this call can change
        // errno too. The old output is still untouched.
        unlink(temp.c_str());
        throw BuildError(output, "output", "cannot write the game file: " + reason);
    }
}

void ReadGameFile(const std::string &path, GameData &g, std::vector<uint8_t> *plain_main_block) {
    g = GameData();
    CStream file;
    if (!file.LoadFromFile(path)) throw BuildError(path, "game", "cannot read the file");
    // A global switch, so its value is remembered and put back below, before any failure is
    // thrown.
    const bool resolve = ResolveActionFunctionsOnLoad;
    ResolveActionFunctionsOnLoad = false;
    std::string failure;
    try {
        std::unique_ptr<CStream> main;
        // Both readers report a failure as text and success as an empty string; the main block is
        // read only when the container was in order.
        failure = ReadContainer(file, g, main);
        if (failure.empty()) failure = ReadMainBlock(*main, g);
        // The bytes can be moved out because the block has been read by now. The caller's vector
        // is filled only on success.
        if (failure.empty() && plain_main_block) *plain_main_block = std::move(main->Bytes());
    } catch (const StreamError &e) {
        failure = std::string("damaged game data: ") + e.what();
    }
    ResolveActionFunctionsOnLoad = resolve;
    if (!failure.empty()) throw BuildError(path, "game", failure);
}

} // namespace qx
