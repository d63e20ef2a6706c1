// The particle tables, making particles, the update of a system and its drawing.
#include "graphics/Particle_Main.h"

#include "code/Code_Random.h"
#include "code/Code_Value.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Sprite_Class.h"
#include "runner/Runner_Data.h"

#include <algorithm>
#include <cmath>

namespace qx {

namespace {

constexpr double DegToRad = M_PI / 180.0;

// Room for n more particles: the list grows 100 records at a time.
void MakeRoom(std::vector<Particle> &list, size_t n) {
    // Measured against the capacity, not the size: a need of 250 with a capacity of 120 is 130
    // short, which rounds up to 200 and gives 320. Growing moves the records, so references into
    // the list do not survive this call.
    const size_t need = list.size() + n;
    if (need <= list.capacity()) return;
    const size_t grow = (need - list.capacity() + 99) / 100 * 100;
    list.reserve(list.capacity() + grow);
}

void RemoveDead(std::vector<Particle> &list) {
    // Survivors keep their order, which DrawSystem relies on to draw by age.
    list.erase(std::remove_if(list.begin(), list.end(), [](const Particle &p) { return !p.alive; }),
               list.end());
}

// The wobble wave: 0 .. 4 maps to -1 .. 1 .. -1.
double Wave(double t) {
    // A triangle wave: 0, 1, 2, 3 and 4 give -1, 0, 1, 0 and -1.
    return (t > 2 ? 4 - t : t) - 1;
}

int32_t ColourOf(double c) {
    return RoundToInt32(c);
}

// Whether (x, y) lies in the region of a destroyer or changer: shape 1 the inscribed ellipse, 2 the
// inscribed diamond, anything else the closed rectangle.
bool InRegion(double xmin, double xmax, double ymin, double ymax, int32_t shape, double x, double y) {
    if (!(xmin <= x && x <= xmax && ymin <= y && y <= ymax)) return false;
    if (shape != 1 && shape != 2) return true;
    // Scales the position to -1 .. 1 on each axis: 75 in a region from 0 to 100 gives 0.5. The
    // callers skip regions without width or height, so the divisors are not zero.
    const double u = (x - (xmin + xmax) / 2) * 2 / (xmax - xmin);
    const double w = (y - (ymin + ymax) / 2) * 2 / (ymax - ymin);
    return shape == 1 ? u * u + w * w <= 1 : std::fabs(u) + std::fabs(w) <= 1;
}

// Particles may outlive their type. A freed slot still answers with its reset settings, and an
// index outside the table gets the defaults, so callers need no null test.
const ParticleType &TypeOf(int32_t t) {
    static const ParticleType defaults;
    const auto &types = ParticleTypes();
    return t >= 0 && size_t(t) < types.size() ? types[size_t(t)] : defaults;
}

// How many particles a step, death or burst number makes; a negative number makes one when an
// integer draw below its magnitude gives 0.
int64_t CountFor(int64_t n) {
    if (n >= 0) return n;
    // Adding 1 before negating keeps the lowest int64_t value from overflowing. For n = -4 the
    // magnitude is 4, so one particle appears in about one call of four.
    const uint64_t magnitude = uint64_t(-(n + 1)) + 1;
    const uint32_t below = uint32_t(std::min<uint64_t>(magnitude, UINT32_MAX));
    return RandomInteger(below) == 0 ? 1 : 0;
}

// The fraction of the lifetime lived, for the colour and alpha over the lifetime; a particle with
// no lifetime counts as at its end.
double LifeFraction(const Particle &p) {
    return p.lifetime == 0 ? 1.0 : double(p.age) / p.lifetime;
}

} // namespace

void ParticleType::Reset() {
    // These three colour slots survive a reset, so a type later made in the same slot starts with
    // them.
    const double c3 = color[3], c4 = color[4], c5 = color[5];
    const bool in_use = used;
    *this = ParticleType();
    used = in_use;
    color[3] = c3, color[4] = c4, color[5] = c5;
}

void RParticleSystem::Clear() {
    // The slot stays in use, so the system's index remains valid while its particles, emitters and
    // settings go.
    const bool in_use = used;
    *this = RParticleSystem();
    used = in_use;
}

std::vector<ParticleType> &ParticleTypes() {
    // Creating a type may grow the table, which invalidates pointers from GetParticleType; keep
    // indices rather than pointers across a creation.
    static std::vector<ParticleType> table;
    return table;
}

std::vector<RParticleSystem> &ParticleSystems() {
    static std::vector<RParticleSystem> table;
    return table;
}

void ResetParticleTables() {
    ParticleTypes().clear();
    ParticleSystems().clear();
}

ParticleType *GetParticleType(int64_t index) {
    auto &t = ParticleTypes();
    // The comparison is made in 64 bits, before narrowing, so a huge index cannot wrap round to a
    // valid slot.
    if (index < 0 || uint64_t(index) >= t.size() || !t[size_t(index)].used) return nullptr;
    return &t[size_t(index)];
}

RParticleSystem *GetParticleSystem(int64_t index) {
    auto &t = ParticleSystems();
    if (index < 0 || uint64_t(index) >= t.size() || !t[size_t(index)].used) return nullptr;
    return &t[size_t(index)];
}

int32_t ParticleTypeCreate() {
    auto &t = ParticleTypes();
    size_t i = 0;
    // The lowest free slot is reused: with 0 and 2 in use, the new type becomes 1.
    while (i < t.size() && t[i].used)
        ++i;
    if (i == t.size()) t.emplace_back();
    // A freed slot was reset when it was freed: a type made there takes over its settings.
    t[i].used = true;
    return int32_t(i);
}

void ParticleTypeDestroy(int64_t index) {
    if (ParticleType *t = GetParticleType(index)) {
        t->Reset();
        t->used = false;
    }
}

int32_t ParticleSystemCreate() {
    // DrawSystem falls back on the shape sprites for types without a sprite of their own.
    BuildShapeSprites();
    auto &t = ParticleSystems();
    size_t i = 0;
    while (i < t.size() && t[i].used)
        ++i;
    if (i == t.size()) t.emplace_back();
    // Unlike a type, a system starts from the defaults whatever its slot held before.
    t[i] = RParticleSystem();
    t[i].used = true;
    return int32_t(i);
}

void ParticleSystemDestroy(int64_t index) {
    if (RParticleSystem *s = GetParticleSystem(index)) {
        s->Clear();
        // The slot itself stays in the table so that the other indices do not shift; only the
        // memory of its list is offered back.
        s->particles.shrink_to_fit();
        s->used = false;
    }
}

double RandomInRange(int32_t distribution, double min, double max) {
    // An empty or reversed range gives min without drawing a random number, so it leaves the
    // random sequence where it was.
    if (!(max > min)) return min;
    if (distribution != 1) return min + (max - min) * RandomReal();
    double d;
    // Rejection sampling of a bell curve cut off at 3 deviations: a candidate d is kept with
    // probability exp(-d * d / 2), otherwise both numbers are drawn again.
    while (true) {
        d = (RandomReal() - 0.5) * 6;
        const double r2 = RandomReal();
        if (r2 < std::exp(-d * d / 2)) break;
    }
    // Maps -3 .. 3 onto min .. max: with 10 and 22, d = 1 gives 10 + 12 * 4 / 6 = 18.
    return min + (max - min) * (d + 3) / 6;
}

bool MakeParticle(int32_t t, double x, double y, Particle &p) {
    const ParticleType *type = GetParticleType(t);
    // The caller's record is left untouched when the type is not in use.
    if (!type) return false;
    const ParticleType &T = *type;
    p = Particle();
    p.alive = true;
    p.type = t;
    p.x = p.xprevious = x;
    p.y = p.yprevious = y;
    // The order of the random draws from here on is part of the result: swapping two of them
    // changes the particles a given seed produces.
    p.speed = RandomInRange(0, T.speed_min, T.speed_max);
    p.direction = RandomInRange(0, T.dir_min, T.dir_max);
    p.angle = RandomInRange(0, T.ang_min, T.ang_max);
    p.lifetime = RoundToInt32(RandomInRange(0, T.life_min, T.life_max));
    p.age = 0;
    switch (T.color_kind) {
    case 3:
    case 4: {
        // The six slots are read as three min and max pairs, one for each component. Kind 3 packs
        // them from the lowest byte up, so 255, 128, 0 gives 0x0080FF; kind 4 takes them as hue,
        // saturation and value.
        int64_t c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = RoundToInt64(RandomInRange(0, T.color[2 * k], T.color[2 * k + 1]));
        if (T.color_kind == 3)
            p.color = int32_t((c[0] & 0xFF) | (c[1] & 0xFF) << 8 | (c[2] & 0xFF) << 16);
        else
            p.color = MakeColourHsv(c[0], c[1], c[2]);
        break;
    }
    case 5:
        // One draw picks a point on the line between the two colours, so the components do not
        // vary independently.
        p.color = MergeColour(ColourOf(T.color[0]), ColourOf(T.color[1]), RandomReal());
        break;
    default:
        // Kinds 1 and 2 start here as well; UpdateSystem then moves their colour along with age.
        p.color = ColourOf(T.color[0]);
        break;
    }
    p.alpha = T.alpha1;
    p.size = RandomInRange(0, T.size_min, T.size_max);
    // DrawSystem reduces this modulo the frame count, so the sprite need not be known yet.
    p.frame_offset = T.random_frame ? int32_t(RandomInteger(10000)) : 0;
    // Shifts the phase of the wobbles, so that particles made together do not move in step.
    p.seed = int32_t(RandomInteger(100000));
    return true;
}

void CreateParticles(RParticleSystem &s, double x, double y, int32_t t, int64_t n) {
    // Cuts the number to the room left under the limit. A negative n uses up a random draw here
    // even if the type then turns out not to be in use.
    n = std::min(CountFor(n), MaxParticlesPerSystem - int64_t(s.particles.size()));
    if (n <= 0 || !GetParticleType(t)) return;
    MakeRoom(s.particles, size_t(n));
    Particle p;
    for (int64_t i = 0; i < n; ++i) {
        if (!MakeParticle(t, x, y, p)) return;
        s.particles.push_back(p);
    }
}

void EmitterBurst(RParticleSystem &s, int64_t emitter, int32_t t, int64_t n) {
    if (emitter < 0 || uint64_t(emitter) >= s.emitters.size() || !s.emitters[size_t(emitter)].used) return;
    const Emitter e = s.emitters[size_t(emitter)];
    n = std::min(CountFor(n), MaxParticlesPerSystem - int64_t(s.particles.size()));
    if (n <= 0) return;
    MakeRoom(s.particles, size_t(n));
    Particle p;
    for (int64_t i = 0; i < n; ++i) {
        double b, c;
        // Draws points in the unit square until one falls inside the shape: the circle of radius
        // 0.5 about the centre for shape 1, the diamond for shape 2. Other shapes accept the first
        // point.
        while (true) {
            b = RandomInRange(e.distribution, 0, 1);
            c = RandomInRange(e.distribution, 0, 1);
            if (e.shape == 1 && (b - 0.5) * (b - 0.5) + (c - 0.5) * (c - 0.5) > 0.25) continue;
            if (e.shape == 2 && std::fabs(b - 0.5) + std::fabs(c - 0.5) > 0.5) continue;
            break;
        }
        const double x = e.xmin + b * (e.xmax - e.xmin);
        // Shape 3 uses b on both axes, which puts the point on the line from (xmin, ymin) to
        // (xmax, ymax).
        const double y = e.ymin + (e.shape == 3 ? b : c) * (e.ymax - e.ymin);
        if (MakeParticle(t, x, y, p)) s.particles.push_back(p);
    }
}

void UpdateSystem(RParticleSystem &s) {
    auto &list = s.particles;
    // Ageing, with the particles made at death and at each step appended (and not aged now).
    const size_t present = list.size();
    // Runs by index up to the old size, because CreateParticles may append and move the storage.
    // The reference p is dead after such a call, so the position is copied and alive is cleared
    // beforehand.
    for (size_t i = 0; i < present; ++i) {
        Particle &p = list[i];
        p.age += p.age < INT32_MAX ? 1 : 0;
        const ParticleType &T = TypeOf(p.type);
        const double x = p.x, y = p.y;
        // With a lifetime of 3 a particle survives ages 1 and 2 and dies on reaching 3; with 0 it
        // dies at its first update.
        if (p.age >= p.lifetime) {
            p.alive = false;
            CreateParticles(s, x, y, T.death_type, T.death_number); // may move the list
        } else {
            CreateParticles(s, x, y, T.step_type, T.step_number);
        }
    }
    // The dead go before the motion, but particles just made at a death or step stay and already
    // move in this update, at age 0.
    RemoveDead(list);

    // Motion.
    const bool attractors = !s.attractors.empty();
    for (Particle &p : list) {
        const ParticleType &T = TypeOf(p.type);
        p.xprevious = p.x;
        p.yprevious = p.y;
        p.speed += T.speed_incr;
        if (p.speed < 0) p.speed = 0;
        p.direction += T.dir_incr;
        p.angle += T.ang_incr;
        double dx = 0, dy = 0;
        // Speed and direction are turned into a vector only when a force acts. Room y grows
        // downwards while angles run counter-clockwise, hence the minus signs on vy.
        if (T.grav_amount != 0 || attractors) {
            double vx = p.speed * std::cos(p.direction * DegToRad),
                   vy = -p.speed * std::sin(p.direction * DegToRad);
            if (T.grav_amount != 0) {
                vx += T.grav_amount * std::cos(T.grav_dir * DegToRad);
                vy -= T.grav_amount * std::sin(T.grav_dir * DegToRad);
            }
            for (const Attractor &a : s.attractors) {
                if (!a.used) continue;
                const double ex = a.x - p.x, ey = a.y - p.y;
                const double e = std::sqrt(ex * ex + ey * ey);
                // Besides particles out of reach, this skips one exactly at the attractor's
                // centre, where e would be a zero divisor.
                if (e > a.dist || e == 0 || a.force == 0 || a.dist == 0) continue;
                double fx = ex * a.force / e, fy = ey * a.force / e;
                // The pull fades with distance: for dist 100, e 25 and force 4, kind 1 gives k =
                // 0.75 and a pull of 3, kind 2 squares k to 0.5625 and gives 2.25. Other kinds
                // pull with full force.
                if (a.kind == 1 || a.kind == 2) {
                    double k = (a.dist - e) / a.dist;
                    if (a.kind == 2) k *= k;
                    fx *= k, fy *= k;
                }
                // An additive pull enters the velocity and so lasts into later updates; otherwise
                // it only displaces the particle in this one.
                if (a.additive)
                    vx += fx, vy += fy;
                else
                    dx += fx, dy += fy;
            }
            if (vx == 0) {
                p.direction = vy > 0 ? 270 : vy < 0 ? 90 : 0;
            } else {
                const double a = std::atan2(vy, vx) / DegToRad;
                // Back to a counter-clockwise angle from 0 up to 360: vx = 1, vy = 1 points down
                // and right, atan2 gives 45 and the direction becomes 315.
                double d = a > 0 ? 360 - a : -a;
                d -= 360 * std::floor(d / 360);
                p.direction = d;
            }
            p.speed = std::sqrt(vx * vx + vy * vy);
        }
        // Widened to 64 bits so that adding multiples of the seed cannot overflow. The speed
        // wobble repeats every 20 updates and the direction wobble every 24; neither is stored in
        // the particle's speed or direction.
        const int64_t age = p.age, seed = p.seed;
        const double wp = double((age + 4 * seed) % 20), wq = double((age + 3 * seed) % 24);
        const double m = p.speed + T.speed_wiggle * Wave(wp / 5);
        const double md = (p.direction + T.dir_wiggle * Wave(wq / 6)) * DegToRad;
        p.x = p.x + m * std::cos(md) + dx;
        p.y = p.y - m * std::sin(md) + dy;
    }

    // Deflectors.
    for (const Deflector &d : s.deflectors) {
        if (!d.used || !(d.xmin < d.xmax) || !(d.ymin < d.ymax)) continue;
        for (Particle &p : list) {
            if (!(d.xmin <= p.x && p.x <= d.xmax && d.ymin <= p.y && p.y <= d.ymax)) continue;
            // Kind 1 mirrors the horizontal motion about the previous position: direction 30
            // becomes 150, and a step from x = 10 to 14 ends at 6. Other kinds do the same
            // vertically, 30 becoming 330.
            if (d.kind == 1) {
                p.direction = 180 - p.direction;
                if (p.direction < 0) p.direction += 360;
                p.x = 2 * p.xprevious - p.x;
            } else {
                p.direction = 360 - p.direction;
                p.y = 2 * p.yprevious - p.y;
            }
            p.speed -= d.friction;
            if (p.speed < 0) p.speed = 0;
        }
    }

    // Changers. A changer whose new type is not in use leaves the particle as it is.
    for (const Changer &c : s.changers) {
        if (!c.used || !(c.xmin < c.xmax) || !(c.ymin < c.ymax)) continue;
        for (Particle &p : list) {
            // The changers run in slot order, so a particle turned into type2 here can be changed
            // again by a later one.
            if (p.type != c.type1 || !InRegion(c.xmin, c.xmax, c.ymin, c.ymax, c.shape, p.x, p.y)) continue;
            Particle n;
            if (!MakeParticle(c.type2, p.x, p.y, n)) continue;
            // Kind 0 puts a new particle in place of the old one, with age 0 and a new lifetime.
            // Kind 1 takes over only the looks and the rest only the motion; both keep age and
            // lifetime.
            if (c.kind == 0) {
                p = n;
            } else if (c.kind == 1) {
                p.type = n.type, p.color = n.color, p.alpha = n.alpha, p.size = n.size, p.angle = n.angle;
                p.frame_offset = n.frame_offset;
            } else {
                p.type = n.type, p.speed = n.speed, p.direction = n.direction;
            }
        }
    }

    // Destroyers.
    if (!s.destroyers.empty()) {
        for (const Destroyer &d : s.destroyers) {
            if (!d.used || !(d.xmin < d.xmax) || !(d.ymin < d.ymax)) continue;
            // InRegion would treat an unknown shape as a rectangle, so such destroyers are skipped
            // here.
            if (d.shape < 0 || d.shape > 2) continue;
            for (Particle &p : list)
                if (InRegion(d.xmin, d.xmax, d.ymin, d.ymax, d.shape, p.x, p.y)) p.alive = false;
        }
        // Particles removed this way make no death particles, as those come only from the ageing
        // loop.
        RemoveDead(list);
    }

    // Size, colour and alpha over the lifetime.
    for (Particle &p : list) {
        const ParticleType &T = TypeOf(p.type);
        p.size += T.size_incr;
        if (p.size < 0) p.size = 0;
        const double f = LifeFraction(p);
        if (T.color_kind == 1) {
            p.color = MergeColour(ColourOf(T.color[0]), ColourOf(T.color[1]), std::min(f, 1.0));
        } else if (T.color_kind == 2) {
            // Runs from 0 to 2, one unit for each pair of colours: at age 30 of 40, g is 1.5,
            // halfway from the second colour to the third.
            const double g = std::min(2 * f, 2.0);
            p.color = g >= 1 ? MergeColour(ColourOf(T.color[1]), ColourOf(T.color[2]), g - 1)
                             : MergeColour(ColourOf(T.color[0]), ColourOf(T.color[1]), g);
        }
        // Alpha follows the same two halves for every type, through alpha1, alpha2 and alpha3.
        const double g = p.lifetime <= 0 ? 1.0 : 2.0 * p.age / p.lifetime;
        p.alpha = g >= 1 ? (2 - g) * T.alpha2 + (g - 1) * T.alpha3 : (1 - g) * T.alpha1 + g * T.alpha2;
    }

    // Streams: these particles first move at the next update.
    for (size_t i = 0; i < s.emitters.size(); ++i) {
        const Emitter e = s.emitters[i];
        if (e.used && e.stream_number != 0) EmitterBurst(s, int64_t(i), e.stream_type, e.stream_number);
    }
}

void UpdateAllSystems() {
    auto &table = ParticleSystems();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].used && table[i].automatic_update) UpdateSystem(table[i]);
}

