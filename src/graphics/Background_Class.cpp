// The background record.
#include "graphics/Background_Class.h"

#include "runner/Support_Stream.h"

namespace qx {

namespace {
constexpr int32_t BackgroundVersion = 543;
}

bool CBackground::LoadFromStream(CStream &s) {
    *this = CBackground();
    if (s.ReadInt() != BackgroundVersion) return false;
    width = s.ReadInt();
    height = s.ReadInt();
    transparent = s.ReadBool();
    smooth_edges = s.ReadBool();
    preload = s.ReadBool();
    has_image = s.ReadBool();
    if (has_image) image.LoadFromStream(s);
    return true;
}

void CBackground::SaveToStream(CStream &s) const {
    s.WriteInt(BackgroundVersion);
    s.WriteInt(width);
    s.WriteInt(height);
    s.WriteBool(transparent);
    s.WriteBool(smooth_edges);
    s.WriteBool(preload);
    s.WriteBool(has_image);
    if (has_image) image.SaveToStream(s);
}

} // namespace qx
