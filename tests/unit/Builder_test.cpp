// The builder: projects into game files, game files back into projects, and the faults it reports.
#include "Build_Font.h"
#include "Build_Format.h"
#include "Build_Image.h"
#include "Build_Project.h"
#include "runner/Runner_Load.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace qx {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Takes projects through the builder in both directions and checks what comes out. LoadProject
// turns a project into a game in memory, WriteGameFile or BuildGame stores it, ReadGameFile loads
// it as the player does, and UnpackGame turns the stored game back into a project. ExpectSameGame
// compares two games by field, and ExpectRoundTrip runs the full circle and compares the bytes as
// well. Further tests feed in broken projects and check the message and that no output is left,
// and the command tests run qxbuild through the shell, seeing only its status, files and text.
const std::string FullProject = std::string(QX_SOURCE_DIR) + "/tests/data/builder/full";

// A fresh folder under the system's temporary folder, removed afterwards.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp replaces the six X characters in place with a unique ending and creates the
        // folder, so it needs the writable buffer of a string and not a literal.
        std::string pattern = (fs::temp_directory_path() / "qxbuild_test_XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
    // Gives a string and not a path, so that the result can be joined with + into shell commands.
    // Because / binds tighter than +, no brackets are needed there.
    std::string operator/(const std::string &rel) const { return (path / rel).string(); }
};

// Creates the missing parent folders, so callers can name files such as "bad/game.json" directly.
// An existing file is replaced, which the fault cases use to override the base project's files.
void WriteText(const std::string &path, const std::string &text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Serializes only the main block, without player or container, so a difference here points at the
// settings or resources and not at the wrapping.
std::vector<uint8_t> MainBlock(const GameData &g) {
    CStream s;
    WriteMainBlock(g, s);
    return s.Bytes();
}

// The whole file, container included. Three bytes are enough for the player part, because the
// tests that use this only compare the results and never run them.
std::vector<uint8_t> GameFileBytes(const GameData &g) {
    CStream s;
    WriteGameFile(g, {'E', 'L', 'F'}, s);
    return s.Bytes();
}

// Uses EXPECT throughout, so one run shows every field that differs. The trace adds the place to
// each of these failures, which do not name it themselves.
void ExpectSameAction(const CAction &a, const CAction &b, const std::string &where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(a.library, b.library);
    EXPECT_EQ(a.action, b.action);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.use_relative, b.use_relative);
    EXPECT_EQ(a.is_question, b.is_question);
    EXPECT_EQ(a.use_apply_to, b.use_apply_to);
    EXPECT_EQ(a.exec_type, b.exec_type);
    EXPECT_EQ(a.function_name, b.function_name);
    EXPECT_EQ(a.code, b.code);
    EXPECT_EQ(a.arg_count, b.arg_count);
    EXPECT_EQ(a.arg_kind, b.arg_kind);
    EXPECT_EQ(a.who, b.who);
    EXPECT_EQ(a.relative, b.relative);
    EXPECT_EQ(a.arg_text, b.arg_text);
    EXPECT_EQ(a.negate, b.negate);
}

// The counts must match before the loop, since it indexes both lists by the size of the first. A
// failed ASSERT leaves only this function, and the caller goes on with its other checks.
void ExpectSameEvent(const CEvent &a, const CEvent &b, const std::string &where) {
    ASSERT_EQ(a.actions.size(), b.actions.size()) << where;
    for (size_t i = 0; i < a.actions.size(); ++i)
        ExpectSameAction(a.actions[i], b.actions[i], where + " action " + std::to_string(i));
}

// Takes pointers so that it serves both optional pictures and those held by value. Two nulls are
// equal, while a null on one side only is a failure and ends the comparison before anything is
// dereferenced. The pixels go through EXPECT_TRUE, which keeps their values out of the failure
// text.
void ExpectSameBitmap(const CBitmap32 *a, const CBitmap32 *b, const std::string &where) {
    ASSERT_EQ(a == nullptr, b == nullptr) << where;
    if (!a) return;
    EXPECT_EQ(a->width, b->width) << where;
    EXPECT_EQ(a->height, b->height) << where;
    EXPECT_TRUE(a->pixels == b->pixels) << where;
}

// Compares two lists slot by slot, including the empty slots that keep later indices in place. The
// name is compared for an empty slot too, but the resource is only dereferenced where it exists,
// and the ASSERT before it makes sure that this holds for both lists. The function passed in
// compares one pair of resources.
template <typename T, typename Fn>
void ExpectSameList(const ResourceList<T> &a, const ResourceList<T> &b, const char *kind, Fn same) {
    ASSERT_EQ(a.Count(), b.Count()) << kind;
    for (int32_t i = 0; i < a.Count(); ++i) {
        const std::string where = std::string(kind) + " " + std::to_string(i);
        ASSERT_EQ(a.Exists(i), b.Exists(i)) << where;
        EXPECT_EQ(a.Name(i), b.Name(i)) << where;
        if (a.Exists(i)) same(*a.Get(i), *b.Get(i), where);
    }
}

