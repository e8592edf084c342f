// The image decoders: the compact format's ops, PNG transforms and failures,
// GIF transparency and placement, JPEG components and damaged data, DDS
// headers, and the worker decodes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "common/ConsoleCapture.h"
#include "common/ImageEncoders.h"
#include "common/PngImage.h"
#include "common/ScriptErrorCapture.h"
#include "graphics_api/opengl/TexturesM.h"
#include "platform/JobManager.h"
#include "sprite/Image_Load.h"

namespace {

// The defaults describe a decode that gave nothing: -1 for both sizes and ok false. Pixels are
// held as uint32_t, so on a little-endian machine the R, G, B, A bytes read as 0xAABBGGRR, the
// order used in the expected values below.
struct Decoded {
    std::vector<uint32_t> pixels;
    int32_t width = -1;
    int32_t height = -1;
    bool ok = false;
};

// Takes over the decoder's buffer: copies it into the result and hands it to Image_Free, so a test
// needs no cleanup of its own. A null buffer leaves pixels empty and ok false, but still passes on
// the width and height the decoder wrote.
Decoded Take(uint8_t* pixels, int32_t width, int32_t height)
{
    Decoded d;
    d.width = width;
    d.height = height;
    d.ok = pixels != nullptr;
    if (pixels != nullptr) {
        d.pixels.resize(size_t(width) * size_t(height));
        std::memcpy(d.pixels.data(), pixels, d.pixels.size() * 4);
    }
    Image_Free(pixels);
    return d;
}

Decoded DecodeCompact(const std::vector<uint8_t>& data)
{
    int32_t w = 0;
    int32_t h = 0;
    uint8_t* pixels = QIOF_Decode(data.data(), int32_t(data.size()), &w, &h);
    return Take(pixels, w, h);
}

// The format is not named here. PNG, GIF and JPEG data all go through this one call, so these
// tests also cover Image_Decode picking the right decoder from the bytes.
Decoded DecodeAny(const std::vector<uint8_t>& data)
{
    int32_t w = 0;
    int32_t h = 0;
    uint8_t* pixels = Image_Decode(data.data(), int32_t(data.size()), &w, &h);
    return Take(pixels, w, h);
}

// Calls the GIF reader directly because bleed can be chosen here, while DecodeAny offers no such
// choice.
Decoded DecodeGif(const std::vector<uint8_t>& data, bool bleed)
{
    int32_t w = 0;
    int32_t h = 0;
    uint8_t* pixels = ReadGIF(data.data(), int32_t(data.size()), &w, &h, 0, bleed);
    return Take(pixels, w, h);
}

// ---- the compact format ----

TEST(CompactImage, OpsWriteThePixelsTheirTableGives)
{
    // Decoding starts from opaque black, 0xFF000000, while the table of remembered pixels starts
    // as zeros. The low four bits of a set op pick red, green, blue and alpha: 0xFE is followed by
    // three colour bytes, 0xF1 by alpha alone. Differences are two's complement fields: 0xCF 0x87
    // is 110 01111 1000 0111, so +15, -8 and +7, and green wraps from 0 to 0xF8. In 0xE8 0x3F 0xE1
    // the alpha field +1 wraps 0xFF to 0.
    const struct {
        const char* what;
        int width;
        std::vector<uint8_t> ops;
        std::vector<uint32_t> pixels;
    } rows[] = {
        {"set red, green, blue, then a run of 2", 3, {0xFE, 0x10, 0x20, 0x30, 0x41}, {0xFF302010u, 0xFF302010u, 0xFF302010u}},
        {"an index before any table write is transparent black", 1, {0x05}, {0}},
        {"0xAA lowers each colour by 2, wrapping 0 to 254", 1, {0xAA}, {0xFFFEFEFEu}},
        {"5/4/4-bit differences: red +15, green -8, blue +7", 1, {0xCF, 0x87}, {0xFF07F80Fu}},
        {"20-bit differences: red -16, green +15, blue -1, alpha +1", 1, {0xE8, 0x3F, 0xE1}, {0x00FF0FF0u}},
        {"set alpha only", 1, {0xF1, 0x80}, {0x80000000u}},
        // 0xFF002010 hashes to (0x10 ^ 0x20 ^ 0xFF) & 63 = 15; black to 63.
        {"a remembered pixel comes back by its hash", 3, {0xFC, 0x10, 0x20, 0xFE, 0x00, 0x00, 0x00, 0x0F}, {0xFF002010u, 0xFF000000u, 0xFF002010u}},
    };
    for (const auto& row : rows) {
        const Decoded d = DecodeCompact(CompactImage("fioq", row.width, 1, 0, row.ops));
        ASSERT_TRUE(d.ok) << row.what;
        EXPECT_EQ(d.pixels, row.pixels) << row.what;
    }
}

// 0x7F 0xFF carries 13 run bits, all set, which is 8191. The long run adds 33 to that, giving
// 8224, the longest run this op can write.
TEST(CompactImage, ALongRunWrites8224Pixels)
{
    // One set pixel, then 8224 more from the run; the image has one pixel
    // beyond them, which the stream never reaches.
    const Decoded d = DecodeCompact(CompactImage("fioq", 8226, 1, 0, {0xF8, 0x07, 0x7F, 0xFF}));
    ASSERT_TRUE(d.ok);
    // Pixel 0 comes from the set op and pixels 1 to 8224 from the run, so 8224 is the last one
    // written and 8225 keeps the zero it started with.
    EXPECT_EQ(d.pixels[8224], 0xFF000007u);
    EXPECT_EQ(d.pixels[8225], 0u);
    // A run past the last pixel stops there.
    const Decoded shorter = DecodeCompact(CompactImage("fioq", 10, 1, 0, {0xF8, 0x07, 0x7F, 0xFF}));
    ASSERT_TRUE(shorter.ok);
    EXPECT_EQ(shorter.pixels, std::vector<uint32_t>(10, 0xFF000007u));
}

TEST(CompactImage, ShortOrWrongDataGivesNull)
{
    // The op 0x40 is a run of one, enough for a 1 x 1 image. The header takes 12 bytes, so the
    // 11-byte row below falls one short of it.
    const std::vector<uint8_t> good = CompactImage("fioq", 1, 1, 0, {0x40});
    const struct {
        const char* what;
        std::vector<uint8_t> data;
    } rows[] = {
        {"wrong magic", CompactImage("fioX", 1, 1, 0, {0x40})},
        {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 11)},
        {"zero width", CompactImage("fioq", 0, 1, 0, {0x40})},
        {"zero height", CompactImage("fioq", 1, 0, 0, {0x40})},
        {"a damaged bzip2 stream", [&] {
             // The first 16 bytes stay whole, so the data is still recognised as the packed form
             // and the failure has to come from unpacking the stream.
             std::vector<uint8_t> packed = PackedCompactImage(CompactImage("fioq", 4, 4, 0, {0x6F, 0x00}));
             for (size_t i = 16; i < packed.size(); ++i) packed[i] ^= 0x5A;
             return packed;
         }()},
        {"a bzip2 stream holding no compact image", [&] {
             // Here the bzip2 stream itself is sound, but what comes out of it starts with 2zoq
             // instead of fioq. The unpacked data must pass the plain form's magic check, and a
             // second packed header is refused.
             std::vector<uint8_t> packed = PackedCompactImage(CompactImage("2zoq", 1, 1, 0, {0x40}));
             return packed;
         }()},
    };
    // One capture spans all the rows, because this format fails silently: null is the sole sign.
    // The PNG and GIF decoders differ and print a line when they fail.
    ConsoleCapture console;
    for (const auto& row : rows) EXPECT_FALSE(DecodeCompact(row.data).ok) << row.what;
    EXPECT_EQ(console.Debug(), "");
    EXPECT_EQ(console.Output(), "");
}

