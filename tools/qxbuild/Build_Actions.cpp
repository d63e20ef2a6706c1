// The table of action functions for the short form of actions.
#include "Build_Actions.h"

#include <unordered_map>

namespace qx {

namespace {

// Answers what is known about an action function from its name: the kinds of its arguments and
// three yes-or-no properties. All of it lives in one constant array. FindActionDefinition builds
// an index over that array on its first call and hands out pointers into it, and ArgKinds turns a
// found row's letters into numbers. A new action therefore needs only a new row here. The short
// constants keep the rows narrow, with _ standing for false; as the three flags are all plain true
// or false, swapping two of them in a row still compiles.
constexpr bool Q = true, R = true, A = true, _ = false;

// name, argument kinds, question, relative, applies to.
const ActionDefinition Definitions[] = {
    // Motion
    {"action_set_sprite", "ee", _, _, A},
    {"action_move", "se", _, R, A},
    {"action_set_motion", "ee", _, R, A},
    {"action_set_hspeed", "e", _, R, A},
    {"action_set_vspeed", "e", _, R, A},
    {"action_set_gravity", "ee", _, R, A},
    {"action_set_friction", "e", _, R, A},
    {"action_move_point", "eee", _, R, A},
    {"action_move_to", "ee", _, R, A},
    {"action_move_start", "", _, _, A},
    {"action_move_random", "ee", _, _, A},
    {"action_snap", "ee", _, _, A},
    {"action_wrap", "e", _, _, A},
    {"action_reverse_xdir", "", _, _, A},
    {"action_reverse_ydir", "", _, _, A},
    {"action_move_contact", "eee", _, _, A},
    {"action_bounce", "ee", _, _, A},
    {"action_path", "eeee", _, _, A},
    {"action_path_end", "", _, _, A},
    {"action_path_position", "e", _, R, A},
    {"action_path_speed", "e", _, R, A},
    {"action_linear_step", "eeee", _, R, A},
    {"action_potential_step", "eeee", _, R, A},
    // Instances
    {"action_create_object", "eee", _, R, A},
    {"action_create_object_motion", "eeeee", _, R, A},
    {"action_create_object_random", "eeeeee", _, R, A},
    {"action_change_object", "ee", _, _, A},
    {"action_kill_object", "", _, _, A},
    {"action_kill_position", "ee", _, R, A},
    {"action_sprite_set", "eee", _, _, A},
    {"action_sprite_transform", "eeee", _, _, A},
    {"action_sprite_color", "ee", _, _, A},
    {"action_set_alarm", "ee", _, R, A},
    {"action_set_timeline", "ee", _, _, A},
    {"action_set_timeline_position", "e", _, R, A},
    {"action_inherited", "", _, _, _},
    {"action_execute_script", "eeeeee", _, _, A},
    // Rooms and game
    {"action_another_room", "ee", _, _, _},
    {"action_current_room", "e", _, _, _},
    {"action_previous_room", "e", _, _, _},
    {"action_next_room", "e", _, _, _},
    {"action_if_previous_room", "", Q, _, _},
    {"action_if_next_room", "", Q, _, _},
    {"action_end_game", "", _, _, _},
    {"action_restart_game", "", _, _, _},
    {"action_save_game", "s", _, _, _},
    {"action_load_game", "s", _, _, _},
    {"action_sleep", "ee", _, _, _},
    // Questions
    {"action_if_empty", "eee", Q, R, A},
    {"action_if_collision", "eee", Q, R, A},
    {"action_if_object", "eee", Q, R, A},
    {"action_if_number", "eee", Q, _, _},
    {"action_if", "e", Q, _, A},
    {"action_if_variable", "eee", Q, _, A},
    {"action_if_dice", "e", Q, _, _},
    {"action_if_question", "b", Q, _, _},
    {"action_if_mouse", "e", Q, _, _},
    {"action_if_aligned", "ee", Q, _, A},
    {"action_if_sound", "e", Q, _, _},
    // Score, lives and health
    {"action_set_score", "e", _, R, _},
    {"action_if_score", "ee", Q, _, _},
    {"action_draw_score", "eeb", _, R, A},
    {"action_set_life", "e", _, R, _},
    {"action_if_life", "ee", Q, _, _},
    {"action_draw_life", "eeb", _, R, A},
    {"action_draw_life_images", "eee", _, R, A},
    {"action_set_health", "e", _, R, _},
    {"action_if_health", "ee", Q, _, _},
    {"action_draw_health", "eeeeee", _, R, A},
    {"action_set_caption", "ebebeb", _, _, _},
    {"action_highscore_show", "eeeef", _, _, _},
    {"action_highscore_clear", "", _, _, _},
    // Messages, resources and other
    {"action_message", "b", _, _, _},
    {"action_show_info", "", _, _, _},
    {"action_show_video", "see", _, _, _},
    {"action_webpage", "s", _, _, _},
    {"action_set_cursor", "ee", _, _, _},
    {"action_replace_sprite", "ese", _, _, _},
    {"action_replace_sound", "es", _, _, _},
    {"action_replace_background", "es", _, _, _},
    {"action_sound", "ee", _, _, _},
    {"action_end_sound", "e", _, _, _},
    {"action_cd_play", "ee", _, _, _},
    {"action_cd_stop", "", _, _, _},
    {"action_cd_pause", "", _, _, _},
    {"action_cd_resume", "", _, _, _},
    {"action_cd_present", "", Q, _, _},
    {"action_cd_playing", "", Q, _, _},
    {"action_fullscreen", "e", _, _, _},
    {"action_snapshot", "s", _, _, _},
    {"action_effect", "eeeeee", _, R, A},
    // Drawing
    {"action_draw_sprite", "eeee", _, R, A},
    {"action_draw_background", "eeee", _, R, A},
    {"action_draw_text", "bee", _, R, A},
    {"action_draw_text_transformed", "beeeee", _, R, A},
    {"action_draw_variable", "eee", _, R, A},
    {"action_draw_rectangle", "eeeee", _, R, A},
    {"action_draw_ellipse", "eeeee", _, R, A},
    {"action_draw_gradient_hor", "eeeeee", _, R, A},
    {"action_draw_gradient_vert", "eeeeee", _, R, A},
    {"action_draw_ellipse_gradient", "eeeeee", _, R, A},
    {"action_draw_line", "eeee", _, R, A},
    {"action_draw_arrow", "eeeee", _, R, A},
    {"action_color", "e", _, _, _},
    {"action_font", "ee", _, _, _},
    // Particles
    {"action_partsyst_create", "e", _, _, _},
    {"action_partsyst_destroy", "", _, _, _},
    {"action_partsyst_clear", "", _, _, _},
    {"action_parttype_create", "eeeeee", _, _, _},
    {"action_parttype_create_old", "eeeeee", _, _, _},
    {"action_parttype_color", "eeeeee", _, _, _},
    {"action_parttype_life", "eee", _, _, _},
    {"action_parttype_speed", "eeeeee", _, _, _},
    {"action_parttype_gravity", "eee", _, _, _},
    {"action_parttype_secondary", "eeeee", _, _, _},
    {"action_partemit_create", "eeeeee", _, _, _},
    {"action_partemit_destroy", "e", _, _, _},
    {"action_partemit_burst", "eee", _, _, _},
    {"action_partemit_stream", "eee", _, _, _},
    // Kept so that old games load; they do nothing.
    {"action_path_old", "eee", _, _, A},
    {"action_draw_font", "e", _, _, _},
    {"action_draw_font_old", "beeeee", _, _, _},
    {"action_fill_color", "e", _, _, _},
    {"action_line_color", "e", _, _, _},
    {"action_highscore", "", _, _, _},
};

} // namespace

// Gives one number per letter of kinds, in argument order, so the size of the vector is the number
// of arguments. "ebebeb" becomes 0, 2, 0, 2, 0, 2 and "eeeef" becomes 0, 0, 0, 0, 15. An action
// without arguments has "" and gives an empty vector. The vector is built anew on each call.
std::vector<int32_t> ActionDefinition::ArgKinds() const {
    std::vector<int32_t> k;
    // Runs to the terminating zero, so kinds may be empty but not null. A letter other than s, b
    // and f counts as 0, just as e does, so a mistyped letter in the table raises no error.
    for (const char *c = kinds; *c; ++c)
        k.push_back(*c == 's' ? 1 : *c == 'b' ? 2 : *c == 'f' ? 15 : 0);
    return k;
}

// The name must match exactly, case included. An unknown name gives null, which a caller has to
// test for before using the result. A found pointer leads into the constant array, so it stays
// valid for the whole run and must not be deleted.
const ActionDefinition *FindActionDefinition(const std::string &name) {
    // Filled once, on the first call, and only read afterwards. The language makes other threads
    // wait while that first call fills it, and as the map is const, later lookups need no lock.
    static const std::unordered_map<std::string, const ActionDefinition *> table = [] {
        std::unordered_map<std::string, const ActionDefinition *> t;
        // d has to be a reference: the address stored below must be that of the array element,
        // while a copy would be gone after its round of the loop.
        for (const ActionDefinition &d : Definitions)
            t.emplace(d.name, &d);
        // emplace keeps an entry that is already there, so if two rows shared a name, the earlier
        // one would win and the later one would be ignored without an error.
        return t;
    }();
    // find leaves the map as it is for an unknown name, where operator[] would have to insert an
    // entry and so does not compile on a const map.
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}

} // namespace qx
