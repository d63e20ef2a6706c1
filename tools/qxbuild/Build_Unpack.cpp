// Writing GameData back as a project: game.json with every field that differs from what the project
// reader would fill in, and the pictures, sounds, code and other files it names.
#include "Build_Actions.h"
#include "Build_Format.h"
#include "Build_Image.h"
#include "Build_Names.h"
#include "Build_Project.h"
#include "platform/Platform_Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace qx {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Text from the game data is taken as code page 1252. nlohmann's dump throws on bytes that are not
// valid UTF-8, so a name with an accented letter has to be converted here before it goes into the
// JSON.
std::string U(const std::string &text) {
    return Cp1252ToUtf8(text);
}

// JSON has no number for NaN or the infinities, and the library would write them as null. They
// become the strings "nan", "inf" and "-inf" instead, so the value can still be told from a
// missing one.
json Real(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return v;
}

// The low byte is printed first, so 0x112233 gives "#332211". A value that is negative or has bits
// above the low 24 stays a plain number, because the six-digit form would drop those bits.
json Color(int32_t v) {
    if (v < 0 || v > 0xFFFFFF) return v;
    // Eight bytes hold the "#", six hex digits and the terminator. The masks below keep each part
    // to two digits, so the text always fits.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", unsigned(v & 0xFF), unsigned((v >> 8) & 0xFF),
                  unsigned((v >> 16) & 0xFF));
    return text;
}

// Gives the name at position v of the table. A value outside the table is written as the number
// itself, so unusual data is kept instead of being forced onto a name.
template <size_t N> json Choice(int32_t v, const std::array<const char *, N> &names) {
    if (v >= 0 && size_t(v) < N) return names[size_t(v)];
    return v;
}

// JSON with two-space indentation, except that arrays of plain values stay on one line.
void Dump(const json &j, int indent, std::string &out) {
    // inner indents the members and pad the closing bracket, one level less. At indent 0 that is
    // two spaces and none.
    const std::string pad(size_t(indent) * 2, ' '), inner(size_t(indent + 1) * 2, ' ');
    // An empty object skips this branch and reaches the plain dump below, which gives "{}" on the
    // same line.
    if (j.is_object() && !j.empty()) {
        out += "{\n";
        size_t i = 0;
        // The json type here is the ordered one, so keys come out in the order the writer added
        // them, not sorted.
        for (auto it = j.begin(); it != j.end(); ++it, ++i) {
            // Turning the key into a json string first gives it quotes and escapes, which a key
            // made from a resource or constant name may need.
            out += inner + json(it.key()).dump() + ": ";
            Dump(*it, indent + 1, out);
            out += i + 1 < j.size() ? ",\n" : "\n";
        }
        out += pad + "}";
        return;
    }
    if (!j.is_array()) {
        out += j.dump();
        return;
    }
    // Empty arrays and objects count as plain values here. A list of points such as [[1, 2], [3,
    // 4]] is not flat, so it breaks into one line per point, while each point is flat and stays on
    // its own line.
    bool flat = true;
    for (const json &e : j)
        flat = flat && (e.is_primitive() || e.empty());
    if (flat) {
        out += "[";
        for (size_t i = 0; i < j.size(); ++i)
            out += (i ? ", " : "") + j[i].dump();
        out += "]";
        return;
    }
    out += "[\n";
    for (size_t i = 0; i < j.size(); ++i) {
        out += inner;
        Dump(j[i], indent + 1, out);
        out += i + 1 < j.size() ? ",\n" : "\n";
    }
    out += pad + "]";
}

// Entry point for a whole document: starts at indent 0 and ends the text with a line feed. Both
// game.json and the glyph tables go through it.
std::string Dump(const json &j) {
    std::string out;
    Dump(j, 0, out);
    return out + "\n";
}

// A name usable as part of a file name.
std::string SafeName(const std::string &name) {
    // The test runs on the UTF-8 bytes, so a letter outside ASCII turns into one underscore per
    // byte: "é" becomes "__". Slashes and colons are replaced too, so a name cannot add a folder
    // level. Different names can give the same result, which Save sorts out.
    std::string out;
    for (char c : U(name)) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-' || c == '.';
        out += ok ? c : '_';
    }
    // An empty name becomes "_", and a leading dot gets an underscore before it, so ".." turns
    // into "_.." and does not point to the parent folder.
    if (out.empty() || out[0] == '.') out = "_" + out;
    return out;
}

// Builds the JSON tree and writes the side files as it goes, since the tree needs the names that
// Save returns. game.json comes last, so an error before that leaves side files but no game.json.
// Meant for one Write call: used_ fills up during it. The GameData is held by reference and must
// outlive the writer.
class ProjectWriter {
public:
    ProjectWriter(const GameData &g, fs::path dir) : g_(g), dir_(std::move(dir)) {}