TEST(CompactImage, AStreamThatEndsEarlyStaysInsideItsData)
{
    // Every pixel asked for but only one op: the rest stay transparent.
    std::vector<uint8_t> data = CompactImage("fioq", 4, 1, 0, {0xFE, 1, 2, 3});
    const Decoded d = DecodeCompact(data);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.pixels, (std::vector<uint32_t>{0xFF030201u, 0, 0, 0}));
    // An op whose bytes are cut off writes nothing.
    data = CompactImage("fioq", 1, 1, 0, {0xFE, 1});
    // 0xFE needs three colour bytes and finds one. The result must be 0, not a pixel with its red
    // already changed.
    EXPECT_EQ(DecodeCompact(data).pixels, std::vector<uint32_t>{0});
}

TEST(CompactImage, ThePackedFormDecodesAsThePlainOne)
{
    // The ops hold a set pixel and a run, so both the stored bytes and the state carried between
    // ops have to survive the packing.
    const std::vector<uint8_t> plain = CompactImage("fioq", 3, 1, 0, {0xFE, 0x10, 0x20, 0x30, 0x41});
    const Decoded d = DecodeCompact(PackedCompactImage(plain));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 3);
    EXPECT_EQ(d.pixels, DecodeCompact(plain).pixels);
}

// ---- PNG ----

TEST(PngImage, GreyAndPaletteImagesBecomeRgba)
{
    // The 16-bit samples 0 and 65535 come down to 0 and 255, grey is repeated in all three
    // colours, and alpha is filled in as opaque.
    const Decoded grey = DecodeAny(EncodeGrey16Png(2, 1, {0, 65535}));
    ASSERT_TRUE(grey.ok);
    EXPECT_EQ(grey.pixels, (std::vector<uint32_t>{0xFF000000u, 0xFFFFFFFFu}));
    // Alpha is taken from the palette entry. The third entry has alpha 0 and must keep its blue: a
    // transparent pixel's colour is not cleared.
    const Decoded palette = DecodeAny(EncodePalettePng(3, 1, {0xFF0000FFu, 0x4000FF00u, 0x00FF0000u}, {0, 1, 2}));
    ASSERT_TRUE(palette.ok);
    EXPECT_EQ(palette.pixels, (std::vector<uint32_t>{0xFF0000FFu, 0x4000FF00u, 0x00FF0000u}));
}