void DrawSystem(const RParticleSystem &s) {
    if (!Device()) return;
    CreateShapeTextures();
    // Particles are drawn with interpolation on; the previous setting is put back after the loop.
    const bool interpolation = DeviceInfo().interpolation;
    SetInterpolation(true);
    const size_t n = s.particles.size();
    for (size_t k = 0; k < n; ++k) {
        // The list runs from oldest to newest, and what is drawn last lies on top.
        const Particle &p = s.particles[s.old_to_new ? k : n - 1 - k];
        // Also keeps the division by the lifetime below from meeting a zero.
        if (p.lifetime <= 0) continue;
        const ParticleType &T = TypeOf(p.type);
        const CSprite *sprite = Game().sprites.Get(T.sprite);
        if (!sprite) sprite = ShapeSprite(T.shape);
        if (!sprite || sprite->FrameCount() == 0) continue;
        const int64_t count = sprite->FrameCount();
        int64_t frame = p.frame_offset;
        if (T.animate) {
            // Stretched animation plays once over the lifetime: 8 frames, age 10 of 40 gives frame
            // 2. Otherwise one frame passes with each update.
            if (T.stretch) {
                const double f = std::floor(double(count) * p.age / p.lifetime);
                frame += int64_t(std::clamp(f, -1e15, 1e15));
            } else {
                frame += p.age;
            }
        }
        frame %= count;
        // The remainder of a negative number is negative in C++: -1 with 8 frames becomes 7.
        if (frame < 0) frame += count;
        const int64_t age = p.age, seed = p.seed;
        double angle = p.angle;
        if (T.ang_relative) angle += p.direction;
        // The wobbles of angle and size affect only the drawing. Their different multiples of the
        // seed keep them out of step with each other.
        angle += T.ang_wiggle * Wave(double((age + 2 * seed) % 16) / 4);
        const double size = p.size + T.size_wiggle * Wave(double((age + seed) % 16) / 4);
        if (T.additive) SetBlendFactors(5, 2);
        sprite->DrawExt(int32_t(frame), p.x + s.x, p.y + s.y, T.xscale * size, T.yscale * size, angle,
                        p.color, p.alpha);
        // Put back after each additive particle, so that the next ordinary one is not drawn with
        // its factors.
        if (T.additive) SetBlendFactors(5, 6);
    }
    SetInterpolation(interpolation);
}

