// d3d_ functions: 3D mode and its states, primitives with normals, shapes, projections, the world
// transform and its stack, and lights.
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Texture.h"

#include <cmath>
#include <string>

namespace qx {

namespace {

// Degrees into the radians of the device's rotations, which turn the other way.
double Turn(const RValue &degrees) {
    // 90 degrees become about -1.5708. Rotation functions must all pass through here to turn the
    // same way.
    return -ArgReal(degrees) * M_PI / 180.0;
}

// Script functions answer with a real, so true is returned as 1 and false as 0.
void SetBool(RValue &result, bool b) {
    result = RValue(b ? 1.0 : 0.0);
}

// The number that ends each AddFunction call is the function's argument count and must cover the
// highest args index its body uses: d3d_set_fog reads up to args[3] and gives 4. The bodies
// themselves don't check it.
void AddModeFunctions() {
    AddFunction(
        "d3d_start", [](QX_ARGS) { Set3DMode(true); }, 0);
    AddFunction(
        "d3d_end", [](QX_ARGS) { Set3DMode(false); }, 0);
    AddFunction(
        "d3d_set_perspective", [](QX_ARGS) { SetPerspective(ArgFlag(args[0])); }, 1);
    AddFunction(
        "d3d_set_hidden", [](QX_ARGS) { SetHidden(ArgFlag(args[0])); }, 1);
    AddFunction(
        "d3d_set_depth", [](QX_ARGS) { SetDrawDepth(ArgReal(args[0])); }, 1);
    AddFunction(
        "d3d_set_lighting", [](QX_ARGS) { SetLighting(ArgFlag(args[0])); }, 1);
    AddFunction(
        "d3d_set_shading", [](QX_ARGS) { SetShading(ArgFlag(args[0])); }, 1);
    AddFunction(
        "d3d_set_culling", [](QX_ARGS) { SetCulling(ArgFlag(args[0])); }, 1);
    AddFunction(
        "d3d_set_fog",
        [](QX_ARGS) { SetFog(ArgFlag(args[0]), ArgInt32(args[1]), ArgReal(args[2]), ArgReal(args[3])); }, 4);
}

// Joins the eight vertex forms into one call. p, n and tex point into the argument array, at
// three, three and two consecutive values; a null n or tex gives zeros for that part.
void Vertex(const RValue *p, const RValue *n, uint32_t colour, const RValue *tex) {
    Primitive3DVertex(ArgReal(p[0]), ArgReal(p[1]), ArgReal(p[2]), n ? ArgReal(n[0]) : 0,
                      n ? ArgReal(n[1]) : 0, n ? ArgReal(n[2]) : 0, colour, tex ? ArgReal(tex[0]) : 0,
                      tex ? ArgReal(tex[1]) : 0);
}

// Takes two consecutive arguments, an integer colour and the real after it, and combines them into
// the one value a vertex carries.
uint32_t ColourArg(const RValue *c) {
    return VertexColour(ArgInt32(c[0]), ArgReal(c[1]));
}

// The vertex functions differ only in where each part starts in args. Position comes first, then
// the normal, the texture coordinates and the colour pair, each present only if the name mentions
// it. Forms without a colour use the drawing colour at the moment the vertex is added, so a change
// of colour between two vertices affects only the later one.
void AddPrimitiveFunctions() {
    // Passes -1 as the texture, where the textured form passes its second argument.
    AddFunction(
        "d3d_primitive_begin", [](QX_ARGS) { Primitive3DBegin(ArgInt32(args[0]), -1); }, 1);
    AddFunction(
        "d3d_primitive_begin_texture",
        [](QX_ARGS) { Primitive3DBegin(ArgInt32(args[0]), ArgInt32(args[1])); }, 2);
    // The buffer stays as it is until the next begin.
    AddFunction(
        "d3d_primitive_end", [](QX_ARGS) { Primitive3DEnd(); }, 0);
    AddFunction(
        "d3d_vertex", [](QX_ARGS) { Vertex(args, nullptr, Drawing().color, nullptr); }, 3);
    AddFunction(
        "d3d_vertex_color", [](QX_ARGS) { Vertex(args, nullptr, ColourArg(args + 3), nullptr); }, 5);
    AddFunction(
        "d3d_vertex_texture", [](QX_ARGS) { Vertex(args, nullptr, Drawing().color, args + 3); }, 5);
    // Position at 0 to 2, texture coordinates at 3 and 4, colour pair at 5 and 6, which makes 7
    // arguments.
    AddFunction(
        "d3d_vertex_texture_color", [](QX_ARGS) { Vertex(args, nullptr, ColourArg(args + 5), args + 3); }, 7);
    AddFunction(
        "d3d_vertex_normal", [](QX_ARGS) { Vertex(args, args + 3, Drawing().color, nullptr); }, 6);
    AddFunction(
        "d3d_vertex_normal_color", [](QX_ARGS) { Vertex(args, args + 3, ColourArg(args + 6), nullptr); }, 8);
    AddFunction(
        "d3d_vertex_normal_texture", [](QX_ARGS) { Vertex(args, args + 3, Drawing().color, args + 6); }, 8);
    // The fullest form: position at 0, normal at 3, texture coordinates at 6 and the colour pair
    // at 8, which makes 10.
    AddFunction(
        "d3d_vertex_normal_texture_color",
        [](QX_ARGS) { Vertex(args, args + 3, ColourArg(args + 8), args + 6); }, 10);
}

// The corners of a shape's arguments.
struct Corners {
    // Filled from the first six arguments in this order, so it fits only functions whose argument
    // list opens with two corners.
    double x1, y1, z1, x2, y2, z2;
    explicit Corners(const RValue *a)
        : x1(ArgReal(a[0])), y1(ArgReal(a[1])), z1(ArgReal(a[2])), x2(ArgReal(a[3])), y2(ArgReal(a[4])),
          z2(ArgReal(a[5])) {}
};

// Every shape is built first and then handed to DrawShape3D. Arguments 0 to 5 are the corners, 6
// goes to DrawShape3D, and 7 onwards go to the function that builds the shape. The colour is the
// drawing colour at the time of the call.
void AddShapeFunctions() {
    AddFunction(
        "d3d_draw_block",
        [](QX_ARGS) {
            const Corners c(args);
            DrawShape3D(BlockShape(c.x1, c.y1, c.z1, c.x2, c.y2, c.z2, ArgReal(args[7]), ArgReal(args[8]),
                                   Drawing().color),
                        ArgInt32(args[6]));
        },
        9);
    AddFunction(
        "d3d_draw_wall",
        [](QX_ARGS) {
            const Corners c(args);
            DrawShape3D(WallShape(c.x1, c.y1, c.z1, c.x2, c.y2, c.z2, ArgReal(args[7]), ArgReal(args[8]),
                                  Drawing().color),
                        ArgInt32(args[6]));
        },
        9);
    AddFunction(
        "d3d_draw_floor",
        [](QX_ARGS) {
            const Corners c(args);
            DrawShape3D(FloorShape(c.x1, c.y1, c.z1, c.x2, c.y2, c.z2, ArgReal(args[7]), ArgReal(args[8]),
                                   Drawing().color),
                        ArgInt32(args[6]));
        },
        9);
    // Adds a flag at 9 and an integer at 10 to the arguments a block takes.
    AddFunction(
        "d3d_draw_cylinder",
        [](QX_ARGS) {
            const Corners c(args);
            DrawShape3D(CylinderShape(c.x1, c.y1, c.z1, c.x2, c.y2, c.z2, ArgReal(args[7]), ArgReal(args[8]),
                                      ArgFlag(args[9]), ArgInt(args[10]), Drawing().color),
                        ArgInt32(args[6]));
        },
        11);
    AddFunction(
        "d3d_draw_cone",
        [](QX_ARGS) {
            const Corners c(args);
            DrawShape3D(ConeShape(c.x1, c.y1, c.z1, c.x2, c.y2, c.z2, ArgReal(args[7]), ArgReal(args[8]),
                                  ArgFlag(args[9]), ArgInt(args[10]), Drawing().color),
                        ArgInt32(args[6]));
        },
        11);
    // Has no flag as the cylinder and cone do, so its integer sits at 9 and the count is 10.
    AddFunction(
        "d3d_draw_ellipsoid",
        [](QX_ARGS) {
            const Corners c(args);
            DrawShape3D(EllipsoidShape(c.x1, c.y1, c.z1, c.x2, c.y2, c.z2, ArgReal(args[7]), ArgReal(args[8]),
                                       ArgInt(args[9]), Drawing().color),
                        ArgInt32(args[6]));
        },
        10);
}

// Reads nine consecutive reals as three triples, so a must point at no fewer than nine arguments.
Matrix4 LookAt(const RValue *a) {
    return MatrixLookAt({ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2])},
                        {ArgReal(a[3]), ArgReal(a[4]), ArgReal(a[5])},
                        {ArgReal(a[6]), ArgReal(a[7]), ArgReal(a[8])});
}

