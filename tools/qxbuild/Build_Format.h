// What the project reader and the unpacker share: names of enumerated fields and the defaults that
// depend on other fields, so that the unpacker leaves out exactly what the reader would fill in.
#pragma once
#include "world/Event_Action.h"

#include <array>
#include <cstdint>
#include <string>

namespace qx {

inline constexpr std::array<const char *, 8> ActionKindNames = {"normal", "begin",  "end",      "else",
                                                                "exit",   "repeat", "variable", "code"};
inline constexpr std::array<const char *, 3> ExecTypeNames = {"none", "function", "code"};
inline constexpr std::array<const char *, 4> SoundKindNames = {"normal", "music", "3d", "multimedia"};
inline constexpr std::array<const char *, 3> BBoxModeNames = {"automatic", "full", "manual"};
inline constexpr std::array<const char *, 2> PathKindNames = {"straight", "smooth"};

constexpr int32_t ActionKindVariable = 6;
constexpr int32_t ActionKindCode = 7;
constexpr int32_t ExecTypeCode = 2;
constexpr int32_t DefaultTileDepth = 1000000;
constexpr int32_t InstanceIdBase = 100000; // the first placed instance gets this plus one
constexpr int32_t TileIdBase = 10000000;

// The action an entry of this kind starts from before its own fields are applied. A code action
// keeps its text both as its code and as its one string argument, which is where preparing the
// action takes it from.
inline CAction DefaultAction(int32_t kind, bool has_function, const std::string &code) {
    CAction a;
    a.kind = kind;
    a.code = code;
    if (kind == ActionKindCode) {
        a.library = 1;
        a.action = 603;
        a.exec_type = 2;
        a.use_apply_to = true;
        a.arg_count = 1;
        a.arg_kind = {1};
        a.arg_text = {code};
    } else if (kind == 6) { // variable: becomes "name = value" code when prepared
        a.exec_type = 2;
        a.use_relative = true;
        a.use_apply_to = true;
    } else if (has_function) {
        a.exec_type = 1;
        a.use_apply_to = true;
    } else if (!code.empty()) {
        a.exec_type = 2;
    }
    return a;
}

} // namespace qx
