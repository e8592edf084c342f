// The engine's one pseudo-random generator: WELL512a, process-wide, main
// thread only, no lock. Every random value of the built-ins and of the
// engine (particles) comes from it, so a run repeats from its seed; the
// rollback code saves and restores the whole state with each game state.
//
// At process start the state is the 16-bit seeding of seed 0, so an
// unseeded run is repeatable too.
#pragma once

#include <cstdint>

// The saved generator (rollback states, saved games): 72 bytes, in memory.
struct RandomState {
    uint32_t state[16];
    uint32_t index;
    uint32_t seed;
};

// 16-bit seeding: each word is the high half of one LCG step.
uint32_t Random_SetSeed(uint32_t seed);
// 31-bit seeding: each word is one LCG step masked with 0x7FFFFFFF.
uint32_t Random_SetSeedMasked(uint32_t seed);
// The seed last given to a seeding routine.
uint32_t Random_GetSeed();
uint32_t Random_Next();
// 0 to |n| - 1; n must not be 0 (callers handle it).
uint32_t Random_IntBelow(int32_t n);
// Two draws as a 63-bit value, modulo |m| and with the sign of m; m must
// not be 0 (callers step one away from zero first).
int64_t Random_Int64Mod(int64_t m);
// In [0, x) for positive x.
double Random_Real(double x);
void Random_SaveState(RandomState* record);
void Random_RestoreState(const RandomState* record);
