/*
 * Keeps what the debug window shows and carries out its commands on the running game, without
 * drawing anything. Watches keep the typed expression, and local-variables windows an id or an
 * object name; Refresh reads the game anew and turns the results into text, through
 * DebugFormatValue for watches and DebugLine for variables. It does nothing while visible is
 * false, so that flag must be set before a call that should fill the texts. Watch expressions and
 * executed code run against a temporary blank instance, not one of the room's.
 */
#include "services/Debug_Main.h"

#include "code/Code_Error.h"
#include "code/Code_Exec.h"
#include "code/Code_Variable.h"
#include "code/Function_Debug.h"
#include "code/Variable_BuiltIn.h"
#include "code/Variable_Class.h"
#include "runner/Runner_Data.h"
#include "services/Debug_Format.h"
#include "world/Collision_Main.h"
#include "world/Event_Context.h"
#include "world/Instance_Class.h"
#include "world/Room_Main.h"
#include "world/Run_Main.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace qx {

namespace {

// A built-in variable read by name for an instance; an unknown name reads as the empty text.
RValue BuiltinValue(CInstance *inst, const char *name) {
    RValue v("");
    const RBuiltinVariable *b = BuiltinVariable(LookupVariableId(name));
    if (b && b->getter) b->getter(inst, 0, v);
    return v;
}

void AddLines(std::string &out, CInstance *inst, std::initializer_list<const char *> names) {
    for (const char *n : names)
        out += DebugLine(n, BuiltinValue(inst, n));
}

void AddStore(std::string &out, const CVariableList &store) {
    for (const RVariable &v : store.items())
        out += DebugLine(VariableName(v.id), v.value);
}

std::string RightAligned(const std::string &text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

template <typename T> std::string NameOf(const ResourceList<T> &list, int32_t i) {
    return list.Name(i);
}

// An id of 0 or more is matched against instance ids and the name is ignored; a negative id makes
// the name decide. The first match in list order wins, and nullptr means no live instance fits.
CInstance *LiveInstance(int32_t id, const std::string &object_name) {
    const GameData &g = Game();
    for (const auto &inst : Instances().items()) {
        if (inst->deleted) continue;
        if (id >= 0 ? inst->id == id : NameOf(g.objects, inst->object_index) == object_name)
            return inst.get();
    }
    return nullptr;
}

// Accepts a whole number in the 32-bit range with spaces around it and one sign: " 42 " and "+7"
// pass, "-", "4.2" and "3000000000" fail. out is written only on success.
bool ParseInteger(const std::string &text, int64_t &out) {
    size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
    if (b == std::string::npos) return false;
    const std::string t = text.substr(b, e - b + 1);
    size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    if (i == t.size()) return false;
    for (size_t k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9') return false;
    // strtoll leaves errno alone on success, so an old ERANGE would reject a good number.
    errno = 0;
    const long long v = std::strtoll(t.c_str(), nullptr, 10);
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    out = v;
    return true;
}

} // namespace

TDebugForm &DebugForm() {
    static TDebugForm form;
    return form;
}

bool TDebugForm::CanRun() {
    return Running && Paused;
}
bool TDebugForm::CanPause() {
    return Running && !Paused;
}
bool TDebugForm::CanRestart() {
    return Running;
}

void TDebugForm::Restart() {
    if (!Running) return;
    NewRoom = -200;
    if (Paused) PlayGame();
}

void TDebugForm::WatchAdd(const std::string &expression) {
    if (expression.empty()) return;
    watches.push_back(RWatch{expression, "", nullptr, false});
    Refresh();
}

void TDebugForm::WatchChange(int row, const std::string &expression) {
    if (row == int(watches.size())) {
        WatchAdd(expression);
        return;
    }
    if (row < 0 || row > int(watches.size()) || expression.empty()) return;
    // A fresh RWatch drops the old compiled code and clears tried, so the next refresh compiles
    // the new text.
    watches[size_t(row)] = RWatch{expression, "", nullptr, false};
    Refresh();
}

void TDebugForm::WatchDelete(int row) {
    if (row >= 0 && row < int(watches.size())) watches.erase(watches.begin() + row);
}

void TDebugForm::WatchClear() {
    watches.clear();
}

bool TDebugForm::WatchLoad(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        // Binary mode leaves the carriage return of each line that WatchSave wrote, and it must
        // not become part of the expression.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) watches.push_back(RWatch{line, "", nullptr, false});
    }
    Refresh();
    return true;
}

bool TDebugForm::WatchSave(const std::string &path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    for (const RWatch &w : watches)
        out << w.expression << "\r\n";
    // Flushing here makes a write that fails late, as on a full disk, count in the result.
    return bool(out.flush());
}

bool TDebugForm::ExecuteCode(const std::string &text) {
    // Kept before compiling, so text that fails is offered again for correction.
    last_code = text;
    CCode code(text, false);
    if (!code.Compile()) {
        CodeErrorFlag = false;
        return false;
    }
    // Serves as both instances of the call and dies with it, so variables the code sets on it are
    // lost.
    CInstance blank(0, 0, 0, 0);
    RValue result;
    ExecuteCodeAndReport(&blank, &blank, code, result);
    return true;
}

bool TDebugForm::SetSpeed(const std::string &answer) {
    int64_t v;
    if (!ParseInteger(answer, v)) return false;
    CurrentRoomSettings().speed = int32_t(v);
    return true;
}

// Digits select an instance by id, other text an object by name: "100001" gives that id and an
// empty name, "ball" gives id -1 and the name. Closing a window frees its slot for the next call.
int TDebugForm::ShowLocal(const std::string &entered) {
    for (int i = 0; i < MaxLocalWindows; ++i) {
        RLocalWindow &w = locals[size_t(i)];
        if (w.form.shown) continue;
        int64_t id;
        const bool number = ParseInteger(entered, id);
        w.id = number ? int32_t(id) : -1;
        w.object_name = number ? "" : entered;
        w.form.title = "Local Variables for " + entered;
        w.form.text.clear();
        w.form.shown = true;
        Refresh();
        return i;
    }
    return -1;
}

void TDebugForm::RefreshWatch(RWatch &w) {
    // tried tells a watch not yet compiled from one that failed, so a bad expression is compiled
    // once and not at every refresh.
    if (!w.tried) {
        w.tried = true;
        w.code = std::make_unique<CCode>(w.expression, true);
        if (!w.code->Compile()) w.code.reset();
        CodeErrorFlag = false;
    }
    if (!w.code) {
        w.value = DebugCompileError;
        return;
    }
    CInstance blank(0, 0, 0, 0);
    RValue v;
    EvaluateCode(&blank, &blank, *w.code, v);
    // An error in a watch must not stay flagged for the game code that runs next.
    CodeErrorFlag = false;
    w.value = DebugFormatValue(v);
}

void TDebugForm::Refresh() {
    if (!visible) return;
    int32_t live = 0;
    for (const auto &inst : Instances().items())
        if (!inst->deleted) ++live;
    panels[0] = std::to_string(Fps) + " fps";
    panels[1] = std::to_string(live) + " inst";
    CInstance blank(0, 0, 0, 0);
    const double mx = BuiltinValue(&blank, "mouse_x").real, my = BuiltinValue(&blank, "mouse_y").real;
    CInstance *under = nullptr;
    // There is no break on a hit: where instances overlap, the last one in the list is shown.
    for (const auto &inst : Instances().items())
        if (!inst->deleted && ContainsPoint(*inst, true, mx, my)) under = inst.get();
    panels[2] = "mouse id: " + (under ? std::to_string(under->id) : std::string());
    for (RWatch &w : watches)
        RefreshWatch(w);
    // Texts are built only for shown windows, since each walks variables or instances. The
    // messages window is absent here; its text comes from MessagesText.
    if (global.shown) global.text = GlobalVariablesText();
    for (RLocalWindow &w : locals)
        if (w.form.shown) w.form.text = LocalVariablesText(w.id, w.object_name);
    if (instances.shown) instances.text = AllInstancesText();
}

std::string TDebugForm::MessagesText() {
    std::string text;
    for (const std::string &m : DebugMessages())
        text += m + "\n\n";
    return text;
}

void TDebugForm::Reset() {
    *this = TDebugForm();
}

std::string GlobalVariablesText() {
    CInstance blank(0, 0, 0, 0);
    std::string out;
    AddLines(out, &blank,
             {"mouse_x", "mouse_y", "mouse_button", "mouse_lastbutton", "keyboard_key", "keyboard_lastkey",
              "keyboard_lastchar", "keyboard_string"});
    out += DebugRule(32);
    AddLines(out, &blank,
             {"score", "lives", "health", "room", "room_width", "room_height", "room_speed",
              "room_persistent", "cursor_sprite"});
    out += DebugRule(32);
    AddLines(out, &blank,
             {"working_directory", "temp_directory", "secure_mode", "error_occurred", "error_last"});
    out += DebugRule(32);
    AddStore(out, GlobalVariables());
    return out;
}

std::string LocalVariablesText(int32_t id, const std::string &object_name) {
    // Looked up at every refresh, so a window opened by object name moves on to the next live
    // instance when the first is deleted.
    CInstance *inst = LiveInstance(id, object_name);
    if (!inst) return "NO SUCH INSTANCE EXISTS\n";
    std::string out;
    AddLines(
        out, inst,
        {"x", "y", "direction", "speed", "hspeed", "vspeed", "friction", "gravity", "gravity_direction"});
    out += DebugRule(32);
    AddLines(out, inst,
             {"id", "object_index", "sprite_index", "image_index", "image_single", "image_speed",
              "image_scale", "mask_index", "solid", "visible", "persistent", "depth"});
    out += DebugRule(32);
    AddLines(out, inst, {"path_index", "path_position", "path_orientation", "path_scale"});
    out += DebugRule(32);
    AddStore(out, inst->variables);
    return out;
}

std::string AllInstancesText() {
    const GameData &g = Game();
    // The rule's 36 characters equal the column widths: 6 + 1 + 14 + 1 + 14. Longer names are not
    // cut and push their row wider.
    std::string out = "   Id     Object Name    Sprite Name\n" + DebugRule(36);
    for (const auto &inst : Instances().items()) {
        if (inst->deleted) continue;
        out += RightAligned(std::to_string(inst->id), 6) + " " +
               RightAligned(NameOf(g.objects, inst->object_index), 14) + " " +
               RightAligned(NameOf(g.sprites, inst->sprite_index), 14) + "\n";
    }
    return out;
}

} // namespace qx
