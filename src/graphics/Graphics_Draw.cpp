// Drawing state, colour conversions, the quads of points, lines and triangles, and the shapes built
// from them.
#include "graphics/Graphics_Draw.h"

#include "code/Code_Value.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Room.h"
#include "graphics/Graphics_Texture.h"

#include <algorithm>
#include <cmath>

namespace qx {

namespace {

// trunc(x * 255) of a channel fraction; the small allowance keeps a fraction computed from a whole
// channel value (128 / 255) from landing just below that value.
int32_t Channel255(double x) {
    return int32_t(std::trunc(x * 255.0 + 1e-9));
}

int32_t Red(int32_t c) {
    return int32_t(uint32_t(c) & 0xFF);
}
int32_t Green(int32_t c) {
    return int32_t((uint32_t(c) >> 8) & 0xFF);
}
int32_t Blue(int32_t c) {
    return int32_t((uint32_t(c) >> 16) & 0xFF);
}

// The table holds one entry more than there are sides, so entry n repeats the angle of entry 0
// after a full turn. With 24 sides entry 6 is the quarter turn and entry 24 is back at the start;
// the shapes below read index n directly instead of wrapping. The table must be rebuilt whenever
// circle_precision changes, because they index it by that number.
void BuildCircleTable(DrawState &s) {
    const int32_t n = s.circle_precision;
    s.circle_cos.resize(size_t(n) + 1);
    s.circle_sin.resize(size_t(n) + 1);
    for (int32_t i = 0; i <= n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        s.circle_cos[size_t(i)] = std::cos(a);
        s.circle_sin[size_t(i)] = std::sin(a);
    }
}

// Copies the whole vertex first, so colour, z and the other fields travel on and just the position
// is replaced.
QuadVertex Nudged(const QuadVertex &v, double x, double y) {
    QuadVertex r = v;
    r.x = float(x - EdgeNudgeX);
    r.y = float(y - EdgeNudgeY);
    return r;
}

} // namespace

namespace {

// The circle table has to exist before a shape reads it, and the reserve lets the primitive buffer
// grow to its limit without moving.
DrawState InitialDrawState() {
    DrawState s;
    BuildCircleTable(s);
    s.prim.reserve(MaxPrimitiveVertices);
    return s;
}

} // namespace

DrawState &Drawing() {
    static DrawState state = InitialDrawState();
    return state;
}

// Assigns into the same object, so a reference taken earlier from Drawing() stays valid, but the
// circle table behind it is replaced.
void ResetDrawState() {
    Drawing() = InitialDrawState();
}

// A view number outside the map falls back to slot 0, so the index is in range whatever
// view_current holds.
const RViewMap &CurrentViewMap() {
    const int32_t v = RoomDraw().view_current;
    return ViewMaps()[size_t(v >= 0 && v < int32_t(ViewMaps().size()) ? v : 0)];
}

// Drops the alpha byte and swaps red and blue: 0xFF112233 becomes 0x00332211.
int32_t DeviceToScriptColour(uint32_t argb) {
    return int32_t(((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16));
}

uint32_t WithDrawAlpha(int32_t colour) {
    return VertexColour(colour, Drawing().alpha);
}

void SetDrawColour(int32_t colour) {
    Drawing().color = WithDrawAlpha(colour);
}

void SetDrawAlpha(double alpha) {
    DrawState &s = Drawing();
    // A NaN alpha counts as transparent rather than spreading into every colour made from it.
    s.alpha = std::isnan(alpha) ? 0.0 : std::clamp(alpha, 0.0, 1.0);
    // The stored colour goes back to a script colour and out again with the new alpha.
    // WithDrawAlpha reads the alpha from the state, so s.alpha must be set before this line.
    s.color = WithDrawAlpha(DeviceToScriptColour(s.color));
}

// A channel above 255 carries into the next one: red 300 gives 44 in the red byte and adds 1 to
// green.
int64_t MakeColourRgb(int64_t red, int64_t green, int64_t blue) {
    return red + green * 256 + blue * 65536;
}

int32_t MakeColourHsv(int64_t hue, int64_t saturation, int64_t value) {
    // The byte 0 to 255 is spread over 0 to 360 degrees, so 255 lands on 360 and is folded to 0:
    // hues 0 and 255 are the same red. Folding also keeps the sector number below within 0 to 5.
    double h = double(hue & 0xFF) * 360.0 / 255.0;
    if (h >= 360.0) h = 0;
    const double s = double(saturation & 0xFF) / 255.0, v = double(value & 0xFF) / 255.0;
    double r = v, g = v, b = v;
    if (s != 0) {
        // k is the 60 degree sector and f the position within it. Hue 85 at full saturation and
        // value is 120 degrees, so k = 2, f = 0, p = 0 and t = 0, which gives pure green,
        // 0x00FF00.
        const int k = int(std::trunc(h / 60.0));
        const double f = h / 60.0 - k;
        const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
        switch (k) {
        case 0:
            r = v, g = t, b = p;
            break;
        case 1:
            r = q, g = v, b = p;
            break;
        case 2:
            r = p, g = v, b = t;
            break;
        case 3:
            r = p, g = q, b = v;
            break;
        case 4:
            r = t, g = p, b = v;
            break;
        // Sector 5, from 300 up to 360 degrees.
        default:
            r = v, g = p, b = q;
            break;
        }
    }
    return Channel255(r) | Channel255(g) << 8 | Channel255(b) << 16;
}

namespace {

struct Hsv {
    double hue = 0, saturation = 0, value = 0; // degrees, 0..1, 0..1
};

Hsv ToHsv(int32_t colour) {
    const double r = Red(colour) / 255.0, g = Green(colour) / 255.0, b = Blue(colour) / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    Hsv out;
    out.value = mx;
    // Black has no largest channel to divide by, so its saturation is set to 0.
    out.saturation = mx == 0 ? 0 : (mx - mn) / mx;
    // Greys leave here with hue 0; past this point d is above zero and can be divided by.
    if (out.saturation == 0) return out;
    const double d = mx - mn;
    // The largest channel chooses the base angle: red 0, green 120, blue 240. With red largest and
    // blue above green the result is negative and is turned by 360 below: full red and blue give
    // -60, then 300.
    if (r == mx)
        out.hue = 60 * (g - b) / d;
    else if (g != mx)
        out.hue = 60 * (r - g) / d + 240;
    else
        out.hue = 60 * (b - r) / d + 120;
    if (out.hue < 0) out.hue += 360;
    return out;
}

} // namespace

int32_t ColourHue(int32_t colour) {
    // Back to the byte scale of MakeColourHsv: pure green is 120 degrees, so 85. The allowance
    // keeps a product just under a whole number from losing one.
    return int32_t(std::trunc(ToHsv(colour).hue * 255.0 / 360.0 + 1e-9));
}
int32_t ColourSaturation(int32_t colour) {
    return Channel255(ToHsv(colour).saturation);
}
int32_t ColourValue(int32_t colour) {
    return Channel255(ToHsv(colour).value);
}

int32_t MergeColour(int32_t c1, int32_t c2, double amount) {
    const auto mix = [amount](int32_t a, int32_t b) {
        // Halfway between 0 and 255 is 127.5, which rounds to 128. The amount is not clamped here,
        // and the mask keeps a result beyond a byte from spilling into the neighbouring channel.
        return int32_t(RoundToInt64((1 - amount) * a + amount * b)) & 0xFF;
    };
    return mix(Red(c1), Red(c2)) | mix(Green(c1), Green(c2)) << 8 | mix(Blue(c1), Blue(c2)) << 16;
}

int32_t HealthbarColour(double amount, int32_t mincol, int32_t maxcol) {
    amount = std::clamp(amount, 0.0, 100.0);
    // The blend runs in two halves that meet at the middle colour at amount 50. For a channel
    // going from 0 to 200 the middle is 100, so amount 25 gives 50 and amount 75 gives 150.
    const int32_t mid = MergeColour(mincol, maxcol, 0.5);
    if (amount <= 50) return MergeColour(mincol, mid, amount / 50);
    return MergeColour(mid, maxcol, (amount - 50) / 50);
}

int32_t ClampCirclePrecision(int64_t precision) {
    // 30 becomes 28. RoundRectShape needs whole quarters of the table, and the upper limit of 64
    // keeps its filled form at 70 vertices, inside the 72 of RShape.
    return int32_t(std::clamp<int64_t>(precision, 4, 64) / 4 * 4);
}

void SetCirclePrecision(int64_t precision) {
    DrawState &s = Drawing();
    s.circle_precision = ClampCirclePrecision(precision);
    BuildCircleTable(s);
}

// A unit square centred on the point, so a point at whole coordinates covers the one pixel centre
// it lies on.
void PointQuad(const QuadVertex &p, QuadVertex out[4]) {
    out[0] = Nudged(p, p.x - 0.5, p.y - 0.5);
    out[1] = Nudged(p, p.x + 0.5, p.y - 0.5);
    out[2] = Nudged(p, p.x + 0.5, p.y + 0.5);
    out[3] = Nudged(p, p.x - 0.5, p.y + 0.5);
}

bool LineQuad(const QuadVertex &a, const QuadVertex &b, QuadVertex out[4]) {
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    // Without this return a line of no length would divide zero by zero in the slope below.
    if (dx == 0 && dy == 0) return false;
    // Pulled back half a pixel along the major axis, the line covers the pixel columns (or rows)
    // from its start up to but not including its end; across that axis it is one pixel thick.
    double ox, oy, wx, wy;
    if (std::fabs(dx) >= std::fabs(dy)) {
        ox = dx > 0 ? 0.5 : -0.5;
        // The shift follows the slope, so the quad slides along the line itself and does not
        // change its direction. From (0, 0) to (3, 0) the ends move to x = -0.5 and 2.5, which
        // covers columns 0, 1 and 2.
        oy = ox * dy / dx;
        wx = 0, wy = 0.5;
    } else {
        oy = dy > 0 ? 0.5 : -0.5;
        ox = oy * dx / dy;
        wx = 0.5, wy = 0;
    }
    const double ax = a.x - ox, ay = a.y - oy, bx = b.x - ox, by = b.y - oy;
    // The corners run around the outline, two made from a and two from b, so each end keeps its
    // own colour and z.
    out[0] = Nudged(a, ax - wx, ay - wy);
    out[1] = Nudged(b, bx - wx, by - wy);
    out[2] = Nudged(b, bx + wx, by + wy);
    out[3] = Nudged(a, ax + wx, ay + wy);
    return true;
}

void TriangleQuad(const QuadVertex &a, const QuadVertex &b, const QuadVertex &c, QuadVertex out[4]) {
    out[0] = Nudged(a, a.x, a.y);
    out[1] = Nudged(b, b.x, b.y);
    out[2] = Nudged(c, c.x, c.y);
    out[3] = out[2];
}

// Left-over vertices are ignored: 7 vertices of a triangle list make 2 triangles. The tests before
// the subtractions matter because n is unsigned and would wrap to a huge count.
size_t PrimitiveCount(int32_t kind, size_t n) {
    switch (kind) {
    case PrimPointList:
        return n;
    case PrimLineList:
        return n / 2;
    case PrimLineStrip:
        return n >= 1 ? n - 1 : 0;
    case PrimTriangleList:
        return n / 3;
    case PrimTriangleStrip:
    case PrimTriangleFan:
        return n >= 2 ? n - 2 : 0;
    default:
        return 0;
    }
}

void RShape::Add(double x, double y, uint32_t colour) {
    // A full shape drops further vertices without a sign to the caller.
    if (count >= v.size()) return;
    // The z is fixed here, while the shape is built, so SetDrawDepth has to come before the shape
    // and not just before DrawShape.
    v[count++] = {float(x), float(y), float(DeviceInfo().depth), colour, 0.0f, 0.0f};
}

RShape RectangleShape(double x1, double y1, double x2, double y2, const uint32_t c[4], bool outline) {
    RShape s;
    s.kind = outline ? PrimLineStrip : PrimTriangleFan;
    s.Add(x1, y1, c[0]);
    s.Add(x2, y1, c[1]);
    s.Add(x2, y2, c[2]);
    s.Add(x1, y2, c[3]);
    if (outline) s.Add(x1, y1, c[0]);
    return s;
}

RShape TriangleShape(double x1, double y1, double x2, double y2, double x3, double y3, const uint32_t c[3],
                     bool outline) {
    RShape s;
    s.kind = outline ? PrimLineStrip : PrimTriangleList;
    s.Add(x1, y1, c[0]);
    s.Add(x2, y2, c[1]);
    s.Add(x3, y3, c[2]);
    if (outline) s.Add(x1, y1, c[0]);
    return s;
}

RShape EllipseShape(double x1, double y1, double x2, double y2, uint32_t c1, uint32_t c2, bool outline) {
    const DrawState &d = Drawing();
    const int32_t n = d.circle_precision;
    const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    const double rx = std::fabs(x2 - x1) / 2, ry = std::fabs(y2 - y1) / 2;
    RShape s;
    s.kind = outline ? PrimLineStrip : PrimTriangleFan;
    // With outline the centre gives way to the perimeter point before the first, closing the loop.
    if (outline)
        s.Add(cx + rx * d.circle_cos[size_t(n - 1)], cy + ry * d.circle_sin[size_t(n - 1)], c2);
    else
        s.Add(cx, cy, c1);
    for (int32_t i = 0; i <= n; ++i)
        s.Add(cx + rx * d.circle_cos[size_t(i)], cy + ry * d.circle_sin[size_t(i)], c2);
    // n + 2 points were added, and cutting the last leaves the entries n - 1, 0, 1 up to n - 1.
    // With 24 sides that is 25 vertices and 24 lines, ending where they began.
    if (outline) s.count = size_t(n) + 1; // n lines
    return s;
}

RShape RoundRectShape(double x1, double y1, double x2, double y2, uint32_t c1, uint32_t c2, bool outline) {
    const DrawState &d = Drawing();
    const int32_t n = d.circle_precision, quarter = n / 4;
    const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    const double w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
    // The corner ellipses shrink with a small rectangle. At a width of 6 dx is 6 and ox is 0, so
    // the left and right corners share a centre line and do not overlap.
    const double dx = std::min(10.0, w), dy = std::min(10.0, h);
    const double ox = w / 2 - dx / 2, oy = h / 2 - dy / 2;
    // Corners in the order of the circle table's quarters: +x +y, -x +y, -x -y, +x -y.
    const double sx[4] = {1, -1, -1, 1}, sy[4] = {1, 1, -1, -1};
    RShape s;
    s.kind = outline ? PrimLineStrip : PrimTriangleFan;
    if (!outline) s.Add(cx, cy, c1);
    // Both ends of each quarter are included, 7 points a corner with 24 sides. The straight sides
    // are the joins between the last point of one corner and the first of the next.
    for (int corner = 0; corner < 4; ++corner)
        for (int32_t i = corner * quarter; i <= (corner + 1) * quarter; ++i)
            s.Add(cx + sx[corner] * ox + dx / 2 * d.circle_cos[size_t(i)],
                  cy + sy[corner] * oy + dy / 2 * d.circle_sin[size_t(i)], c2);
    // In the filled form vertex 0 is the centre, so the perimeter starts at vertex 1; repeating
    // its first point closes the loop.
    const QuadVertex first = s.v[outline ? 0 : 1];
    s.Add(first.x, first.y, c2);
    return s;
}

void DrawPrimitive(int32_t kind, const QuadVertex *v, size_t n, int32_t texture) {
    GameDevice *device = Device();
    if (!device) return;
    uint32_t handle = 0;
    // An id without a texture leaves the handle at 0, and the quads are drawn untextured.
    if (TextureExists(texture)) {
        handle = Textures()[size_t(texture)].handle;
        // A texture cannot be read while it is being drawn into.
        if (handle == device->Target()) return;
    }
    ForEachPrimitiveQuad(kind, v, std::min(n, MaxPrimitiveVertices),
                         [&](const QuadVertex *q) { device->DrawQuad(handle, q); });
}

void DrawShape(const RShape &shape) {
    DrawPrimitive(shape.kind, shape.v.data(), shape.count, -1);
}

} // namespace qx
