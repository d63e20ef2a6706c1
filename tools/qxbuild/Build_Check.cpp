// Compiling every text of a project as the player would, collecting every failure.
#include "Build_Check.h"

#include "Build_Format.h"
#include "code/Code_Constant.h"
#include "code/Code_Error.h"
#include "code/Code_ErrorPlace.h"
#include "code/Code_Main.h"
#include "platform/Platform_Text.h"
#include "world/Event_Context.h"
#include "world/Event_Main.h"
#include "world/Object_Class.h"
#include "world/TimeLine_Class.h"

#include <algorithm>
#include <utility>

namespace qx {

namespace {

// Makes g the player's game for as long as it lives, with only g's own constants defined.
class GameSwap {
public:
    explicit GameSwap(GameData &g) : g_(g) {
        std::swap(Game(), g_);
        ClearGameConstants();
    }
    ~GameSwap() {
        ClearGameConstants();
        std::swap(Game(), g_);
    }
    GameSwap(const GameSwap &) = delete;
    GameSwap &operator=(const GameSwap &) = delete;

private:
    GameData &g_;
};

class Checker {
public:
    Checker(const ProjectSources &sources, std::vector<CodeProblem> &out) : sources_(sources), out_(out) {}

    // Compiles text; on failure records the error at its place. A part of the text given as
    // spans is mapped to the span's own origin (a variable action joins two arguments).
    std::unique_ptr<CCode> Compile(const std::string &text, bool expression, const TextKey &key,
                                   const std::string &where, const TextKey *second = nullptr,
                                   size_t second_from = 0) {
        auto code = std::make_unique<CCode>(text, expression);
        CodeErrorFlag = false;
        if (code->Compile()) return code;
        CodeErrorFlag = false;
        size_t index = size_t(std::max(CodeErrorIndex, 0));
        const TextKey *at = &key;
        if (second && index >= second_from) {
            at = second;
            index -= second_from;
        }
        Report(*at, index, CodeErrorText, where);
        return nullptr;
    }

    void Report(const TextKey &key, size_t index, const std::string &message, const std::string &where) {
        CodeProblem p;
        if (const TextOrigin *origin = sources_.Find(key)) p.position = sources_.Locate(*origin, index);
        p.message = Cp1252ToUtf8(message);
        p.where = Cp1252ToUtf8(where);
        out_.push_back(std::move(p));
    }

    void Action(const CAction &original, TextKey key, const std::string &where) {
        CAction a = original;
        SetActionCodeText(a);
        if (a.exec_type == ExecTypeCode) {
            if (original.kind == ActionKindVariable) {
                // "name = value": positions from the value on are the second argument's.
                TextKey first = key, second = key;
                first.part = 0;
                second.part = 1;
                const size_t from = (original.arg_text.empty() ? 0 : original.arg_text[0].size()) +
                                    std::string(VariableActionOperator(original.relative)).size();
                Compile(a.code, false, first, where, &second, from);
            } else {
                // A code action's text is its argument's, which the project gives as its code.
                Compile(a.code, false, key, where);
            }
        }
        const int32_t count = std::clamp(a.arg_count, 0, MaxActionArguments);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t kind = size_t(i) < a.arg_kind.size() ? a.arg_kind[size_t(i)] : 0;
            const std::string text = size_t(i) < a.arg_text.size() ? a.arg_text[size_t(i)] : std::string();
            if (!ArgumentIsExpression(kind, text)) continue;
            key.part = i;
            Compile(text, true, key, "argument " + std::to_string(i) + " of " + where);
        }
    }

    void Event(const CEvent &event, TextKey key, const std::string &context) {
        for (size_t i = 0; i < event.actions.size(); ++i) {
            key.c = int32_t(i);
            Action(event.actions[i], key, "action number " + std::to_string(i + 1) + " " + context);
        }
    }

private:
    const ProjectSources &sources_;
    std::vector<CodeProblem> &out_;
};

// The player's event names of the normal step start with a blank.
std::string Trimmed(std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    return s;
}

TextKey Key(TextOwner owner, int32_t index, int32_t a = 0, int32_t b = 0) {
    TextKey k;
    k.owner = owner;
    k.index = index;
    k.a = a;
    k.b = b;
    return k;
}

} // namespace

