// draw_ functions: drawing colour, alpha and blend modes, colour conversions, reading a pixel,
// clearing, shapes, primitives from vertex lists, and sprites, backgrounds and surfaces in all
// their forms.
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "graphics/Background_Class.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Sprite_Class.h"
#include "platform/Platform_GL.h"
#include "runner/Runner_Data.h"
#include "world/Instance_Class.h"
#include "world/Path_Main.h"
#include "world/Room_Class.h"
#include "world/Room_Main.h"

#include <algorithm>
#include <cmath>

namespace qx {

namespace {

// The value is 0xFFFFFF, all three channels at 255. It is the colour handed on by the script
// functions that take no colour argument, and one of the two edge colours of a button.
constexpr int32_t White = 16777215;

// Stores a number as the script result. A function that returns before calling this leaves the
// result as its caller set it up.
void SetReal(RValue &result, double v) {
    result = RValue(v);
}

// ---- shapes ----

void Shape(const RShape &s) {
    DrawShape(s);
}

// The four colours must already be in device form, with alpha in them: callers pass
// Drawing().color as it is, or a script colour that went through WithDrawAlpha. The same holds for
// Triangle, Line and Point below.
void Rectangle(double x1, double y1, double x2, double y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
               bool outline) {
    const uint32_t c[4] = {c1, c2, c3, c4};
    Shape(RectangleShape(x1, y1, x2, y2, c, outline));
}
void FilledRectangle(double x1, double y1, double x2, double y2, uint32_t c) {
    Rectangle(x1, y1, x2, y2, c, c, c, c, false);
}
void Triangle(double x1, double y1, double x2, double y2, double x3, double y3, uint32_t c1, uint32_t c2,
              uint32_t c3, bool outline) {
    const uint32_t c[3] = {c1, c2, c3};
    Shape(TriangleShape(x1, y1, x2, y2, x3, y3, c, outline));
}
// Both vertices take the device's current depth. The shape has no texture, so the texture number
// is -1 and the texture coordinates stay 0.
void Line(double x1, double y1, double x2, double y2, uint32_t c1, uint32_t c2) {
    const QuadVertex v[2] = {{float(x1), float(y1), float(DeviceInfo().depth), c1, 0, 0},
                             {float(x2), float(y2), float(DeviceInfo().depth), c2, 0, 0}};
    DrawPrimitive(PrimLineList, v, 2, -1);
}
void Point(double x, double y, uint32_t c) {
    const QuadVertex v = {float(x), float(y), float(DeviceInfo().depth), c, 0, 0};
    DrawPrimitive(PrimPointList, &v, 1, -1);
}

// Draws the shaft as a line in the drawing colour, then a filled triangle whose tip is the end
// point. (dx, dy) is the vector along the shaft with the head's length, and a third of it turned
// by 90 degrees gives half the head's width. From (0, 0) to (100, 0) with size 12 it is (12, 0),
// and the head has the corners (88, 4), (100, 0) and (88, -4).
void Arrow(double x1, double y1, double x2, double y2, double size) {
    // With both ends equal the length is 0, and the divisions below would give NaN coordinates.
    if (x1 == x2 && y1 == y2) return;
    const uint32_t c = Drawing().color;
    Line(x1, y1, x2, y2, c, c);
    const double length = std::hypot(x2 - x1, y2 - y1);
    // The head is never longer than the shaft: a size of 50 on an arrow of length 20 gives a head
    // of length 20.
    const double s = std::min(size, length);
    const double dx = (x2 - x1) / length * s, dy = (y2 - y1) / length * s;
    Triangle(x2 - dx - dy / 3, y2 - dy + dx / 3, x2, y2, x2 - dx + dy / 3, y2 - dy - dx / 3, c, c, c, false);
}

// Two triangles that meet on the diagonal from (x1, y2) to (x2, y1) fill the whole area, one for
// the top and left edges and one for the bottom and right. The face then covers all but a rim of 2
// units, so the order of the three calls matters. The flag up only swaps the two edge colours,
// 0xFFFFFF and 0x808080.
void Button(double x1, double y1, double x2, double y2, bool up) {
    const uint32_t light = WithDrawAlpha(up ? White : 8421504), dark = WithDrawAlpha(up ? 8421504 : White);
    Triangle(x1, y1, x2, y1, x1, y2, light, light, light, false);
    Triangle(x1, y2, x2, y2, x2, y1, dark, dark, dark, false);
    // The face uses Drawing().color directly because it is already a device colour, unlike the two
    // constants above, which need WithDrawAlpha.
    FilledRectangle(x1 + 2, y1 + 2, x2 - 2, y2 - 2, Drawing().color);
}

// Draws the optional background over the full area first, then shrinks one side of the rectangle
// in proportion to amount and fills what is left. The colours are script colours and get the
// drawing alpha here.
void Healthbar(double x1, double y1, double x2, double y2, double amount, int32_t backcol, int32_t mincol,
               int32_t maxcol, int32_t direction, bool showback, bool showborder) {
    // NaN is tested first because std::clamp would let it through, its comparisons being false.
    // After this line amount is between 0 and 100, so the bar cannot leave the given rectangle.
    amount = std::isnan(amount) ? 0.0 : std::clamp(amount, 0.0, 100.0);
    const uint32_t black = WithDrawAlpha(0);
    if (showback) {
        FilledRectangle(x1, y1, x2, y2, WithDrawAlpha(backcol));
        // This outline goes round the full area and needs showback as well. The one at the end
        // goes round the filled part only, so without a background just the bar itself is framed.
        if (showborder) Rectangle(x1, y1, x2, y2, black, black, black, black, true);
    }
    // The direction picks the side that stays fixed: 1 the right, 2 the top, 3 the bottom, and any
    // other value, 0 included, the left. With x1 = 10, x2 = 110 and amount 25, the default case
    // fills from 10 to 35, and case 1 fills from 85 to 110.
    switch (direction) {
    case 1:
        x1 = x2 - (x2 - x1) * amount / 100;
        break;
    case 2:
        y2 = y1 + (y2 - y1) * amount / 100;
        break;
    case 3:
        y1 = y2 - (y2 - y1) * amount / 100;
        break;
    default:
        x2 = x1 + (x2 - x1) * amount / 100;
        break;
    }
    FilledRectangle(x1, y1, x2, y2, WithDrawAlpha(HealthbarColour(amount, mincol, maxcol)));
    if (showborder) Rectangle(x1, y1, x2, y2, black, black, black, black, true);
}

// ---- primitives ----

void BeginPrimitive(int32_t kind, int32_t texture) {
    // Starts a new vertex list. The kind and texture are only remembered here and take effect when
    // the list is handed to DrawPrimitive. Vertices added without a new begin join whatever the
    // list still holds.
    DrawState &s = Drawing();
    s.prim_kind = kind;
    s.prim_texture = texture;
    s.prim.clear();
}

// The colour must be a device colour. The depth is read as each vertex is added, so a change of
// depth in the middle of a list affects only the vertices that follow.
void AddVertex(double x, double y, uint32_t colour, double u, double v) {
    DrawState &s = Drawing();
    // Once the list is full, further vertices are dropped without an error, and the ones already
    // there are still drawn.
    if (s.prim.size() >= MaxPrimitiveVertices) return;
    s.prim.push_back({float(x), float(y), float(DeviceInfo().depth), colour, float(u), float(v)});
}

// ---- sprites, backgrounds, surfaces ----

// floor(v) as a frame number, held within 32 bits (frames wrap anyway).
int32_t FloorFrame(double v) {
    // Converting NaN to an integer is undefined in C++, and the clamp below would not remove it.
    if (std::isnan(v)) return 0;
    // The clamp comes before the cast because converting a double outside the 32-bit range is
    // undefined too. Floor differs from a plain cast below zero: 2.9 gives 2, but -0.5 gives -1,
    // not 0.
    return int32_t(std::clamp(std::floor(v), double(INT32_MIN), double(INT32_MAX)));
}

// One drawable frame of a sprite.
struct SpriteFrame {
    // The pointer is borrowed. A SpriteFrame is filled by SpriteKind::Get for one script call and
    // dropped when that call ends.
    const CSprite *sprite;
    int32_t frame;
    void DrawSimple(double x, double y) const { sprite->DrawSimple(frame, x, y); }
    void DrawExt(double x, double y, double xs, double ys, double a, int32_t c, double alpha) const {
        sprite->DrawExt(frame, x, y, xs, ys, a, c, alpha);
    }
    void DrawStretched(double x, double y, double w, double h, int32_t c, double alpha) const {
        sprite->DrawStretched(frame, x, y, w, h, c, alpha);
    }
    void DrawPart(double l, double t, double w, double h, double x, double y, double xs, double ys, int32_t c,
                  double alpha) const {
        sprite->DrawPart(frame, l, t, w, h, x, y, xs, ys, c, alpha);
    }
    void DrawGeneral(double l, double t, double w, double h, double x, double y, double xs, double ys,
                     double a, int32_t c1, int32_t c2, int32_t c3, int32_t c4, double alpha) const {
        sprite->DrawGeneral(frame, l, t, w, h, x, y, xs, ys, a, c1, c2, c3, c4, alpha);
    }
    void DrawTiled(double x, double y, double xs, double ys, double al, double at, double aw, double ah,
                   int32_t c, double alpha) const {
        sprite->DrawTiled(frame, x, y, xs, ys, true, true, al, at, aw, ah, c, alpha);
    }
};

// Offers the same six Draw methods, with the same parameters, as SpriteFrame and SurfaceImage. The
// templates below call them by name, so a changed signature has to be changed in all three types.
struct BackgroundImage {
    const CBackground *back;
    void DrawSimple(double x, double y) const { back->DrawSimple(x, y); }
    void DrawExt(double x, double y, double xs, double ys, double a, int32_t c, double alpha) const {
        back->DrawExt(x, y, xs, ys, a, c, alpha);
    }
    void DrawStretched(double x, double y, double w, double h, int32_t c, double alpha) const {
        back->DrawStretched(x, y, w, h, c, alpha);
    }
    void DrawPart(double l, double t, double w, double h, double x, double y, double xs, double ys, int32_t c,
                  double alpha) const {
        back->DrawPart(l, t, w, h, x, y, xs, ys, c, alpha);
    }
    void DrawGeneral(double l, double t, double w, double h, double x, double y, double xs, double ys,
                     double a, int32_t c1, int32_t c2, int32_t c3, int32_t c4, double alpha) const {
        back->DrawGeneral(l, t, w, h, x, y, xs, ys, a, c1, c2, c3, c4, alpha);
    }
    void DrawTiled(double x, double y, double xs, double ys, double al, double at, double aw, double ah,
                   int32_t c, double alpha) const {
        back->DrawTiled(x, y, xs, ys, true, true, al, at, aw, ah, c, alpha);
    }
};

// A surface drawn as a background: its texture with its size and the origin at its top-left.
struct SurfaceImage {
    int32_t texture;
    int32_t width, height;
    void DrawSimple(double x, double y) const { TextureDrawSimple(texture, x, y); }
    // Unlike the other two image types, this one calls the texture functions directly and passes
    // 0, 0 as the origin itself.
    void DrawExt(double x, double y, double xs, double ys, double a, int32_t c, double alpha) const {
        TextureDrawExt(texture, 0, 0, x, y, xs, ys, a, c, alpha);
    }
    void DrawStretched(double x, double y, double w, double h, int32_t c, double alpha) const {
        // The tests are written as !(w > 0) so that a NaN size is rejected along with zero and
        // negative ones. The checks on width and height keep the divisions below from dividing by
        // zero.
        if (!(w > 0) || !(h > 0) || width <= 0 || height <= 0) return;
        // The wanted size becomes a scale: a surface 64 wide stretched to 128 is drawn at scale 2.
        // The division is done in double because w and h are doubles.
        TextureDrawExt(texture, 0, 0, x, y, w / width, h / height, 0, c, alpha);
    }
    void DrawPart(double l, double t, double w, double h, double x, double y, double xs, double ys, int32_t c,
                  double alpha) const {
        TextureDrawPart(texture, l, t, w, h, x, y, xs, ys, 0, c, alpha);
    }
    void DrawGeneral(double l, double t, double w, double h, double x, double y, double xs, double ys,
                     double a, int32_t c1, int32_t c2, int32_t c3, int32_t c4, double alpha) const {
        TextureDrawGeneral(texture, l, t, w, h, x, y, xs, ys, a, c1, c2, c3, c4, alpha);
    }
    void DrawTiled(double x, double y, double xs, double ys, double al, double at, double aw, double ah,
                   int32_t c, double alpha) const {
        TextureDrawTiled(texture, 0, 0, x, y, xs, ys, true, true, al, at, aw, ah, c, alpha);
    }
};

// Each kind finds what to draw from the leading arguments (reporting when it does not exist) and
// says how many arguments that took.
struct SpriteKind {
    // A sprite takes two leading arguments, its id and the frame. The drawing functions step over
    // them with args + K::lead, so this number must match what Get reads.
    static constexpr int lead = 2;
    // Fills out and returns true only when there is something to draw. On false out is left
    // untouched, and the caller must return without using it.
    static bool Get(CInstance *self, const RValue *args, SpriteFrame &out) {
        const CSprite *s = Game().sprites.Get(ArgInt32(args[0]));
        if (!s) {
            ReportActionError("Trying to draw non-existing sprite.", false);
            return false;
        }
        int32_t frame = ArgInt32(args[1]);
        // A negative frame stands for the calling instance's own current frame: -1 with an
        // image_index of 2.7 draws frame 2. Without a calling instance it falls back to frame 0.
        if (frame < 0) frame = self ? FloorFrame(self->image_index) : 0;
        out = {s, frame};
        return true;
    }
};
// A background has no frames, so only the id leads and the calling instance is not needed.
struct BackgroundKind {
    static constexpr int lead = 1;
    static bool Get(CInstance *, const RValue *args, BackgroundImage &out) {
        const CBackground *b = Game().backgrounds.Get(ArgInt32(args[0]));
        if (!b) {
            ReportActionError("Trying to draw non-existing background.", false);
            return false;
        }
        out = {b};
        return true;
    }
};
struct SurfaceKind {
    static constexpr int lead = 1;
    static bool Get(CInstance *, const RValue *args, SurfaceImage &out) {
        const int32_t id = ArgInt32(args[0]);
        // This test must come before the id is used as an index into Surfaces() below, as the id
        // comes straight from the script.
        if (!SurfaceExists(id)) {
            ReportActionError("Trying to use non-existing surface.", false);
            return false;
        }
        // A surface cannot be read while drawing goes into it.
        if (id == CurrentSurfaceTarget()) return false;
        const RSurface &s = Surfaces()[size_t(id)];
        // The texture number and size are copied out, so the image keeps no reference into the
        // surface list while it is drawn.
        out = {s.texture, s.width, s.height};
        return true;
    }
};

// The pattern for all the functions that follow: K finds the image or stops the call, then a
// points at the first argument after the leading ones. That way one body serves sprites,
// backgrounds and surfaces, though their script arguments start at different places. The highest
// index used on a must stay below the count that AddImageFunctions adds to lead.
template <typename K, typename I>
void DrawSimpleFn(CInstance *self, CInstance *, int, RValue &, RValue *args) {
    I img;
    if (!K::Get(self, args, img)) return;
    const RValue *a = args + K::lead;
    img.DrawSimple(ArgReal(a[0]), ArgReal(a[1]));
}
// After the leading arguments come position, two scales, angle, colour and alpha. Colour and alpha
// are taken from the script call, not from the drawing state.
template <typename K, typename I> void DrawExtFn(CInstance *self, CInstance *, int, RValue &, RValue *args) {
    I img;
    if (!K::Get(self, args, img)) return;
    const RValue *a = args + K::lead;
    img.DrawExt(ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]), ArgInt32(a[5]),
                ArgReal(a[6]));
}
// The source rectangle comes first and the target position after it. Scale 1, White and alpha 1
// are fixed here; the current drawing colour and alpha are not passed on.
template <typename K, typename I> void DrawPartFn(CInstance *self, CInstance *, int, RValue &, RValue *args) {
    I img;
    if (!K::Get(self, args, img)) return;
    const RValue *a = args + K::lead;
    img.DrawPart(ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]), ArgReal(a[5]), 1,
                 1, White, 1);
}
template <typename K, typename I>
void DrawPartExtFn(CInstance *self, CInstance *, int, RValue &, RValue *args) {
    I img;
    if (!K::Get(self, args, img)) return;
    const RValue *a = args + K::lead;
    img.DrawPart(ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]), ArgReal(a[5]),
                 ArgReal(a[6]), ArgReal(a[7]), ArgInt32(a[8]), ArgReal(a[9]));
}
// The fourteen arguments are the source rectangle (0 to 3), position (4, 5), scales (6, 7), angle
// (8), four colours (9 to 12) and one alpha for all of them (13).
template <typename K, typename I>
void DrawGeneralFn(CInstance *self, CInstance *, int, RValue &, RValue *args) {
    I img;
    if (!K::Get(self, args, img)) return;
    const RValue *a = args + K::lead;
    img.DrawGeneral(ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), ArgReal(a[4]), ArgReal(a[5]),
                    ArgReal(a[6]), ArgReal(a[7]), ArgReal(a[8]), ArgInt32(a[9]), ArgInt32(a[10]),
                    ArgInt32(a[11]), ArgInt32(a[12]), ArgReal(a[13]));
}
// The third and fourth arguments are the wanted size on screen, not a scale. The image type turns
// them into one where it needs to.
template <typename K, typename I>
void DrawStretchedFn(CInstance *self, CInstance *, int, RValue &, RValue *args) {
    I img;
    if (!K::Get(self, args, img)) return;
    const RValue *a = args + K::lead;
    img.DrawStretched(ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), White, 1);
}
template <typename K, typename I>
void DrawStretchedExtFn(CInstance *self, CInstance *, int, RValue &, RValue *args) {
    I img;
    if (!K::Get(self, args, img)) return;
    const RValue *a = args + K::lead;
    img.DrawStretched(ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), ArgInt32(a[4]),
                      ArgReal(a[5]));
}
// Tiled over the whole room.
template <typename K, typename I>
void DrawTiledFn(CInstance *self, CInstance *, int, RValue &, RValue *args) {
    I img;
    if (!K::Get(self, args, img)) return;
    const RValue *a = args + K::lead;
    const CRoom &room = CurrentRoomSettings();
    // The area to cover starts at 0, 0 and has the current room's size. The position given by the
    // script is passed separately from that area.
    img.DrawTiled(ArgReal(a[0]), ArgReal(a[1]), 1, 1, 0, 0, room.width, room.height, White, 1);
}
template <typename K, typename I>
void DrawTiledExtFn(CInstance *self, CInstance *, int, RValue &, RValue *args) {
    I img;
    if (!K::Get(self, args, img)) return;
    const RValue *a = args + K::lead;
    const CRoom &room = CurrentRoomSettings();
    img.DrawTiled(ArgReal(a[0]), ArgReal(a[1]), ArgReal(a[2]), ArgReal(a[3]), 0, 0, room.width, room.height,
                  ArgInt32(a[4]), ArgReal(a[5]));
}

