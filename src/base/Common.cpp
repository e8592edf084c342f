/*
 * Holds one generator state that the seeding functions fill and Random_Next advances. The other
 * draws are built on Random_Next, so the number and order of calls decide every later value.
 */
#include "base/Common.h"

namespace {

constexpr uint32_t kWellMask = 0xDA442D24u;

constexpr uint32_t Lcg_Step(uint32_t x) { return x * 214013u + 2531011u; }

constexpr RandomState Random_Seeded16(uint32_t seed)
{
    RandomState s{};
    uint32_t x = seed;
    for (uint32_t& word : s.state) {
        // The shifted value is also the next input: seed 0 gives 2531011 >> 16 = 38, then 162.
        x = Lcg_Step(x) >> 16;
        word = x;
    }
    s.index = 0;
    s.seed = seed;
    return s;
}

// Built at compile time, so initialisers of other globals can already draw from it.
constinit RandomState g_Random = Random_Seeded16(0);

} // namespace

uint32_t Random_SetSeed(uint32_t seed)
{
    g_Random = Random_Seeded16(seed);
    return seed;
}

uint32_t Random_SetSeedMasked(uint32_t seed)
{
    uint32_t x = seed;
    for (uint32_t& word : g_Random.state) {
        x = Lcg_Step(x) & 0x7FFFFFFFu;
        word = x;
    }
    g_Random.index = 0;
    g_Random.seed = seed;
    return seed;
}

uint32_t Random_GetSeed() { return g_Random.seed; }

uint32_t Random_Next()
{
    uint32_t* S = g_Random.state;
    uint32_t i = g_Random.index;
    uint32_t a = S[i];
    uint32_t t = S[(i + 13) & 15];
    const uint32_t b = a ^ t ^ (a << 16) ^ (t << 15);
    t = S[(i + 9) & 15];
    t ^= t >> 11;
    a = b ^ t;
    S[i] = a;
    const uint32_t d = a ^ ((a << 5) & kWellMask);
    // Steps the index back by one, from 0 round to 15.
    i = (i + 15) & 15;
    a = S[i];
    S[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (t << 28);
    g_Random.index = i;
    return S[i];
}

uint32_t Random_IntBelow(int32_t n)
{
    // Unsigned negation also covers the lowest int32_t, giving 2^31.
    const uint32_t magnitude = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
    return Random_Next() % magnitude;
}

int64_t Random_Int64Mod(int64_t m)
{
    // The low half is drawn first; swapping the draws would change the results of a seed.
    const uint64_t low = Random_Next();
    const uint64_t high = Random_Next() & 0x7FFFFFFFu;
    const uint64_t value = high << 32 | low;
    const uint64_t magnitude = m < 0 ? 0 - uint64_t(m) : uint64_t(m);
    const int64_t remainder = int64_t(value % magnitude);
    return m < 0 ? -remainder : remainder;
}

double Random_Real(double x)
{
    // The factor is 2^-32, so a draw of 0x80000000 gives 0.5 and the largest stays below 1.
    const double unit = double(Random_Next()) * 2.3283064365386963e-10;
    return x == 1.0 ? unit : unit * x;
}

void Random_SaveState(RandomState* record) { *record = g_Random; }
// The index must be 0 to 15, as Random_Next uses it unmasked.
void Random_RestoreState(const RandomState* record) { g_Random = *record; }