    void Write() {
        json root = json::object();
        if (g_.GameId != 0) root["game_id"] = g_.GameId;
        if (g_.GameGuid != std::array<uint8_t, 16>{}) {
            std::string hex;
            // Room for two hex digits and the terminator. The bytes are written in stored order,
            // without dashes or regrouping.
            char two[3];
            for (uint8_t b : g_.GameGuid) {
                std::snprintf(two, sizeof two, "%02x", unsigned(b));
                hex += two;
            }
            root["guid"] = hex;
        }
        if (g_.DebugEnabled) root["debug"] = true;
        // Sections that come back empty are left out, so their keys appear in game.json just when
        // something differs from the defaults.
        if (json c = ContainerJson(); !c.empty()) root["container"] = c;
        if (json s = SettingsJson(); !s.empty()) root["settings"] = s;
        // The callbacks run while the list is being built and may write files, so the order of
        // these sections, and of the resources in them, decides which file gets a plain name and
        // which a numbered one.
        List(root, "sounds", g_.sounds,
             [&](const CSound &s, const std::string &name) { return SoundJson(s, name); });
        List(root, "sprites", g_.sprites,
             [&](const CSprite &s, const std::string &name) { return SpriteJson(s, name); });
        List(root, "backgrounds", g_.backgrounds,
             [&](const CBackground &b, const std::string &name) { return BackgroundJson(b, name); });
        List(root, "paths", g_.paths, [&](const CPath &p, const std::string &) { return PathJson(p); });
        // A script has no fields besides its name and text. Code puts the text under "code" or its
        // file under "file".
        List(root, "scripts", g_.scripts, [&](const CScript &s, const std::string &name) {
            json j = json::object();
            Code(j, "code", "file", s.text, "scripts", name);
            return j;
        });
        List(root, "fonts", g_.fonts,
             [&](const CFont &f, const std::string &name) { return FontJson(f, name); });
        List(root, "timelines", g_.timelines,
             [&](const CTimeLine &t, const std::string &name) { return TimeLineJson(t, name); });
        List(root, "objects", g_.objects,
             [&](const CObject &o, const std::string &name) { return ObjectJson(o, name); });
        WriteRooms(root);
        if (json gi = GameInfoJson(); !gi.empty()) root["game_info"] = gi;
        if (!g_.library_init_code.empty()) {
            json list = json::array();
            for (const std::string &c : g_.library_init_code)
                list.push_back(U(c));
            root["library_init_code"] = list;
        }
        // The default order is the existing rooms by rising index. With rooms in slots 0 and 2 it
        // is 0, 2, and a stored order of 2, 0 is written out. An order that leaves a room out or
        // repeats one also differs and is written.
        std::vector<int32_t> default_order;
        for (int32_t i = 0; i < g_.rooms.Count(); ++i)
            if (g_.rooms.Exists(i)) default_order.push_back(i);
        if (g_.room_order != default_order) {
            json order = json::array();
            for (int32_t r : g_.room_order)
                order.push_back(Ref(r, g_.rooms));
            root["room_order"] = order;
        }
        std::string text = Dump(root);
        // Uses Put and not Save, because this name is fixed and must not get a number added.
        Put("game.json", Bytes(text));
    }

private:
    // Copies the characters byte for byte. Callers that want UTF-8 convert with U first.
    static std::vector<uint8_t> Bytes(const std::string &s) {
        return std::vector<uint8_t>(s.begin(), s.end());
    }

    void Put(const std::string &rel, const std::vector<uint8_t> &bytes) {
        fs::path path = dir_ / rel;
        // The error code is not looked at: if the folder could not be made, opening the file
        // fails, the stream stays in its failed state through the write, and the test at the end
        // throws.
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        // Binary mode keeps the library from turning line feeds into CR LF on Windows, which would
        // alter pictures and sounds as well as code.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) throw BuildError(path.string(), "unpack", "cannot write the file");
    }

    // Writes a file under a name not used yet and returns its project-relative name.
    std::string Save(const std::string &folder, const std::string &name, const std::string &ext,
                     const std::vector<uint8_t> &bytes) {
        // Only the name and not the folder or extension goes through SafeName. A caller that
        // builds the folder from a resource name must clean that part itself, as the timeline,
        // object and room writers do.
        const std::string stem = (folder.empty() ? "" : folder + "/") + SafeName(name);
        std::string rel = stem + ext;
        // Numbering starts at 2: two scripts whose names both clean to "a_b" give scripts/a_b.qxs
        // and scripts/a_b_2.qxs. The caller must put the returned name in the JSON, not one it
        // works out itself.
        for (int n = 2; used_.count(rel); ++n)
            rel = stem + "_" + std::to_string(n) + ext;
        used_.insert(rel);
        Put(rel, bytes);
        return rel;
    }

    // Code inline when it is one line, else in a file of its own. Lines broken by CR LF are
    // written with LF, which the builder turns back; any other line break is kept as it is.
    void Code(json &j, const char *key, const char *file_key, const std::string &text,
              const std::string &folder, const std::string &name) {
        // Stays true when each CR is followed by LF and each LF follows a CR, and also for text
        // with no line break. A single lone CR or LF makes it false and the whole text is then
        // kept unchanged.
        bool crlf_only = true;
        for (size_t i = 0; i < text.size() && crlf_only; ++i) {
            if (text[i] == '\r')
                crlf_only = i + 1 < text.size() && text[i + 1] == '\n';
            else if (text[i] == '\n')
                crlf_only = i > 0 && text[i - 1] == '\r';
        }
        std::string written = text;
        // Dropping the CRs loses nothing here, since each one is known to be half of a pair. "x =
        // 1;\r\ny = 2;" is written with a bare LF and without the extra key.
        if (crlf_only) {
            written.clear();
            for (char c : text)
                if (c != '\r') written += c;
        } else {
            // The marker is named after the inline key even when the text goes to a file: "code"
            // gives "code_line_ends", "creation_code" gives "creation_code_line_ends".
            j[std::string(key) + "_line_ends"] = "keep";
        }
        // Both characters are checked because kept text can hold a lone CR. Empty text has no
        // break and goes inline as "".
        if (written.find('\n') == std::string::npos && written.find('\r') == std::string::npos)
            j[key] = U(written);
        else
            j[file_key] = Save(folder, name, ".qxs", Bytes(U(written)));
    }