void AddProjectionFunctions() {
    // Sets the view alone; d3d_set_projection_ext takes the same first nine arguments and supplies
    // a projection matrix as well.
    AddFunction(
        "d3d_set_projection", [](QX_ARGS) { SetViewOnly(LookAt(args)); }, 9);
    AddFunction(
        "d3d_set_projection_ext",
        [](QX_ARGS) {
            // Converted to radians without Turn, because a field of view is a size and not a
            // direction: 45 becomes about 0.7854, and negating it would be wrong.
            SetView3D(LookAt(args), MatrixPerspectiveFov(ArgReal(args[9]) * M_PI / 180.0, ArgReal(args[10]),
                                                         ArgReal(args[11]), ArgReal(args[12])));
        },
        13);
    AddFunction(
        "d3d_set_projection_ortho",
        [](QX_ARGS) {
            // The five arguments are handed over in reverse. A call with 0, 0, 640, 480, 30
            // arrives as 30, 480, 640, 0, 0 after the flag, so keep this order when editing.
            SetRoomViewProjection(false, ArgReal(args[4]), ArgReal(args[3]), ArgReal(args[2]),
                                  ArgReal(args[1]), ArgReal(args[0]));
        },
        5);
    AddFunction(
        "d3d_set_projection_perspective",
        [](QX_ARGS) {
            // The same reversal as for the orthographic form; only the flag differs.
            SetRoomViewProjection(true, ArgReal(args[4]), ArgReal(args[3]), ArgReal(args[2]),
                                  ArgReal(args[1]), ArgReal(args[0]));
        },
        5);
}

