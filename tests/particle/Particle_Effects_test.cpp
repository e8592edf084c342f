// The simple effects: the count scale, what a call makes, and the systems
// the effects go to.
#include <gtest/gtest.h>

#include "common/BuiltinCall.h"
#include "particle/ParticleWorld.h"
#include "particle/Particle_Effects.h"
#include "run/Run_Globals.h"
#include "run/Run_Main.h"

namespace particle_effects_test {

// The effects' 35 types take indices 0 to 34 of the empty type table, in
// kind order: kind 0 has 0 to 5, kinds 1 to 9 three each from 6, rain 33
// and snow 34.
class SimpleEffects : public ParticleWorld {
protected:
    // The game speed and the measured rate are globals that outlive a test, so both are saved
    // before they are changed. The 200 by 100 room gives the rain and snow test its expected
    // ranges and lifetimes.
    void SetUp() override
    {
        ParticleWorld::SetUp();
        savedSpeed = Timing_GetFPS(&g_GameTiming);
        savedMeasured = g_FPS;
        Timing_SetFPS(&g_GameTiming, 30);
        room.m_width = 200;
        room.m_height = 100;
    }
    // Puts the two globals back before the base fixture takes its world down, so a test that sets
    // 60 doesn't change the timing of the next.
    void TearDown() override
    {
        Timing_SetFPS(&g_GameTiming, savedSpeed);
        g_FPS = savedMeasured;
        ParticleWorld::TearDown();
    }
    double savedSpeed = 0;
    int32_t savedMeasured = 0;
};

TEST_F(SimpleEffects, TheCountScaleFollowsTheGameSpeedAndWhatItKeepsUpWith)
{
    struct Case {
        double speed;
        int32_t measured;
        double scale;
    };
    // The effects are tuned for 30 steps a second. At speed 60 with 40 measured the scale is 30 /
    // 40 = 0.75, but 55 measured gives 30 / 60 = 0.5, so a rate near the speed counts as the
    // speed. A speed of 25 or a measured 20 stays at 1: the scale isn't raised above it.
    const Case cases[] = {{30, 30, 1}, {60, 20, 1}, {60, 55, 0.5}, {60, 40, 0.75}, {25, 60, 1}};
    for (const Case& c : cases) {
        Timing_SetFPS(&g_GameTiming, c.speed);
        g_FPS = c.measured;
        EXPECT_DOUBLE_EQ(SimpleEffect_CountScale(), c.scale) << c.speed << " " << c.measured;
    }
    // At half scale a life of 10 steps at 30 a second is 20 steps.
    Timing_SetFPS(&g_GameTiming, 60);
    g_FPS = 60;
    // Kind 9 at size 0 uses type 30: kind 0 takes six indices and kinds 1 to 8 three each, 6 + 8 *
    // 3 = 30.
    SimpleEffect_Create(g_SimpleEffectSystemBelow, 9, 0, 0, 0, 0xFFFFFF);
    EXPECT_EQ(ParticleType_Get(30)->life_max, 200) << "the cloud's 100 steps";
}

TEST_F(SimpleEffects, TheFirstEffectMakesTheSystemsAndTheTypesAndAnExplosionAddsBlackSmoke)
{
    // The arguments are kind, x, y, size and colour. Nothing has made the effect resources yet, so
    // the checks below show that the first call makes both systems and the whole type table.
    Builtin_Call("effect_create_below", {RealValue(0), RealValue(40), RealValue(30), RealValue(5), RealValue(0x0000FF)});
    EXPECT_EQ(ParticleType_Count(), kSimpleEffectTypeCount);
    const int32_t below = g_SimpleEffectSystemBelow;
    ASSERT_TRUE(ParticleSystem_Exists(below));
    EXPECT_TRUE(ParticleSystem_Exists(g_SimpleEffectSystemAbove));
    EXPECT_EQ(ParticleSystem_Find(below)->depth, 50.0f);
    EXPECT_EQ(ParticleSystem_Find(g_SimpleEffectSystemAbove)->depth, -15000.0f);
    const CParticleEmitter* e = ParticleSystem_Find(below)->emitters[0];
    // An assertion rather than an expectation, because index 20 is read below and must lie within
    // the count.
    ASSERT_EQ(e->count, 21) << "twenty pieces and one puff of smoke";
    EXPECT_EQ(e->particles.color[0], 0x0000FFu);
    EXPECT_EQ(e->particles.color[20], 0u) << "the smoke is black whatever the colour";
    EXPECT_EQ(e->particles.type[0], 2) << "size 5 is the medium size";
    EXPECT_EQ(ParticleType_Create(), kSimpleEffectTypeCount) << "a script's type comes after them";

    // Kind 11 is the last, so the count taken here must be unchanged after a call with kind 12.
    const int32_t before = ParticleSystem_CountParticles(below);
    Builtin_Call("effect_create_below", {RealValue(12), RealValue(0), RealValue(0), RealValue(0), RealValue(0)});
    EXPECT_EQ(ParticleSystem_CountParticles(below), before) << "kind 12 does nothing";
}

TEST_F(SimpleEffects, RainAndSnowSpreadOverTheRoomWhateverThePosition)
{
    // The system's id is passed as an argument in the loop, so the systems have to exist before
    // the first call.
    SimpleEffect_EnsureResources();
    for (int i = 0; i < 30; ++i) {
        // A position of 5000 lies far outside the room. If it were used at all, the bounds below
        // would fail.
        SimpleEffect_Create(g_SimpleEffectSystemAbove, 10, 5000, 5000, 2, 0xFFFFFF);
        SimpleEffect_Create(g_SimpleEffectSystemAbove, 11, 5000, 5000, 2, 0xFFFFFF);
    }
    const CParticleEmitter* e = ParticleSystem_Find(g_SimpleEffectSystemAbove)->emitters[0];
    ASSERT_EQ(e->count, 30 * (9 + 7));
    for (int32_t i = 0; i < e->count; ++i) {
        const size_t at = size_t(i);
        const bool snow = e->particles.type[at] == 34;
        EXPECT_GE(e->particles.x[at], snow ? -60.0f : 0.0f);
        // Both ranges are 240 wide. Rain covers 0 to 240, and snow is shifted 60 to the left, from
        // -60 to 180.
        EXPECT_LT(e->particles.x[at], 240.0f - (snow ? 60 : 0));
        EXPECT_GE(e->particles.y[at], -30.0f);
        EXPECT_LT(e->particles.y[at], -10.0f);
    }
    EXPECT_EQ(ParticleType_Get(33)->life_min, 20) << "rain lives a fifth of the room's height";
}

TEST_F(SimpleEffects, DepthEffectsShareTheDynamicLayerOfTheirDepthAndItsSystem)
{
    // A room layer already stands at depth 100. The effects must not settle on it, but make a
    // dynamic layer of their own beside it.
    Layer_Create(&room, 100, "Fixed", LAYER_KIND_ROOM);
    const std::vector<RValue> args = {RealValue(100), RealValue(1), RealValue(0), RealValue(0), RealValue(0), RealValue(0xFFFFFF)};
    Builtin_Call("effect_create_depth", args);
    // The second call has to find the layer and system of the first, which shows as one dynamic
    // layer holding two particles.
    Builtin_Call("effect_create_depth", args);
    int32_t atDepth = 0;
    CLayer* dynamic = nullptr;
    for (CLayer* layer = room.m_firstLayer; layer != nullptr; layer = layer->m_next) {
        if (layer->m_depth != 100) continue;
        ++atDepth;
        if (layer->m_dynamic) dynamic = layer;
    }
    EXPECT_EQ(atDepth, 2) << "the fixed layer and one dynamic layer";
    ASSERT_NE(dynamic, nullptr);
    EXPECT_EQ(ParticleSystem_CountParticles(dynamic->m_effectSystemId), 2);
    // The link holds in both directions: the layer knows its effect system, and that system
    // reports the layer.
    EXPECT_EQ(ParticleSystem_GetLayer(dynamic->m_effectSystemId), dynamic->m_id);

    // Puts something in the shared system above, so that the zero after the clear means it was
    // emptied.
    Builtin_Call("effect_create_above", {RealValue(6), RealValue(0), RealValue(0), RealValue(0), RealValue(0)});
    Builtin_Call("effect_clear", {});
    EXPECT_EQ(ParticleSystem_CountParticles(g_SimpleEffectSystemAbove), 0);
    EXPECT_EQ(ParticleSystem_CountParticles(dynamic->m_effectSystemId), 2) << "a layer's effects stay";
}

} // namespace particle_effects_test