    // A reference: the resource's name when it names it alone, else its index; -1 is null.
    template <typename T> json Ref(int32_t index, const ResourceList<T> &list) {
        // This test comes first so that "no resource" is null and does not look like an index of
        // -1.
        if (index == -1) return nullptr;
        if (list.Exists(index)) {
            const std::string &name = list.Name(index);
            int uses = 0;
            // Counts the resources that share this name. With two called "wall", the name could
            // not say which is meant, so the index is written. The count walks the whole list for
            // each reference.
            list.ForEach([&](int32_t i, const T &) { uses += list.Name(i) == name; });
            if (uses == 1) return U(name);
        }
        // Also reached for an index with no resource behind it, so a dangling reference keeps its
        // number.
        return index;
    }

    // Turns a resource list into an array whose positions are the resource indices. fn supplies
    // the fields for one resource and may write files while doing so.
    template <typename T, typename Fn>
    void List(json &root, const char *key, const ResourceList<T> &list, Fn fn) {
        if (list.Count() == 0) return;
        json out = json::array();
        for (int32_t i = 0; i < list.Count(); ++i) {
            const T *item = list.Get(i);
            // A gap in the list is written as null. Skipping it would shift the later resources
            // down by one, and references written as numbers would then point at the wrong ones.
            if (!item) {
                out.push_back(nullptr);
                continue;
            }
            json j = json::object();
            // Set before the update so that "name" is the first key of the entry; the fields from
            // fn follow in their own order.
            j["name"] = U(list.Name(i));
            j.update(fn(*item, list.Name(i)));
            out.push_back(j);
        }
        root[key] = out;
    }

    // Holds the extraction options, the extension file and the embedded files. The byte blocks are
    // saved as separate files and the JSON keeps their paths.
    json ContainerJson() {
        json j = json::object();
        if (g_.remove_extracted) j["remove_extracted"] = true;
        if (g_.overwrite_files) j["overwrite_files"] = true;
        if (g_.extract_folder != 0) j["extract_folder"] = g_.extract_folder;
        if (g_.extension_name != "D3DX8.dll") j["extension_name"] = U(g_.extension_name);
        if (!g_.extension_bytes.empty())
            j["extension_file"] = Save("container", "extension", ".bin", g_.extension_bytes);
        if (!g_.files.empty()) {
            json files = json::array();
            for (const EmbeddedFile &f : g_.files) {
                json e = json::object();
                e["name"] = U(f.name);
                // The extension is part of the cleaned name, so a second "a.txt" is saved as
                // a.txt_2. The "name" field above keeps the real name for both, and the file on
                // disk may be called something else.
                e["file"] = Save("container/files", f.name, "", f.bytes);
                files.push_back(e);
            }
            j["files"] = files;
        }
        return j;
    }

