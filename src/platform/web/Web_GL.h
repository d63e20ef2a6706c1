// OpenGL ES 3.0 (WebGL 2) under the names the desktop drawing layer uses. WebGL 2 has no BGRA
// pixel or vertex formats, no provoking-vertex choice and no double-precision depth clear; this
// header bridges those: pixels are swapped to RGBA on the way in and back on the way out, vertex
// colours are read as RGBA bytes and swizzled in the shaders (WebShaderSource), and flat shading
// keeps WebGL's last-vertex rule.
#pragma once
#include <GLES3/gl3.h>

#include <cstdint>
#include <string>
#include <vector>

#define GL_BGRA 0x80E1
#define GL_FIRST_VERTEX_CONVENTION 0x8E4D
#define GL_LAST_VERTEX_CONVENTION 0x8E4E

namespace qx::web {

inline void SwapRedBlue(const void *in, void *out, size_t pixels) {
    const uint8_t *s = static_cast<const uint8_t *>(in);
    uint8_t *d = static_cast<uint8_t *>(out);
    for (size_t i = 0; i < pixels; ++i, s += 4, d += 4) {
        const uint8_t b = s[0], r = s[2];
        d[1] = s[1];
        d[3] = s[3];
        d[0] = r;
        d[2] = b;
    }
}

inline void TexImage2D(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border,
                       GLenum format, GLenum type, const void *data) {
    if (format != GL_BGRA) return glTexImage2D(target, level, internal, w, h, border, format, type, data);
    if (!data) return glTexImage2D(target, level, internal, w, h, border, GL_RGBA, type, nullptr);
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    SwapRedBlue(data, rgba.data(), size_t(w) * size_t(h));
    glTexImage2D(target, level, internal, w, h, border, GL_RGBA, type, rgba.data());
}

inline void TexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                          GLenum type, const void *data) {
    if (format != GL_BGRA) return glTexSubImage2D(target, level, x, y, w, h, format, type, data);
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    SwapRedBlue(data, rgba.data(), size_t(w) * size_t(h));
    glTexSubImage2D(target, level, x, y, w, h, GL_RGBA, type, rgba.data());
}

inline void ReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void *data) {
    if (format != GL_BGRA) return glReadPixels(x, y, w, h, format, type, data);
    glReadPixels(x, y, w, h, GL_RGBA, type, data);
    SwapRedBlue(data, data, size_t(w) * size_t(h));
}

// Colours are 4 normalised bytes in B, G, R, A order; the shaders swap them back.
inline void VertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                const void *pointer) {
    glVertexAttribPointer(index, size == GL_BGRA ? 4 : size, type, normalized, stride, pointer);
}

inline void RenderbufferStorage(GLenum target, GLenum format, GLsizei w, GLsizei h) {
    glRenderbufferStorage(target, format == GL_DEPTH_COMPONENT ? GL_DEPTH_COMPONENT24 : format, w, h);
}

// A desktop GLSL 3.30 source as GLSL ES 3.00: the version line, default precisions, and the
// vertex colour attribute read in BGRA order.
std::string ShaderSource(const char *prefix, const char *source);

} // namespace qx::web

#define glTexImage2D qx::web::TexImage2D
#define glTexSubImage2D qx::web::TexSubImage2D
#define glReadPixels qx::web::ReadPixels
#define glVertexAttribPointer qx::web::VertexAttribPointer
#define glRenderbufferStorage qx::web::RenderbufferStorage
#define glProvokingVertex(mode) ((void)(mode))
#define glClearDepth(d) glClearDepthf(GLfloat(d))
