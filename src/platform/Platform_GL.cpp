// The game window and drawing device over SDL2 and OpenGL 3.3 core (functions through libepoxy).
// Every render target, the back buffer included, keeps its top row at row 0, so uploaded images,
// surfaces and read-backs share one orientation; only presenting flips the picture.
#include "platform/Platform_GL.h"

#include "platform/Platform_Window.h"

#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include "platform/web/Web_GL.h"
#include "platform/web/Web_Loop.h"
#else
#include <epoxy/gl.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace qx {

// The GL library stays loaded from the first GL window on, instead of being unloaded with every
// window: a device made again (after a reset or in tests) then finds the driver ready, and the
// driver's memory stays reachable for leak checkers.
bool KeepGLLibraryLoaded() {
    static const bool gl_loaded = SDL_GL_LoadLibrary(nullptr) == 0;
    return gl_loaded;
}

namespace {

const char *kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 pos;
layout(location = 1) in vec4 color;
layout(location = 2) in vec2 uv;
uniform mat4 proj;
out vec4 v_color;
out vec2 v_uv;
void main() {
    gl_Position = proj * vec4(pos, 1.0);
    v_color = color;
    v_uv = uv;
}
)";

const char *kFragmentShader = R"(#version 330 core
in vec4 v_color;
in vec2 v_uv;
uniform sampler2D tex;
// 1 when the vertex colour is left out (textures drawn without blending), else 0. Quads without a
// texture sample a white one, so every fragment takes the same path without branches.
uniform float colour_off;
out vec4 frag;
void main() {
    frag = texture(tex, v_uv) * max(v_color, vec4(colour_off));
}
)";

// The program for everything the simple one cannot do: a world transform, lighting, fog, the alpha
// test and flat shading (FLAT is defined before this source for the flat variant). A quad vertex has
// no normal attribute, so its normal reads as (0, 0, 0).
const char *kFullVertexShader = R"(
layout(location = 0) in vec3 pos;
layout(location = 1) in vec4 color;
layout(location = 2) in vec2 uv;
layout(location = 3) in vec3 normal;
uniform mat4 proj;
uniform mat4 world;
uniform mat4 view;
uniform int lighting;
uniform vec4 light_pos[8];    // w 0: a direction, 1: a point
uniform vec4 light_colour[8]; // rgb; a = 1 when enabled
uniform vec4 light_att[8];    // range, att0, att1, att2
uniform vec3 fog;             // on, start, end
#ifdef FLAT
flat out vec4 v_color;
#else
out vec4 v_color;
#endif
out vec2 v_uv;
out float v_fog;
void main() {
    vec4 wp = world * vec4(pos, 1.0);
    gl_Position = proj * wp;
    vec4 c = color;
    if (lighting != 0) {
        vec3 n = mat3(world) * normal;
        vec3 sum = vec3(0.0);
        for (int i = 0; i < 8; ++i) {
            if (light_colour[i].a == 0.0) continue;
            if (light_pos[i].w == 0.0) {
                vec3 l = -light_pos[i].xyz;
                float len = length(l);
                if (len > 0.0) sum += light_colour[i].rgb * max(dot(n, l / len), 0.0);
            } else {
                vec3 d = light_pos[i].xyz - wp.xyz;
                float dist = length(d);
                if (dist > light_att[i].x || dist == 0.0) continue;
                float att = light_att[i].y + light_att[i].z * dist + light_att[i].w * dist * dist;
                if (att <= 0.0) continue;
                sum += light_colour[i].rgb * max(dot(n, d / dist), 0.0) / att;
            }
        }
        c = vec4(c.rgb * min(sum, vec3(1.0)), c.a);
    }
    v_color = c;
    v_uv = uv;
    v_fog = 1.0;
    if (fog.x != 0.0) {
        float dist = (view * wp).z;
        v_fog = fog.z != fog.y ? clamp((fog.z - dist) / (fog.z - fog.y), 0.0, 1.0) : (dist < fog.z ? 1.0 : 0.0);
    }
}
)";

const char *kFullFragmentShader = R"(
#ifdef FLAT
flat in vec4 v_color;
#else
in vec4 v_color;
#endif
in vec2 v_uv;
in float v_fog;
uniform sampler2D tex;
uniform float colour_off;
uniform int alpha_test;
uniform vec3 fog_colour;
out vec4 frag;
void main() {
    vec4 c = texture(tex, v_uv) * max(v_color, vec4(colour_off));
    if (alpha_test != 0 && c.a <= 0.0) discard;
    frag = vec4(mix(fog_colour, c.rgb, v_fog), c.a);
}
)";

