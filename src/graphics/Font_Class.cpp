// The font record.
#include "graphics/Font_Class.h"

#include "runner/Support_Stream.h"

namespace qx {

namespace {
constexpr int32_t FontVersion = 540;
}

bool CFont::LoadFromStream(CStream &s) {
    *this = CFont();
    if (s.ReadInt() != FontVersion) return false;
    name = s.ReadString();
    size = s.ReadInt();
    bold = s.ReadBool();
    italic = s.ReadBool();
    first = s.ReadInt();
    last = s.ReadInt();
    for (RGlyph &g : glyphs) {
        g.x = s.ReadInt();
        g.y = s.ReadInt();
        g.w = s.ReadInt();
        g.h = s.ReadInt();
        g.shift = s.ReadInt();
        g.offset = s.ReadInt();
    }
    texture_width = s.ReadInt();
    texture_height = s.ReadInt();
    texture = std::move(s.ReadCompressed()->Bytes());
    // The atlas must hold exactly its texels; a mismatch is damaged data.
    if (texture_width < 0 || texture_height < 0 ||
        uint64_t(texture_width) * uint64_t(texture_height) != texture.size())
        throw StreamError("Font texture does not match its size");
    return true;
}

void CFont::SaveToStream(CStream &s) const {
    s.WriteInt(FontVersion);
    s.WriteString(name);
    s.WriteInt(size);
    s.WriteBool(bold);
    s.WriteBool(italic);
    s.WriteInt(first);
    s.WriteInt(last);
    for (const RGlyph &g : glyphs) {
        s.WriteInt(g.x);
        s.WriteInt(g.y);
        s.WriteInt(g.w);
        s.WriteInt(g.h);
        s.WriteInt(g.shift);
        s.WriteInt(g.offset);
    }
    s.WriteInt(texture_width);
    s.WriteInt(texture_height);
    s.WriteCompressed(texture);
}

} // namespace qx
