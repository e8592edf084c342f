// One pixel's bytes as the value the getpixel built-ins give, per surface
// format: packed formats as a colour word, float formats as four reals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "code/Code_Array.h"
#include "code/Code_Value.h"
#include "common/BuiltinCall.h"
#include "function/Function_Graphics_Surface.h"

namespace {

// Copies the items' memory as it lies, so multi-byte items keep the host's byte order: 0xFA50 goes
// in as 0x50, 0xFA on a little-endian machine.
template <typename T> std::vector<uint8_t> Bytes(std::initializer_list<T> items)
{
    std::vector<uint8_t> out(items.size() * sizeof(T));
    std::memcpy(out.data(), items.begin(), out.size());
    return out;
}

// Reads the array without checking the kind, so the caller has to assert VALUE_ARRAY first.
std::vector<double> Elements(const RValue& v)
{
    std::vector<double> out;
    for (int32_t i = 0; i < v.arr->length; ++i) out.push_back(Value_ToReal(&v.arr->items[i]));
    return out;
}

TEST(SurfacePixel, PackedFormatsGiveOneColourWord)
{
    // The first row's bytes give 0x44332211, which is 1144201745. In the second, each four-bit
    // channel is widened by 17 (5 * 17 = 85), giving 0xFF0055AA.
    const struct {
        int32_t format;
        std::vector<uint8_t> bytes;
        double value;
    } kCases[] = {
        {6, {0x11, 0x22, 0x33, 0x44}, 1144201745.0},   // alpha << 24 | blue << 16 | green << 8 | red
        {11, Bytes<uint16_t>({0xFA50}), 4278212010.0}, // a 15, b 0, g 5 -> 85, r 10 -> 170
        {12, {200}, 200.0},
        {13, Bytes<uint16_t>({0x1234}), 4660.0},
    };
    for (const auto& c : kCases) {
        // No row expects -1, so a call that returns true without writing the result still fails.
        RValue out = RealValue(-1);
        ASSERT_TRUE(Surface_PixelToValue(c.bytes.data(), c.format, &out)) << c.format;
        EXPECT_EQ(Value_ToReal(&out), c.value) << c.format;
    }
}

TEST(SurfacePixel, FloatFormatsGiveFourReals)
{
    // A format with fewer channels must still give four elements, the rest zero. The expected
    // reals are exact in binary, so they are compared without a tolerance.
    const struct {
        int32_t format;
        std::vector<uint8_t> bytes;
        std::vector<double> values;
    } kCases[] = {
        {9, Bytes<uint16_t>({0xC000}), {-2, 0, 0, 0}},
        {10, Bytes<float>({0.25f}), {0.25, 0, 0, 0}},
        // A half, the smallest subnormal, infinity and zero.
        {14, Bytes<uint16_t>({0x3800, 0x0001, 0x7C00, 0x0000}), {0.5, std::ldexp(1.0, -24), INFINITY, 0}},
        {15, Bytes<float>({1.0f, -0.5f, 2.0f, 0.0f}), {1, -0.5, 2, 0}},
    };
    for (const auto& c : kCases) {
        RValue out = RealValue(0);
        ASSERT_TRUE(Surface_PixelToValue(c.bytes.data(), c.format, &out)) << c.format;
        ASSERT_EQ(Value_Kind(&out), VALUE_ARRAY) << c.format;
        EXPECT_EQ(Elements(out), c.values) << c.format;
        Value_Free(&out);
    }
}

TEST(SurfacePixel, ADepthFormatHasNoValueAndLeavesTheResult)
{
    const uint8_t bytes[4] = {1, 2, 3, 4};
    // The 7 must survive the call: a refused format may not write to the result.
    RValue out = RealValue(7);
    EXPECT_FALSE(Surface_PixelToValue(bytes, 7, &out));
    EXPECT_EQ(Value_ToReal(&out), 7.0);
}

} // namespace