TEST(PngImage, FailuresPrintTheirLineAndGiveMinusOne)
{
    // Each row reaches a different stage. Nine wrong bytes are longer than the 8-byte signature,
    // so they fail by content and not by length. Cutting 20 bytes takes the 12-byte IEND chunk and
    // 8 bytes before it. Keeping 12 leaves a good signature and just the length field of the first
    // chunk.
    const std::vector<uint8_t> png = EncodeFlatPng(4, 4, 0xFF00FF00u);
    const struct {
        const char* what;
        std::vector<uint8_t> data;
        const char* line;
    } rows[] = {
        {"a wrong signature", {1, 2, 3, 4, 5, 6, 7, 8, 9}, "Not a PNG\n"},
        {"a file cut inside its data", std::vector<uint8_t>(png.begin(), png.begin() + int(png.size()) - 20), "ReadPNG :: a PNG error occured\n"},
        {"a file cut inside its header", std::vector<uint8_t>(png.begin(), png.begin() + 12), "ReadPNG :: a PNG error occured\n"},
    };
    for (const auto& row : rows) {
        // A new capture for each row, so that Debug holds that row's line and nothing from the row
        // before.
        ConsoleCapture console;
        // Starting at 0 shows that the -1 checked below was written by the decoder on failure.
        int32_t w = 0;
        int32_t h = 0;
        EXPECT_EQ(PNG_Decode(row.data.data(), int32_t(row.data.size()), &w, &h, false), nullptr) << row.what;
        EXPECT_EQ(w, -1) << row.what;
        EXPECT_EQ(h, -1) << row.what;
        EXPECT_EQ(console.Debug(), row.line) << row.what;
    }
}

// Decodes two images in a row with different sizes and colours, so that a size or a pixel left
// over from the first would show in the second. The pixels are not passed to Image_Free.
// Image_FreeDecoder runs once, after the last read.
TEST(PngImage, TheSharedReaderReportsEachNewImage)
{
    const std::vector<uint8_t> red = EncodeFlatPng(1, 1, 0xFF0000FFu);
    const std::vector<uint8_t> blue = EncodeFlatPng(2, 1, 0xFFFF0000u);
    int32_t w = 0;
    int32_t h = 0;
    const uint8_t* first = PNG_Decode(red.data(), int32_t(red.size()), &w, &h, false);
    ASSERT_NE(first, nullptr);
    // Read before the next decode; the first pointer is not used again once the shared reader has
    // taken on another image.
    EXPECT_EQ(first[0], 0xFF);
    // Without Image_FreeDecoder in between.
    const uint8_t* second = PNG_Decode(blue.data(), int32_t(blue.size()), &w, &h, false);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(w, 2);
    // Bytes lie in R, G, B, A order, so blue is byte 2. Byte 0 must be 0 here, while it was 0xFF
    // in the red image.
    EXPECT_EQ(second[2], 0xFF);
    EXPECT_EQ(second[0], 0);
    Image_FreeDecoder();
}

TEST(PngImage, TheScaleFlagHalvesByTheTextureScale)
{
    // The scale is a global that other decodes see too, so it is put back at the end.
    const int32_t saved = g_TextureScale;
    g_TextureScale = 4;
    // A scale of 4 asks for two halvings: 64 goes to 32 and then 16. With 3 x 64 the first halving
    // gives 1 x 32, and it stops there because a width of 1 cannot be halved again.
    const struct {
        int width, height, wantWidth, wantHeight;
    } rows[] = {{64, 64, 16, 16}, {3, 64, 1, 32}};
    for (const auto& row : rows) {
        const std::vector<uint8_t> png = EncodeFlatPng(row.width, row.height, 0xFF204080u);
        int32_t w = 0;
        int32_t h = 0;
        const uint8_t* pixels = PNG_Decode(png.data(), int32_t(png.size()), &w, &h, true);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(w, row.wantWidth);
        EXPECT_EQ(h, row.wantHeight);
        EXPECT_EQ(pixels[0], 0x80);
    }
    Image_FreeDecoder();
    g_TextureScale = saved;
}

TEST(ImageHalveBox, EachTargetByteIsTheMeanOfFourTruncated)
{
    // 3 x 2 to 1 x 1: the odd column is dropped.
    std::vector<uint8_t> pixels = {10, 0, 0, 255, 13, 0, 0, 255, 99, 0, 0, 255, 20, 0, 0, 1, 30, 0, 0, 1, 99, 0, 0, 255};
    // Source and target are the same buffer, so halving must work in place. The row length comes
    // from the source width of 3: the second row starts at byte 12, and the 99s in the third
    // column must not enter the sum.
    Image_HalveBox(1, 1, pixels.data(), 3, 2, pixels.data());
    // 73 / 4 is 18.25 and becomes 18. Alpha is averaged the same way as a colour: 512 / 4 = 128.
    EXPECT_EQ(pixels[0], (10 + 13 + 20 + 30) / 4);
    EXPECT_EQ(pixels[3], (255 + 255 + 1 + 1) / 4);
}

// ---- GIF ----

TEST(GifImage, TheTransparentIndexGivesAlphaZeroAndBleedsItsNeighbours)
{
    // A 3 x 1 strip: red, transparent (index 5), blue.
    const std::vector<uint32_t> palette = {0x0000FF, 0, 0, 0, 0xFF0000, 0x00FF00};
    // Palette entries are written 0xBBGGRR. Index 5 is green, a colour found nowhere else in the
    // strip, so the checks can tell whether the hidden pixel kept its own colour.
    const std::vector<uint8_t> gif = EncodeGif(3, 1, palette, {0, 5, 4}, 5);
    const Decoded plain = DecodeGif(gif, false);
    ASSERT_TRUE(plain.ok);
    // Without bleeding, the transparent pixel keeps its palette green and just loses its alpha.
    EXPECT_EQ(plain.pixels, (std::vector<uint32_t>{0xFF0000FFu, 0x0000FF00u, 0xFFFF0000u}));
    const Decoded bled = DecodeGif(gif, true);
    ASSERT_TRUE(bled.ok);
    // Bleeding replaces the green by the mean of the opaque neighbours: red gives (255 + 0) / 2 =
    // 127 and blue the same, so 0x7F in both. Alpha stays 0, so the pixel is still invisible, but
    // filtering at the edge no longer picks up green.
    EXPECT_EQ(bled.pixels, (std::vector<uint32_t>{0xFF0000FFu, 0x007F007Fu, 0xFFFF0000u}));
}