GLuint Compile(GLenum kind, const char *prefix, const char *source) {
    GLuint s = glCreateShader(kind);
#ifdef __EMSCRIPTEN__
    const std::string web = web::ShaderSource(prefix, source);
    const char *parts[2] = {"", web.c_str()};
#else
    const char *parts[2] = {prefix, source};
#endif
    glShaderSource(s, 2, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// The Direct3D blend factor numbering onto GL factors.
GLenum BlendFactor(int f) {
    switch (f) {
    case 1:
        return GL_ZERO;
    case 2:
        return GL_ONE;
    case 3:
        return GL_SRC_COLOR;
    case 4:
        return GL_ONE_MINUS_SRC_COLOR;
    case 5:
        return GL_SRC_ALPHA;
    case 6:
        return GL_ONE_MINUS_SRC_ALPHA;
    case 7:
        return GL_DST_ALPHA;
    case 8:
        return GL_ONE_MINUS_DST_ALPHA;
    case 9:
        return GL_DST_COLOR;
    case 10:
        return GL_ONE_MINUS_DST_COLOR;
    case 11:
        return GL_SRC_ALPHA_SATURATE;
    default:
        return GL_ONE;
    }
}

// Debug builds stop at the first GL error, so that every test run catches one.
void CheckNoError([[maybe_unused]] const char *where) {
#ifndef NDEBUG
    const GLenum e = glGetError();
    if (e != GL_NO_ERROR) {
        std::fprintf(stderr, "GL error 0x%x after %s\n", unsigned(e), where);
        std::abort();
    }
#endif
}

// After a GL call that may fail at run time: false when the device reports an error (debug builds
// stop there instead, as everywhere).
bool NoErrorAfter(const char *where) {
    CheckNoError(where);
    bool ok = true;
    while (glGetError() != GL_NO_ERROR)
        ok = false;
    return ok;
}

// The cr_ shape numbers onto the system's cursors; shapes it lacks get the nearest one or the arrow.
SDL_SystemCursor SystemCursorFor(int32_t shape) {
    switch (shape) {
    case -3:
        return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case -4:
        return SDL_SYSTEM_CURSOR_IBEAM;
    case -5:
    case -22:
        return SDL_SYSTEM_CURSOR_SIZEALL;
    case -6:
        return SDL_SYSTEM_CURSOR_SIZENESW;
    case -7:
    case -15:
        return SDL_SYSTEM_CURSOR_SIZENS;
    case -8:
        return SDL_SYSTEM_CURSOR_SIZENWSE;
    case -9:
    case -14:
        return SDL_SYSTEM_CURSOR_SIZEWE;
    case -11:
    case -17:
        return SDL_SYSTEM_CURSOR_WAIT;
    case -13:
    case -18:
        return SDL_SYSTEM_CURSOR_NO;
    case -19:
        return SDL_SYSTEM_CURSOR_WAITARROW;
    case -21:
        return SDL_SYSTEM_CURSOR_HAND;
    default: // default, arrow, up arrow, drag, multiple drag, help
        return SDL_SYSTEM_CURSOR_ARROW;
    }
}

// A linked program with the places of its uniforms (-1 for those it lacks) and the state version
// its uniforms hold.
struct Program {
    GLuint id = 0;
    GLint proj = -1, world = -1, view = -1, colour_off = -1, lighting = -1, light_pos = -1, light_colour = -1,
          light_att = -1, fog = -1, fog_colour = -1, alpha_test = -1;
    uint64_t sent = 0;
    float colour_off_sent = 0; // the value colour_off holds
};

// Links a program from the two shader sources, each after the prefix; false when it fails.
bool MakeProgram(const char *prefix, const char *vertex, const char *fragment, Program &p) {
    GLuint vs = Compile(GL_VERTEX_SHADER, prefix, vertex), fs = Compile(GL_FRAGMENT_SHADER, prefix, fragment);
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return false;
    }
    p.id = glCreateProgram();
    glAttachShader(p.id, vs);
    glAttachShader(p.id, fs);
    glLinkProgram(p.id);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &linked);
    if (!linked) return false;
    p.proj = glGetUniformLocation(p.id, "proj");
    p.world = glGetUniformLocation(p.id, "world");
    p.view = glGetUniformLocation(p.id, "view");
    p.colour_off = glGetUniformLocation(p.id, "colour_off");
    p.lighting = glGetUniformLocation(p.id, "lighting");
    p.light_pos = glGetUniformLocation(p.id, "light_pos");
    p.light_colour = glGetUniformLocation(p.id, "light_colour");
    p.light_att = glGetUniformLocation(p.id, "light_att");
    p.fog = glGetUniformLocation(p.id, "fog");
    p.fog_colour = glGetUniformLocation(p.id, "fog_colour");
    p.alpha_test = glGetUniformLocation(p.id, "alpha_test");
    glUseProgram(p.id);
    glUniform1i(glGetUniformLocation(p.id, "tex"), 0);
    if (p.colour_off >= 0) glUniform1f(p.colour_off, 0.0f);
    return true;
}

// Whether windows of the video driver reach a screen (the offscreen and dummy drivers have none).
bool DriverHasScreen() {
    const char *driver = SDL_GetCurrentVideoDriver();
    return !(driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0));
}

// The device of the game window (its Impl), which the window system asks to paint what was uncovered.
void *g_game_device = nullptr;

constexpr DeviceMatrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Quads gathered before a batch is drawn regardless of texture changes.
constexpr size_t MaxBatchQuads = 16384;

struct TextureInfo {
    int w = 0, h = 0;
    GLuint fbo = 0; // render targets only
};

} // namespace

struct GameDevice::Impl {
    SDL_Window *window = nullptr;
    SDL_GLContext context = nullptr;
    // The quads' program; the full one (smooth and flat) for world transforms, lighting, fog, the
    // alpha test and flat shading, and for every 3D primitive.
    Program simple, full, flat;
    Program *current = nullptr;
    uint64_t version = 1; // grows with every change of a uniform's value
    GLuint vao = 0, vbo = 0;
    GLuint vao3d = 0, vbo3d = 0;
    GLuint back_depth = 0; // the back buffer's depth renderbuffer, 0 when it has none
    // Indices of the quads' two triangles (0 1 2, 0 2 3 for each four vertices), for as many quads
    // as the largest batch so far; they never change, so they are sent only when the batch grows.
    GLuint ibo = 0;
    size_t ibo_quads = 0;
    GLuint white_texture = 0;
    // The sampler objects by [linear][repeat], bound to unit 0 only when another is needed: a change
    // of filter or addressing costs one call instead of four texture parameters at every batch.
    std::array<std::array<GLuint, 2>, 2> samplers{};
    GLuint bound_sampler = 0;
    // Bytes the quads' vertex buffer holds; batches that fit are written into it in place.
    size_t vbo_bytes = 0;
    GLuint back_texture = 0, back_fbo = 0;
    int back_w = 0, back_h = 0;
    // What the window shows (top row at row 0, like every target), of the client size: every present
    // composes the picture here and then puts it on the screen. A window's own buffers cannot be read
    // back once swapped (the front buffer is undefined on many drivers, and a headless window keeps
    // the size it was made with), so transitions and screenshots read this copy.
    GLuint shown_texture = 0, shown_fbo = 0;
    int shown_w = 0, shown_h = 0;
    // Whether the window is on a screen: a window of a driver without one (offscreen, dummy) shows
    // nothing, and its picture lives in the copy alone.
    bool on_screen = true;
    // Whether the window has shown a frame of this device.
    bool presented = false;
    // A picture scaled into the window reads from a copy of the back buffer with a black border below
    // and right of it: the filter blends the edge pixels with black, as it did when the back buffer
    // was larger than the picture.
    GLuint stretch_texture = 0, stretch_fbo = 0;
    int stretch_w = 0, stretch_h = 0;
    int swap_interval = -1;
    std::array<SDL_Cursor *, SDL_NUM_SYSTEM_CURSORS> cursors{};
    uint32_t target = 0;
    std::vector<std::pair<GLuint, TextureInfo>> textures; // id -> info, small and mostly appended
    std::vector<QuadVertex> batch;                        // four corners per quad
    uint32_t batch_texture = 0;
    int src_blend = 5, dst_blend = 6;
    bool linear = true, tex_blending = true, repeat = false;
    int64_t draw_calls = 0;
    DeviceMatrix projection = kIdentity, world = kIdentity, view = kIdentity;
    DeviceMatrix proj_sent = kIdentity; // the projection with the half-pixel shift
    bool world_identity = true;
    bool depth_test = false, smooth = true, lighting = false;
    std::array<DeviceLight, DeviceLightCount> lights{};
    std::array<bool, DeviceLightCount> light_on{};
    bool fog_on = false;
    uint32_t fog_rgb = 0;
    float fog_start = 0, fog_end = 1;
    int vp_x = 0, vp_y = 0, vp_w = 1, vp_h = 1;

