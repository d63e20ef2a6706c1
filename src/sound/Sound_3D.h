// 3D sounds: position, velocity, distances and cone of a sample's 3D path.
#pragma once
#include <cstdint>

namespace qx {

void SetSample3DPosition(int32_t sample, double x, double y, double z);
void SetSample3DVelocity(int32_t sample, double x, double y, double z);
// Minimum distance max(min, 0); maximum distance as given.
void SetSample3DDistance(int32_t sample, double min_distance, double max_distance);
// Cone direction, inside and outside angles in degrees, and the outside level in hundredths of
// a decibel (volume × 10000 − 10000).
void SetSample3DCone(int32_t sample, double x, double y, double z, int32_t inside, int32_t outside,
                     int32_t outside_mb);

} // namespace qx
