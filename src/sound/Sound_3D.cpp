// 3D sounds: the settings of a sample's 3D path, applied at once to its playing voices.
#include "sound/Sound_3D.h"

#include "sound/Sound_Main.h"

#include <algorithm>
#include <cmath>

namespace qx {

namespace {

// Guards the 3D settings of a sample against script numbers that a float can't hold, then applies
// them to the voices. Each setter hands its change to Change3D(), which finds the sample, edits
// its placement and refreshes its voices under one hold of the sound lock. NaN and infinities
// become the caller's fallback, and finite values are clamped to ±1e30, within float range.
// Samples that are missing or not 3D are left alone without an error.
float Finite(double v, float fallback) {
    return std::isfinite(v) ? float(std::clamp(v, -1e30, 1e30)) : fallback;
}

// Runs the change on a 3D sample only; other kinds have no 3D path.
template <typename F> void Change3D(int32_t sample, F change) {
    std::lock_guard lock(SoundLock());
    RSoundSample *s = GetSample(sample);
    if (!s || s->kind != Sound3D) return;
    change(s->placement);
    RefreshSampleVoices(sample);
}

} // namespace

void SetSample3DPosition(int32_t sample, double x, double y, double z) {
    Change3D(sample, [&](Audio3D &p) {
        p.position[0] = Finite(x, 0);
        p.position[1] = Finite(y, 0);
        p.position[2] = Finite(z, 0);
    });
}

void SetSample3DVelocity(int32_t sample, double x, double y, double z) {
    Change3D(sample, [&](Audio3D &p) {
        p.velocity[0] = Finite(x, 0);
        p.velocity[1] = Finite(y, 0);
        p.velocity[2] = Finite(z, 0);
    });
}

void SetSample3DDistance(int32_t sample, double min_distance, double max_distance) {
    Change3D(sample, [&](Audio3D &p) {
        // A minimum that isn't finite becomes 1, a maximum 1e9; negative values become 0, so -5
        // gives 0.
        p.min_distance = std::max(0.0f, Finite(min_distance, 1));
        p.max_distance = std::max(0.0f, Finite(max_distance, 1e9f));
    });
}

void SetSample3DCone(int32_t sample, double x, double y, double z, int32_t inside, int32_t outside,
                     int32_t outside_mb) {
    Change3D(sample, [&](Audio3D &p) {
        p.cone_direction[0] = Finite(x, 0);
        p.cone_direction[1] = Finite(y, 0);
        // The fallback is 1 here and 0 for the other axes, so a direction with no finite part
        // still points along z instead of having no length.
        p.cone_direction[2] = Finite(z, 1);
        p.inside_angle = float(std::clamp(inside, 0, 360));
        p.outside_angle = float(std::clamp(outside, 0, 360));
        // The level is limited to between -100 dB and 0 dB before the conversion, so the cone can
        // only attenuate.
        p.outside_gain = MillibelsToGain(std::clamp(outside_mb, -10000, 0));
    });
}

} // namespace qx
