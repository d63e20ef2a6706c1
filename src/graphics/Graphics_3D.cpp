// 3D mode over the drawing device: matrices, the world transform and its stack, primitives with
// normals, shapes, lights and fog.
#include "graphics/Graphics_3D.h"

#include "code/Code_Value.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Texture.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Files.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

namespace qx {

namespace {

using Vec3 = std::array<double, 3>;

Vec3 Sub(const Vec3 &a, const Vec3 &b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec3 Cross(const Vec3 &a, const Vec3 &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const Vec3 &a, const Vec3 &b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
// The vector with length 1; a zero vector stays zero.
Vec3 Normalised(const Vec3 &a) {
    const double l = std::sqrt(Dot(a, a));
    return l > 0 ? Vec3{a[0] / l, a[1] / l, a[2] / l} : a;
}

// Swaps the lowest and third bytes: script colours hold red in the low byte, while the device
// wants it in bits 16 to 23. Script value 255 (pure red) becomes 0xFF0000. Whatever sits in the
// top byte is dropped.
uint32_t ScriptToRgb(int32_t c) {
    const uint32_t u = uint32_t(c);
    return ((u & 0xFF) << 16) | (u & 0xFF00) | ((u >> 16) & 0xFF);
}

// The current world matrix and the saved copies of it. Whatever changes the matrix must call
// SendWorld afterwards if the device is to see it; changes to the stack alone need not.
struct World3D {
    Matrix4 world = MatrixIdentity();
    std::vector<Matrix4> stack;
};
World3D &World() {
    static World3D w;
    return w;
}

// Without a device the stored matrix still changes, so script code can build transforms and read
// them back before there is anything to draw on.
void SendWorld() {
    if (Device()) Device()->SetWorld(ToDevice(World().world));
}

// Three steps is the least that encloses an area, and 128 bounds the work: a side strip then holds
// 2 * (128 + 1) = 258 vertices. Clamping in 64 bits before narrowing keeps a huge script value
// from wrapping to a small or negative one.
int32_t ClampSteps(int64_t steps) {
    return int32_t(std::clamp<int64_t>(steps, 3, 128));
}

Vertex3D V(double x, double y, double z, double nx, double ny, double nz, uint32_t c, double u, double v) {
    return {float(x), float(y), float(z), float(nx), float(ny), float(nz), c, float(u), float(v)};
}

} // namespace

Matrix4 MatrixIdentity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// Elements are stored row by row, and points are row vectors (see TransformPoint), so the product
// applies a first and b second. Swapping the arguments changes the result: a translation followed
// by a scaling also scales the offset.
Matrix4 MatrixMultiply(const Matrix4 &a, const Matrix4 &b) {
    Matrix4 r{};
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = 0; j < 4; ++j) {
            double sum = 0;
            for (size_t k = 0; k < 4; ++k)
                sum += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = sum;
        }
    return r;
}

// The offset sits in the last row, elements 12 to 14, because points are multiplied from the left
// as rows.
Matrix4 MatrixTranslation(double x, double y, double z) {
    Matrix4 m = MatrixIdentity();
    m[12] = x, m[13] = y, m[14] = z;
    return m;
}

Matrix4 MatrixScaling(double x, double y, double z) {
    Matrix4 m = MatrixIdentity();
    m[0] = x, m[5] = y, m[10] = z;
    return m;
}

// Angles are in radians for all the rotation builders. With row vectors a positive quarter turn
// here takes +y to +z; about Y it takes +x to -z, and about Z it takes +x to +y.
Matrix4 MatrixRotationX(double a) {
    const double c = std::cos(a), s = std::sin(a);
    return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
}

Matrix4 MatrixRotationY(double a) {
    const double c = std::cos(a), s = std::sin(a);
    return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
}

Matrix4 MatrixRotationZ(double a) {
    const double c = std::cos(a), s = std::sin(a);
    return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// Rodrigues' rotation formula about an axis of any length, which is normalised first. For the axis
// (0, 0, 1) it reduces to exactly MatrixRotationZ. A zero axis has no direction, so it gives the
// identity and not a matrix that would scale by the cosine.
Matrix4 MatrixRotationAxis(double x, double y, double z, double a) {
    const Vec3 n = Normalised({x, y, z});
    if (n[0] == 0 && n[1] == 0 && n[2] == 0) return MatrixIdentity();
    const double c = std::cos(a), s = std::sin(a), t = 1 - c;
    const double nx = n[0], ny = n[1], nz = n[2];
    return {t * nx * nx + c,
            t * nx * ny + s * nz,
            t * nx * nz - s * ny,
            0, //
            t * nx * ny - s * nz,
            t * ny * ny + c,
            t * ny * nz + s * nx,
            0, //
            t * nx * nz + s * ny,
            t * ny * nz - s * nx,
            t * nz * nz + c,
            0, //
            0,
            0,
            0,
            1};
}

// Builds a left-handed view: z points from the eye to the target, x is up cross z, and y completes
// the set. The axes fill the columns, and the last row moves the eye to the origin. The up vector
// need not be perpendicular to the view direction, but it must not be parallel to it, and eye and
// target must differ; otherwise x becomes zero and the matrix flattens the scene.
Matrix4 MatrixLookAt(const Vec3 &eye, const Vec3 &target, const Vec3 &up) {
    const Vec3 z = Normalised(Sub(target, eye));
    const Vec3 x = Normalised(Cross(up, z));
    const Vec3 y = Cross(z, x);
    return {x[0], y[0], z[0], 0, x[1],         y[1],         z[1],         0,
            x[2], y[2], z[2], 0, -Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1};
}

Matrix4 MatrixPerspectiveFov(double fovy, double aspect, double znear, double zfar) {
    // fovy is the full vertical angle in radians. At 90 degrees the tangent of the half angle is
    // 1, so ys is 1 and a point as high as it is deep lies on the edge of the picture.
    const double ys = 1.0 / std::tan(fovy / 2), xs = ys / aspect;
    // Together with the -znear * q term this maps depth znear to 0 and depth zfar to w, which here
    // is the view depth itself. The two distances must differ or the division fails.
    const double q = zfar / (zfar - znear);
    return {xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, q, 1, 0, 0, -znear * q, 0};
}

// Here w and h are the size of the visible area at the near plane, not at the target. At znear = 1
// and w = 1 the view is 1 wide at depth 1 and 500 wide at depth 500.
Matrix4 MatrixPerspective(double w, double h, double znear, double zfar) {
    const double q = zfar / (zfar - znear);
    return {2 * znear / w, 0, 0, 0, 0, 2 * znear / h, 0, 0, 0, 0, q, 1, 0, 0, -znear * q, 0};
}

// No perspective: w stays 1, so size does not depend on depth. Depth znear maps to 0 and zfar to
// 1. A negative height is allowed and turns the picture over, which the room view relies on.
Matrix4 MatrixOrtho(double w, double h, double znear, double zfar) {
    return {2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 1 / (zfar - znear), 0, 0, 0, znear / (znear - zfar), 1};
}

std::array<double, 3> TransformPoint(const Matrix4 &m, double x, double y, double z) {
    double r[4];
    for (size_t j = 0; j < 4; ++j)
        r[j] = x * m[j] + y * m[4 + j] + z * m[8 + j] + m[12 + j];
    // The division by w matters only for projecting matrices; translations, scalings and rotations
    // leave w at 1. A w of 0 has no finite point, so the undivided coordinates are returned.
    if (r[3] != 0 && r[3] != 1) return {r[0] / r[3], r[1] / r[3], r[2] / r[3]};
    return {r[0], r[1], r[2]};
}

// Matrices are kept and multiplied in double and narrowed only here, so chains of
// AddWorldTransform calls do not build up float rounding errors.
DeviceMatrix ToDevice(const Matrix4 &m) {
    DeviceMatrix d{};
    for (size_t i = 0; i < 16; ++i)
        d[i] = float(m[i]);
    return d;
}

// The view is multiplied in, so the result takes world coordinates straight to clip space. The
// last step computes z' = 2z - w: with w = 1, depth 0 becomes -1, 0.5 becomes 0 and 1 becomes 1.
DeviceMatrix DeviceProjection(const Matrix4 &view, const Matrix4 &projection) {
    // Clip y turned over (the targets' row 0 is the top of the picture) and z from 0..w to -w..w.
    const Matrix4 to_device{1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1};
    return ToDevice(MatrixMultiply(MatrixMultiply(view, projection), to_device));
}

// The projection last given to SetView3D, kept in its plain form without the view or the device's
// y and z changes. Until then it is a 640 by 480 orthographic one with y growing downwards.
Matrix4 &CurrentProjection() {
    static Matrix4 p = MatrixOrtho(640, -480, 1, 32000);
    return p;
}

// This passes the stored projection back to SetView3D, which then assigns it to itself; that
// changes nothing, so only the view is replaced.
void SetViewOnly(const Matrix4 &view) {
    SetView3D(view, CurrentProjection());
}

void SetView3D(const Matrix4 &view, const Matrix4 &projection) {
    // Stored before the device check, so a projection set while there is no device is still there
    // for a later SetViewOnly.
    CurrentProjection() = projection;
    GameDevice *d = Device();
    if (!d) return;
    d->SetProjection(DeviceProjection(view, projection));
    d->SetView(ToDevice(view));
}

void SetRoomViewProjection(bool perspective, double angle, double h, double w, double top, double left) {
    // A zero size would divide by zero in the projections below; the view in force stays as it
    // was.
    if (w == 0 || h == 0) return;
    const double cx = left + w / 2, cy = top + h / 2;
    // The angle is in degrees and turns the up vector, not the room: at 0 up is (0, 1, 0), at 90
    // it is (-1, 0, 0).
    const double a = -angle * M_PI / 180.0;
    const Vec3 up{std::sin(a), std::cos(a), 0};
    // The negative heights make y grow downwards, so the plane z = 0 shows the room the right way up.
    if (perspective)
        SetView3D(MatrixLookAt({cx, cy, -w}, {cx, cy, 0}, up), MatrixPerspective(1, -h / w, 1, 32000));
    else
        SetView3D(MatrixLookAt({cx, cy, -16000}, {cx, cy, 0}, up), MatrixOrtho(w, -h, 1, 32000));
}

// Turning the mode on or off also overwrites the perspective and hidden flags, so values set
// earlier with SetPerspective or SetHidden do not survive the switch. Asking for the mode already
// in force does nothing at all.
void Set3DMode(bool on) {
    DeviceState &s = DeviceInfo();
    if (s.mode3d == on) return;
    s.mode3d = s.perspective = s.hidden = on;
    // The 2D drawing depth starts again from 0, so a depth used in 3D does not carry over.
    if (!on) s.depth = 0;
    ApplyRenderStates();
    if (!Device()) return;
    // The device is reset with the new mode already stored. If that fails while turning 3D on, the
    // mode is taken back and the device reset once more for 2D; a failed reset while turning it
    // off is not reported.
    if (!ResetDevice() && on) {
        ShowMessage("Failed to use 3D mode.");
        s.mode3d = false;
        ApplyRenderStates();
        ResetDevice();
    }
}

void SetHidden(bool on) {
    DeviceInfo().hidden = on;
    // The depth test runs only when 3D mode is on as well, so in 2D the flag is merely stored and
    // drawing order still decides what is on top.
    if (Device()) Device()->SetDepthTest(DeviceInfo().mode3d && on);
}

// Only records the choice. No matrix changes here; a projection is built when
// SetRoomViewProjection is called with its own perspective argument.
void SetPerspective(bool on) {
    DeviceInfo().perspective = on;
}

void SetCulling(bool on) {
    DeviceInfo().culling = on;
    if (Device()) Device()->SetCulling(on);
}

void SetLighting(bool on) {
    DeviceInfo().lighting = on;
    if (Device()) Device()->SetLighting(on);
}

void SetShading(bool smooth) {
    DeviceInfo().shading = smooth;
    if (Device()) Device()->SetSmoothShading(smooth);
}

void SetFog(bool on, int32_t colour, double start, double end) {
    DeviceState &s = DeviceInfo();
    s.fog_on = on;
    // The state keeps the colour in script order; only the value handed to the device is
    // converted.
    s.fog_color = colour;
    s.fog_start = start;
    s.fog_end = end;
    if (Device()) Device()->SetFog(on, ScriptToRgb(colour), float(start), float(end));
}

// Refers to the live matrix, so the value seen through it changes with later transform calls. Copy
// it to keep it.
const Matrix4 &WorldTransform() {
    return World().world;
}

void SetWorldTransform(const Matrix4 &m) {
    World().world = m;
    SendWorld();
}

// The new transform is applied after the ones already there: adding a rotation to a translation
// swings the moved object around the origin, not around itself.
void AddWorldTransform(const Matrix4 &m) {
    World().world = MatrixMultiply(World().world, m);
    SendWorld();
}

// Unlike SetWorldTransform with an identity, this sends nothing to the device; the stored matrix
// reaches it with the next call that runs SendWorld.
void ForgetWorldTransform() {
    World().world = MatrixIdentity();
}

void TransformStackClear() {
    World().stack.clear();
}
bool TransformStackEmpty() {
    return World().stack.empty();
}
// Saves a copy and leaves the current transform as it is. At MaxTransformStack entries nothing is
// saved and false is returned, so a matching pop would then take an older entry.
bool TransformStackPush() {
    World3D &w = World();
    if (w.stack.size() >= MaxTransformStack) return false;
    w.stack.push_back(w.world);
    return true;
}
bool TransformStackPop() {
    World3D &w = World();
    if (w.stack.empty()) return false;
    w.world = w.stack.back();
    w.stack.pop_back();
    SendWorld();
    return true;
}
// Restores the newest saved transform but keeps it on the stack, so several objects can start from
// the same one.
bool TransformStackTop() {
    World3D &w = World();
    if (w.stack.empty()) return false;
    w.world = w.stack.back();
    SendWorld();
    return true;
}
// Drops the newest entry without restoring it; the current transform stays in force, so the device
// needs no update.
bool TransformStackDiscard() {
    World3D &w = World();
    if (w.stack.empty()) return false;
    w.stack.pop_back();
    return true;
}

// One shared buffer carries a primitive from Primitive3DBegin through the vertex calls to
// Primitive3DEnd. A second Begin before End throws away the vertices gathered so far.
Primitive3D &Primitive3DBuffer() {
    static Primitive3D p;
    return p;
}

void Primitive3DBegin(int32_t kind, int32_t texture) {
    Primitive3D &p = Primitive3DBuffer();
    p.kind = kind;
    p.texture = texture;
    p.v.clear();
}

void Primitive3DVertex(double x, double y, double z, double nx, double ny, double nz, uint32_t colour,
                       double u, double v) {
    Primitive3D &p = Primitive3DBuffer();
    // Vertices past the limit are dropped silently; those already gathered are still drawn.
    if (p.v.size() >= MaxPrimitive3DVertices) return;
    p.v.push_back(V(x, y, z, nx, ny, nz, colour, u, v));
}

// The buffer is not emptied, so calling this again draws the same primitive once more. Begin does
// the clearing.
void Primitive3DEnd() {
    const Primitive3D &p = Primitive3DBuffer();
    DrawPrimitive3D(p.kind, p.v.data(), p.v.size(), p.texture);
}

void DrawPrimitive3D(int32_t kind, const Vertex3D *v, size_t n, int32_t texture) {
    GameDevice *device = Device();
    n = std::min(n, MaxPrimitive3DVertices);
    // Too few vertices for even one primitive of this kind, such as two for a triangle fan, draw
    // nothing.
    if (!device || PrimitiveCount(kind, n) < 1) return;
    // Handle 0 means no texture: an index that names no existing texture still draws the
    // primitive, only untextured.
    uint32_t handle = 0;
    if (TextureExists(texture)) {
        handle = Textures()[size_t(texture)].handle;
        // A texture cannot be read while it is being drawn into.
        if (handle == device->Target()) return;
    }
    device->DrawPrimitive3D(kind, handle, v, n);
}

// Six fans of four corners, one per face. Corners cannot be shared between faces, because each
// face needs its own normal for flat lighting. h and w are how often the texture repeats across a
// face. The normals are fixed, so they point outwards only when each first coordinate is the
// smaller one.
Shape3D BlockShape(double x1, double y1, double z1, double x2, double y2, double z2, double h, double w,
                   uint32_t c) {
    Shape3D s;
    const auto fan = [&](std::initializer_list<Vertex3D> v) { s.parts.push_back({PrimTriangleFan, v}); };
    fan({V(x1, y1, z1, 0, 0, -1, c, 0, 0), V(x1, y2, z1, 0, 0, -1, c, 0, w), V(x2, y2, z1, 0, 0, -1, c, h, w),
         V(x2, y1, z1, 0, 0, -1, c, h, 0)});
    fan({V(x1, y1, z2, 0, 0, 1, c, 0, 0), V(x2, y1, z2, 0, 0, 1, c, h, 0), V(x2, y2, z2, 0, 0, 1, c, h, w),
         V(x1, y2, z2, 0, 0, 1, c, 0, w)});
    fan({V(x1, y2, z1, 0, 1, 0, c, 0, 0), V(x1, y2, z2, 0, 1, 0, c, 0, w), V(x2, y2, z2, 0, 1, 0, c, h, w),
         V(x2, y2, z1, 0, 1, 0, c, h, 0)});
    fan({V(x2, y2, z1, 1, 0, 0, c, 0, 0), V(x2, y2, z2, 1, 0, 0, c, 0, w), V(x2, y1, z2, 1, 0, 0, c, h, w),
         V(x2, y1, z1, 1, 0, 0, c, h, 0)});
    fan({V(x2, y1, z1, 0, -1, 0, c, 0, 0), V(x2, y1, z2, 0, -1, 0, c, 0, w), V(x1, y1, z2, 0, -1, 0, c, h, w),
         V(x1, y1, z1, 0, -1, 0, c, h, 0)});
    fan({V(x1, y1, z1, -1, 0, 0, c, 0, 0), V(x1, y1, z2, -1, 0, 0, c, 0, w), V(x1, y2, z2, -1, 0, 0, c, h, w),
         V(x1, y2, z1, -1, 0, 0, c, h, 0)});
    return s;
}

namespace {

// The points of an ellipse that fills the rectangle x1, y1, x2, y2, with the unit cosines and
// sines kept for use as normals. There are s + 1 points, and the last one coincides with the
// first: it closes the outline while letting the texture coordinate reach its full value there and
// not jump back to 0.
struct Rim {
    int32_t s;
    double mx, my, rx, ry;
    std::vector<double> cs, sn;
    Rim(double x1, double y1, double x2, double y2, int64_t steps)
        : s(ClampSteps(steps)), mx((x1 + x2) / 2), my((y1 + y2) / 2), rx((x2 - x1) / 2), ry((y2 - y1) / 2) {
        for (int32_t i = 0; i <= s; ++i) {
            cs.push_back(std::cos(2 * M_PI * i / s));
            sn.push_back(std::sin(2 * M_PI * i / s));
        }
    }
    double X(int32_t i) const { return mx + rx * cs[size_t(i)]; }
    double Y(int32_t i) const { return my + ry * sn[size_t(i)]; }
};

// The bottom cap: the centre and the rim points from last to first at z.
Shape3D::Part BottomFan(const Rim &r, double z, uint32_t c) {
    Shape3D::Part p{PrimTriangleFan, {V(r.mx, r.my, z, 0, 0, -1, c, 0, 0)}};
    // Going backwards reverses the winding against the top cap, which faces the other way. With
    // the same order for both, culling would remove one of them when seen from outside.
    for (int32_t i = r.s; i >= 0; --i)
        p.v.push_back(V(r.X(i), r.Y(i), z, 0, 0, -1, c, 0, 0));
    return p;
}

} // namespace

// An open cylinder is the side strip alone; a closed one adds a fan for each end. The strip
// alternates between z2 and z1, so each step around the rim adds two triangles.
Shape3D CylinderShape(double x1, double y1, double z1, double x2, double y2, double z2, double h, double w,
                      bool closed, int64_t steps, uint32_t c) {
    const Rim r(x1, y1, x2, y2, steps);
    Shape3D s;
    if (closed) {
        Shape3D::Part top{PrimTriangleFan, {V(r.mx, r.my, z2, 0, 0, 1, c, 0, w)}};
        for (int32_t i = 0; i <= r.s; ++i)
            top.v.push_back(V(r.X(i), r.Y(i), z2, 0, 0, 1, c, 0, w));
        s.parts.push_back(std::move(top));
    }
    Shape3D::Part side{PrimTriangleStrip, {}};
    for (int32_t i = 0; i <= r.s; ++i) {
        // The texture runs h times around the side: with h = 2 and 8 steps, u is 0 at the first
        // column, 1 at the fifth and 2 at the ninth, which lies on the first.
        const double u = i * h / r.s, ci = r.cs[size_t(i)], si = r.sn[size_t(i)];
        side.v.push_back(V(r.X(i), r.Y(i), z2, ci, si, 0, c, u, w));
        side.v.push_back(V(r.X(i), r.Y(i), z1, ci, si, 0, c, u, 0));
    }
    s.parts.push_back(std::move(side));
    if (closed) s.parts.push_back(BottomFan(r, z1, c));
    return s;
}

Shape3D ConeShape(double x1, double y1, double z1, double x2, double y2, double z2, double h, double w,
                  bool closed, int64_t steps, uint32_t c) {
    const Rim r(x1, y1, x2, y2, steps);
    Shape3D s;
    Shape3D::Part side{PrimTriangleStrip, {}};
    for (int32_t i = 0; i <= r.s; ++i) {
        const double u = i * h / r.s;
        // The tip is repeated for each column, because every copy carries its own u; a single
        // shared vertex could hold only one.
        side.v.push_back(V(r.mx, r.my, z2, 0, 0, 1, c, u, w));
        side.v.push_back(V(r.X(i), r.Y(i), z1, r.cs[size_t(i)], r.sn[size_t(i)], 0, c, u, 0));
    }
    s.parts.push_back(std::move(side));
    if (closed) s.parts.push_back(BottomFan(r, z1, c));
    return s;
}

Shape3D EllipsoidShape(double x1, double y1, double z1, double x2, double y2, double z2, double h, double w,
                       int64_t steps, uint32_t c) {
    const Rim r(x1, y1, x2, y2, steps);
    const double mz = (z1 + z2) / 2, rz = (z2 - z1) / 2;
    // Half as many bands as steps, since the bands cover 180 degrees from pole to pole while the
    // steps cover 360. With 8 steps there are 4 bands of 45 degrees; with the minimum of 3 there
    // are 2.
    const int32_t n = (r.s + 1) / 2;
    Shape3D s;
    for (int32_t q = 0; q < n; ++q) {
        // Angles are measured from the z2 pole: cosine 1 at angle 0 gives mz + rz = z2, and cosine
        // -1 at the end gives z1. The lower edge of one band uses the same formula as the upper
        // edge of the next, so they meet.
        const double a = q * M_PI / n, b = (q + 1) * M_PI / n;
        Shape3D::Part band{PrimTriangleStrip, {}};
        for (int32_t i = 0; i <= r.s; ++i) {
            const double ci = r.cs[size_t(i)], si = r.sn[size_t(i)], u = i * h / r.s;
            for (const auto &[angle, v] : {std::pair{a, q * w / n}, std::pair{b, (q + 1) * w / n}}) {
                const double sa = std::sin(angle), ca = std::cos(angle);
                band.v.push_back(V(r.mx + r.rx * sa * ci, r.my + r.ry * sa * si, mz + rz * ca, sa * ci,
                                   sa * si, ca, c, u, v));
            }
        }
        s.parts.push_back(std::move(band));
    }
    return s;
}

Shape3D WallShape(double x1, double y1, double z1, double x2, double y2, double z2, double h, double w,
                  uint32_t c) {
    const double dx = x2 - x1, dy = y2 - y1, l = std::sqrt(dx * dx + dy * dy);
    Shape3D s;
    // A wall without length has no direction to derive a normal from. NaN is tested separately
    // because it never compares equal to 0. The empty shape is then skipped by DrawShape3D.
    if (l == 0 || std::isnan(l)) return s;
    // The wall direction turned a quarter in the xy plane: a wall from (0, 0) to (10, 0) gets the
    // normal (0, -1). Swapping the end points flips it to the other side.
    const double nx = dy / l, ny = -dx / l;
    s.parts.push_back({PrimTriangleFan,
                       {V(x1, y1, z1, nx, ny, 0, c, 0, 0), V(x2, y2, z1, nx, ny, 0, c, h, 0),
                        V(x2, y2, z2, nx, ny, 0, c, h, w), V(x1, y1, z2, nx, ny, 0, c, 0, w)}});
    return s;
}

// z1 belongs to the x1 edge and z2 to the x2 edge, so different heights make a ramp that rises
// along x.
Shape3D FloorShape(double x1, double y1, double z1, double x2, double y2, double z2, double h, double w,
                   uint32_t c) {
    Shape3D s;
    s.parts.push_back({PrimTriangleFan,
                       {V(x1, y1, z1, 0, 0, 1, c, 0, 0), V(x1, y2, z1, 0, 0, 1, c, 0, w),
                        V(x2, y2, z2, 0, 0, 1, c, h, w), V(x2, y1, z2, 0, 0, 1, c, h, 0)}});
    return s;
}

void DrawShape3D(const Shape3D &shape, int32_t texture) {
    if (shape.parts.empty()) return;
    const bool repeat = DeviceInfo().texture_repeat;
    // Shapes use texture coordinates up to h and w, which may exceed 1, so repeating must be on or
    // the texture would not tile. The caller's setting was read first and is put back after the
    // last part.
    SetTextureRepeat(true);
    for (const Shape3D::Part &p : shape.parts)
        DrawPrimitive3D(p.kind, p.v.data(), p.v.size(), texture);
    SetTextureRepeat(repeat);
}

// Values beyond the size of a record are ignored; with fewer, the remaining fields keep what a new
// ModelRecord holds.
void C3D_Model::Add(int32_t kind, std::initializer_list<double> values) {
    ModelRecord rec;
    rec.kind = kind;
    std::copy_n(values.begin(), std::min(values.size(), rec.r.size()), rec.r.begin());
    records.push_back(rec);
}

// Replays the records in order. The offset is added to the coordinates themselves, so the world
// transform applies on top of it. Vertices gather in a local buffer, so drawing a model does not
// disturb a primitive being built between Primitive3DBegin and Primitive3DEnd.
void C3D_Model::Draw(double x, double y, double z, int32_t texture) const {
    Primitive3D prim;
    const auto vertex = [&](const double *p, const double *n, uint32_t colour, const double *t) {
        if (prim.v.size() >= MaxPrimitive3DVertices) return;
        prim.v.push_back(V(p[0] + x, p[1] + y, p[2] + z, n ? n[0] : 0, n ? n[1] : 0, n ? n[2] : 0, colour,
                           t ? t[0] : 0, t ? t[1] : 0));
    };
    const auto colour = [](double c, double alpha) { return VertexColour(RoundToInt32(c), alpha); };
    for (const ModelRecord &rec : records) {
        const double *r = rec.r.data();
        const uint32_t current = Drawing().color;
        switch (rec.kind) {
        case ModelBegin:
            prim.kind = RoundToInt32(r[0]);
            prim.v.clear();
            break;
        case ModelEnd:
            DrawPrimitive3D(prim.kind, prim.v.data(), prim.v.size(), texture);
            break;
        // Kinds 2 to 9 are vertices. Even kinds take the current drawing colour at the time of
        // drawing; odd ones carry their own colour and alpha after the other values. 4 and 5 add
        // texture coordinates, 6 and 7 a normal, 8 and 9 both, with the normal first.
        case 2:
            vertex(r, nullptr, current, nullptr);
            break;
        case 3:
            vertex(r, nullptr, colour(r[3], r[4]), nullptr);
            break;
        case 4:
            vertex(r, nullptr, current, r + 3);
            break;
        case 5:
            vertex(r, nullptr, colour(r[5], r[6]), r + 3);
            break;
        case 6:
            vertex(r, r + 3, current, nullptr);
            break;
        case 7:
            vertex(r, r + 3, colour(r[6], r[7]), nullptr);
            break;
        case 8:
            vertex(r, r + 3, current, r + 6);
            break;
        case 9:
            vertex(r, r + 3, colour(r[8], r[9]), r + 6);
            break;
        case ModelBlock:
        case ModelCylinder:
        case ModelCone:
        case ModelEllipsoid:
        case ModelWall:
        case ModelFloor: {
            // The offset moves both corners, so the shape keeps its size.
            const double x1 = r[0] + x, y1 = r[1] + y, z1 = r[2] + z, x2 = r[3] + x, y2 = r[4] + y,
                         z2 = r[5] + z;
            const double h = r[6], w = r[7];
            Shape3D shape;
            if (rec.kind == ModelBlock) shape = BlockShape(x1, y1, z1, x2, y2, z2, h, w, current);
            if (rec.kind == ModelCylinder)
                shape = CylinderShape(x1, y1, z1, x2, y2, z2, h, w, r[8] >= 0.5, RoundToInt64(r[9]), current);
            if (rec.kind == ModelCone)
                shape = ConeShape(x1, y1, z1, x2, y2, z2, h, w, r[8] >= 0.5, RoundToInt64(r[9]), current);
            // An ellipsoid has no closed flag, so its step count sits in r[8], where cylinders and
            // cones keep that flag and have the steps in r[9].
            if (rec.kind == ModelEllipsoid)
                shape = EllipsoidShape(x1, y1, z1, x2, y2, z2, h, w, RoundToInt64(r[8]), current);
            if (rec.kind == ModelWall) shape = WallShape(x1, y1, z1, x2, y2, z2, h, w, current);
            if (rec.kind == ModelFloor) shape = FloorShape(x1, y1, z1, x2, y2, z2, h, w, current);
            DrawShape3D(shape, texture);
            break;
        }
        // ReadText accepts any kind number, so records of an unknown kind can occur and are passed
        // over.
        default:
            break;
        }
    }
}

namespace {

// A value as the model file writes it: fixed point with four decimals, or in exponent form when it
// has more than ten digits before the point.
void AppendValue(std::string &out, double v) {
    char buf[64];
    // Written as a negated comparison so that NaN, for which every comparison is false, counts as
    // huge along with infinity. 1.5 is written as 1.5000, and 1e10 as 1.0000e+10.
    const bool huge = !(std::fabs(v) < 1e10);
    const auto r = std::to_chars(buf, buf + sizeof buf, v,
                                 huge ? std::chars_format::scientific : std::chars_format::fixed, 4);
    out += ' ';
    out.append(buf, r.ptr);
}

// Reads numbers separated by white space (line breaks included), as the model file is read.
struct ModelReader {
    std::string_view text;
    size_t pos = 0;
    void SkipSpace() {
        while (pos < text.size() &&
               (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n'))
            ++pos;
    }
    // The next number of the text, ended by a space or the end; false leaves the position.
    template <typename T> bool Number(T &v) {
        SkipSpace();
        const char *b = text.data() + pos, *e = text.data() + text.size();
        // std::from_chars accepts a minus sign but not a plus, so a plus is stepped over here.
        if (b < e && *b == '+') ++b;
        const auto r = std::from_chars(b, e, v);
        // The number must end at white space or the end of the text: 12abc is refused, and so is
        // 1.5 when an integer is asked for, as reading stops at the point.
        if (r.ec != std::errc() || (r.ptr < e && !std::isspace(static_cast<unsigned char>(*r.ptr))))
            return false;
        pos = size_t(r.ptr - text.data());
        return true;
    }
    bool Int(int64_t &v) { return Number(v); }
    bool Real(double &v) { return Number(v); }
    // Past the end of the current line.
    void NextLine() {
        while (pos < text.size() && text[pos] != '\n')
            ++pos;
        if (pos < text.size()) ++pos;
    }
};

} // namespace

// Writes the version 100, the record count, then one line per record with its kind and all its
// values, used or not. ReadText expects the full number of values, so none may be left out.
std::string C3D_Model::Text() const {
    std::string out = "100\r\n" + std::to_string(records.size()) + "\r\n";
    for (const ModelRecord &rec : records) {
        out += std::to_string(rec.kind);
        for (double v : rec.r)
            AppendValue(out, v);
        out += "\r\n";
    }
    return out;
}

bool C3D_Model::ReadText(std::string_view text) {
    // The old records go first, so a failure leaves the model empty or holding just the records
    // read before the bad one, not its former content.
    records.clear();
    ModelReader in{text};
    int64_t version = 0, count = 0;
    if (!in.Int(version) || version != 100) return false;
    in.NextLine();
    if (!in.Int(count)) return false;
    in.NextLine();
    // Room for the declared records, but never more than the text could hold (a record needs at
    // least 21 characters).
    if (count > 0) records.reserve(size_t(std::min<int64_t>(count, int64_t(text.size() / 21 + 1))));
    // A negative count runs no rounds and gives an empty model, which counts as success. Fewer
    // records than declared fail at the first missing number.
    for (int64_t i = 0; i < count; ++i) {
        ModelRecord rec;
        int64_t kind = 0;
        if (!in.Int(kind)) return false;
        // Clamped, not cut to 32 bits: 4294967298 would otherwise turn into 2 and be drawn as a
        // vertex.
        rec.kind = int32_t(std::clamp<int64_t>(kind, INT32_MIN, INT32_MAX));
        for (double &v : rec.r)
            if (!in.Real(v)) return false;
        in.NextLine();
        records.push_back(rec);
    }
    return true;
}

namespace {

// Owns the models; the position in the table is the index scripts use. Since the table holds
// pointers, a model stays where it is in memory when the table grows.
std::vector<std::unique_ptr<C3D_Model>> &Models() {
    static std::vector<std::unique_ptr<C3D_Model>> table;
    return table;
}

} // namespace

// The first emptied slot is used again before the table grows: after creating 0, 1 and 2 and
// destroying 1, the next model is 1 again. An index kept after ModelDestroy may therefore come to
// mean another model.
int32_t ModelCreate() {
    auto &t = Models();
    for (size_t i = 0; i < t.size(); ++i)
        if (!t[i]) {
            t[i] = std::make_unique<C3D_Model>();
            return int32_t(i);
        }
    if (t.size() == t.capacity()) t.reserve(t.size() + 16);
    t.push_back(std::make_unique<C3D_Model>());
    return int32_t(t.size() - 1);
}

// Null for a negative index, one past the table or a destroyed model. The sign is tested before
// the cast, which would turn -1 into a huge number.
C3D_Model *Model(int32_t index) {
    auto &t = Models();
    return index >= 0 && size_t(index) < t.size() ? t[size_t(index)].get() : nullptr;
}

void ModelDestroy(int32_t index) {
    if (Model(index)) Models()[size_t(index)].reset();
}

bool ModelSave(int32_t index, const std::string &game_path) {
    const C3D_Model *m = Model(index);
    if (!m) return false;
    // Binary mode keeps the line ends from Text as they are; in text mode Windows would add a
    // second carriage return to each.
    std::ofstream f(HostPath(game_path), std::ios::binary);
    if (!f) return false;
    const std::string text = m->Text();
    f.write(text.data(), std::streamsize(text.size()));
    return bool(f);
}

bool ModelLoad(int32_t index, const std::string &game_path) {
    C3D_Model *m = Model(index);
    if (!m) return false;
    // Cleared before the file is read, so a file that cannot be read leaves the model empty.
    m->records.clear();
    std::string text;
    if (!ReadWholeFile(HostPath(game_path), text)) return false;
    return m->ReadText(text);
}

// x, y and z of the light hold the direction here, passed on at the length given. The colour bytes
// become 0 to 1: script value 255 gives red 1, green 0 and blue 0. Defining a light does not
// switch it on; EnableLight does that.
void DefineDirectionLight(int32_t index, double dx, double dy, double dz, int32_t colour) {
    if (!Device()) return;
    const uint32_t rgb = ScriptToRgb(colour);
    DeviceLight l;
    l.x = float(dx), l.y = float(dy), l.z = float(dz);
    l.r = float((rgb >> 16) & 255) / 255.0f, l.g = float((rgb >> 8) & 255) / 255.0f,
    l.b = float(rgb & 255) / 255.0f;
    Device()->SetLight(index, l);
}

void DefinePointLight(int32_t index, double x, double y, double z, double range, int32_t colour) {
    if (!Device()) return;
    const uint32_t rgb = ScriptToRgb(colour);
    DeviceLight l;
    l.point = true;
    l.x = float(x), l.y = float(y), l.z = float(z);
    l.r = float((rgb >> 16) & 255) / 255.0f, l.g = float((rgb >> 8) & 255) / 255.0f,
    l.b = float(rgb & 255) / 255.0f;
    l.range = float(range);
    l.att0 = 1;
    // Under the usual attenuation 1 / (att0 + att1 * distance) the light has fallen to a fifth at
    // its range: range 100 gives 0.04, and 1 / (1 + 4) is 0.2. A range of 0 or less gets no
    // distance term, which also avoids dividing by zero.
    l.att1 = range > 0 ? float(4 / range) : 0.0f;
    Device()->SetLight(index, l);
}

void EnableLight(int32_t index, bool on) {
    if (Device()) Device()->EnableLight(index, on);
}

} // namespace qx