    json SettingsJson() {
        const GameSettingsBlock &s = g_.settings;
        // A default-constructed block supplies the values to compare with, so changing a default
        // in GameSettingsBlock also changes which keys are left out here.
        const GameSettingsBlock d;
        json j = json::object();
        // Adds the key just when the value differs from the default. Colours and pictures are
        // handled apart because they need converting first.
        auto put = [&](const char *key, auto value, auto def) {
            if (value != def) j[key] = value;
        };
        put("full_screen", s.FullScreen, d.FullScreen);
        put("interpolate", s.Interpolate, d.Interpolate);
        put("no_border", s.NoBorder, d.NoBorder);
        put("show_cursor", s.ShowCursor, d.ShowCursor);
        put("scale", s.Scale, d.Scale);
        put("sizeable", s.Sizeable, d.Sizeable);
        put("stay_on_top", s.StayOnTop, d.StayOnTop);
        if (s.WindowColor != d.WindowColor) j["window_color"] = Color(s.WindowColor);
        put("change_resolution", s.ChangeResolution, d.ChangeResolution);
        put("color_depth", s.ColorDepth, d.ColorDepth);
        put("resolution", s.Resolution, d.Resolution);
        put("frequency", s.Frequency, d.Frequency);
        put("no_buttons", s.NoButtons, d.NoButtons);
        put("vsync", s.VSync, d.VSync);
        put("let_f4_switch_fullscreen", s.LetF4SwitchFullscreen, d.LetF4SwitchFullscreen);
        put("let_f1_show_info", s.LetF1ShowInfo, d.LetF1ShowInfo);
        put("let_esc_end_game", s.LetEscEndGame, d.LetEscEndGame);
        put("let_f5_save_f6_load", s.LetF5SaveF6Load, d.LetF5SaveF6Load);
        put("priority", s.Priority, d.Priority);
        put("freeze_on_lose_focus", s.FreezeOnLoseFocus, d.FreezeOnLoseFocus);
        put("show_progress_bar", s.ShowProgressBar, d.ShowProgressBar);
        // A missing picture and one without pixels are both left out. The key also serves as the
        // file name, as in settings/loading_image.png.
        auto picture = [&](const char *key, const std::unique_ptr<CBitmap32> &b) {
            if (b && b->HasPixels()) j[key] = Save("settings", key, ".png", EncodePng(*b));
        };
        picture("back_bar_image", s.BackBarImage);
        picture("front_bar_image", s.FrontBarImage);
        picture("loading_image", s.LoadingImage);
        put("loading_image_transparent", s.LoadingImageTransparent, d.LoadingImageTransparent);
        put("loading_image_alpha", s.LoadingImageAlpha, d.LoadingImageAlpha);
        put("scale_progress_bar", s.ScaleProgressBar, d.ScaleProgressBar);
        put("display_errors", s.DisplayErrors, d.DisplayErrors);
        put("write_errors", s.WriteErrors, d.WriteErrors);
        put("abort_on_error", s.AbortOnError, d.AbortOnError);
        put("treat_uninitialized_as_zero", s.TreatUninitializedAsZero, d.TreatUninitializedAsZero);
        if (!s.Constants.empty()) {
            // Collects the names as they will appear in the JSON, to find out whether one occurs
            // twice.
            std::set<std::string> names;
            for (const auto &c : s.Constants)
                names.insert(U(c.first));
            // An object can hold a name once, so a repeated constant would overwrite the earlier
            // one. With A=1 and A=2 the sizes are 1 and 2, and the constants are written as the
            // pairs ["A", "1"] and ["A", "2"], in stored order.
            json constants = names.size() == s.Constants.size() ? json::object() : json::array();
            for (const auto &[name, value] : s.Constants) {
                if (constants.is_object())
                    constants[U(name)] = U(value);
                else
                    constants.push_back(json::array({U(name), U(value)}));
            }
            j["constants"] = constants;
        }
        return j;
    }

    json SoundJson(const CSound &s, const std::string &name) {
        json j = json::object();
        if (s.kind != 0) j["kind"] = Choice(s.kind, SoundKindNames);
        std::string file;
        if (s.has_data) {
            // Named after the source file when that is a plain name, so that name and type need no fields.
            if (!s.file_name.empty() && SafeName(s.file_name) == U(s.file_name) &&
                !used_.count("sounds/" + U(s.file_name))) {
                file = "sounds/" + U(s.file_name);
                // This path goes around Save, so it has to record the name itself; otherwise a
                // later sound could be written over this file.
                used_.insert(file);
                Put(file, s.data);
            } else {
                const std::string ext = SafeName(s.file_type);
                file = Save("sounds", name, ext.size() > 1 && ext[0] == '.' ? ext : ".bin", s.data);
            }
            j["file"] = file;
        }
        // The type and name are compared with those of the saved file. A sound saved as
        // sounds/a.wav with type ".wav" and name "a.wav" needs neither key. Without data the path
        // is empty, so a type or name that is not empty gets written.
        const fs::path p(file);
        if (U(s.file_type) != p.extension().string()) j["file_type"] = U(s.file_type);
        if (U(s.file_name) != p.filename().string()) j["file_name"] = U(s.file_name);
        if (s.effects != 0) j["effects"] = s.effects;
        if (s.volume != 1.0 || std::signbit(s.volume)) j["volume"] = Real(s.volume);
        // -0.0 compares equal to 0.0, so the sign test is what keeps a negative zero. NaN is
        // unequal to everything and reaches Real, which writes it as a string.
        if (s.pan != 0.0 || std::signbit(s.pan)) j["pan"] = Real(s.pan);
        if (!s.preload) j["preload"] = false;
        return j;
    }

    json SpriteJson(const CSprite &s, const std::string &name) {
        json j = json::object();
        if (!s.images.empty()) {
            json frames = json::array();
            for (size_t i = 0; i < s.images.size(); ++i) {
                const CBitmap32 &b = s.images[i];
                // A frame without pixels is written as null so that the frames after it keep their
                // numbers.
                if (b.HasPixels())
                    frames.push_back(Save("sprites", name + "_" + std::to_string(i), ".png", EncodePng(b)));
                else
                    frames.push_back(nullptr);
            }
            j["frames"] = frames;
        }
        // The size is left out when the frames already show it. It is written when a sprite
        // without frames has a size other than 0 by 0, or when some frame differs from the sprite,
        // such as a 16 by 16 frame in a 32 by 32 sprite.
        bool sized = s.images.empty() ? (s.width != 0 || s.height != 0) : false;
        for (const CBitmap32 &b : s.images)
            sized = sized || b.width != s.width || b.height != s.height;
        if (sized) {
            j["width"] = s.width;
            j["height"] = s.height;
        }
        if (!s.transparent) j["transparent"] = false;
        if (s.smooth_edges) j["smooth_edges"] = true;
        if (!s.preload) j["preload"] = false;
        if (!s.precise) j["precise"] = false;
        if (s.bbox_mode != 0) j["bbox_mode"] = Choice(s.bbox_mode, BBoxModeNames);
        if (s.xoffset != 0 || s.yoffset != 0) j["origin"] = json::array({s.xoffset, s.yoffset});
        // The box is worked out again from the mode, transparency, size and frames, and written
        // just when the stored one differs. SpriteBBox must therefore give the same result here as
        // when the project is built.
        const RBox box{s.bbox_left, s.bbox_top, s.bbox_right, s.bbox_bottom};
        if (!(box == SpriteBBox(s.bbox_mode, s.transparent, s.width, s.height, s.images)))
            j["bbox"] = {{"left", box.left}, {"top", box.top}, {"right", box.right}, {"bottom", box.bottom}};
        return j;
    }

