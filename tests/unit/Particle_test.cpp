// Particles: type and element slots, making a particle and its draws, the update of a system (motion,
// gravity, attractors, deflectors, changers, destroyers, life, colour and alpha), emitter regions,
// the depth queries, the shape images, and drawing on the headless device.
#include "DeviceFixture.h"
#include "FunctionFixture.h"
#include "code/Code_Random.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Particle_Main.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace qx::test {
namespace {

// Drives the particle script functions by name through Call and Real, then checks the results in
// the engine's own tables, reached with GetParticleType and GetParticleSystem. A typical test
// creates a system and a type, sets the type up, makes particles, runs part_system_update and
// compares fields with values worked out by hand. The tables, the random seed and the device are
// shared by the whole process, so the fixtures reset the tables around a test and seed the
// generator first. The device tests at the end draw and read pixels back instead.
RValue R(double v) {
    return RValue(v);
}

// The tests count on slot numbers starting at 0, so the tables are emptied before a test as well
// as after it. The fixed seed makes the statistical checks repeatable: their bounds are met or
// missed the same way on each run.
class Particles : public FunctionTest {
protected:
    void SetUp() override {
        FunctionTest::SetUp();
        ResetParticleTables();
        SetRandomSeed(12345);
    }
    void TearDown() override {
        ResetParticleTables();
        FunctionTest::TearDown();
    }
    // A fresh system with one type of fixed settings: lifetime 100, speed 0, size 1.
    int32_t System() { return int32_t(Real("part_system_create")); }
    int32_t Type() { return int32_t(Real("part_type_create")); }
    // Dereferences without a check, so the id must be that of a system in use.
    static RParticleSystem &Sys(int32_t ps) { return *GetParticleSystem(ps); }
    // The size check does not end the test when it fails. Using at() then turns an empty list into
    // an exception that the test framework reports, instead of an invalid read.
    static Particle &Only(int32_t ps) {
        EXPECT_EQ(Sys(ps).particles.size(), 1u);
        return Sys(ps).particles.at(0);
    }
    void Create(int32_t ps, double x, double y, int32_t pt, int n = 1) {
        Call("part_particles_create", {R(ps), R(x), R(y), R(pt), R(n)});
    }
};

// The cases run in order on one type that is not reset between them, so what one setter leaves
// behind is still there for the next. The check after part_type_clear depends on that order.
TEST_F(Particles, TypeSettersClearAndDestroy) {
    const int32_t t = Type();
    EXPECT_EQ(t, 0);
    struct Case {
        std::string name;
        std::vector<RValue> args;
        // The cases pass generic lambdas; their auto & parameter becomes a const reference here,
        // so a check can read the type but not change it.
        std::function<void(const ParticleType &)> check;
    };
    const std::vector<Case> cases = {
        {"part_type_shape",
         {R(t), R(6.5)},
         [](auto &p) {
             // 6.5 is read as 6: real arguments for whole-number settings round, with halves going
             // to the even neighbour.
             EXPECT_EQ(p.shape, 6);
             EXPECT_EQ(p.sprite, -1);
         }},
        {"part_type_sprite",
         {R(t), R(3), R(0), R(1), R(0.5)},
         [](auto &p) {
             EXPECT_EQ(p.sprite, 3);
             EXPECT_FALSE(p.animate);
             EXPECT_TRUE(p.stretch);
             // 0.5 already counts as true when a real is read as a flag.
             EXPECT_TRUE(p.random_frame);
         }},
        {"part_type_life",
         {R(t), R(10.5), R(11.5)},
         [](auto &p) {
             // This pair tells rounding to even from truncation and from rounding up: 10.5 gives
             // 10 while 11.5 gives 12.
             EXPECT_EQ(p.life_min, 10);
             EXPECT_EQ(p.life_max, 12);
         }},
        {"part_type_step",
         {R(t), R(-4), R(2)},
         [](auto &p) {
             // A negative number is stored as given, not clamped to 0. For emitter bursts, tested
             // further down, a negative number stands for a chance instead of a count.
             EXPECT_EQ(p.step_number, -4);
             EXPECT_EQ(p.step_type, 2);
         }},
        {"part_type_death",
         {R(t), R(3), R(1)},
         [](auto &p) {
             EXPECT_EQ(p.death_number, 3);
             EXPECT_EQ(p.death_type, 1);
         }},
        {"part_type_color2",
         {R(t), R(255), R(65280)},
         [](auto &p) {
             // The colour setters share one array and differ by color_kind: two colours set 1,
             // three set 2, RGB ranges 3, HSV ranges 4 and a mix 5. After a clear the kind is 0.
             EXPECT_EQ(p.color_kind, 1);
             EXPECT_EQ(p.color[0], 255);
             EXPECT_EQ(p.color[1], 65280);
         }},
        {"part_type_color",
         {R(t), R(1), R(2), R(3)},
         [](auto &p) {
             EXPECT_EQ(p.color_kind, 2);
             EXPECT_EQ(p.color[2], 3);
         }},
        {"part_type_color_rgb",
         {R(t), R(1), R(2), R(3), R(4), R(5), R(6.5)},
         [](auto &p) {
             EXPECT_EQ(p.color_kind, 3);
             // The range limits are kept as reals, so 6.5 is not rounded when it is stored.
             EXPECT_EQ(p.color[5], 6.5);
         }},
        {"part_type_color_hsv",
         {R(t), R(1), R(2), R(3), R(4), R(5), R(6)},
         [](auto &p) { EXPECT_EQ(p.color_kind, 4); }},
        {"part_type_color_mix", {R(t), R(1), R(2)}, [](auto &p) { EXPECT_EQ(p.color_kind, 5); }},
        {"part_type_alpha1",
         {R(t), R(0.3)},
         [](auto &p) {
             // A single alpha fills the whole curve, so the first and last values both become 0.3.
             EXPECT_EQ(p.alpha1, 0.3);
             EXPECT_EQ(p.alpha3, 0.3);
         }},
        {"part_type_alpha2",
         {R(t), R(1), R(0)},
         [](auto &p) {
             EXPECT_EQ(p.alpha1, 1);
             // With two alphas the middle one is their mean: (1 + 0) / 2 = 0.5. The curve then
             // runs straight from start to end.
             EXPECT_EQ(p.alpha2, 0.5);
             EXPECT_EQ(p.alpha3, 0);
         }},
        {"part_type_alpha", {R(t), R(0.1), R(0.2), R(0.3)}, [](auto &p) { EXPECT_EQ(p.alpha2, 0.2); }},
        {"part_type_orientation",
         {R(t), R(1), R(2), R(3), R(4), R(1)},
         [](auto &p) {
             EXPECT_EQ(p.ang_wiggle, 4);
             EXPECT_TRUE(p.ang_relative);
         }},
        {"part_type_gravity", {R(t), R(0.5), R(180)}, [](auto &p) { EXPECT_EQ(p.grav_dir, 180); }},
        {"part_type_blend", {R(t), R(1)}, [](auto &p) { EXPECT_TRUE(p.additive); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Call(c.name, c.args);
        // The type is looked up again for each case, after the setter has run.
        c.check(*GetParticleType(t));
    }
    // Clear puts everything back, additive included, but keeps the last three colour reals.
    Call("part_type_clear", {R(t)});
    const ParticleType &p = *GetParticleType(t);
    EXPECT_FALSE(p.additive);
    EXPECT_EQ(p.color_kind, 0);
    EXPECT_EQ(p.color[0], 16777215);
    EXPECT_EQ(p.color[2], 16777215);
    // 4 and 6 were stored by the HSV case, which replaced the 6.5 of the RGB case. The mix case
    // after it passes two colours and leaves these entries alone.
    EXPECT_EQ(p.color[3], 4);
    EXPECT_EQ(p.color[5], 6);
    EXPECT_EQ(p.life_min, 100);
    EXPECT_EQ(p.grav_dir, 270);
    EXPECT_TRUE(p.used);

    // Destroying frees the slot; the next type takes it with the defaults.
    Call("part_type_size", {R(t), R(2), R(3), R(0), R(0)});
    // Slot 0 is still in use, so a new slot is added. The size of 2 to 3 set just before marks
    // slot 0, so that its reuse below can be told from a slot left as it was.
    EXPECT_EQ(Type(), 1);
    Call("part_type_destroy", {R(t)});
    EXPECT_EQ(Real("part_type_exists", {R(t)}), 0);
    EXPECT_EQ(Real("part_type_exists", {R(1)}), 1);
    EXPECT_EQ(Real("part_type_exists", {R(-1)}), 0);
    // The lowest free slot is taken before the table grows: 0 is reused here although 1 is in use,
    // and the next type gets 2.
    EXPECT_EQ(Type(), 0);
    EXPECT_EQ(GetParticleType(0)->size_min, 1);
    EXPECT_EQ(Type(), 2);
    // Setters on a freed or unknown slot do nothing.
    Call("part_type_destroy", {R(2)});
    Call("part_type_life", {R(2), R(5), R(5)});
    Call("part_type_life", {R(99), R(5), R(5)});
    // Slot 2 is no longer in use, so it is read straight from the table. The default lifetime of
    // 100 shows that the setter with 5 was ignored.
    EXPECT_EQ(ParticleTypes().at(2).life_min, 100);
}

TEST_F(Particles, SystemAndElementSlots) {
    EXPECT_EQ(System(), 0);
    EXPECT_EQ(System(), 1);
    EXPECT_EQ(System(), 2);
    Call("part_system_destroy", {R(1)});
    EXPECT_EQ(Real("part_system_exists", {R(1)}), 0);
    EXPECT_EQ(System(), 1);

    // The five element kinds have the same create, exists, destroy and destroy_all functions apart
    // from the name, so one loop covers them. Ids count separately for each kind within a system,
    // which is why each round starts at 0 again.
    for (const std::string &kind :
         std::vector<std::string>{"emitter", "attractor", "destroyer", "deflector", "changer"}) {
        SCOPED_TRACE(kind);
        const std::string p = "part_" + kind + "_";
        // System 7 does not exist, and creating an element in it reports -1 instead of making the
        // system.
        EXPECT_EQ(Real(p + "create", {R(7)}), -1);
        EXPECT_EQ(Real(p + "create", {R(0)}), 0);
        EXPECT_EQ(Real(p + "create", {R(0)}), 1);
        Call(p + "destroy", {R(0), R(0)});
        EXPECT_EQ(Real(p + "exists", {R(0), R(0)}), 0);
        EXPECT_EQ(Real(p + "exists", {R(0), R(1)}), 1);
        EXPECT_EQ(Real(p + "exists", {R(0), R(2)}), 0);
        // Element 1 is still there, yet the freed slot 0 is the one handed out.
        EXPECT_EQ(Real(p + "create", {R(0)}), 0);
        Call(p + "destroy_all", {R(0)});
        EXPECT_EQ(Real(p + "exists", {R(0), R(1)}), 0);
        // Leaves one element of each kind in slot 0 of system 0. The code after the loop uses
        // changers[0] and attractors[0] and expects exactly one emitter.
        EXPECT_EQ(Real(p + "create", {R(0)}), 0);
    }
    RParticleSystem &s = Sys(0);
    Call("part_changer_types", {R(0), R(0), R(3), R(4)});
    Call("part_changer_clear", {R(0), R(0)});
    // Clearing an element resets its settings but keeps its slot: the types go back to -1 while
    // used stays true.
    EXPECT_EQ(s.changers[0].type1, -1);
    EXPECT_TRUE(s.changers[0].used);
    Call("part_attractor_force", {R(0), R(0), R(2), R(50), R(1), R(0)});
    EXPECT_FALSE(s.attractors[0].additive);
    Call("part_attractor_clear", {R(0), R(0)});
    // Additive is the default for an attractor, so the force call above had to switch it off for
    // this check to mean anything.
    EXPECT_TRUE(s.attractors[0].additive);

    // Clearing the particles keeps the elements; clearing the system removes both and its settings.
    const int32_t t = Type();
    Create(0, 1, 1, t, 5);
    Call("part_system_depth", {R(0), R(-50)});
    EXPECT_EQ(Real("part_particles_count", {R(0)}), 5);
    Call("part_particles_clear", {R(0)});
    EXPECT_EQ(Real("part_particles_count", {R(0)}), 0);
    EXPECT_EQ(s.emitters.size(), 1u);
    Create(0, 1, 1, t, 2);
    Call("part_system_clear", {R(0)});
    EXPECT_EQ(Real("part_particles_count", {R(0)}), 0);
    EXPECT_TRUE(s.emitters.empty() && s.changers.empty());
    // The depth was set to -50 above, so 0 shows that the settings were reset along with the
    // lists.
    EXPECT_EQ(s.depth, 0);
    EXPECT_EQ(Real("part_particles_count", {R(99)}), 0);

    // An absurd count fills the system to its limit and no further, for bursts too.
    Create(0, 1, 1, t, 1);
    Call("part_particles_create", {R(0), R(1), R(1), R(t), R(1e12)});
    // One particle existed already, so the request was cut to the room left. 1e12 does not fit in
    // 32 bits, so the count must be limited without wrapping to a small or negative number.
    EXPECT_EQ(Real("part_particles_count", {R(0)}), double(MaxParticlesPerSystem));
    // A new emitter is needed because part_system_clear removed the earlier one; the burst must
    // meet the full system, not a missing emitter.
    const double e = Real("part_emitter_create", {R(0)});
    Call("part_emitter_burst", {R(0), R(e), R(t), R(5)});
    EXPECT_EQ(Real("part_particles_count", {R(0)}), double(MaxParticlesPerSystem));
    Call("part_particles_clear", {R(0)});
}

TEST_F(Particles, RangesAndTheDrawsOfANewParticle) {
    // A range whose max is not above its min gives the min and draws nothing.
    const uint32_t before = RandomSeed();
    EXPECT_EQ(RandomInRange(0, 0.4, 0.3), 0.4);
    EXPECT_EQ(RandomInRange(1, 2, 2), 2);
    EXPECT_EQ(RandomSeed(), before);

    const int32_t ps = System(), t = Type();
    Call("part_type_speed", {R(t), R(1), R(3), R(0), R(0)});
    Call("part_type_direction", {R(t), R(10), R(20), R(0), R(0)});
    Call("part_type_orientation", {R(t), R(0), R(90), R(0), R(0), R(0)});
    Call("part_type_life", {R(t), R(10), R(20)});
    // Red and blue have real ranges and use a draw each, while green is fixed at 10. Blue runs
    // from 300 to 400, beyond a byte, to show how such values wrap.
    Call("part_type_color_rgb", {R(t), R(0), R(255), R(10), R(10), R(300), R(400)});
    Call("part_type_size", {R(t), R(0.5), R(1.5), R(0), R(0)});
    Call("part_type_sprite", {R(t), R(-1), R(1), R(0), R(1)});
    // Taken after the setup and right before the creation, so that the draws can be replayed from
    // the same point.
    const uint32_t seed = RandomSeed();
    Create(ps, 5, 6, t);
    // A copy, so the values stay as they were while more particles are added below.
    const Particle p = Only(ps);

    // The same draws, in the documented order.
    SetRandomSeed(seed);
    // Each check down to the particle's seed takes the next draw, except the packed colour, whose
    // two draws are made just before it. The order of these lines is therefore part of the test:
    // swapping two of them pairs fields with the wrong draws.
    EXPECT_DOUBLE_EQ(p.speed, 1 + 2 * RandomReal());
    EXPECT_DOUBLE_EQ(p.direction, 10 + 10 * RandomReal());
    EXPECT_DOUBLE_EQ(p.angle, 90 * RandomReal());
    EXPECT_EQ(p.lifetime, RoundToInt32(10 + 10 * RandomReal()));
    const int64_t red = RoundToInt64(255 * RandomReal());
    const int64_t blue = RoundToInt64(300 + 100 * RandomReal());
    // Red sits in the low byte, green in the next and blue in the third. Blue is reduced modulo
    // 256, so a draw of 350 is stored as 94.
    EXPECT_EQ(p.color, int32_t(red | 10 << 8 | (blue % 256) << 16)); // green is fixed: no draw
    EXPECT_DOUBLE_EQ(p.size, 0.5 + RandomReal());
    EXPECT_EQ(p.frame_offset, int32_t(RandomInteger(10000)));
    EXPECT_EQ(p.seed, int32_t(RandomInteger(100000)));
    EXPECT_EQ(p.x, 5);
    // The previous position starts at the creation point, not at 0.
    EXPECT_EQ(p.yprevious, 6);
    EXPECT_EQ(p.age, 0);
    EXPECT_EQ(p.alpha, 1);

    // Nothing is made, and nothing drawn, for a type not in use or a number below 1.
    const uint32_t s2 = RandomSeed();
    Create(ps, 0, 0, 7);
    Create(ps, 0, 0, t, 0);
    Create(ps, 0, 0, t, -3);
    EXPECT_EQ(Sys(ps).particles.size(), 1u);
    EXPECT_EQ(RandomSeed(), s2);

    // A colour given at creation replaces the type's.
    Call("part_particles_create_color", {R(ps), R(0), R(0), R(t), R(255), R(3)});
    // One particle from the first call plus three from this one; the three calls between them made
    // none.
    ASSERT_EQ(Sys(ps).particles.size(), 4u);
    EXPECT_EQ(Sys(ps).particles[3].color, 255);
}

TEST_F(Particles, MotionGravityAndAttractors) {
    const int32_t ps = System(), t = Type();
    Call("part_type_speed", {R(t), R(2), R(2), R(-0.5), R(0)});
    Call("part_type_direction", {R(t), R(90), R(90), R(0), R(0)});
    Create(ps, 10, 10, t);
    Call("part_system_update", {R(ps)});
    // A reference into the system's list, read again after later updates. It may be used only
    // until the list is cleared below.
    Particle &p = Only(ps);
    EXPECT_NEAR(p.x, 10, 1e-9);
    // Direction 90 points up and y grows downwards. The speed falls from 2 to 1.5 first, so y
    // becomes 10 - 1.5 = 8.5; moving first would give 8.
    EXPECT_NEAR(p.y, 8.5, 1e-9); // the speed is lowered before moving
    EXPECT_EQ(p.yprevious, 10);
    EXPECT_EQ(p.speed, 1.5);
    for (int i = 0; i < 5; ++i)
        Call("part_system_update", {R(ps)});
    EXPECT_EQ(p.speed, 0); // never below 0
    // The next updates move by 1, 0.5 and then 0: 8.5 - 1.5 = 7. Without the floor at 0 the speed
    // would turn negative and carry the particle back down.
    EXPECT_NEAR(p.y, 7, 1e-9);

    // Gravity adds to the velocity and sets direction and speed from it.
    Call("part_particles_clear", {R(ps)});
    Call("part_type_speed", {R(t), R(0), R(0), R(0), R(0)});
    Call("part_type_gravity", {R(t), R(1), R(270)});
    Create(ps, 0, 0, t);
    Call("part_system_update", {R(ps)});
    Call("part_system_update", {R(ps)});
    EXPECT_NEAR(Only(ps).speed, 2, 1e-9);
    EXPECT_NEAR(Only(ps).direction, 270, 1e-9);
    // The speed is 1 in the first update and 2 in the second, both downwards, so y is 1 + 2 = 3.
    // The type's direction of 90 has no effect, as a speed of 0 adds nothing to the velocity.
    EXPECT_NEAR(Only(ps).y, 3, 1e-9);

    // Attractors, on a particle at rest at the origin; a non-additive one only displaces.
    Call("part_type_gravity", {R(t), R(0), R(270)});
    const int32_t a = int32_t(Real("part_attractor_create", {R(ps)}));
    struct Case {
        double ax, force, dist;
        int kind;
        bool additive;
        double dx, speed;
    };
    // With the particle 50 away, a reach of 100 and a force of 2, kind 0 pulls by the full 2, kind
    // 1 by 2 x 0.5 = 1 and kind 2 by 2 x 0.25 = 0.5. The additive case also puts the pull into the
    // speed. The rest show no pull when the attractor is out of reach or exactly on the particle,
    // or has no reach or no force, and a pull to the left from -50.
    const Case cases[] = {
        {50, 2, 100, 0, false, 2, 0}, {50, 2, 100, 1, false, 1, 0}, {50, 2, 100, 2, false, 0.5, 0},
        {50, 2, 100, 1, true, 1, 1},  {50, 2, 40, 0, false, 0, 0},  {0, 2, 100, 0, false, 0, 0},
        {50, 2, 0, 0, false, 0, 0},   {50, 0, 100, 0, false, 0, 0}, {-50, 2, 100, 1, false, -1, 0},
    };
    for (const Case &c : cases) {
        // The trace packs the case into one number: position 50, reach 100, kind 1 and additive
        // give 50 + 100 + 1000 + 10000 = 11150.
        SCOPED_TRACE(c.ax + c.dist + c.kind * 1000 + c.additive * 10000);
        Call("part_particles_clear", {R(ps)});
        Call("part_attractor_position", {R(ps), R(a), R(c.ax), R(0)});
        Call("part_attractor_force", {R(ps), R(a), R(c.force), R(c.dist), R(c.kind), R(c.additive)});
        Create(ps, 0, 0, t);
        Call("part_system_update", {R(ps)});
        EXPECT_NEAR(Only(ps).x, c.dx, 1e-9);
        EXPECT_NEAR(Only(ps).y, 0, 1e-9);
        EXPECT_NEAR(Only(ps).speed, c.speed, 1e-9);
    }
}

TEST_F(Particles, WobbleMovesButKeepsSpeed) {
    const int32_t ps = System(), t = Type();
    Call("part_type_speed", {R(t), R(1), R(1), R(0), R(0.5)});
    Create(ps, 0, 0, t);
    Particle &p = Only(ps);
    // The seed is drawn at random on creation and sets the phase of the wobble, so it is fixed
    // here to make the offset predictable.
    p.seed = 0;
    Call("part_system_update", {R(ps)});
    // age 1, seed 0: p = 1, wave(0.2) = -0.8, so the step is 1 - 0.4.
    EXPECT_NEAR(p.x, 0.6, 1e-9);
    // The wobble changes the distance of one step and is not stored; otherwise it would build up
    // from update to update.
    EXPECT_EQ(p.speed, 1);
}

TEST_F(Particles, LifeStepAndDeathParticles) {
    const int32_t ps = System(), t = Type(), death = Type(), step = Type();
    Call("part_type_life", {R(t), R(1), R(1)});
    Call("part_type_speed", {R(t), R(5), R(5), R(0), R(0)});
    Call("part_type_death", {R(t), R(3), R(death)});
    Create(ps, 7, 8, t);
    Call("part_system_update", {R(ps)});
    // The particle of lifetime 1 dies before it moves: its death particles appear where it was made.
    ASSERT_EQ(Sys(ps).particles.size(), 3u);
    for (const Particle &d : Sys(ps).particles) {
        EXPECT_EQ(d.type, death);
        EXPECT_EQ(d.x, 7);
        // Age 0 means that the new particles were not aged in the update that made them.
        EXPECT_EQ(d.age, 0);
    }

    // Step particles made in an update move in that same update; stream particles wait for the next.
    Call("part_particles_clear", {R(ps)});
    Call("part_type_speed", {R(step), R(3), R(3), R(0), R(0)});
    Call("part_type_step", {R(death), R(2), R(step)});
    Create(ps, 0, 0, death);
    const int32_t e = int32_t(Real("part_emitter_create", {R(ps)}));
    // Both ranges have no width, so the region is the single point (50, 60) and the streamed
    // particle has a known position.
    Call("part_emitter_region", {R(ps), R(e), R(50), R(50), R(60), R(60), R(0), R(0)});
    Call("part_emitter_stream", {R(ps), R(e), R(step), R(1)});
    Call("part_system_update", {R(ps)});
    // The original particle, two step particles and one from the stream, in that order. The order
    // shows the sequence inside an update: step particles are added before the motion pass, stream
    // particles after it, so the first have moved to 3 and the last is still at 50.
    ASSERT_EQ(Sys(ps).particles.size(), 4u);
    EXPECT_EQ(Sys(ps).particles[1].x, 3);
    EXPECT_EQ(Sys(ps).particles[2].x, 3);
    EXPECT_EQ(Sys(ps).particles[3].x, 50);
    EXPECT_EQ(Sys(ps).particles[3].age, 0);
    // A stream of 0 stops.
    Call("part_emitter_stream", {R(ps), R(e), R(step), R(0)});
    Call("part_type_step", {R(death), R(0), R(step)});
    Call("part_system_update", {R(ps)});
    // Both sources had to be switched off for the count to stay at 4, as either one would add
    // particles.
    EXPECT_EQ(Sys(ps).particles.size(), 4u);
    // Step and death particles of a type not in use are never made.
    Call("part_type_step", {R(death), R(2), R(40)});
    Call("part_system_update", {R(ps)});
    EXPECT_EQ(Sys(ps).particles.size(), 4u);
}

TEST_F(Particles, SizeColourAndAlphaOverTheLifetime) {
    const int32_t ps = System(), t = Type();
    Call("part_type_life", {R(t), R(4), R(4)});
    Call("part_type_size", {R(t), R(1), R(1), R(-0.3), R(0)});
    Call("part_type_alpha", {R(t), R(1), R(0.5), R(0)});
    Call("part_type_color", {R(t), R(0), R(255), R(65280)});
    Create(ps, 0, 0, t);
    // Expected values after updates 1 to 3 of a life of 4. At age 1, g is 0.5: halfway from 0 to
    // 255 is 127.5, so 128, and alpha is 0.75. At age 2, g is 1, giving the middle colour and
    // alpha themselves. At age 3, g is 1.5: red falls to 128 while green rises to 128, and alpha
    // is 0.25. The size drops by 0.3 each time.
    struct Want {
        double size, alpha;
        int32_t colour;
    };
    // g = 2 age / 4: colour 0 -> 255 over the first half, 255 -> 65280 over the second; merges
    // round halves to even (127.5 -> 128).
    const Want wants[] = {{0.7, 0.75, 128}, {0.4, 0.5, 255}, {0.1, 0.25, 128 | 128 << 8}};
    for (const Want &w : wants) {
        Call("part_system_update", {R(ps)});
        const Particle &p = Only(ps);
        SCOPED_TRACE(p.age);
        EXPECT_NEAR(p.size, w.size, 1e-9);
        EXPECT_NEAR(p.alpha, w.alpha, 1e-9);
        EXPECT_EQ(p.color, w.colour);
    }
    Call("part_system_update", {R(ps)});
    // The fourth update brings the age to the lifetime of 4, and the particle is removed at that
    // point, not one update later.
    EXPECT_EQ(Sys(ps).particles.size(), 0u);

    // Size is held at 0; a colour given at creation is replaced by kind 1 at each update.
    Call("part_type_size", {R(t), R(0.2), R(0.2), R(-1), R(0)});
    Call("part_type_color2", {R(t), R(0), R(200)});
    Call("part_particles_create_color", {R(ps), R(0), R(0), R(t), R(65280), R(1)});
    Call("part_system_update", {R(ps)});
    EXPECT_EQ(Only(ps).size, 0);
    // Age 1 of 4 along the way from 0 to 200 gives 50; nothing of the colour 65280 given at
    // creation is left.
    EXPECT_EQ(Only(ps).color, 50);
}

TEST_F(Particles, Deflectors) {
    const int32_t ps = System(), t = Type();
    Call("part_type_speed", {R(t), R(2), R(2), R(0), R(0)});
    Call("part_type_direction", {R(t), R(30), R(30), R(0), R(0)});
    const int32_t d = int32_t(Real("part_deflector_create", {R(ps)}));
    struct Case {
        double xmin, xmax;
        int kind;
        double direction, speed;
        bool mirrored;
    };
    // Kind 1 mirrors the horizontal motion, turning 30 into 180 - 30 = 150. Kind 0 mirrors the
    // vertical motion, turning it into 360 - 30 = 330. Friction takes 0.5 off the speed of 2 in
    // both.
    const Case cases[] = {
        {-10, 10, 1, 150, 1.5, true},
        {-10, 10, 0, 330, 1.5, true},
        {0, 0, 1, 30, 2, false}, // no width: does nothing
    };
    Call("part_deflector_friction", {R(ps), R(d), R(0.5)});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        Call("part_particles_clear", {R(ps)});
        Call("part_deflector_region", {R(ps), R(d), R(c.xmin), R(c.xmax), R(-10), R(10)});
        Call("part_deflector_kind", {R(ps), R(d), R(c.kind)});
        Create(ps, 0, 0, t);
        Call("part_system_update", {R(ps)});
        const Particle &p = Only(ps);
        EXPECT_NEAR(p.direction, c.direction, 1e-9);
        EXPECT_EQ(p.speed, c.speed);
        // The undisturbed step, about (1.73, -1). It uses the full speed of 2 because friction
        // lowers the speed but not the length of the step being mirrored, which is measured from
        // where the particle started.
        const double mx = 2 * std::cos(30 * M_PI / 180), my = -2 * std::sin(30 * M_PI / 180);
        if (!c.mirrored) {
            EXPECT_NEAR(p.x, mx, 1e-9);
        } else if (c.kind == 1) {
            EXPECT_NEAR(p.x, -mx, 1e-9);
            EXPECT_NEAR(p.y, my, 1e-9);
        } else {
            EXPECT_NEAR(p.x, mx, 1e-9);
            EXPECT_NEAR(p.y, -my, 1e-9);
        }
    }
}

TEST_F(Particles, DestroyersAndChangersShareTheirRegions) {
    const int32_t ps = System(), t = Type(), t2 = Type();
    // Type t2 differs from t in colour, size, speed and direction, so the changer checks below can
    // tell which group of properties was taken over.
    Call("part_type_color1", {R(t2), R(255)});
    Call("part_type_speed", {R(t2), R(0), R(0), R(0), R(0)});
    Call("part_type_size", {R(t2), R(3), R(3), R(0), R(0)});
    Call("part_type_direction", {R(t2), R(45), R(45), R(0), R(0)});
    struct Case {
        int shape;
        double x, y;
        bool inside;
    };
    // The region is 0 to 100 both ways; shape 0 is the rectangle, 1 the ellipse and 2 the diamond,
    // and edges count as inside. In units of the half width 50, (15, 15) gives 0.7² + 0.7² = 0.98,
    // just inside the ellipse. For the diamond (25, 25) gives 0.5 + 0.5 = 1, on the edge, while
    // (20, 20) gives 1.2 and is outside.
    const Case cases[] = {
        {0, 0, 0, true},  {0, 100, 100, true}, {0, 101, 50, false}, {1, 50, 50, true}, {1, 2, 2, false},
        {1, 50, 0, true}, {2, 50, 50, true},   {2, 20, 20, false},  {2, 25, 25, true}, {1, 15, 15, true},
    };
    const int32_t dest = int32_t(Real("part_destroyer_create", {R(ps)}));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.shape) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        Call("part_particles_clear", {R(ps)});
        Call("part_destroyer_region", {R(ps), R(dest), R(0), R(100), R(0), R(100), R(c.shape)});
        Create(ps, c.x, c.y, t);
        Call("part_system_update", {R(ps)});
        EXPECT_EQ(Sys(ps).particles.size(), c.inside ? 0u : 1u);
    }
    Call("part_destroyer_region", {R(ps), R(dest), R(0), R(100), R(0), R(100), R(5)});
    Create(ps, 50, 50, t);
    Call("part_system_update", {R(ps)});
    EXPECT_EQ(Sys(ps).particles.size(), 1u) << "a destroyer of an unknown shape destroys nothing";
    // The destroyer must go before the changer is tested, or it could remove the particles that
    // the changer should convert.
    Call("part_destroyer_destroy_all", {R(ps)});

