// The arguments are reduced and the arctangent worked out in double
// precision; the sine and cosine series run in float on the reduced
// argument, sixteen lanes a register where the processor has AVX-512 (eight
// doubles), eight where it has AVX2, four (the baseline's registers)
// otherwise. Every width gives the same bits, since each lane's operations
// are the same and none is fused.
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
// sin r and cos r on [-pi / 4, pi / 4] in float, by the minimax
// polynomials of the Cephes library's sinf and cosf.
constexpr float kSin1 = -1.6666654611e-1f, kSin2 = 8.3321608736e-3f, kSin3 = -1.9515295891e-4f;
constexpr float kCos1 = 4.166664568298827e-2f, kCos2 = -1.388731625493765e-3f, kCos3 = 2.443315711809948e-5f;

// atan t for t in [0, 1] is c + atan u, c the nearest of 0, pi / 8 and
// pi / 4 and u = (t - tan c) / (1 + t tan c), so |u| <= tan(pi / 16), where
// the series to u^13 leaves less than 10^-11 of the value.
constexpr double kPiDouble = 3.14159265358979323846;
constexpr double kTanPiOver16 = 0.19891236737965800691;
constexpr double kTan3PiOver16 = 0.66817863791929891999;
constexpr double kTanPiOver8 = 0.41421356237309504880;

#define LANES 2
#define LANES_NAME two
#define LANES_TARGET
#define LANES_SQRT(v) _mm_sqrt_ps(__m128(v))
// (The baseline has no rounding instruction.)
#define LANES_FLOOR(v) FloorEach(v)
#include "particle/Particle_MathsLanes.inc"
#undef LANES
#undef LANES_NAME
#undef LANES_TARGET
#undef LANES_SQRT
#undef LANES_FLOOR

#define LANES 4
#define LANES_NAME four
#define LANES_TARGET __attribute__((target("avx2")))
#define LANES_SQRT(v) _mm256_sqrt_ps(__m256(v))
#define LANES_FLOOR(v) _mm256_floor_ps(__m256(v))
#include "particle/Particle_MathsLanes.inc"
#undef LANES
#undef LANES_NAME
#undef LANES_TARGET
#undef LANES_SQRT
#undef LANES_FLOOR

#define LANES 8
#define LANES_NAME eight
#define LANES_TARGET __attribute__((target("avx512f,avx512dq,avx512vl,avx512bw")))
#define LANES_SQRT(v) _mm512_maskz_sqrt_ps(0xFFFF, __m512(v))
#define LANES_FLOOR(v) _mm512_maskz_roundscale_ps(0xFFFF, __m512(v), _MM_FROUND_TO_NEG_INF)
#include "particle/Particle_MathsLanes.inc"
#undef LANES
#undef LANES_NAME
#undef LANES_TARGET
#undef LANES_SQRT
#undef LANES_FLOOR

bool Supports(int32_t lanes)
{
    __builtin_cpu_init(); // it may not have run yet where statics start
    switch (lanes) {
    case 2: return true;
    case 4: return __builtin_cpu_supports("avx2");
    case 8:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
    default: return false;
    }
}

int32_t s_registerLanes = Supports(8) ? 8 : Supports(4) ? 4 : 2;

} // namespace

bool Particle_SetMathsLanes(int32_t lanes)
{
    if (!Supports(lanes)) return false;
    s_registerLanes = lanes;
    return true;
}

int32_t Particle_MathsLanes() { return s_registerLanes; }

void Particle_SinCos(const float* x, float* sines, float* cosines, int32_t n)
{
    if (s_registerLanes == 8) {
        // Sixteen floats a register; a last group of eight takes the
        // narrower form, which gives the same bits.
        const int32_t whole = n & ~15;
        eight::SinCos(x, sines, cosines, whole);
        four::SinCos(x + whole, sines + whole, cosines + whole, n - whole);
    } else if (s_registerLanes == 4) {
        four::SinCos(x, sines, cosines, n);
    } else {
        two::SinCos(x, sines, cosines, n);
    }
}

void Particle_Atan2(const float* y, const float* x, float* angles, int32_t n)
{
    if (s_registerLanes == 8) eight::Atan2(y, x, angles, n);
    else if (s_registerLanes == 4) four::Atan2(y, x, angles, n);
    else two::Atan2(y, x, angles, n);
}

void Particle_MoveLanes(ParticleLanes& lanes, int32_t first, int32_t n, const ParticleMotion& motion)
{
    // Whole registers of the form in use (two of them for the sines' floats).
    const int32_t floats = 2 * s_registerLanes;
    const int32_t end = first + (n + floats - 1) / floats * floats;
    if (s_registerLanes == 8) eight::MoveLanes(lanes, first, end, motion);
    else if (s_registerLanes == 4) four::MoveLanes(lanes, first, end, motion);
    else two::MoveLanes(lanes, first, end, motion);
}