std::vector<CodeProblem> CheckProjectCode(GameData &project, const ProjectSources &sources) {
    std::vector<CodeProblem> problems;
    GameSwap swap(project);
    const GameData &g = Game();
    Checker check(sources, problems);

    // Constants first, each seeing the ones before it. A value that does not fold to a constant
    // is only known by running it, which a build does not do: the name then stays undefined,
    // which costs no false error later (an unknown name compiles as a variable).
    for (size_t i = 0; i < g.settings.Constants.size(); ++i) {
        const auto &[raw, value] = g.settings.Constants[i];
        TextKey key = Key(TextOwner::Constant, int32_t(i));
        std::string name;
        if (!GameConstantName(raw, name)) {
            key.part = TextKey::ConstantName;
            check.Report(key, 0, "Constant name " + name + " is not valid.", "constant " + name);
            continue;
        }
        key.part = TextKey::ConstantValue;
        auto code = check.Compile(value, true, key, "value of constant " + name);
        if (code && code->kind == CodeKindConstant) AddConstant(name, code->constant);
    }
    for (int32_t n = 0; n < g.timelines.Count(); ++n) {
        const CTimeLine *t = g.timelines.Get(n);
        if (!t) continue;
        for (size_t m = 0; m < t->moments.size(); ++m)
            check.Event(t->moments[m].event, Key(TextOwner::TimeLineAction, n, int32_t(m)),
                        "at time step " + std::to_string(t->moments[m].step) + " of time line " +
                            g.timelines.Name(n));
    }
    for (int32_t n = 0; n < g.scripts.Count(); ++n)
        if (const CScript *s = g.scripts.Get(n))
            check.Compile(s->text, false, Key(TextOwner::Script, n), "script " + g.scripts.Name(n));
    for (int32_t n = 0; n < g.objects.Count(); ++n) {
        const CObject *o = g.objects.Get(n);
        if (!o) continue;
        for (int type = 0; type < EventTypeCount; ++type)
            for (size_t number = 0; number < o->events[size_t(type)].size(); ++number)
                check.Event(o->events[size_t(type)][number],
                            Key(TextOwner::ObjectAction, n, type, int32_t(number)),
                            "of " + Trimmed(EventName(type, int32_t(number))) + " for object " +
                                g.objects.Name(n));
    }
    for (int32_t n = 0; n < g.rooms.Count(); ++n) {
        const CRoom *r = g.rooms.Get(n);
        if (!r) continue;
        const std::string &room = g.rooms.Name(n);
        for (size_t i = 0; i < r->instances.size(); ++i)
            if (!r->instances[i].creation_code.empty())
                check.Compile(
                    r->instances[i].creation_code, false, Key(TextOwner::InstanceCreation, n, int32_t(i)),
                    "creation code of instance " + std::to_string(r->instances[i].id) + " in room " + room);
        if (!r->creation_code.empty())
            check.Compile(r->creation_code, false, Key(TextOwner::RoomCreation, n),
                          "creation code of room " + room);
    }
    for (size_t i = 0; i < g.library_init_code.size(); ++i)
        if (!g.library_init_code[i].empty())
            check.Compile(g.library_init_code[i], false, Key(TextOwner::LibraryInit, int32_t(i)),
                          "library initialization code " + std::to_string(i + 1));
    return problems;
}

std::string FormatProblem(const CodeProblem &p) {
    std::string place = p.position.file.empty() ? std::string("game.json")
                                                : p.position.file + ":" + std::to_string(p.position.line) +
                                                      ":" + std::to_string(p.position.column);
    return place + ": error: " + p.message + "\n  in " + p.where + "\n";
}

} // namespace qx
