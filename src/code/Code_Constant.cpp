// The constant table (built-in constants in their fixed order, then the game's) and the
// DefineConstants start-up phase.
#include "code/Code_Constant.h"

#include "code/Code_Error.h"
#include "code/Code_Exec.h"
#include "platform/Platform_Dialog.h"
#include "runner/Runner_Data.h"
#include "runner/Runner_Form.h"
#include "world/Instance_Class.h"

#include <unordered_map>
#include <vector>

namespace qx {

namespace {

// Entries in order of definition, with an index by name. Built-in constants occupy the front of
// items, positions 0 to builtin_count - 1, and the game's constants follow them. The index stores
// positions rather than pointers, so it stays valid when items grows and reallocates.
struct ConstantTable {
    std::vector<std::pair<std::string, RValue>> items;
    std::unordered_map<std::string, size_t> first; // the first entry of a name wins
    size_t builtin_count = 0;
};

void AddBuiltinConstants(ConstantTable &t);

// Builds the table on the first call and hands out the same object afterwards, so it is ready
// however early a caller needs it. The built-in count is taken once, right after the built-in
// entries go in and before the table can be reached from outside, which is what keeps game
// constants out of that count.
ConstantTable &Table() {
    static ConstantTable table = [] {
        ConstantTable t;
        AddBuiltinConstants(t);
        t.builtin_count = t.items.size();
        return t;
    }();
    return table;
}

// Appends to items in every case, but emplace leaves an existing index entry alone, so a repeated
// name adds a row without changing what a lookup returns.
void Put(ConstantTable &t, const std::string &name, double value) {
    t.items.emplace_back(name, RValue(value));
    t.first.emplace(name, t.items.size() - 1);
}

// The order of the Put calls is the order in which BuiltinConstants later returns the entries, so
// moving a block changes that listing.
void AddBuiltinConstants(ConstantTable &t) {
    struct C {
        const char *name;
        double value;
    };
    // Colours hold red in the lowest byte and blue in the third: c_red is 255, c_lime is 255 * 256
    // = 65280 and c_blue is 255 * 65536 = 16711680. The instance keywords from self to local are
    // negative, so they cannot equal a resource index, which FindResource accepts only from 0 up.
    static const C table[] = {
        {"self", -1},
        {"other", -2},
        {"all", -3},
        {"noone", -4},
        {"global", -5},
        {"local", -7},
        {"true", 1},
        {"false", 0},
        {"pi", 3.141592653589793},
        {"pr_pointlist", 1},
        {"pr_linelist", 2},
        {"pr_linestrip", 3},
        {"pr_trianglelist", 4},
        {"pr_trianglestrip", 5},
        {"pr_trianglefan", 6},
        {"c_aqua", 16776960},
        {"c_black", 0},
        {"c_blue", 16711680},
        {"c_dkgray", 4210752},
        {"c_fuchsia", 16711935},
        {"c_gray", 8421504},
        {"c_green", 32768},
        {"c_lime", 65280},
        {"c_ltgray", 12632256},
        {"c_maroon", 128},
        {"c_navy", 8388608},
        {"c_olive", 32896},
        {"c_purple", 8388736},
        {"c_red", 255},
        {"c_silver", 12632256},
        {"c_teal", 8421376},
        {"c_white", 16777215},
        {"c_yellow", 65535},
        {"bm_normal", 0},
        {"bm_add", 1},
        {"bm_max", 2},
        {"bm_subtract", 3},
        {"bm_zero", 1},
        {"bm_one", 2},
        {"bm_src_color", 3},
        {"bm_inv_src_color", 4},
        {"bm_src_alpha", 5},
        {"bm_inv_src_alpha", 6},
        {"bm_dest_alpha", 7},
        {"bm_inv_dest_alpha", 8},
        {"bm_dest_color", 9},
        {"bm_inv_dest_color", 10},
        {"bm_src_alpha_sat", 11},
        {"se_none", 0},
        {"se_chorus", 1},
        {"se_echo", 2},
        {"se_flanger", 4},
        {"se_gargle", 8},
        {"se_reverb", 16},
        {"se_compressor", 32},
        {"se_equalizer", 64},
        {"fa_left", 0},
        {"fa_center", 1},
        {"fa_right", 2},
        {"fa_top", 0},
        {"fa_middle", 1},
        {"fa_bottom", 2},
        {"fa_readonly", 1},
        {"fa_hidden", 2},
        {"fa_sysfile", 4},
        {"fa_volumeid", 8},
        {"fa_directory", 16},
        {"fa_archive", 32},
        {"mb_any", -1},
        {"mb_none", 0},
        {"mb_left", 1},
        {"mb_right", 2},
        {"mb_middle", 3},
        {"vk_nokey", 0},
        {"vk_anykey", 1},
        {"vk_enter", 13},
        {"vk_return", 13},
        {"vk_shift", 16},
        {"vk_control", 17},
        {"vk_alt", 18},
        {"vk_escape", 27},
        {"vk_space", 32},
        {"vk_backspace", 8},
        {"vk_tab", 9},
        {"vk_pause", 19},
        {"vk_printscreen", 44},
        {"vk_left", 37},
        {"vk_right", 39},
        {"vk_up", 38},
        {"vk_down", 40},
        {"vk_home", 36},
        {"vk_end", 35},
        {"vk_delete", 46},
        {"vk_insert", 45},
        {"vk_pageup", 33},
        {"vk_pagedown", 34},
    };
    for (const C &c : table)
        Put(t, c.name, c.value);
    // Gives vk_f1 = 112 up to vk_f12 = 123.
    for (int i = 1; i <= 12; ++i)
        Put(t, "vk_f" + std::to_string(i), 111 + i);
    // Gives vk_numpad0 = 96 up to vk_numpad9 = 105; unlike the function keys, the names start at
    // 0.
    for (int i = 0; i <= 9; ++i)
        Put(t, "vk_numpad" + std::to_string(i), 96 + i);
    // Values are unique only within a group: ev_create and ev_left_button are both 0, so a number
    // cannot be turned back into a name without knowing which group it belongs to.
    static const C keys2[] = {
        {"vk_divide", 111},
        {"vk_multiply", 106},
        {"vk_subtract", 109},
        {"vk_add", 107},
        {"vk_decimal", 110},
        {"vk_lshift", 160},
        {"vk_lcontrol", 162},
        {"vk_lalt", 164},
        {"vk_rshift", 161},
        {"vk_rcontrol", 163},
        {"vk_ralt", 165},
        {"ev_create", 0},
        {"ev_destroy", 1},
        {"ev_alarm", 2},
        {"ev_step", 3},
        {"ev_collision", 4},
        {"ev_keyboard", 5},
        {"ev_mouse", 6},
        {"ev_other", 7},
        {"ev_draw", 8},
        {"ev_keypress", 9},
        {"ev_keyrelease", 10},
        {"ev_left_button", 0},
        {"ev_right_button", 1},
        {"ev_middle_button", 2},
        {"ev_no_button", 3},
        {"ev_left_press", 4},
        {"ev_right_press", 5},
        {"ev_middle_press", 6},
        {"ev_left_release", 7},
        {"ev_right_release", 8},
        {"ev_middle_release", 9},
        {"ev_mouse_enter", 10},
        {"ev_mouse_leave", 11},
        {"ev_global_press", 12},
        {"ev_global_release", 13},
        {"ev_joystick1_left", 16},
        {"ev_joystick1_right", 17},
        {"ev_joystick1_up", 18},
        {"ev_joystick1_down", 19},
    };
    for (const C &c : keys2)
        Put(t, c.name, c.value);
    // Buttons are numbered from 1, so ev_joystick1_button1 is 21 and ev_joystick1_button8 is 28.
    for (int i = 1; i <= 8; ++i)
        Put(t, "ev_joystick1_button" + std::to_string(i), 20 + i);
    Put(t, "ev_joystick2_left", 31);
    Put(t, "ev_joystick2_right", 32);
    Put(t, "ev_joystick2_up", 33);
    Put(t, "ev_joystick2_down", 34);
    // Continues the second joystick with ev_joystick2_button1 = 36 up to ev_joystick2_button8 =
    // 43.
    for (int i = 1; i <= 8; ++i)
        Put(t, "ev_joystick2_button" + std::to_string(i), 35 + i);
    // The mouse and wheel entries run from 50 to 61, then the numbering starts again at 0 with
    // ev_outside for another group.
    static const C events[] = {
        {"ev_global_left_button", 50},
        {"ev_global_right_button", 51},
        {"ev_global_middle_button", 52},
        {"ev_global_left_press", 53},
        {"ev_global_right_press", 54},
        {"ev_global_middle_press", 55},
        {"ev_global_left_release", 56},
        {"ev_global_right_release", 57},
        {"ev_global_middle_release", 58},
        {"ev_mouse_wheel_up", 60},
        {"ev_mouse_wheel_down", 61},
        {"ev_outside", 0},
        {"ev_boundary", 1},
        {"ev_game_start", 2},
        {"ev_game_end", 3},
        {"ev_room_start", 4},
        {"ev_room_end", 5},
        {"ev_no_more_lives", 6},
        {"ev_animation_end", 7},
        {"ev_end_of_path", 8},
        {"ev_no_more_health", 9},
    };
    for (const C &c : events)
        Put(t, c.name, c.value);
    // Carries on from ev_no_more_health = 9 in the same numbering: ev_user0 is 10 and ev_user15 is
    // 25.
    for (int i = 0; i <= 15; ++i)
        Put(t, "ev_user" + std::to_string(i), 10 + i);
    // cr_arrow and cr_arrrow are separate entries with the same value, so both spellings resolve
    // to -2.
    static const C rest[] = {
        {"ev_step_normal", 0},
        {"ev_step_begin", 1},
        {"ev_step_end", 2},
        {"ty_real", 0},
        {"ty_string", 1},
        {"dll_cdecl", 0},
        {"dll_stdcall", 1},
        {"cr_default", 0},
        {"cr_none", -1},
        {"cr_arrow", -2},
        {"cr_arrrow", -2},
        {"cr_cross", -3},
        {"cr_beam", -4},
        {"cr_size_nesw", -6},
        {"cr_size_ns", -7},
        {"cr_size_nwse", -8},
        {"cr_size_we", -9},
        {"cr_uparrow", -10},
        {"cr_hourglass", -11},
        {"cr_drag", -12},
        {"cr_nodrop", -13},
        {"cr_hsplit", -14},
        {"cr_vsplit", -15},
        {"cr_multidrag", -16},
        {"cr_sqlwait", -17},
        {"cr_no", -18},
        {"cr_appstart", -19},
        {"cr_help", -20},
        {"cr_handpoint", -21},
        {"cr_size_all", -22},
        {"pt_shape_pixel", 0},
        {"pt_shape_disk", 1},
        {"pt_shape_square", 2},
        {"pt_shape_line", 3},
        {"pt_shape_star", 4},
        {"pt_shape_circle", 5},
        {"pt_shape_ring", 6},
        {"pt_shape_sphere", 7},
        {"pt_shape_flare", 8},
        {"pt_shape_spark", 9},
        {"pt_shape_explosion", 10},
        {"pt_shape_cloud", 11},
        {"pt_shape_smoke", 12},
        {"pt_shape_snow", 13},
        {"ps_distr_linear", 0},
        {"ps_distr_gaussian", 1},
        {"ps_shape_rectangle", 0},
        {"ps_shape_ellipse", 1},
        {"ps_shape_diamond", 2},
        {"ps_shape_line", 3},
        {"ps_force_constant", 0},
        {"ps_force_linear", 1},
        {"ps_force_quadratic", 2},
        {"ps_deflect_vertical", 0},
        {"ps_deflect_horizontal", 1},
        {"ps_change_all", 0},
        {"ps_change_shape", 1},
        {"ps_change_motion", 2},
        {"ef_explosion", 0},
        {"ef_ring", 1},
        {"ef_ellipse", 2},
        {"ef_firework", 3},
        {"ef_smoke", 4},
        {"ef_smokeup", 5},
        {"ef_star", 6},
        {"ef_spark", 7},
        {"ef_flare", 8},
        {"ef_cloud", 9},
        {"ef_rain", 10},
        {"ef_snow", 11},
    };
    for (const C &c : rest)
        Put(t, c.name, c.value);
}

// Looks a name up in one resource list and returns its index as a real number. On a miss value is
// left untouched, which lets FindConstant chain these calls over several lists with the same
// output variable.
template <typename T> bool FindResource(const ResourceList<T> &list, const std::string &name, RValue &value) {
    const int32_t i = list.Find(name);
    if (i < 0) return false;
    value = RValue(double(i));
    return true;
}

// Accepts ASCII letters, digits and underscores, with no digit in front. The empty test has to
// come before name[0] is examined, and the plain range comparisons keep the result independent of
// the locale.
bool IsValidName(const std::string &name) {
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (name.empty() || !letter(name[0])) return false;
    for (char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

// Strips spaces and control characters from both ends. The cast to unsigned char matters where
// char is signed: bytes from 0x80 up would otherwise be negative, compare below a space and be cut
// off as blanks. For a string of blanks b reaches e, the second loop does not run, and the result
// is empty.
std::string Trim(const std::string &s) {
    size_t b = 0, e = s.size();
    while (b < e && (unsigned char)s[b] <= ' ')
        ++b;
    while (e > b && (unsigned char)s[e - 1] <= ' ')
        --e;
    return s.substr(b, e - b);
}

// The initializer runs during static initialization and registers the handler as a side effect;
// the bool exists only to give that call a place to run.
const bool installed = [] {
    SetPhaseHandler(StartupPhase::DefineConstants, DefineGameConstants);
    return true;
}();

} // namespace

// Resource names are tried before the table, in the order written, and the first hit ends the
// search. A sprite named c_red therefore yields its index, not 255, and a game constant that
// shares a resource's name is hidden by it. Returns false with value unchanged when nothing
// matches.
bool FindConstant(const std::string &name, RValue &value) {
    const GameData &g = Game();
    if (FindResource(g.objects, name, value) || FindResource(g.sprites, name, value) ||
        FindResource(g.sounds, name, value) || FindResource(g.backgrounds, name, value) ||
        FindResource(g.paths, name, value) || FindResource(g.fonts, name, value) ||
        FindResource(g.timelines, name, value) || FindResource(g.scripts, name, value) ||
        FindResource(g.rooms, name, value))
        return true;
    const ConstantTable &t = Table();
    auto it = t.first.find(name);
    if (it == t.first.end()) return false;
    value = t.items[it->second].second;
    return true;
}

// Does not check the name; DefineGameConstants does that beforehand. A duplicate is stored but not
// found by name: adding "pi" again leaves lookups returning the built-in 3.14159.
void AddConstant(const std::string &name, const RValue &value) {
    ConstantTable &t = Table();
    t.items.emplace_back(name, value);
    t.first.emplace(name, t.items.size() - 1);
}

// Returns a copy of the built-in front part of the table, so later additions or a clear do not
// affect the caller's list.
std::vector<std::pair<std::string, RValue>> BuiltinConstants() {
    const ConstantTable &t = Table();
    return {t.items.begin(), t.items.begin() + std::ptrdiff_t(t.builtin_count)};
}

// Cuts the table back to its built-in part. The index must be rebuilt too, since entries for game
// names would point past the shortened vector; going through the items in ascending order again
// lets the first entry of a name win.
void ClearGameConstants() {
    ConstantTable &t = Table();
    t.items.resize(t.builtin_count);
    t.first.clear();
    for (size_t i = 0; i < t.items.size(); ++i)
        t.first.emplace(t.items[i].first, i);
}

// Writes the trimmed name even when it returns false, and the caller's error message relies on
// that.
bool GameConstantName(const std::string &raw, std::string &name) {
    name = Trim(raw);
    return IsValidName(name);
}

// Handles the constants in settings order and adds each one before compiling the next, so earlier
// ones are already in the table by then. The first bad name or value shows a message and ends the
// phase with false; constants added up to that point stay in the table.
bool DefineGameConstants() {
    for (const auto &[raw_name, value_text] : Game().settings.Constants) {
        std::string name;
        if (!GameConstantName(raw_name, name)) {
            ShowMessage("Constant name " + name + "  is not valid.");
            return false;
        }
        CCode code(value_text, true);
        RValue value;
        bool ok = code.Compile();
        if (ok) {
            // The expression needs instances to run against, so one throwaway instance serves as
            // both arguments and is gone when this block ends. It is created only if compilation
            // succeeded.
            CInstance temporary(0, 0, 0, 0);
            ok = EvaluateCode(&temporary, &temporary, code, value);
        }
        // Cleared on success and failure alike, and before the early return, so an error in a
        // constant's expression does not leave the global flag set for code that runs later.
        CodeErrorFlag = false;
        if (!ok) {
            ShowMessage("Value for constant " + name + "  is not valid.");
            return false;
        }
        AddConstant(name, value);
    }
    return true;
}

} // namespace qx