    json BackgroundJson(const CBackground &b, const std::string &name) {
        json j = json::object();
        // A background without an image has no "image" key, while one whose image holds no pixels
        // gets null, so the two cases stay apart.
        if (b.has_image) {
            if (b.image.HasPixels())
                j["image"] = Save("backgrounds", name, ".png", EncodePng(b.image));
            else
                j["image"] = nullptr;
        }
        // The size expected is that of the image, or 0 by 0 without one. Width and height are
        // compared separately, so one of them can appear alone.
        const int32_t w = b.has_image ? b.image.width : 0, h = b.has_image ? b.image.height : 0;
        if (b.width != w) j["width"] = b.width;
        if (b.height != h) j["height"] = b.height;
        if (b.transparent) j["transparent"] = true;
        if (b.smooth_edges) j["smooth_edges"] = true;
        if (!b.preload) j["preload"] = false;
        return j;
    }

    json PathJson(const CPath &p) {
        json j = json::object();
        if (p.kind != 0) j["kind"] = Choice(p.kind, PathKindNames);
        if (!p.closed) j["closed"] = false;
        if (p.precision != 4) j["precision"] = p.precision;
        if (!p.points.empty()) {
            json points = json::array();
            for (const RPathPoint &pt : p.points) {
                // A point is written as [x, y] when its speed is 100 and as [x, y, speed]
                // otherwise.
                json e = json::array({Real(pt.x), Real(pt.y)});
                if (pt.speed != 100 || std::signbit(pt.speed)) e.push_back(Real(pt.speed));
                points.push_back(e);
            }
            j["points"] = points;
        }
        return j;
    }

    json FontJson(const CFont &f, const std::string &name) {
        json j = json::object();
        // This is the name stored in the font itself; the resource's own name was already set by
        // List under "name".
        j["font"] = U(f.name);
        j["size"] = f.size;
        if (f.bold) j["bold"] = true;
        if (f.italic) j["italic"] = true;
        j["first"] = f.first;
        j["last"] = f.last;
        // The stored atlas and glyph table, so that a rebuild gives the same bytes without rendering.
        if (f.texture_width > 0 && f.texture_height > 0)
            j["atlas"] =
                Save("fonts", name, ".png", EncodePngGray(f.texture_width, f.texture_height, f.texture));
        else
            j["atlas_size"] = json::array({f.texture_width, f.texture_height});
        // Keys are positions in the glyph table, as decimal strings. Glyphs equal to a default one
        // are skipped, so a position missing from the file means a default glyph.
        json glyphs = json::object();
        for (size_t c = 0; c < f.glyphs.size(); ++c) {
            const RGlyph &g = f.glyphs[c];
            if (g == RGlyph{}) continue;
            // The values have no keys, so whatever reads this file depends on their order: x, y,
            // w, h, shift, offset.
            glyphs[std::to_string(c)] = json::array({g.x, g.y, g.w, g.h, g.shift, g.offset});
        }
        j["glyphs"] = Save("fonts", name + ".glyphs", ".json", Bytes(Dump(glyphs)));
        return j;
    }

    // The action's position is added to the stem so that its code file can be traced back: action
    // 2 under stem "step10" gets step10_2.qxs. No file is made for an action whose code fits
    // inline.
    json ActionsJson(const CEvent &ev, const std::string &folder, const std::string &stem) {
        json list = json::array();
        for (size_t i = 0; i < ev.actions.size(); ++i)
            list.push_back(ActionJson(ev.actions[i], folder, stem + "_" + std::to_string(i)));
        return list;
    }

    // An argument text as a project writes it: a whole number that reads back to the same text as a
    // number, anything else as a string.
    static json ArgumentJson(const std::string &t) {
        // At most 15 characters get through, which fits a 64-bit integer and can also be held
        // exactly by a double. Empty text is left to the string case.
        if (!t.empty() && t.size() < 16 && t.find_first_not_of("-0123456789") == std::string::npos) {
            // A text made of minus signs alone passes the character test but makes stoll throw;
            // the catch lets it end up as a string.
            try {
                const json n = std::stoll(t);
                // The number must print as the very same text. "12" passes, but "007" prints as 7,
                // "-0" as 0, and "5-3" is read as 5, so those three stay strings.
                if (n.dump() == t) return n;
            } catch (const std::exception &) {
            }
        }
        return U(t);
    }