// The set functions replace the world transform, while the add functions combine a new matrix with
// the present one. Each pair builds its matrix in the same way, so a change to one belongs in the
// other too.
void AddTransformFunctions() {
    AddFunction(
        "d3d_transform_set_identity", [](QX_ARGS) { SetWorldTransform(MatrixIdentity()); }, 0);
    AddFunction(
        "d3d_transform_set_translation",
        [](QX_ARGS) {
            SetWorldTransform(MatrixTranslation(ArgReal(args[0]), ArgReal(args[1]), ArgReal(args[2])));
        },
        3);
    AddFunction(
        "d3d_transform_add_translation",
        [](QX_ARGS) {
            AddWorldTransform(MatrixTranslation(ArgReal(args[0]), ArgReal(args[1]), ArgReal(args[2])));
        },
        3);
    AddFunction(
        "d3d_transform_set_scaling",
        [](QX_ARGS) {
            SetWorldTransform(MatrixScaling(ArgReal(args[0]), ArgReal(args[1]), ArgReal(args[2])));
        },
        3);
    AddFunction(
        "d3d_transform_add_scaling",
        [](QX_ARGS) {
            AddWorldTransform(MatrixScaling(ArgReal(args[0]), ArgReal(args[1]), ArgReal(args[2])));
        },
        3);
    // Angles come in degrees and go through Turn, which also reverses their sign; the same holds
    // for the other rotations below.
    AddFunction(
        "d3d_transform_set_rotation_x", [](QX_ARGS) { SetWorldTransform(MatrixRotationX(Turn(args[0]))); },
        1);
    AddFunction(
        "d3d_transform_set_rotation_y", [](QX_ARGS) { SetWorldTransform(MatrixRotationY(Turn(args[0]))); },
        1);
    AddFunction(
        "d3d_transform_set_rotation_z", [](QX_ARGS) { SetWorldTransform(MatrixRotationZ(Turn(args[0]))); },
        1);
    AddFunction(
        "d3d_transform_add_rotation_x", [](QX_ARGS) { AddWorldTransform(MatrixRotationX(Turn(args[0]))); },
        1);
    AddFunction(
        "d3d_transform_add_rotation_y", [](QX_ARGS) { AddWorldTransform(MatrixRotationY(Turn(args[0]))); },
        1);
    AddFunction(
        "d3d_transform_add_rotation_z", [](QX_ARGS) { AddWorldTransform(MatrixRotationZ(Turn(args[0]))); },
        1);
    // The axis is in the first three arguments and the angle in the fourth; only the angle goes
    // through Turn.
    AddFunction(
        "d3d_transform_set_rotation_axis",
        [](QX_ARGS) {
            SetWorldTransform(
                MatrixRotationAxis(ArgReal(args[0]), ArgReal(args[1]), ArgReal(args[2]), Turn(args[3])));
        },
        4);
    AddFunction(
        "d3d_transform_add_rotation_axis",
        [](QX_ARGS) {
            AddWorldTransform(
                MatrixRotationAxis(ArgReal(args[0]), ArgReal(args[1]), ArgReal(args[2]), Turn(args[3])));
        },
        4);
    // The one stack function that sets no result; the others report 1 or 0.
    AddFunction(
        "d3d_transform_stack_clear", [](QX_ARGS) { TransformStackClear(); }, 0);
    AddFunction(
        "d3d_transform_stack_empty", [](QX_ARGS) { SetBool(result, TransformStackEmpty()); }, 0);
    AddFunction(
        "d3d_transform_stack_push", [](QX_ARGS) { SetBool(result, TransformStackPush()); }, 0);
    AddFunction(
        "d3d_transform_stack_pop", [](QX_ARGS) { SetBool(result, TransformStackPop()); }, 0);
    AddFunction(
        "d3d_transform_stack_top", [](QX_ARGS) { SetBool(result, TransformStackTop()); }, 0);
    AddFunction(
        "d3d_transform_stack_discard", [](QX_ARGS) { SetBool(result, TransformStackDiscard()); }, 0);
}