// Every field of two games, compared one by one so that a failure names the field.
void ExpectSameGame(const GameData &a, const GameData &b) {
    EXPECT_EQ(a.remove_extracted, b.remove_extracted);
    EXPECT_EQ(a.overwrite_files, b.overwrite_files);
    EXPECT_EQ(a.extract_folder, b.extract_folder);
    EXPECT_EQ(a.extension_name, b.extension_name);
    EXPECT_EQ(a.extension_bytes, b.extension_bytes);
    // The sizes are asserted first because the loop reads both lists with the same index.
    ASSERT_EQ(a.files.size(), b.files.size());
    for (size_t i = 0; i < a.files.size(); ++i) {
        EXPECT_EQ(a.files[i].name, b.files[i].name);
        EXPECT_EQ(a.files[i].bytes, b.files[i].bytes);
    }
    EXPECT_EQ(a.DebugEnabled, b.DebugEnabled);
    EXPECT_EQ(a.GameId, b.GameId);
    EXPECT_EQ(a.GameGuid, b.GameGuid);

    const GameSettingsBlock &s = a.settings, &t = b.settings;
    EXPECT_EQ(s.FullScreen, t.FullScreen);
    EXPECT_EQ(s.Interpolate, t.Interpolate);
    EXPECT_EQ(s.NoBorder, t.NoBorder);
    EXPECT_EQ(s.ShowCursor, t.ShowCursor);
    EXPECT_EQ(s.Scale, t.Scale);
    EXPECT_EQ(s.Sizeable, t.Sizeable);
    EXPECT_EQ(s.StayOnTop, t.StayOnTop);
    EXPECT_EQ(s.WindowColor, t.WindowColor);
    EXPECT_EQ(s.ChangeResolution, t.ChangeResolution);
    EXPECT_EQ(s.ColorDepth, t.ColorDepth);
    EXPECT_EQ(s.Resolution, t.Resolution);
    EXPECT_EQ(s.Frequency, t.Frequency);
    EXPECT_EQ(s.NoButtons, t.NoButtons);
    EXPECT_EQ(s.VSync, t.VSync);
    EXPECT_EQ(s.LetF4SwitchFullscreen, t.LetF4SwitchFullscreen);
    EXPECT_EQ(s.LetF1ShowInfo, t.LetF1ShowInfo);
    EXPECT_EQ(s.LetEscEndGame, t.LetEscEndGame);
    EXPECT_EQ(s.LetF5SaveF6Load, t.LetF5SaveF6Load);
    EXPECT_EQ(s.Priority, t.Priority);
    EXPECT_EQ(s.FreezeOnLoseFocus, t.FreezeOnLoseFocus);
    EXPECT_EQ(s.ShowProgressBar, t.ShowProgressBar);
    if (s.ShowProgressBar) { // the bar pictures are stored only with the bar
        ExpectSameBitmap(s.BackBarImage.get(), t.BackBarImage.get(), "back bar");
        ExpectSameBitmap(s.FrontBarImage.get(), t.FrontBarImage.get(), "front bar");
    }
    ExpectSameBitmap(s.LoadingImage.get(), t.LoadingImage.get(), "loading image");
    EXPECT_EQ(s.LoadingImageTransparent, t.LoadingImageTransparent);
    EXPECT_EQ(s.LoadingImageAlpha, t.LoadingImageAlpha);
    EXPECT_EQ(s.ScaleProgressBar, t.ScaleProgressBar);
    EXPECT_EQ(s.DisplayErrors, t.DisplayErrors);
    EXPECT_EQ(s.WriteErrors, t.WriteErrors);
    EXPECT_EQ(s.AbortOnError, t.AbortOnError);
    EXPECT_EQ(s.TreatUninitializedAsZero, t.TreatUninitializedAsZero);
    EXPECT_EQ(s.Constants, t.Constants);

    ExpectSameList(a.sounds, b.sounds, "sound", [](const CSound &x, const CSound &y, const std::string &w) {
        EXPECT_EQ(x.kind, y.kind) << w;
        EXPECT_EQ(x.file_type, y.file_type) << w;
        EXPECT_EQ(x.file_name, y.file_name) << w;
        EXPECT_EQ(x.has_data, y.has_data) << w;
        EXPECT_EQ(x.data, y.data) << w;
        EXPECT_EQ(x.effects, y.effects) << w;
        EXPECT_EQ(x.volume, y.volume) << w;
        EXPECT_EQ(x.pan, y.pan) << w;
        EXPECT_EQ(x.preload, y.preload) << w;
    });
    ExpectSameList(a.sprites, b.sprites, "sprite",
                   [](const CSprite &x, const CSprite &y, const std::string &w) {
                       EXPECT_EQ(x.width, y.width) << w;
                       EXPECT_EQ(x.height, y.height) << w;
                       EXPECT_EQ(x.bbox_left, y.bbox_left) << w;
                       EXPECT_EQ(x.bbox_right, y.bbox_right) << w;
                       EXPECT_EQ(x.bbox_bottom, y.bbox_bottom) << w;
                       EXPECT_EQ(x.bbox_top, y.bbox_top) << w;
                       EXPECT_EQ(x.transparent, y.transparent) << w;
                       EXPECT_EQ(x.smooth_edges, y.smooth_edges) << w;
                       EXPECT_EQ(x.preload, y.preload) << w;
                       EXPECT_EQ(x.bbox_mode, y.bbox_mode) << w;
                       EXPECT_EQ(x.precise, y.precise) << w;
                       EXPECT_EQ(x.xoffset, y.xoffset) << w;
                       EXPECT_EQ(x.yoffset, y.yoffset) << w;
                       // The counts must agree before the loop, which would otherwise index past
                       // the shorter list.
                       ASSERT_EQ(x.images.size(), y.images.size()) << w;
                       for (size_t i = 0; i < x.images.size(); ++i)
                           ExpectSameBitmap(&x.images[i], &y.images[i], w);
                   });
    ExpectSameList(a.backgrounds, b.backgrounds, "background",
                   [](const CBackground &x, const CBackground &y, const std::string &w) {
                       EXPECT_EQ(x.width, y.width) << w;
                       EXPECT_EQ(x.height, y.height) << w;
                       EXPECT_EQ(x.transparent, y.transparent) << w;
                       EXPECT_EQ(x.smooth_edges, y.smooth_edges) << w;
                       EXPECT_EQ(x.preload, y.preload) << w;
                       EXPECT_EQ(x.has_image, y.has_image) << w;
                       // The picture is held by value, so neither pointer is null and the size and
                       // pixels are compared even when has_image is false.
                       ExpectSameBitmap(&x.image, &y.image, w);
                   });
    ExpectSameList(a.paths, b.paths, "path", [](const CPath &x, const CPath &y, const std::string &w) {
        EXPECT_EQ(x.kind, y.kind) << w;
        EXPECT_EQ(x.closed, y.closed) << w;
        EXPECT_EQ(x.precision, y.precision) << w;
        ASSERT_EQ(x.points.size(), y.points.size()) << w;
        for (size_t i = 0; i < x.points.size(); ++i) { // NaN compares by its bits
            // Comparing bits also tells -0.0 from 0.0, which an ordinary comparison would call
            // equal.
            EXPECT_EQ(std::memcmp(&x.points[i], &y.points[i], sizeof(RPathPoint)), 0) << w << " point " << i;
        }
    });
    ExpectSameList(
        a.scripts, b.scripts, "script",
        [](const CScript &x, const CScript &y, const std::string &w) { EXPECT_EQ(x.text, y.text) << w; });
    ExpectSameList(a.fonts, b.fonts, "font", [](const CFont &x, const CFont &y, const std::string &w) {
        EXPECT_EQ(x.name, y.name) << w;
        EXPECT_EQ(x.size, y.size) << w;
        EXPECT_EQ(x.bold, y.bold) << w;
        EXPECT_EQ(x.italic, y.italic) << w;
        EXPECT_EQ(x.first, y.first) << w;
        EXPECT_EQ(x.last, y.last) << w;
        EXPECT_TRUE(x.glyphs == y.glyphs) << w;
        EXPECT_EQ(x.texture_width, y.texture_width) << w;
        EXPECT_EQ(x.texture_height, y.texture_height) << w;
        EXPECT_TRUE(x.texture == y.texture) << w;
    });
    ExpectSameList(a.timelines, b.timelines, "time line",
                   [](const CTimeLine &x, const CTimeLine &y, const std::string &w) {
                       ASSERT_EQ(x.moments.size(), y.moments.size()) << w;
                       for (size_t i = 0; i < x.moments.size(); ++i) {
                           EXPECT_EQ(x.moments[i].step, y.moments[i].step) << w;
                           ExpectSameEvent(x.moments[i].event, y.moments[i].event,
                                           w + " moment " + std::to_string(i));
                       }
                   });
    ExpectSameList(
        a.objects, b.objects, "object", [](const CObject &x, const CObject &y, const std::string &w) {
            EXPECT_EQ(x.sprite_index, y.sprite_index) << w;
            EXPECT_EQ(x.solid, y.solid) << w;
            EXPECT_EQ(x.visible, y.visible) << w;
            EXPECT_EQ(x.depth, y.depth) << w;
            EXPECT_EQ(x.persistent, y.persistent) << w;
            EXPECT_EQ(x.parent_index, y.parent_index) << w;
            EXPECT_EQ(x.mask_index, y.mask_index) << w;
            for (int type = 0; type < EventTypeCount; ++type) {
                // Compares the whole row of flags, not only the events that are set, so an event
                // that appears or disappears is caught. An event without actions still has its
                // flag and differs from an absent one. Equal rows also make the shared index in
                // the loop below valid.
                ASSERT_EQ(x.has_event[size_t(type)], y.has_event[size_t(type)])
                    << w << " event type " << type;
                // The event itself is only compared where its flag is set; contents under a
                // cleared flag do not count as a difference.
                for (size_t n = 0; n < x.has_event[size_t(type)].size(); ++n)
                    if (x.has_event[size_t(type)][n])
                        ExpectSameEvent(x.events[size_t(type)][n], y.events[size_t(type)][n],
                                        w + " event " + std::to_string(type) + "," + std::to_string(n));
            }
        });
    ExpectSameList(a.rooms, b.rooms, "room", [](const CRoom &x, const CRoom &y, const std::string &w) {
        EXPECT_EQ(x.caption, y.caption) << w;
        EXPECT_EQ(x.speed, y.speed) << w;
        EXPECT_EQ(x.width, y.width) << w;
        EXPECT_EQ(x.height, y.height) << w;
        EXPECT_EQ(x.persistent, y.persistent) << w;
        EXPECT_EQ(x.background_color, y.background_color) << w;
        EXPECT_EQ(x.draw_background_color, y.draw_background_color) << w;
        EXPECT_EQ(x.backgrounds, y.backgrounds) << w;
        EXPECT_EQ(x.views_enabled, y.views_enabled) << w;
        EXPECT_EQ(x.views, y.views) << w;
        EXPECT_EQ(x.creation_code, y.creation_code) << w;
        EXPECT_EQ(x.instances, y.instances) << w;
        EXPECT_EQ(x.tiles, y.tiles) << w;
    });
    EXPECT_EQ(a.LastInstanceId, b.LastInstanceId);
    EXPECT_EQ(a.LastTileId, b.LastTileId);
    EXPECT_EQ(a.game_info, b.game_info);
    EXPECT_EQ(a.library_init_code, b.library_init_code);
    EXPECT_EQ(a.room_order, b.room_order);
}