    // Restricts a clear to the viewport, unless the viewport covers the whole target: a clear of a
    // whole target is the driver's fast one, a clear of a part of it is drawn. True when the scissor
    // test is on afterwards.
    bool ScissorToViewport() {
        int tw = back_w, th = back_h;
        if (target) {
            const TextureInfo *t = Find(target);
            tw = t ? t->w : 0;
            th = t ? t->h : 0;
        }
        if (vp_x <= 0 && vp_y <= 0 && vp_x + vp_w >= tw && vp_y + vp_h >= th) return false;
        glEnable(GL_SCISSOR_TEST);
        glScissor(vp_x, vp_y, std::max(vp_w, 0), std::max(vp_h, 0));
        return true;
    }

    void SendProjection() {
        // Clip x and y move by half a pixel times w, so perspective projections shift alike.
        DeviceMatrix m = projection;
        for (int c = 0; c < 4; ++c) {
            m[size_t(c * 4 + 0)] += m[size_t(c * 4 + 3)] / float(std::max(vp_w, 1));
            m[size_t(c * 4 + 1)] += m[size_t(c * 4 + 3)] / float(std::max(vp_h, 1));
        }
        proj_sent = m;
        ++version;
    }
    // The quads' program for the current states.
    Program &QuadProgram() {
        if (world_identity && !depth_test && !lighting && !fog_on && smooth) return simple;
        return smooth ? full : flat;
    }
    void Use(Program &p) {
        if (current != &p) {
            glUseProgram(p.id);
            // Flat shading takes each triangle's first vertex, as on the device the games were made
            // for; the others keep the default, which also decides the rasteriser's rounding.
            if (&p == &flat || current == &flat)
                glProvokingVertex(&p == &flat ? GL_FIRST_VERTEX_CONVENTION : GL_LAST_VERTEX_CONVENTION);
            current = &p;
        }
        if (p.sent == version) return;
        p.sent = version;
        glUniformMatrix4fv(p.proj, 1, GL_FALSE, proj_sent.data());
        if (&p == &simple) return;
        glUniformMatrix4fv(p.world, 1, GL_FALSE, world.data());
        glUniformMatrix4fv(p.view, 1, GL_FALSE, view.data());
        glUniform1i(p.lighting, lighting ? 1 : 0);
        std::array<float, 4 * DeviceLightCount> pos{}, colour{}, att{};
        for (size_t i = 0; i < size_t(DeviceLightCount); ++i) {
            const DeviceLight &l = lights[i];
            const float p[4] = {l.x, l.y, l.z, l.point ? 1.0f : 0.0f};
            const float c[4] = {l.r, l.g, l.b, light_on[i] ? 1.0f : 0.0f};
            const float a[4] = {l.range, l.att0, l.att1, l.att2};
            std::copy_n(p, 4, &pos[i * 4]);
            std::copy_n(c, 4, &colour[i * 4]);
            std::copy_n(a, 4, &att[i * 4]);
        }
        glUniform4fv(p.light_pos, DeviceLightCount, pos.data());
        glUniform4fv(p.light_colour, DeviceLightCount, colour.data());
        glUniform4fv(p.light_att, DeviceLightCount, att.data());
        glUniform3f(p.fog, fog_on ? 1.0f : 0.0f, fog_start, fog_end);
        glUniform3f(p.fog_colour, float((fog_rgb >> 16) & 255) / 255.0f, float((fog_rgb >> 8) & 255) / 255.0f,
                    float(fog_rgb & 255) / 255.0f);
        glUniform1i(p.alpha_test, depth_test ? 1 : 0);
    }
    // A 16-bit depth renderbuffer of w x h attached to fbo; 0 when that fails (nothing attached).
    static GLuint MakeDepth(GLuint fbo, int w, int h) {
        GLuint rb = 0;
        glGenRenderbuffers(1, &rb);
        glBindRenderbuffer(GL_RENDERBUFFER, rb);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, w, h);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb);
        bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (ok) {
            glDisable(GL_SCISSOR_TEST);
            glDepthMask(GL_TRUE);
            glClearDepth(1.0);
            glClear(GL_DEPTH_BUFFER_BIT);
        }
        ok = NoErrorAfter("making a depth buffer") && ok;
        if (!ok) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
            glDeleteRenderbuffers(1, &rb);
            return 0;
        }
        return rb;
    }

    TextureInfo *Find(uint32_t id) {
        for (auto &t : textures)
            if (t.first == id) return &t.second;
        return nullptr;
    }
    GLuint FboOf(uint32_t id) {
        if (id == 0) return back_fbo;
        TextureInfo *t = Find(id);
        return t ? t->fbo : 0;
    }
    // Quads clamp; the repeat state is for the 3D primitives.
    void ApplySampler(bool wrap = false) {
        const GLuint s = samplers[linear ? 1 : 0][wrap ? 1 : 0];
        if (s == bound_sampler) return;
        glBindSampler(0, s);
        bound_sampler = s;
    }
    void SetColourOff(Program &p, bool off) {
        const float v = off ? 1.0f : 0.0f;
        if (p.colour_off_sent == v) return;
        glUniform1f(p.colour_off, v);
        p.colour_off_sent = v;
    }
    // A back buffer: a render target with a depth buffer when asked; false (and nothing made) on failure.
    static bool MakeBackTarget(int w, int h, bool depth, GLuint &texture, GLuint &fbo, GLuint &depth_rb) {
        if (!MakeTarget(w, h, texture, fbo)) return false;
        if (!depth) return true;
        depth_rb = MakeDepth(fbo, w, h);
        if (depth_rb) return true;
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &texture);
        texture = fbo = 0;
        return false;
    }
    // A render-target texture of w x h cleared to opaque black; false (and nothing made) on failure.
    static bool MakeTarget(int w, int h, GLuint &texture, GLuint &fbo) {
        GLint max_size = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
        if (w < 1 || h < 1 || w > max_size || h > max_size) return false;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (ok) {
            glDisable(GL_SCISSOR_TEST);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        ok = NoErrorAfter("making a target") && ok;
        if (!ok) {
            glDeleteFramebuffers(1, &fbo);
            glDeleteTextures(1, &texture);
            texture = fbo = 0;
        }
        return ok;
    }
    // The copy of the window at the client size; made anew (black) when the client size changed.
    bool EnsureShown(int cw, int ch) {
        if (shown_fbo && shown_w == cw && shown_h == ch) return true;
        GLuint t = 0, f = 0;
        const bool ok = MakeTarget(cw, ch, t, f);
        glBindFramebuffer(GL_FRAMEBUFFER, FboOf(target));
        if (!ok) return false;
        if (shown_fbo) glDeleteFramebuffers(1, &shown_fbo);
        if (shown_texture) glDeleteTextures(1, &shown_texture);
        shown_texture = t;
        shown_fbo = f;
        shown_w = cw;
        shown_h = ch;
        return true;
    }
    // Puts the window copy on the screen (flipped: the window's row 0 is its bottom) and swaps.
    bool Show(bool vsync) {
        if (on_screen) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, shown_fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glDisable(GL_SCISSOR_TEST);
            glBlitFramebuffer(0, 0, shown_w, shown_h, 0, shown_h, shown_w, 0, GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
        }
        return Swap(vsync);
    }
    // Shows the copy again, when the window has shown one and the device's context is the current one
    // (another window of ours may be drawing).
    void ShowAgain() {
        if (!presented || !shown_fbo || SDL_GL_GetCurrentContext() != context) return;
        Flush();
        Show(swap_interval == 1);
    }
    static void RepaintGameWindow() {
        if (g_game_device) static_cast<Impl *>(g_game_device)->ShowAgain();
    }
    // Swaps, the window showing the copy.
    bool Swap(bool vsync) {
        const int interval = vsync ? 1 : 0;
        if (interval != swap_interval) {
            SDL_GL_SetSwapInterval(interval);
            swap_interval = interval;
        }
        SDL_GL_SwapWindow(window);
#ifdef __EMSCRIPTEN__
        web::FrameShown(true);
#endif
        presented = true;
        glBindFramebuffer(GL_FRAMEBUFFER, FboOf(target));
        return NoErrorAfter("presenting");
    }
    // The framebuffer a scaled present reads from: the back buffer (of w x h) with the border; 0 when
    // it cannot be made.
    GLuint StretchSource(int w, int h) {
        if (!stretch_fbo || stretch_w != w + 1 || stretch_h != h + 1) {
            if (stretch_fbo) glDeleteFramebuffers(1, &stretch_fbo);
            if (stretch_texture) glDeleteTextures(1, &stretch_texture);
            stretch_fbo = stretch_texture = 0;
            stretch_w = stretch_h = 0;
            if (!MakeTarget(w + 1, h + 1, stretch_texture, stretch_fbo)) return 0;
            stretch_w = w + 1;
            stretch_h = h + 1;
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, back_fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, stretch_fbo);
        glDisable(GL_SCISSOR_TEST);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        return stretch_fbo;
    }
    // Copies the back buffer's (sx, sy) - (sr, sb) into the rectangle (dx, dy) - (dr, db) of the bound
    // draw framebuffer, scaled when the sizes differ.
    void BlitBack(int sx, int sy, int sr, int sb, int dx, int dy, int dr, int db) {
        GLuint source = back_fbo;
        GLenum filter = GL_NEAREST;
        if (std::abs(dr - dx) != sr - sx || std::abs(db - dy) != sb - sy) {
            filter = GL_LINEAR;
            GLint draw = 0;
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
            if (const GLuint s = StretchSource(back_w, back_h)) source = s;
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
        glBlitFramebuffer(sx, sy, sr, sb, dx, dy, dr, db, GL_COLOR_BUFFER_BIT, filter);
    }
    void Flush() {
        if (batch.empty()) return;
        const size_t quads = batch.size() / 4;
        if (quads > ibo_quads) {
            size_t n = std::max<size_t>(ibo_quads * 2, 1024);
            while (n < quads)
                n *= 2;
            std::vector<uint32_t> indices(n * 6);
            for (size_t q = 0; q < n; ++q) {
                const uint32_t b = uint32_t(q * 4);
                uint32_t *i = &indices[q * 6];
                i[0] = b, i[1] = b + 1, i[2] = b + 2, i[3] = b, i[4] = b + 2, i[5] = b + 3;
            }
            if (!ibo) glGenBuffers(1, &ibo);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo); // held by the vertex array object
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)),
                         indices.data(), GL_STATIC_DRAW);
            ibo_quads = n;
        }
        // The buffer grows to the largest batch and is then written in place: no new storage per batch.
        const size_t bytes = batch.size() * sizeof(QuadVertex);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        if (bytes > vbo_bytes) {
            vbo_bytes = std::max(bytes, vbo_bytes * 2);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vbo_bytes), nullptr, GL_STREAM_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), batch.data());
        glBindTexture(GL_TEXTURE_2D, batch_texture ? batch_texture : white_texture);
        ApplySampler();
        Program &p = QuadProgram();
        Use(p);
        SetColourOff(p, batch_texture && !tex_blending);
        glDrawElements(GL_TRIANGLES, GLsizei(quads * 6), GL_UNSIGNED_INT, nullptr);
        ++draw_calls;
        batch.clear();
    }
    ~Impl() {
        if (context) {
            CheckNoError("drawing");
            for (auto &t : textures) {
                if (t.second.fbo) glDeleteFramebuffers(1, &t.second.fbo);
                glDeleteTextures(1, &t.first);
            }
            if (back_fbo) glDeleteFramebuffers(1, &back_fbo);
            if (back_depth) glDeleteRenderbuffers(1, &back_depth);
            if (vbo3d) glDeleteBuffers(1, &vbo3d);
            if (vao3d) glDeleteVertexArrays(1, &vao3d);
            for (Program *p : {&simple, &full, &flat})
                if (p->id) glDeleteProgram(p->id);
            if (back_texture) glDeleteTextures(1, &back_texture);
            if (shown_fbo) glDeleteFramebuffers(1, &shown_fbo);
            if (shown_texture) glDeleteTextures(1, &shown_texture);
            if (stretch_fbo) glDeleteFramebuffers(1, &stretch_fbo);
            if (stretch_texture) glDeleteTextures(1, &stretch_texture);
            if (vbo) glDeleteBuffers(1, &vbo);
            if (ibo) glDeleteBuffers(1, &ibo);
            if (white_texture) glDeleteTextures(1, &white_texture);
            for (auto &row : samplers)
                for (GLuint sampler : row)
                    if (sampler) glDeleteSamplers(1, &sampler);
            if (vao) glDeleteVertexArrays(1, &vao);
            SDL_GL_DeleteContext(context);
        }
        for (SDL_Cursor *c : cursors)
            if (c) SDL_FreeCursor(c); // the current one gives way to the default cursor
        if (window && GameWindow() == window) SetGameWindow(nullptr);
        if (g_game_device == this) g_game_device = nullptr;
        if (window) SDL_DestroyWindow(window);
    }
};

