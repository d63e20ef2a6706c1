// Drawing state (colour, alpha, circle table, primitive buffer), colour conversions, and points,
// lines and triangles made of the device's quads so that every shape batches with textured quads.
// Text, particles and the room drawing reuse the primitives and shapes built here.
#pragma once
#include "graphics/Graphics_Window.h"
#include "platform/Platform_GL.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qx {

enum PrimitiveKind : int32_t {
    PrimPointList = 1,
    PrimLineList = 2,
    PrimLineStrip = 3,
    PrimTriangleList = 4,
    PrimTriangleStrip = 5,
    PrimTriangleFan = 6,
};

constexpr size_t MaxPrimitiveVertices = 1001;

struct DrawState {
    uint32_t color = 0xFF000000; // 0xAARRGGBB, the alpha byte following alpha
    double alpha = 1.0;
    int32_t circle_precision = 24;
    // cos and sin of 2 pi i / circle_precision for i = 0 .. circle_precision.
    std::vector<double> circle_cos, circle_sin;
    int32_t prim_kind = 0;
    int32_t prim_texture = -1;
    std::vector<QuadVertex> prim; // at most MaxPrimitiveVertices
};
// The drawing state, with its circle table made.
DrawState &Drawing();
// Back to the initial state: opaque black, alpha 1, 24 sides, an empty primitive of no kind.
void ResetDrawState();

// The view mapping slot of the view being drawn: draw_getpixel maps room points through it.
const RViewMap &CurrentViewMap();

// Colours. A script colour is 0x00BBGGRR; a device colour 0xAARRGGBB.
int32_t DeviceToScriptColour(uint32_t argb);
// The drawing colour with another script colour, keeping the current alpha.
uint32_t WithDrawAlpha(int32_t colour);
void SetDrawColour(int32_t colour);
void SetDrawAlpha(double alpha);
// red + green 256 + blue 65536, unclamped (arguments within 32 bits).
int64_t MakeColourRgb(int64_t red, int64_t green, int64_t blue);
int32_t MakeColourHsv(int64_t hue, int64_t saturation, int64_t value);
int32_t ColourHue(int32_t colour);
int32_t ColourSaturation(int32_t colour);
int32_t ColourValue(int32_t colour);
// Per channel the nearest integer (ties to even) of (1 - amount) c1 + amount c2.
int32_t MergeColour(int32_t c1, int32_t c2, double amount);
// The bar colour of a health bar at amount (clamped to 0..100) between mincol and maxcol.
int32_t HealthbarColour(double amount, int32_t mincol, int32_t maxcol);

// Clamps to 4..64 and rounds down to a multiple of 4.
int32_t ClampCirclePrecision(int64_t precision);
// Sets the precision (clamped) and rebuilds the circle table.
void SetCirclePrecision(int64_t precision);

// The quads of the device cover the pixels whose centres they contain; pixel centres lie at whole
// coordinates. Untextured shapes give their corners at exact coordinates, so many pixel centres lie
// on an edge: every quad below is nudged up and left by a fraction of a pixel so that such a centre
// counts as inside on a left or top edge and outside on a right or bottom edge, whatever rule the
// driver follows.
constexpr double EdgeNudgeX = 1.0 / 32, EdgeNudgeY = 1.0 / 128;

// One pixel at the point.
void PointQuad(const QuadVertex &p, QuadVertex out[4]);
// A line one pixel thick across its minor axis, covering the start pixel and not the end pixel,
// so that the lines of a closed strip cover every corner once; false for a line of no length.
bool LineQuad(const QuadVertex &a, const QuadVertex &b, QuadVertex out[4]);
// A triangle as a quad whose last corner repeats the third.
void TriangleQuad(const QuadVertex &a, const QuadVertex &b, const QuadVertex &c, QuadVertex out[4]);

// The number of primitives n vertices make for a kind (0 for an unknown kind).
size_t PrimitiveCount(int32_t kind, size_t n);
// Calls emit(quad) for every point, line or triangle of the primitive; returns the primitive count.
template <typename Emit>
size_t ForEachPrimitiveQuad(int32_t kind, const QuadVertex *v, size_t n, Emit &&emit) {
    const size_t count = PrimitiveCount(kind, n);
    QuadVertex q[4];
    for (size_t i = 0; i < count; ++i) {
        switch (kind) {
        case PrimPointList:
            PointQuad(v[i], q);
            break;
        case PrimLineList:
            if (!LineQuad(v[2 * i], v[2 * i + 1], q)) continue;
            break;
        case PrimLineStrip:
            if (!LineQuad(v[i], v[i + 1], q)) continue;
            break;
        case PrimTriangleList:
            TriangleQuad(v[3 * i], v[3 * i + 1], v[3 * i + 2], q);
            break;
        case PrimTriangleStrip:
            TriangleQuad(v[i], v[i + 1], v[i + 2], q);
            break;
        default: // fan
            TriangleQuad(v[0], v[i + 1], v[i + 2], q);
            break;
        }
        emit(static_cast<const QuadVertex *>(q));
    }
    return count;
}

// A shape as one primitive: its kind and vertices in a fixed array.
struct RShape {
    int32_t kind = 0;
    size_t count = 0;
    std::array<QuadVertex, 72> v;
    void Add(double x, double y, uint32_t colour);
};
// Rectangle corners (x1, y1), (x2, y1), (x2, y2), (x1, y2) coloured c[0] to c[3]: a fan of two
// triangles, or with outline a strip of four lines back to the first corner.
RShape RectangleShape(double x1, double y1, double x2, double y2, const uint32_t c[4], bool outline);
RShape TriangleShape(double x1, double y1, double x2, double y2, double x3, double y3, const uint32_t c[3],
                     bool outline);
// The ellipse in the rectangle with the circle table: a fan from the centre (c1) to the perimeter
// (c2), or with outline the closed strip around the perimeter alone.
RShape EllipseShape(double x1, double y1, double x2, double y2, uint32_t c1, uint32_t c2, bool outline);
// The rectangle with corners rounded by quarter ellipses of at most 10 pixels across.
RShape RoundRectShape(double x1, double y1, double x2, double y2, uint32_t c1, uint32_t c2, bool outline);

// Sends a primitive to the device with a texture id (-1 or an invalid id: none); z stays as given.
void DrawPrimitive(int32_t kind, const QuadVertex *v, size_t n, int32_t texture);
void DrawShape(const RShape &shape);

} // namespace qx
