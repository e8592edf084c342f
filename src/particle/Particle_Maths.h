// Sines, cosines and arctangents of whole batches of floats, for the
// particle update (three of them per particle and step).
//
// Accuracy, against the true value (the double-precision library result
// rounded to float), the sign of a zero kept:
//   - sine and cosine: within 2 units in the last place (the argument is
//     reduced in double precision, the polynomials are the float ones of
//     the Cephes library); about one result in six is not the nearest float;
//   - arctangent: within 1 unit, nearly always the nearest float (worked in
//     double precision throughout).
// Arguments the fast path does not take get the float library's own
// result: for the sine and cosine |x| above 524288 and non-finite x, for
// the arctangent a zero or non-finite x and a non-finite y. The particles
// only move by these numbers; nothing stored or compared depends on their
// last bits.
#pragma once

#include <cstdint>

// Each works on n lanes from the start of its arrays, n a multiple of 8;
// the outputs may not overlap the inputs.
void Particle_SinCos(const float* x, float* sines, float* cosines, int32_t n);
void Particle_Atan2(const float* y, const float* x, float* angles, int32_t n);

// The lanes (of doubles) a register the two work with: 8 where the
// processor has AVX-512, 4 where it has AVX2, else 2. Every width gives the
// same results; the setter (for the tests) refuses a width the processor
// lacks.
int32_t Particle_MathsLanes();
bool Particle_SetMathsLanes(int32_t lanes);

// ---- the movement and appearance of a run of particles ------------------------

inline constexpr float kParticlePi = 3.1415927f;
inline constexpr float kParticleToRadians = kParticlePi / 180.0f;
inline constexpr int32_t kParticleLanes = 64;
// Room past the last lane for a run's last register (16 floats).
inline constexpr int32_t kParticleLaneRoom = kParticleLanes + 16;
// The steps of a cycle of the direction's and the speed's wiggles.
inline constexpr uint32_t kParticleDirectionWiggleSteps = 24;
inline constexpr uint32_t kParticleSpeedWiggleSteps = 20;

// Runs of particles, each of one type, a field to an array (each array
// starts a cache line, as the widest registers like). Lanes past a run hold
// what was there before; their results are never read.
struct alignas(64) ParticleLanes {
    float x[kParticleLaneRoom], y[kParticleLaneRoom];
    float speed[kParticleLaneRoom], direction[kParticleLaneRoom], angle[kParticleLaneRoom];
    float xsize[kParticleLaneRoom], ysize[kParticleLaneRoom];
    int32_t age[kParticleLaneRoom], life[kParticleLaneRoom], seed[kParticleLaneRoom];
    float alpha[kParticleLaneRoom];
    // With gravity, the direction as the particle keeps it: where the pull
    // left it outside [0, 360) (NaN too), v - 360 floor(v / 360).
    float heading[kParticleLaneRoom];
    // Working room.
    float radians[kParticleLaneRoom], sines[kParticleLaneRoom], cosines[kParticleLaneRoom];
    float vx[kParticleLaneRoom], vy[kParticleLaneRoom], atans[kParticleLaneRoom], steps[kParticleLaneRoom];
};

// What a run's type gives every particle of the run.
struct ParticleMotion {
    float speedIncrement, directionIncrement, angleIncrement;
    bool gravity;
    float gravityX, gravityY; // cos and sin of the gravity's direction, times its amount
    float directionWiggle, speedWiggle;
    float xsizeIncrement, ysizeIncrement;
    float alpha1, alpha2, alpha3;
};

// One step of the run in lanes [first, first + n): the increments, the
// gravity's pull, the wiggled move, the sizes and the alpha over the life,
// each worked out as the particle update does it for one particle. The
// work goes on to the end of the run's last register, so the lanes past
// the run up to 15 further may change: runs that share the lanes are moved
// from the last. The wiggles' waves are those Particle_Wiggle tables, at the
// phases the age and the seed give.
void Particle_MoveLanes(ParticleLanes& lanes, int32_t first, int32_t n, const ParticleMotion& motion);