    const int32_t ch = int32_t(Real("part_changer_create", {R(ps)}));
    Call("part_changer_types", {R(ps), R(ch), R(t), R(t2)});
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.shape) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        Call("part_particles_clear", {R(ps)});
        Call("part_changer_region", {R(ps), R(ch), R(0), R(100), R(0), R(100), R(c.shape)});
        Create(ps, c.x, c.y, t);
        Call("part_system_update", {R(ps)});
        // Only also checks that the particle is still there: a changer converts it in place,
        // neither removing nor adding one.
        EXPECT_EQ(Only(ps).type, c.inside ? t2 : t);
    }

    // The three kinds: all (reborn), shape, motion.
    Call("part_changer_region", {R(ps), R(ch), R(0), R(100), R(0), R(100), R(0)});
    Call("part_type_speed", {R(t), R(1), R(1), R(0), R(0)});
    Call("part_type_color1", {R(t), R(65280)});
    struct Kind {
        int kind;
        int32_t age, colour;
        double size, speed, direction;
    };
    // Kind 0 starts the particle anew as t2, so its age is 0 as well. Kind 1 takes the colour and
    // size of t2 but keeps speed 1 and direction 0. Kind 2 takes speed 0 and direction 45 but
    // keeps colour 65280 and size 1. The last two keep the age, which is 1 after the update.
    const Kind kinds[] = {{0, 0, 255, 3, 0, 45}, {1, 1, 255, 3, 1, 0}, {2, 1, 65280, 1, 0, 45}};
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.kind);
        Call("part_particles_clear", {R(ps)});
        Call("part_changer_kind", {R(ps), R(ch), R(k.kind)});
        Create(ps, 50, 50, t);
        Call("part_system_update", {R(ps)});
        const Particle &p = Only(ps);
        EXPECT_EQ(p.type, t2);
        EXPECT_EQ(p.age, k.age);
        EXPECT_EQ(p.color, k.colour);
        EXPECT_EQ(p.size, k.size);
        EXPECT_EQ(p.speed, k.speed);
        EXPECT_EQ(p.direction, k.direction);
    }
    // A changer to a type not in use leaves the particle as it is.
    Call("part_changer_types", {R(ps), R(ch), R(t2), R(30)});
    // The particle left by the last round is already a t2, so the changer does match it; the
    // missing target type is what stops the change.
    Call("part_system_update", {R(ps)});
    EXPECT_EQ(Only(ps).type, t2);
}

