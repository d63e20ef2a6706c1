// texture_ and surface_ functions: the texture states and ratios, and surfaces with their target,
// saving, pixel reading and copying.
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Function_Args.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"

#include <algorithm>
#include <cstdio>

namespace qx {

namespace {

// Registers the texture_ and surface_ script functions as small lambdas that convert their
// arguments, call the graphics module and put a number in result. Surfaces are addressed by an
// integer id that indexes Surfaces(), so the lambdas that read an entry ask SurfaceExists first.
// The size and texture getters answer -1 for a missing surface, while saving, pixel reading and
// copying report this shared message and stop. Both save functions end in SaveSurface, which grabs
// a rectangle, encodes it as BMP and writes it to disk.
constexpr const char *NoSurface = "Trying to use non-existing surface.";

// The surface is checked before the name, so a missing surface with an empty name gives only the
// surface message. A grab that yields no bitmap, or a file that cannot be opened, ends the call
// without a report.
void SaveSurface(int32_t id, std::string_view name, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!SurfaceExists(id)) {
        ReportActionError(NoSurface, false);
        return;
    }
    if (name.empty()) {
        ReportActionError("Trying to save surface to empty image file name.", false);
        return;
    }
    auto bmp = SurfaceGrab(id, x, y, w, h);
    if (!bmp) return;
    const std::vector<uint8_t> bytes = EncodeBmp(*bmp);
    std::string path(name);
    // Scripts may write paths with backslashes, which are ordinary name characters outside
    // Windows; forward slashes work as separators on both.
    std::replace(path.begin(), path.end(), '\\', '/');
    // Binary mode matters: text mode on Windows would expand each byte of value 10 into two and
    // corrupt the image. An existing file of that name is replaced.
    if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f); // a failing write is ignored
        std::fclose(f);
    }
}

