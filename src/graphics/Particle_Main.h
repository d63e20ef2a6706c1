// Particle types and particle systems: the two tables, making particles, emitters, attractors,
// destroyers, deflectors and changers, the update of a system at each step, its drawing, and the
// depth queries the room drawing walks.
#pragma once
#include <cstdint>
#include <vector>

namespace qx {

class CSprite;

struct ParticleType {
    bool used = false;
    int32_t sprite = -1;
    bool animate = true;
    bool stretch = false;
    bool random_frame = false;
    int32_t shape = 0;
    double size_min = 1, size_max = 1, size_incr = 0, size_wiggle = 0;
    double xscale = 1, yscale = 1;
    int32_t life_min = 100, life_max = 100;
    int32_t death_type = 0, death_number = 0;
    int32_t step_type = 0, step_number = 0;
    double speed_min = 0, speed_max = 0, speed_incr = 0, speed_wiggle = 0;
    double dir_min = 0, dir_max = 0, dir_incr = 0, dir_wiggle = 0;
    double grav_amount = 0, grav_dir = 270;
    double ang_min = 0, ang_max = 0, ang_incr = 0, ang_wiggle = 0;
    bool ang_relative = false;
    int32_t color_kind = 0;
    double color[6] = {16777215, 16777215, 16777215, 0, 0, 0};
    double alpha1 = 1, alpha2 = 1, alpha3 = 1;
    bool additive = false;

    // Every field back to its default except the last three colour reals; the slot stays as it is.
    void Reset();
};

struct Particle {
    bool alive = true;
    int32_t type = 0;
    int32_t age = 0;
    int32_t lifetime = 0;
    double x = 0, y = 0;
    double xprevious = 0, yprevious = 0;
    double speed = 0, direction = 0, angle = 0;
    int32_t color = 16777215;
    double alpha = 1;
    double size = 1;
    int32_t frame_offset = 0;
    int32_t seed = 0;
};

struct Emitter {
    bool used = false;
    int32_t stream_number = 0;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int32_t distribution = 0;
    int32_t shape = 0;
    int32_t stream_type = 0;
};
struct Attractor {
    bool used = false;
    double x = 0, y = 0;
    double force = 0;
    double dist = 0;
    int32_t kind = 0;
    bool additive = true;
};
struct Destroyer {
    bool used = false;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int32_t shape = 0;
};
struct Deflector {
    bool used = false;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int32_t kind = 0;
    double friction = 0;
};
struct Changer {
    bool used = false;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int32_t shape = 0;
    int32_t type1 = -1, type2 = -1;
    int32_t kind = 0;
};

struct RParticleSystem {
    bool used = false;
    std::vector<Particle> particles; // no gaps, oldest first
    std::vector<Emitter> emitters;
    std::vector<Attractor> attractors;
    std::vector<Destroyer> destroyers;
    std::vector<Deflector> deflectors;
    std::vector<Changer> changers;
    bool old_to_new = true;
    double depth = 0;
    double x = 0, y = 0;
    bool automatic_update = true;
    bool automatic_draw = true;

    // Removes the particles and the elements and puts the settings back; the slot stays as it is.
    void Clear();
};

std::vector<ParticleType> &ParticleTypes();
std::vector<RParticleSystem> &ParticleSystems();
// Empties both tables (a fresh program; the tests start from here).
void ResetParticleTables();

// The type or system in use at that index, else nullptr.
ParticleType *GetParticleType(int64_t index);
RParticleSystem *GetParticleSystem(int64_t index);

int32_t ParticleTypeCreate();
void ParticleTypeDestroy(int64_t index);
int32_t ParticleSystemCreate();
void ParticleSystemDestroy(int64_t index);

// A value from min to max (distribution 1 gaussian, any other linear); min itself, with no draw,
// when max is not above min.
double RandomInRange(int32_t distribution, double min, double max);
// A new particle of type t at (x, y), drawing its random settings; false (and no draws) when t is
// not a type in use.
bool MakeParticle(int32_t t, double x, double y, Particle &out);
// A system holds at most this many particles: a game asking for more (a count computed wrongly, say
// 1e12) gets a full system instead of a player that runs out of memory or hangs.
constexpr int64_t MaxParticlesPerSystem = 1000000;
// Appends particles of type t at (x, y): n of them when n > 0; one when n < 0 and an integer draw
// below -n gives 0; none otherwise or when the type is not in use.
void CreateParticles(RParticleSystem &s, double x, double y, int32_t t, int64_t n);
// part_emitter_burst.
void EmitterBurst(RParticleSystem &s, int64_t emitter, int32_t t, int64_t n);

void UpdateSystem(RParticleSystem &s);
// Every system in use that updates automatically, in index order (once per step).
void UpdateAllSystems();
void DrawSystem(const RParticleSystem &s);

// The depths of the systems that draw themselves: the greatest, the greatest below d, and drawing
// those within 0.01 of d; -1000000000 when there is no such depth.
constexpr double NoParticleDepth = -1000000000.0;
double HighestDrawDepth();
double NextDrawDepth(double d);
void DrawSystemsAtDepth(double d);

// The fourteen shape images (64 x 64, centred on (32, 32)) as grey levels, one byte a pixel;
// shape 14 (or any other) is the white base image.
std::vector<uint8_t> ShapeImage(int32_t shape);
// Makes the shape sprites once; their textures follow the device.
void BuildShapeSprites();
// The shape sprite, or nullptr when the shape is outside 0..13 or the sprites are not made.
CSprite *ShapeSprite(int32_t shape);
// Textures of the shape sprites: made when a device appears, freed before it goes.
void CreateShapeTextures();
void FreeShapeTextures();

} // namespace qx