TEST_F(Particles, EmitterShapesAndDistributions) {
    const int32_t ps = System(), t = Type();
    const int32_t e = int32_t(Real("part_emitter_create", {R(ps)}));
    // Returns a copy of the list, so the result outlives the clearing done by the next burst.
    const auto burst = [&](int shape, int distribution, int n) {
        Call("part_particles_clear", {R(ps)});
        Call("part_emitter_region", {R(ps), R(e), R(10), R(110), R(20), R(70), R(shape), R(distribution)});
        Call("part_emitter_burst", {R(ps), R(e), R(t), R(n)});
        return Sys(ps).particles;
    };
    // Bounds for the mean and variance of u over 2000 particles. 0.09 lies just above 1/12 = 0.083
    // and 0.035 just above 1/36 = 0.028, so a linear spread would fail the gaussian limit.
    struct Case {
        int shape, distribution;
        double mean_lo, mean_hi, var_max;
    };
    // u = relative position across the region (0..1): linear spreads it evenly (variance 1/12),
    // gaussian gathers it at the middle (variance 1/36).
    const Case cases[] = {{0, 0, 0.47, 0.53, 0.09}, {1, 0, 0.47, 0.53, 0.09},  {2, 0, 0.47, 0.53, 0.09},
                          {3, 0, 0.47, 0.53, 0.09}, {3, 1, 0.48, 0.52, 0.035}, {0, 1, 0.48, 0.52, 0.035}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.shape) + "/" + std::to_string(c.distribution));
        const auto list = burst(c.shape, c.distribution, 2000);
        ASSERT_EQ(list.size(), 2000u);
        double sum = 0, sq = 0;
        for (const Particle &p : list) {
            const double u = (p.x - 10) / 100, w = (p.y - 20) / 50;
            ASSERT_TRUE(u >= 0 && u <= 1 && w >= 0 && w <= 1);
            if (c.shape == 1) {
                // In relative coordinates the ellipse becomes a circle of radius 0.5 around the
                // middle, hence 0.25 for the squared radius. The small extra allows for rounding
                // on the edge.
                EXPECT_LE((u - 0.5) * (u - 0.5) + (w - 0.5) * (w - 0.5), 0.25 + 1e-9);
            }
            if (c.shape == 2) {
                EXPECT_LE(std::fabs(u - 0.5) + std::fabs(w - 0.5), 0.5 + 1e-9);
            }
            if (c.shape == 3) {
                // Shape 3 is a line from corner to corner, so both axes must share one relative
                // position; separate draws for x and y would fill the rectangle.
                EXPECT_NEAR(u, w, 1e-9);
            } // on the diagonal
            sum += u;
            sq += u * u;
        }
        // The variance is the mean of the squares less the square of the mean, which needs only
        // the two running sums.
        const double mean = sum / 2000, var = sq / 2000 - mean * mean;
        EXPECT_GT(mean, c.mean_lo);
        EXPECT_LT(mean, c.mean_hi);
        EXPECT_LT(var, c.var_max);
    }
    // Gaussian values lie in the range, densest in the middle.
    int middle = 0;
    for (int i = 0; i < 3000; ++i) {
        const double v = RandomInRange(1, 0, 1);
        ASSERT_TRUE(v >= 0 && v < 1);
        middle += v > 1.0 / 3 && v < 2.0 / 3;
    }
    // A variance of 1/36 is a deviation of 1/6, so the middle third spans one deviation to either
    // side. That gives about 2040 of 3000, between the limits 1800 and 2280; an even spread would
    // give about 1000.
    EXPECT_GT(middle, 3000 * 0.6); // about 68 % (a third for the linear distribution)
    EXPECT_LT(middle, 3000 * 0.76);

    // -4 makes one particle about every fourth time; 0 none.
    int made = 0;
    Call("part_particles_clear", {R(ps)});
    for (int i = 0; i < 4000; ++i)
        Call("part_emitter_burst", {R(ps), R(e), R(t), R(-4)});
    made = int(Sys(ps).particles.size());
    // One in four of 4000 bursts is 1000; the margin of 100 to either side allows for chance.
    EXPECT_GT(made, 900);
    EXPECT_LT(made, 1100);
    EXPECT_EQ(burst(0, 0, 0).size(), 0u);
    // Bursts from an emitter or system not in use make nothing.
    Call("part_emitter_burst", {R(ps), R(e + 1), R(t), R(5)});
    Call("part_emitter_burst", {R(ps + 1), R(e), R(t), R(5)});
    EXPECT_EQ(Sys(ps).particles.size(), 0u);
}

