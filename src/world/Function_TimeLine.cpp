// Script functions of the time-line resources: queries, adding and deleting time lines, and
// editing their moments.
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "world/Event_Main.h"
#include "world/TimeLine_Main.h"

namespace qx {

namespace {

int32_t Int(const RValue &v) {
    return RoundToInt32(ArgReal(v));
}

// Replaces the moments by a copy that can be edited while the old ones may still be running.
std::vector<RMoment> &EditableMoments(CTimeLine &t) {
    auto old = std::make_shared<std::vector<RMoment>>(std::move(t.moments));
    t.moments = *old;
    RetireLater(std::move(old));
    return t.moments;
}

void timeline_exists(QX_ARGS) {
    result.SetReal(TimeLineExists(Int(args[0])) ? 1 : 0);
}

void timeline_get_name(QX_ARGS) {
    result.SetString(TimeLineName(Int(args[0])));
}

void timeline_add(QX_ARGS) {
    result.SetReal(AddTimeLine());
}

void timeline_delete(QX_ARGS) {
    if (!DeleteTimeLine(Int(args[0]))) ReportActionError("Trying to delete non-existing timeline.", false);
}

void timeline_moment_add(QX_ARGS) {
    CTimeLine *t = GetTimeLine(Int(args[0]));
    if (!t) return;
    EditableMoments(*t);
    const int32_t index = AddMoment(*t, Int(args[1]));
    AddCodeAction(t->moments[size_t(index)].event, args[2].str.str());
}

void timeline_moment_clear(QX_ARGS) {
    CTimeLine *t = GetTimeLine(Int(args[0]));
    if (!t || FindMoment(*t, Int(args[1])) < 0) return;
    EditableMoments(*t);
    RemoveMoment(*t, Int(args[1]));
}

const FunctionRegistrar registrar([] {
    AddFunction("timeline_exists", timeline_exists, 1);
    AddFunction("timeline_get_name", timeline_get_name, 1);
    AddFunction("timeline_name", timeline_get_name, 1);
    AddFunction("timeline_add", timeline_add, 0);
    AddFunction("timeline_delete", timeline_delete, 1);
    AddFunction("timeline_moment_add", timeline_moment_add, 3);
    AddFunction("timeline_moment_clear", timeline_moment_clear, 2);
});

} // namespace

} // namespace qx
