// The sprite record.
#include "graphics/Sprite_Class.h"

#include "runner/Support_Stream.h"

namespace qx {

namespace {
constexpr int32_t SpriteVersion = 542;
}

bool CSprite::LoadFromStream(CStream &s) {
    *this = CSprite();
    if (s.ReadInt() != SpriteVersion) return false;
    width = s.ReadInt();
    height = s.ReadInt();
    bbox_left = s.ReadInt();
    bbox_right = s.ReadInt();
    bbox_bottom = s.ReadInt();
    bbox_top = s.ReadInt();
    transparent = s.ReadBool();
    smooth_edges = s.ReadBool();
    preload = s.ReadBool();
    bbox_mode = s.ReadInt();
    precise = s.ReadBool();
    xoffset = s.ReadInt();
    yoffset = s.ReadInt();
    int32_t m = s.ReadInt();
    for (int32_t i = 0; i < m; ++i) {
        images.emplace_back();
        images.back().LoadFromStream(s);
    }
    return true;
}

void CSprite::SaveToStream(CStream &s) const {
    s.WriteInt(SpriteVersion);
    s.WriteInt(width);
    s.WriteInt(height);
    s.WriteInt(bbox_left);
    s.WriteInt(bbox_right);
    s.WriteInt(bbox_bottom);
    s.WriteInt(bbox_top);
    s.WriteBool(transparent);
    s.WriteBool(smooth_edges);
    s.WriteBool(preload);
    s.WriteInt(bbox_mode);
    s.WriteBool(precise);
    s.WriteInt(xoffset);
    s.WriteInt(yoffset);
    s.WriteInt(int32_t(images.size()));
    for (const CBitmap32 &b : images)
        b.SaveToStream(s);
}

} // namespace qx
