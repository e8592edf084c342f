// The batch sines, cosines and arctangents against the C library's double
// results rounded to float (the true value, to far better than a float's
// precision): sines and cosines within two units in the last place,
// arctangents within one, and the lanes the library serves exactly as it
// does; at each register width the processor has, with the same bits at
// each.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "particle/Particle_Main.h"
#include "particle/Particle_Maths.h"

namespace particle_maths_test {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Floats in the order of their values, so that neighbours differ by one
// (-0 and 0 are both 0).
int64_t Ordered(float f)
{
    int32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits < 0 ? -int64_t(bits & 0x7FFFFFFF) : int64_t(bits);
}

int64_t UnitsApart(float a, float b) { return std::llabs(Ordered(a) - Ordered(b)); }

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

// The arguments: every 4096th float up to the fast path's limit (each
// binade alike), ranges a particle's radians take, the edges of the
// reduction (multiples of pi / 2, where a result is near 0), and the far
// range the library serves.
std::vector<float> Arguments()
{
    std::vector<float> x;
    for (uint32_t bits = 0; bits <= 0x49000000u; bits += 4096) {
        float f;
        std::memcpy(&f, &bits, sizeof f);
        x.push_back(f);
        x.push_back(-f);
    }
    std::mt19937 random(7);
    const struct {
        float low, high;
        int count;
    } ranges[] = {{-7, 7, 200000}, {-1000, 1000, 100000}, {-524288, 524288, 100000}, {-1e-6f, 1e-6f, 4000}, {5e5f, 1e9f, 4000}};
    for (const auto& range : ranges) {
        std::uniform_real_distribution<float> pick(range.low, range.high);
        for (int i = 0; i < range.count; ++i) x.push_back(pick(random));
    }
    for (int k = -20000; k <= 20000; ++k) {
        const float near = float(k * 1.5707963267948966);
        x.push_back(near);
        x.push_back(std::nextafter(near, kInf));
        x.push_back(std::nextafter(near, -kInf));
    }
    for (const float special : {0.0f, -0.0f, 1e-45f, -1e-45f, 524288.0f, -524288.0f, std::nextafter(524288.0f, kInf), kInf, -kInf, kNaN})
        x.push_back(special);
    while (x.size() % 8 != 0) x.push_back(1);
    return x;
}

// The widths to try; the one in use comes back at the end.
class ParticleMaths : public testing::Test {
protected:
    void TearDown() override { Particle_SetMathsLanes(m_kept); }
    std::vector<int32_t> Widths() const
    {
        std::vector<int32_t> widths;
        for (const int32_t lanes : {2, 4, 8}) {
            if (Particle_SetMathsLanes(lanes)) widths.push_back(lanes);
        }
        return widths;
    }

private:
    int32_t m_kept = Particle_MathsLanes();
};

bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t k = 0; k < a.size(); ++k) {
        if (!SameBits(a[k], b[k])) return false;
    }
    return a.size() == b.size();
}

TEST_F(ParticleMaths, SinesAndCosinesAreWithinTwoUnitsOfTheTrueValue)
{
    const std::vector<float> x = Arguments();
    std::vector<float> s, c;
    for (const int32_t lanes : Widths()) {
        SCOPED_TRACE(lanes);
        ASSERT_TRUE(Particle_SetMathsLanes(lanes));
        std::vector<float> sines(x.size()), cosines(x.size());
        Particle_SinCos(x.data(), sines.data(), cosines.data(), int32_t(x.size()));
        if (!s.empty()) {
            EXPECT_TRUE(SameBits(sines, s) && SameBits(cosines, c)) << "the widths differ";
            continue;
        }
        s = sines;
        c = cosines;
    }
    for (size_t k = 0; k < x.size(); ++k) {
        if (!(std::fabs(x[k]) <= 524288.0f)) {
            ASSERT_TRUE(SameBits(s[k], std::sin(x[k]))) << x[k];
            ASSERT_TRUE(SameBits(c[k], std::cos(x[k]))) << x[k];
            continue;
        }
        const float sine = float(std::sin(double(x[k]))), cosine = float(std::cos(double(x[k])));
        ASSERT_LE(UnitsApart(s[k], sine), 2) << "sin " << x[k];
        ASSERT_LE(UnitsApart(c[k], cosine), 2) << "cos " << x[k];
        ASSERT_EQ(std::signbit(s[k]), std::signbit(sine)) << "sin " << x[k];
        ASSERT_EQ(std::signbit(c[k]), std::signbit(cosine)) << "cos " << x[k];
    }
}

