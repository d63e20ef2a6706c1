/*
 * Adapts desktop shader text by exact string replacement, so a source that spells either pattern
 * differently keeps that part unchanged.
 */
#include "platform/web/Web_GL.h"

namespace qx::web {

namespace {
void ReplaceAll(std::string &s, const std::string &from, const std::string &to) {
    // Searching resumes after the inserted text, so a replacement containing the pattern cannot
    // loop.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}
} // namespace

std::string ShaderSource(const char *prefix, const char *source) {
    std::string s = std::string(prefix) + source;
    ReplaceAll(s, "#version 330 core\n", "#version 300 es\nprecision highp float;\nprecision highp int;\n");
    ReplaceAll(s, "in vec4 color;", "in vec4 color_bgra;\n#define color (color_bgra.bgra)");
    return s;
}

} // namespace qx::web
