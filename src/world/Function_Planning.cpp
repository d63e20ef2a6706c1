// mp_ functions: linear and potential steps and paths, and the planning grids with their routes.
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "world/Collision_Main.h"
#include "world/Function_Action.h"
#include "world/Motion_Grid.h"
#include "world/Motion_Plan.h"
#include "world/Path_Main.h"

#include <algorithm>

namespace qx {

namespace {

// Red sits in the lowest byte and green in the next: 32768 is 128 * 256, a green of half strength.
constexpr int32_t RedColour = 255, GreenColour = 32768;

// Grid coordinates are integers; far beyond any room they are all alike, and kept where the
// arithmetic on them cannot overflow.
int64_t Coord(const RValue &v) {
    // 2 to the power 40 is about 1.1e12. Differences of two such values stay far inside 64 bits,
    // and a double holds them exactly, which mp_grid_path relies on when it converts them.
    constexpr int64_t Far = int64_t(1) << 40;
    return std::clamp<int64_t>(ArgInt(v), -Far, Far);
}

StepTarget All(const RValue &checkall) {
    // The target covers all instances and carries the script's checkall flag. Object below names
    // one target and has no such argument, so it passes false.
    return {ObjAll, ArgFlag(checkall)};
}
StepTarget Object(const RValue &obj) {
    return {ArgInt32(obj), false};
}

void SetFlag(RValue &result, bool v) {
    result.SetReal(v ? 1 : 0);
}

CPath *PathArg(const RValue &v) {
    CPath *p = GetPath(ArgInt32(v));
    // The error is reported here, so callers only have to stop when they get nullptr.
    if (!p) ReportActionError("Trying to assign to a non-existing path.", false);
    return p;
}

void mp_linear_step(QX_CALL) {
    // The script gives the target last, but LinearStep takes it before the numbers: args[3] first,
    // then args[0] to args[2]. The other step functions do the same.
    SetFlag(result,
            LinearStep(*self, other, All(args[3]), ArgReal(args[0]), ArgReal(args[1]), ArgReal(args[2])));
}
void mp_linear_step_object(QX_CALL) {
    SetFlag(result,
            LinearStep(*self, other, Object(args[3]), ArgReal(args[0]), ArgReal(args[1]), ArgReal(args[2])));
}
void mp_potential_step(QX_CALL) {
    SetFlag(result,
            PotentialStep(*self, other, All(args[3]), ArgReal(args[0]), ArgReal(args[1]), ArgReal(args[2])));
}
void mp_potential_step_object(QX_CALL) {
    SetFlag(result, PotentialStep(*self, other, Object(args[3]), ArgReal(args[0]), ArgReal(args[1]),
                                  ArgReal(args[2])));
}

void mp_potential_settings(QX_ARGS) {
    // A reference to the shared settings, so the values written here stay in force after the call.
    PotentialSettings &p = Potential();
    // NaN is no setting: max keeps the lower bound for it.
    auto at_least_one = [](double v) { return v >= 1 ? v : 1.0; };
    // The three numbers have a lower bound of 1 and no upper one: 0.25 is stored as 1, 30 as 30.
    p.MaxRotation = at_least_one(ArgReal(args[0]));
    p.RotationStep = at_least_one(ArgReal(args[1]));
    p.LookAhead = at_least_one(ArgReal(args[2]));
    p.RotateOnSpot = ArgFlag(args[3]);
}

template <typename Plan> void PathFunction(RValue &result, const RValue &path, Plan plan) {
    // With a missing path the plan is not run and result is left untouched, so the script sees
    // neither 1 nor 0 set here.
    if (CPath *p = PathArg(path)) SetFlag(result, plan(*p));
}

void mp_linear_path(QX_CALL) {
    // args[0] is the path, so the other arguments sit one place later than in the step functions:
    // the target is args[4] and the numbers start at args[1].
    PathFunction(result, args[0], [&](CPath &p) {
        return LinearPath(*self, other, p, All(args[4]), ArgReal(args[1]), ArgReal(args[2]),
                          ArgReal(args[3]));
    });
}
void mp_linear_path_object(QX_CALL) {
    PathFunction(result, args[0], [&](CPath &p) {
        return LinearPath(*self, other, p, Object(args[4]), ArgReal(args[1]), ArgReal(args[2]),
                          ArgReal(args[3]));
    });
}
void mp_potential_path(QX_CALL) {
    // The potential form has one number more than the linear one, args[4], which moves the target
    // on to args[5].
    PathFunction(result, args[0], [&](CPath &p) {
        return PotentialPath(*self, other, p, All(args[5]), ArgReal(args[1]), ArgReal(args[2]),
                             ArgReal(args[3]), ArgReal(args[4]));
    });
}
void mp_potential_path_object(QX_CALL) {
    PathFunction(result, args[0], [&](CPath &p) {
        return PotentialPath(*self, other, p, Object(args[5]), ArgReal(args[1]), ArgReal(args[2]),
                             ArgReal(args[3]), ArgReal(args[4]));
    });
}

void mp_grid_create(QX_ARGS) {
    // GridCreate fills this in when it fails; the text is used only for a negative id.
    std::string error;
    const int32_t id = GridCreate(ArgInt32(args[0]), ArgInt32(args[1]), ArgInt(args[2]), ArgInt(args[3]),
                                  ArgInt(args[4]), ArgInt(args[5]), error);
    if (id < 0) ReportActionError(error, false);
    // Set on failure too, so the script gets the negative id after the error is reported.
    result.SetReal(id);
}

void mp_grid_destroy(QX_ARGS) {
    GridDestroy(ArgInt(args[0]));
}

void mp_grid_clear_all(QX_ARGS) {
    // The cells are overwritten in place and the grid keeps its size. A missing grid is ignored
    // without an error, as in the other functions that edit cells.
    if (CGrid *g = GetGrid(ArgInt(args[0]))) std::fill(g->cells.begin(), g->cells.end(), GridCellFree);
}

void SetCell(const RValue *args, int32_t value) {
    CGrid *g = GetGrid(ArgInt(args[0]));
    const int64_t h = ArgInt(args[1]), v = ArgInt(args[2]);
    // Inside must be asked before Cell, which is used to write straight into the grid. Cells
    // beyond the edge are dropped quietly, so a script may pass neighbours of a border cell.
    if (g && g->Inside(h, v)) g->Cell(h, v) = value;
}
void mp_grid_clear_cell(QX_ARGS) {
    SetCell(args, GridCellFree);
}
void mp_grid_add_cell(QX_ARGS) {
    SetCell(args, GridCellBlocked);
}

void FillRectangle(const RValue *args, int32_t value) {
    if (CGrid *g = GetGrid(ArgInt(args[0])))
        g->FillRectangle(Coord(args[1]), Coord(args[2]), Coord(args[3]), Coord(args[4]), value);
}
void mp_grid_clear_rectangle(QX_ARGS) {
    FillRectangle(args, GridCellFree);
}
void mp_grid_add_rectangle(QX_ARGS) {
    FillRectangle(args, GridCellBlocked);
}

// The instances obj names, deleted ones included: self or other, every instance of the list, an
// object's family, or the first instance with an id.
template <typename Visit> void ForGridInstances(CInstance *self, CInstance *other, int32_t obj, Visit visit) {
    // The order of the tests matters: instance ids also satisfy obj >= 0, so they must be caught
    // before the last branch, or they would be taken for object indexes. Any other negative value
    // visits nothing.
    CInstanceList &list = Instances();
    if (obj == ObjSelf || obj == ObjOther) {
        // self or other may be null, in which case there is no instance to visit.
        if (CInstance *inst = obj == ObjSelf ? self : other) visit(*inst);
    } else if (obj == ObjAll) {
        for (int32_t i = 0; i < list.Count(); ++i)
            visit(*list.At(i));
    } else if (obj >= FirstInstanceIdNumber) {
        // A search through the whole list by id. It stops at the first match, so at most one
        // instance is visited.
        for (int32_t i = 0; i < list.Count(); ++i)
            if (list.At(i)->id == obj) return visit(*list.At(i));
    } else if (obj >= 0) {
        for (CInstance *inst : list.Family(obj))
            visit(*inst);
    }
}

void mp_grid_add_instances(QX_CALL) {
    CGrid *g = GetGrid(ArgInt(args[0]));
    if (!g) return;
    const bool prec = ArgFlag(args[2]);
    // Instances are added to what the grid already holds; nothing is cleared first, so a script
    // that wants a fresh state calls mp_grid_clear_all before.
    ForGridInstances(self, other, ArgInt32(args[1]),
                     [&](const CInstance &inst) { g->AddInstance(inst, prec); });
}

void mp_grid_path(QX_ARGS) {
    CGrid *g = GetGrid(ArgInt(args[0]));
    // A missing grid ends the call silently and before the path is looked up, so the path error
    // appears only when the grid exists.
    if (!g) return;
    CPath *p = PathArg(args[1]);
    if (!p) return;
    // The coordinates are made whole and limited by Coord before they become doubles, so fractions
    // given by the script do not reach FindPath.
    SetFlag(result, g->FindPath(*p, double(Coord(args[2])), double(Coord(args[3])), double(Coord(args[4])),
                                double(Coord(args[5])), ArgFlag(args[6])));
}

void mp_grid_draw(QX_CALL) {
    const CGrid *g = GetGrid(ArgInt(args[0]));
    if (!g) return;
    // Static, so the drawing function is set up on the first call and then reused for each cell
    // and each later draw.
    static const action::Builtin draw_rectangle_color("draw_rectangle_color");
    for (int64_t i = 0; i < g->hcells; ++i)
        for (int64_t j = 0; j < g->vcells; ++j) {
            // The sum is done in doubles, so large cell sizes and counts do not overflow an
            // integer.
            const double x = double(g->left) + double(i) * g->cellwidth;
            const double y = double(g->top) + double(j) * g->cellheight;
            // Only the blocked value is drawn red; any other cell value comes out green.
            const double c = g->Cell(i, j) == GridCellBlocked ? RedColour : GreenColour;
            // The right and bottom edges are one less than the next cell's start. With left 0 and
            // width 32, cell 1 runs from 32 to 63 and cell 2 starts at 64.
            draw_rectangle_color(self, other,
                                 {x, y, x + g->cellwidth - 1, y + g->cellheight - 1, c, c, c, c, 0.0});
        }
}

// The count beside each name must match the highest args index its handler reads plus one:
// mp_grid_path reads args[6] and has 7.
const FunctionRegistrar registrar([] {
    AddFunction("mp_linear_step", mp_linear_step, 4);
    AddFunction("mp_linear_step_object", mp_linear_step_object, 4);
    AddFunction("mp_potential_settings", mp_potential_settings, 4);
    AddFunction("mp_potential_step", mp_potential_step, 4);
    AddFunction("mp_potential_step_object", mp_potential_step_object, 4);
    AddFunction("mp_linear_path", mp_linear_path, 5);
    AddFunction("mp_linear_path_object", mp_linear_path_object, 5);
    AddFunction("mp_potential_path", mp_potential_path, 6);
    AddFunction("mp_potential_path_object", mp_potential_path_object, 6);
    AddFunction("mp_grid_create", mp_grid_create, 6);
    AddFunction("mp_grid_destroy", mp_grid_destroy, 1);
    AddFunction("mp_grid_clear_all", mp_grid_clear_all, 1);
    AddFunction("mp_grid_clear_cell", mp_grid_clear_cell, 3);
    AddFunction("mp_grid_clear_rectangle", mp_grid_clear_rectangle, 5);
    AddFunction("mp_grid_add_cell", mp_grid_add_cell, 3);
    AddFunction("mp_grid_add_rectangle", mp_grid_add_rectangle, 5);
    AddFunction("mp_grid_add_instances", mp_grid_add_instances, 3);
    AddFunction("mp_grid_path", mp_grid_path, 7);
    AddFunction("mp_grid_draw", mp_grid_draw, 1);
});

} // namespace

} // namespace qx