    // The short form when it gives back exactly this action, else nothing.
    json ShortActionJson(const CAction &a) {
        // The short form relies on the definition for what it does not spell out, so a function
        // without one needs the long form.
        const ActionDefinition *d = FindActionDefinition(a.function_name);
        if (!d) return nullptr;
        // Stands for a plain function action: kind 0, with a function and no code. Its fields and
        // the definition's are what the short form implies.
        CAction base = DefaultAction(0, true, "");
        // Each field the short form cannot express must match what is implied. The last three
        // tests refuse a target, relative flag or negation that the definition does not provide
        // for. A new field in CAction needs a test here too, or the short form would drop it
        // silently.
        if (a.kind != base.kind || a.exec_type != base.exec_type || !a.code.empty() ||
            a.library != base.library || a.action != base.action || a.is_question != d->question ||
            a.use_relative != d->relative || a.use_apply_to != d->apply_to || a.arg_kind != d->ArgKinds() ||
            a.arg_count != int32_t(a.arg_kind.size()) || a.arg_text.size() != a.arg_kind.size() ||
            (a.who != -1 && !d->apply_to) || (a.relative && !d->relative) || (a.negate && !d->question))
            return nullptr;
        json args = json::array();
        for (const std::string &t : a.arg_text)
            args.push_back(ArgumentJson(t));
        json j = json::object();
        // The function name is the key and its arguments the value, so a relative call of f with 8
        // and "x" reads {"f": [8, "x"], "relative": true}.
        j[a.function_name] = args;
        // -2 is written as "other" and -1 is left out as the default. Other values are object
        // references.
        if (a.who == -2)
            j["who"] = "other";
        else if (a.who != -1)
            j["who"] = Ref(a.who, g_.objects);
        if (a.relative) j["relative"] = true;
        if (a.negate) j["not"] = true;
        return j;
    }

    json ActionJson(const CAction &a, const std::string &folder, const std::string &stem) {
        // The short attempt writes no files, so giving up on it and going on to the long form
        // leaves nothing behind.
        if (json short_form = ShortActionJson(a); !short_form.is_null()) return short_form;
        json j = json::object();
        const bool has_function = !a.function_name.empty();
        // The defaults depend on the kind, on whether there is a function and on the code, so the
        // base is built from this action's own values and not from fixed ones.
        CAction base = DefaultAction(a.kind, has_function, a.code);
        // Without a "kind" key, an action with a function counts as kind 0 and one without as the
        // code kind.
        if (a.kind != (has_function ? 0 : ActionKindCode)) j["kind"] = Choice(a.kind, ActionKindNames);
        if (!a.code.empty()) Code(j, "code", "code_file", a.code, folder, stem);
        if (has_function) j["function"] = U(a.function_name);
        if (a.library != base.library) j["library"] = a.library;
        if (a.action != base.action) j["action"] = a.action;
        if (a.use_relative != base.use_relative) j["use_relative"] = a.use_relative;
        if (a.is_question != base.is_question) j["question"] = a.is_question;
        if (a.use_apply_to != base.use_apply_to) j["use_apply_to"] = a.use_apply_to;
        if (a.exec_type != base.exec_type) j["exec"] = Choice(a.exec_type, ExecTypeNames);
        if (a.arg_text != base.arg_text) {
            json args = json::array();
            for (const std::string &t : a.arg_text)
                args.push_back(U(t));
            j["args"] = args;
            // Once "args" is written, the count and kinds are taken from it: three texts imply a
            // count of 3 and kinds 0, 0, 0. This must come before the two comparisons below, which
            // then write just what departs from that.
            base.arg_count = int32_t(a.arg_text.size());
            base.arg_kind.assign(a.arg_text.size(), 0);
        }
        if (a.arg_kind != base.arg_kind) j["arg_kinds"] = a.arg_kind;
        if (a.arg_count != base.arg_count) j["arg_count"] = a.arg_count;
        if (a.who == -2)
            j["who"] = "other";
        else if (a.who != -1)
            j["who"] = Ref(a.who, g_.objects);
        if (a.relative) j["relative"] = true;
        if (a.negate) j["not"] = true;
        return j;
    }

    json TimeLineJson(const CTimeLine &t, const std::string &name) {
        json j = json::object();
        // Moments go in an array and not in an object keyed by step, so their stored order, and a
        // step that occurs twice, are kept.
        json moments = json::array();
        for (const RMoment &m : t.moments) {
            json e = json::object();
            e["step"] = m.step;
            e["actions"] =
                ActionsJson(m.event, "timelines/" + SafeName(name), "step" + std::to_string(m.step));
            moments.push_back(e);
        }
        if (!moments.empty()) j["moments"] = moments;
        return j;
    }

    json ObjectJson(const CObject &o, const std::string &name) {
        json j = json::object();
        if (o.sprite_index != -1) j["sprite"] = Ref(o.sprite_index, g_.sprites);
        if (o.solid) j["solid"] = true;
        if (!o.visible) j["visible"] = false;
        if (o.depth != 0) j["depth"] = o.depth;
        if (o.persistent) j["persistent"] = true;
        if (o.parent_index != -1) j["parent"] = Ref(o.parent_index, g_.objects);
        if (o.mask_index != -1) j["mask"] = Ref(o.mask_index, g_.sprites);
        json events = json::object();
        for (int type = 0; type < EventTypeCount; ++type) {
            for (size_t n = 0; n < o.has_event[size_t(type)].size(); ++n) {
                // Presence is decided by the flag and not by the actions, so an event that exists
                // but has no actions is written as an empty list.
                if (!o.has_event[size_t(type)][n]) continue;
                const std::string key = FormatEventKey(type, int32_t(n), [&](int32_t index) {
                    // Called to name an object that an event refers to. When Ref gives a number or
                    // null, because the name is shared or the object is missing, an empty string
                    // tells FormatEventKey there is no usable name.
                    json ref = Ref(index, g_.objects);
                    return ref.is_string() ? ref.get<std::string>() : std::string();
                });
                std::string stem = key;
                std::replace(stem.begin(), stem.end(), ':', '_');
                events[key] = ActionsJson(o.events[size_t(type)][n], "objects/" + SafeName(name), stem);
            }
        }
        if (!events.empty()) j["events"] = events;
        return j;
    }

