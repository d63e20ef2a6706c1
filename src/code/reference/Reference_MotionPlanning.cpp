// Reference of the built-in functions: motion planning.
#include "code/Code_Reference.h"

namespace qx {
namespace {

// Lists the step, path and grid functions for motion planning in one constant table built at
// start-up. The step and path entries come in pairs: the plain form ends its arguments with
// checkall, the _object form with obj, so an edit to one description usually needs its partner
// checked. Step entries describe a single move, whereas path entries name a path first and report
// 1 on success. The grid entries form a life cycle: mp_grid_create returns the id that the others
// take as first argument, cells start free, the add entries forbid them, the clear entries free
// them again, and mp_grid_destroy ends the id's use.
const ReferenceTable table(
    "Motion planning", ReferenceKind::Function,
    {
        {"mp_linear_step", "x, y, stepsize, checkall",
         "One step straight towards (x, y), stopping at obstacles."},
        {"mp_linear_step_object", "x, y, stepsize, obj",
         "One step straight towards (x, y), stopping at instances of obj."},
        {"mp_potential_settings", "maxrot, rotstep, ahead, onspot",
         "Sets how potential steps avoid obstacles."},
        {"mp_potential_step", "x, y, stepsize, checkall", "One step towards (x, y) around obstacles."},
        {"mp_potential_step_object", "x, y, stepsize, obj",
         "One step towards (x, y) around instances of obj."},
        {"mp_linear_path", "path, xg, yg, stepsize, checkall",
         "Computes a straight path to (xg, yg); 1 when it reaches the goal."},
        {"mp_linear_path_object", "path, xg, yg, stepsize, obj",
         "Computes a straight path to (xg, yg) avoiding obj; 1 when it reaches the goal."},
        {"mp_potential_path", "path, xg, yg, stepsize, factor, checkall",
         "Computes a path around obstacles to (xg, yg); 1 when it reaches the goal."},
        {"mp_potential_path_object", "path, xg, yg, stepsize, factor, obj",
         "Computes a path around instances of obj to (xg, yg); 1 when it reaches the goal."},
        {"mp_grid_create", "left, top, hcells, vcells, cellwidth, cellheight",
         "A new planning grid with every cell free; returns its id."},
        {"mp_grid_destroy", "id", "Frees the planning grid."},
        {"mp_grid_clear_all", "id", "Marks every cell of the planning grid free."},
        {"mp_grid_clear_cell", "id, h, v", "Marks a cell free."},
        {"mp_grid_clear_rectangle", "id, left, top, right, bottom", "Marks the cells of the rectangle free."},
        {"mp_grid_add_cell", "id, h, v", "Marks a cell forbidden."},
        {"mp_grid_add_rectangle", "id, left, top, right, bottom",
         "Marks the cells of the rectangle forbidden."},
        {"mp_grid_add_instances", "id, obj, prec", "Marks the cells that instances of obj cover forbidden."},
        {"mp_grid_path", "id, path, xstart, ystart, xgoal, ygoal, allowdiag",
         "Computes a path through the free cells of a grid; 1 when one exists."},
        {"mp_grid_draw", "id", "Draws the planning grid, free cells green and forbidden cells red."},
    });

} // namespace
} // namespace qx
