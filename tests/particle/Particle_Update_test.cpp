// Spawning and the per-step update, with a fixed seed: emission counts,
// motion, alpha over the life, children and the emitter timers.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "common/ScriptErrorCapture.h"
#include "particle/ParticleWorld.h"

namespace particle_update_test {

// Each test starts with one new system holding one emitter, and one new particle type. The tests
// keep ids and look the emitter up through them, while a test that needs a field without a setter,
// such as the mode or the relative flag, writes it through the pointer from Emitter().
class ParticleUpdate : public ParticleWorld {
protected:
    void SetUp() override
    {
        ParticleWorld::SetUp();
        // SystemWithEmitter returns the system's id and writes the emitter's id through its
        // argument, so one call fills both members.
        system = SystemWithEmitter(&emitter);
        type = ParticleType_Create();
    }
    // The particles one emission over the region makes.
    int32_t EmitOnce(float width, float height, float number, bool relative = false)
    {
        CParticleEmitter* e = Emitter(system, emitter);
        // The flag stays on the emitter after the call, so it is written for each emission and a
        // relative case can't leak into the next one.
        e->relative = relative;
        // Clearing first makes the count read below the yield of this one emission. The emission
        // is called directly, with no system update, so no particle ages or dies before it is
        // counted.
        ParticleSystem_ClearParticles(system);
        ParticleEmitter_Emit(ParticleSystem_Find(system), e, 0, 0, width, height, 0, 0, type, number);
        return e->count;
    }
    // The value -1 stands until SetUp stores the real ids.
    int32_t system = -1, emitter = -1, type = -1;
};

// The fraction of the number acts as a chance. 2.25 gives 2 particles plus a third one time in
// four, for a mean of 2.25, while a negative whole number -n gives one particle with chance 1/n,
// so -4 averages 0.25.
TEST_F(ParticleUpdate, EmissionCountsFollowTheNumber)
{
    struct Case {
        const char* what;
        float width, height, number;
        bool relative;
        int32_t low, high; // each emission's count lies in [low, high]
        double mean;       // and the mean over the runs is about this
    };
    const Case cases[] = {
        {"2.25 emits 3 one time in four", 10, 10, 2.25f, false, 2, 3, 2.25},
        {"-4 emits one one time in four", 10, 10, -4, false, 0, 1, 0.25},
        {"a relative 100 x 100 region with number 1", 100, 100, 1, true, 0, 1, 0.3},
        {"-0.5 (no whole part) emits nothing", 10, 10, -0.5f, false, 0, 0, 0},
        {"0 emits nothing", 10, 10, 0, false, 0, 0, 0},
    };
    // The count is large enough for the tolerance of 0.03. A yes-or-no draw with chance 0.25
    // spreads by about 0.43, and 0.43 / sqrt(4000) is about 0.007, so the allowed error is more
    // than four times the usual one.
    constexpr int kRuns = 4000;
    for (const Case& c : cases) {
        int64_t total = 0;
        for (int i = 0; i < kRuns; ++i) {
            const int32_t n = EmitOnce(c.width, c.height, c.number, c.relative);
            // An assertion ends the test at the first count out of bounds instead of reporting up
            // to 4000 of them.
            ASSERT_GE(n, c.low) << c.what;
            ASSERT_LE(n, c.high) << c.what;
            total += n;
        }
        EXPECT_NEAR(double(total) / kRuns, c.mean, 0.03) << c.what;
    }
}

TEST_F(ParticleUpdate, RegionShapesHoldTheirParticles)
{
    CParticleEmitter* e = Emitter(system, emitter);
    CParticleSystem* s = ParticleSystem_Find(system);
    // The bounds on position have to hold for each of the three distributions, since a
    // distribution changes how densely the region is filled but not its outline.
    for (const int32_t distribution : {0, 1, 2}) {
        ParticleSystem_ClearParticles(system);
        // Shape 3 is the diagonal of the region. From (0, 0) to (100, 50) it gives y = x * 0.5, so
        // a particle at x = 40 has y = 20.
        ParticleEmitter_Emit(s, e, 0, 0, 100, 50, 3, distribution, type, 200);
        for (int32_t i = 0; i < e->count; ++i) EXPECT_NEAR(e->particles.y[size_t(i)], e->particles.x[size_t(i)] * 0.5f, 1e-3f) << "on the line";
        // The line's particles must go before the ellipse is tested: a point such as (2, 1) is on
        // the diagonal but outside the ellipse, and the count would exceed 200.
        ParticleSystem_ClearParticles(system);
        ParticleEmitter_Emit(s, e, 0, 0, 100, 100, 1, distribution, type, 200);
        // This also keeps the loop below from passing over an empty emitter.
        ASSERT_EQ(e->count, 200);
        for (int32_t i = 0; i < e->count; ++i) {
            // The region's ellipse is a circle about (50, 50) with radius 50, so the squared
            // distance is at most 2500. The extra 0.5 in the check absorbs float rounding.
            const float dx = e->particles.x[size_t(i)] - 50, dy = e->particles.y[size_t(i)] - 50;
            EXPECT_LE(dx * dx + dy * dy, 2500.5f) << "inside the ellipse";
        }
    }
}

// The count equals the step number only while nothing dies, so this also relies on the default
// life being longer than five steps.
TEST_F(ParticleUpdate, AStreamOfOneWithoutIntervalEmitsOneEachStep)
{
    ParticleEmitter_SetStream(system, emitter, type, 1);
    for (int32_t step = 1; step <= 5; ++step) {
        ParticleSystem_Update(system);
        EXPECT_EQ(ParticleSystem_CountParticles(system), step);
    }
    // Giving 3 as both ends of the range leaves nothing to chance, so the exact steps can be
    // checked.
    ParticleEmitter_SetInterval(system, emitter, 3, 3, kTimeUnitFrames);
    ParticleSystem_ClearParticles(system);
    int32_t counts[6];
    for (int32_t& n : counts) {
        ParticleSystem_Update(system);
        n = ParticleSystem_CountParticles(system);
    }
    // Index i holds the count after step i + 1. The emissions fall on steps 3 and 6, which are
    // indices 2 and 5.
    EXPECT_EQ(counts[1], 0);
    EXPECT_EQ(counts[2], 1);
    EXPECT_EQ(counts[5], 2) << "every third step";
}

// With a delay of 2 frames, step 1 emits nothing and step 2 emits the whole stream of 4. The three
// further steps show that the timer doesn't start again.
TEST_F(ParticleUpdate, ABurstModeEmitterEmitsOnceWhenItsDelayRunsOut)
{
    CParticleEmitter* e = Emitter(system, emitter);
    e->mode = kEmitterModeBurst;
    ParticleEmitter_SetStream(system, emitter, type, 4);
    ParticleEmitter_SetDelay(system, emitter, 2, 2, kTimeUnitFrames);
    ParticleSystem_Update(system);
    EXPECT_EQ(ParticleSystem_CountParticles(system), 0);
    ParticleSystem_Update(system);
    EXPECT_EQ(ParticleSystem_CountParticles(system), 4);
    for (int i = 0; i < 3; ++i) ParticleSystem_Update(system);
    EXPECT_EQ(ParticleSystem_CountParticles(system), 4) << "and never again";
}

TEST_F(ParticleUpdate, GravityTurnsAndSpeedsTheParticle)
{
    ParticleType_SetSpeed(type, 2, 2, 0, 0);
    ParticleType_SetGravity(type, 0.5f, 270);
    ParticleSystem_CreateParticles(system, 0, 0, type, 1);
    ParticleSystem_Update(system);
    const Particle p = ParticleAt(system, emitter, 0);
    EXPECT_NEAR(p.speed, 2.0616f, 1e-3f);
    EXPECT_NEAR(p.direction, 345.96f, 0.01f);
    EXPECT_NEAR(p.x, 2.0f, 1e-4f);
    EXPECT_NEAR(p.y, 0.5f, 1e-4f) << "down the screen";
}

TEST_F(ParticleUpdate, EachRunOfTypesInOneEmitterMovesByItsOwnType)
{
    // Runs of lengths that are not whole registers, in one batch and past
    // it, alternating between a type that speeds up and one that does not.
    const int32_t steady = ParticleType_Create();
    // The fourth argument is the change of speed per step. It is added before the move, so after
    // one step this type has speed 2 and x = 2, against 1 and 1 for the steady type.
    ParticleType_SetSpeed(type, 1, 1, 1, 0);
    ParticleType_SetSpeed(steady, 1, 1, 0, 0);
    const int32_t runs[] = {3, 5, 2, 13, 1, 70, 9};
    // This list records the type expected at each index. It relies on the emitter storing
    // particles in the order they were created.
    std::vector<int32_t> types;
    for (size_t r = 0; r < std::size(runs); ++r) {
        const int32_t t = r % 2 == 0 ? type : steady;
        ParticleSystem_CreateParticles(system, 0, 0, t, runs[r]);
        types.insert(types.end(), size_t(runs[r]), t);
    }
    ParticleSystem_Update(system);
    // The lengths add up to 103. The assertion stops the test before the loop could read an index
    // that doesn't exist.
    ASSERT_EQ(ParticleSystem_CountParticles(system), int32_t(types.size()));
    for (size_t i = 0; i < types.size(); ++i) {
        const Particle p = ParticleAt(system, emitter, int32_t(i));
        const float speed = types[i] == type ? 2.0f : 1.0f;
        // Exact comparison works here because small whole numbers have exact float values.
        EXPECT_EQ(p.speed, speed) << "particle " << i;
        EXPECT_EQ(p.x, speed) << "particle " << i;
    }
}

// The three values lie at the start, middle and end of the life. At age 3 of 10 the alpha is 1 -
// 0.5 * (3 / 5) = 0.7, and at age 6 it is 0.5 - 0.5 * (1 / 5) = 0.4. The sixth value is there to
// cross from the first half into the second.
TEST_F(ParticleUpdate, AlphaRunsThroughItsThreeValuesOverTheLife)
{
    ParticleType_SetLife(type, 10, 10);
    ParticleType_SetAlpha3(type, 1, 0.5f, 0);
    ParticleSystem_CreateParticles(system, 0, 0, type, 1);
    const float expected[] = {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f};
    for (const float alpha : expected) {
        ParticleSystem_Update(system);
        EXPECT_NEAR(ParticleAt(system, emitter, 0).alpha, alpha, 1e-6f);
    }
}

TEST_F(ParticleUpdate, DeathChildrenAreBornWhereTheParentDiedAlreadyOneStepOld)
{
    const int32_t child = ParticleType_Create();
    // A life of 1 makes both parents die in the first update. Each leaves 3 children and is itself
    // removed, hence 6 particles and not 8.
    ParticleType_SetLife(type, 1, 1);
    ParticleType_SetSpeed(type, 0, 0, 0, 0);
    ParticleType_SetDeath(type, 3, child);
    ParticleSystem_CreateParticles(system, 7, 8, type, 2);
    ParticleSystem_Update(system);
    ASSERT_EQ(ParticleSystem_CountParticles(system), 6);
    for (int32_t i = 0; i < 6; ++i) {
        const Particle p = ParticleAt(system, emitter, i);
        EXPECT_EQ(p.type, child);
        // An age of 1 shows that the children are appended while the update is still running and
        // are then stepped by that same update.
        EXPECT_EQ(p.age, 1);
        EXPECT_EQ(p.x, 7.0f) << "where the parent died (the child type does not move)";
        EXPECT_EQ(p.y, 8.0f);
    }
}

// The parent dies and leaves two children, which reach their full life of 1 in the same update. If
// their deaths made children too, the chain would have no end.
TEST_F(ParticleUpdate, ATypeThatDiesIntoItselfMakesItsChildrenOnePassLater)
{
    ParticleType_SetLife(type, 1, 1);
    ParticleType_SetDeath(type, 2, type);
    ParticleSystem_CreateParticles(system, 0, 0, type, 1);
    ParticleSystem_Update(system);
    EXPECT_EQ(ParticleSystem_CountParticles(system), 0) << "the children died childless in the pass they were born in";
}

TEST_F(ParticleUpdate, AStepChildOfTheParticlesOwnTypeIsAnError)
{
    // The setter and the creation stay outside the capture: a type may be given itself as step
    // child, and the error is raised only once a particle of it is updated.
    ParticleType_SetStep(type, 1, type);
    ParticleSystem_CreateParticles(system, 0, 0, type, 1);
    EXPECT_EQ(ErrorMessage(ScriptError_Capture([&] { ParticleSystem_Update(system); })), "Error: a particle cannot spawn another of the same type");
}

TEST_F(ParticleUpdate, ADisabledEmittersParticlesStandStill)
{
    ParticleType_SetSpeed(type, 1, 1, 0, 0);
    ParticleSystem_CreateParticles(system, 0, 0, type, 1);
    ParticleEmitter_SetEnabled(system, emitter, false);
    ParticleSystem_Update(system);
    EXPECT_EQ(ParticleAt(system, emitter, 0).age, 0);
    ParticleEmitter_SetEnabled(system, emitter, true);
    ParticleSystem_Update(system);
    // The step spent disabled isn't caught up afterwards. One enabled step gives age 1 and x = 1.
    EXPECT_EQ(ParticleAt(system, emitter, 0).age, 1);
    EXPECT_EQ(ParticleAt(system, emitter, 0).x, 1.0f);
}

TEST_F(ParticleUpdate, ASteadyStreamReusesItsRecords)
{
    ParticleType_SetLife(type, 5, 5);
    ParticleEmitter_SetStream(system, emitter, type, 10);
    // With 10 new particles a step and a life of 5, the population levels off at 10 * 5 = 50. Ten
    // steps reach that level, so the size and addresses taken next belong to a store that has
    // finished growing.
    for (int i = 0; i < 10; ++i) ParticleSystem_Update(system);
    const CParticleEmitter* e = Emitter(system, emitter);
    const size_t entries = e->particles.Size();
    // The raw addresses are kept on purpose: a reallocated array would normally show up as a
    // different pointer even if its size were the same.
    const float* xs = e->particles.x.data();
    const uint32_t* colours = e->particles.color.data();
    for (int i = 0; i < 50; ++i) ParticleSystem_Update(system);
    EXPECT_EQ(e->particles.Size(), entries) << "the store did not grow";
    EXPECT_EQ(e->particles.x.data(), xs) << "nor were its arrays made again";
    EXPECT_EQ(e->particles.color.data(), colours);
    EXPECT_EQ(e->count, 50);
}

TEST_F(ParticleUpdate, ColoursBlendOverTheLife)
{
    ParticleType_SetLife(type, 4, 4);
    const uint32_t two[2] = {0x000000, 0x0000FF};
    ParticleType_SetColours(type, 1, two, 2);
    ParticleSystem_CreateParticles(system, 0, 0, type, 1);
    EXPECT_EQ(ParticleAt(system, emitter, 0).color, 0u);
    ParticleSystem_Update(system);
    ParticleSystem_Update(system);
    // After 2 of 4 steps the low byte is 255 * 0.5 = 127.5, which rounds to 128, or 0x80.
    EXPECT_EQ(ParticleAt(system, emitter, 0).color, 0x000080u) << "half way (127.5 rounds to even)";
    ParticleSystem_CreateParticlesColour(system, 0, 0, type, 0x00FF00, 1);
    ParticleSystem_Update(system);
    // The first particle is now 3 steps old out of 4, so it is still alive and the new one is at
    // index 1.
    EXPECT_EQ(ParticleAt(system, emitter, 1).color, 0x00FF00u) << "an override keeps its colour";
}

} // namespace particle_update_test