TEST(GifImage, TheFirstImageStandsAtItsOffsetOnTheClearedScreen)
{
    // A 1 x 1 white image at (2, 1) on a 3 x 2 screen, with -1 for no transparent index. It lands
    // at 1 * 3 + 2 = 5 in the result. Pixels 1, 2 and 4 touch it, diagonally included, and take
    // its colour; 0 and 3 do not and stay 0.
    const std::vector<uint8_t> gif = EncodeGif(1, 1, {0x000000, 0xFFFFFF}, {1}, -1, 3, 2, 2, 1);
    const Decoded d = DecodeAny(gif);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 3);
    EXPECT_EQ(d.height, 2);
    // Bleeding gives the cleared pixels around it its colour, alpha 0.
    EXPECT_EQ(d.pixels, (std::vector<uint32_t>{0, 0x00FFFFFFu, 0x00FFFFFFu, 0, 0x00FFFFFFu, 0xFFFFFFFFu}));
}

TEST(GifImage, IndicesPastTheColourMapAreTransparent)
{
    // Written with a map of 4 colours, then cut to 2: the raster's 3 lies
    // past it.
    std::vector<uint8_t> gif = EncodeGif(2, 1, {0x0000FF, 0x00FF00, 0, 0}, {1, 3}, -1);
    // Byte 10 is the screen descriptor's packed field, whose low three bits n give a colour map of
    // 2^(n + 1) entries. Setting them to 0 makes the file claim 2 colours.
    gif[10] = uint8_t((gif[10] & ~7) | 0);
    // The map starts at byte 13 with 3 bytes per colour. Entries 2 and 3 are removed to match the
    // new count; otherwise their bytes would be read as the next block.
    gif.erase(gif.begin() + 13 + 6, gif.begin() + 13 + 12);
    const Decoded d = DecodeGif(gif, false);
    ASSERT_TRUE(d.ok);
    // Index 1 is still in the map and gives green. Index 3 gives a wholly zero pixel.
    EXPECT_EQ(d.pixels, (std::vector<uint32_t>{0xFF00FF00u, 0}));
}

TEST(GifImage, ADamagedFileGivesNullWithItsLine)
{
    const std::vector<uint8_t> gif = EncodeGif(4, 4, {0, 0xFFFFFF}, std::vector<uint8_t>(16, 1), -1);
    const std::vector<uint8_t> cut(gif.begin(), gif.begin() + int(gif.size()) / 2);
    ConsoleCapture console;
    EXPECT_FALSE(DecodeAny(cut).ok);
    EXPECT_EQ(console.Debug(), "ReadGIF :: a GIF error occured\n");
    int32_t w = 0;
    int32_t h = 0;
    // The size query is given the whole file, not the cut one.
    EXPECT_TRUE(GIF_GetInfo(gif.data(), int32_t(gif.size()), &w, &h));
    EXPECT_EQ(w, 4);
}

// ---- JPEG ----

TEST(JpegImage, GreyGivesEqualChannelsAndRgbAnOpaqueAlpha)
{
    const Decoded grey = DecodeAny(EncodeJpeg(8, 8, 1, std::vector<uint8_t>(64, 0x80)));
    ASSERT_TRUE(grey.ok);
    // JPEG is lossy, so the level is compared with a tolerance of 1, but the three channels must
    // match exactly because they are copies of one sample.
    for (uint32_t p : grey.pixels) {
        EXPECT_EQ(p >> 24, 0xFFu);
        EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);
        EXPECT_EQ(p & 0xFF, (p >> 16) & 0xFF);
        EXPECT_NEAR(int(p & 0xFF), 0x80, 1);
    }
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 64; ++i) rgb.insert(rgb.end(), {200, 40, 10});
    const Decoded colour = DecodeAny(EncodeJpeg(8, 8, 3, rgb));
    ASSERT_TRUE(colour.ok);
    EXPECT_EQ(colour.width, 8);
    // Pixel 27 lies at column 3, row 3, inside the flat block. The tolerance of 3 covers rounding
    // in the conversion to YCbCr and back.
    EXPECT_NEAR(int(colour.pixels[27] & 0xFF), 200, 3);
    EXPECT_NEAR(int((colour.pixels[27] >> 8) & 0xFF), 40, 3);
    EXPECT_EQ(colour.pixels[27] >> 24, 0xFFu);
}