GameDevice::GameDevice() : impl_(std::make_unique<Impl>()) {}
GameDevice::~GameDevice() = default;

std::unique_ptr<GameDevice> GameDevice::Create(int client_width, int client_height, int buffer_width,
                                               int buffer_height, std::string &error) {
    if (!StartVideo()) {
        error = SDL_GetError();
        return nullptr;
    }
    if (!KeepGLLibraryLoaded()) {
        error = SDL_GetError();
        return nullptr;
    }
#ifdef __EMSCRIPTEN__ // WebGL 2
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
#else
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
#endif
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    std::unique_ptr<GameDevice> d(new GameDevice());
    Impl &m = *d->impl_;
    m.window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, std::max(client_width, 1),
                                std::max(client_height, 1),
                                SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (!m.window) {
        error = SDL_GetError();
        return nullptr;
    }
    m.context = SDL_GL_CreateContext(m.window);
    if (!m.context) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_GL_MakeCurrent(m.window, m.context);
    m.on_screen = DriverHasScreen();
    g_game_device = &m;
    SetGameWindow(m.window, Impl::RepaintGameWindow);
    if (!MakeProgram("", kVertexShader, kFragmentShader, m.simple) ||
        !MakeProgram("#version 330 core\n", kFullVertexShader, kFullFragmentShader, m.full) ||
        !MakeProgram("#version 330 core\n#define FLAT 1\n", kFullVertexShader, kFullFragmentShader, m.flat)) {
        error = "the shaders do not compile or link";
        return nullptr;
    }
    glUseProgram(m.simple.id);
    m.current = &m.simple;
    const uint32_t white = 0xFFFFFFFF;
    glGenTextures(1, &m.white_texture);
    glBindTexture(GL_TEXTURE_2D, m.white_texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
    for (int linear = 0; linear < 2; ++linear)
        for (int wrap = 0; wrap < 2; ++wrap) {
            GLuint &sampler = m.samplers[size_t(linear)][size_t(wrap)];
            glGenSamplers(1, &sampler);
            const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
            const GLint mode = wrap ? GL_REPEAT : GL_CLAMP_TO_EDGE;
            glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter);
            glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter);
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, mode);
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, mode);
        }
    glGenVertexArrays(1, &m.vao);
    glBindVertexArray(m.vao);
    glGenBuffers(1, &m.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), (void *)offsetof(QuadVertex, x));
    // 0xAARRGGBB in memory is B, G, R, A.
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(QuadVertex),
                          (void *)offsetof(QuadVertex, color));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), (void *)offsetof(QuadVertex, u));
    glGenVertexArrays(1, &m.vao3d);
    glBindVertexArray(m.vao3d);
    glGenBuffers(1, &m.vbo3d);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo3d);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex3D), (void *)offsetof(Vertex3D, x));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex3D),
                          (void *)offsetof(Vertex3D, color));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex3D), (void *)offsetof(Vertex3D, u));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex3D), (void *)offsetof(Vertex3D, nx));
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glDepthFunc(GL_LEQUAL);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (!d->SetBackBufferSize(buffer_width, buffer_height)) {
        error = "the back buffer cannot be made";
        return nullptr;
    }
    if (glGetError() != GL_NO_ERROR) {
        error = "the device reports an error";
        return nullptr;
    }
    return d;
}

