// In double precision: the argument reduction and the series are exact far
// beyond a float's 24 bits, so each result is the float nearest the true
// value, but where the true value lies within about 10^-7 of a unit in the
// last place of a half-way point. Four lanes a register where the processor
// has AVX2, two (the baseline's registers) otherwise; both give the same
// bits, since each lane's operations are the same and none is fused.
#include "particle/Particle_Maths.h"

#include <immintrin.h>

#include <cmath>
#include <cstring>

namespace {

constexpr uint64_t kSignBit = uint64_t(1) << 63;

// Below this magnitude the quadrant count stays under 2^19, where the two
// parts of pi / 2 reduce the argument to far better than double precision.
constexpr double kReducedRange = 524288.0;
constexpr double kTwoOverPi = 0.63661977236758134308;
// pi / 2 in two parts: the first of 33 bits, so that its product with a
// quadrant count below 2^20 is exact.
constexpr double kHalfPiHigh = 1.57079632673412561417e+00;
constexpr double kHalfPiLow = 6.07710050650619224932e-11;
// Added to a double below 2^51 in magnitude, it rounds the value to a whole
// number, which the low bits of the sum then hold.
constexpr double kRounder = 6755399441055744.0; // 1.5 x 2^52
// sin r = r (1 + z S(z)) (which keeps the sign of a zero) and
// cos r = 1 - z / 2 + z^2 C(z), z = r^2, are their Taylor series to r^13
// and r^14: the next terms are below 10^-13 on [-pi / 4, pi / 4].

// atan t for t in [0, 1] is c + atan u, c the nearest of 0, pi / 8 and
// pi / 4 and u = (t - tan c) / (1 + t tan c), so |u| <= tan(pi / 16), where
// the series to u^15 leaves less than 10^-13.
constexpr double kPiDouble = 3.14159265358979323846;
constexpr double kTanPiOver16 = 0.19891236737965800691;
constexpr double kTan3PiOver16 = 0.66817863791929891999;
constexpr double kTanPiOver8 = 0.41421356237309504880;

#define LANES 2
#define LANES_NAME two
#define LANES_TARGET
#define LANES_SQRT(v) _mm_sqrt_ps(__m128(v))
#include "particle/Particle_MathsLanes.inc"
#undef LANES
#undef LANES_NAME
#undef LANES_TARGET
#undef LANES_SQRT

#define LANES 4
#define LANES_NAME four
#define LANES_TARGET __attribute__((target("avx2")))
#define LANES_SQRT(v) _mm256_sqrt_ps(__m256(v))
#include "particle/Particle_MathsLanes.inc"
#undef LANES
#undef LANES_NAME
#undef LANES_TARGET
#undef LANES_SQRT

bool HasFourLanes()
{
    __builtin_cpu_init(); // it may not have run yet where statics start
    return __builtin_cpu_supports("avx2");
}

int32_t s_registerLanes = HasFourLanes() ? 4 : 2;

} // namespace

bool Particle_SetMathsLanes(int32_t lanes)
{
    if (lanes != 2 && !(lanes == 4 && HasFourLanes())) return false;
    s_registerLanes = lanes;
    return true;
}

int32_t Particle_MathsLanes() { return s_registerLanes; }

void Particle_SinCos(const float* x, float* sines, float* cosines, int32_t n)
{
    if (s_registerLanes == 4) four::SinCos(x, sines, cosines, n);
    else two::SinCos(x, sines, cosines, n);
}

void Particle_Atan2(const float* y, const float* x, float* angles, int32_t n)
{
    if (s_registerLanes == 4) four::Atan2(y, x, angles, n);
    else two::Atan2(y, x, angles, n);
}

void Particle_MoveLanes(ParticleLanes& lanes, int32_t n, const ParticleMotion& motion)
{
    // Whole registers of the wider form.
    const int32_t rounded = (n + 7) & ~7;
    if (s_registerLanes == 4) four::MoveLanes(lanes, rounded, motion);
    else two::MoveLanes(lanes, rounded, motion);
}
