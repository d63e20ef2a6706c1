// A small game in memory that holds every kind of record with values other than the defaults.
#pragma once
#include "Build_Format.h"
#include "runner/Runner_Data.h"

namespace qx::test {

// Fills a GameData in memory with at least one record for each of its resource lists, so a test
// can work on a full game without reading a file. MakeRichGame does the filling; it takes bitmaps
// from Picture and code actions from CodeAction. Records are built one by one and moved into their
// lists, and later ones refer to earlier ones by index, so the order of the Add calls fixes what
// those numbers mean.
inline CBitmap32 Picture(int w, int h, uint8_t seed) {
    CBitmap32 b(w, h);
    // The cast wraps at 256: with seed 1 the values run 1, 14, 27, and at i = 20 the sum 261 is
    // stored as 5. Two seeds that differ, as here, give pictures that differ at every index.
    for (size_t i = 0; i < b.pixels.size(); ++i)
        b.pixels[i] = uint8_t(seed + i * 13);
    return b;
}

// A code action as the builder makes one.
inline CAction CodeAction(const std::string &code) { return DefaultAction(ActionKindCode, false, code); }

inline void MakeRichGame(GameData &g) {
    // Starts from a fresh GameData, so nothing the caller had in g survives and the indexes below
    // count from 0.
    g = GameData();
    g.remove_extracted = true;
    g.overwrite_files = true;
    g.extract_folder = 1;
    g.extension_bytes = {1, 2, 3};
    g.files.push_back({"readme.txt", {'h', 'i'}});
    g.files.push_back({"ready", {'x'}}); // only the exact "READY" ends the list
    g.DebugEnabled = false;
    g.GameId = 424242;
    // Gives 1, 4, 7 and so on up to 46, sixteen different bytes, so a changed order would show.
    for (int i = 0; i < 16; ++i)
        g.GameGuid[size_t(i)] = uint8_t(i * 3 + 1);
    GameSettingsBlock &s = g.settings;
    s.FullScreen = true;
    s.Scale = -1;
    s.WindowColor = 0x123456;
    s.Resolution = 3;
    s.Priority = 1;
    s.LetEscEndGame = false;
    s.BackBarImage = std::make_unique<CBitmap32>(Picture(8, 4, 1));
    s.FrontBarImage = std::make_unique<CBitmap32>(Picture(8, 4, 2));
    s.LoadingImage = std::make_unique<CBitmap32>(Picture(40, 30, 3));
    s.LoadingImageAlpha = 200;
    s.WriteErrors = true;
    s.TreatUninitializedAsZero = true;
    s.Constants = {{"SIZE", "32"}, {"NAME", "'hero'"}};

    auto snd = std::make_unique<CSound>();
    snd->kind = 1;
    snd->file_type = ".wav";
    snd->file_name = "boom.wav";
    snd->has_data = true;
    // Holds a zero byte in the middle, so the length must come from the container's 7 elements and
    // not from a terminator.
    snd->data = {'R', 'I', 'F', 'F', 0, 1, 2};
    snd->effects = 5;
    snd->volume = 0.75;
    snd->pan = -0.5;
    snd->preload = false;
    g.sounds.Add("snd_boom", std::move(snd));
    g.sounds.Add("", nullptr); // an absent slot keeps its number

    auto spr = std::make_unique<CSprite>();
    spr->width = 4;
    spr->height = 3;
    spr->bbox_left = 1;
    spr->bbox_right = 3;
    spr->bbox_bottom = 2;
    spr->bbox_top = 0;
    spr->transparent = true;
    spr->precise = true;
    spr->bbox_mode = 2;
    spr->xoffset = 2;
    spr->yoffset = 1;
    // Both frames have the 4 by 3 size set above; keep them in step when changing either.
    spr->images = {Picture(4, 3, 10), Picture(4, 3, 20)};
    g.sprites.Add("spr_ball", std::move(spr));

    auto bg = std::make_unique<CBackground>();
    bg->width = 320;
    bg->height = 240;
    bg->has_image = true;
    bg->image = Picture(320, 240, 5);
    g.backgrounds.Add("bg_sky", std::move(bg));

    auto path = std::make_unique<CPath>();
    path->kind = 1;
    path->closed = false;
    path->precision = 6;
    path->points = {{0, 0, 100}, {50.5, 20, 50}, {100, 100, 200}};
    g.paths.Add("path_loop", std::move(path));

    auto scr = std::make_unique<CScript>();
    // The \xe9 bytes are single bytes that do not form valid UTF-8, so this text must pass through
    // as raw bytes.
    scr->text = "return argument0 * 2;\r\n// \xe9t\xe9";
    g.scripts.Add("scr_double", std::move(scr));

    auto font = std::make_unique<CFont>();
    font->name = "Liberation Sans";
    font->size = 10;
    font->bold = true;
    font->first = 32;
    font->last = 127;
    font->glyphs['A'] = RGlyph{1, 2, 3, 4, 5, 6};
    font->texture_width = 4;
    font->texture_height = 2;
    // One byte per texel: 4 by 2 needs exactly these 8 values.
    font->texture = {0, 64, 128, 255, 1, 2, 3, 4};
    g.fonts.Add("fnt_main", std::move(font));

    auto tl = std::make_unique<CTimeLine>();
    tl->moments.push_back({0, {}});
    tl->moments.push_back({30, {}});
    // The 1 is the position in the vector, not the moment's time of 30, so both moments must be
    // pushed first.
    tl->moments[1].event.actions.push_back(CodeAction("x += 1;"));
    g.timelines.Add("tl_intro", std::move(tl));

    auto obj = std::make_unique<CObject>();
    obj->sprite_index = 0;
    obj->solid = true;
    obj->visible = false;
    obj->depth = -10;
    obj->persistent = true;
    obj->mask_index = 0;
    obj->SetEvent(0, 0).actions.push_back(CodeAction("speed = 4;"));
    obj->SetEvent(2, 3).actions.push_back(CodeAction("alarm[3] = 10;"));
    CAction question;
    question.library = 1;
    question.action = 401;
    question.is_question = true;
    question.use_apply_to = true;
    question.use_relative = true;
    question.exec_type = 1;
    question.function_name = "action_if_variable";
    question.arg_count = 3;
    question.arg_kind = {1, 0, 4};
    question.arg_text = {"x", "5", "1"};
    question.who = -2;
    question.relative = true;
    question.negate = true;
    // push_back copies the action, so every field has to be set before this line.
    obj->SetEvent(3, 1).actions.push_back(question);
    obj->SetEvent(10, 65).actions.push_back(CodeAction("y -= 1;"));
    g.objects.Add("obj_ball", std::move(obj));
    auto child = std::make_unique<CObject>();
    child->parent_index = 0;
    g.objects.Add("obj_child", std::move(child));

    auto room = std::make_unique<CRoom>();
    room->caption = "Level 1";
    room->width = 640;
    room->height = 480;
    room->speed = 60;
    room->persistent = true;
    room->background_color = 0x00FF00;
    room->draw_background_color = false;
    room->creation_code = "global.level = 1;";
    room->backgrounds[0].visible = true;
    room->backgrounds[0].background = 0;
    room->backgrounds[0].stretch = true;
    // The room is 640 by 480 and bg_sky is 320 by 240, so 640 / 320 and 480 / 240 both give 2. A
    // change to either size changes these scales too.
    room->backgrounds[0].xscale = 2; // what reading derives from the stretch flag
    room->backgrounds[0].yscale = 2;
    room->backgrounds[1].foreground = true;
    room->backgrounds[1].x = 10;
    room->backgrounds[1].hspeed = -2;
    room->backgrounds[1].htiled = false;
    room->views_enabled = true;
    room->views[0].visible = true;
    room->views[0].view_w = 320;
    room->views[0].port_x = 5;
    room->views[0].follow = 0;
    room->views[0].hspeed = 4;
    room->instances.push_back({16, 32, 0, 100001, "image_speed = 0;"});
    room->instances.push_back({48, 32, 1, 100002, ""});
    room->tiles.push_back(RTile{8, 8, 0, 0, 0, 16, 16, 1000, 10000001});
    g.rooms.Add("rm_first", std::move(room));
    // Both counters equal the highest id used in the room above, 100002 and 10000001; raise them
    // when adding an instance or tile with a higher id.
    g.LastInstanceId = 100002;
    g.LastTileId = 10000001;

    g.game_info.background_color = 0xFFFFE0;
    g.game_info.caption = "About";
    g.game_info.left = 10;
    g.game_info.pause_game = false;
    g.game_info.text = "{\\rtf1 Hello}";
    // The second entry is empty but still counts, so the list has length 2.
    g.library_init_code = {"global.lib = 1;", ""};
    g.room_order = {0};
}

} // namespace qx::test