double HighestDrawDepth() {
    // Start of a walk from the deepest system downwards, continued with NextDrawDepth. A NaN depth
    // leaves found false, so the next candidate replaces it.
    double best = NoParticleDepth;
    bool found = false;
    for (const RParticleSystem &s : ParticleSystems())
        if (s.used && s.automatic_draw && (!found || s.depth > best))
            best = s.depth, found = !std::isnan(s.depth);
    return found ? best : NoParticleDepth;
}

double NextDrawDepth(double d) {
    // Strictly below d, so equal depths count once: with 10, 5, 5 and -3 the walk gives 10, 5, -3
    // and then NoParticleDepth.
    double best = NoParticleDepth;
    bool found = false;
    for (const RParticleSystem &s : ParticleSystems())
        if (s.used && s.automatic_draw && s.depth < d && (!found || s.depth > best))
            best = s.depth, found = true;
    return best;
}

void DrawSystemsAtDepth(double d) {
    auto &table = ParticleSystems();
    // Systems at one depth are drawn in slot order, a later slot over an earlier one.
    for (size_t i = 0; i < table.size(); ++i) {
        const RParticleSystem &s = table[i];
        // Equal depths count too, so that a system at an infinite depth is drawn.
        if (s.used && s.automatic_draw && (s.depth == d || std::fabs(s.depth - d) < 0.01)) DrawSystem(s);
    }
}

} // namespace qx