TEST_F(ParticleMaths, ArctangentsAreWithinAUnitOfTheTrueValue)
{
    std::vector<float> y, x;
    std::mt19937 random(11);
    const float scales[] = {1e-3f, 1, 50, 1e6f};
    for (const float scale : scales) {
        std::uniform_real_distribution<float> pick(-scale, scale);
        for (int i = 0; i < 50000; ++i) {
            y.push_back(pick(random));
            x.push_back(pick(random));
        }
    }
    // The axes, the diagonals, the reduction's edges (tan pi/16 and
    // tan 3pi/16), signed zeros, tiny and huge ratios, and what the library
    // serves: a zero or non-finite x, a non-finite y.
    const float pairs[][2] = {
        {0, 1},     {-0.0f, 1},   {0, -1},     {-0.0f, -1}, {1, 1},       {-1, -1},     {1, -1},  {0.19891237f, 1}, {0.66817864f, 1},
        {1, 0.19891237f}, {1e-45f, 1}, {1, 1e-45f}, {3e38f, 1e-30f}, {1, 0},  {-1, -0.0f}, {0, 0},   {-0.0f, -0.0f},   {1, kInf},
        {1, -kInf}, {kInf, 1},    {kInf, kInf}, {kNaN, 1},   {1, kNaN},
    };
    for (const auto& pair : pairs) {
        y.push_back(pair[0]);
        x.push_back(pair[1]);
    }
    while (x.size() % 8 != 0) {
        y.push_back(1);
        x.push_back(2);
    }
    std::vector<float> a;
    for (const int32_t lanes : Widths()) {
        SCOPED_TRACE(lanes);
        ASSERT_TRUE(Particle_SetMathsLanes(lanes));
        std::vector<float> angles(x.size());
        Particle_Atan2(y.data(), x.data(), angles.data(), int32_t(x.size()));
        if (a.empty()) a = angles;
        else EXPECT_TRUE(SameBits(angles, a)) << "the widths differ";
    }
    for (size_t k = 0; k < x.size(); ++k) {
        if (x[k] == 0 || !std::isfinite(x[k]) || !std::isfinite(y[k])) {
            ASSERT_TRUE(SameBits(a[k], std::atan2(y[k], x[k]))) << y[k] << ", " << x[k];
            continue;
        }
        const float truth = float(std::atan2(double(y[k]), double(x[k])));
        ASSERT_LE(UnitsApart(a[k], truth), 1) << "atan2(" << y[k] << ", " << x[k] << ")";
        ASSERT_EQ(std::signbit(a[k]), std::signbit(truth)) << "atan2(" << y[k] << ", " << x[k] << ")";
    }
}

// The waves the moves work out from each lane's age and seed are the
// tabled ones, at every phase's remainder and at the far ends of the
// unsigned phase (a seed's multiple added to an age near its limit): with
// no speed but a speed wiggle of 1 the step along 0 degrees is the speed
// wave itself, and with a speed of 1 and a direction wiggle of 1 degree it
// is the cosine of the direction wave's radians.
TEST_F(ParticleMaths, TheMovesWiggleByTheTabledWaves)
{
    const int32_t ages[] = {0, 1, 2, 3, 5, 7, 11, 13, 19, 23, 24, 59, 60, 119, 1000003, 16777215, 16777217, 0x7FFFFF00, 0x7FFFFFFE, 0x7FFFFFFF};
    const int32_t seeds[] = {0, 1, 6, 99999, 54321};
    std::vector<int32_t> age, seed;
    for (const int32_t a : ages) {
        for (const int32_t s : seeds) {
            age.push_back(a);
            seed.push_back(s);
        }
    }
    age.resize(kParticleLanes, 9);
    seed.resize(kParticleLanes, 9);
    auto moved = [&](float speed, float directionWiggle, float speedWiggle) {
        auto lanes = std::make_unique<ParticleLanes>();
        for (int32_t k = 0; k < kParticleLanes; ++k) {
            lanes->x[k] = lanes->y[k] = lanes->direction[k] = lanes->angle[k] = 0;
            lanes->speed[k] = speed;
            lanes->xsize[k] = lanes->ysize[k] = 1;
            lanes->age[k] = age[size_t(k)];
            lanes->life[k] = 0x7FFFFFFF;
            lanes->seed[k] = seed[size_t(k)];
        }
        const ParticleMotion motion = {0, 0, 0, false, 0, 0, directionWiggle, speedWiggle, 0, 0, 1, 1, 1};
        Particle_MoveLanes(*lanes, 0, kParticleLanes, motion);
        return std::vector<float>(lanes->x, lanes->x + kParticleLanes);
    };
    for (const int32_t lanes : Widths()) {
        SCOPED_TRACE(lanes);
        ASSERT_TRUE(Particle_SetMathsLanes(lanes));
        const std::vector<float> speedWaves = moved(0, 0, 1), directionWaves = moved(1, 1, 0);
        std::vector<float> radians(kParticleLanes), sines(kParticleLanes), cosines(kParticleLanes);
        for (int32_t k = 0; k < kParticleLanes; ++k)
            radians[size_t(k)] = Particle_Wiggle<24>(uint32_t(age[size_t(k)]) + 3 * uint32_t(seed[size_t(k)])) * kParticleToRadians;
        Particle_SinCos(radians.data(), sines.data(), cosines.data(), kParticleLanes);
        for (int32_t k = 0; k < kParticleLanes; ++k) {
            SCOPED_TRACE(testing::Message() << "age " << age[size_t(k)] << ", seed " << seed[size_t(k)]);
            const float speedWave = Particle_Wiggle<20>(uint32_t(age[size_t(k)]) + 4 * uint32_t(seed[size_t(k)]));
            EXPECT_TRUE(SameBits(speedWaves[size_t(k)], speedWave)) << speedWaves[size_t(k)] << " for " << speedWave;
            EXPECT_TRUE(SameBits(directionWaves[size_t(k)], cosines[size_t(k)])) << directionWaves[size_t(k)] << " for " << cosines[size_t(k)];
        }
    }
}

} // namespace particle_maths_test