TEST(JpegImage, ACutFileEndsAtAFakeEndMarkerAndStillDecodes)
{
    // A busy picture, so that the scan is long and the cut falls inside it.
    std::vector<uint8_t> samples(32 * 32);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * 37 % 256);
    const std::vector<uint8_t> jpeg = EncodeJpeg(32, 32, 1, samples);
    // The last two bytes of a JPEG are its end marker, so dropping 40 removes that and 38 bytes
    // before it. The decode must still give an image of full size.
    const std::vector<uint8_t> cut(jpeg.begin(), jpeg.end() - 40);
    const Decoded d = DecodeAny(cut);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 32);
    EXPECT_EQ(d.pixels.size(), 1024u);
    // Tables alone, cut before the frame: no picture, and the reader stops.
    const std::vector<uint8_t> tables(jpeg.begin(), jpeg.begin() + 80);
    EXPECT_FALSE(DecodeAny(tables).ok);
}

TEST(JpegImage, AFatalLibraryErrorIsARuntimeErrorWithItsMessage)
{
    std::vector<uint8_t> jpeg = EncodeJpeg(8, 8, 1, std::vector<uint8_t>(64, 0x30));
    // Break the start-of-frame marker's precision byte.
    for (size_t i = 0; i + 4 < jpeg.size(); ++i) {
        // FF C0 opens the baseline frame header. Two length bytes follow, so the precision is at
        // offset 4, and the loop bound keeps that write inside the file. A precision of 3 is one
        // libjpeg refuses with a fatal error.
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 4] = 3;
            break;
        }
    }
    // DecodeAny runs on the calling thread, where a fatal JPEG error is raised as a script error.
    // The worker form reports its failures through the callback instead.
    const std::string error = ScriptError_Capture([&] { DecodeAny(jpeg); });
    EXPECT_NE(error.find("Unsupported JPEG data precision 3"), std::string::npos) << error;
}

TEST(ImageWorkers, EachFormatDecodesOnAWorkerAndCallsBack)
{
    // The job manager is shared by the process and made by whichever worker test runs first.
    if (g_pJobManager == nullptr) {
        g_pJobManager = new JobManager;
        JobManager_Create(g_pJobManager);
        JobManager_Init(g_pJobManager);
    }
    // Statics can be used by the callback without a capture, and they are atomic because the
    // callbacks run on worker threads while the test polls.
    static std::atomic<int32_t> s_done{0};
    static std::atomic<int32_t> s_widthSum{0};
    const ImageDecodeCompletion callback = [](uint8_t* pixels, int32_t width, int32_t, int32_t user) {
        // The user values are powers of ten, so each format fills its own digit: 2 * 1 + 3 * 10 +
        // 4 * 100 + 5 * 1000 = 5432. The broken image takes off 1000, leaving 4432. A mixed-up
        // width or user value changes the sum.
        s_widthSum += pixels != nullptr ? width * user : -1000;
        Image_Free(pixels);
        // Counted last, so that once the test sees 5 the widths have been added too.
        ++s_done;
    };
    const std::vector<uint8_t> png = EncodeFlatPng(2, 1, 0xFF0000FFu);
    const std::vector<uint8_t> gif = EncodeGif(3, 1, {0, 0xFFFFFF}, {1, 1, 1}, -1);
    const std::vector<uint8_t> jpeg = EncodeJpeg(4, 4, 1, std::vector<uint8_t>(16, 9));
    const std::vector<uint8_t> compact = CompactImage("fioq", 5, 1, 0, {0x44});
    // A full 12-byte header with a zero size. The call still accepts the job, and the failure
    // arrives later as a callback with null pixels.
    const std::vector<uint8_t> broken = {'f', 'i', 'o', 'q', 0, 0, 1, 0, 0, 0, 0, 0};
    s_done = 0;
    s_widthSum = 0;
    EXPECT_TRUE(PNG_DecodeAsync(png.data(), int32_t(png.size()), callback, 1, -1, false));
    EXPECT_TRUE(GIF_DecodeAsync(gif.data(), int32_t(gif.size()), callback, 10, -1, false));
    EXPECT_TRUE(JPEG_DecodeAsync(jpeg.data(), int32_t(jpeg.size()), callback, 100, -1, false));
    EXPECT_TRUE(QIOF_DecodeAsync(compact.data(), int32_t(compact.size()), callback, 1000, -1, false));
    EXPECT_TRUE(QIOF_DecodeAsync(broken.data(), int32_t(broken.size()), callback, 1, -1, false));
    // Missing data or a missing callback is refused at the call itself. No job starts, so these
    // two add nothing to the expected count of 5.
    EXPECT_FALSE(PNG_DecodeAsync(nullptr, 4, callback, 1, -1, false));
    EXPECT_FALSE(GIF_DecodeAsync(gif.data(), int32_t(gif.size()), nullptr, 1, -1, false));
    // Waits up to 500 * 10 ms, about five seconds. The encoded vectors are locals and stay alive
    // throughout, as the jobs were given pointers into them.
    for (int i = 0; i < 500 && s_done < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(s_done.load(), 5);
    EXPECT_EQ(s_widthSum.load(), 2 + 30 + 400 + 5000 - 1000);
}

// ---- DDS ----

std::vector<uint8_t> DdsHeader(uint32_t fourCC, uint32_t flags = 4)
{
    // Offsets count from the start of the file, including the 4-byte magic: header size at 4,
    // height at 12, width at 16, pixel format at 76. Flag value 4 says that a four-character code
    // follows at 84. The 7 and 9 go into reserved words, where the format 17 row looks for its
    // extra values. The 256 bytes after the header stay zero.
    std::vector<uint8_t> d(128 + 256, 0);
    const auto put = [&d](size_t at, uint32_t v) { std::memcpy(&d[at], &v, 4); };
    std::memcpy(d.data(), "DDS ", 4);
    put(4, 124);
    put(12, 4);
    put(16, 4);
    put(32, 7);
    put(36, 9);
    put(76, 32);
    put(80, flags);
    put(84, fourCC);
    return d;
}

TEST(DdsImage, OnlyTheThreeKnownCodesAreAccepted)
{
    // The first character goes in the lowest byte, as the code is stored in the file. The uint8_t
    // casts stop a negative char from filling the upper bits.
    const auto code = [](const char* t) { return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 | uint32_t(uint8_t(t[3])) << 24; };
    const struct {
        const char* what;
        std::vector<uint8_t> data;
        bool accepted;
        int32_t format;
    } rows[] = {
        {"DXT5", DdsHeader(code("DXT5")), true, 5},
        {"the value -1, with two extra values", DdsHeader(0xFFFFFFFFu), true, 17},
        {"DXT1", DdsHeader(code("DXT1")), false, 0},
        {"pixel-format flags other than 4", DdsHeader(code("DXT5"), 5), false, 0},
        {"a header cut short", [&] {
             std::vector<uint8_t> d = DdsHeader(code("DXT5"));
             d.resize(100);
             return d;
         }(),
         false, 0},
    };
    for (const auto& row : rows) {
        int32_t w = 0, h = 0, mips = 0, format = 0, extra1 = 0, extra2 = 0;
        EXPECT_EQ(DDS_GetInfo(row.data.data(), int32_t(row.data.size()), &w, &h, &mips, &format, &extra1, &extra2), row.accepted) << row.what;
        // For a refused header the outputs are not checked; the format 0 in those rows is a
        // filler.
        if (!row.accepted) continue;
        EXPECT_EQ(format, row.format) << row.what;
        EXPECT_EQ(w, 4);
        // The block data starts right after the 128-byte header.
        EXPECT_EQ(DDS_GetLevels(row.data.data(), int32_t(row.data.size()), &w, &h), row.data.data() + 128) << row.what;
        if (row.format == 17) {
            EXPECT_EQ(extra1, 7);
            EXPECT_EQ(extra2, 9);
        }
    }
}

// One DXT5 block: alpha ends and sixteen 3-bit indices, colour ends
// (5:6:5) and sixteen 2-bit indices.
std::vector<uint8_t> Dxt5Block(uint8_t a0, uint8_t a1, const std::vector<int>& alphaIndices, uint16_t c0, uint16_t c1,
                               const std::vector<int>& colourIndices)
{
    // Texel 0 takes the lowest bits. Alpha indices 0, 1, 2, 7 give 1 << 3 | 2 << 6 | 7 << 9 =
    // 0x0E88, stored as 0x88, 0x0E. Texels past the end of a list get index 0, the first end. The
    // block comes to 2 + 6 + 4 + 4 = 16 bytes.
    uint64_t alphaBits = 0;
    uint32_t colourBits = 0;
    for (size_t t = 0; t < 16; ++t) {
        alphaBits |= uint64_t(t < alphaIndices.size() ? alphaIndices[t] : 0) << (3 * t);
        colourBits |= uint32_t(t < colourIndices.size() ? colourIndices[t] : 0) << (2 * t);
    }
    std::vector<uint8_t> block = {a0, a1};
    for (int i = 0; i < 6; ++i) block.push_back(uint8_t(alphaBits >> (8 * i)));
    block.insert(block.end(), {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8)});
    for (int i = 0; i < 4; ++i) block.push_back(uint8_t(colourBits >> (8 * i)));
    return block;
}

