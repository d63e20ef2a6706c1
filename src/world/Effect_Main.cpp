// The effect recipes: which particle types an effect uses, their settings for each size, and how
// many particles are made where.
#include "world/Effect_Main.h"

#include "code/Code_Random.h"
#include "code/Code_Value.h"
#include "graphics/Particle_Main.h"
#include "world/Room_Main.h"
#include "world/Run_Main.h"

#include <array>
#include <vector>

namespace qx {

// Turns a request for an effect into particles. CreateEffect makes both particle systems and the
// effect types exist, reduces the size to an index of 0 to 2, takes the time factor f and hands
// over to one recipe function. That function first writes its settings into the shared type, then
// emits particles of it, so a type holds the settings of the latest effect that used it. The
// recipes dereference types without a check and therefore depend on MakeTypes having run. Speeds
// and growth per step are multiplied by f while lives are divided by it.
int32_t EffectSystemBelow = -1;
int32_t EffectSystemAbove = -1;

namespace {

enum ParticleShape : int32_t {
    pt_shape_line = 3,
    pt_shape_star = 4,
    pt_shape_ring = 6,
    pt_shape_flare = 8,
    pt_shape_spark = 9,
    pt_shape_explosion = 10,
    pt_shape_snow = 13,
};

constexpr int32_t Black = 0;

// The effect particle types: one per size (index 0 small, 1 medium, 2 large) or one for all sizes.
struct EffectTypes {
    // Without an initialiser these ids start at 0, from the static storage of the object below,
    // and not at -1 like the single ones. An unset id can therefore not be told from its value,
    // which is what EffectTypesMade is for.
    std::array<int32_t, 3> explosion_a, explosion_b, ring, ellipse, smoke, smokeup, star, spark, flare, cloud;
    int32_t firework = -1, rain = -1, snow = -1;
};
EffectTypes types;
bool EffectTypesMade = false;

// Gives the address of each id, ten sets of three and three single ones, 33 in all, so that
// MakeTypes can check and fill them in one loop. The pointers lead into the static object and stay
// valid.
std::vector<int32_t *> TypeSlots() {
    std::vector<int32_t *> slots;
    for (auto *set : {&types.explosion_a, &types.explosion_b, &types.ring, &types.ellipse, &types.smoke,
                      &types.smokeup, &types.star, &types.spark, &types.flare, &types.cloud})
        for (int32_t &t : *set)
            slots.push_back(&t);
    for (int32_t *t : {&types.firework, &types.rain, &types.snow})
        slots.push_back(t);
    return slots;
}

// The types are made once; they are made again only if the tables were emptied under them (a new
// program run in the same process).
void MakeTypes() {
    // Starting from the flag keeps the initial zeros from passing as made types on the first call.
    // It is all or nothing: one missing id has the whole set made again.
    bool all_there = EffectTypesMade;
    for (int32_t *t : TypeSlots())
        all_there = all_there && GetParticleType(*t);
    if (all_there) return;
    for (int32_t *t : TypeSlots())
        *t = ParticleTypeCreate();
    EffectTypesMade = true;
}

// The id is taken by reference so that a newly made system is stored in the caller's global. Depth
// is set only on creation, so a depth changed later survives further effects.
int32_t EnsureSystem(int32_t &system, double depth) {
    if (!GetParticleSystem(system)) {
        system = ParticleSystemCreate();
        GetParticleSystem(system)->depth = depth;
    }
    return system;
}

// A life of L/f steps, rounded ties to even.
int32_t Life(double steps, double f) {
    // As f is at most 1, dividing can only lengthen a life: 15 steps become 30 at f = 0.5, and 10
    // steps at f = 0.6 give 16.67, rounded to 17.
    return int32_t(RoundToInt64(steps / f));
}

// The settings a recipe names; everything else keeps the value of a new type.
struct Recipe {
    // A reference, so each chained call changes the type itself at once and there is no closing
    // step. Setters that take fewer values than they write reset the others, such as the
    // increments, to 0.
    ParticleType &t;
    Recipe &Shape(int32_t s) {
        t.shape = s;
        t.sprite = -1;
        return *this;
    }
    Recipe &Size(double min, double max, double incr = 0, double wiggle = 0) {
        t.size_min = min, t.size_max = max, t.size_incr = incr, t.size_wiggle = wiggle;
        return *this;
    }
    Recipe &Speed(double min, double max, double incr = 0) {
        t.speed_min = min, t.speed_max = max, t.speed_incr = incr, t.speed_wiggle = 0;
        return *this;
    }
    Recipe &Direction(double min, double max, double wiggle = 0) {
        t.dir_min = min, t.dir_max = max, t.dir_incr = 0, t.dir_wiggle = wiggle;
        return *this;
    }
    Recipe &Orientation(double min, double max, bool relative = false) {
        t.ang_min = min, t.ang_max = max, t.ang_incr = 0, t.ang_wiggle = 0, t.ang_relative = relative;
        return *this;
    }
    Recipe &Alpha(double a) {
        t.alpha1 = t.alpha2 = t.alpha3 = a;
        return *this;
    }
    Recipe &Alpha(double a1, double a2) {
        // The middle value is the mean, which makes the fade even: 1 and 0.4 give 1, 0.7, 0.4.
        t.alpha1 = a1, t.alpha2 = (a1 + a2) / 2, t.alpha3 = a2;
        return *this;
    }
    Recipe &Alpha(double a1, double a2, double a3) {
        t.alpha1 = a1, t.alpha2 = a2, t.alpha3 = a3;
        return *this;
    }
    Recipe &Life(int32_t min, int32_t max) {
        t.life_min = min, t.life_max = max;
        return *this;
    }
    Recipe &Scale(double x, double y) {
        t.xscale = x, t.yscale = y;
        return *this;
    }
    Recipe &Gravity(double amount, double dir) {
        t.grav_amount = amount, t.grav_dir = dir;
        return *this;
    }
};

// The id must belong to an existing type, because the result of the lookup is dereferenced
// unchecked.
Recipe Type(int32_t id) {
    return Recipe{*GetParticleType(id)};
}

// Particles as part_particles_create_color makes them: the colour given replaces the type's.
void Emit(RParticleSystem &s, double x, double y, int32_t type, int64_t n, int32_t color) {
    // The count before the call marks where the new particles begin, so older ones in the same
    // system keep their colours. This relies on new particles being appended.
    const size_t first = s.particles.size();
    CreateParticles(s, x, y, type, n);
    for (size_t i = first; i < s.particles.size(); ++i)
        s.particles[i].color = color;
}

// Combines two types: a burst of 20 particles flying out in all directions in the given colour,
// and a single black one that is given no speed and grows faster. Growth is scaled by f and life
// by 1/f, so the final size hardly depends on the room speed: a small black one gains 0.1 over 15
// steps or 0.05 over 30, which is 1.5 either way.
void Explosion(RParticleSystem &s, int size, double f, double x, double y, int32_t color) {
    struct Row {
        double a_size, a_incr, a_speed, a_speed_incr, a_life_min, a_life_max, b_size, b_incr, b_life;
    };
    static constexpr Row rows[3] = {{0.1, 0.05, 2, -0.1, 10, 15, 0.1, 0.1, 15},
                                    {0.3, 0.1, 4, -0.18, 12, 17, 0.3, 0.2, 17},
                                    {0.4, 0.2, 7, -0.2, 15, 20, 0.4, 0.4, 20}};
    const Row &r = rows[size];
    const int32_t a = types.explosion_a[size_t(size)], b = types.explosion_b[size_t(size)];
    Type(a)
        .Shape(pt_shape_explosion)
        .Orientation(0, 360)
        .Size(r.a_size, r.a_size, r.a_incr * f)
        .Speed(r.a_speed * f, r.a_speed * f, r.a_speed_incr * f)
        .Direction(0, 360)
        .Alpha(0.6, 0)
        .Life(Life(r.a_life_min, f), Life(r.a_life_max, f));
    Type(b)
        .Shape(pt_shape_explosion)
        .Orientation(0, 360)
        .Size(r.b_size, r.b_size, r.b_incr * f)
        .Alpha(0.8, 0)
        .Life(Life(r.b_life, f), Life(r.b_life, f));
    Emit(s, x, y, a, 20, color);
    Emit(s, x, y, b, 1, Black);
}

// Both start at size 0 and grow until they fade out; a medium ring gains 0.25 a step for 13 to 15
// steps.
void RingOrEllipse(RParticleSystem &s, bool ellipse, int size, double f, double x, double y, int32_t color) {
    static constexpr double ring_incr[3] = {0.15, 0.25, 0.4}, ellipse_incr[3] = {0.2, 0.35, 0.6};
    static constexpr double life_min[3] = {10, 13, 18}, life_max[3] = {12, 15, 20};
    const int32_t t = (ellipse ? types.ellipse : types.ring)[size_t(size)];
    Recipe r = Type(t);
    r.Shape(pt_shape_ring)
        .Size(0, 0, (ellipse ? ellipse_incr : ring_incr)[size] * f)
        .Alpha(1, 0)
        .Life(Life(life_min[size], f), Life(life_max[size], f));
    // Ellipses have types of their own, so the flattening never reaches a ring.
    if (ellipse) r.Scale(1, 0.5);
    Emit(s, x, y, t, 1, color);
}

// All three sizes share one type, so each call must set speed, gravity and life anew. Direction
// 270 pulls down, opposite to the 90 of rising smoke.
void Firework(RParticleSystem &s, int size, double f, double x, double y, int32_t color) {
    static constexpr double max_speed[3] = {3, 6, 8}, gravity[3] = {0.1, 0.15, 0.17};
    static constexpr double life_min[3] = {15, 20, 30}, life_max[3] = {25, 30, 40};
    static constexpr int64_t count[3] = {75, 150, 250};
    Type(types.firework)
        .Shape(pt_shape_flare)
        .Size(0.1, 0.2)
        .Speed(0.5 * f, max_speed[size] * f)
        .Direction(0, 360)
        .Alpha(1, 0.4)
        .Gravity(gravity[size] * f, 270)
        .Life(Life(life_min[size], f), Life(life_max[size], f));
    Emit(s, x, y, types.firework, count[size], color);
}

void Smoke(RParticleSystem &s, bool up, int size, double f, double x, double y, int32_t color) {
    static constexpr double size_min[3] = {0.2, 0.4, 0.4}, size_max[3] = {0.4, 0.7, 1.0};
    static constexpr double life[3] = {25, 30, 50}, rise_min[3] = {3, 5, 6}, rise_max[3] = {4, 6, 7};
    static constexpr int count[3] = {6, 11, 16};
    static constexpr int32_t half[3] = {5, 15, 30};
    const int32_t t = (up ? types.smokeup : types.smoke)[size_t(size)];
    Recipe r = Type(t);
    r.Shape(pt_shape_explosion)
        .Size(size_min[size], size_max[size], -0.01 * f)
        .Alpha(0.4, 0)
        .Life(Life(life[size], f), Life(life[size], f));
    if (up) r.Speed(rise_min[size] * f, rise_max[size] * f).Direction(90, 90);
    const int32_t h = half[size];
    // Puffs are emitted singly because each needs its own place. The random offset is shifted by
    // -h to centre the cloud on (x, y); for a small one, h is 5.
    for (int k = 0; k < count[size]; ++k) {
        // The horizontal draw comes before the vertical one; swapping them would change the
        // picture a given random sequence produces.
        const double i = RandomInteger(uint32_t(2 * h)), j = RandomInteger(uint32_t(2 * h));
        Emit(s, x - h + i, y - h + j, t, 1, color);
    }
}

// Shrink rate and life are matched so that the particle reaches size 0 as it dies: 0.4 - 20 *
// 0.02, 0.75 - 25 * 0.03 and 1.2 - 30 * 0.04 are all 0.
void StarSparkFlare(RParticleSystem &s, int32_t kind, int size, double f, double x, double y, int32_t color) {
    static constexpr double sizes[3] = {0.4, 0.75, 1.2}, incr[3] = {-0.02, -0.03, -0.04},
                            life[3] = {20, 25, 30};
    const std::array<int32_t, 3> &set = kind == ef_star    ? types.star
                                        : kind == ef_spark ? types.spark
                                                           : types.flare;
    const int32_t shape = kind == ef_star    ? pt_shape_star
                          : kind == ef_spark ? pt_shape_spark
                                             : pt_shape_flare;
    const int32_t t = set[size_t(size)];
    // The small star's maximum lies below its minimum; the particle rules then give it the minimum.
    const double max = kind == ef_star && size == EffectSmall ? 0.3 : sizes[size];
    Type(t)
        .Shape(shape)
        .Orientation(0, 360)
        .Size(sizes[size], max, incr[size] * f)
        .Life(Life(life[size], f), Life(life[size], f));
    Emit(s, x, y, t, 1, color);
}

// The three alphas make the cloud fade in to 0.3 and out again, so it neither pops up nor vanishes
// abruptly.
void Cloud(RParticleSystem &s, int size, double f, double x, double y, int32_t color) {
    static constexpr double sizes[3] = {2, 4, 8};
    const int32_t t = types.cloud[size_t(size)];
    Type(t)
        .Shape(pt_shape_explosion)
        .Size(sizes[size], sizes[size])
        .Scale(1, 0.5)
        .Alpha(0, 0.3, 0)
        .Life(Life(100, f), Life(100, f));
    Emit(s, x, y, t, 1, color);
}

// Rain and snow fall from just above the room wherever the effect was asked for.
void Weather(RParticleSystem &s, bool snow, int size, double f, int32_t color) {
    const CRoom &room = CurrentRoomSettings();
    const int32_t t = snow ? types.snow : types.rain;
    // Size changes only the number of particles, so one type serves all sizes. Snow lives half the
    // room height in steps: in a room 480 high that is 240 steps, and even at speed 2.5 and 30
    // degrees off vertical it falls about 520, wiggle aside. Rain has a fixed life, 150 steps at
    // speed 7.
    if (snow)
        Type(t)
            .Shape(pt_shape_snow)
            .Size(0.1, 0.25)
            .Alpha(0.6)
            .Orientation(0, 360)
            .Speed(2.5 * f, 3 * f)
            .Direction(240, 300, 20)
            .Life(Life(room.height * 0.5, f), Life(room.height * 0.5, f));
    else
        Type(t)
            .Shape(pt_shape_line)
            .Size(0.2, 0.3)
            .Orientation(0, 0, true)
            .Speed(7 * f, 7 * f)
            .Direction(260, 260)
            .Alpha(0.4)
            .Life(Life(150, f), Life(150, f));
    static constexpr int rain_count[3] = {2, 5, 9}, snow_count[3] = {1, 3, 7};
    const int n = (snow ? snow_count : rain_count)[size];
    for (int k = 0; k < n; ++k) {
        const double r = RandomReal();
        const double top = RandomInteger(20);
        // The start range is 1.2 room widths. In a room 800 wide, rain starts between 0 and 960,
        // the surplus lying on the right because direction 260 drifts left; snow drifts both ways
        // and starts between -60 and 900. The -30 puts the start above the top edge.
        Emit(s, r * 1.2 * room.width - (snow ? 60 : 0), top - 30, t, 1, color);
    }
}

} // namespace

// Uses the room speed while the measured rate keeps up with it, otherwise the measured rate: speed
// 60 at 60 fps gives 30 / 60 = 0.5, but at 40 fps the ratio is 1.5 and the result 30 / 40 = 0.75.
// The early return also keeps a zero fps out of the division.
double EffectTimeFactor() {
    const double speed = CurrentRoomSettings().speed, fps = Fps;
    if (speed <= 30 || fps <= 30) return 1;
    return speed / fps < 1.2 ? 30 / speed : 30 / fps;
}

void CreateEffect(bool below, int32_t kind, double x, double y, int32_t size, int32_t color) {
    EnsureSystem(EffectSystemBelow, EffectDepthBelow);
    EnsureSystem(EffectSystemAbove, EffectDepthAbove);
    // Runs before the kind is checked, so even an unknown kind leaves the systems and types in
    // place.
    MakeTypes();
    if (kind < 0 || kind >= EffectKindCount) return;
    const double f = EffectTimeFactor();
    // Any other size becomes medium, which keeps the index within the three-entry tables of the
    // recipes.
    const int s = size == EffectSmall ? EffectSmall : size == EffectLarge ? EffectLarge : EffectMedium;
    RParticleSystem &system = *GetParticleSystem(below ? EffectSystemBelow : EffectSystemAbove);
    switch (kind) {
    case ef_explosion:
        return Explosion(system, s, f, x, y, color);
    case ef_ring:
    case ef_ellipse:
        return RingOrEllipse(system, kind == ef_ellipse, s, f, x, y, color);
    case ef_firework:
        return Firework(system, s, f, x, y, color);
    case ef_smoke:
    case ef_smokeup:
        return Smoke(system, kind == ef_smokeup, s, f, x, y, color);
    case ef_star:
    case ef_spark:
    case ef_flare:
        return StarSparkFlare(system, kind, s, f, x, y, color);
    case ef_cloud:
        return Cloud(system, s, f, x, y, color);
    // Only rain and snow get here, since the range check above has dropped everything without a
    // case. They take no position.
    default:
        return Weather(system, kind == ef_snow, s, f, color);
    }
}

void ClearEffects() {
    // Before the first effect the ids are -1 and the lookup result is tested, so clearing then
    // does nothing.
    for (int32_t id : {EffectSystemBelow, EffectSystemAbove})
        if (RParticleSystem *s = GetParticleSystem(id)) s->particles.clear();
}

namespace {
// The constant exists for its initialiser, which registers the hook during static initialisation
// without anyone having to call this module.
const bool installed = [] {
    Hooks().clear_effects = ClearEffects;
    return true;
}();
} // namespace

} // namespace qx
