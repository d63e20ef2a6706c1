// 3D mode: switching it, the matrices of the world, view and projection transforms (row vectors,
// left-handed, as the games' device uses them), the world transform and its stack, the 3D primitive
// buffer, the ready-made shapes, lights and fog.
#pragma once
#include "platform/Platform_GL.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// A 4 x 4 matrix for row vectors (v' = v M), stored row by row: m[r * 4 + c].
using Matrix4 = std::array<double, 16>;

Matrix4 MatrixIdentity();
// a then b: the product a b.
Matrix4 MatrixMultiply(const Matrix4 &a, const Matrix4 &b);
Matrix4 MatrixTranslation(double x, double y, double z);
Matrix4 MatrixScaling(double x, double y, double z);
// Rotations by a radians about an axis (turning y towards z, z towards x, x towards y for positive a).
Matrix4 MatrixRotationX(double a);
Matrix4 MatrixRotationY(double a);
Matrix4 MatrixRotationZ(double a);
// About the axis (x, y, z), which need not have length 1; the identity for a zero axis.
Matrix4 MatrixRotationAxis(double x, double y, double z, double a);
// Left-handed camera at eye looking at target with the given up direction.
Matrix4 MatrixLookAt(const std::array<double, 3> &eye, const std::array<double, 3> &target,
                     const std::array<double, 3> &up);
// Left-handed projections onto clip space with z from 0 (near) to w (far).
Matrix4 MatrixPerspectiveFov(double fovy, double aspect, double znear, double zfar);
Matrix4 MatrixPerspective(double w, double h, double znear, double zfar);
Matrix4 MatrixOrtho(double w, double h, double znear, double zfar);
// (x, y, z, 1) M, divided by w when w is not 0.
std::array<double, 3> TransformPoint(const Matrix4 &m, double x, double y, double z);
// The device's form of a matrix.
DeviceMatrix ToDevice(const Matrix4 &m);
// A view and projection made for the device: clip z from -w to w and y turned so that the top of
// the picture lands on the targets' row 0.
DeviceMatrix DeviceProjection(const Matrix4 &view, const Matrix4 &projection);

// Sets the device's view and projection.
void SetView3D(const Matrix4 &view, const Matrix4 &projection);
// Sets the device's view, keeping the projection it has.
void SetViewOnly(const Matrix4 &view);
// The projection the device has now (also when the 2D drawing set it).
Matrix4 &CurrentProjection();
// The view and projection showing the room rectangle (left, top, w, h) turned by angle degrees: the
// orthographic one, or the perspective one with the camera w in front of the plane z = 0.
void SetRoomViewProjection(bool perspective, double angle, double h, double w, double top, double left);

// Switches 3D mode; nothing happens when it already has that value.
void Set3DMode(bool on);
void SetHidden(bool on);
void SetPerspective(bool on);
void SetCulling(bool on);
void SetLighting(bool on);
void SetShading(bool smooth);
void SetFog(bool on, int32_t colour, double start, double end);

// The world transform.
const Matrix4 &WorldTransform();
void SetWorldTransform(const Matrix4 &m);
// Multiplies the world transform by m on the right: m applies after what is there.
void AddWorldTransform(const Matrix4 &m);
// Back to the identity (the device's reset does the same on its side).
void ForgetWorldTransform();

constexpr size_t MaxTransformStack = 1001;
void TransformStackClear();
bool TransformStackEmpty();
bool TransformStackPush();
bool TransformStackPop();
bool TransformStackTop();
bool TransformStackDiscard();

// The 3D primitive buffer.
struct Primitive3D {
    int32_t kind = 0;
    int32_t texture = -1;
    std::vector<Vertex3D> v; // at most 1001
};
constexpr size_t MaxPrimitive3DVertices = 1001;
Primitive3D &Primitive3DBuffer();
void Primitive3DBegin(int32_t kind, int32_t texture);
void Primitive3DVertex(double x, double y, double z, double nx, double ny, double nz, uint32_t colour,
                       double u, double v);
void Primitive3DEnd();
// Draws a primitive with a texture id (-1 or an id naming no texture: none); nothing for a kind
// outside 1 .. 6 or fewer vertices than one primitive needs.
void DrawPrimitive3D(int32_t kind, const Vertex3D *v, size_t n, int32_t texture);

// Shapes as lists of primitives, every vertex coloured colour.
struct Shape3D {
    struct Part {
        int32_t kind;
        std::vector<Vertex3D> v;
    };
    std::vector<Part> parts;
};
Shape3D BlockShape(double x1, double y1, double z1, double x2, double y2, double z2, double hrep, double vrep,
                   uint32_t colour);
Shape3D CylinderShape(double x1, double y1, double z1, double x2, double y2, double z2, double hrep,
                      double vrep, bool closed, int64_t steps, uint32_t colour);
Shape3D ConeShape(double x1, double y1, double z1, double x2, double y2, double z2, double hrep, double vrep,
                  bool closed, int64_t steps, uint32_t colour);
Shape3D EllipsoidShape(double x1, double y1, double z1, double x2, double y2, double z2, double hrep,
                       double vrep, int64_t steps, uint32_t colour);
// No parts when the wall has no length.
Shape3D WallShape(double x1, double y1, double z1, double x2, double y2, double z2, double hrep, double vrep,
                  uint32_t colour);
Shape3D FloorShape(double x1, double y1, double z1, double x2, double y2, double z2, double hrep, double vrep,
                   uint32_t colour);
// Draws the shape's parts with the texture, texture coordinates wrapping meanwhile.
void DrawShape3D(const Shape3D &shape, int32_t texture);

// Models: records of primitives, vertices and shapes, drawn at any position, saved as text.
struct ModelRecord {
    int32_t kind = 0;
    std::array<double, 10> r{};
};
enum ModelRecordKind : int32_t {
    ModelBegin = 0,
    ModelEnd = 1,
    ModelVertex = 2, // ... 9: the vertex forms in the order of the d3d_vertex functions
    ModelVertexLast = 9,
    ModelBlock = 10,
    ModelCylinder = 11,
    ModelCone = 12,
    ModelEllipsoid = 13,
    ModelWall = 14,
    ModelFloor = 15,
};
class C3D_Model {
public:
    std::vector<ModelRecord> records;
    void Add(int32_t kind, std::initializer_list<double> values);
    // Replays the records with (x, y, z) added to every position and texture as the texture.
    void Draw(double x, double y, double z, int32_t texture) const;
    // The text of the model file: version 100, the count, a line per record (CR LF line ends).
    std::string Text() const;
    // Clears the model and reads a model file's text; false when it stops early (what was read
    // before stays; a version other than 100 leaves the model empty).
    bool ReadText(std::string_view text);
};
// A new empty model in the first free slot.
int32_t ModelCreate();
// The model, or nullptr when the index names none.
C3D_Model *Model(int32_t index);
void ModelDestroy(int32_t index);
bool ModelSave(int32_t index, const std::string &game_path);
bool ModelLoad(int32_t index, const std::string &game_path);

// Lights 0 .. 7.
void DefineDirectionLight(int32_t index, double dx, double dy, double dz, int32_t colour);
void DefinePointLight(int32_t index, double x, double y, double z, double range, int32_t colour);
void EnableLight(int32_t index, bool on);

} // namespace qx