// Registers the nine forms under one prefix. The argument count is the kind's leading arguments
// plus those the form reads through a, so draw_sprite_ext takes 2 + 7 = 9 and draw_background_ext
// 1 + 7 = 8. When a form reads one more argument, its number here must grow with it.
template <typename K, typename I> void AddImageFunctions(const std::string &prefix) {
    const int lead = K::lead;
    AddFunction(prefix, DrawSimpleFn<K, I>, lead + 2);
    AddFunction(prefix + "_ext", DrawExtFn<K, I>, lead + 7);
    AddFunction(prefix + "_part", DrawPartFn<K, I>, lead + 6);
    AddFunction(prefix + "_part_ext", DrawPartExtFn<K, I>, lead + 10);
    AddFunction(prefix + "_general", DrawGeneralFn<K, I>, lead + 14);
    AddFunction(prefix + "_stretched", DrawStretchedFn<K, I>, lead + 4);
    AddFunction(prefix + "_stretched_ext", DrawStretchedExtFn<K, I>, lead + 6);
    AddFunction(prefix + "_tiled", DrawTiledFn<K, I>, lead + 2);
    AddFunction(prefix + "_tiled_ext", DrawTiledExtFn<K, I>, lead + 6);
}

// ---- registration ----

void AddColourFunctions() {
    AddFunction(
        "draw_set_color", [](QX_ARGS) { SetDrawColour(ArgInt32(args[0])); }, 1);
    AddFunction(
        "draw_set_alpha", [](QX_ARGS) { SetDrawAlpha(ArgReal(args[0])); }, 1);
    // The drawing colour is kept in device form, so it is converted back before a script sees it.
    AddFunction(
        "draw_get_color", [](QX_ARGS) { SetReal(result, DeviceToScriptColour(Drawing().color)); }, 0);
    AddFunction(
        "draw_get_alpha", [](QX_ARGS) { SetReal(result, Drawing().alpha); }, 0);
    for (const char *name : {"make_color_rgb", "make_color"})
        AddFunction(
            name,
            [](QX_ARGS) {
                SetReal(result,
                        double(MakeColourRgb(ArgInt32(args[0]), ArgInt32(args[1]), ArgInt32(args[2]))));
            },
            3);
    AddFunction(
        "make_color_hsv",
        [](QX_ARGS) { SetReal(result, MakeColourHsv(ArgInt(args[0]), ArgInt(args[1]), ArgInt(args[2]))); },
        3);
    // Integer division and remainder keep the sign of the dividend.
    AddFunction(
        "color_get_red", [](QX_ARGS) { SetReal(result, double(ArgInt(args[0]) % 256)); }, 1);
    // A script colour is red + green * 256 + blue * 65536. For 66051, red is 66051 % 256 = 3,
    // green is 258 % 256 = 2 and blue is 1.
    AddFunction(
        "color_get_green", [](QX_ARGS) { SetReal(result, double(ArgInt(args[0]) / 256 % 256)); }, 1);
    AddFunction(
        "color_get_blue", [](QX_ARGS) { SetReal(result, double(ArgInt(args[0]) / 65536 % 256)); }, 1);
    AddFunction(
        "color_get_hue", [](QX_ARGS) { SetReal(result, ColourHue(ArgInt32(args[0]))); }, 1);
    AddFunction(
        "color_get_saturation", [](QX_ARGS) { SetReal(result, ColourSaturation(ArgInt32(args[0]))); }, 1);
    AddFunction(
        "color_get_value", [](QX_ARGS) { SetReal(result, ColourValue(ArgInt32(args[0]))); }, 1);
    AddFunction(
        "merge_color",
        [](QX_ARGS) { SetReal(result, MergeColour(ArgInt32(args[0]), ArgInt32(args[1]), ArgReal(args[2]))); },
        3);
    // Each mode is a fixed pair of factors for the same call that draw_set_blend_mode_ext makes,
    // so mode 1 equals the extended form with 5 and 2. Any number without a case, 0 included,
    // selects 5 and 6.
    AddFunction(
        "draw_set_blend_mode",
        [](QX_ARGS) {
            switch (ArgInt32(args[0])) {
            case 1: // add
                SetBlendFactors(5, 2);
                break;
            case 2: // max
                SetBlendFactors(5, 4);
                break;
            case 3: // subtract
                SetBlendFactors(1, 4);
                break;
            default:
                SetBlendFactors(5, 6);
                break;
            }
        },
        1);
    AddFunction(
        "draw_set_blend_mode_ext", [](QX_ARGS) { SetBlendFactors(ArgInt32(args[0]), ArgInt32(args[1])); }, 2);
    AddFunction(
        "draw_getpixel",
        [](QX_ARGS) {
            int32_t px, py;
            // The script gives room coordinates, while the back buffer is read in its own pixels.
            // The current view map translates between them and fills px and py.
            RoomToRegion(CurrentViewMap(), ArgReal(args[0]), ArgReal(args[1]), px, py);
            if (px < 0 || py < 0) return; // outside the back buffer: nothing to read
            auto bmp = GrabBackBuffer(px, py, 1, 1);
            // The grab may yield no bitmap or one with too little data. The result is then left
            // alone, as it is for a point outside.
            if (!bmp || bmp->pixels.size() < 4) return;
            const uint8_t *p = bmp->pixels.data(); // B, G, R, A
            // Red goes into the lowest byte, the layout that the color_get_ functions expect.
            // Bytes 10, 20, 30 give 30 + 20 * 256 + 10 * 65536 = 660510.
            SetReal(result, double(p[2] | (p[1] << 8) | (p[0] << 16)));
        },
        2);
}