// Both define functions start with the light's number, the same number d3d_light_enable takes to
// switch it.
void AddLightFunctions() {
    AddFunction(
        "d3d_light_define_direction",
        [](QX_ARGS) {
            DefineDirectionLight(ArgInt32(args[0]), ArgReal(args[1]), ArgReal(args[2]), ArgReal(args[3]),
                                 ArgInt32(args[4]));
        },
        5);
    AddFunction(
        "d3d_light_define_point",
        [](QX_ARGS) {
            // One real more than a direction light, which moves the colour from argument 4 to
            // argument 5.
            DefinePointLight(ArgInt32(args[0]), ArgReal(args[1]), ArgReal(args[2]), ArgReal(args[3]),
                             ArgReal(args[4]), ArgInt32(args[5]));
        },
        6);
    AddFunction(
        "d3d_light_enable", [](QX_ARGS) { EnableLight(ArgInt32(args[0]), ArgFlag(args[1])); }, 2);
}

// Records into the model named by the first argument; nothing for an index that names none.
template <typename Make> void Record(const RValue &index, Make &&make) {
    // make runs at once, inside this call, which is why the callers' lambdas may capture args by
    // reference.
    if (C3D_Model *m = Model(ArgInt32(index))) make(*m);
}

double R(const RValue &v) {
    return ArgReal(v);
}
double I(const RValue &v) {
    // Goes through ArgInt first, so a colour, kind or step count is stored as a whole number.
    return double(ArgInt(v));
}
double F(const RValue &v) {
    // Reduces the argument to exactly 1 or 0, so the record holds the decision and not the value
    // it came from.
    return ArgFlag(v) ? 1.0 : 0.0;
}