void GameDevice::SetCaption(const std::string &utf8) {
    SDL_SetWindowTitle(impl_->window, utf8.c_str());
}
std::string GameDevice::Caption() const {
    return SDL_GetWindowTitle(impl_->window);
}
void GameDevice::SetVisible(bool visible) {
    if (visible)
        SDL_ShowWindow(impl_->window);
    else
        SDL_HideWindow(impl_->window);
}
bool GameDevice::Visible() const {
    return (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_SHOWN) != 0;
}
void GameDevice::SetFullscreen(bool fullscreen) {
    SDL_SetWindowFullscreen(impl_->window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}
void GameDevice::SetBordered(bool bordered) {
    SDL_SetWindowBordered(impl_->window, bordered ? SDL_TRUE : SDL_FALSE);
}
void GameDevice::SetResizable(bool resizable) {
    SDL_SetWindowResizable(impl_->window, resizable ? SDL_TRUE : SDL_FALSE);
}
void GameDevice::SetStayOnTop(bool on_top) {
    SDL_SetWindowAlwaysOnTop(impl_->window, on_top ? SDL_TRUE : SDL_FALSE);
}
void GameDevice::SetClientRect(int x, int y, int w, int h) {
    SDL_SetWindowSize(impl_->window, std::max(w, 1), std::max(h, 1));
    SDL_SetWindowPosition(impl_->window, x, y);
}
void GameDevice::ClientRect(int &x, int &y, int &w, int &h) const {
    SDL_GetWindowPosition(impl_->window, &x, &y);
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
}
bool GameDevice::Active() const {
    return (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}
bool GameDevice::Minimised() const {
    return (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_MINIMIZED) != 0;
}
void GameDevice::ShowCursor(bool shown) {
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}
void GameDevice::SetCursorShape(int32_t shape) {
    if (shape == -1) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    SDL_Cursor *cursor = nullptr;
    if (shape == 0) {
        cursor = SDL_GetDefaultCursor();
    } else {
        const SDL_SystemCursor id = SystemCursorFor(shape);
        SDL_Cursor *&cached = impl_->cursors[size_t(id)];
        if (!cached) cached = SDL_CreateSystemCursor(id);
        cursor = cached;
    }
    // A window system without cursor shapes keeps the one it has.
    if (cursor) SDL_SetCursor(cursor);
    SDL_ShowCursor(SDL_ENABLE);
}
bool GameDevice::CursorVisible() const {
    return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
}
void GameDevice::MousePosition(int &x, int &y) const {
    // Drivers without a screen know the mouse only relative to the window (their "global" position
    // is that same one).
    if (!impl_->on_screen) {
        SDL_GetMouseState(&x, &y);
        return;
    }
    int gx = 0, gy = 0, wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(impl_->window, &wx, &wy);
    x = gx - wx;
    y = gy - wy;
}
void GameDevice::SetMousePosition(int x, int y) {
    SDL_WarpMouseInWindow(impl_->window, x, y);
}

bool GameDevice::SetBackBufferSize(int w, int h) {
    Impl &m = *impl_;
    if (w < 1 || h < 1) return false;
    m.Flush();
    if (m.back_w == w && m.back_h == h && m.back_fbo) return true;
    GLuint t = 0, f = 0, rb = 0;
    if (!Impl::MakeBackTarget(w, h, m.back_depth, t, f, rb)) {
        glBindFramebuffer(GL_FRAMEBUFFER, m.FboOf(m.target));
        return false;
    }
    if (m.back_fbo) {
        // The picture stays where the old and the new buffer overlap, as if the buffer had not
        // changed; the rest is black.
        const int cw = std::min(w, m.back_w), ch = std::min(h, m.back_h);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m.back_fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, f);
        glBlitFramebuffer(0, 0, cw, ch, 0, 0, cw, ch, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glDeleteFramebuffers(1, &m.back_fbo);
        glDeleteTextures(1, &m.back_texture);
        if (m.back_depth) glDeleteRenderbuffers(1, &m.back_depth);
    }
    m.back_texture = t;
    m.back_fbo = f;
    m.back_depth = rb;
    m.back_w = w;
    m.back_h = h;
    glBindFramebuffer(GL_FRAMEBUFFER, m.FboOf(m.target));
    glViewport(0, 0, w, h);
    m.vp_x = m.vp_y = 0;
    m.vp_w = w;
    m.vp_h = h;
    m.SendProjection();
    return NoErrorAfter("sizing the back buffer");
}
int GameDevice::BackBufferWidth() const {
    return impl_->back_w;
}
int GameDevice::BackBufferHeight() const {
    return impl_->back_h;
}

bool GameDevice::Reset(int buffer_width, int buffer_height, bool depth_buffer) {
    Impl &m = *impl_;
    // Quads not yet sent belong to the picture being thrown away.
    m.batch.clear();
    m.batch_texture = 0;
    GLuint t = 0, f = 0, rb = 0;
    if (!Impl::MakeBackTarget(buffer_width, buffer_height, depth_buffer, t, f, rb)) {
        glBindFramebuffer(GL_FRAMEBUFFER, m.FboOf(m.target));
        return false;
    }
    glDeleteFramebuffers(1, &m.back_fbo);
    glDeleteTextures(1, &m.back_texture);
    if (m.back_depth) glDeleteRenderbuffers(1, &m.back_depth);
    m.back_texture = t;
    m.back_fbo = f;
    m.back_depth = rb;
    m.back_w = buffer_width;
    m.back_h = buffer_height;
    m.target = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, m.back_fbo);
    // Every state the device holds, sent again; the world transform and the lights start anew.
    m.world = kIdentity;
    m.world_identity = true;
    m.lights = {};
    m.light_on = {};
    m.depth_test = false;
    m.current = nullptr;
    glProvokingVertex(GL_LAST_VERTEX_CONVENTION);
    ++m.version;
    glBindVertexArray(m.vao);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_BLEND);
    glBlendFunc(BlendFactor(m.src_blend), BlendFactor(m.dst_blend));
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, buffer_width, buffer_height);
    m.vp_x = m.vp_y = 0;
    m.vp_w = buffer_width;
    m.vp_h = buffer_height;
    m.SendProjection();
    return NoErrorAfter("resetting");
}