void AddShapeFunctions() {
    // Clears with alpha 1, whatever the current drawing alpha is. The other form takes the alpha
    // from the script.
    AddFunction(
        "draw_clear", [](QX_ARGS) { ClearColor(ArgInt32(args[0]), 1); }, 1);
    AddFunction(
        "draw_clear_alpha", [](QX_ARGS) { ClearColor(ArgInt32(args[0]), ArgReal(args[1])); }, 2);
    AddFunction(
        "draw_point", [](QX_ARGS) { Point(ArgReal(args[0]), ArgReal(args[1]), Drawing().color); }, 2);
    // The script colour has no alpha of its own, so WithDrawAlpha adds the current one. The other
    // shape functions ending in _color do the same with each of their colours.
    AddFunction(
        "draw_point_color",
        [](QX_ARGS) { Point(ArgReal(args[0]), ArgReal(args[1]), WithDrawAlpha(ArgInt32(args[2]))); }, 3);
    AddFunction(
        "draw_line",
        [](QX_ARGS) {
            const uint32_t c = Drawing().color;
            Line(ArgReal(args[0]), ArgReal(args[1]), ArgReal(args[2]), ArgReal(args[3]), c, c);
        },
        4);
    AddFunction(
        "draw_line_color",
        [](QX_ARGS) {
            Line(ArgReal(args[0]), ArgReal(args[1]), ArgReal(args[2]), ArgReal(args[3]),
                 WithDrawAlpha(ArgInt32(args[4])), WithDrawAlpha(ArgInt32(args[5])));
        },
        6);
    AddFunction(
        "draw_rectangle",
        [](QX_ARGS) {
            const uint32_t c = Drawing().color;
            Rectangle(ArgReal(args[0]), ArgReal(args[1]), ArgReal(args[2]), ArgReal(args[3]), c, c, c, c,
                      ArgFlag(args[4]));
        },
        5);
    AddFunction(
        "draw_rectangle_color",
        [](QX_ARGS) {
            Rectangle(ArgReal(args[0]), ArgReal(args[1]), ArgReal(args[2]), ArgReal(args[3]),
                      WithDrawAlpha(ArgInt32(args[4])), WithDrawAlpha(ArgInt32(args[5])),
                      WithDrawAlpha(ArgInt32(args[6])), WithDrawAlpha(ArgInt32(args[7])), ArgFlag(args[8]));
        },
        9);
    AddFunction(
        "draw_roundrect",
        [](QX_ARGS) {
            const uint32_t c = Drawing().color;
            Shape(RoundRectShape(ArgReal(args[0]), ArgReal(args[1]), ArgReal(args[2]), ArgReal(args[3]), c, c,
                                 ArgFlag(args[4])));
        },
        5);
    AddFunction(
        "draw_roundrect_color",
        [](QX_ARGS) {
            Shape(RoundRectShape(ArgReal(args[0]), ArgReal(args[1]), ArgReal(args[2]), ArgReal(args[3]),
                                 WithDrawAlpha(ArgInt32(args[4])), WithDrawAlpha(ArgInt32(args[5])),
                                 ArgFlag(args[6])));
        },
        7);
    AddFunction(
        "draw_triangle",
        [](QX_ARGS) {
            const uint32_t c = Drawing().color;
            Triangle(ArgReal(args[0]), ArgReal(args[1]), ArgReal(args[2]), ArgReal(args[3]), ArgReal(args[4]),
                     ArgReal(args[5]), c, c, c, ArgFlag(args[6]));
        },
        7);
    AddFunction(
        "draw_triangle_color",
        [](QX_ARGS) {
            Triangle(ArgReal(args[0]), ArgReal(args[1]), ArgReal(args[2]), ArgReal(args[3]), ArgReal(args[4]),
                     ArgReal(args[5]), WithDrawAlpha(ArgInt32(args[6])), WithDrawAlpha(ArgInt32(args[7])),
                     WithDrawAlpha(ArgInt32(args[8])), ArgFlag(args[9]));
        },
        10);
    // A circle is an ellipse in a square box around the centre: centre (50, 40) with radius 10
    // becomes the box from (40, 30) to (60, 50).
    AddFunction(
        "draw_circle",
        [](QX_ARGS) {
            const double x = ArgReal(args[0]), y = ArgReal(args[1]), r = ArgReal(args[2]);
            const uint32_t c = Drawing().color;
            Shape(EllipseShape(x - r, y - r, x + r, y + r, c, c, ArgFlag(args[3])));
        },
        4);
    AddFunction(
        "draw_circle_color",
        [](QX_ARGS) {
            const double x = ArgReal(args[0]), y = ArgReal(args[1]), r = ArgReal(args[2]);
            Shape(EllipseShape(x - r, y - r, x + r, y + r, WithDrawAlpha(ArgInt32(args[3])),
                               WithDrawAlpha(ArgInt32(args[4])), ArgFlag(args[5])));
        },
        6);
    AddFunction(
        "draw_ellipse",
        [](QX_ARGS) {
            const uint32_t c = Drawing().color;
            Shape(EllipseShape(ArgReal(args[0]), ArgReal(args[1]), ArgReal(args[2]), ArgReal(args[3]), c, c,
                               ArgFlag(args[4])));
        },
        5);
    AddFunction(
        "draw_ellipse_color",
        [](QX_ARGS) {
            Shape(EllipseShape(ArgReal(args[0]), ArgReal(args[1]), ArgReal(args[2]), ArgReal(args[3]),
                               WithDrawAlpha(ArgInt32(args[4])), WithDrawAlpha(ArgInt32(args[5])),
                               ArgFlag(args[6])));
        },
        7);
    AddFunction(
        "draw_set_circle_precision", [](QX_ARGS) { SetCirclePrecision(ArgInt(args[0])); }, 1);
    // Takes no colour: the arrow is drawn wholly in the current drawing colour.
    AddFunction(
        "draw_arrow",
        [](QX_ARGS) {
            Arrow(ArgReal(args[0]), ArgReal(args[1]), ArgReal(args[2]), ArgReal(args[3]), ArgReal(args[4]));
        },
        5);
    AddFunction(
        "draw_button",
        [](QX_ARGS) {
            Button(ArgReal(args[0]), ArgReal(args[1]), ArgReal(args[2]), ArgReal(args[3]), ArgFlag(args[4]));
        },
        5);
    // After the rectangle come the amount, the background colour, the colours for the low and high
    // end, the direction, and the flags for background and border.
    AddFunction(
        "draw_healthbar",
        [](QX_ARGS) {
            Healthbar(ArgReal(args[0]), ArgReal(args[1]), ArgReal(args[2]), ArgReal(args[3]),
                      ArgReal(args[4]), ArgInt32(args[5]), ArgInt32(args[6]), ArgInt32(args[7]),
                      ArgInt32(args[8]), ArgFlag(args[9]), ArgFlag(args[10]));
        },
        11);
}