TEST_F(Particles, UpdateAllAndDepthQueries) {
    const int32_t a = System(), b = System(), c = System(), d = System(), t = Type();
    Call("part_system_depth", {R(a), R(10)});
    Call("part_system_depth", {R(b), R(-5)});
    Call("part_system_depth", {R(c), R(10.005)});
    Call("part_system_depth", {R(d), R(50)});
    Call("part_system_automatic_draw", {R(d), R(0)});
    // System d has the greatest depth, 50, but is left out because its automatic drawing is off.
    // Depths are reals, so 10.005 and 10 count as two separate steps.
    EXPECT_EQ(HighestDrawDepth(), 10.005);
    EXPECT_EQ(NextDrawDepth(10.005), 10);
    // Each query gives the greatest depth strictly below its argument, so a caller can walk from
    // the highest down until NoParticleDepth ends the loop.
    EXPECT_EQ(NextDrawDepth(10), -5);
    EXPECT_EQ(NextDrawDepth(-5), NoParticleDepth);
    Call("part_system_destroy", {R(a)});
    Call("part_system_destroy", {R(b)});
    Call("part_system_destroy", {R(c)});
    // System d still exists, but with automatic drawing off there is nothing to report.
    EXPECT_EQ(HighestDrawDepth(), NoParticleDepth);

    Call("part_type_speed", {R(t), R(1), R(1), R(0), R(0)});
    const int32_t e = System();
    Create(d, 0, 0, t);
    Create(e, 0, 0, t);
    Call("part_system_automatic_update", {R(e), R(0)});
    UpdateAllSystems();
    // Switching off automatic drawing does not stop automatic updates: d moves, while e, with its
    // updates off, stays put.
    EXPECT_EQ(Only(d).x, 1);
    EXPECT_EQ(Only(e).x, 0);
}

