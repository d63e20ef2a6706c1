// Drawing functions: colour conversions, the circle table, shape geometry and which pixels the
// quads of points, lines and triangles cover; and drawing on the headless device.
#include "DeviceFixture.h"
#include "FunctionFixture.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Window.h"
#include "platform/Platform_GL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace qx::test {
namespace {

using Quad = std::array<QuadVertex, 4>;

// Narrows the position to float, as the device's vertices need. The default colour is opaque
// black; the coverage tests leave it alone, since Coverage reads only x and y.
QuadVertex V(double x, double y, uint32_t c = 0xFF000000) {
    return {float(x), float(y), 0, c, 0, 0};
}

// Copies the four vertices inside the callback, so the result does not depend on how long the
// pointer passed to it stays valid.
std::vector<Quad> QuadsOf(int32_t kind, const std::vector<QuadVertex> &v) {
    std::vector<Quad> out;
    ForEachPrimitiveQuad(kind, v.data(), v.size(), [&](const QuadVertex *q) {
        out.push_back({q[0], q[1], q[2], q[3]});
    });
    return out;
}
// Only the first s.count vertices belong to the shape, so the copy stops there instead of taking
// the whole of s.v.
std::vector<Quad> QuadsOf(const RShape &s) {
    return QuadsOf(s.kind, std::vector<QuadVertex>(s.v.begin(), s.v.begin() + ptrdiff_t(s.count)));
}

// How often the pixel centre (px, py) lies inside the triangles the device makes of the quads
// (top-left, top-right, bottom-right and top-left, bottom-right, bottom-left). A centre lying exactly
// on an edge would leave the answer to the driver, so it fails the test.
int Coverage(const std::vector<Quad> &quads, int px, int py) {
    int n = 0;
    const auto inside = [&](const QuadVertex &a, const QuadVertex &b, const QuadVertex &c) {
        // Twice the signed area of the triangle; its sign gives the winding. For (0,0), (4,0),
        // (4,4) it is 4 * 4 - 0 * 4 = 16.
        const double area =
            (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
        // A triangle without area covers nothing. Leaving here also keeps points on its collapsed
        // edges from failing the edge check below.
        if (area == 0) return false;
        const QuadVertex *p[3] = {&a, &b, &c};
        for (int i = 0; i < 3; ++i) {
            const QuadVertex &s = *p[i], &e = *p[(i + 1) % 3];
            // Tells on which side of the line through s and e the pixel centre lies. It must agree
            // in sign with the area on all three edges, so either winding works. In the triangle
            // (0,0), (4,0), (4,4) the centre (3,1) gives 4, 4 and 8, all positive like the area
            // 16, so it is inside. Pixel centres are at whole coordinates, as in Direct3D 9, so px
            // and py are used without adding a half.
            const double side =
                (double(e.x) - s.x) * (py - double(s.y)) - (double(e.y) - s.y) * (px - double(s.x));
            EXPECT_NE(side, 0.0) << "pixel centre " << px << "," << py << " on an edge";
            if ((side > 0) != (area > 0)) return false;
        }
        return true;
    };
    // Each quad counts as two triangles sharing the diagonal from q[0] to q[2]. Every hit adds 1,
    // so a result above 1 means that the pixel would be blended more than once.
    for (const Quad &q : quads) {
        n += inside(q[0], q[1], q[2]);
        n += inside(q[0], q[2], q[3]);
    }
    return n;
}

// Every pixel of the window (0..w-1, 0..h-1) that the quads cover, with how often.
std::map<std::pair<int, int>, int> Covered(const std::vector<Quad> &quads, int w, int h) {
    // Uncovered pixels get no entry, so comparing two maps checks both which pixels are hit and
    // how often. Anything the quads cover outside the w by h window goes unnoticed, so shapes have
    // to fit in it.
    std::map<std::pair<int, int>, int> m;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (int c = Coverage(quads, x, y)) m[{x, y}] = c;
    return m;
}

// Calls the drawing functions by name without opening a device. The state behind Drawing()
// outlives a single test, so it is reset on both sides: a colour, precision or vertex buffer set
// here must not reach the next test.
class DrawFunctions : public FunctionTest {
protected:
    void SetUp() override {
        FunctionTest::SetUp();
        ResetDrawState();
    }
    void TearDown() override { ResetDrawState(); }
};

TEST_F(DrawFunctions, ColourChannelsAndRgb) {
    EXPECT_EQ(Real("make_color_rgb", {300.0, 0.0, 0.0}), 300);
    EXPECT_EQ(Real("make_color", {1.0, 2.0, 3.0}), 1 + 2 * 256 + 3 * 65536);
    // The product, 2621440000, is beyond the signed 32-bit range, so the expected value is worked
    // out in double.
    EXPECT_EQ(Real("make_color_rgb", {0.0, 0.0, 40000.0}), 40000.0 * 65536); // not clamped, not wrapped
    // Red is the remainder by 256, and green the remainder of the quotient: 300 = 44 + 1 * 256.
    // Division truncates toward zero, so -300 gives -44 and -1, where masking the low byte would
    // give 212 for red.
    struct Case {
        double colour;
        double red, green, blue;
    } cases[] = {
        {300, 44, 1, 0},    {16777215, 255, 255, 255}, {0x123456, 0x56, 0x34, 0x12},
        {-300, -44, -1, 0}, // remainders keep the sign of the dividend
        {2.5, 2, 0, 0},     // rounded, ties to even
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Real("color_get_red", {c.colour}), c.red) << c.colour;
        EXPECT_EQ(Real("color_get_green", {c.colour}), c.green) << c.colour;
        EXPECT_EQ(Real("color_get_blue", {c.colour}), c.blue) << c.colour;
    }
}

TEST_F(DrawFunctions, HsvBothWays) {
    // Hue uses 0 to 255 for the full circle, so degrees are hue * 360 / 255. At hue 42 red is full
    // and green is 42 * 6 = 252, which is where the 252 * 256 below comes from.
    struct Case {
        double h, s, v, colour;
    } make[] = {
        {0, 255, 255, 255},                // red
        {255, 255, 255, 255},              // hue 255 is 360 degrees, which is 0
        {256, 255, 255, 255},              // only the low 8 bits count
        {85, 255, 255, 65280},             // 120 degrees: green
        {170, 255, 255, 16711680},         // 240 degrees: blue
        {0, 0, 128, 8421504},              // no saturation: grey
        {42.5, 255, 255, 255 + 252 * 256}, // rounds to 42 (ties to even): 59.3 degrees, nearly yellow
        {-1, 255, 255, 255},               // low 8 bits of -1: 255
        {0, 255, 128, 128},                // dark red
    };
    for (const Case &c : make)
        EXPECT_EQ(Real("make_color_hsv", {c.h, c.s, c.v}), c.colour) << c.h << " " << c.s << " " << c.v;
    // The way back is not always exact: fuchsia's 300 degrees are 212.5 on the 255 scale and come
    // out as 212. Greys and black have no hue or saturation, and both must be reported as 0
    // although the formulas would divide by zero there.
    struct Back {
        double colour, hue, saturation, value;
    } back[] = {
        {8421504, 0, 0, 128}, {255, 0, 255, 255}, {65280, 85, 255, 255},     {16711680, 170, 255, 255},
        {0, 0, 0, 0},         {128, 0, 255, 128}, {16711935, 212, 255, 255}, // fuchsia: 300 degrees
    };
    for (const Back &c : back) {
        EXPECT_EQ(Real("color_get_hue", {c.colour}), c.hue) << c.colour;
        EXPECT_EQ(Real("color_get_saturation", {c.colour}), c.saturation) << c.colour;
        EXPECT_EQ(Real("color_get_value", {c.colour}), c.value) << c.colour;
    }
}

TEST_F(DrawFunctions, MergeAndHealthbarColours) {
    // The amount is the weight of the second colour, applied to each channel by itself. In the
    // last case red is 255 * 0.25 = 63.75, so 64, and green is 255 * 0.75 = 191.25, so 191.
    struct Case {
        double c1, c2, amount, merged;
    } cases[] = {
        {255, 16711680, 0.5, 128 + 128 * 65536}, // 127.5 per channel, ties to even
        {0, 1, 0.5, 0},
        {0, 3, 0.5, 2},
        {0, 16777215, 0, 0},
        {0, 16777215, 1, 16777215},
        {65280, 255, 0.25, 64 + 191 * 256},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Real("merge_color", {c.c1, c.c2, c.amount}), c.merged)
            << c.c1 << " " << c.c2 << " " << c.amount;
    // The expected colours fit a blend by way of the rounded midpoint. At 25 red lies halfway
    // between 255 and 128, which is 191.5 and rounds to 192; a straight blend would give 191.25
    // and so 191. Amounts outside 0 to 100 take the colour of the nearer end.
    const int32_t red = 255, lime = 65280, mid = 128 + 128 * 256;
    struct Bar {
        double amount;
        int32_t colour;
    } bars[] = {
        {-10, red}, {0, red}, {25, 192 + 64 * 256}, {50, mid}, {75, 64 + 192 * 256}, {100, lime}, {250, lime},
    };
    for (const Bar &b : bars)
        EXPECT_EQ(HealthbarColour(b.amount, red, lime), b.colour) << b.amount;
}

TEST_F(DrawFunctions, ColourAndAlphaState) {
    EXPECT_EQ(Real("draw_get_color"), 0);
    EXPECT_EQ(Real("draw_get_alpha"), 1);
    EXPECT_EQ(Drawing().color, 0xFF000000u);
    Call("draw_set_color", {RValue(double(0x123456))});
    // The stored colour has alpha in the top byte, then red, green and blue, while the script's
    // colour has red in the low byte. So 0x123456, with red 0x56 and blue 0x12, is stored as
    // 0xFF563412.
    EXPECT_EQ(Drawing().color, 0xFF563412u);
    Call("draw_set_alpha", {RValue(0.5)});
    EXPECT_EQ(Drawing().color, 0x80563412u); // 127.5 rounds to even
    EXPECT_EQ(Real("draw_get_color"), 0x123456);
    // Alpha is held to the range 0 to 1: 7 becomes 1 here, and -1 becomes 0 below.
    Call("draw_set_alpha", {RValue(7.0)});
    EXPECT_EQ(Real("draw_get_alpha"), 1);
    Call("draw_set_alpha", {RValue(-1.0)});
    EXPECT_EQ(Drawing().color >> 24, 0u);
    Call("draw_set_color", {RValue(double(0xFFFFFF))});
    EXPECT_EQ(Drawing().color, 0x00FFFFFFu); // a new colour keeps the alpha
}

TEST_F(DrawFunctions, CirclePrecisionAndTable) {
    // The precision is cut to a multiple of 4 and kept within 4 to 64: 30 gives 28, 13.5 gives 12,
    // 2 and -5 give 4, and 100 gives 64.
    struct Case {
        double asked;
        int32_t sides;
    } cases[] = {{30, 28}, {100, 64}, {2, 4}, {4, 4}, {64, 64}, {-5, 4}, {13.5, 12}, {24, 24}};
    for (const Case &c : cases) {
        Call("draw_set_circle_precision", {RValue(c.asked)});
        const DrawState &s = Drawing();
        EXPECT_EQ(s.circle_precision, c.sides) << c.asked;
        // The table holds one entry more than there are sides, so the last one repeats angle 0 and
        // closes the circle. This has to be an ASSERT because the lines below index into the
        // table.
        ASSERT_EQ(s.circle_cos.size(), size_t(c.sides) + 1);
        // With a multiple of 4, entry sides / 4 is exactly a quarter turn, where the cosine is 0
        // and the sine 1. Rounded rectangles rely on this for their corner arcs.
        EXPECT_NEAR(s.circle_cos[size_t(c.sides / 4)], 0, 1e-12);
        EXPECT_NEAR(s.circle_sin[size_t(c.sides / 4)], 1, 1e-12);
        EXPECT_NEAR(s.circle_cos[size_t(c.sides)], 1, 1e-12);
    }
}

TEST_F(DrawFunctions, VertexBufferKeepsTheFirst1001) {
    Call("draw_primitive_begin_texture", {RValue(2.0), RValue(5.0)});
    // Four vertices more than the buffer takes. Each x is its index, so the last x of 1000 checked
    // below shows that the late vertices were dropped and did not push out earlier ones.
    for (int i = 0; i < 1005; ++i)
        Call("draw_vertex_texture_color",
             {RValue(double(i)), RValue(1.0), RValue(0.25), RValue(0.5), RValue(255.0), RValue(1.0)});
    const DrawState &s = Drawing();
    EXPECT_EQ(s.prim_kind, 2);
    EXPECT_EQ(s.prim_texture, 5);
    ASSERT_EQ(s.prim.size(), 1001u);
    EXPECT_EQ(s.prim.back().x, 1000.0f);
    EXPECT_EQ(s.prim[0].color, 0xFFFF0000u);
    EXPECT_EQ(s.prim[0].u, 0.25f);
    Call("draw_primitive_end"); // no device: nothing drawn, buffer kept
    EXPECT_EQ(Drawing().prim.size(), 1001u);
    // Beginning a primitive is what empties the buffer; ending it does not. Without a texture
    // argument the texture goes back to -1, so the 5 from before is not carried over.
    Call("draw_primitive_begin", {RValue(4.0)});
    EXPECT_TRUE(Drawing().prim.empty());
    EXPECT_EQ(Drawing().prim_texture, -1);
}

TEST(DrawGeometry, PrimitiveCounts) {
    // Vertices left over from an incomplete primitive are ignored: 5 in a line list make 2 lines,
    // and 8 in a triangle list make 2 triangles. Counts are unsigned, so an empty strip or a fan
    // of 1 must give 0, as n - 1 or n - 2 would wrap to a huge number. Kinds 0 and 7 lie just
    // outside the valid range 1 to 6.
    struct Case {
        int32_t kind;
        size_t n, count;
    } cases[] = {
        {PrimPointList, 5, 5},
        {PrimLineList, 5, 2},
        {PrimLineStrip, 5, 4},
        {PrimLineStrip, 0, 0},
        {PrimTriangleList, 8, 2},
        {PrimTriangleStrip, 5, 3},
        {PrimTriangleFan, 2, 0},
        {PrimTriangleFan, 1, 0},
        {0, 9, 0},
        {7, 9, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PrimitiveCount(c.kind, c.n), c.count) << c.kind << " " << c.n;
}

TEST(DrawGeometry, LinesCoverTheirStartAndNotTheirEnd) {
    // A line covers one pixel per step along its longer axis, starting with its first point.
    // Leaving out the end lets joined lines share a corner without covering it twice. From (0,0)
    // to (6,3), x = 1 is at y = 0.5 and takes row 1, x = 3 is at 1.5 and takes row 2.
    struct Case {
        double x1, y1, x2, y2;
        std::vector<std::pair<int, int>> pixels;
    } cases[] = {
        {2, 3, 6, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}}},
        {6, 3, 2, 3, {{6, 3}, {5, 3}, {4, 3}, {3, 3}}},
        {4, 1, 4, 4, {{4, 1}, {4, 2}, {4, 3}}},
        {1, 1, 5, 5, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {5, 1, 1, 5, {{5, 1}, {4, 2}, {3, 3}, {2, 4}}},
        {0, 0, 6, 3, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}}}, // a half goes down here
        {2, 2, 2, 2, {}},                                               // no length: nothing
    };
    for (const Case &c : cases) {
        const auto got = Covered(QuadsOf(PrimLineList, {V(c.x1, c.y1), V(c.x2, c.y2)}), 8, 8);
        std::map<std::pair<int, int>, int> want;
        for (auto p : c.pixels)
            want[p] = 1;
        EXPECT_EQ(got, want) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    }
}

