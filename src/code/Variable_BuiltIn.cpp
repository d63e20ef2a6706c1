// Registration of every built-in variable in its fixed order (the order gives the ids), with the
// routines of the variables whose state lives in the language, the instance or the error path.
// Variables whose state belongs to the room, views, input, motion, paths, sprites or the display
// are registered by name only; their subsystems attach routines with SetBuiltinVariableAccess.
#include "code/Variable_BuiltIn.h"

#include "code/Code_Error.h"
#include "code/Code_Script.h"
#include "code/Variable_Class.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Files.h"
#include "runner/Runner_Data.h"
#include "runner/Support_Stream.h"
#include "world/Event_Context.h"
#include "world/Instance_Class.h"

#include <ctime>
#include <vector>

namespace qx {

namespace {

// Registration runs during static initialisation, so the table is a local static: it is
// constructed on the first call, whichever source file makes it.
std::vector<RBuiltinVariable> &Table() {
    static std::vector<RBuiltinVariable> table;
    return table;
}

bool ToBool(const RValue &v) {
    // The value is rounded before the test, so 0.2 counts as false, and so does every negative
    // number.
    return RoundToInt64(v.real) > 0;
}

// Read-write real fields of the instance.
#define QX_REAL_FIELD(field)                                                                                 \
    [](CInstance *i, int64_t, RValue &o) {                                                                   \
        o.SetReal(i->field);                                                                                 \
        return true;                                                                                         \
    },                                                                                                       \
        [](CInstance *i, int64_t, const RValue &v) {                                                         \
            i->field = v.real;                                                                               \
            return true;                                                                                     \
        }
// Expands to two lambdas with a comma between them, filling both the getter and the setter
// parameter of Add. The setter rounds, so a variable set to 2.7 reads back as 3.
#define QX_INT_FIELD(field)                                                                                  \
    [](CInstance *i, int64_t, RValue &o) {                                                                   \
        o.SetReal(i->field);                                                                                 \
        return true;                                                                                         \
    },                                                                                                       \
        [](CInstance *i, int64_t, const RValue &v) {                                                         \
            i->field = RoundToInt32(v.real);                                                                 \
            return true;                                                                                     \
        }
// Only the truth of the written value is kept: after setting 5 the variable reads back as 1.
#define QX_BOOL_FIELD(field)                                                                                 \
    [](CInstance *i, int64_t, RValue &o) {                                                                   \
        o.SetReal(i->field ? 1.0 : 0.0);                                                                     \
        return true;                                                                                         \
    },                                                                                                       \
        [](CInstance *i, int64_t, const RValue &v) {                                                         \
            i->field = ToBool(v);                                                                            \
            return true;                                                                                     \
        }
// The expression is placed inside the getter and is evaluated again on each read, with the
// instance available as i. The nullptr takes the setter's place, which makes Add register the
// variable as not writable.
#define QX_READ_ONLY(expr)                                                                                   \
    [](CInstance *i, int64_t, RValue &o) {                                                                   \
        (void)i;                                                                                             \
        o.SetReal(expr);                                                                                     \
        return true;                                                                                         \
    },                                                                                                       \
        nullptr

// Writability follows from the presence of a setter, so leaving the setter out is all it takes to
// make a variable read-only.
void Add(const char *name, BuiltinGetter get, BuiltinSetter set) {
    AddBuiltinVariable(name, get, set, set != nullptr);
}
// A name whose state belongs to a subsystem that attaches its routines later.
void AddDeferred(const char *name, bool writable) {
    // The writable flag has to be right here, since SetBuiltinVariableAccess consults it later and
    // drops the setter of a variable registered as read-only.
    AddBuiltinVariable(name, nullptr, nullptr, writable);
}

// An element outside the argument range falls back to argument 0, so argument[-1] reads and writes
// the same slot as argument[0].
int64_t ArgumentIndex(int64_t k) {
    return k >= 0 && k < MaxScriptArguments ? k : 0;
}

std::tm LocalNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    // localtime_r fills the caller's own struct instead of a buffer shared by the whole process.
    // Each current_ date or time variable takes a fresh reading through this function.
    localtime_r(&t, &tm);
    return tm;
}

double MillisecondsSinceBoot() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    // Seconds are widened to 64 bits before the multiplication so that it cannot overflow where
    // time_t is narrower. Nanoseconds are cut to whole milliseconds: 12 s and 345678901 ns give
    // 12345.
    return double(int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

// The position of each line is the variable's id, starting with x at 0 and ending with
// timeline_speed at 48. Inserting, removing or moving a line shifts every id after it, the
// argument ids included.
void AddInstanceVariables() {
    Add("x", QX_REAL_FIELD(x));
    Add("y", QX_REAL_FIELD(y));
    Add("xprevious", QX_REAL_FIELD(xprevious));
    Add("yprevious", QX_REAL_FIELD(yprevious));
    Add("xstart", QX_REAL_FIELD(xstart));
    Add("ystart", QX_REAL_FIELD(ystart));
    // These four are deferred but must still be registered at this point, because the call
    // reserves their ids, 6 to 9, in the sequence.
    AddDeferred("hspeed", true);
    AddDeferred("vspeed", true);
    AddDeferred("direction", true);
    AddDeferred("speed", true);
    Add("friction", QX_REAL_FIELD(friction));
    Add("gravity", QX_REAL_FIELD(gravity));
    Add("gravity_direction", QX_REAL_FIELD(gravity_direction));
    Add("object_index", QX_READ_ONLY(i->object_index));
    Add("id", QX_READ_ONLY(i->id));
    Add(
        "alarm",
        [](CInstance *i, int64_t k, RValue &o) {
            // The element number selects the alarm. Plain alarm arrives as element 0, and a number
            // outside the range also falls back to alarm 0, in the setter as well.
            o.SetReal(i->GetAlarm(k >= 0 && k < AlarmCount ? int(k) : 0));
            return true;
        },
        [](CInstance *i, int64_t k, const RValue &v) {
            i->SetAlarm(k >= 0 && k < AlarmCount ? int(k) : 0, RoundToInt32(v.real));
            return true;
        });
    Add("solid", QX_BOOL_FIELD(solid));
    Add("visible", QX_BOOL_FIELD(visible));
    Add("persistent", QX_BOOL_FIELD(persistent));
    Add("depth", QX_REAL_FIELD(depth));
    AddDeferred("bbox_left", false);
    AddDeferred("bbox_right", false);
    AddDeferred("bbox_top", false);
    AddDeferred("bbox_bottom", false);
    AddDeferred("sprite_index", true);
    Add("image_index", QX_REAL_FIELD(image_index));
    // Has no field of its own: it is a view of image_speed and image_index. It reads -1 while the
    // image animates and the fixed image index once the speed is 0.
    Add(
        "image_single",
        [](CInstance *i, int64_t, RValue &o) {
            o.SetReal(i->image_speed != 0 ? -1.0 : i->image_index);
            return true;
        },
        [](CInstance *i, int64_t, const RValue &v) {
            // Writing 3 selects image 3 and stops the animation, so it reads back as 3. Writing a
            // negative value only sets the speed to 1; image_index keeps its value and the
            // animation goes on from there.
            if (v.real >= 0) {
                i->image_index = v.real;
                i->image_speed = 0;
            } else {
                i->image_speed = 1;
            }
            return true;
        });
    AddDeferred("image_number", false);
    AddDeferred("sprite_width", false);
    AddDeferred("sprite_height", false);
    AddDeferred("sprite_xoffset", false);
    AddDeferred("sprite_yoffset", false);
    AddDeferred("image_xscale", true);
    AddDeferred("image_yscale", true);
    AddDeferred("image_angle", true);
    Add("image_alpha", QX_REAL_FIELD(image_alpha));
    Add("image_blend", QX_INT_FIELD(image_blend));
    Add("image_speed", QX_REAL_FIELD(image_speed));
    AddDeferred("mask_index", true);
    AddDeferred("path_index", false);
    AddDeferred("path_position", true);
    AddDeferred("path_positionprevious", true);
    AddDeferred("path_speed", true);
    Add("path_scale", QX_REAL_FIELD(path_scale));
    Add("path_orientation", QX_REAL_FIELD(path_orientation));
    Add("path_endaction", QX_INT_FIELD(path_endaction));
    Add("timeline_index", QX_INT_FIELD(timeline_index));
    Add("timeline_position", QX_REAL_FIELD(timeline_position));
    Add("timeline_speed", QX_REAL_FIELD(timeline_speed));
}

// Getters and setters are plain function pointers and cannot capture a number, so each argument
// gets its own instantiation. The element number is ignored: argument3[5] is the same slot as
// argument3.
template <int N> bool GetArgument(CInstance *, int64_t, RValue &o) {
    o = ArgumentSlots().Get(N);
    return true;
}
template <int N> bool SetArgument(CInstance *, int64_t, const RValue &v) {
    ArgumentSlots().Set(N) = v;
    return true;
}
// The fold uses the comma operator, which runs strictly from left to right, so argument0 is
// registered first and the ids rise with the argument number.
template <int... N> void AddArguments(std::integer_sequence<int, N...>) {
    (Add(("argument" + std::to_string(N)).c_str(), GetArgument<N>, SetArgument<N>), ...);
}
// 49 instance variables, then argument_relative and argument.
constexpr int32_t ArgumentZeroPosition = FirstArgumentVariableId;

// Continues the numbering after the 49 instance variables: argument_relative gets 49 and argument
// 50, so argument0 lands on 51, the value of FirstArgumentVariableId.
void AddGameVariables() {
    Add("argument_relative", QX_READ_ONLY(ActionRelative ? 1.0 : 0.0));
    Add(
        "argument",
        [](CInstance *, int64_t k, RValue &o) {
            o = ArgumentSlots().Get(int(ArgumentIndex(k)));
            return true;
        },
        [](CInstance *, int64_t k, const RValue &v) {
            ArgumentSlots().Set(int(ArgumentIndex(k))) = v;
            return true;
        });
    // Has to stay directly behind argument. A variable registered in between would move argument0
    // off its fixed id and set off the check at start-up.
    AddArguments(std::make_integer_sequence<int, MaxScriptArguments>{});
    AddDeferred("room", true);
    AddDeferred("room_first", false);
    AddDeferred("room_last", false);
    Add(
        "transition_kind",
        [](CInstance *, int64_t, RValue &o) {
            o.SetReal(GameVariables().transition_kind);
            return true;
        },
        [](CInstance *, int64_t, const RValue &v) {
            GameVariables().transition_kind = RoundToInt32(v.real);
            return true;
        });
    Add(
        "score",
        [](CInstance *, int64_t, RValue &o) {
            o.SetReal(GameVariables().score);
            return true;
        },
        [](CInstance *, int64_t, const RValue &v) {
            // The score is kept as an integer, so a script that adds 0.2 to a score of 10 still
            // reads 10 afterwards.
            GameVariables().score = RoundToInt32(v.real);
            return true;
        });
    AddDeferred("lives", true);
    AddDeferred("health", true);
    Add("game_id", QX_READ_ONLY(Game().GameId));
    // The directory is asked for on each read instead of being stored at registration, and the
    // missing setter makes the variable read-only.
    Add(
        "working_directory",
        [](CInstance *, int64_t, RValue &o) {
            o.SetString(CurrentDirectory());
            return true;
        },
        nullptr);
    Add(
        "temp_directory",
        [](CInstance *, int64_t, RValue &o) {
            o.SetString(TempDirectory());
            return true;
        },
        nullptr);
    Add("instance_count", QX_READ_ONLY(Instances().Count()));
    Add(
        "instance_id",
        [](CInstance *, int64_t k, RValue &o) {
            const CInstanceList &list = Instances();
            // The element number is a position in the instance list, not an id. Past the end the
            // result is -4 instead of an error: with three instances, elements 0 to 2 give ids and
            // element 3 gives -4.
            o.SetReal(k >= 0 && k < list.Count() ? double(list.At(int32_t(k))->id) : double(-4));
            return true;
        },
        nullptr);
    AddDeferred("room_width", false);
    AddDeferred("room_height", false);
    AddDeferred("room_caption", true);
    AddDeferred("room_speed", true);
    AddDeferred("room_persistent", true);
    AddDeferred("background_color", true);
    AddDeferred("background_showcolor", true);
    // The list is walked in the order written, so the order of the names inside the braces fixes
    // their ids just as separate lines would.
    for (const char *name :
         {"background_visible", "background_foreground", "background_htiled", "background_vtiled",
          "background_index", "background_blend", "background_x", "background_y", "background_xscale",
          "background_yscale", "background_hspeed", "background_vspeed", "background_alpha"})
        AddDeferred(name, true);
    AddDeferred("background_width", false);
    AddDeferred("background_height", false);
    AddDeferred("view_enabled", true);
    AddDeferred("view_current", false);
    for (const char *name : {"view_visible", "view_xview", "view_yview", "view_wview", "view_hview",
                             "view_xport", "view_yport", "view_wport", "view_hport", "view_hborder",
                             "view_vborder", "view_hspeed", "view_vspeed", "view_object", "view_angle"})
        AddDeferred(name, true);
    AddDeferred("mouse_x", false);
    AddDeferred("mouse_y", false);
    for (const char *name : {"mouse_button", "mouse_lastbutton", "keyboard_key", "keyboard_lastkey",
                             "keyboard_lastchar", "keyboard_string", "cursor_sprite", "show_score",
                             "show_lives", "show_health", "caption_score", "caption_lives", "caption_health"})
        AddDeferred(name, true);
    AddDeferred("fps", false);
    Add("current_time", QX_READ_ONLY(MillisecondsSinceBoot()));
    // struct tm counts years from 1900, and months and weekdays from 0, hence the additions here
    // and below. January reads as 1, and so does Sunday.
    Add("current_year", QX_READ_ONLY(LocalNow().tm_year + 1900));
    Add("current_month", QX_READ_ONLY(LocalNow().tm_mon + 1));
    Add("current_day", QX_READ_ONLY(LocalNow().tm_mday));
    Add("current_weekday", QX_READ_ONLY(LocalNow().tm_wday + 1));
    Add("current_hour", QX_READ_ONLY(LocalNow().tm_hour));
    Add("current_minute", QX_READ_ONLY(LocalNow().tm_min));
    Add("current_second", QX_READ_ONLY(LocalNow().tm_sec));
    Add("event_type", QX_READ_ONLY(EventType));
    Add("event_number", QX_READ_ONLY(EventNumber));
    Add("event_object", QX_READ_ONLY(EventObject));
    Add("event_action", QX_READ_ONLY(EventAction));
    AddDeferred("secure_mode", false);
    // Both error variables are writable, so a script can reset them. They are independent:
    // clearing the flag leaves the text in error_last as it was.
    Add(
        "error_occurred",
        [](CInstance *, int64_t, RValue &o) {
            o.SetReal(Errors().error_occurred ? 1.0 : 0.0);
            return true;
        },
        [](CInstance *, int64_t, const RValue &v) {
            Errors().error_occurred = IsTrue(v.real);
            return true;
        });
    Add(
        "error_last",
        [](CInstance *, int64_t, RValue &o) {
            o.SetString(Errors().error_last);
            return true;
        },
        [](CInstance *, int64_t, const RValue &v) {
            // Takes the string part of the value as it stands; a real is not converted to text
            // here.
            Errors().error_last = v.str.str();
            return true;
        });
}

// Runs before main as the initialiser of this constant; the returned value only serves to give it
// one. The instance variables must be added first, since the argument ids build on their number,
// and the check needs both groups in place.
const bool registered = [] {
    AddInstanceVariables();
    AddGameVariables();
    // The interpreter reads argument0 ... argument15 by id; their places are part of the table.
    if (LookupVariableId("argument0") != ArgumentZeroPosition ||
        LookupVariableId("argument15") != ArgumentZeroPosition + 15)
        ShowMessage("INTERNAL ERROR: built-in variables out of order");
    return true;
}();

} // namespace

// Both are initialised with constants, which happens before any dynamic initialiser runs. That is
// why the registration above can already set them although it stands earlier in the file, and why
// these lines do not wipe its result.
const RBuiltinVariable *BuiltinVariableTable = nullptr;
int32_t BuiltinVariableTableSize = 0;

// The name index hands out the id and this table follows it, so entry and name share one position.
// A name added twice gets a second entry, but lookups by name keep returning the first.
int32_t AddBuiltinVariable(const std::string &name, BuiltinGetter getter, BuiltinSetter setter,
                           bool writable) {
    int32_t id = AddBuiltinVariableName(name);
    if (id < 0) {
        ShowMessage("INTERNAL ERROR: Adding too many variables");
        return -1;
    }
    std::vector<RBuiltinVariable> &t = Table();
    if (t.size() <= size_t(id)) t.resize(size_t(id) + 1);
    // The name is cut to 64 characters in this entry only. Lookup goes through the name index,
    // which holds the full name.
    t[size_t(id)] = RBuiltinVariable{name.substr(0, 64), getter, setter, writable};
    // Growing the vector may move its storage, so the published pointer and size are renewed after
    // each addition. An entry pointer obtained before an addition must not be used after it.
    BuiltinVariableTable = t.data();
    BuiltinVariableTableSize = int32_t(t.size());
    return id;
}

bool SetBuiltinVariableAccess(const std::string &name, BuiltinGetter getter, BuiltinSetter setter) {
    // LookupVariableId never adds a name, so a misspelt one returns false here instead of becoming
    // a user variable. The range test also turns away names that belong to user variables.
    int32_t id = LookupVariableId(name);
    if (id < 0 || id >= FirstUserVariableId || size_t(id) >= Table().size()) return false;
    RBuiltinVariable &v = Table()[size_t(id)];
    v.getter = getter;
    // A setter passed for a read-only variable is ignored, while the getter is replaced in every
    // case. The entry is changed in place, so the published table pointer stays valid.
    if (v.writable) v.setter = setter;
    return true;
}

// Created on first use with both fields at 0, and shared by the getters and setters of score and
// transition_kind.
GameVariableState &GameVariables() {
    static GameVariableState state;
    return state;
}

} // namespace qx
