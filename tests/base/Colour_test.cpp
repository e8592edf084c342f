/*
 * Checks colour conversion, blending and packing on words that hold red in the low byte, then
 * green, then blue. Hue, saturation and value all run from 0 to 255. The rows are chosen where
 * rounding matters, because the functions differ: HSV conversion adds a half and truncates,
 * merging rounds ties to even, and multiplying just truncates.
 */
#include <gtest/gtest.h>

#include "base/Colour.h"

namespace {

struct HsvRow {
    uint32_t colour;
    float hue, saturation, value;
};

TEST(Colour, ToHSVOnTheZeroTo255Scale)
{
    // In the last row red is 255, green 0 and blue 128, so the hue is 60 * (0 - 128) / 255 =
    // -30.12 degrees. Adding 360 gives 329.88, and times 255 / 360 that is 233.67.
    const HsvRow rows[] = {
        {0x0000FF, 0.0f, 255.0f, 255.0f},         // red
        {0x00FF00, 85.0f, 255.0f, 255.0f},        // green
        {0xFF0000, 170.0f, 255.0f, 255.0f},       // blue: 240 x 255 / 360
        {0x808080, 0.0f, 0.0f, 128.0f},           // grey
        {0x000000, 0.0f, 0.0f, 0.0f},             // black: no division by 0
        {0x8000FF, 233.6666717529297f, 255.0f, 255.0f}, // negative hue wraps by 360
    };
    for (const HsvRow& row : rows) {
        // The floats are compared exactly, so even reordering the arithmetic in the conversion can
        // fail a row.
        const HSV hsv = Colour_ToHSV(row.colour);
        EXPECT_EQ(hsv.hue, row.hue) << std::hex << row.colour;
        EXPECT_EQ(hsv.saturation, row.saturation) << std::hex << row.colour;
        EXPECT_EQ(hsv.value, row.value) << std::hex << row.colour;
    }
}

TEST(Colour, HSVToColourAddsAHalfAndTruncates)
{
    struct Row {
        float hue, saturation, value;
        uint32_t colour;
    };
    // In the 20, 200, 100 row green comes to about 58.48; with the half added it is 58.98 and
    // keeps 58, or 0x3A.
    const Row rows[] = {
        {255, 255, 255, 0x0000FF}, // hue 255 is 360 degrees, taken as 0
        {0, 255, 255, 0x0000FF},
        {85, 255, 255, 0x00FF00},
        {170, 255, 255, 0xFF0000},
        {0, 0, 128, 0x808080},
        {20, 200, 100, 0x163A64},  // red 100.5 keeps 100: truncation, not rounding
        {0, 0, 0.5f, 0x010101},    // 0.5 + 0.5 reaches 1
    };
    for (const Row& row : rows) {
        EXPECT_EQ(HSV_ToColour(HSV{row.hue, row.saturation, row.value}), row.colour)
            << row.hue << " " << row.saturation << " " << row.value;
    }
}

TEST(Colour, HSVSetClampsEachPart)
{
    // One part lies below the range, one above and one inside, which must keep its fraction.
    const HSV hsv = HSV_Set(-3.0f, 300.0f, 17.5f);
    EXPECT_EQ(hsv.hue, 0.0f);
    EXPECT_EQ(hsv.saturation, 255.0f);
    EXPECT_EQ(hsv.value, 17.5f);
}

TEST(Colour, MergeRoundsTiesToEvenAndKeepsTheLowByte)
{
    struct Row {
        uint32_t a, b;
        float amount;
        uint32_t merged;
    };
    // A channel is a + (b - a) * amount, then cut to its low byte: 10 and 200 at 0.3 give 67, or
    // 0x43. Past the ends it wraps, so 510 leaves 0xFE and -255 leaves 0x01.
    const Row rows[] = {
        {0x000000, 0xFFFFFF, 0.5f, 0x808080}, // 127.5 rounds to the even 128
        {0x000000, 0x000001, 0.5f, 0x000000}, // 0.5 rounds to 0
        {0x000000, 0x000003, 0.5f, 0x000002}, // 1.5 rounds to 2
        {0x0000FF, 0x000000, 0.3f, 0x0000B2}, // 178.5 in single precision: 178
        {0x0A0A0A, 0xC8C8C8, 0.3f, 0x434343}, // 67
        {0x000000, 0x0000FF, 2.0f, 0x0000FE}, // 510: amounts are not clamped
        {0x0000FF, 0x000000, 2.0f, 0x000001}, // -255
        {0x123456, 0x654321, 0.0f, 0x123456},
        {0x123456, 0x654321, 1.0f, 0x654321},
        {0x0000FF, 0x000000, 1e30f, 0x000000},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Colour_Merge(row.a, row.b, row.amount), row.merged)
            << std::hex << row.a << " " << row.b << " " << row.amount;
    }
    EXPECT_EQ(Colour_Merge(0xFF000000u, 0xFF000000u, 0.5f), 0u); // top byte dropped
}

TEST(Colour, MultiplyTruncatesEachChannel)
{
    // White must change nothing: a product that came out slightly below c would truncate to c - 1.
    for (uint32_t c : {0x000000u, 0x123456u, 0xFFFFFFu, 0x80FF01u}) EXPECT_EQ(Colour_Multiply(0xFFFFFF, c), c);
    EXPECT_EQ(Colour_Multiply(0x808080, 0x808080), 0x404040u); // 64.25
    EXPECT_EQ(Colour_Multiply(0x0000FE, 0x0000FE), 0x0000FDu); // 253.0039
}

TEST(Colour, PackedBytesRoundTripIntoAColourWord)
{
    ColourBytes record;
    Colour_PackBytes(&record, 0x11, 0x22, 0x33);
    // The bytes are stored in reverse, yet the first argument still ends up as the low byte of the
    // unpacked word.
    EXPECT_EQ(record.bytes[0], 0x33);
    EXPECT_EQ(record.bytes[1], 0x22);
    EXPECT_EQ(record.bytes[2], 0x11);
    EXPECT_EQ(Colour_UnpackBytes(&record), 0x332211u);
}

TEST(Colour, ChannelsAreRedLowBlueHigh)
{
    EXPECT_EQ(Colour_GetRed(0x123456), 0x56u);
    EXPECT_EQ(Colour_GetGreen(0x123456), 0x34u);
    EXPECT_EQ(Colour_GetBlue(0x123456), 0x12u);
}

} // namespace