uint32_t Texel(const uint8_t* pixels, int32_t width, int x, int y)
{
    uint32_t p;
    std::memcpy(&p, pixels + (size_t(y) * size_t(width) + size_t(x)) * 4, 4);
    return p;
}

TEST(DdsBlocks, Dxt5GivesEndsThirdsAndBothAlphaModes)
{
    // With the larger alpha first, index 2 is (6 * 200 + 100) / 7 = 185.7, rounded to 186 = 0xBA.
    // With the smaller first, the steps are fifths: index 2 is (4 * 100 + 200) / 5 = 120 = 0x78,
    // and 6 and 7 mean 0 and 255. Colour index 2 is two thirds of the first end and one third of
    // the second. DXT1 would switch to three colours when the smaller end comes first; DXT5 must
    // not.
    constexpr uint16_t kRed565 = 0xF800, kBlue565 = 0x001F;
    const struct {
        const char* what;
        std::vector<uint8_t> block;
        uint32_t first4[4]; // texels 0 to 3, 0xAABBGGRR
    } rows[] = {
        {"eight alphas: the ends and sevenths", Dxt5Block(200, 100, {0, 1, 2, 7}, kRed565, kBlue565, {0, 1, 2, 3}),
         {0xC80000FFu, 0x64FF0000u, 0xBA5500AAu, 0x72AA0055u}},
        {"six alphas, then 0 and 255", Dxt5Block(100, 200, {2, 5, 6, 7}, kBlue565, kBlue565, {0, 0, 0, 0}),
         {0x78FF0000u, 0xB4FF0000u, 0x00FF0000u, 0xFFFF0000u}},
        {"a colour block with the smaller end first keeps four colours", Dxt5Block(255, 255, {}, kBlue565, kRed565, {2, 3}),
         {0xFFAA0055u, 0xFF5500AAu, 0xFFFF0000u, 0xFFFF0000u}},
    };
    for (const auto& row : rows) {
        uint8_t* pixels = Image_DecodeBlocks(5, row.block.data(), int32_t(row.block.size()), 4, 4);
        ASSERT_NE(pixels, nullptr) << row.what;
        for (int t = 0; t < 4; ++t) EXPECT_EQ(Texel(pixels, 4, t, 0), row.first4[t]) << row.what << " texel " << t;
        Image_Free(pixels);
    }
}

