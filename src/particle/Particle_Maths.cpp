// Two lanes at a time (the width of the baseline's vector registers) in
// double precision: the argument reduction and the
// series are exact far beyond a float's 24 bits, so each result is the
// float nearest the true value, but where the true value lies within about
// 10^-7 of a unit in the last place of a half-way point.
#include "particle/Particle_Maths.h"

#include <cmath>
#include <cstring>

namespace {

typedef float F2 __attribute__((vector_size(8)));
typedef double D2 __attribute__((vector_size(16)));
typedef int64_t L2 __attribute__((vector_size(16)));
typedef uint64_t U2 __attribute__((vector_size(16)));

constexpr uint64_t kSignBit = uint64_t(1) << 63;

D2 Widen(const float* lanes)
{
    F2 f;
    std::memcpy(&f, lanes, sizeof f);
    return __builtin_convertvector(f, D2);
}

void Narrow(float* lanes, D2 d)
{
    const F2 f = __builtin_convertvector(d, F2);
    std::memcpy(lanes, &f, sizeof f);
}

D2 Select(L2 mask, D2 a, D2 b) { return (D2)((mask & (L2)a) | (~mask & (L2)b)); }

D2 Abs(D2 v) { return (D2)((U2)v & ~kSignBit); }

// v with its sign turned where `bits` holds the sign bit.
D2 FlipSign(D2 v, U2 bits) { return (D2)((U2)v ^ (bits & kSignBit)); }

bool AllSet(L2 mask) { return (mask[0] & mask[1]) != 0; }

// ---- sine and cosine ----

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

// sin r = r (1 + z S(z)) (which keeps the sign of a zero) and cos r = 1 - z / 2 + z^2 C(z), z = r^2, the
// Taylor series to r^13 and r^14 (the next terms are below 10^-13 on
// [-pi / 4, pi / 4]).
D2 SinSeries(D2 r, D2 z)
{
    const D2 s = -1.0 / 6 + z * (1.0 / 120 + z * (-1.0 / 5040 + z * (1.0 / 362880 + z * (-1.0 / 39916800 + z * (1.0 / 6227020800)))));
    return r * (1 + z * s);
}

D2 CosSeries(D2 z)
{
    const D2 c = 1.0 / 24 + z * (-1.0 / 720 + z * (1.0 / 40320 + z * (-1.0 / 3628800 + z * (1.0 / 479001600 + z * (-1.0 / 87178291200)))));
    return 1 - 0.5 * z + z * z * c;
}

void SinCos2(const float* in, float* sines, float* cosines)
{
    const D2 x = Widen(in);
    const D2 t = x * kTwoOverPi + kRounder;
    const U2 quadrant = (U2)t;
    const D2 j = t - kRounder;
    const D2 r = (x - j * kHalfPiHigh) - j * kHalfPiLow;
    const D2 z = r * r;
    const D2 sinR = SinSeries(r, z);
    const D2 cosR = CosSeries(z);
    // x = r + q pi / 2: odd quadrants swap the two, the sine is negative in
    // quadrants 2 and 3, the cosine in 1 and 2.
    const L2 odd = (L2)((quadrant & 1) != 0);
    Narrow(sines, FlipSign(Select(odd, cosR, sinR), (quadrant & 2) << 62));
    Narrow(cosines, FlipSign(Select(odd, sinR, cosR), ((quadrant + 1) & 2) << 62));
    if (AllSet(Abs(x) <= kReducedRange)) return;
    for (int32_t k = 0; k < 2; ++k) {
        if (std::fabs(in[k]) <= float(kReducedRange)) continue;
        sines[k] = std::sin(in[k]);
        cosines[k] = std::cos(in[k]);
    }
}

// ---- arctangent ----

constexpr double kPiDouble = 3.14159265358979323846;
constexpr double kTanPiOver16 = 0.19891236737965800691;
constexpr double kTan3PiOver16 = 0.66817863791929891999;
constexpr double kTanPiOver8 = 0.41421356237309504880;

// atan u for |u| <= tan(pi / 16): the series to u^15 (the next term is
// below 10^-13).
D2 AtanSeries(D2 u)
{
    const D2 z = u * u;
    const D2 a = -1.0 / 3 + z * (1.0 / 5 + z * (-1.0 / 7 + z * (1.0 / 9 + z * (-1.0 / 11 + z * (1.0 / 13 + z * (-1.0 / 15))))));
    return u + u * z * a;
}

void Atan22(const float* yIn, const float* xIn, float* angles)
{
    const D2 y = Widen(yIn), x = Widen(xIn);
    const D2 ax = Abs(x), ay = Abs(y);
    // atan of the smaller over the larger, in [0, pi / 4], as c + atan u
    // with c the nearest of 0, pi / 8 and pi / 4.
    const L2 steep = ay > ax;
    const D2 t = Select(steep, ax, ay) / Select(steep, ay, ax);
    const L2 middle = t > kTanPiOver16, high = t > kTan3PiOver16;
    const D2 centre = Select(high, D2{} + kPiDouble / 4, Select(middle, D2{} + kPiDouble / 8, D2{}));
    const D2 tanCentre = Select(high, D2{} + 1, Select(middle, D2{} + kTanPiOver8, D2{}));
    D2 a = centre + AtanSeries((t - tanCentre) / (1 + t * tanCentre));
    a = Select(steep, kPiDouble / 2 - a, a);
    a = Select(x < 0, kPiDouble - a, a);
    Narrow(angles, FlipSign(a, (U2)y));
    // Zero and non-finite x, and non-finite y, take the library's rules.
    if (AllSet((ax > 0) & (ax <= __DBL_MAX__) & (ay <= __DBL_MAX__))) return;
    for (int32_t k = 0; k < 2; ++k) {
        if (xIn[k] != 0 && std::isfinite(xIn[k]) && std::isfinite(yIn[k])) continue;
        angles[k] = std::atan2(yIn[k], xIn[k]);
    }
}

} // namespace

void Particle_SinCos(const float* x, float* sines, float* cosines, int32_t n)
{
    for (int32_t k = 0; k < n; k += 2) SinCos2(x + k, sines + k, cosines + k);
}

void Particle_Atan2(const float* y, const float* x, float* angles, int32_t n)
{
    for (int32_t k = 0; k < n; k += 2) Atan22(y + k, x + k, angles + k);
}
