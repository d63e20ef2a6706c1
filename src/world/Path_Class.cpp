// The path record.
#include "world/Path_Class.h"

#include "runner/Support_Stream.h"

namespace qx {

namespace {
// Reads and writes a path record as version, kind, closed flag, precision, point count and then x,
// y and speed per point; loading and saving must keep the same field order.
constexpr int32_t PathVersion = 530;
}

bool CPath::LoadFromStream(CStream &s) {
    *this = CPath();
    // On another version the path stays at its defaults, since it was reset before this check.
    if (s.ReadInt() != PathVersion) return false;
    kind = s.ReadInt();
    closed = s.ReadBool();
    precision = s.ReadInt();
    int32_t p = s.ReadInt();
    for (int32_t i = 0; i < p; ++i) {
        RPathPoint pt;
        pt.x = s.ReadReal();
        pt.y = s.ReadReal();
        pt.speed = s.ReadReal();
        points.push_back(pt);
    }
    return true;
}

void CPath::SaveToStream(CStream &s) const {
    s.WriteInt(PathVersion);
    s.WriteInt(kind);
    s.WriteBool(closed);
    s.WriteInt(precision);
    s.WriteInt(int32_t(points.size()));
    for (const RPathPoint &pt : points) {
        s.WriteReal(pt.x);
        s.WriteReal(pt.y);
        s.WriteReal(pt.speed);
    }
}

} // namespace qx