TEST(DrawGeometry, PointsCoverOnePixel) {
    // A point goes to the nearest pixel, with halves going to the lower one: (3.5, 4.5) lands on
    // (3, 4). Rounding ties to even would give 4 for x.
    struct Case {
        double x, y;
        int px, py;
    } cases[] = {{3, 4, 3, 4}, {3.4, 4.6, 3, 5}, {3.5, 4.5, 3, 4}, {0, 0, 0, 0}};
    for (const Case &c : cases) {
        std::map<std::pair<int, int>, int> want{{{c.px, c.py}, 1}};
        EXPECT_EQ(Covered(QuadsOf(PrimPointList, {V(c.x, c.y)}), 8, 8), want) << c.x << "," << c.y;
    }
}

// Builds shapes directly, without the function fixture or a device. Circle precision is part of
// the shared drawing state and some tests change it, so it is reset before and after each one.
class DrawShapes : public ::testing::Test {
protected:
    void SetUp() override { ResetDrawState(); }
    void TearDown() override { ResetDrawState(); }
    // One distinct value per corner, so that a mix-up in the corner order shows in the vertex
    // colours.
    const uint32_t c4[4] = {1, 2, 3, 4};
};

// The rectangle's outline covers every pixel of its border once, whichever way its corners are given;
// filled it covers the pixels from the first corner up to, not including, the second.
TEST_F(DrawShapes, RectangleEdges) {
    // The same rectangle with its corners in three orders, then the smallest one. For (2,3) to
    // (9,7) the outline is 8 * 5 - 6 * 3 = 22 pixels and the filled shape 7 * 4 = 28. For (4,4) to
    // (5,5) they are 4 and 1.
    struct Case {
        double x1, y1, x2, y2;
    } cases[] = {{2, 3, 9, 7}, {9, 7, 2, 3}, {9, 3, 2, 7}, {4, 4, 5, 5}};
    for (const Case &c : cases) {
        const int l = int(std::min(c.x1, c.x2)), r = int(std::max(c.x1, c.x2));
        const int t = int(std::min(c.y1, c.y2)), b = int(std::max(c.y1, c.y2));
        std::map<std::pair<int, int>, int> outline, filled;
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x) {
                if (x == l || x == r || y == t || y == b) outline[{x, y}] = 1;
                // The right column and the bottom row are left out, so filled rectangles that
                // share an edge do not overlap.
                if (x < r && y < b) filled[{x, y}] = 1;
            }
        EXPECT_EQ(Covered(QuadsOf(RectangleShape(c.x1, c.y1, c.x2, c.y2, c4, true)), 12, 12), outline)
            << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
        EXPECT_EQ(Covered(QuadsOf(RectangleShape(c.x1, c.y1, c.x2, c.y2, c4, false)), 12, 12), filled)
            << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
    }
    const RShape s = RectangleShape(2, 3, 9, 7, c4, false);
    ASSERT_EQ(s.count, 4u);
    EXPECT_EQ(s.kind, PrimTriangleFan);
    EXPECT_EQ(s.v[1].x, 9.0f); // top-right
    EXPECT_EQ(s.v[1].color, 2u);
    EXPECT_EQ(s.v[3].y, 7.0f); // bottom-left
    EXPECT_EQ(s.v[3].color, 4u);
}