void AddPrimitiveFunctions() {
    // The -1 means no texture, the same value that Line and Point pass.
    AddFunction(
        "draw_primitive_begin", [](QX_ARGS) { BeginPrimitive(ArgInt32(args[0]), -1); }, 1);
    AddFunction(
        "draw_primitive_begin_texture", [](QX_ARGS) { BeginPrimitive(ArgInt32(args[0]), ArgInt32(args[1])); },
        2);
    AddFunction(
        "draw_vertex", [](QX_ARGS) { AddVertex(ArgReal(args[0]), ArgReal(args[1]), Drawing().color, 0, 0); },
        2);
    // The alpha is given for each vertex by the script, so VertexColour is used here instead of
    // WithDrawAlpha, which would take the current drawing alpha.
    AddFunction(
        "draw_vertex_color",
        [](QX_ARGS) {
            AddVertex(ArgReal(args[0]), ArgReal(args[1]), VertexColour(ArgInt32(args[2]), ArgReal(args[3])),
                      0, 0);
        },
        4);
    AddFunction(
        "draw_vertex_texture",
        [](QX_ARGS) {
            AddVertex(ArgReal(args[0]), ArgReal(args[1]), Drawing().color, ArgReal(args[2]),
                      ArgReal(args[3]));
        },
        4);
    // The script passes the texture coordinates before colour and alpha, but AddVertex wants the
    // colour first, which is why the indexes are out of order.
    AddFunction(
        "draw_vertex_texture_color",
        [](QX_ARGS) {
            AddVertex(ArgReal(args[0]), ArgReal(args[1]), VertexColour(ArgInt32(args[4]), ArgReal(args[5])),
                      ArgReal(args[2]), ArgReal(args[3]));
        },
        6);
    // The buffer stays as it is, so the same vertices can be drawn again.
    AddFunction(
        "draw_primitive_end",
        [](QX_ARGS) {
            const DrawState &s = Drawing();
            // Draws with the kind and texture remembered by the last begin.
            DrawPrimitive(s.prim_kind, s.prim.data(), s.prim.size(), s.prim_texture);
        },
        0);
}