TEST(DdsBlocks, EdgeBlocksAreCutAndShortDataOrOtherFormatsGiveNoPixels)
{
    // 6 x 6: four blocks, each one colour (red, green, blue, white).
    const uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    std::vector<uint8_t> blocks;
    for (uint16_t c : colours) {
        const std::vector<uint8_t> b = Dxt5Block(255, 255, {}, c, c, {});
        blocks.insert(blocks.end(), b.begin(), b.end());
    }
    uint8_t* pixels = Image_DecodeBlocks(5, blocks.data(), int32_t(blocks.size()), 6, 6);
    ASSERT_NE(pixels, nullptr);
    const uint32_t expected[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    // The block number is (y / 4) * 2 + x / 4: texel (5, 1) is in block 1, green, and (1, 5) in
    // block 2, blue.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(Texel(pixels, 6, x, y), expected[(y / 4) * 2 + x / 4]) << x << ", " << y;
    Image_Free(pixels);

    const std::vector<uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8};
    // The BC7 and ASTC rows pass data long enough for DXT5, so the refusal rests on the format
    // number. The short rows miss by one byte, the tightest case of the size check.
    const struct {
        const char* what;
        int32_t format;
        const uint8_t* data;
        int32_t size;
        int32_t width;
        int32_t height;
        bool decodes;
    } rows[] = {
        {"a byte short of the last block", 5, blocks.data(), int32_t(blocks.size()) - 1, 6, 6, false},
        {"BC7 blocks", 16, blocks.data(), int32_t(blocks.size()), 6, 6, false},
        {"ASTC blocks", 17, blocks.data(), int32_t(blocks.size()), 6, 6, false},
        {"rgba8 texels are copied", 6, rgba.data(), int32_t(rgba.size()), 2, 1, true},
        {"rgba8 a texel short", 6, rgba.data(), int32_t(rgba.size()) - 1, 2, 1, false},
    };
    for (const auto& row : rows) {
        uint8_t* out = Image_DecodeBlocks(row.format, row.data, row.size, row.width, row.height);
        EXPECT_EQ(out != nullptr, row.decodes) << row.what;
        if (out != nullptr) {
            EXPECT_EQ(std::memcmp(out, rgba.data(), rgba.size()), 0) << row.what;
        }
        Image_Free(out);
    }
}

TEST(AstcImage, TheHeaderNeedsSixteenBytesAndTwoSizes)
{
    // Width and height are 24-bit little-endian values at bytes 7 and 10: 0x34, 0x12, 0 reads as
    // 0x1234 and 0x02, 0x01, 0 as 0x102. The zero-size rows clear two bytes, since the third is
    // already 0.
    const std::vector<uint8_t> header = {0x13, 0xAB, 0xA1, 0x5C, 4, 4, 1, 0x34, 0x12, 0, 0x02, 0x01, 0, 1, 0, 0};
    const auto with = [&header](size_t at, uint8_t value) {
        std::vector<uint8_t> d = header;
        d[at] = value;
        return d;
    };
    const struct {
        const char* what;
        std::vector<uint8_t> data;
        bool accepted;
    } rows[] = {
        {"a whole header", header, true},
        {"fifteen bytes", std::vector<uint8_t>(header.begin(), header.end() - 1), false},
        {"another signature", with(0, 0x14), false},
        {"width 0", [&] {
             std::vector<uint8_t> d = with(7, 0);
             d[8] = 0;
             return d;
         }(),
         false},
        {"height 0", [&] {
             std::vector<uint8_t> d = with(10, 0);
             d[11] = 0;
             return d;
         }(),
         false},
    };
    for (const auto& row : rows) {
        int32_t w = -1, h = -1;
        EXPECT_EQ(ASTC_GetInfo(row.data.data(), int32_t(row.data.size()), &w, &h), row.accepted) << row.what;
        if (!row.accepted) continue;
        EXPECT_EQ(w, 0x1234);
        EXPECT_EQ(h, 0x102);
    }
}

} // namespace