TEST(ParticleShapes, ImagesAreCentredGreyShapes) {
    for (int32_t k = 0; k < 14; ++k) {
        SCOPED_TRACE(k);
        const std::vector<uint8_t> g = ShapeImage(k);
        ASSERT_EQ(g.size(), 64u * 64u);
        EXPECT_EQ(g[0], 0) << "a corner is clear";
        EXPECT_EQ(g[63 * 64 + 63], 0);
        int lit = 0;
        for (uint8_t v : g)
            lit += v > 0;
        EXPECT_GT(lit, 0);
        if (k == 0) {
            // Shape 0 is a single lit pixel, the one at row 32, column 32 checked below.
            EXPECT_EQ(lit, 1);
        }
        if (k == 0 || k == 1 || k == 2 || k == 7 || k == 13) {
            EXPECT_EQ(g[32 * 64 + 32], 255);
        }
    }
    // The square covers 24 x 24 whole pixels.
    const std::vector<uint8_t> sq = ShapeImage(2);
    int full = 0;
    for (uint8_t v : sq)
        full += v == 255;
    // Only fully lit pixels are counted, so a softened edge or a square placed off the pixel grid
    // would give fewer than 576.
    EXPECT_EQ(full, 24 * 24);
}

// Adds a device to the particle fixture. The tables are ready before it opens, and the shape
// textures are freed while it is still open, since they belong to it. If opening fails, the test
// body is skipped but TearDown still runs.
class ParticleDevice : public Particles {
protected:
    void SetUp() override {
        Particles::SetUp();
        ASSERT_TRUE(OpenTestDevice());
    }
    void TearDown() override {
        FreeShapeTextures();
        CloseTestDevice();
        Particles::TearDown();
    }
    static double Pixel(double x, double y) { return Real("draw_getpixel", {RValue(x), RValue(y)}); }
};