// Writes g as a game file and reads it back the way the player does.
void WriteAndRead(const GameData &g, const std::string &path, GameData &out) {
    CStream s;
    WriteGameFile(g, {'E', 'L', 'F'}, s);
    // If saving fails, this returns with the output game untouched, and the comparison in the
    // caller then reports further differences.
    ASSERT_TRUE(s.SaveToFile(path));
    ReadGameFile(path, out);
}

// Returns the pixel as 0xAARRGGBB from bytes stored in the order blue, green, red, alpha. In a
// picture 3 wide, pixel (2, 1) starts at byte (1 * 3 + 2) * 4 = 20. Shifting the result right by
// 24 leaves the alpha alone. The coordinates are not checked, so they must lie inside the picture.
uint32_t Pixel(const CBitmap32 &b, int x, int y) {
    const uint8_t *p = b.pixels.data() + (size_t(y) * size_t(b.width) + size_t(x)) * 4;
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

TEST(BuilderProject, FullProjectBuildsAndLoadsBackFieldForField) {
    TempDir tmp;
    GameData g, loaded;
    LoadProject(FullProject, g);
    // BuildGame loads the project again by itself, so the comparison below covers the complete
    // build and not only the writing of the game loaded above.
    BuildGame(FullProject, tmp / "game", QX_QXRUN);
    ReadGameFile(tmp / "game", loaded);
    ExpectSameGame(g, loaded);

    // Names resolve to indices, with the gaps counted.
    EXPECT_EQ(g.sounds.Count(), 3);
    // Slot 1 is empty but counts towards the three, so the sound after it keeps index 2.
    EXPECT_FALSE(g.sounds.Exists(1));
    const CObject &ball = *g.objects.Get(0);
    EXPECT_EQ(ball.sprite_index, 1);
    EXPECT_EQ(ball.mask_index, 4);
    EXPECT_EQ(g.objects.Get(2)->parent_index, 0);
    // The order in which rooms are played is separate from their indices: room 1 comes first,
    // while room 0 keeps its slot.
    EXPECT_EQ(g.room_order, (std::vector<int32_t>{1, 0}));

    // Events by key, and the defaults each kind of action starts from.
    ASSERT_NE(ball.GetEvent(4, 1), nullptr);  // collision with obj_wall
    ASSERT_NE(ball.GetEvent(5, 37), nullptr); // keyboard left
    ASSERT_NE(ball.GetEvent(9, 65), nullptr); // key press A, no actions
    // An event listed with no actions must still exist after loading, which is different from an
    // event that was never given.
    EXPECT_TRUE(ball.GetEvent(9, 65)->actions.empty());
    ASSERT_NE(ball.GetEvent(6, 4), nullptr);  // left press
    ASSERT_NE(ball.GetEvent(7, 12), nullptr); // user event 2
    const CAction &create = ball.GetEvent(0, 0)->actions.at(0);
    EXPECT_EQ(create.kind, 7);
    EXPECT_EQ(create.exec_type, 2);
    EXPECT_EQ(create.code, "speed = SPEED;");
    // A code action holds its code twice, in the code field and as its only argument text, and
    // both have to be filled.
    EXPECT_EQ(create.arg_text, (std::vector<std::string>{"speed = SPEED;"}));
    const std::vector<CAction> &step_end = ball.GetEvent(3, 2)->actions;
    // Asserted because the checks below index all seven actions.
    ASSERT_EQ(step_end.size(), 7u);
    EXPECT_EQ(step_end[0].exec_type, 1);
    EXPECT_EQ(step_end[0].who, 1);
    EXPECT_TRUE(step_end[0].negate);
    EXPECT_EQ(step_end[0].arg_count, 3);
    EXPECT_EQ(step_end[0].arg_kind, (std::vector<int32_t>{1, 0, 4}));
    // The expected kinds in the order of the actions in this event. Together with kind 7, checked
    // on the create event above, they cover 0 to 7.
    const int kinds[] = {0, 1, 5, 6, 2, 3, 4};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(step_end[i].kind, kinds[i]) << i;
    // The value -2 is what "other" turns into, as the short actions further down show; an object's
    // name turns into its index instead.
    EXPECT_EQ(ball.GetEvent(2, 3)->actions.at(0).who, -2);
    // Arguments stay as text: the sound's name is kept here and is not replaced by its index,
    // unlike references such as an object's sprite.
    EXPECT_EQ(ball.GetEvent(6, 4)->actions.at(0).arg_text, (std::vector<std::string>{"snd_beep", "0"}));

    // UTF-8 sources become Windows-1252 bytes.
    EXPECT_NE(g.scripts.Get(0)->text.find("h\xe9llo"), std::string::npos);
    EXPECT_EQ(g.rooms.Get(0)->caption, "First \xe9");

    const CRoom &room = *g.rooms.Get(0);
    EXPECT_EQ(room.backgrounds[0].xscale, 40.0); // stretched: 320 / 8 and 240 / 4
    EXPECT_EQ(room.backgrounds[0].yscale, 60.0);
    EXPECT_EQ(room.backgrounds[2].hspeed, -2);
    EXPECT_EQ(room.background_color, 0x00FF00);
    EXPECT_EQ(g.settings.WindowColor, 0x302010);
    EXPECT_EQ(room.views[0].follow, 0);
    // Ids count up after the highest given one; tiles take the whole background by default.
    ASSERT_EQ(room.instances.size(), 3u);
    // The given id 100050 belongs to the third instance, yet the first two already receive 100051
    // and 100052. The highest given id must therefore be known before the first free id is handed
    // out.
    EXPECT_EQ(room.instances[0].id, 100051);
    EXPECT_EQ(room.instances[1].id, 100052);
    EXPECT_EQ(room.instances[2].id, 100050);
    // The counter ends at the highest id in use, whether given or handed out, so that ids made
    // later start beyond it.
    EXPECT_EQ(g.LastInstanceId, 100052);
    EXPECT_EQ(room.tiles[0].width, 8);
    EXPECT_EQ(room.tiles[0].height, 4);
    EXPECT_EQ(room.tiles[0].depth, 1000000);
    EXPECT_EQ(room.tiles[1].depth, 500);

    const CSound &beep = *g.sounds.Get(0);
    EXPECT_EQ(beep.file_type, ".wav");
    EXPECT_EQ(beep.file_name, "beep.wav");
    EXPECT_EQ(beep.data.size(), fs::file_size(FullProject + "/beep.wav"));
    // Constants keep their order and their values stay expression text, which is why the string
    // still has its quotes.
    EXPECT_EQ(g.settings.Constants,
              (std::vector<std::pair<std::string, std::string>>{{"SPEED", "4"}, {"TITLE", "'Dodge'"}}));

    // A strip split into subimages; a given bounding box wins over the computed one.
    const CSprite &strip = *g.sprites.Get(5);
    EXPECT_EQ(strip.images.size(), 2u);
    EXPECT_EQ(strip.width, 4);
    EXPECT_EQ(strip.bbox_left, 1);
    EXPECT_EQ(strip.bbox_bottom, 2);
    // The ball's box is its opaque pixels.
    const CSprite &spr_ball = *g.sprites.Get(1);
    EXPECT_EQ(spr_ball.width, 5);
    EXPECT_EQ(spr_ball.bbox_left, 0);
    // Box edges are inclusive. A right edge of 3 in a picture 5 wide means that column 4 has no
    // opaque pixel.
    EXPECT_EQ(spr_ball.bbox_right, 3);
    EXPECT_EQ(spr_ball.bbox_bottom, 2);
    EXPECT_EQ(spr_ball.xoffset, 2);
    // The colour key of a bitmap: the bottom-left colour (magenta corners) becomes transparent, and
    // with smoothing its neighbours lose alpha.
    const CBitmap32 &block = g.sprites.Get(4)->images.at(0);
    EXPECT_EQ(Pixel(block, 0, 0) >> 24, 0u);
    // Each of the four transparent corners around this pixel takes 32 from its alpha: 255 - 128 =
    // 127.
    EXPECT_EQ(Pixel(block, 1, 1) >> 24, 255u - 4 * 32);
    // The "full" mode ignores transparency, so the box reaches the last column, 2, although the
    // corners were keyed out.
    EXPECT_EQ(g.sprites.Get(4)->bbox_right, 2); // mode "full"
}

TEST(BuilderProject, GifFramesComposeTransparencyAndDisposal) {
    GameData g;
    LoadProject(FullProject, g);
    // The colours include a full alpha byte, so a comparison with one of them also checks that the
    // pixel is opaque.
    const uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF;
    // Alpha kept. Image 1 stays under image 2 (do not dispose); image 2 restores what was before it;
    // image 3's area is cleared afterwards, so image 4 shows nothing there.
    const std::vector<CBitmap32> &f = g.sprites.Get(2)->images;
    // The count is asserted because the checks below index all four images.
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(Pixel(f[0], 2, 1), red);
    EXPECT_EQ(Pixel(f[1], 0, 1), green);
    EXPECT_EQ(Pixel(f[1], 2, 0), red);
    // Green was drawn here by the image before, and red is back because that image restored what
    // it had covered.
    EXPECT_EQ(Pixel(f[2], 0, 1), red);
    EXPECT_EQ(Pixel(f[2], 1, 0), blue);
    // This pixel was blue in the image before. Only the alpha is checked, because the colour kept
    // under a transparent pixel does not matter.
    EXPECT_EQ(Pixel(f[3], 1, 0) >> 24, 0u);
    EXPECT_EQ(Pixel(f[3], 0, 0), red);
    EXPECT_EQ(Pixel(f[3], 2, 1), green);
    // Colour key: each image keys its bottom-left colour. Image 1 stays under image 2; every other
    // disposal brings the key canvas colour back, which is then keyed out itself.
    const std::vector<CBitmap32> &k = g.sprites.Get(3)->images;
    // The counterpart of the test above for a sprite that uses a colour key: opaque pixels are
    // compared as whole values, keyed ones by their alpha only.
    ASSERT_EQ(k.size(), 4u);
    EXPECT_EQ(Pixel(k[0], 0, 0) >> 24, 0u);
    EXPECT_EQ(Pixel(k[1], 2, 0), red);
    EXPECT_EQ(Pixel(k[1], 0, 1) >> 24, 0u);
    EXPECT_EQ(Pixel(k[2], 1, 0), blue);
    EXPECT_EQ(Pixel(k[2], 0, 0) >> 24, 0u);
    EXPECT_EQ(Pixel(k[3], 2, 1), green);
    EXPECT_EQ(Pixel(k[3], 1, 0) >> 24, 0u);
}

TEST(BuilderProject, FontAtlasHoldsEveryGlyphOfTheRange) {
    GameData g;
    LoadProject(FullProject, g);
    const CFont &f = *g.fonts.Get(0);
    ASSERT_GT(f.texture_width, 0);
    ASSERT_GE(f.texture_width, f.texture_height);
    // The atlas holds one byte of coverage per pixel, so its size is width times height with no
    // factor for colour channels.
    ASSERT_EQ(f.texture.size(), size_t(f.texture_width) * size_t(f.texture_height));
    // Walks all 256 slots, not only the font's range, because the slots outside it must hold an
    // empty glyph and no leftover values.
    for (int c = 0; c < 256; ++c) {
        const RGlyph &gl = f.glyphs[size_t(c)];
        if (c < f.first || c > f.last) {
            EXPECT_EQ(gl, RGlyph{}) << c;
            continue;
        }
        EXPECT_GE(gl.x, 0) << c;
        EXPECT_GE(gl.y, 0) << c;
        // The right edge is exclusive, so a cell may end exactly at the texture width. The
        // coverage loop below relies on these bounds when it indexes the texture.
        EXPECT_LE(gl.x + gl.w, f.texture_width) << c;
        EXPECT_LE(gl.y + gl.h, f.texture_height) << c;
        // All glyphs of the range share the height of the first one.
        EXPECT_EQ(gl.h, f.glyphs[size_t(f.first)].h) << c;
    }
    const RGlyph &a = f.glyphs['A'];
    EXPECT_GT(a.shift, 0);
    // Adds up the coverage over the cell of 'A'. A sum of zero would mean that the glyph has a
    // place in the atlas but nothing was drawn there.
    int coverage = 0;
    for (int y = a.y; y < a.y + a.h; ++y)
        for (int x = a.x; x < a.x + a.w; ++x)
            coverage += f.texture[size_t(y) * size_t(f.texture_width) + size_t(x)];
    EXPECT_GT(coverage, 0);
    // Glyph cells do not overlap: the cell right of 'A' starts past it.
    const RGlyph &b = f.glyphs['B'];
    // Either B lies on another row, or it starts at or after the right edge of A. With A at x 10
    // and 9 wide, B on the same row must start at 19 or later.
    EXPECT_TRUE(b.y != a.y || b.x >= a.x + a.w);
}

TEST(BuilderProject, DemoProjectBuildsWithEveryKindOfResource) {
    GameData g;
    LoadProject(std::string(QX_SOURCE_DIR) + "/examples/demo", g);
    EXPECT_GT(g.sounds.Count(), 0);
    EXPECT_GT(g.sprites.Count(), 0);
    EXPECT_GT(g.backgrounds.Count(), 0);
    EXPECT_GT(g.paths.Count(), 0);
    EXPECT_GT(g.scripts.Count(), 0);
    EXPECT_GT(g.fonts.Count(), 0);
    EXPECT_GT(g.timelines.Count(), 0);
    EXPECT_GT(g.objects.Count(), 0);
    // Asserted and not merely expected, because the next check dereferences the first room.
    ASSERT_GT(g.rooms.Count(), 0);
    EXPECT_FALSE(g.rooms.Get(0)->tiles.empty());
    // The three pictures are optional pointers, so this checks that each of them was loaded.
    EXPECT_TRUE(g.settings.LoadingImage && g.settings.BackBarImage && g.settings.FrontBarImage);
}

// A game whose fields are far from the defaults, with the slots and references a hand-written
// project would not use: gaps, indices of absent resources, empty images, odd event numbers.
void MakeUnusualGame(GameData &g) {
    // Starts from a fresh game, since the indices used below count on the lists being empty.
    g = GameData();
    g.overwrite_files = true;
    g.extension_name = "ext.dll";
    g.extension_bytes = {9, 8, 7};
    g.files.push_back({"a b.txt", {}});
    g.DebugEnabled = true;
    g.GameId = -5;
    g.GameGuid[15] = 0xFF;
    GameSettingsBlock &s = g.settings;
    s.ShowProgressBar = false;
    s.ScaleProgressBar = false;
    s.ShowCursor = false;
    s.WindowColor = -1;
    s.LoadingImage = std::make_unique<CBitmap32>(2, 1);
    // Two pixels of four bytes each. The second has an alpha of 128, so partial transparency has
    // to survive the stored picture.
    s.LoadingImage->pixels = {1, 2, 3, 255, 4, 5, 6, 128};
    // The same name twice. A JSON object with a repeated field is refused by the builder, so such
    // constants need another form in the project, one that keeps both entries and their order.
    s.Constants = {{"A", "1"}, {"A", "2"}};

    auto snd = std::make_unique<CSound>();
    snd->kind = 7;
    snd->file_type = "weird";
    // Not a plain file name, yet the name must come back exactly as it was stored.
    snd->file_name = "../x";
    // Marked as having data while the data are empty. This must stay different from the silent
    // sound below, which has no data at all.
    snd->has_data = true;
    // Negative zero equals 0.0 in the field comparison, so a lost sign can only show up in the
    // comparison of bytes.
    snd->volume = -0.0;
    g.sounds.Add("s/1", std::move(snd));
    auto silent = std::make_unique<CSound>();
    silent->file_type = ".mid";
    g.sounds.Add("silent", std::move(silent));

    // An empty slot at index 0, which moves the sprites after it to 1 and 2 and must survive as a
    // gap.
    g.sprites.Add("", nullptr);
    auto spr = std::make_unique<CSprite>();
    // The size disagrees with both images, one empty and one of a single pixel. It must be carried
    // over as stored and not worked out again from the pictures.
    spr->width = 3;
    spr->height = 9;
    spr->bbox_left = 7;
    spr->bbox_mode = 9;
    spr->images.emplace_back();
    spr->images.emplace_back(1, 1);
    spr->images[1].pixels = {0, 0, 0, 0};
    g.sprites.Add("spr", std::move(spr));
    g.sprites.Add("empty", std::make_unique<CSprite>());

    auto bg = std::make_unique<CBackground>();
    // Claims an image while the picture itself is left empty, so the flag cannot be derived from
    // the picture.
    bg->has_image = true;
    bg->width = 5;
    g.backgrounds.Add("bg", std::move(bg));

    auto path = std::make_unique<CPath>();
    path->kind = 2;
    // JSON has no number for NaN or infinity, so these need a form of their own in the project and
    // must come back with the same bits.
    path->points = {{std::nan(""), -INFINITY, 1e-300}};
    g.paths.Add("p", std::move(path));
    g.scripts.Add("multi", std::make_unique<CScript>());
    // CR LF and a lone LF in one text, so neither way of converting line ends fits the whole text.
    g.scripts.Get(0)->text = "a\r\nb\n";

    auto font = std::make_unique<CFont>();
    // The first character lies beyond the 256 glyph slots, and glyph 0 is filled although it is
    // outside the range.
    font->first = 300;
    font->glyphs[0] = RGlyph{1, 1, 1, 1, 1, 1};
    g.fonts.Add("f", std::move(font));

    auto tl = std::make_unique<CTimeLine>();
    // Two moments at the same step. Both must remain, in this order, so the step cannot serve as a
    // unique key.
    tl->moments.push_back({5, {}});
    tl->moments.push_back({5, {}});
    g.timelines.Add("tl", std::move(tl));

    auto obj = std::make_unique<CObject>();
    obj->sprite_index = 17; // no such sprite
    // This is the first object of the list, so index 0 makes it its own parent.
    obj->parent_index = 0;
    obj->mask_index = 0; // the absent slot
    CAction odd;
    odd.kind = 42;
    odd.exec_type = 9;
    odd.code = "line 1\nline 2";
    // The count agrees with neither list, which hold one kind and two texts, and exceeds the eight
    // arguments a project may give an action.
    odd.arg_count = 12;
    odd.arg_kind = {3};
    odd.arg_text = {"", "b"};
    odd.who = 5;
    // SetEvent marks the event as present and returns it, so actions can be added directly. Called
    // without adding any, as for some events below, it leaves a present but empty event.
    obj->SetEvent(0, 3).actions.push_back(odd);
    CAction code_with_function;
    code_with_function.kind = 7;
    // A code action normally has no function name, so this combination cannot be written in the
    // plain code form without losing the name.
    code_with_function.function_name = "f";
    obj->SetEvent(3, 7).actions.push_back(code_with_function);
    obj->SetEvent(5, 200);
    obj->SetEvent(6, 99).actions.push_back(CAction());
    obj->SetEvent(7, 40);
    obj->SetEvent(4, 0);
    // For event type 4 the number is the index of the other object. Index 0 is the object itself,
    // and index 3 names no object, so no name can stand for it in the project.
    obj->SetEvent(4, 3);
    g.objects.Add("obj", std::move(obj));

    auto room = std::make_unique<CRoom>();
    // The game has a single background, so index 3 refers to nothing, and stretch has no picture
    // to take a size from.
    room->backgrounds[7].background = 3;
    room->backgrounds[7].stretch = true;
    room->views[6].follow = -7;
    room->views[6].hspeed = 0;
    room->instances.push_back({-3, 4, 99, 5, "a\nb"});
    room->instances.push_back({0, 0, -1, 5, ""});
    room->tiles.push_back(RTile{1, 2, -1, 0, 0, 3, 3, -4, 77});
    g.rooms.Add("r", std::move(room));
    g.rooms.Add("", nullptr);
    g.rooms.Add("r2", std::make_unique<CRoom>());
    // Set directly and not counted from the room above, so that unpacking has to carry the
    // counters along instead of working them out again.
    g.LastInstanceId = 3;
    g.LastTileId = 10000000;
    // The byte 0xFF can never occur in UTF-8, so the text has to be converted on its way into the
    // project and back.
    g.game_info.text = "plain \xff";
    g.game_info.caption = "";
    g.library_init_code = {"", "x"};
    // Room 2 is listed twice and index 7 lies beyond the three rooms. The list must keep its
    // length and its order all the same.
    g.room_order = {2, 2, 7};
}

// Unpacking a game and building the project again gives the same game, byte for byte.
void ExpectRoundTrip(const GameData &original) {
    TempDir tmp;
    GameData stored, rebuilt;
    // The comparison starts from the game as read back and not from the original, because the file
    // does not store everything. The progress bar pictures, for instance, are left out when the
    // bar is off.
    WriteAndRead(original, tmp / "game", stored);
    UnpackGame(tmp / "game", tmp / "project");
    LoadProject(tmp / "project", rebuilt);
    ExpectSameGame(stored, rebuilt);
    // Catches what the field comparison does not see, such as the sign of a zero. The main block
    // is compared on its own first, so that a failure in the whole file alone points at the
    // container.
    EXPECT_TRUE(MainBlock(stored) == MainBlock(rebuilt));
    EXPECT_TRUE(GameFileBytes(stored) == GameFileBytes(rebuilt));
}

TEST(BuilderUnpack, UnpackThenBuildGivesTheSameGame) {
    {
        // The trace lasts until the closing brace, so each block names its own game in the
        // failures.
        SCOPED_TRACE("full project");
        GameData g;
        LoadProject(FullProject, g);
        ExpectRoundTrip(g);
    }
    {
        SCOPED_TRACE("unusual game");
        GameData g;
        MakeUnusualGame(g);
        ExpectRoundTrip(g);
    }
}

TEST(BuilderUnpack, CodeLineEndsRoundTrip) {
    // Code with CR LF is unpacked with LF and built back; any other line break is kept as it is.
    for (const std::string text : {"a = 1;\r\nb = 2;\r\n", "a = 1;\nb = 2;", "a;\rb;\r\nc;", "one line"}) {
        GameData g;
        auto obj = std::make_unique<CObject>();
        // The same text is used as event code, as a script and as room creation code, since each
        // of them is unpacked separately. The four texts are CR LF throughout, LF only, a mixture
        // with a lone CR, and no line break. Building turns LF into CR LF by default, so the
        // second and third only survive if the project records that their line ends must be kept.
        obj->SetEvent(0, 0).actions.push_back(DefaultAction(ActionKindCode, false, text));
        g.objects.Add("o", std::move(obj));
        auto script = std::make_unique<CScript>();
        script->text = text;
        g.scripts.Add("s", std::move(script));
        auto room = std::make_unique<CRoom>();
        room->creation_code = text;
        g.rooms.Add("r", std::move(room));
        // A game needs a room to start in, otherwise the rebuilt project would be refused.
        g.room_order = {0};
        ExpectRoundTrip(g);
    }
}

// Actions in their short form: the stored action takes the function's own settings, and unpacking
// writes the same short form back.
TEST(BuilderUnpack, ShortActionsReadAndWriteBack) {
    const json actions = json::parse(R"([
        {"action_move": ["010000000", 4], "relative": true},
        {"action_if_variable": ["x", "'a b'", 2], "who": "other", "not": true},
        {"action_set_hspeed": [-3], "who": "obj"},
        {"action_draw_text": ["Score", 10.5, "-0"]},
        {"action_end_game": []},
        {"function": "action_set_score", "args": ["1"]}
    ])");
    TempDir project, unpacked;
    // In these nested lists a list of name and value pairs becomes a JSON object. The extra pair
    // of braces around it makes an array with that object as its single element.
    json j = {{"objects", {{{"name", "obj"}, {"events", {{"step", actions}}}}}},
              {"rooms", {{{"name", "rm"}}}}};
    WriteText(project / "game.json", j.dump(2));
    GameData g;
    LoadProject(project.path.string(), g);
    // The "step" key is event type 3, number 0.
    const std::vector<CAction> &a = g.objects.Get(0)->events[3][0].actions;
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(a[0].function_name, "action_move");
    // Type 1 runs a function, while code actions carry 2. The short form names only the function,
    // so this and the boxes below come from what the builder knows about that function.
    EXPECT_EQ(a[0].exec_type, 1);
    EXPECT_TRUE(a[0].use_relative && a[0].relative && a[0].use_apply_to && !a[0].is_question);
    EXPECT_EQ(a[0].arg_kind, (std::vector<int32_t>{1, 0}));
    // Arguments are kept as text whether the project gives a string or a number, so 4 becomes "4".
    EXPECT_EQ(a[0].arg_text, (std::vector<std::string>{"010000000", "4"}));
    EXPECT_TRUE(a[1].is_question && a[1].negate);
    EXPECT_EQ(a[1].who, -2);
    // An object's name resolves to its index, here 0, while "other" above gives -2.
    EXPECT_EQ(a[2].who, 0);
    EXPECT_EQ(a[3].arg_kind, (std::vector<int32_t>{2, 0, 0}));
    EXPECT_EQ(a[3].arg_text, (std::vector<std::string>{"Score", "10.5", "-0"}));
    EXPECT_EQ(a[4].arg_count, 0);
    EXPECT_FALSE(a[5].use_relative) << "the long form keeps its own defaults";
    GameData stored;
    WriteAndRead(g, project / "game", stored);
    // The target is a folder that does not exist yet, apart from the project written above,
    // because writing into a folder that already holds a project is refused.
    UnpackGame(project / "game", unpacked / "p");
    std::ifstream in(unpacked / "p/game.json");
    const json back = json::parse(in)["objects"][0]["events"]["step"];
    json want = actions;
    // The number 10.5 comes back in quotes, whereas whole numbers such as 4 and -3 return as
    // numbers. The text "-0" stays a string, since a whole number would lose its sign. The other
    // five actions are expected exactly as they were written.
    want[3] = json::parse(R"({"action_draw_text": ["Score", "10.5", "-0"]})");
    // This type of JSON value keeps the order of its fields and compares it too, so the fields
    // must be written back in the order used above.
    EXPECT_EQ(back, want);
    ExpectRoundTrip(g);
}