bool GameDevice::HasDepthBuffer() const {
    return impl_->back_depth != 0;
}

void GameDevice::SetViewport(int x, int y, int w, int h) {
    impl_->Flush();
    glViewport(x, y, std::max(w, 0), std::max(h, 0));
    impl_->vp_x = x;
    impl_->vp_y = y;
    impl_->vp_w = w;
    impl_->vp_h = h;
    impl_->SendProjection();
}
void GameDevice::SetProjection(const DeviceMatrix &m) {
    impl_->Flush();
    impl_->projection = m;
    impl_->SendProjection();
}
void GameDevice::Clear(uint32_t argb) {
    impl_->Flush();
    const bool scissor = impl_->ScissorToViewport();
    glClearColor(float((argb >> 16) & 255) / 255.0f, float((argb >> 8) & 255) / 255.0f,
                 float(argb & 255) / 255.0f, float(argb >> 24) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (scissor) glDisable(GL_SCISSOR_TEST);
}

void GameDevice::ClearDepth() {
    impl_->Flush();
    const bool scissor = impl_->ScissorToViewport();
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    if (scissor) glDisable(GL_SCISSOR_TEST);
}
void GameDevice::SetWorld(const DeviceMatrix &m) {
    impl_->Flush();
    impl_->world = m;
    impl_->world_identity = m == kIdentity;
    ++impl_->version;
}
void GameDevice::SetView(const DeviceMatrix &m) {
    if (m == impl_->view) return;
    impl_->Flush();
    impl_->view = m;
    ++impl_->version;
}
void GameDevice::SetDepthTest(bool on) {
    impl_->Flush();
    impl_->depth_test = on;
    if (on)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    ++impl_->version;
}
void GameDevice::SetCulling(bool on) {
    impl_->Flush();
    // Rows grow downwards on every target, so a face turning counter-clockwise on the screen turns
    // clockwise in the device's window coordinates: the back faces.
    if (on)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
}
void GameDevice::SetSmoothShading(bool smooth) {
    impl_->Flush();
    impl_->smooth = smooth;
}
void GameDevice::SetLighting(bool on) {
    impl_->Flush();
    impl_->lighting = on;
    ++impl_->version;
}
void GameDevice::SetLight(int index, const DeviceLight &light) {
    if (index < 0 || index >= DeviceLightCount) return;
    impl_->Flush();
    impl_->lights[size_t(index)] = light;
    ++impl_->version;
}
void GameDevice::EnableLight(int index, bool on) {
    if (index < 0 || index >= DeviceLightCount) return;
    impl_->Flush();
    impl_->light_on[size_t(index)] = on;
    ++impl_->version;
}
void GameDevice::SetFog(bool on, uint32_t rgb, float start, float end) {
    impl_->Flush();
    impl_->fog_on = on;
    impl_->fog_rgb = rgb;
    impl_->fog_start = start;
    impl_->fog_end = end;
    ++impl_->version;
}

void GameDevice::DrawPrimitive3D(int kind, uint32_t texture, const Vertex3D *v, size_t n) {
    static const GLenum modes[7] = {
        0, GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};
    if (kind < 1 || kind > 6 || n == 0 || !v) return;
    Impl &m = *impl_;
    m.Flush();
    Program &p = m.smooth ? m.full : m.flat;
    m.Use(p);
    m.SetColourOff(p, texture && !m.tex_blending);
    glBindVertexArray(m.vao3d);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo3d);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(n * sizeof(Vertex3D)), v, GL_STREAM_DRAW);
    glBindTexture(GL_TEXTURE_2D, texture ? texture : m.white_texture);
    m.ApplySampler(m.repeat);
    glDrawArrays(modes[kind], 0, GLsizei(n));
    ++m.draw_calls;
    glBindVertexArray(m.vao);
}