TEST_F(DrawShapes, TriangleOutlineClosesOnItsFirstCorner) {
    const uint32_t c[3] = {1, 2, 3};
    const RShape s = TriangleShape(1, 1, 9, 1, 1, 9, c, true);
    EXPECT_EQ(s.kind, PrimLineStrip);
    ASSERT_EQ(s.count, 4u);
    EXPECT_EQ(s.v[3].x, 1.0f);
    EXPECT_EQ(s.v[3].color, 1u);
    // Each of the three lines leaves out its end, which the next line covers as its start. A
    // closed strip therefore has no corner covered twice, and a translucent outline has no darker
    // spots.
    for (const auto &[pixel, n] : Covered(QuadsOf(s), 12, 12))
        EXPECT_EQ(n, 1) << pixel.first << "," << pixel.second;
    const RShape f = TriangleShape(1, 1, 9, 1, 1, 9, c, false);
    EXPECT_EQ(f.kind, PrimTriangleList);
    EXPECT_EQ(f.count, 3u);
}

TEST_F(DrawShapes, EllipseOutlineRunsAroundThePerimeterOnly) {
    for (int n : {4, 8, 24, 64}) {
        SetCirclePrecision(n);
        // The box (10,20) to (30,30) gives the centre (20,25) and the radii 10 and 5 used below.
        // An outline of n lines has n + 1 vertices, the last one repeating the first.
        const RShape o = EllipseShape(10, 20, 30, 30, 1, 2, true);
        EXPECT_EQ(o.kind, PrimLineStrip);
        ASSERT_EQ(PrimitiveCount(o.kind, o.count), size_t(n)) << n;
        for (size_t i = 0; i < o.count; ++i) {
            // Scales the vertex back to the unit circle, where each perimeter point has a squared
            // distance of 1. The centre would give 0.
            const double dx = (o.v[i].x - 20) / 10, dy = (o.v[i].y - 25) / 5;
            EXPECT_NEAR(dx * dx + dy * dy, 1, 1e-5) << n << " vertex " << i; // never the centre
            EXPECT_EQ(o.v[i].color, 2u);
        }
        // The strip starts at the point before the first, so it closes there.
        EXPECT_EQ(o.v[0].x, o.v[o.count - 1].x);
        EXPECT_EQ(o.v[0].y, o.v[o.count - 1].y);
        // The corners are swapped on purpose. The first perimeter vertex must still be at 20 + 10
        // = 30; a signed radius would put it at 10.
        const RShape f = EllipseShape(30, 30, 10, 20, 1, 2, false);
        EXPECT_EQ(f.kind, PrimTriangleFan);
        ASSERT_EQ(PrimitiveCount(f.kind, f.count), size_t(n));
        EXPECT_EQ(f.v[0].x, 20.0f);
        EXPECT_EQ(f.v[0].y, 25.0f);
        EXPECT_EQ(f.v[0].color, 1u);
        EXPECT_EQ(f.v[1].x, 30.0f); // radii from the absolute sizes
    }
}