TEST(BuilderUnpack, RefusesAFolderThatHoldsAProject) {
    TempDir tmp;
    GameData g;
    LoadProject(FullProject, g);
    // An empty object is no complete project, but a file of this name is enough for the refusal,
    // so existing work is not overwritten.
    WriteText(tmp / "game.json", "{}");
    EXPECT_THROW(WriteProject(g, tmp.path.string()), BuildError);
}

// A small valid project that each fault case changes in one place.
json BaseProject() {
    // Refers to ball.png and scr.qxs, which the test has to write next to it. The sprite, script,
    // object and room are linked by name, so that removing or renaming one of them shows up as a
    // single fault.
    return json::parse(R"({
      "sprites": [{"name": "spr", "frames": ["ball.png"]}],
      "scripts": [{"name": "scr", "file": "scr.qxs"}],
      "objects": [{"name": "obj", "sprite": "spr", "events": {"create": [{"code": "x = 1;"}]}}],
      "rooms": [{"name": "rm", "instances": [{"object": "obj", "x": 1, "y": 2}]}]
    })");
}

TEST(BuilderErrors, BadProjectsNameFileAndFieldAndLeaveNoOutput) {
    struct Case {
        const char *what;
        const char *patch;                        // merged into the base project
        std::map<std::string, std::string> files; // written into the project (replacing the base's)
        // Only the start of the message. Some messages go on with text from the JSON parser or
        // with a limit that the case does not fix.
        std::string expected;
    };
    // A merge patch replaces whole lists and removes a field given as null, so "rooms": null
    // leaves a project without rooms, and a patch of 2 replaces the entire document. Cases that
    // need broken or repeated JSON cannot be written as a patch and bring their own game.json. The
    // GIF gives its length explicitly because its bytes contain zeros, which would end a plain
    // literal early.
    const std::vector<Case> cases = {
        {"missing file",
         R"({"sprites": [{"name": "spr", "frames": ["nope.png"]}]})",
         {},
         "game.json: sprites[spr].frames[0]: cannot read the file \"nope.png\""},
        {"unknown reference",
         R"({"objects": [{"name": "obj", "sprite": "spr_x"}]})",
         {},
         "game.json: objects[obj].sprite: unknown sprite \"spr_x\""},
        {"unknown instance object",
         R"({"rooms": [{"name": "rm", "instances": [{"object": "ghost"}]}]})",
         {},
         "game.json: rooms[rm].instances[0].object: unknown object \"ghost\""},
        {"unknown collision object",
         R"({"objects": [{"name": "obj", "events": {"collision:ghost": []}}]})",
         {},
         "game.json: objects[obj].events.collision:ghost: unknown object \"ghost\""},
        {"unknown event",
         R"({"objects": [{"name": "obj", "events": {"stepp": []}}]})",
         {},
         "game.json: objects[obj].events.stepp: unknown event \"stepp\""},
        {"same event twice",
         R"({"objects": [{"name": "obj", "events": {"keyboard:37": [], "keyboard:left": []}}]})",
         {},
         "game.json: objects[obj].events.keyboard:left: the same event as \"keyboard:37\""},
        {"not an object", "2", {}, "game.json: (top level): expected an object, found a number"},
        {"bad JSON",
         nullptr,
         {{"game.json", "{\n  \"rooms\": [,]\n}"}},
         "game.json: line 2, column 13: bad JSON: "},
        {"text outside Windows-1252",
         R"({"rooms": [{"name": "rm", "caption": "\u4e2d"}]})",
         {},
         "game.json: rooms[rm].caption: the character U+4E2D cannot be stored in Windows-1252 (line 1)"},
        {"code file outside Windows-1252",
         nullptr,
         {{"scr.qxs", "x = 1;\ny = \"\xe2\x9c\x93\";"}},
         "scr.qxs: scripts[scr].file: the character U+2713 cannot be stored in Windows-1252 (line 2)"},
        {"bad image",
         nullptr,
         {{"ball.png", "not a picture"}},
         "ball.png: sprites[spr].frames[0]: not a PNG, BMP, JPEG or GIF picture"},
        {"field given twice",
         nullptr,
         {{"game.json", R"({"rooms": [{"name": "rm", "width": 5, "width": 6}]})"}},
         "game.json: width: the field is given twice in one object"},
        {"wrong type",
         R"({"rooms": [{"name": "rm", "width": "wide"}]})",
         {},
         "game.json: rooms[rm].width: expected a whole number, found a string"},
        {"misspelt field",
         R"({"rooms": [{"name": "rm", "widht": 5}]})",
         {},
         "game.json: rooms[rm].widht: unknown field"},
        // A misspelt list leaves its part out; the misspelling is named, not what is then missing.
        {"misspelt top-level field that leaves no room",
         R"({"rooms": null, "room": [{"name": "rm"}]})",
         {},
         "game.json: room: unknown field"},
        {"misspelt top-level field that leaves a reference unresolved",
         R"({"objects": null, "object": [{"name": "obj"}]})",
         {},
         "game.json: object: unknown field"},
        {"name used twice",
         R"({"rooms": [{"name": "rm"}, {"name": "rm"}]})",
         {},
         "game.json: rooms[1].name: the name \"rm\" is used twice"},
        {"file named READY",
         R"({"container": {"files": [{"name": "READY", "file": "scr.qxs"}]}})",
         {},
         "game.json: container.files[0].name: \"READY\" ends the list of files and cannot name one"},
        {"file name with a folder",
         R"({"container": {"files": [{"name": "data/x", "file": "scr.qxs"}]}})",
         {},
         "game.json: container.files[0].name: \"data/x\" is not a plain file name"},
        {"no room",
         R"({"rooms": null})",
         {},
         "game.json: room_order: a game needs at least one room to start in"},
        {"font too large to render",
         R"({"fonts": [{"name": "fnt", "font": "Liberation Sans", "size": 100000}]})",
         {},
         "game.json: fonts[fnt].size: must be 1 ... 500"},
        {"instance id beyond the ids the game can count up from",
         R"({"rooms": [{"name": "rm", "instances": [{"object": "obj", "id": 2147483647}]}]})",
         {},
         "game.json: rooms[rm].instances[0].id: must be at most 1000000000"},
        {"GIF whose canvas is too large",
         nullptr,
         {{"ball.png", std::string("GIF89a\x20\x4e\x20\x4e\x80\0\0\0\0\0\xff\xff\xff"
                                   "\x2c\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0\x3b",
                                   35)}},
         "ball.png: sprites[spr].frames[0]: not a PNG, BMP, JPEG or GIF picture, or larger than"},
        {"too many arguments",
         R"({"objects": [{"name": "obj", "events": {"draw": [{"function": "f", "args": [1,2,3,4,5,6,7,8,9]}]}}]})",
         {},
         "game.json: objects[obj].events.draw[0].args: an action holds at most 8 arguments"},
        {"short action with a wrong count",
         R"({"objects": [{"name": "obj", "events": {"step": [{"action_move_to": [1]}]}}]})",
         {},
         "game.json: objects[obj].events.step[0].action_move_to: takes 2 arguments, given 1"},
        {"short action without a relative box",
         R"({"objects": [{"name": "obj", "events": {"step": [{"action_kill_object": [], "relative": true}]}}]})",
         {},
         "game.json: objects[obj].events.step[0].relative: action_kill_object has no relative box"},
        {"short action that is no question",
         R"({"objects": [{"name": "obj", "events": {"step": [{"action_set_score": [1], "not": true}]}}]})",
         {},
         "game.json: objects[obj].events.step[0].not: action_set_score is not a question"},
        {"short action beside another field",
         R"({"objects": [{"name": "obj", "events": {"step": [{"action_set_score": [1], "kind": "normal"}]}}]})",
         {},
         "game.json: objects[obj].events.step[0].action_set_score: unknown field"},
    };
    // Read once and written into each case's project, since a real picture is needed for the base
    // project to load up to the fault being tested.
    std::vector<uint8_t> ball;
    {
        std::ifstream in(FullProject + "/ball.png", std::ios::binary);
        ball.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir project, out;
        json j = BaseProject();
        if (c.patch) j.merge_patch(json::parse(c.patch));
        WriteText(project / "game.json", j.dump(2));
        WriteText(project / "ball.png", std::string(ball.begin(), ball.end()));
        WriteText(project / "scr.qxs", "return 0;");
        // Written last, so a case's own game.json, ball.png or scr.qxs replaces the one just
        // written.
        for (const auto &[name, text] : c.files)
            WriteText(project / name, text);
        try {
            BuildGame(project.path.string(), out / "game", QX_QXRUN);
            // Reached only when the build succeeds. It records a failure without throwing, so the
            // check of the output folder below still runs.
            ADD_FAILURE() << "built without an error";
        } catch (const BuildError &e) {
            // Compares just as many characters as are expected. A shorter message gives a shorter
            // string and fails.
            EXPECT_EQ(std::string(e.what()).substr(0, c.expected.size()), c.expected);
        }
        // The output has a folder of its own, apart from the project, so even a partly written or
        // temporary file would be noticed here.
        EXPECT_TRUE(fs::is_empty(out.path)) << "something was left in the output folder";
    }
}