void GameDevice::SetBlend(int src_factor, int dst_factor) {
    if (src_factor == impl_->src_blend && dst_factor == impl_->dst_blend) return;
    impl_->Flush();
    impl_->src_blend = src_factor;
    impl_->dst_blend = dst_factor;
    glBlendFunc(BlendFactor(src_factor), BlendFactor(dst_factor));
}
void GameDevice::SetInterpolation(bool linear) {
    if (linear == impl_->linear) return;
    impl_->Flush();
    impl_->linear = linear;
}
void GameDevice::SetTextureBlending(bool on) {
    if (on == impl_->tex_blending) return;
    impl_->Flush();
    impl_->tex_blending = on;
}
void GameDevice::SetTextureRepeat(bool repeat) {
    impl_->repeat = repeat;
}

uint32_t GameDevice::CreateTexture(int w, int h, bool render_target) {
    Impl &m = *impl_;
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    if (w < 1 || h < 1 || w > max_size || h > max_size) return 0;
    m.Flush();
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &t);
        return 0;
    }
    TextureInfo info{w, h, 0};
    if (render_target) {
        glGenFramebuffers(1, &info.fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, info.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t, 0);
        const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (ok) {
            // A new target starts transparent black rather than with whatever memory it got.
            glDisable(GL_SCISSOR_TEST);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, m.FboOf(m.target));
        if (!ok) {
            glDeleteFramebuffers(1, &info.fbo);
            glDeleteTextures(1, &t);
            return 0;
        }
    }
    m.textures.emplace_back(t, info);
    return t;
}

bool GameDevice::FillTexture(uint32_t texture, int w, int h, const uint8_t *bgra) {
    TextureInfo *t = impl_->Find(texture);
    if (!t || w < 1 || h < 1 || w > t->w || h > t->h || !bgra) return false;
    impl_->Flush();
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
    return true;
}

void GameDevice::DeleteTexture(uint32_t texture) {
    Impl &m = *impl_;
    auto it = std::find_if(m.textures.begin(), m.textures.end(), [&](auto &p) { return p.first == texture; });
    if (it == m.textures.end()) return;
    m.Flush();
    if (m.target == texture) SetTarget(0);
    if (it->second.fbo) glDeleteFramebuffers(1, &it->second.fbo);
    GLuint t = texture;
    glDeleteTextures(1, &t);
    m.textures.erase(it);
}