namespace {

// Every prefix of a good file, each in a buffer of exactly its size (so a
// sanitizer build sees any read past it): each decoder either fails or
// gives a whole image of the size its header names.
template <typename Decode> int DecodedPrefixes(const std::vector<uint8_t>& file, int32_t width, int32_t height, Decode decode)
{
    int whole = 0;
    // Runs from the empty prefix, passed as null, up to and including the whole file. The count
    // returned lets the caller check how many lengths gave an image.
    for (size_t n = 0; n <= file.size(); ++n) {
        std::vector<uint8_t> prefix(file.begin(), file.begin() + std::ptrdiff_t(n));
        int32_t w = 0;
        int32_t h = 0;
        uint8_t* pixels = decode(prefix.empty() ? nullptr : prefix.data(), int32_t(n), &w, &h);
        if (pixels != nullptr) {
            EXPECT_EQ(w, width) << n;
            EXPECT_EQ(h, height) << n;
            ++whole;
        }
        Image_Free(pixels);
    }
    return whole;
}

TEST(ImageBounds, EveryPrefixOfEveryFormatFailsOrDecodesInsideItsData)
{
    std::vector<uint32_t> pixels(16 * 8);
    // The multiplier scatters the colours so that the PNG data does not shrink to a few bytes,
    // which leaves many places to cut. The OR keeps the pixels opaque.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u);
    std::vector<uint8_t> indices(16 * 8);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t(i % 5);
    std::vector<uint8_t> ops;
    // Each round has a set op, a run of 2 and a three-byte difference, so cuts fall between ops
    // and inside them. A round writes 4 pixels and the image has 128, so it is full after 32 of
    // the 64 rounds and the rest tests the stop at the last pixel.
    for (int i = 0; i < 64; ++i) ops.insert(ops.end(), {0xFE, uint8_t(i), uint8_t(i * 3), uint8_t(i * 7), 0x41, 0xE5, 0x21, 0x08});
    const std::vector<uint8_t> compact = CompactImage("fioq", 16, 8, 0, ops);
    ConsoleCapture quiet;
    // At least 1, not exactly 1: the whole file must decode, and a prefix that lacks little more
    // than the trailer may do so as well.
    EXPECT_GE(DecodedPrefixes(EncodePng(16, 8, pixels), 16, 8,
                              [](const uint8_t* d, int32_t n, int32_t* w, int32_t* h) { return ReadPNG(d, n, w, h, nullptr); }),
              1);
    EXPECT_GE(DecodedPrefixes(EncodeGif(16, 8, {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0}, indices, 4), 16, 8,
                              [](const uint8_t* d, int32_t n, int32_t* w, int32_t* h) { return ReadGIF(d, n, w, h, 0, true); }),
              1);
    // The compact stream has no end marker: a cut one still gives the image.
    EXPECT_EQ(DecodedPrefixes(compact, 16, 8, &QIOF_Decode), int(compact.size()) - 11);
    EXPECT_GE(DecodedPrefixes(PackedCompactImage(compact), 16, 8, &QIOF_Decode), 1);
    // DDS: only the whole file holds every block its header promises.
    std::vector<uint32_t> two(16 * 8);
    for (size_t i = 0; i < two.size(); ++i) two[i] = (i % 16) < 8 ? 0xFF0000FFu : 0u;
    EXPECT_EQ(DecodedPrefixes(DdsFile("DXT5", 16, 8, EncodeDxt5Blocks(16, 8, two)), 16, 8,
                              [](const uint8_t* d, int32_t n, int32_t* w, int32_t* h) -> uint8_t* {
                                  int32_t mips = 0, format = 0, extra1 = 0, extra2 = 0;
                                  // The header alone can satisfy this check, so prefixes cut among
                                  // the blocks get through. They are stopped below, where the
                                  // bytes left after the header are passed as the size: 16 x 8
                                  // needs 4 * 2 blocks, 128 bytes.
                                  if (!DDS_GetInfo(d, n, w, h, &mips, &format, &extra1, &extra2)) return nullptr;
                                  const uint8_t* blocks = DDS_GetLevels(d, n, w, h);
                                  return Image_DecodeBlocks(format, blocks, int32_t(d + n - blocks), *w, *h);
                              }),
              1);
}

TEST(ImageBounds, EveryPrefixOfAJpegFailsOrDecodesOnAWorker)
{
    if (g_pJobManager == nullptr) {
        g_pJobManager = new JobManager;
        JobManager_Create(g_pJobManager);
        JobManager_Init(g_pJobManager);
    }
    // The worker form, whose failures call back rather than raise.
    std::vector<uint8_t> samples(16 * 8);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * 37);
    const std::vector<uint8_t> jpeg = EncodeJpeg(16, 8, 1, samples);
    static std::atomic<int32_t> s_calls{0};
    static std::atomic<int32_t> s_wrongSizes{0};
    s_calls = 0;
    s_wrongSizes = 0;
    // Runs on a worker, so it counts mismatches for the test to check at the end. A failure must
    // report -1 for both sizes, and a success the full 16 x 8.
    const ImageDecodeCompletion callback = [](uint8_t* pixels, int32_t width, int32_t height, int32_t) {
        if (pixels != nullptr && (width != 16 || height != 8)) ++s_wrongSizes;
        if (pixels == nullptr && (width != -1 || height != -1)) ++s_wrongSizes;
        Image_Free(pixels);
        ++s_calls;
    };
    std::vector<std::vector<uint8_t>> prefixes;
    // Starts at 1 because an empty vector has no data to point at. The list is complete before the
    // first job starts and outlives the wait, so the pointers given to the jobs stay valid.
    for (size_t n = 1; n <= jpeg.size(); ++n) prefixes.emplace_back(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(n));
    ConsoleCapture quiet;
    for (const std::vector<uint8_t>& prefix : prefixes) ASSERT_TRUE(JPEG_DecodeAsync(prefix.data(), int32_t(prefix.size()), callback, 0, -1, false));
    for (int i = 0; i < 1000 && s_calls < int32_t(prefixes.size()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // One callback per prefix, failed or not: a decode that dropped its callback would leave the
    // count short after the ten-second wait.
    EXPECT_EQ(s_calls.load(), int32_t(prefixes.size()));
    EXPECT_EQ(s_wrongSizes.load(), 0);
}

} // namespace