TEST(BuilderErrors, PlayerMustFitBeforeTheGameData) {
    TempDir tmp;
    WriteText(tmp / "hello.qxs", "x = 1;");
    // One byte more than the space before the game data, the smallest size that must be refused.
    WriteText(tmp / "big_player", std::string(GameDataOffset + 1, 'P'));
    try {
        BuildGame(tmp / "hello.qxs", tmp / "game", tmp / "big_player");
        ADD_FAILURE() << "built without an error";
    } catch (const BuildError &e) {
        EXPECT_EQ(e.message, "the player is larger than 1,600,000 bytes");
    }
    EXPECT_FALSE(fs::exists(tmp / "game"));
    // A player of exactly the padded size still leaves the game data where the player looks for it.
    WriteText(tmp / "full_player", std::string(GameDataOffset, 'P'));
    // The limit itself is allowed: with exactly GameDataOffset bytes no padding is left, and the
    // data begin right after the player. Reading the game back proves that they are found there.
    BuildGame(tmp / "hello.qxs", tmp / "game", tmp / "full_player");
    GameData g;
    ReadGameFile(tmp / "game", g);
    EXPECT_EQ(g.objects.Count(), 1);
}

TEST(BuilderCodeFile, LoneCodeFileIsAGameOfOneRoomAndOneObject) {
    TempDir tmp;
    // The code as it should be stored. The file below ends its first line in LF and its second in
    // CR LF, so the first gains a CR and the second must not get another.
    const std::string code = "x = 1;\r\nshow_debug_message(\"hi\");\r\n";
    // A byte order mark is not part of the code; lines end in CR LF as game code's line numbers count them.
    WriteText(tmp / "hello.qxs", "\xEF\xBB\xBFx = 1;\nshow_debug_message(\"hi\");\r\n");
    GameData g;
    LoadProject(tmp / "hello.qxs", g);
    // These counts are asserted because the checks below dereference the only object and the only
    // room.
    ASSERT_EQ(g.objects.Count(), 1);
    ASSERT_EQ(g.rooms.Count(), 1);
    EXPECT_EQ(g.rooms.Name(0), "room0");
    // The window is named after the file; code that sets room_caption names it otherwise.
    EXPECT_EQ(g.rooms.Get(0)->caption, "hello");
    const CEvent *create = g.objects.Get(0)->GetEvent(0, 0);
    ASSERT_NE(create, nullptr);
    ASSERT_EQ(create->actions.size(), 1u);
    EXPECT_EQ(create->actions[0].kind, 7);
    EXPECT_EQ(create->actions[0].exec_type, 2);
    // Compares the whole text, so a byte order mark left in front would fail here as well.
    EXPECT_EQ(create->actions[0].code, code);
    const std::vector<RRoomInstance> &inst = g.rooms.Get(0)->instances;
    ASSERT_EQ(inst.size(), 1u);
    // Without this single instance the object would never be created in the room and its code
    // would not run.
    EXPECT_EQ(inst[0].object, 0);
    EXPECT_EQ(inst[0].x, 0);
    EXPECT_EQ(inst[0].y, 0);
    EXPECT_EQ(g.room_order, std::vector<int32_t>{0});
}