// These mirror the primitive and shape functions, but append a record to a model in place of
// drawing. The model's index comes first, so the other arguments stand one place later than in the
// direct vertex functions. Nothing is drawn until d3d_model_draw, and the drawing colour is not
// recorded.
void AddModelFunctions() {
    AddFunction(
        "d3d_model_create", [](QX_ARGS) { result = RValue(double(ModelCreate())); }, 0);
    AddFunction(
        "d3d_model_destroy", [](QX_ARGS) { ModelDestroy(ArgInt32(args[0])); }, 1);
    // Empties the model but keeps it, so its index remains usable, unlike after d3d_model_destroy.
    AddFunction(
        "d3d_model_clear", [](QX_ARGS) { Record(args[0], [](C3D_Model &m) { m.records.clear(); }); }, 1);
    AddFunction(
        "d3d_model_save", [](QX_ARGS) { ModelSave(ArgInt32(args[0]), std::string(ArgString(args[1]))); }, 2);
    AddFunction(
        "d3d_model_load", [](QX_ARGS) { ModelLoad(ArgInt32(args[0]), std::string(ArgString(args[1]))); }, 2);
    AddFunction(
        "d3d_model_draw",
        [](QX_ARGS) {
            // Looks the model up itself instead of using Record, as drawing only needs const
            // access; an index that names no model draws nothing.
            if (const C3D_Model *m = Model(ArgInt32(args[0])))
                m->Draw(ArgReal(args[1]), ArgReal(args[2]), ArgReal(args[3]), ArgInt32(args[4]));
        },
        5);
    // Records just the kind of primitive. Unlike d3d_primitive_begin_texture there is no texture
    // argument here.
    AddFunction(
        "d3d_model_primitive_begin",
        [](QX_ARGS) { Record(args[0], [&](C3D_Model &m) { m.Add(ModelBegin, {I(args[1])}); }); }, 2);
    AddFunction(
        "d3d_model_primitive_end",
        [](QX_ARGS) { Record(args[0], [](C3D_Model &m) { m.Add(ModelEnd, {}); }); }, 1);
    AddFunction(
        "d3d_model_vertex",
        [](QX_ARGS) {
            // Vertex records are numbered 2 to 9: start at 2, add 1 for a colour, 2 for texture
            // coordinates and 4 for a normal. A plain vertex is 2, and one with a normal and a
            // texture is 2 + 4 + 2 = 8.
            Record(args[0], [&](C3D_Model &m) { m.Add(2, {R(args[1]), R(args[2]), R(args[3])}); });
        },
        4);
    AddFunction(
        "d3d_model_vertex_color",
        [](QX_ARGS) {
            Record(args[0], [&](C3D_Model &m) {
                // The colour and the real after it are stored as two separate values, not combined
                // as ColourArg does for a direct vertex.
                m.Add(3, {R(args[1]), R(args[2]), R(args[3]), I(args[4]), R(args[5])});
            });
        },
        6);
    AddFunction(
        "d3d_model_vertex_texture",
        [](QX_ARGS) {
            Record(args[0], [&](C3D_Model &m) {
                m.Add(4, {R(args[1]), R(args[2]), R(args[3]), R(args[4]), R(args[5])});
            });
        },
        6);
    AddFunction(
        "d3d_model_vertex_texture_color",
        [](QX_ARGS) {
            Record(args[0], [&](C3D_Model &m) {
                // Kind 5 is 2 + 2 + 1, texture coordinates and colour. Its seven values are the
                // position, the coordinates and then the colour pair.
                m.Add(5,
                      {R(args[1]), R(args[2]), R(args[3]), R(args[4]), R(args[5]), I(args[6]), R(args[7])});
            });
        },
        8);
    AddFunction(
        "d3d_model_vertex_normal",
        [](QX_ARGS) {
            Record(args[0], [&](C3D_Model &m) {
                m.Add(6, {R(args[1]), R(args[2]), R(args[3]), R(args[4]), R(args[5]), R(args[6])});
            });
        },
        7);
    AddFunction(
        "d3d_model_vertex_normal_color",
        [](QX_ARGS) {
            Record(args[0], [&](C3D_Model &m) {
                // Kinds 7 and 8 both hold eight values, so only the kind tells a colour pair from
                // texture coordinates at the end.
                m.Add(7, {R(args[1]), R(args[2]), R(args[3]), R(args[4]), R(args[5]), R(args[6]), I(args[7]),
                          R(args[8])});
            });
        },
        9);
    AddFunction(
        "d3d_model_vertex_normal_texture",
        [](QX_ARGS) {
            Record(args[0], [&](C3D_Model &m) {
                m.Add(8, {R(args[1]), R(args[2]), R(args[3]), R(args[4]), R(args[5]), R(args[6]), R(args[7]),
                          R(args[8])});
            });
        },
        9);
    AddFunction(
        "d3d_model_vertex_normal_texture_color",
        [](QX_ARGS) {
            Record(args[0], [&](C3D_Model &m) {
                // Kind 9 has all the parts, 2 + 1 + 2 + 4, and ten values.
                m.Add(9, {R(args[1]), R(args[2]), R(args[3]), R(args[4]), R(args[5]), R(args[6]), R(args[7]),
                          R(args[8]), I(args[9]), R(args[10])});
            });
        },
        11);
    AddFunction(
        "d3d_model_block",
        [](QX_ARGS) {
            Record(args[0], [&](C3D_Model &m) {
                // The leading model index pushes the corners to 1 to 6, but the argument
                // d3d_draw_block has at 6 is left out, so the last two values are at 7 and 8 in
                // both functions. The wall and the floor follow the same pattern.
                m.Add(ModelBlock, {R(args[1]), R(args[2]), R(args[3]), R(args[4]), R(args[5]), R(args[6]),
                                   R(args[7]), R(args[8])});
            });
        },
        9);
    AddFunction(
        "d3d_model_wall",
        [](QX_ARGS) {
            Record(args[0], [&](C3D_Model &m) {
                m.Add(ModelWall, {R(args[1]), R(args[2]), R(args[3]), R(args[4]), R(args[5]), R(args[6]),
                                  R(args[7]), R(args[8])});
            });
        },
        9);
    AddFunction(
        "d3d_model_floor",
        [](QX_ARGS) {
            Record(args[0], [&](C3D_Model &m) {
                m.Add(ModelFloor, {R(args[1]), R(args[2]), R(args[3]), R(args[4]), R(args[5]), R(args[6]),
                                   R(args[7]), R(args[8])});
            });
        },
        9);
    AddFunction(
        "d3d_model_cylinder",
        [](QX_ARGS) {
            Record(args[0], [&](C3D_Model &m) {
                // Ten values: six for the corners, two reals, the flag as 1 or 0 and the whole
                // number. The cone's record has the same layout and differs only in its kind.
                m.Add(ModelCylinder, {R(args[1]), R(args[2]), R(args[3]), R(args[4]), R(args[5]), R(args[6]),
                                      R(args[7]), R(args[8]), F(args[9]), I(args[10])});
            });
        },
        11);
    AddFunction(
        "d3d_model_cone",
        [](QX_ARGS) {
            Record(args[0], [&](C3D_Model &m) {
                m.Add(ModelCone, {R(args[1]), R(args[2]), R(args[3]), R(args[4]), R(args[5]), R(args[6]),
                                  R(args[7]), R(args[8]), F(args[9]), I(args[10])});
            });
        },
        11);
    AddFunction(
        "d3d_model_ellipsoid",
        [](QX_ARGS) {
            Record(args[0], [&](C3D_Model &m) {
                // Nine values, one fewer than for the cylinder or cone, because there is no flag
                // before the whole number.
                m.Add(ModelEllipsoid, {R(args[1]), R(args[2]), R(args[3]), R(args[4]), R(args[5]), R(args[6]),
                                       R(args[7]), R(args[8]), I(args[9])});
            });
        },
        10);
}

// Gathers the groups above; a new group of functions has to be called from here, or its names are
// never added.
void Add3DFunctions() {
    AddModeFunctions();
    AddPrimitiveFunctions();
    AddShapeFunctions();
    AddProjectionFunctions();
    AddTransformFunctions();
    AddLightFunctions();
    AddModelFunctions();
}

// Constructed during static initialisation, and this is what hands Add3DFunctions over for
// registration; nothing else here refers to it, so removing this apparently idle constant would
// lose all the functions above.
const FunctionRegistrar registrar(Add3DFunctions);

} // namespace

} // namespace qx