// The triangles of a fan meet without overlap, so a translucent disc is blended once everywhere.
TEST_F(DrawShapes, FilledCircleCoversEachPixelOnce) {
    SetCirclePrecision(24);
    const auto got = Covered(QuadsOf(EllipseShape(2, 2, 18, 18, 1, 2, false)), 20, 20);
    // A circle of radius 8 drawn with 24 sides has an area of about 199, so more than 150 pixels
    // shows that it is really filled. Without this check an empty result would pass the loop
    // below.
    EXPECT_GT(got.size(), 150u);
    for (const auto &[pixel, n] : got)
        EXPECT_EQ(n, 1) << pixel.first << "," << pixel.second;
    // All 24 triangles meet at (10,10), which makes it the likeliest pixel to be missed or covered
    // twice. The circle begins at x = 2, so (1,10) lies outside.
    EXPECT_EQ(got.count({10, 10}), 1u);
    EXPECT_EQ(got.count({1, 10}), 0u);
}

TEST_F(DrawShapes, RoundRectCornersFollowTheQuarters) {
    SetCirclePrecision(8);
    const RShape f = RoundRectShape(0, 0, 40, 20, 1, 2, false);
    // Centre, four arcs of 8/4 + 1 points, and the first perimeter point again.
    ASSERT_EQ(f.count, 1u + 4 * 3 + 1);
    EXPECT_EQ(f.kind, PrimTriangleFan);
    EXPECT_EQ(f.v[0].x, 20.0f);
    EXPECT_EQ(f.v[0].color, 1u);
    // First arc: the corner with positive offsets (35, 15), radius 5, from angle 0 to 90 degrees.
    EXPECT_NEAR(f.v[1].x, 40, 1e-5);
    // With 8 sides each arc has 3 points, at 0, 45 and 90 degrees: v[1] to v[3] form the first
    // arc, v[4] to v[6] the second, and v[13] closes the fan on v[1].
    EXPECT_NEAR(f.v[1].y, 15, 1e-5);
    EXPECT_NEAR(f.v[3].x, 35, 1e-5);
    EXPECT_NEAR(f.v[3].y, 20, 1e-5);
    // Then negative x: (5, 15), from 90 to 180 degrees.
    EXPECT_NEAR(f.v[4].x, 5, 1e-5);
    EXPECT_NEAR(f.v[6].x, 0, 1e-5);
    EXPECT_NEAR(f.v[6].y, 15, 1e-5);
    EXPECT_EQ(f.v[13].x, f.v[1].x);
    EXPECT_EQ(f.v[13].y, f.v[1].y);
    for (size_t i = 1; i < f.count; ++i)
        EXPECT_EQ(f.v[i].color, 2u);
    const RShape o = RoundRectShape(0, 0, 40, 20, 1, 2, true);
    // The outline has no centre vertex, so it is one shorter than the fan and its first arc starts
    // at index 0.
    ASSERT_EQ(o.count, 4u * 3 + 1);
    EXPECT_EQ(o.kind, PrimLineStrip);
    EXPECT_NEAR(o.v[0].x, 40, 1e-5);
    // A small rectangle: the corner diameters shrink to its size.
    const RShape s = RoundRectShape(0, 0, 4, 30, 1, 2, true);
    // At a width of 4 the usual radius of 5 would centre the right-hand arcs at x = -1 and push
    // points out of the rectangle on the left. The tolerance only allows for float rounding.
    for (size_t i = 0; i < s.count; ++i) {
        EXPECT_GE(s.v[i].x, -1e-5);
        EXPECT_LE(s.v[i].x, 4 + 1e-5);
    }
}

