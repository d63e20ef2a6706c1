// 3D mode: the transformation and projection matrices against hand-computed results, the world
// transform and its stack, the shapes' vertices, the primitive buffer, switching the mode, and on the
// headless device the depth test, culling, the world transform over 2D drawing, lighting and fog.
#include "DeviceFixture.h"
#include "FunctionFixture.h"
#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace qx {
namespace {

constexpr double Eps = 1e-9;

void ExpectPoint(const std::array<double, 3> &p, double x, double y, double z, const char *what) {
    EXPECT_NEAR(p[0], x, 1e-6) << what;
    EXPECT_NEAR(p[1], y, 1e-6) << what;
    EXPECT_NEAR(p[2], z, 1e-6) << what;
}

TEST(Matrix3D, TransformsMovePointsAsComputedByHand) {
    const double q = M_PI / 2;
    struct Case {
        const char *what;
        Matrix4 m;
        std::array<double, 3> in, out;
    } cases[] = {
        {"translation", MatrixTranslation(1, 2, 3), {10, 20, 30}, {11, 22, 33}},
        {"scaling", MatrixScaling(2, -1, 0.5), {3, 4, 8}, {6, -4, 4}},
        // Positive angles turn y towards z, z towards x, x towards y.
        {"rotation x", MatrixRotationX(q), {0, 1, 0}, {0, 0, 1}},
        {"rotation y", MatrixRotationY(q), {0, 0, 1}, {1, 0, 0}},
        {"rotation z", MatrixRotationZ(q), {1, 0, 0}, {0, 1, 0}},
        {"axis z is rotation z", MatrixRotationAxis(0, 0, 5, q), {1, 0, 0}, {0, 1, 0}},
        {"axis x is rotation x", MatrixRotationAxis(2, 0, 0, q), {0, 1, 0}, {0, 0, 1}},
        // A third of a turn about (1, 1, 1) cycles the axes.
        {"diagonal axis", MatrixRotationAxis(1, 1, 1, 2 * M_PI / 3), {1, 0, 0}, {0, 1, 0}},
        {"zero axis", MatrixRotationAxis(0, 0, 0, 1), {1, 2, 3}, {1, 2, 3}},
        // First moved by (100, 0, 0), then turned -90 degrees about z.
        {"product order",
         MatrixMultiply(MatrixTranslation(100, 0, 0), MatrixRotationZ(-q)),
         {0, 0, 0},
         {0, -100, 0}},
        {"scaling then translation",
         MatrixMultiply(MatrixScaling(2, 2, 2), MatrixTranslation(1, 0, 0)),
         {1, 1, 1},
         {3, 2, 2}},
    };
    for (const Case &c : cases)
        ExpectPoint(TransformPoint(c.m, c.in[0], c.in[1], c.in[2]), c.out[0], c.out[1], c.out[2], c.what);
}

TEST(Matrix3D, CameraAndProjections) {
    // Camera at (0, 0, -10) looking along +z with y up: view space is world space moved by 10.
    const Matrix4 ahead = MatrixLookAt({0, 0, -10}, {0, 0, 0}, {0, 1, 0});
    ExpectPoint(TransformPoint(ahead, 3, 4, 5), 3, 4, 15, "look ahead");
    // Camera at (5, 0, 0) looking towards -x with z up: view x is world -y... left-handed: right = up x dir.
    const Matrix4 side = MatrixLookAt({5, 0, 0}, {0, 0, 0}, {0, 0, 1});
    // dir (-1, 0, 0); right = up x dir = (0, -1, 0); view up = dir x right = (0, 0, 1).
    ExpectPoint(TransformPoint(side, 0, -2, 3), 2, 3, 5, "look sideways");
    // Perspective: 90 degrees, aspect 2, near 1, far 101; a point on the far plane's upper right corner.
    const Matrix4 fov = MatrixPerspectiveFov(M_PI / 2, 2, 1, 101);
    ExpectPoint(TransformPoint(fov, 202, 101, 101), 1, 1, 1, "far corner");
    ExpectPoint(TransformPoint(fov, 0, 0, 1), 0, 0, 0, "near centre");
    // Width 4 and height 2 at near plane 2.
    const Matrix4 per = MatrixPerspective(4, 2, 2, 10);
    ExpectPoint(TransformPoint(per, 2, 1, 2), 1, 1, 0, "near corner");
    ExpectPoint(TransformPoint(per, 10, 5, 10), 1, 1, 1, "far corner of the frustum");
    const Matrix4 ortho = MatrixOrtho(20, -10, 1, 11);
    ExpectPoint(TransformPoint(ortho, 10, 5, 6), 1, -1, 0.5, "ortho");
}

TEST(Matrix3D, DeviceProjectionTurnsYAndSpreadsDepth) {
    // Identity view and projection: clip y turned over and z from 0..1 to -1..1.
    const DeviceMatrix m = DeviceProjection(MatrixIdentity(), MatrixIdentity());
    // Column order: (x, y, z, 1) -> (x, -y, 2z - 1, 1).
    const DeviceMatrix want{1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1};
    EXPECT_EQ(m, want);
}

class Transform3D : public test::FunctionTest {
protected:
    void SetUp() override {
        FunctionTest::SetUp();
        Call("d3d_transform_stack_clear");
        Call("d3d_transform_set_identity");
    }
    void TearDown() override {
        Call("d3d_transform_stack_clear");
        Call("d3d_transform_set_identity");
    }
    static std::array<double, 3> Apply(double x, double y, double z) {
        return TransformPoint(WorldTransform(), x, y, z);
    }
};

TEST_F(Transform3D, SetAndAddFunctions) {
    // Turned counter-clockwise on the screen (y down), so x goes to -y.
    Call("d3d_transform_set_translation", {100.0, 0.0, 0.0});
    Call("d3d_transform_add_rotation_z", {90.0});
    ExpectPoint(Apply(0, 0, 0), 0, -100, 0, "moved then turned");
    Call("d3d_transform_add_scaling", {2.0, 3.0, 4.0});
    ExpectPoint(Apply(0, 0, 0), 0, -300, 0, "then scaled");
    Call("d3d_transform_set_scaling", {2.0, 3.0, 4.0});
    ExpectPoint(Apply(1, 1, 1), 2, 3, 4, "set replaces");
    Call("d3d_transform_set_rotation_x", {90.0});
    ExpectPoint(Apply(0, 1, 0), 0, 0, -1, "rotation x");
    Call("d3d_transform_set_rotation_y", {90.0});
    ExpectPoint(Apply(1, 0, 0), 0, 0, 1, "rotation y");
    Call("d3d_transform_set_rotation_axis", {0.0, 0.0, 1.0, 90.0});
    ExpectPoint(Apply(1, 0, 0), 0, -1, 0, "rotation about an axis");
    Call("d3d_transform_add_translation", {1.0, 2.0, 3.0});
    ExpectPoint(Apply(1, 0, 0), 1, 1, 3, "then moved");
    Call("d3d_transform_add_rotation_axis", {0.0, 0.0, 1.0, -90.0});
    ExpectPoint(Apply(1, 0, 0), -1, 1, 3, "then turned back about the axis");
    Call("d3d_transform_set_identity");
    ExpectPoint(Apply(7, 8, 9), 7, 8, 9, "identity");
}

TEST_F(Transform3D, StackHoldsAThousandAndOneAndReportsUnderflow) {
    EXPECT_EQ(Real("d3d_transform_stack_empty"), 1);
    for (const char *f :
         {"d3d_transform_stack_pop", "d3d_transform_stack_top", "d3d_transform_stack_discard"})
        EXPECT_EQ(Real(f), 0) << f;
    Call("d3d_transform_set_translation", {5.0, 0.0, 0.0});
    EXPECT_EQ(Real("d3d_transform_stack_push"), 1);
    Call("d3d_transform_set_translation", {0.0, 7.0, 0.0});
    EXPECT_EQ(Real("d3d_transform_stack_push"), 1);
    Call("d3d_transform_set_identity");
    EXPECT_EQ(Real("d3d_transform_stack_top"), 1);
    ExpectPoint(Apply(0, 0, 0), 0, 7, 0, "top keeps it");
    EXPECT_EQ(Real("d3d_transform_stack_discard"), 1);
    Call("d3d_transform_set_identity");
    EXPECT_EQ(Real("d3d_transform_stack_pop"), 1);
    ExpectPoint(Apply(0, 0, 0), 5, 0, 0, "pop restores");
    EXPECT_EQ(Real("d3d_transform_stack_empty"), 1);
    for (int i = 0; i < 1001; ++i)
        ASSERT_EQ(Real("d3d_transform_stack_push"), 1) << i;
    EXPECT_EQ(Real("d3d_transform_stack_push"), 0);
    EXPECT_EQ(Real("d3d_transform_stack_empty"), 0);
    Call("d3d_transform_stack_clear");
    EXPECT_EQ(Real("d3d_transform_stack_empty"), 1);
}

void ExpectVertex(const Vertex3D &v, double x, double y, double z, double u, double tv, const char *what) {
    EXPECT_NEAR(v.x, x, 1e-4) << what;
    EXPECT_NEAR(v.y, y, 1e-4) << what;
    EXPECT_NEAR(v.z, z, 1e-4) << what;
    EXPECT_NEAR(v.u, u, 1e-5) << what;
    EXPECT_NEAR(v.v, tv, 1e-5) << what;
}

TEST(Shape3D, BlockFacesInOrder) {
    const Shape3D s = BlockShape(1, 2, 3, 4, 5, 6, 2, 3, 0xFF00FF00);
    ASSERT_EQ(s.parts.size(), 6u);
    for (const auto &p : s.parts) {
        EXPECT_EQ(p.kind, PrimTriangleFan);
        ASSERT_EQ(p.v.size(), 4u);
        for (const Vertex3D &v : p.v)
            EXPECT_EQ(v.color, 0xFF00FF00u);
    }
    // z = z1 facing -z.
    ExpectVertex(s.parts[0].v[0], 1, 2, 3, 0, 0, "bottom 0");
    ExpectVertex(s.parts[0].v[1], 1, 5, 3, 0, 3, "bottom 1");
    ExpectVertex(s.parts[0].v[2], 4, 5, 3, 2, 3, "bottom 2");
    EXPECT_EQ(s.parts[0].v[0].nz, -1);
    // x = x2 facing +x: (y2, z1), (y2, z2), (y1, z2), (y1, z1).
    ExpectVertex(s.parts[3].v[0], 4, 5, 3, 0, 0, "right 0");
    ExpectVertex(s.parts[3].v[2], 4, 2, 6, 2, 3, "right 2");
    EXPECT_EQ(s.parts[3].v[0].nx, 1);
    // y = y1 facing -y.
    ExpectVertex(s.parts[4].v[1], 4, 2, 6, 0, 3, "front 1");
    EXPECT_EQ(s.parts[4].v[1].ny, -1);
}

TEST(Shape3D, CylinderConeAndEllipsoidSteps) {
    struct Case {
        int64_t steps;
        size_t s;
    } cases[] = {{2, 3}, {3, 3}, {12, 12}, {500, 128}};
    for (const Case &c : cases) {
        const Shape3D cyl = CylinderShape(0, 0, 0, 10, 20, 5, 1, 1, true, c.steps, 0);
        ASSERT_EQ(cyl.parts.size(), 3u);
        EXPECT_EQ(cyl.parts[0].v.size(), c.s + 2) << c.steps;
        EXPECT_EQ(cyl.parts[1].v.size(), 2 * (c.s + 1)) << c.steps;
        EXPECT_EQ(cyl.parts[2].v.size(), c.s + 2) << c.steps;
        EXPECT_EQ(CylinderShape(0, 0, 0, 10, 20, 5, 1, 1, false, c.steps, 0).parts.size(), 1u);
        const Shape3D cone = ConeShape(0, 0, 0, 10, 20, 5, 1, 1, true, c.steps, 0);
        ASSERT_EQ(cone.parts.size(), 2u); // no top cap
        EXPECT_EQ(cone.parts[0].v.size(), 2 * (c.s + 1));
        const Shape3D ell = EllipsoidShape(0, 0, 0, 10, 20, 30, 1, 1, c.steps, 0);
        EXPECT_EQ(ell.parts.size(), (c.s + 1) / 2) << c.steps;
        EXPECT_EQ(ell.parts[0].v.size(), 2 * (c.s + 1));
    }
    // Four steps: rim points at the right, bottom (y grows), left and top of the ellipse.
    const Shape3D cyl = CylinderShape(0, 0, 0, 10, 20, 5, 4, 2, true, 4, 0);
    ExpectVertex(cyl.parts[0].v[0], 5, 10, 5, 0, 2, "top centre");
    ExpectVertex(cyl.parts[0].v[1], 10, 10, 5, 0, 2, "top rim 0");
    ExpectVertex(cyl.parts[0].v[2], 5, 20, 5, 0, 2, "top rim 1");
    ExpectVertex(cyl.parts[1].v[2], 5, 20, 5, 1, 2, "side 1 top");
    ExpectVertex(cyl.parts[1].v[3], 5, 20, 0, 1, 0, "side 1 bottom");
    EXPECT_NEAR(cyl.parts[1].v[2].ny, 1, 1e-6);
    // The bottom cap runs the rim backwards.
    ExpectVertex(cyl.parts[2].v[2], 5, 0, 0, 0, 0, "bottom rim 3");
    const Shape3D cone = ConeShape(0, 0, 0, 10, 20, 5, 4, 2, false, 4, 0);
    ExpectVertex(cone.parts[0].v[0], 5, 10, 5, 0, 2, "apex");
    ExpectVertex(cone.parts[0].v[1], 10, 10, 0, 0, 0, "cone rim 0");
    // Ellipsoid with 4 steps: two bands, from the top pole to the equator and on to the bottom.
    const Shape3D ell = EllipsoidShape(0, 0, 0, 10, 20, 30, 4, 2, 4, 0);
    ASSERT_EQ(ell.parts.size(), 2u);
    ExpectVertex(ell.parts[0].v[0], 5, 10, 30, 0, 0, "top pole");
    ExpectVertex(ell.parts[0].v[1], 10, 10, 15, 0, 1, "equator");
    ExpectVertex(ell.parts[1].v[1], 5, 10, 0, 0, 2, "bottom pole");
}

TEST(Shape3D, WallAndFloor) {
    const Shape3D wall = WallShape(0, 0, 0, 3, 4, 10, 1, 2, 0);
    ASSERT_EQ(wall.parts.size(), 1u);
    ASSERT_EQ(wall.parts[0].v.size(), 4u);
    ExpectVertex(wall.parts[0].v[1], 3, 4, 0, 1, 0, "wall 1");
    ExpectVertex(wall.parts[0].v[3], 0, 0, 10, 0, 2, "wall 3");
    EXPECT_NEAR(wall.parts[0].v[0].nx, 0.8, 1e-6);
    EXPECT_NEAR(wall.parts[0].v[0].ny, -0.6, 1e-6);
    EXPECT_TRUE(WallShape(10, 10, 0, 10, 10, 5, 1, 1, 0).parts.empty());
    const Shape3D floor = FloorShape(0, 0, 1, 10, 20, 5, 1, 1, 0);
    ASSERT_EQ(floor.parts[0].v.size(), 4u);
    ExpectVertex(floor.parts[0].v[1], 0, 20, 1, 0, 1, "floor at x1");
    ExpectVertex(floor.parts[0].v[2], 10, 20, 5, 1, 1, "floor at x2");
}

class Device3D : public test::FunctionTest {
protected:
    void SetUp() override {
        FunctionTest::SetUp();
        ASSERT_TRUE(OpenTestDevice());
    }
    void TearDown() override {
        Call("d3d_end");
        for (const char *f : {"d3d_set_culling", "d3d_set_lighting", "d3d_set_perspective"})
            Call(f, {0.0});
        Call("d3d_set_shading", {1.0});
        Call("d3d_set_hidden", {1.0});
        Call("d3d_set_fog", {0.0, 0.0, 0.0, 1.0});
        Call("d3d_transform_set_identity");
        DeviceInfo().perspective = true;
        CloseTestDevice();
    }
    static uint32_t Pixel(int x, int y) {
        std::vector<uint8_t> p;
        if (!Device()->ReadPixels(0, x, y, 1, 1, p)) return 0xDEADBEEF;
        return (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16) & 0xFFFFFF;
    }
    // A square from (x1, y1) to (x2, y2) at z as a 3D fan.
    static void Square(double x1, double y1, double x2, double y2, double z, int32_t colour) {
        Call("d3d_primitive_begin", {6.0});
        for (const auto &[x, y] : {std::pair{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}})
            Call("d3d_vertex_color", {x, y, z, double(colour), 1.0});
        Call("d3d_primitive_end");
    }
};

TEST_F(Device3D, SwitchingTheModeAndDepth) {
    EXPECT_FALSE(Device()->HasDepthBuffer());
    Call("d3d_set_depth", {500.0});
    EXPECT_EQ(DeviceInfo().depth, 0); // outside 3D mode every vertex lies at z = 0
    Call("d3d_start");
    Call("d3d_start"); // the same as once
    EXPECT_TRUE(DeviceInfo().mode3d);
    EXPECT_TRUE(DeviceInfo().perspective);
    EXPECT_TRUE(DeviceInfo().hidden);
    EXPECT_TRUE(Device()->HasDepthBuffer());
    Call("d3d_set_depth", {500.0});
    EXPECT_EQ(DeviceInfo().depth, 500);
    Call("d3d_set_depth", {-20000.0});
    EXPECT_EQ(DeviceInfo().depth, -16000);
    Call("d3d_end");
    EXPECT_FALSE(DeviceInfo().mode3d);
    EXPECT_FALSE(DeviceInfo().perspective);
    EXPECT_FALSE(DeviceInfo().hidden);
    EXPECT_FALSE(Device()->HasDepthBuffer());
    EXPECT_EQ(DeviceInfo().depth, 0);
    Call("d3d_start");
    EXPECT_TRUE(DeviceInfo().perspective && DeviceInfo().hidden);
}

TEST_F(Device3D, NearSurfacesHideFarOnesDrawnLater) {
    Call("d3d_start");
    ClearColor(0, 1);
    Device()->ClearDepth();
    // Perspective: the camera 64 in front of z = 0; z = -10 is nearer, z = 10 farther.
    Square(10, 10, 30, 30, -10, 255);    // red, near
    Square(0, 0, 64, 48, 10, 16711680);  // blue, far, drawn later
    EXPECT_EQ(Pixel(20, 20), 0xFF0000u); // the near square stays in front
    EXPECT_EQ(Pixel(50, 40), 0x0000FFu); // the far one where nothing is nearer
    EXPECT_EQ(Pixel(1, 1), 0u);          // the far square looks smaller than the room
    Call("d3d_set_hidden", {0.0});
    Square(0, 0, 64, 48, 10, 65280); // green, far, now covering
    EXPECT_EQ(Pixel(20, 20), 0x00FF00u);
}

TEST_F(Device3D, OrthographicThreeDimensionalViewShowsTheRoomAtEveryDepth) {
    Call("d3d_start");
    Call("d3d_set_perspective", {0.0});
    SetViewProjection(0, 48, 64, 0, 0);
    ClearColor(0, 1);
    Device()->ClearDepth();
    Square(40, 10, 50, 20, 5000, 255);    // far away, yet as large as at z = 0
    Square(44, 14, 60, 30, -5000, 65280); // near, covering part of it
    EXPECT_EQ(Pixel(41, 11), 0xFF0000u);
    EXPECT_EQ(Pixel(49, 19), 0x00FF00u);
    EXPECT_EQ(Pixel(59, 29), 0x00FF00u);
    EXPECT_EQ(Pixel(61, 31), 0u);
    EXPECT_EQ(Pixel(39, 9), 0u);
}

TEST_F(Device3D, FlatShadingTakesTheFirstVertexColour) {
    const auto triangle = [] {
        Call("d3d_primitive_begin", {4.0});
        Call("d3d_vertex_color", {0.0, 0.0, 0.0, 255.0, 1.0});
        Call("d3d_vertex_color", {40.0, 0.0, 0.0, 65280.0, 1.0});
        Call("d3d_vertex_color", {0.0, 40.0, 0.0, 16711680.0, 1.0});
        Call("d3d_primitive_end");
    };
    Call("d3d_set_shading", {0.0});
    triangle();
    EXPECT_EQ(Pixel(10, 10), 0xFF0000u);
    EXPECT_EQ(Pixel(30, 5), 0xFF0000u);
    Call("d3d_set_shading", {1.0});
    triangle();
    const uint32_t p = Pixel(30, 5); // mostly the second vertex's green
    EXPECT_GT((p >> 8) & 255, 150u);
    EXPECT_LT(p >> 16, 100u);
}

TEST_F(Device3D, FansNeedThreeVerticesAndCullingDropsCounterClockwiseFaces) {
    const auto triangle = [](std::initializer_list<std::pair<double, double>> pts, int32_t colour) {
        Call("d3d_primitive_begin", {6.0});
        for (const auto &[x, y] : pts)
            Call("d3d_vertex_color", {x, y, 0.0, double(colour), 1.0});
        Call("d3d_primitive_end");
    };
    const int64_t before = Device()->DrawCalls();
    triangle({{0, 0}, {20, 0}}, 255);
    EXPECT_EQ(Device()->DrawCalls(), before);
    EXPECT_EQ(Pixel(15, 2), 0u);
    Call("d3d_set_culling", {1.0});
    // Clockwise on the screen (y down): drawn.
    triangle({{0, 0}, {20, 0}, {20, 20}}, 255);
    EXPECT_EQ(Pixel(15, 2), 0xFF0000u);
    // Counter-clockwise: culled.
    triangle({{30, 0}, {50, 20}, {50, 0}}, 255);
    EXPECT_EQ(Pixel(45, 2), 0u);
    Call("d3d_set_culling", {0.0});
    triangle({{30, 0}, {50, 20}, {50, 0}}, 255);
    EXPECT_EQ(Pixel(45, 2), 0xFF0000u);
}

TEST_F(Device3D, WorldTransformMovesTwoDimensionalDrawing) {
    Call("d3d_transform_set_translation", {20.0, 10.0, 0.0});
    const uint32_t white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    DrawShape(RectangleShape(0, 0, 4, 4, white, false));
    Device()->Flush();
    EXPECT_EQ(Pixel(1, 1), 0u);
    EXPECT_EQ(Pixel(21, 11), 0xFFFFFFu);
    Call("d3d_transform_set_identity");
    DrawShape(RectangleShape(0, 0, 4, 4, white, false));
    Device()->Flush();
    EXPECT_EQ(Pixel(1, 1), 0xFFFFFFu);
}

TEST_F(Device3D, LightingAndFog) {
    const auto lit_square = [](double x) {
        Call("d3d_primitive_begin", {6.0});
        for (const auto &[px, py] : {std::pair{x, 0.0}, {x + 10, 0.0}, {x + 10, 10.0}, {x, 10.0}})
            Call("d3d_vertex_normal", {px, py, 0.0, 0.0, 0.0, -1.0});
        Call("d3d_primitive_end");
    };
    Call("draw_set_color", {16777215.0});
    Call("d3d_set_lighting", {1.0});
    // The light travels away from the camera, onto faces turned towards it.
    Call("d3d_light_define_direction", {0.0, 0.0, 0.0, 1.0, 255.0});
    lit_square(0); // not enabled yet: no light at all
    EXPECT_EQ(Pixel(5, 5), 0u);
    Call("d3d_light_enable", {0.0, 1.0});
    lit_square(20);
    EXPECT_EQ(Pixel(25, 5), 0xFF0000u);
    // A point light 10 in front of the square's centre, range 100. Lighting is worked out at the
    // vertices: each corner lies sqrt(5^2 + 5^2 + 10^2) = 12.247 away, so it gets 10 / 12.247 = 0.8165
    // of the light, weakened by 1 + 4/100 * 12.247 = 1.4899: 255 * 0.8165 / 1.4899 = 139.7 everywhere.
    Call("d3d_light_enable", {0.0, 0.0});
    Call("d3d_light_define_point", {1.0, 45.0, 5.0, -10.0, 100.0, 16777215.0});
    Call("d3d_light_enable", {1.0, 1.0});
    lit_square(40);
    const uint32_t p = Pixel(45, 5);
    EXPECT_NEAR(double(p & 255), 139.7, 2);
    EXPECT_EQ(p >> 16, p & 255); // white light on a white square
    Call("d3d_set_lighting", {0.0});
    // The 2D camera is 16000 from z = 0: fog ending before that covers everything.
    Call("d3d_set_fog", {1.0, 65280.0, 0.0, 100.0});
    Call("draw_set_color", {255.0});
    lit_square(0);
    EXPECT_EQ(Pixel(5, 5), 0x00FF00u);
    Call("d3d_set_fog", {1.0, 65280.0, 0.0, 32000.0}); // halfway
    lit_square(20);
    const uint32_t half = Pixel(25, 5);
    EXPECT_NEAR(double(half >> 16), 127.5, 2);
    EXPECT_NEAR(double((half >> 8) & 255), 127.5, 2);
}

TEST_F(Device3D, ShapesWrapTexturesOnlyWhileDrawn) {
    SetTextureRepeat(false);
    Call("d3d_draw_block", {0.0, 0.0, 0.0, 10.0, 10.0, 10.0, -1.0, 2.0, 2.0});
    EXPECT_FALSE(DeviceInfo().texture_repeat);
    Call("d3d_draw_wall", {10.0, 10.0, 0.0, 10.0, 10.0, 5.0, -1.0, 1.0, 1.0});
    EXPECT_FALSE(DeviceInfo().texture_repeat);
    SetTextureRepeat(true);
    Call("d3d_draw_floor", {0.0, 0.0, 0.0, 10.0, 10.0, 0.0, -1.0, 1.0, 1.0});
    EXPECT_TRUE(DeviceInfo().texture_repeat);
    SetTextureRepeat(false);
}

TEST_F(Device3D, RepeatedTexturesWrapInShapesAndClampInPrimitives) {
    // Two texels: red on the left, blue on the right; point filtering.
    CBitmap32 bmp(2, 1);
    const uint8_t bgra[8] = {0, 0, 255, 255, 255, 0, 0, 255};
    std::copy(bgra, bgra + 8, bmp.pixels.begin());
    const int32_t tex = TextureFromBitmap(&bmp);
    ASSERT_GE(tex, 0);
    Call("draw_set_color", {16777215.0});
    // Twice across 40 pixels: u = x / 20.
    Call("d3d_draw_floor", {0.0, 0.0, 0.0, 40.0, 10.0, 0.0, double(tex), 2.0, 1.0});
    EXPECT_EQ(Pixel(5, 5), 0xFF0000u);
    EXPECT_EQ(Pixel(15, 5), 0x0000FFu);
    EXPECT_EQ(Pixel(25, 5), 0xFF0000u);
    EXPECT_EQ(Pixel(35, 5), 0x0000FFu);
    // The same coordinates through a primitive clamp: past u = 1 stays blue.
    Call("d3d_primitive_begin_texture", {6.0, double(tex)});
    Call("d3d_vertex_texture", {0.0, 20.0, 0.0, 0.0, 0.0});
    Call("d3d_vertex_texture", {40.0, 20.0, 0.0, 2.0, 0.0});
    Call("d3d_vertex_texture", {40.0, 30.0, 0.0, 2.0, 1.0});
    Call("d3d_vertex_texture", {0.0, 30.0, 0.0, 0.0, 1.0});
    Call("d3d_primitive_end");
    EXPECT_EQ(Pixel(5, 25), 0xFF0000u);
    EXPECT_EQ(Pixel(25, 25), 0x0000FFu);
    EXPECT_EQ(Pixel(35, 25), 0x0000FFu);
    TextureFree(tex);
}

TEST_F(Device3D, PrimitiveBufferKeepsAtMostAThousandAndOneVertices) {
    Call("d3d_primitive_begin_texture", {4.0, 7.0});
    for (int i = 0; i < 1005; ++i)
        Call("d3d_vertex_normal_texture_color", {double(i), 0.0, 0.0, 0.0, 0.0, 1.0, 0.5, 0.25, 255.0, 0.5});
    const Primitive3D &p = Primitive3DBuffer();
    EXPECT_EQ(p.kind, 4);
    EXPECT_EQ(p.texture, 7);
    ASSERT_EQ(p.v.size(), 1001u);
    EXPECT_EQ(p.v[1000].x, 1000.0f);
    EXPECT_EQ(p.v[0].nz, 1.0f);
    EXPECT_EQ(p.v[0].u, 0.5f);
    EXPECT_EQ(p.v[0].color >> 24, 128u);
    EXPECT_EQ(p.v[0].color & 0xFFFFFF, 0xFF0000u);
    Call("d3d_primitive_end"); // kept for another end
    EXPECT_EQ(p.v.size(), 1001u);
    Call("d3d_primitive_begin", {1.0});
    EXPECT_TRUE(p.v.empty());
}

class Model3D : public test::FunctionTest {
protected:
    void SetUp() override {
        FunctionTest::SetUp();
        dir = std::filesystem::temp_directory_path() / ("qx_models_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        for (int32_t i = 0; i < 64; ++i)
            ModelDestroy(i);
        std::filesystem::remove_all(dir);
    }
    std::string PathOf(const char *name) const { return (dir / name).string(); }
    void Write(const char *name, const std::string &text) const {
        std::ofstream(PathOf(name), std::ios::binary) << text;
    }
    std::filesystem::path dir;
};

TEST_F(Model3D, TableReusesFreedSlotsAndIgnoresMissingModels) {
    EXPECT_EQ(Real("d3d_model_create"), 0);
    EXPECT_EQ(Real("d3d_model_create"), 1);
    Call("d3d_model_destroy", {0.0});
    EXPECT_EQ(Model(0), nullptr);
    EXPECT_EQ(Real("d3d_model_create"), 0);
    // Functions on an index naming no model do nothing.
    Call("d3d_model_vertex", {7.0, 1.0, 2.0, 3.0});
    Call("d3d_model_block", {-1.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0, 1.0});
    Call("d3d_model_clear", {9.0});
    Call("d3d_model_save", {9.0, PathOf("none.d3d")});
    EXPECT_FALSE(std::filesystem::exists(PathOf("none.d3d")));
    EXPECT_EQ(Model(7), nullptr);
}

TEST_F(Model3D, RecordsAndTheirFile) {
    const int32_t m = int32_t(Real("d3d_model_create"));
    Call("d3d_model_primitive_begin", {double(m), 5.6});
    Call("d3d_model_vertex_normal_texture_color",
         {double(m), 1.0, -2.5, 3.0, 0.0, 0.0, 1.0, 0.125, 0.5, 254.5, 0.75});
    Call("d3d_model_primitive_end", {double(m)});
    Call("d3d_model_cylinder", {double(m), 0.0, 0.0, 0.0, 10.0, 10.0, 12345678901.0, 2.0, 1.0, 0.7, 2.5});
    const C3D_Model *model = Model(m);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->records.size(), 4u);
    EXPECT_EQ(model->records[0].r[0], 6); // the kind rounded
    EXPECT_EQ(model->records[1].kind, 9);
    EXPECT_EQ(model->records[1].r[8], 254); // the colour rounded, halves to even
    EXPECT_EQ(model->records[3].r[8], 1);   // closed as 1
    EXPECT_EQ(model->records[3].r[9], 2);   // steps rounded
    const std::string want =
        "100\r\n4\r\n"
        "0 6.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000\r\n"
        "9 1.0000 -2.5000 3.0000 0.0000 0.0000 1.0000 0.1250 0.5000 254.0000 0.7500\r\n"
        "1 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000\r\n"
        "11 0.0000 0.0000 0.0000 10.0000 10.0000 1.2346e+10 2.0000 1.0000 1.0000 2.0000\r\n";
    EXPECT_EQ(model->Text(), want);
    Call("d3d_model_save", {double(m), PathOf("m.d3d")});
    const int32_t copy = int32_t(Real("d3d_model_create"));
    Call("d3d_model_load", {double(copy), PathOf("m.d3d")});
    ASSERT_EQ(Model(copy)->records.size(), 4u);
    EXPECT_EQ(Model(copy)->records[1].r[6], 0.125);
    EXPECT_EQ(Model(copy)->records[3].r[5], 1.2346e10); // four significant decimals in exponent form
    EXPECT_EQ(Model(copy)->Text(), want);
}

TEST_F(Model3D, LoadingBadFiles) {
    const int32_t m = int32_t(Real("d3d_model_create"));
    Call("d3d_model_vertex", {double(m), 1.0, 2.0, 3.0});
    struct Case {
        const char *what, *text;
        size_t records;
    } cases[] = {
        {"another version", "101\r\n1\r\n2 1 2 3 0 0 0 0 0 0 0\r\n", 0},
        {"not a number", "hello\r\n", 0},
        {"broken off", "100\r\n3\r\n2 1 2 3 0 0 0 0 0 0 0\r\n2 4 5\r\n", 1},
        {"a letter among the values", "100\r\n2\r\n2 1 2 3 0 0 0 0 0 0 0\r\n2 4 x 6 0 0 0 0 0 0 0\r\n", 1},
        // The rest of a line is ignored; values may continue on the next line.
        {"rest of line", "100 ignored\n2\n2 1 2 3 0 0 0 0 0 0 0 extra\n15 1 2 3\n4 5 6 7 8 9 10\n", 2},
        // An absurd count reads what is there without reserving room for it all.
        {"absurd count", "100\r\n2000000000\r\n1 0 0 0 0 0 0 0 0 0 0\r\n", 1},
        {"no count", "100\r\n", 0},
    };
    for (const Case &c : cases) {
        Write("bad.d3d", c.text);
        Call("d3d_model_load", {double(m), PathOf("bad.d3d")});
        EXPECT_EQ(Model(m)->records.size(), c.records) << c.what;
    }
    Write("bad.d3d", cases[4].text);
    Call("d3d_model_load", {double(m), PathOf("bad.d3d")});
    ASSERT_EQ(Model(m)->records.size(), 2u);
    EXPECT_EQ(Model(m)->records[1].kind, ModelFloor);
    EXPECT_EQ(Model(m)->records[1].r[9], 10);
    // A file that cannot be opened leaves the model cleared.
    Call("d3d_model_load", {double(m), PathOf("missing.d3d")});
    EXPECT_TRUE(Model(m)->records.empty());
}

class ModelDevice : public Device3D {
protected:
    void TearDown() override {
        for (int32_t i = 0; i < 64; ++i)
            ModelDestroy(i);
        Device3D::TearDown();
    }
};

TEST_F(ModelDevice, DrawsAtItsPosition) {
    const double m = Real("d3d_model_create");
    Call("d3d_model_primitive_begin", {m, 6.0});
    for (const auto &[x, y] : {std::pair{0.0, 0.0}, {4.0, 0.0}, {4.0, 4.0}, {0.0, 4.0}})
        Call("d3d_model_vertex_color", {m, x, y, 0.0, 65280.0, 1.0});
    Call("d3d_model_primitive_end", {m});
    Call("d3d_model_block", {m, 30.0, 0.0, -1.0, 34.0, 4.0, 1.0, 1.0, 1.0});
    Call("draw_set_color", {255.0});
    Call("d3d_model_draw", {m, 10.0, 20.0, 0.0, -1.0});
    EXPECT_EQ(Pixel(1, 1), 0u);
    EXPECT_EQ(Pixel(11, 21), 0x00FF00u);
    EXPECT_EQ(Pixel(41, 21), 0xFF0000u); // the block in the drawing colour
    EXPECT_EQ(Pixel(31, 1), 0u);
}

} // namespace
} // namespace qx