TEST_F(ParticleDevice, DrawsTintedShapesAndRestoresTheStates) {
    const int32_t ps = System(), t = Type();
    Call("part_type_shape", {R(t), R(2)});
    Call("part_type_color1", {R(t), R(255)});
    Call("part_type_blend", {R(t), R(1)});
    Call("part_system_position", {R(ps), R(10), R(0)});
    Create(ps, 20, 20, t); // drawn at (30, 20): the square covers 18..41 x 8..31
    Call("draw_set_blend_mode", {R(3)});
    Call("part_system_drawit", {R(ps)});
    // 5 and 6 are Direct3D's source alpha and inverse source alpha factors. Ordinary alpha
    // blending is thus in force after the draw, although the type is additive and another blend
    // mode was chosen beforehand.
    EXPECT_EQ(DeviceInfo().src_blend, 5);
    EXPECT_EQ(DeviceInfo().dst_blend, 6);
    EXPECT_FALSE(DeviceInfo().interpolation);
    EXPECT_EQ(Pixel(30, 20), 255);
    EXPECT_EQ(Pixel(18, 8), 255);
    EXPECT_EQ(Pixel(41, 31), 255);
    // The pixels just outside the left, right and bottom edges are still black, which pins the
    // square to 24 pixels: 30 - 12 = 18 up to 41.
    EXPECT_EQ(Pixel(17, 20), 0);
    EXPECT_EQ(Pixel(42, 20), 0);
    EXPECT_EQ(Pixel(30, 32), 0);

    // A particle of lifetime 0 is never drawn; nor is a system not in use.
    Call("draw_clear", {R(0)});
    Call("part_type_life", {R(t), R(0), R(0)});
    Call("part_particles_clear", {R(ps)});
    // The lifetime is fixed at creation, so the old particle is cleared and a new one made after
    // the type has changed.
    Create(ps, 20, 20, t);
    Call("part_system_drawit", {R(ps)});
    Call("part_system_drawit", {R(ps + 1)});
    EXPECT_EQ(Pixel(30, 20), 0);
}

TEST_F(ParticleDevice, DrawOrderAndFrames) {
    const int32_t ps = System(), t = Type(), u = Type();
    Call("part_type_shape", {R(t), R(2)});
    Call("part_type_shape", {R(u), R(2)});
    Call("part_type_color1", {R(t), R(255)});
    Call("part_type_color1", {R(u), R(65280)});
    Create(ps, 32, 24, t);
    Create(ps, 32, 24, u);
    Call("part_system_drawit", {R(ps)});
    EXPECT_EQ(Pixel(32, 24), 65280) << "the newest is drawn last";
    Call("part_system_draw_order", {R(ps), R(0)});
    Call("part_system_drawit", {R(ps)});
    // Order 0 draws the newest first, which leaves the older particle on top. No clearing is
    // needed between the draws, as both squares cover the same pixels.
    EXPECT_EQ(Pixel(32, 24), 255);
}

} // namespace
} // namespace qx::test