// Drawing on the headless device.
class DrawDevice : public FunctionTest {
protected:
    void SetUp() override {
        FunctionTest::SetUp();
        ASSERT_TRUE(OpenTestDevice());
    }
    void TearDown() override {
        CloseTestDevice();
        FunctionTest::TearDown();
    }
    // Takes room coordinates, which the function maps through an active view, and gives the colour
    // in the script's form with red in the low byte.
    static double Pixel(double x, double y) { return Real("draw_getpixel", {RValue(x), RValue(y)}); }
};

TEST_F(DrawDevice, BlendModesAndClearing) {
    Call("draw_clear", {RValue(255.0)});
    EXPECT_EQ(Pixel(3, 3), 255);
    Call("draw_set_blend_mode", {RValue(1.0)}); // add
    Call("draw_set_color", {RValue(65280.0)});
    Call("draw_rectangle", {RValue(0.0), RValue(0.0), RValue(10.0), RValue(10.0), RValue(0.0)});
    // Adding green to red gives 255 + 65280 = 65535, which is yellow.
    EXPECT_EQ(Pixel(3, 3), 65535);
    Call("draw_set_blend_mode", {RValue(3.0)}); // subtract: zero and inverse source colour
    Call("draw_set_color", {RValue(255.0)});
    Call("draw_rectangle", {RValue(0.0), RValue(0.0), RValue(10.0), RValue(10.0), RValue(0.0)});
    // The destination is multiplied by one minus the source. Red as the source removes the red of
    // the yellow pixel and leaves its green, 65280.
    EXPECT_EQ(Pixel(3, 3), 65280);
    Call("draw_set_blend_mode_ext", {RValue(2.0), RValue(1.0)}); // one, zero: replaces
    Call("draw_set_color", {RValue(16711680.0)});
    Call("draw_point", {RValue(3.0), RValue(3.0)});
    EXPECT_EQ(Pixel(3, 3), 16711680);
    EXPECT_EQ(Pixel(4, 3), 65280);
    Call("draw_set_blend_mode", {RValue(0.0)});
    // In Direct3D's numbering these are source alpha and inverse source alpha, the usual
    // translucent blend that mode 0 has to restore.
    EXPECT_EQ(DeviceInfo().src_blend, 5);
    EXPECT_EQ(DeviceInfo().dst_blend, 6);
    Call("draw_clear_alpha", {RValue(16777215.0), RValue(0.0)});
    // Clearing does not blend: white arrives in full although its alpha is 0.
    EXPECT_EQ(Pixel(3, 3), 16777215);
    // Outside the back buffer nothing can be read.
    EXPECT_EQ(Pixel(-1, 3), 0);
    EXPECT_EQ(Pixel(3, 1000), 0);
}