// The path as a line strip through its points at every 4 pixels of its length, in the drawing
// colour; moved so that it starts at (x, y) unless absolute. Built in the primitive buffer.
void DrawPath(int32_t path, double x, double y, bool absolute) {
    const CPath *p = GetPath(path);
    if (!p) {
        ReportActionError("Trying to drawn non-existing path.", false);
        return;
    }
    const RComputedPath &c = ComputedPath(*p);
    // A path without points has no start position to measure from, so nothing is drawn and the
    // primitive buffer is left as it was.
    if (c.points.empty()) return;
    const RComputedPoint start = PositionAt(c, 0);
    // The same shift is added to every point. A path starting at (100, 50) and drawn at (20, 20)
    // is moved by (-80, -30).
    const double dx = absolute ? 0 : x - start.x, dy = absolute ? 0 : y - start.y;
    // At least one segment; points past the buffer's capacity would be ignored anyway. A point with a
    // NaN coordinate makes the length NaN: one segment then.
    const double n = std::isnan(c.length)
                         ? 1.0
                         : std::clamp(std::round(c.length / 4), 1.0, double(MaxPrimitiveVertices - 1));
    // This replaces a vertex list that a script may have started, together with its kind and
    // texture.
    BeginPrimitive(PrimLineStrip, -1);
    // n segments need n + 1 vertices, which is why n stops at one below the capacity. As n is a
    // double, i / n is a true fraction from 0 to exactly 1. A length of 100 gives n = 25 and 26
    // points, so the end of the path is always included.
    for (int32_t i = 0; i <= int32_t(n); ++i) {
        const RComputedPoint q = PositionAt(c, i / n);
        AddVertex(q.x + dx, q.y + dy, Drawing().color, 0, 0);
    }
    const DrawState &s = Drawing();
    // The points stay in the buffer afterwards, so a draw_primitive_end that follows without a new
    // begin draws the path once more.
    DrawPrimitive(s.prim_kind, s.prim.data(), s.prim.size(), s.prim_texture);
}

void AddDrawFunctions() {
    AddFunction(
        "draw_path",
        [](QX_ARGS) { DrawPath(ArgInt32(args[0]), ArgReal(args[1]), ArgReal(args[2]), ArgFlag(args[3])); },
        4);
    AddColourFunctions();
    AddShapeFunctions();
    AddPrimitiveFunctions();
    // Each kind must be paired with the image type that its Get fills in; another pairing does not
    // compile.
    AddImageFunctions<SpriteKind, SpriteFrame>("draw_sprite");
    AddImageFunctions<BackgroundKind, BackgroundImage>("draw_background");
    AddImageFunctions<SurfaceKind, SurfaceImage>("draw_surface");
}

// Nothing here uses this object by name. Its construction during static initialisation hands
// AddDrawFunctions over, so the functions above need no declaration in a header.
const FunctionRegistrar registrar(AddDrawFunctions);

} // namespace

} // namespace qx
