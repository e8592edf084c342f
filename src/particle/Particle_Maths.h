// Sines, cosines and arctangents of whole batches of floats, for the
// particle update (three of them per particle and step).
//
// Accuracy: each lane is within one unit in the last place of the true
// value (the double-precision library result rounded to float), the sign
// of a zero kept; nearly always it is that float. Arguments the fast path
// does not take get the float library's own result: for the sine and
// cosine |x| above 524288 and non-finite x, for the arctangent a zero or
// non-finite x and a non-finite y. The particles only move by these
// numbers; nothing stored or compared depends on their last bits.
#pragma once

#include <cstdint>

// Each works on n lanes from the start of its arrays, n a multiple of 4;
// the outputs may not overlap the inputs.
void Particle_SinCos(const float* x, float* sines, float* cosines, int32_t n);
void Particle_Atan2(const float* y, const float* x, float* angles, int32_t n);

// The lanes a register the two work with: 4 where the processor has AVX2,
// else 2. Both widths give the same results; the setter (for the tests)
// refuses a width the processor lacks.
int32_t Particle_MathsLanes();
bool Particle_SetMathsLanes(int32_t lanes);

// ---- the movement and appearance of a run of particles ------------------------

inline constexpr float kParticlePi = 3.1415927f;
inline constexpr float kParticleToRadians = kParticlePi / 180.0f;
inline constexpr int32_t kParticleLanes = 64;

// A run of particles of one type, a field to an array. Lanes past the run
// hold what earlier runs left there; their results are never read.
struct ParticleLanes {
    float x[kParticleLanes], y[kParticleLanes];
    float speed[kParticleLanes], direction[kParticleLanes], angle[kParticleLanes];
    // The two triangle waves' values this step.
    float directionWave[kParticleLanes], speedWave[kParticleLanes];
    float xsize[kParticleLanes], ysize[kParticleLanes];
    float age[kParticleLanes], life[kParticleLanes];
    float alpha[kParticleLanes];
    // Lanes whose direction the gravity left outside [0, 360) (NaN too),
    // for the caller to bring in with a floor: 1 where set.
    int32_t wrap[kParticleLanes];
    // Working room.
    float radians[kParticleLanes], sines[kParticleLanes], cosines[kParticleLanes];
    float vx[kParticleLanes], vy[kParticleLanes], atans[kParticleLanes], steps[kParticleLanes];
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

// One step of the run's first n lanes: the increments, the gravity's pull,
// the wiggled move, the sizes and the alpha over the life, each worked out
// as the particle update does it for one particle.
void Particle_MoveLanes(ParticleLanes& lanes, int32_t n, const ParticleMotion& motion);