bool GameDevice::SetTarget(uint32_t texture) {
    Impl &m = *impl_;
    const GLuint fbo = m.FboOf(texture);
    if (!fbo) return false;
    m.Flush();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    m.target = texture;
    return true;
}
uint32_t GameDevice::Target() const {
    return impl_->target;
}

bool GameDevice::ReadPixels(uint32_t texture, int x, int y, int w, int h, std::vector<uint8_t> &bgra) {
    Impl &m = *impl_;
    const GLuint fbo = m.FboOf(texture);
    int tw = m.back_w, th = m.back_h;
    if (texture) {
        TextureInfo *t = m.Find(texture);
        tw = t->w;
        th = t->h;
    }
    if (!fbo || x < 0 || y < 0 || w < 1 || h < 1 || x + w > tw || y + h > th) return false;
    m.Flush();
    bgra.assign(size_t(w) * size_t(h) * 4, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadPixels(x, y, w, h, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m.FboOf(m.target));
    return true;
}

bool GameDevice::CopyRect(uint32_t src, int sx, int sy, int w, int h, uint32_t dst, int dx, int dy) {
    Impl &m = *impl_;
    const GLuint sf = m.FboOf(src), df = m.FboOf(dst);
    if (!sf || !df || w < 1 || h < 1) return false;
    m.Flush();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, sf);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, df);
    glBlitFramebuffer(sx, sy, sx + w, sy + h, dx, dy, dx + w, dy + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, m.FboOf(m.target));
    return true;
}

void GameDevice::DrawQuad(uint32_t texture, const QuadVertex corners[4]) {
    Impl &m = *impl_;
    if (texture != m.batch_texture) {
        m.Flush();
        m.batch_texture = texture;
    }
    // A batch is drawn once it is large enough to gain nothing more from waiting, so that a flood of
    // quads (a megabyte of text) streams through bounded buffers instead of growing them without end.
    if (m.batch.size() >= MaxBatchQuads * 4) m.Flush();
    // The fan top-left, top-right, bottom-right, bottom-left; the index buffer makes its two triangles.
    m.batch.insert(m.batch.end(), corners, corners + 4);
}

void GameDevice::Flush() {
    impl_->Flush();
}
int64_t GameDevice::DrawCalls() const {
    return impl_->draw_calls;
}

bool GameDevice::Present(int src_w, int src_h, int x, int y, int w, int h, uint32_t window_rgb, bool vsync) {
    Impl &m = *impl_;
    m.Flush();
    int cw = 0, ch = 0;
    SDL_GL_GetDrawableSize(m.window, &cw, &ch);
    src_w = std::min(src_w, m.back_w);
    src_h = std::min(src_h, m.back_h);
    const bool picture = src_w > 0 && src_h > 0 && w > 0 && h > 0;
    if (!m.EnsureShown(cw, ch)) return false;
    // The window colour only where the picture leaves some of the client area uncovered.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m.shown_fbo);
    glDisable(GL_SCISSOR_TEST);
    if (!picture || x > 0 || y > 0 || x + w < cw || y + h < ch) {
        glClearColor(float((window_rgb >> 16) & 255) / 255.0f, float((window_rgb >> 8) & 255) / 255.0f,
                     float(window_rgb & 255) / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    if (picture) m.BlitBack(0, 0, src_w, src_h, x, y, x + w, y + h);
    return m.Show(vsync);
}

bool GameDevice::PresentPart(int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh, bool vsync) {
    Impl &m = *impl_;
    m.Flush();
    int cw = 0, ch = 0;
    SDL_GL_GetDrawableSize(m.window, &cw, &ch);
    // The part comes over what the window shows now (black when the client size changed since).
    if (!m.EnsureShown(cw, ch)) return false;
    // Only what lies inside the back buffer is read.
    const int sl = std::max(sx, 0), st = std::max(sy, 0);
    const int sr = std::min(sx + sw, m.back_w), sb = std::min(sy + sh, m.back_h);
    if (sr > sl && sb > st && dw > 0 && dh > 0) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m.shown_fbo);
        glDisable(GL_SCISSOR_TEST);
        m.BlitBack(sl, st, sr, sb, dx, dy, dx + dw, dy + dh);
    }
    return m.Show(vsync);
}

bool GameDevice::ReadShown(std::vector<uint8_t> &bgra, int &w, int &h) {
    Impl &m = *impl_;
    if (!m.presented) return false;
    m.Flush();
    // The picture at the size it was shown (the window may have been resized since).
    w = m.shown_w;
    h = m.shown_h;
    bgra.assign(size_t(w) * size_t(h) * 4, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m.shown_fbo);
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m.FboOf(m.target));
    return true;
}

uint32_t GameDevice::TakeError() {
    uint32_t first = glGetError();
    while (glGetError() != GL_NO_ERROR) {
    }
    return first;
}

void DisplayMode(int &width, int &height, int &depth, int &frequency) {
    SDL_DisplayMode mode{};
    if (StartVideo() && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0) {
        width = mode.w;
        height = mode.h;
        depth = int(SDL_BITSPERPIXEL(mode.format));
        if (depth == 24) depth = 32; // a 24-bit mode is a 32-bit pixel without alpha
        frequency = mode.refresh_rate;
    } else {
        ScreenSize(width, height);
        depth = 32;
        frequency = 60;
    }
}

void WaitVerticalBlank() {
    using Clock = std::chrono::steady_clock;
    static const Clock::time_point epoch = Clock::now();
    int w, h, depth, frequency;
    DisplayMode(w, h, depth, frequency);
    if (frequency < 24 || frequency > 1000) frequency = 60; // unknown or absurd: a common rate
    const int64_t period = 1000000 / frequency;
    const int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - epoch).count();
#ifdef __EMSCRIPTEN__
    web::Sleep(int((period - now % period) / 1000));
#else
    std::this_thread::sleep_until(epoch + std::chrono::microseconds((now / period + 1) * period));
#endif
}

void GlobalMouse(int &x, int &y) {
    SDL_GetGlobalMouseState(&x, &y);
}
void SetGlobalMouse(int x, int y) {
    SDL_WarpMouseGlobal(x, y);
}

} // namespace qx