TEST_F(DrawDevice, GetPixelGoesThroughTheView) {
    // The view shows room (100, 200, 32, 24) in the port (16, 8, 32, 24) of the back buffer.
    ViewMaps()[0] = {true, 100, 200, 32, 24, 16, 8, 32, 24, 0};
    Device()->SetViewport(16, 8, 32, 24);
    // The height comes before the width, and the y of the origin before its x: 24 and 32, then 200
    // and 100. It has to match the view map above, since drawing goes through the projection and
    // reading through the map.
    SetViewProjection(0, 24, 32, 200, 100);
    Call("draw_clear", {RValue(0.0)});
    Call("draw_set_color", {RValue(255.0)});
    Call("draw_point", {RValue(105.0), RValue(203.0)});
    EXPECT_EQ(Pixel(105, 203), 255);
    EXPECT_EQ(Pixel(106, 203), 0);
    ViewMaps()[0].active = false; // without the view, room points are back-buffer points
    // The same pixel, reached directly: room (105,203) is 5 and 3 into the view, so it lies at 16
    // + 5 = 21 and 8 + 3 = 11 in the back buffer.
    EXPECT_EQ(Pixel(21, 11), 255);
}

TEST_F(DrawDevice, TexturedPrimitivesAndTheirColours) {
    CBitmap32 img(2, 2);
    // The bytes of a pixel run blue, green, red, alpha, so the first texel is red. The four differ
    // so that a flipped or swapped axis would show.
    const uint8_t px[4][4] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {255, 255, 255, 255}};
    for (int i = 0; i < 4; ++i)
        std::copy(px[i], px[i] + 4, &img.pixels[size_t(i) * 4]);
    const int32_t tex = TextureFromBitmap(&img);
    ASSERT_GE(tex, 0);
    // A 20 x 20 square of the 2 x 2 texture as a strip of two triangles.
    Call("draw_primitive_begin_texture", {RValue(5.0), RValue(double(tex))});
    for (auto [x, y] : {std::pair{0, 0}, {20, 0}, {0, 20}, {20, 20}})
        Call("draw_vertex_texture",
             {RValue(double(x)), RValue(double(y)), RValue(x / 20.0), RValue(y / 20.0)});
    // Each vertex takes the current colour when it is added. These were added while it was black,
    // and a texel multiplied by black stays black; the second round, added under white, shows the
    // texture unchanged.
    Call("draw_set_color", {RValue(16777215.0)}); // vertices keep the colour they were given: black
    Call("draw_primitive_end");
    EXPECT_EQ(Pixel(5, 5), 0);
    Call("draw_primitive_begin_texture", {RValue(5.0), RValue(double(tex))});
    for (auto [x, y] : {std::pair{0, 0}, {20, 0}, {0, 20}, {20, 20}})
        Call("draw_vertex_texture",
             {RValue(double(x)), RValue(double(y)), RValue(x / 20.0), RValue(y / 20.0)});
    Call("draw_primitive_end");
    // Each texel is stretched over 10 pixels, so 5 and 15 sample the middle of the texels, away
    // from their borders. The square ends before x = 20.
    EXPECT_EQ(Pixel(5, 5), 255);       // red texel
    EXPECT_EQ(Pixel(15, 5), 65280);    // green
    EXPECT_EQ(Pixel(5, 15), 16711680); // blue
    EXPECT_EQ(Pixel(15, 15), 16777215);
    EXPECT_EQ(Pixel(20, 5), 0);
    // The buffer is kept: ending again draws it again; a kind outside 1 to 6 draws nothing.
    Call("draw_clear", {RValue(0.0)});
    Call("draw_primitive_end");
    EXPECT_EQ(Pixel(15, 5), 65280);
    Call("draw_clear", {RValue(0.0)});
    Call("draw_primitive_begin", {RValue(7.0)});
    Call("draw_vertex", {RValue(1.0), RValue(1.0)});
    Call("draw_primitive_end");
    EXPECT_EQ(Pixel(1, 1), 0);
    // Vertex colours are interpolated along a line.
    Call("draw_primitive_begin", {RValue(2.0)});
    Call("draw_vertex_color", {RValue(0.0), RValue(30.0), RValue(255.0), RValue(1.0)});
    Call("draw_vertex_color", {RValue(40.0), RValue(30.0), RValue(16711680.0), RValue(1.0)});
    Call("draw_primitive_end");
    const int32_t start = int32_t(Pixel(0, 30)), middle = int32_t(Pixel(20, 30));
    EXPECT_GT(start & 0xFF, 240);
    // Pixel 20 of 40 is halfway from red to blue, so both channels are near 127.5. The tolerance
    // of 8 leaves room for rounding and for the exact sampling position.
    EXPECT_NEAR(middle & 0xFF, 128, 8);
    EXPECT_NEAR((middle >> 16) & 0xFF, 128, 8);
}

