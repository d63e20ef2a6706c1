// Built-in effects: the particles each effect makes, their lives and growth at the time factors of
// fast rooms, sizes and kinds out of range, rain and snow above the room, and clearing.
#include "WorldFixture.h"
#include "graphics/Particle_Main.h"
#include "world/Effect_Main.h"
#include "world/Room_Main.h"
#include "world/Run_Main.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

// The tests run CreateEffect and then inspect the particles it leaves in two particle systems. Its
// first argument picks the system: true fills the one read by Below, false the one read by Above.
// Room settings, Fps and the particle tables are shared state, so SetUp saves or resets them and
// TearDown undoes every change. Each test begins at speed 30 and Fps 30, where the time factor is
// 1, so lives and growth appear unscaled until a test calls SetSpeed.
class Effects : public WorldFixture {
protected:
    void SetUp() override {
        WorldFixture::SetUp();
        ResetParticleTables();
        // Saved after the base fixture has run and before SetSpeed, so TearDown restores what the
        // base fixture left, not this test's speed.
        saved_room = CurrentRoomSettings();
        saved_fps = Fps;
        SetSpeed(30, 30);
    }
    void TearDown() override {
        CurrentRoomSettings() = saved_room;
        Fps = saved_fps;
        ResetParticleTables();
        WorldFixture::TearDown();
    }
    static void SetSpeed(int32_t speed, int32_t fps) {
        CurrentRoomSettings().speed = speed;
        Fps = fps;
    }
    // The pointer is dereferenced unchecked, so a CreateEffect must come first. One call makes
    // both systems, whichever it fills.
    static std::vector<Particle> &Below() { return GetParticleSystem(EffectSystemBelow)->particles; }
    static std::vector<Particle> &Above() { return GetParticleSystem(EffectSystemAbove)->particles; }
    static const ParticleType &TypeOf(const Particle &p) { return *GetParticleType(p.type); }
    // A copy of the whole settings, because the rain test changes the width and height as well as
    // the speed.
    CRoom saved_room;
    int32_t saved_fps = 0;
};

TEST_F(Effects, TimeFactorFollowsTheRoomSpeedAndTheFrameRate) {
    struct Case {
        int32_t speed, fps;
        double f;
    };
    // The expected factor never leaves 0.5 to 1 here. At 60 and 45 the lower frame rate counts,
    // giving 30/45. At 60 and 55 the result is 30/60, so a small shortfall is ignored. At 120 and
    // 25, or 20 and 60, it stays at 1, though 30/25 and 30/20 are larger.
    const Case cases[] = {{30, 30, 1},   {60, 60, 0.5}, {60, 45, 30.0 / 45},
                          {60, 55, 0.5}, {120, 25, 1},  {20, 60, 1}};
    for (const Case &c : cases) {
        SetSpeed(c.speed, c.fps);
        EXPECT_DOUBLE_EQ(EffectTimeFactor(), c.f) << c.speed << " " << c.fps;
    }
}

TEST_F(Effects, SmallExplosionMakesTwentyColouredParticlesAndOneBlack) {
    CreateEffect(false, ef_explosion, 100, 50, EffectSmall, 255);
    // Fatal on failure, since the checks below index up to element 20.
    ASSERT_EQ(Above().size(), 21u);
    EXPECT_TRUE(Below().empty());
    for (size_t i = 0; i < 20; ++i) {
        const Particle &p = Above()[i];
        EXPECT_EQ(p.color, 255);
        EXPECT_GE(p.lifetime, 10);
        EXPECT_LE(p.lifetime, 15);
        EXPECT_EQ(p.x, 100);
        EXPECT_EQ(p.y, 50);
        EXPECT_DOUBLE_EQ(p.speed, 2);
        EXPECT_DOUBLE_EQ(TypeOf(p).speed_incr, -0.1);
    }
    // The black particle comes last. It stands still at speed 0 and has a fixed life of 15, the
    // upper limit of the coloured ones.
    EXPECT_EQ(Above()[20].color, 0);
    EXPECT_EQ(Above()[20].lifetime, 15);
    EXPECT_EQ(Above()[20].speed, 0);
    EXPECT_EQ(GetParticleSystem(EffectSystemBelow)->depth, 100000);
    EXPECT_EQ(GetParticleSystem(EffectSystemAbove)->depth, -100000);
}

