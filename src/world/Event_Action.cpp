// The action and event records.
#include "world/Event_Action.h"

#include "code/Code_Function.h"
#include "platform/Platform_Dialog.h"
#include "runner/Support_Stream.h"

namespace qx {

bool ResolveActionFunctionsOnLoad = true;

namespace {
constexpr int32_t ActionVersion = 440;
constexpr int32_t EventVersion = 400;
// An action with a wrong version costs 4 bytes of data but a whole record in memory; no editor
// writes events this long, so such a count is damaged data.
constexpr int32_t MaxEventActions = 1000000;

// Reads a counted list of which at most MaxActionArguments entries are kept; the rest is read and dropped.
template <typename T, typename Read> void ReadCapped(CStream &s, std::vector<T> &out, Read read) {
    int32_t n = s.ReadInt();
    for (int32_t i = 0; i < n; ++i) {
        T v = read();
        if (i < MaxActionArguments) out.push_back(std::move(v));
    }
}
} // namespace

void ResolveActionFunction(CAction &a) {
    a.function = FindFunction(a.function_name);
    if (a.exec_type == 1 && a.function < 0) ShowMessage("Failed to locate action function " + a.function_name);
}

void CAction::LoadFromStream(CStream &s) {
    *this = CAction();
    if (s.ReadInt() != ActionVersion) return;
    library = s.ReadInt();
    action = s.ReadInt();
    kind = s.ReadInt();
    use_relative = s.ReadBool();
    is_question = s.ReadBool();
    use_apply_to = s.ReadBool();
    exec_type = s.ReadInt();
    function_name = s.ReadString();
    if (ResolveActionFunctionsOnLoad) ResolveActionFunction(*this);
    code = s.ReadString();
    arg_count = s.ReadInt();
    ReadCapped(s, arg_kind, [&] { return s.ReadInt(); });
    who = s.ReadInt();
    relative = s.ReadBool();
    ReadCapped(s, arg_text, [&] { return s.ReadString(); });
    negate = s.ReadBool();
}

void CAction::SaveToStream(CStream &s) const {
    s.WriteInt(ActionVersion);
    s.WriteInt(library);
    s.WriteInt(action);
    s.WriteInt(kind);
    s.WriteBool(use_relative);
    s.WriteBool(is_question);
    s.WriteBool(use_apply_to);
    s.WriteInt(exec_type);
    s.WriteString(function_name);
    s.WriteString(code);
    s.WriteInt(arg_count);
    s.WriteInt(int32_t(arg_kind.size()));
    for (int32_t k : arg_kind) s.WriteInt(k);
    s.WriteInt(who);
    s.WriteBool(relative);
    s.WriteInt(int32_t(arg_text.size()));
    for (const std::string &t : arg_text) s.WriteString(t);
    s.WriteBool(negate);
}

void CEvent::LoadFromStream(CStream &s) {
    actions.clear();
    if (s.ReadInt() != EventVersion) return;
    int32_t c = s.ReadInt();
    if (c > MaxEventActions) throw StreamError("Event holds too many actions");
    for (int32_t i = 0; i < c; ++i) {
        actions.emplace_back();
        actions.back().LoadFromStream(s);
    }
}

void CEvent::SaveToStream(CStream &s) const {
    s.WriteInt(EventVersion);
    s.WriteInt(int32_t(actions.size()));
    for (const CAction &a : actions) a.SaveToStream(s);
}

} // namespace qx