// The number after each lambda is the argument count, and no lambda reads an index at or past it.
// Keep the two in step when changing one.
void AddSurfaceFunctions() {
    AddFunction(
        "texture_exists", [](QX_ARGS) { result = RValue(TextureExists(ArgInt32(args[0])) ? 1.0 : 0.0); }, 1);
    AddFunction(
        "texture_get_width", [](QX_ARGS) { result = RValue(TextureWidthRatio(ArgInt32(args[0]))); }, 1);
    AddFunction(
        "texture_get_height", [](QX_ARGS) { result = RValue(TextureHeightRatio(ArgInt32(args[0]))); }, 1);
    AddFunction(
        "texture_set_interpolation", [](QX_ARGS) { SetInterpolation(ArgFlag(args[0])); }, 1);
    AddFunction(
        "texture_set_blending", [](QX_ARGS) { SetTextureBlending(ArgFlag(args[0])); }, 1);
    AddFunction(
        "texture_set_repeat", [](QX_ARGS) { SetTextureRepeat(ArgFlag(args[0])); }, 1);
    // Every texture already lives where the driver wants it; there is nothing to move or rank.
    AddFunction(
        "texture_preload", [](QX_ARGS) {}, 1);
    // An empty body leaves result untouched, but the name stays registered so that scripts calling
    // it still find it.
    AddFunction(
        "texture_set_priority", [](QX_ARGS) {}, 2);

    AddFunction(
        "surface_create",
        [](QX_ARGS) { result = RValue(double(SurfaceCreate(ArgInt32(args[0]), ArgInt32(args[1])))); }, 2);
    AddFunction(
        "surface_exists", [](QX_ARGS) { result = RValue(SurfaceExists(ArgInt32(args[0])) ? 1.0 : 0.0); }, 1);
    AddFunction(
        "surface_free", [](QX_ARGS) { SurfaceFree(ArgInt32(args[0])); }, 1);
    AddFunction(
        "surface_get_width",
        [](QX_ARGS) {
            const int32_t id = ArgInt32(args[0]);
            // The existence test guards the index, and a missing id gives -1 without a report.
            result = RValue(SurfaceExists(id) ? double(Surfaces()[size_t(id)].width) : -1.0);
        },
        1);
    AddFunction(
        "surface_get_height",
        [](QX_ARGS) {
            const int32_t id = ArgInt32(args[0]);
            result = RValue(SurfaceExists(id) ? double(Surfaces()[size_t(id)].height) : -1.0);
        },
        1);
    AddFunction(
        "surface_get_texture",
        [](QX_ARGS) {
            const int32_t id = ArgInt32(args[0]);
            result = RValue(SurfaceExists(id) ? double(Surfaces()[size_t(id)].texture) : -1.0);
        },
        1);
    AddFunction(
        "surface_set_target",
        [](QX_ARGS) { result = RValue(SurfaceSetTarget(ArgInt32(args[0])) ? 1.0 : 0.0); }, 1);
    AddFunction(
        "surface_reset_target", [](QX_ARGS) { result = RValue(SurfaceResetTarget() ? 1.0 : 0.0); }, 0);
    AddFunction(
        "surface_save",
        [](QX_ARGS) {
            const int32_t id = ArgInt32(args[0]);
            const bool exists = SurfaceExists(id);
            // The size is read only for an existing surface. Otherwise zeros are passed and
            // SaveSurface reports the missing id before it uses them.
            SaveSurface(id, ArgString(args[1]), 0, 0, exists ? Surfaces()[size_t(id)].width : 0,
                        exists ? Surfaces()[size_t(id)].height : 0);
        },
        2);
    AddFunction(
        "surface_save_part",
        [](QX_ARGS) {
            SaveSurface(ArgInt32(args[0]), ArgString(args[1]), ArgInt32(args[2]), ArgInt32(args[3]),
                        ArgInt32(args[4]), ArgInt32(args[5]));
        },
        6);
    AddFunction(
        "surface_getpixel",
        [](QX_ARGS) {
            const int32_t id = ArgInt32(args[0]);
            if (!SurfaceExists(id)) {
                ReportActionError(NoSurface, false);
                return;
            }
            const int32_t x = ArgInt32(args[1]), y = ArgInt32(args[2]);
            if (x < 0 || y < 0) return; // outside the surface: nothing to read
            auto bmp = SurfaceGrab(id, x, y, 1, 1);
            // With no bitmap, result keeps the value it had on entry.
            if (!bmp) return;
            const uint8_t *p = bmp->pixels.data(); // B, G, R, A
            // Red goes in the low byte and blue in the third, and alpha is dropped. Red 30, green
            // 20, blue 10 gives 30 + 20 * 256 + 10 * 65536 = 660510.
            result = RValue(double(p[2] | (p[1] << 8) | (p[0] << 16)));
        },
        3);
    AddFunction(
        "surface_copy",
        [](QX_ARGS) {
            const int32_t dst = ArgInt32(args[0]), src = ArgInt32(args[3]);
            if (!SurfaceExists(dst) || !SurfaceExists(src)) {
                ReportActionError(NoSurface, false);
                return;
            }
            // The destination point comes from the script, and the source rectangle is the whole
            // source surface.
            SurfaceCopyPart(dst, ArgInt32(args[1]), ArgInt32(args[2]), src, 0, 0,
                            Surfaces()[size_t(src)].width, Surfaces()[size_t(src)].height);
        },
        4);
    AddFunction(
        "surface_copy_part",
        [](QX_ARGS) {
            const int32_t dst = ArgInt32(args[0]), src = ArgInt32(args[3]);
            if (!SurfaceExists(dst) || !SurfaceExists(src)) {
                ReportActionError(NoSurface, false);
                return;
            }
            SurfaceCopyPart(dst, ArgInt32(args[1]), ArgInt32(args[2]), src, ArgInt32(args[4]),
                            ArgInt32(args[5]), ArgInt32(args[6]), ArgInt32(args[7]));
        },
        8);
}

const FunctionRegistrar registrar(AddSurfaceFunctions);

} // namespace

} // namespace qx