    void WriteRooms(json &root) {
        // Ids are left out when they are the ones the reader hands out in order.
        int32_t next_instance = InstanceIdBase, next_tile = TileIdBase;
        int32_t max_instance = InstanceIdBase, max_tile = TileIdBase;
        bool instance_ids_default = true, tile_ids_default = true;
        for (int32_t i = 0; i < g_.rooms.Count(); ++i) {
            if (const CRoom *r = g_.rooms.Get(i)) {
                for (const RRoomInstance &inst : r->instances) {
                    // One id out of sequence clears the flag for good, and ids are then written
                    // for the instances of all rooms. The counter stops advancing at that point,
                    // which does no harm because the flag cannot become true again. Tiles are
                    // tracked separately in the same way.
                    instance_ids_default = instance_ids_default && inst.id == ++next_instance;
                    max_instance = std::max(max_instance, inst.id);
                }
                for (const RTile &t : r->tiles) {
                    tile_ids_default = tile_ids_default && t.id == ++next_tile;
                    max_tile = std::max(max_tile, t.id);
                }
            }
        }
        // Has to follow the pass above, since whether the first room needs ids can depend on the
        // last one.
        List(root, "rooms", g_.rooms, [&](const CRoom &r, const std::string &name) {
            return RoomJson(r, name, !instance_ids_default, !tile_ids_default);
        });
        // The last id is expected to be the highest one in use, or the base when there are no
        // instances. It differs, for example, when the instance with the highest id is gone from
        // the rooms, and is then written.
        if (g_.LastInstanceId != max_instance) root["last_instance_id"] = g_.LastInstanceId;
        if (g_.LastTileId != max_tile) root["last_tile_id"] = g_.LastTileId;
    }

    json RoomJson(const CRoom &r, const std::string &name, bool instance_ids, bool tile_ids) {
        const CRoom d;
        json j = json::object();
        if (!r.caption.empty()) j["caption"] = U(r.caption);
        if (r.width != d.width) j["width"] = r.width;
        if (r.height != d.height) j["height"] = r.height;
        if (r.speed != d.speed) j["speed"] = r.speed;
        if (r.persistent) j["persistent"] = true;
        if (r.background_color != d.background_color) j["background_color"] = Color(r.background_color);
        if (!r.draw_background_color) j["draw_background_color"] = false;
        if (!r.creation_code.empty())
            Code(j, "creation_code", "creation_code_file", r.creation_code, "rooms", name);
        // The room's own code goes to rooms/NAME.qxs, and code of its instances into this folder
        // as instance0.qxs and so on.
        const std::string folder = "rooms/" + SafeName(name);

        json layers = json::array();
        const CBack db;
        for (const CBack &b : r.backgrounds) {
            json l = json::object();
            if (b.visible != db.visible) l["visible"] = b.visible;
            if (b.foreground != db.foreground) l["foreground"] = b.foreground;
            if (b.background != -1) l["background"] = Ref(b.background, g_.backgrounds);
            // Positions and speeds are written as whole numbers, with halves rounded away from
            // zero: 2.5 gives 3, and 0.4 rounds to 0 and so needs no key.
            if (std::lround(b.x) != 0) l["x"] = std::lround(b.x);
            if (std::lround(b.y) != 0) l["y"] = std::lround(b.y);
            if (b.htiled != db.htiled) l["htiled"] = b.htiled;
            if (b.vtiled != db.vtiled) l["vtiled"] = b.vtiled;
            if (std::lround(b.hspeed) != 0) l["hspeed"] = std::lround(b.hspeed);
            if (std::lround(b.vspeed) != 0) l["vspeed"] = std::lround(b.vspeed);
            if (b.stretch) l["stretch"] = true;
            // A layer with nothing to say becomes null, which holds its place so that the layers
            // after it keep their numbers.
            layers.push_back(l.empty() ? json(nullptr) : l);
        }
        // Empty entries at the end carry no information and are cut off. If just the second layer
        // is set, the result is null followed by that layer; if none is, the key is left out.
        while (!layers.empty() && layers.back().is_null())
            layers.erase(layers.size() - 1);
        if (!layers.empty()) j["layers"] = layers;
        if (r.views_enabled) j["views_enabled"] = true;

        json views = json::array();
        const CView dv;
        for (const CView &w : r.views) {
            json v = json::object();
            // Declared inside the loop because it writes into the current view's object.
            auto put = [&](const char *key, int32_t value, int32_t def) {
                if (value != def) v[key] = value;
            };
            if (w.visible) v["visible"] = true;
            put("x", w.view_x, dv.view_x);
            put("y", w.view_y, dv.view_y);
            put("w", w.view_w, dv.view_w);
            put("h", w.view_h, dv.view_h);
            put("port_x", w.port_x, dv.port_x);
            put("port_y", w.port_y, dv.port_y);
            put("port_w", w.port_w, dv.port_w);
            put("port_h", w.port_h, dv.port_h);
            put("hborder", w.hborder, dv.hborder);
            put("vborder", w.vborder, dv.vborder);
            put("hspeed", w.hspeed, dv.hspeed);
            put("vspeed", w.vspeed, dv.vspeed);
            if (w.follow != -1) v["follow"] = Ref(w.follow, g_.objects);
            views.push_back(v.empty() ? json(nullptr) : v);
        }
        // Same treatment as the layers: empty views in front stay as null, those at the end go.
        while (!views.empty() && views.back().is_null())
            views.erase(views.size() - 1);
        if (!views.empty()) j["views"] = views;

        if (!r.instances.empty()) {
            json list = json::array();
            // The position is needed for the name of the code file, so it counts instances without
            // code too.
            for (size_t i = 0; i < r.instances.size(); ++i) {
                const RRoomInstance &inst = r.instances[i];
                json e = json::object();
                e["object"] = Ref(inst.object, g_.objects);
                e["x"] = std::lround(inst.x);
                e["y"] = std::lround(inst.y);
                if (instance_ids) e["id"] = inst.id;
                if (!inst.creation_code.empty())
                    Code(e, "code", "code_file", inst.creation_code, folder, "instance" + std::to_string(i));
                list.push_back(e);
            }
            j["instances"] = list;
        }
        if (!r.tiles.empty()) {
            json list = json::array();
            for (const RTile &t : r.tiles) {
                json e = json::object();
                e["background"] = Ref(t.background, g_.backgrounds);
                e["x"] = std::lround(t.x);
                e["y"] = std::lround(t.y);
                // A tile's size is compared with that of its whole background, or with 0 when
                // there is none. A 16 by 16 tile from a 64 by 64 background writes both width and
                // height, and one covering the full background writes neither.
                const CBackground *bg = g_.backgrounds.Get(t.background);
                if (t.left != 0) e["left"] = t.left;
                if (t.top != 0) e["top"] = t.top;
                if (t.width != (bg ? bg->width : 0)) e["width"] = t.width;
                if (t.height != (bg ? bg->height : 0)) e["height"] = t.height;
                if (std::lround(t.depth) != DefaultTileDepth) e["depth"] = std::lround(t.depth);
                // Follows the project-wide flag and not this tile's own id, so either the tiles of
                // all rooms carry ids or none do.
                if (tile_ids) e["id"] = t.id;
                list.push_back(e);
            }
            j["tiles"] = list;
        }
        return j;
    }

