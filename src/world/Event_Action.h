// CAction and CEvent as stored in objects and time lines, with what preparing an action makes
// of it (compiled code and arguments); preparing and running them is the event engine's.
#pragma once
#include "code/Code_Value.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qx {

class CStream;
class CCode;

constexpr int MaxActionArguments = 8;

class CAction {
public:
    int32_t library = 0;
    int32_t action = 0;
    int32_t kind = 0; // 0 normal, 1 begin, 2 end, 3 else, 4 exit, 5 repeat, 6 variable, 7 code
    bool use_relative = false;
    bool is_question = false;
    bool use_apply_to = false;
    int32_t exec_type = 0; // 0 nothing, 1 function, 2 code
    std::string function_name;
    int32_t function = -1; // registry id of function_name, -1 when not found
    std::string code;
    int32_t arg_count = 0;
    std::vector<int32_t> arg_kind;
    int32_t who = -1;
    bool relative = false;
    std::vector<std::string> arg_text;
    bool negate = false;

    // Made by preparation: the compiled code, and per argument its constant value or its compiled
    // expression (arg_kind -1 marks a constant). Shared so that records stay copyable.
    std::shared_ptr<const CCode> compiled_code;
    std::array<RValue, MaxActionArguments> arg_value{};
    std::array<std::shared_ptr<const CCode>, MaxActionArguments> arg_code{};

    // Reads the record; a wrong version leaves the action empty and reads nothing more.
    void LoadFromStream(CStream &s);
    void SaveToStream(CStream &s) const;
};

class CEvent {
public:
    std::vector<CAction> actions;

    void LoadFromStream(CStream &s);
    void SaveToStream(CStream &s) const;
};

// Resolves action function names through the function registry; shows the message for a missing one.
void ResolveActionFunction(CAction &a);
// When off, loading keeps function names unresolved and silent (the builder reads games this way).
extern bool ResolveActionFunctionsOnLoad;

} // namespace qx