// Returns the raw status of std::system, which the tests compare only with zero.
int Shell(const std::string &command) {
    return std::system(command.c_str());
}

TEST(BuilderCommand, BuildsAnExecutableGameAndReportsFaults) {
    TempDir tmp;
    WriteText(tmp / "hello.qxs", "x = 1;");
    const std::string qxbuild = QX_QXBUILD;
    // The / operator works on the whole literal first, so "hello --player " turns into the output
    // path followed by the option, and the player's path is added after it. The commands below
    // place their options and redirections in the same way.
    ASSERT_EQ(Shell(qxbuild + " " + tmp / "hello.qxs" + " -o " + tmp / "hello --player " + QX_QXRUN), 0);
    struct stat st {};
    ASSERT_EQ(stat((tmp / "hello").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions. The result must be executable,
    // because the game is started as a program.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    GameData g;
    ReadGameFile(tmp / "hello", g);
    EXPECT_EQ(g.objects.Count(), 1);
    // The player beside qxbuild is the default.
    ASSERT_EQ(Shell(qxbuild + " " + tmp / "hello.qxs" + " -o " + tmp / "hello2"), 0);
    // Both builds use the same code, so equal sizes show that the same player was found without
    // the option.
    EXPECT_EQ(fs::file_size(tmp / "hello2"), fs::file_size(tmp / "hello"));

    ASSERT_EQ(Shell(qxbuild + " --unpack " + tmp / "hello " + tmp / "unpacked"), 0);
    EXPECT_TRUE(fs::exists(tmp / "unpacked/game.json"));

    WriteText(tmp / "bad/game.json", "{\"rooms\": [{\"name\": \"rm\", \"speed\": true}]}");
    // The error output goes to a file outside the project, so the message can be read back after
    // the command has ended.
    const int status = Shell(qxbuild + " " + tmp / "bad" + " -o " + tmp / "out 2> " + tmp / "err.txt");
    EXPECT_NE(status, 0);
    EXPECT_FALSE(fs::exists(tmp / "out"));
    std::ifstream err(tmp / "err.txt");
    std::string message((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    // The complete text is compared: one line with the file, the field and the fault, and nothing
    // before or after it.
    EXPECT_EQ(message, "game.json: rooms[rm].speed: expected a whole number, found a boolean\n");
}

// Reads in binary mode, so a game file keeps its zero bytes and line ends, and the size of the
// string is the size of the file.
std::string ReadFileText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// qxbuild --web from a built game file: a portable one gives the page of the plain one (its runtime
// pack stays behind), and a file that is not a game, or a damaged one, gets the builder's error and
// no page.
TEST(BuilderCommand, WebPageOfAGameFilePlainOrPortable) {
    TempDir tmp;
    const std::string qxbuild = QX_QXBUILD;
    // A web player is three files as far as the builder is concerned.
    WriteText(tmp / "player/index.html", "<title>@TITLE@</title>");
    // The content of the script files is never run here. Only the title mark in the page above
    // matters, because the builder fills it in.
    WriteText(tmp / "player/qxrun.js", "js");
    WriteText(tmp / "player/qxrun.wasm", "wasm");
    // An assignment in front of a command sets the variable for that command alone, so the other
    // qxbuild runs in this test do not see it.
    const std::string web = "QX_WEB_PLAYER=" + tmp / "player " + qxbuild + " --web ";
    WriteText(tmp / "game/game.json", R"({"rooms": [{"name": "rm", "caption": "Caught"}]})");
    ASSERT_EQ(Shell(qxbuild + " " + tmp / "game -o " + tmp / "plain --player " + QX_QXRUN), 0);
    // The portable game is made from the finished game file and not from the project, so both
    // files carry the same game data.
    ASSERT_EQ(Shell(qxbuild + " " + tmp / "plain -o " + tmp / "portable --portable --player " + QX_QXRUN +
                    " > /dev/null"),
              0);
    // Makes sure that the portable file really contains a large pack. If both files were alike,
    // the equal pages below would prove nothing.
    ASSERT_GT(fs::file_size(tmp / "portable"), fs::file_size(tmp / "plain") + 100000);
    ASSERT_EQ(Shell(web + tmp / "plain " + tmp / "plain-page"), 0);
    ASSERT_EQ(Shell(web + tmp / "portable " + tmp / "portable-page"), 0);
    const std::string data = ReadFileText(tmp / "plain-page/game.qxg");
    EXPECT_EQ(data.size(), fs::file_size(tmp / "plain"));
    const std::string from_portable = ReadFileText(tmp / "portable-page/game.qxg");
    EXPECT_EQ(from_portable.size(), data.size());
    // The sizes are compared first because they make a readable failure, and EXPECT_TRUE keeps the
    // binary content out of the message.
    EXPECT_TRUE(from_portable == data);
    // The caption of the game's room replaces the title mark, also when the game comes out of a
    // portable file.
    EXPECT_EQ(ReadFileText(tmp / "portable-page/index.html"), "<title>Caught</title>");
    GameData g;
    // The data beside the page are a complete game file in the ordinary layout, so the normal
    // reader must accept them.
    ReadGameFile(tmp / "portable-page/game.qxg", g);
    EXPECT_EQ(g.rooms.Count(), 1);

    // Not a game: text, and a game file whose data were cut short.
    WriteText(tmp / "notes.txt", std::string(GameDataOffset + 100, 'x'));
    const std::string plain = ReadFileText(tmp / "plain");
    // Keeps everything before the game data and half of what follows. With 1000 bytes of data, 500
    // remain, so the start still looks like a game and the fault only shows while reading. The
    // text file is likewise longer than GameDataOffset, so its length alone does not give it away.
    WriteText(tmp / "cut", plain.substr(0, GameDataOffset + (plain.size() - GameDataOffset) / 2));
    for (const char *bad : {"notes.txt", "cut"}) {
        SCOPED_TRACE(bad);
        EXPECT_NE(Shell(web + tmp / bad + " " + tmp / "bad-page 2> " + tmp / "err.txt"), 0);
        // Both bad inputs use the same page folder, so data left there by the first would also be
        // noticed in the second round.
        EXPECT_FALSE(fs::exists(tmp / "bad-page/game.qxg"));
        const std::string message = ReadFileText(tmp / "err.txt");
        // Only the file's name is required in the message, since the two inputs may fail for
        // different reasons with different words.
        EXPECT_NE(message.find(bad), std::string::npos) << message;
    }
}

} // namespace
} // namespace qx