    json GameInfoJson() {
        const GameInformation &gi = g_.game_info;
        // Supplies the default values, as in the settings. The caption is compared as stored and
        // converted after that.
        const GameInformation d;
        json j = json::object();
        if (gi.background_color != d.background_color) j["background_color"] = Color(gi.background_color);
        if (gi.in_game_window != d.in_game_window) j["in_game_window"] = gi.in_game_window;
        if (gi.caption != d.caption) j["caption"] = U(gi.caption);
        if (gi.left != d.left) j["left"] = gi.left;
        if (gi.top != d.top) j["top"] = gi.top;
        if (gi.width != d.width) j["width"] = gi.width;
        if (gi.height != d.height) j["height"] = gi.height;
        if (gi.show_border != d.show_border) j["show_border"] = gi.show_border;
        if (gi.sizeable != d.sizeable) j["sizeable"] = gi.sizeable;
        if (gi.stay_on_top != d.stay_on_top) j["stay_on_top"] = gi.stay_on_top;
        if (gi.pause_game != d.pause_game) j["pause_game"] = gi.pause_game;
        // The text goes to its file without conversion to UTF-8, since it does not enter the JSON
        // and so keeps its exact bytes. The empty folder puts the file next to game.json.
        if (!gi.text.empty()) j["text_file"] = Save("", "game_info", ".rtf", Bytes(gi.text));
        return j;
    }

    const GameData &g_;
    fs::path dir_;
    // Relative names handed out in this run. It starts empty and does not look at the disk, so
    // files already in the folder do not affect the numbering.
    std::set<std::string> used_;
};

} // namespace

// Refuses a folder that already holds a project before it creates or writes anything. A folder
// with other files in it is accepted.
void WriteProject(const GameData &g, const std::string &dir) {
    std::error_code ec;
    if (fs::exists(fs::path(dir) / "game.json", ec))
        throw BuildError(dir, "unpack", "the folder already holds a game.json");
    fs::create_directories(dir, ec);
    // create_directories also returns false when the folder was there before, so its result says
    // little. Checking for a directory afterwards covers both a failed creation and a plain file
    // of that name.
    if (!fs::is_directory(dir, ec)) throw BuildError(dir, "unpack", "cannot create the folder");
    ProjectWriter(g, dir).Write();
}

// The game is read before the target folder is touched. g stays alive until WriteProject returns,
// which the writer needs because it holds a reference to it.
void UnpackGame(const std::string &game, const std::string &dir) {
    GameData g;
    ReadGameFile(game, g);
    WriteProject(g, dir);
}

} // namespace qx