TEST_F(DrawDevice, ShapesBatchIntoOneDrawCall) {
    // Sends off whatever is still pending, so that the count taken next covers only the shapes
    // below. The second flush is needed for the same reason: a batch counts once it has been sent.
    Device()->Flush();
    const int64_t before = Device()->DrawCalls();
    Call("draw_set_color", {RValue(255.0)});
    Call("draw_rectangle", {RValue(1.0), RValue(1.0), RValue(10.0), RValue(10.0), RValue(1.0)});
    Call("draw_circle", {RValue(30.0), RValue(20.0), RValue(8.0), RValue(0.0)});
    Call("draw_line", {RValue(0.0), RValue(40.0), RValue(60.0), RValue(44.0)});
    Call("draw_point", {RValue(50.0), RValue(5.0)});
    Device()->Flush();
    EXPECT_EQ(Device()->DrawCalls() - before, 1);
    EXPECT_EQ(Pixel(30, 20), 255);
    EXPECT_EQ(Pixel(50, 5), 255);
}

TEST_F(DrawDevice, ASurfaceIsNotDrawnIntoItself) {
    const int32_t s = SurfaceCreate(8, 8);
    ASSERT_GE(s, 0);
    ASSERT_TRUE(SurfaceSetTarget(s));
    Call("draw_clear", {RValue(255.0)});
    // The surface is the current target here, so this call must draw nothing and leave no error
    // behind.
    Call("draw_surface", {RValue(double(s)), RValue(2.0), RValue(2.0)});
    EXPECT_EQ(TakeError(), "");
    SurfaceResetTarget();
    // Sets the viewport and projection to the whole 64 x 48 back buffer, so that room points and
    // pixels coincide again for the checks below.
    SetViewport(0, 0, 64, 48);
    SetViewProjection(0, 48, 64, 0, 0);
    // The 8 x 8 surface is stretched to 16 x 16 from (10,10), so it covers pixels 10 to 25 and
    // leaves 26 untouched.
    Call("draw_surface_stretched",
         {RValue(double(s)), RValue(10.0), RValue(10.0), RValue(16.0), RValue(16.0)});
    EXPECT_EQ(Pixel(10, 10), 255);
    EXPECT_EQ(Pixel(25, 25), 255);
    EXPECT_EQ(Pixel(26, 26), 0);
    // No surface, sprite or background has the number 99. The error is taken after each call, so
    // each message is matched with the call that caused it.
    Call("draw_surface", {RValue(99.0), RValue(0.0), RValue(0.0)});
    EXPECT_EQ(TakeError(), "Trying to use non-existing surface.");
    Call("draw_sprite", {RValue(99.0), RValue(0.0), RValue(0.0), RValue(0.0)});
    EXPECT_EQ(TakeError(), "Trying to draw non-existing sprite.");
    Call("draw_background_tiled", {RValue(99.0), RValue(0.0), RValue(0.0)});
    EXPECT_EQ(TakeError(), "Trying to draw non-existing background.");
}

} // namespace
} // namespace qx::test