TEST_F(Effects, FastRoomsDoubleLivesAndHalveGrowth) {
    // Speed and frame rate of 60 give the factor 0.5. Lives are divided by it and growth is
    // multiplied: 10 becomes 20, 12 becomes 24, and 0.15 becomes 0.075.
    SetSpeed(60, 60);
    CreateEffect(true, ef_ring, 0, 0, EffectSmall, 65280);
    ASSERT_EQ(Below().size(), 1u);
    const ParticleType &t = TypeOf(Below()[0]);
    EXPECT_EQ(t.life_min, 20);
    EXPECT_EQ(t.life_max, 24);
    EXPECT_DOUBLE_EQ(t.size_incr, 0.075);
    EXPECT_EQ(t.size_min, 0);
    EXPECT_EQ(t.shape, 6);
}

TEST_F(Effects, SizesKindsAndCounts) {
    struct Case {
        int32_t kind, size;
        size_t particles;
    };
    // A size out of range (5, -3) still makes particles, while a kind out of range (12, -1) makes
    // none. Those kinds come last, when earlier rows have already made the system that Above
    // reads.
    const Case cases[] = {{ef_firework, EffectSmall, 75},
                          {ef_firework, EffectLarge, 250},
                          {ef_smoke, 5, 11},
                          {ef_smokeup, EffectLarge, 16},
                          {ef_star, EffectMedium, 1},
                          {ef_cloud, -3, 1},
                          {ef_ellipse, EffectLarge, 1},
                          {12, EffectSmall, 0},
                          {-1, EffectSmall, 0}};
    for (const Case &c : cases) {
        CreateEffect(false, c.kind, 10, 10, c.size, 0);
        EXPECT_EQ(Above().size(), c.particles) << c.kind << " " << c.size;
        Above().clear();
    }
    // A size of 5 is medium: the medium smoke spreads over 30 pixels.
    Above().clear();
    // Thirty whole-pixel positions centred on 100 run from 100 - 15 = 85 to 100 + 14 = 114.
    CreateEffect(false, ef_smoke, 100, 100, 5, 0);
    for (const Particle &p : Above()) {
        EXPECT_GE(p.x, 85);
        EXPECT_LE(p.x, 114);
        EXPECT_DOUBLE_EQ(TypeOf(p).size_max, 0.7);
    }
    // The small star's maximum lies below its minimum: every star gets the minimum.
    Above().clear();
    CreateEffect(false, ef_star, 0, 0, EffectSmall, 0);
    EXPECT_DOUBLE_EQ(Above()[0].size, 0.4);
}

TEST_F(Effects, RainAndSnowFallFromAboveTheRoomWhereverAsked) {
    // The limits below follow from this room, not from the 5000 passed as position: 240 is 1.2
    // times the width, and y from -30 to -11 lies wholly above the top edge at 0.
    CurrentRoomSettings().width = 200;
    CurrentRoomSettings().height = 100;
    CreateEffect(false, ef_rain, 5000, 5000, EffectLarge, 0);
    ASSERT_EQ(Above().size(), 9u);
    for (const Particle &p : Above()) {
        EXPECT_GE(p.x, 0);
        EXPECT_LT(p.x, 240);
        EXPECT_GE(p.y, -30);
        EXPECT_LE(p.y, -11);
    }
    Above().clear();
    CreateEffect(false, ef_snow, 5000, 5000, EffectMedium, 0);
    ASSERT_EQ(Above().size(), 3u);
    EXPECT_EQ(TypeOf(Above()[0]).life_min, 50);
    for (const Particle &p : Above())
        EXPECT_LT(p.x, 180);
}

TEST_F(Effects, ClearingKeepsTheSystemsAndTheTypes) {
    CreateEffect(true, ef_spark, 0, 0, EffectSmall, 0);
    CreateEffect(false, ef_flare, 0, 0, EffectSmall, 0);
    // Ids and the type count are taken before clearing, so equal values afterwards prove that
    // systems and types were reused, not made again.
    const int32_t below = EffectSystemBelow, above = EffectSystemAbove;
    const size_t types = ParticleTypes().size();
    ASSERT_TRUE(Hooks().clear_effects);
    Hooks().clear_effects(); // what a room change calls
    EXPECT_TRUE(Below().empty());
    EXPECT_TRUE(Above().empty());
    CreateEffect(true, ef_spark, 0, 0, EffectSmall, 0);
    EXPECT_EQ(EffectSystemBelow, below);
    EXPECT_EQ(EffectSystemAbove, above);
    EXPECT_EQ(ParticleTypes().size(), types);
    EXPECT_EQ(Below().size(), 1u);
    // A system the game destroyed is made again.
    ParticleSystemDestroy(above);
    // The stored id no longer names a system here, so CreateEffect has to notice that before it
    // adds the particle.
    CreateEffect(false, ef_spark, 0, 0, EffectSmall, 0);
    ASSERT_TRUE(GetParticleSystem(EffectSystemAbove));
    EXPECT_EQ(Above().size(), 1u);
}

} // namespace
} // namespace qx
