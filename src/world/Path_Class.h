// CPath: a path resource as stored; its curve and lengths belong to the motion code.
#pragma once
#include <cstdint>
#include <vector>

namespace qx {

class CStream;

struct RPathPoint {
    double x = 0, y = 0, speed = 100;
    bool operator==(const RPathPoint &) const = default;
};

class CPath {
public:
    int32_t kind = 0; // 1 smooth curve, any other value straight lines
    bool closed = true;
    int32_t precision = 4;
    std::vector<RPathPoint> points;

    bool LoadFromStream(CStream &s);
    void SaveToStream(CStream &s) const;
};

} // namespace qx
