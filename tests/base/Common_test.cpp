/*
 * Checks the engine's random generator, whose state is global: sixteen words, an index and the
 * last seed. Tests therefore seed it or save its state first, then draw, and restore the saved
 * state to replay the same draw through another function. A separate WELL512a implementation,
 * started from a saved state, confirms the sequence.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "base/Common.h"

namespace {

// WELL512a as its authors published it (state-index macros), kept apart
// from the engine's code so the two can check each other.
struct ReferenceWell512 {
    uint32_t STATE[16];
    unsigned state_i = 0;

    // Copies the state, so the reference advances on its own while the engine draws from the
    // globals.
    explicit ReferenceWell512(const RandomState& s)
    {
        for (int k = 0; k < 16; ++k) STATE[k] = s.state[k];
        state_i = s.index;
    }
    // One step reads four words before it writes any. The new V1 replaces the current word, then
    // the index moves back by one (adding 15 modulo 16) and the new V0 goes there as the result.
    // From index 0 it reads words 0, 13, 9 and 15, writes 0 and 15, and ends at index 15.
    uint32_t Next()
    {
        const uint32_t V0 = STATE[state_i];
        const uint32_t VM1 = STATE[(state_i + 13) & 0xf];
        const uint32_t VM2 = STATE[(state_i + 9) & 0xf];
        const uint32_t z0 = STATE[(state_i + 15) & 0xf];
        const uint32_t z1 = (V0 ^ (V0 << 16)) ^ (VM1 ^ (VM1 << 15));
        const uint32_t z2 = VM2 ^ (VM2 >> 11);
        const uint32_t newV1 = z1 ^ z2;
        const uint32_t newV0 = (z0 ^ (z0 << 2)) ^ (z1 ^ (z1 << 18)) ^ (z2 << 28) ^ (newV1 ^ ((newV1 << 5) & 0xda442d24u));
        STATE[state_i] = newV1;
        state_i = (state_i + 15) & 0xf;
        STATE[state_i] = newV0;
        return STATE[state_i];
    }
};

std::vector<uint32_t> Draw(int count)
{
    std::vector<uint32_t> out;
    for (int k = 0; k < count; ++k) out.push_back(Random_Next());
    return out;
}

// The seed is read before Random_SetSeed(0), which would make it zero in any case. The exit code
// carries the result back to the parent process.
TEST(Random, ProcessStartsAsIfSeededWithZero)
{
    // A fresh process, so no other test has drawn from the generator yet.
    EXPECT_EXIT(
        {
            const std::vector<uint32_t> atStart = Draw(32);
            const bool seedZero = Random_GetSeed() == 0;
            Random_SetSeed(0);
            std::exit(seedZero && Draw(32) == atStart ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Random, SeedingsChainTheLinearCongruentialStep)
{
    struct Row {
        uint32_t (*seeding)(uint32_t);
        uint32_t limit; // every word is below it
        uint32_t words[3];
    };
    // 16-bit seeding keeps the high half of each step, 31-bit seeding the
    // step masked with 0x7FFFFFFF.
    const Row rows[] = {
        {Random_SetSeed, 65536u, {38u, 162u, 567u}},
        {Random_SetSeedMasked, 0x80000000u, {0x269EC3u, 0x1E278E7Au, 0x52F65B55u}},
    };
    for (const Row& row : rows) {
        RandomState s;
        EXPECT_EQ(row.seeding(0), 0u);
        Random_SaveState(&s);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(s.state[k], row.words[k]) << k;
        for (uint32_t word : s.state) EXPECT_LT(word, row.limit);
        EXPECT_EQ(s.index, 0u);
        EXPECT_EQ(s.seed, 0u);
    }
}

TEST(Random, TheTwoSeedingsDifferAndBothResetIndexAndRememberTheSeed)
{
    RandomState a, b;
    Random_SetSeed(12345);
    // A draw before each reseeding moves the index, so finding it at 0 afterwards proves the
    // reset.
    Random_Next();
    Random_SetSeed(12345);
    Random_SaveState(&a);
    Random_Next();
    Random_SetSeedMasked(12345);
    Random_SaveState(&b);
    EXPECT_NE(std::vector<uint32_t>(a.state, a.state + 16), std::vector<uint32_t>(b.state, b.state + 16));
    EXPECT_EQ(a.index, 0u);
    EXPECT_EQ(b.index, 0u);
    EXPECT_EQ(a.seed, 12345u);
    EXPECT_EQ(b.seed, 12345u);
    EXPECT_EQ(Random_GetSeed(), 12345u);
}

TEST(Random, NextMatchesThePublishedWell512a)
{
    for (uint32_t seed : {0u, 1u, 0xFFFFFFFFu}) {
        RandomState s;
        Random_SetSeedMasked(seed);
        Random_SaveState(&s);
        ReferenceWell512 reference(s);
        // Stops at the first mismatch, since later draws depend on the same state.
        for (int k = 0; k < 1000; ++k) ASSERT_EQ(Random_Next(), reference.Next()) << seed << " draw " << k;
    }
}

TEST(Random, SaveDrawRestoreDrawRepeats)
{
    Random_SetSeed(77);
    // Moves the index off 0, so restoring the words alone would not be enough.
    Draw(5);
    RandomState saved;
    Random_SaveState(&saved);
    const std::vector<uint32_t> first = Draw(20);
    Random_RestoreState(&saved);
    EXPECT_EQ(Draw(20), first);
    EXPECT_EQ(sizeof(RandomState), 72u);
}

TEST(Random, IntBelowUsesTheMagnitude)
{
    Random_SetSeed(3);
    for (int k = 0; k < 500; ++k) {
        EXPECT_LT(Random_IntBelow(-6), 6u);
        EXPECT_LT(Random_IntBelow(6), 6u);
    }
    RandomState saved;
    Random_SaveState(&saved);
    const uint32_t negative = Random_IntBelow(-6);
    Random_RestoreState(&saved);
    EXPECT_EQ(negative, Random_IntBelow(6));
    Random_RestoreState(&saved);
    // The magnitude of INT32_MIN is 2^31, which does not fit in an int32_t, so the limit has to be
    // unsigned.
    const uint32_t lowest = Random_IntBelow(INT32_MIN);
    Random_RestoreState(&saved);
    EXPECT_EQ(lowest, Random_Next() % 0x80000000u);
}

TEST(Random, RealScalesOneDrawByTwoToTheMinus32)
{
    Random_SetSeed(9);
    RandomState saved;
    Random_SaveState(&saved);
    const double one = Random_Real(1.0);
    Random_RestoreState(&saved);
    const double two = Random_Real(2.0);
    Random_RestoreState(&saved);
    const uint32_t draw = Random_Next();
    // Exact comparison works because a 32-bit draw fits in a double and powers of two change only
    // its exponent. The largest draw gives 4294967295 / 4294967296, still below 1.
    EXPECT_EQ(two, one * 2.0);
    EXPECT_EQ(one, double(draw) / 4294967296.0);
    EXPECT_GE(one, 0.0);
    EXPECT_LT(one, 1.0);
}

} // namespace
