/*
 * Runs WAV data through its two ways into the library: as a file that is streamed, and as an image
 * in memory that becomes an AL buffer. The stream tests write built images to test files, open a
 * WavFileStream on them and decode block by block, checking header errors, chunk skipping, loop
 * markers and seeks. The image tests pass bytes to LoadWavImage and look the returned id up in the
 * current context. Most images start from a valid layout with one thing changed, so that a failure
 * points to that change.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zbal/ALsource.h"
#include "zbal/AudioContext.h"
#include "zbal/CompressedAudioStream.h"
#include "zbal/DecoderImages.h"
#include "zbal/ZbalFixture.h"

namespace {

using zbaltest::CountingBytes;
using zbaltest::LogLines;
using zbaltest::Pcm;
using zbaltest::WavImage;
using zbaltest::WriteTestFile;

class WavStreams : public zbaltest::ZbalTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the library starts. A failed ASSERT here makes gtest
        // skip the test body, so no test runs on a library that didn't start.
        ZbalTest::SetUp();
        ASSERT_EQ(ZBAL_Init(), ZBAL_OK);
    }
    // Opened on a file of these bytes.
    std::unique_ptr<WavFileStream> Open(const std::vector<uint8_t>& image)
    {
        // The state isn't asserted here, because the header test uses this helper for files that
        // must fail to open. Callers check State themselves.
        auto stream = std::make_unique<WavFileStream>(WriteTestFile(".wav", image));
        stream->OpenStream();
        return stream;
    }
    // Every byte the stream decodes to its end, one buffer after another.
    std::vector<uint8_t> DecodeAll(WavFileStream& stream, size_t bufferBytes = 1000)
    {
        std::vector<uint8_t> out;
        std::vector<uint8_t> block(bufferBytes);
        // A failure ends this loop just as the end of the sound does, so a caller that cares must
        // check for kEnded afterwards. A looping stream would keep it running, so looping has to
        // be off.
        while (stream.State() == CompressedAudioStream::kReady) {
            StreamBuffer buffer;
            buffer.Init(block.data(), block.size(), 1);
            stream.DecodeInto(buffer);
            // Only the used bytes are kept, since the last buffer may be partly filled, and they
            // are copied out before the next round overwrites the block.
            out.insert(out.end(), block.begin(), block.begin() + long(buffer.used));
        }
        return out;
    }
};

TEST_F(WavStreams, AMillionDataBytesOfStereoSixteenBitAreAQuarterMillionFrames)
{
    auto stream = Open(WavImage(Pcm(2, 44100, 16), std::vector<uint8_t>(1000000)));
    ASSERT_EQ(stream->State(), CompressedAudioStream::kReady) << stream->ErrorText();
    // 1000000 bytes / (2 channels × 2 bytes) = 250000 frames, and 250000 / 44100 ≈ 5.6689 s. The
    // loop end starts out at the sound's end.
    EXPECT_EQ(stream->TotalFrames(), 250000);
    EXPECT_EQ(stream->LoopEnd(), 250000);
    EXPECT_NEAR(stream->FormatInfo().duration, 5.6689, 0.0001);
    EXPECT_EQ(stream->FormatInfo().sampleRate, 44100);
    EXPECT_EQ(stream->FormatInfo().channels, 2);

    AudioFormatInfo info;
    // One byte a frame: 11025 / 22050 = 0.5 s.
    ReadWavFileInfo(WriteTestFile("-info.wav", WavImage(Pcm(1, 22050, 8), std::vector<uint8_t>(11025))).c_str(), &info);
    EXPECT_DOUBLE_EQ(info.duration, 0.5);
    EXPECT_EQ(info.sampleRate, 22050);
    EXPECT_EQ(info.channels, 1);
    EXPECT_TRUE(LogLines().empty());
}

// The header's checks, each failing with its own text; a file that cannot
// be read at all fails as a whole, and the information read logs the text.
TEST_F(WavStreams, AHeaderItCannotPlayFailsTheOpenWithItsReason)
{
    // Each change is made to a layout that would otherwise play, so the text expected belongs to
    // that one fault.
    auto withLayout = [](void (*change)(WavLayout&)) {
        WavLayout layout = Pcm(2, 44100, 16);
        change(layout);
        return WavImage(layout, std::vector<uint8_t>(400));
    };
    std::vector<uint8_t> notRiff = WavImage(Pcm(2, 44100, 16), std::vector<uint8_t>(400));
    std::memcpy(notRiff.data(), "RIFX", 4);
    std::vector<uint8_t> notWave = WavImage(Pcm(2, 44100, 16), std::vector<uint8_t>(400));
    // The form type stands at byte 8, after the RIFF tag and its four-byte size.
    std::memcpy(notWave.data() + 8, "AVI ", 4);
    std::vector<uint8_t> noData = Wav_MakeHead(Pcm(2, 44100, 16), 0);
    // The head ends with the data chunk's tag and size, eight bytes; without them the fmt chunk is
    // the last thing in the file.
    noData.resize(noData.size() - 8);
    const std::vector<uint8_t> noFormat = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        const char* text;
    };
    const Case cases[] = {
        {"96000 Hz", withLayout([](WavLayout& l) { l.format.sampleRate = 96000; }), "Invalid 'fmt' subchunk: Sample rate is not supported\n"},
        {"24-bit", withLayout([](WavLayout& l) { l.format.bitsPerSample = 24; }), "Invalid 'fmt' subchunk: Bit depth is not supported\n"},
        {"wrong byte rate", withLayout([](WavLayout& l) { l.byteRate = 44100; }), "Invalid 'fmt' subchunk: Byte rate is invalid\n"},
        {"wrong block align", withLayout([](WavLayout& l) {
             l.blockAlign = 2;
             // The byte rate is stated at its right value, 44100 × 4, so the byte rate check
             // passes and the block align is what fails.
             l.byteRate = 44100 * 4;
         }), "Invalid 'fmt' subchunk: Block align is invalid\n"},
        {"float", withLayout([](WavLayout& l) { l.format.isFloat = true; l.format.bitsPerSample = 32; }),
         "Invalid 'fmt' subchunk: Format is not uncompressed PCM\n"},
        {"three channels", withLayout([](WavLayout& l) { l.format.channels = 3; }), "Invalid 'fmt' subchunk: Number of channels is not supported\n"},
        {"not RIFF", notRiff, "File is not of RIFF format\n"},
        {"not WAVE", notWave, "File is not of WAV format\n"},
        {"short", {'R', 'I', 'F', 'F'}, "Failed to read RIFF header\n"},
        {"no fmt", noFormat, "Failed to find 'fmt' subchunk\n"},
        {"no data", noData, "Failed to find 'data' subchunk\n"},
    };
    for (const Case& c : cases) {
        auto stream = Open(c.image);
        EXPECT_EQ(stream->State(), CompressedAudioStream::kFailed) << c.name;
        EXPECT_EQ(stream->ErrorText(), c.text) << c.name;
    }
    WavFileStream missing(testing::TempDir() + "zbal_no_such_file.wav");
    missing.OpenStream();
    EXPECT_EQ(missing.State(), CompressedAudioStream::kFailed);
    EXPECT_EQ(missing.ErrorText(), "Failed to open file stream\n");

    AudioFormatInfo info;
    ReadWavFileInfo(WriteTestFile("-info.wav", cases[0].image).c_str(), &info);
    ReadWavFileInfo((testing::TempDir() + "zbal_no_such_file.wav").c_str(), &info);
    ASSERT_EQ(LogLines().size(), 2u);
    // The stream's text brings its own newline and the log message adds another, hence two at the
    // end. For a missing file the message carries no such inner text.
    EXPECT_EQ(LogLines()[0], std::make_pair(2, std::string("Error: Failed to open file stream: Invalid 'fmt' subchunk: Sample rate is not supported\n\n")));
    EXPECT_EQ(LogLines()[1], std::make_pair(2, std::string("Error: Failed to open file stream\n")));
    EXPECT_EQ(info.duration, -1.0) << "left as it was";
}

// A LIST chunk of odd size (with its pad byte) before the data, an 18-byte
// fmt chunk, and a chunk after the data: only the data chunk's samples come
// out, then the stream has ended.
TEST_F(WavStreams, ChunksAroundTheDataAreSkippedAndOnlyTheDataIsDecoded)
{
    // Two bytes a frame make 1201 frames. DecodeAll's blocks of 1000 bytes then take 1000, 1000
    // and 402, so the partly filled last buffer is covered too.
    const std::vector<uint8_t> samples = CountingBytes(2402);
    WavLayout layout = Pcm(2, 48000, 8);
    layout.formatExtension = {0, 0};
    // Five bytes of content need a pad byte. A reader that skipped only the stated five would look
    // for the next chunk one byte too early.
    layout.chunksBeforeData = {{"LIST", {'I', 'N', 'F', 'O', 'x'}}};
    // If the decode ran on past the data chunk, the trailing 0xEE bytes would make the output
    // longer than the samples.
    auto stream = Open(WavImage(layout, samples, {{"LIST", std::vector<uint8_t>(64, 0xEE)}}));
    ASSERT_EQ(stream->State(), CompressedAudioStream::kReady) << stream->ErrorText();
    EXPECT_EQ(stream->TotalFrames(), 1201);
    EXPECT_EQ(DecodeAll(*stream), samples);
    EXPECT_EQ(stream->State(), CompressedAudioStream::kEnded);
    EXPECT_EQ(stream->Position(), 1201);
}

// A loop from frame 500 to 1000 (seconds exact in binary at 32000 Hz),
// shorter than the buffer and started before its start: each run is marked
// where it begins, and none reads past the loop end.
TEST_F(WavStreams, ALoopJumpsBackAtItsEndAndMarksEachRun)
{
    const std::vector<uint8_t> samples = CountingBytes(2 * 4000);
    auto stream = Open(WavImage(Pcm(1, 32000, 16), samples));
    ASSERT_EQ(stream->State(), CompressedAudioStream::kReady);
    stream->SetLoopEnd(1.0 / 32);
    stream->SetLoopStart(1.0 / 64);
    stream->SetLooping(true);
    EXPECT_EQ(stream->LoopStart(), 500);
    EXPECT_EQ(stream->LoopEnd(), 1000);
    std::vector<uint8_t> block(4000);
    StreamBuffer buffer;
    buffer.Init(block.data(), block.size(), 1);
    stream->DecodeInto(buffer);
    EXPECT_EQ(buffer.used, 4000u);
    EXPECT_EQ(buffer.format, AL_FORMAT_MONO16);
    EXPECT_EQ(buffer.sampleRate, 32000);
    // The block holds 2000 mono frames: 0 to 1000 first, then 500 to 1000 twice. The second of
    // these loop runs ends exactly where the buffer does, and the jump is still taken and marked,
    // so the last marker at 2000 has no frames after it.
    const std::vector<std::pair<uint64_t, int64_t>> expected = {{0, 0}, {1000, 500}, {1500, 500}, {2000, 500}};
    ASSERT_EQ(buffer.markers.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(buffer.markers[i].bufferFrame, expected[i].first) << i;
        EXPECT_EQ(buffer.markers[i].streamFrame, expected[i].second) << i;
    }
    // Buffer frames 1000 to 1500 hold stream frames 500 to 1000; at two bytes a frame that is
    // bytes 2000 to 3000 against sample bytes 1000 to 2000.
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 2000, block.begin() + 3000), std::vector<uint8_t>(samples.begin() + 1000, samples.begin() + 2000));
    EXPECT_EQ(stream->Position(), 500);
    // Out of the loop the stream plays on to its end; a seek back revives it.
    stream->SetLooping(false);
    // From frame 500 to 4000 there are 3500 frames left, or 7000 bytes.
    EXPECT_EQ(DecodeAll(*stream).size(), 7000u);
    EXPECT_EQ(stream->State(), CompressedAudioStream::kEnded);
    // 0.0625 × 32000 = frame 2000.
    stream->SeekSeconds(0.0625);
    EXPECT_EQ(stream->State(), CompressedAudioStream::kReady);
    EXPECT_EQ(stream->Position(), 2000);
}

class WavImages : public zbaltest::ZbalTest {
protected:
    void SetUp() override
    {
        ZbalTest::SetUp();
        ASSERT_EQ(ZBAL_Init(), ZBAL_OK);
    }
    // Looks the id up in whichever context is current, so it needs ZBAL_Init to have run. The
    // result can be null and is checked before the first use.
    ALbuffer* Buffer(uint32_t id) { return AL_FindBuffer(AudioContext::GetCurrent(), id); }
};

TEST_F(WavImages, AnImageBecomesABufferOverItsOwnSamples)
{
    const std::vector<uint8_t> samples = CountingBytes(9600);
    WavLayout layout = Pcm(1, 48000, 16);
    layout.chunksBeforeData = {{"LIST", {1, 2, 3}}};
    // Byte rate and block align are not read from an image.
    layout.byteRate = 7;
    // The buffer points into this vector, so the image must stay alive and unchanged for as long
    // as the buffer is used.
    const std::vector<uint8_t> image = WavImage(layout, samples, {{"junk", {9}}});
    const uint32_t id = LoadWavImage(image.data(), image.size());
    ASSERT_NE(id, 0u);
    ALbuffer* buffer = Buffer(id);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->format, uint32_t(AL_FORMAT_MONO16));
    EXPECT_EQ(buffer->frequency, 48000u);
    // The length counts sample frames, not bytes: 9600 / 2 = 4800.
    EXPECT_EQ(buffer->length, 4800u);
    // The 10 bytes after the samples are the junk chunk: eight of header, one of content and one
    // of padding.
    EXPECT_EQ(buffer->data, image.data() + image.size() - 9600 - 10) << "the image's own bytes, not a copy";
    const std::vector<uint8_t> stereo8 = WavImage(Pcm(2, 22050, 8), samples);
    EXPECT_EQ(Buffer(LoadWavImage(stereo8.data(), stereo8.size()))->format, uint32_t(AL_FORMAT_STEREO8));
    EXPECT_TRUE(LogLines().empty());
}

// Every read stays inside the image: a chunk that claims more than is left
// fails, as do the formats a buffer cannot hold.
TEST_F(WavImages, AnImageItCannotReadOrHoldGivesNoBuffer)
{
    const std::vector<uint8_t> samples = CountingBytes(400);
    const std::vector<uint8_t> good = WavImage(Pcm(2, 44100, 16), samples);
    // Keeps the first bytes and leaves the size fields alone, so they claim more than is left.
    // Eleven bytes is one short of the RIFF header; 36 ends right after the fmt chunk (12 + 8 +
    // 16).
    auto cut = [&](size_t bytes) { return std::vector<uint8_t>(good.begin(), good.begin() + long(bytes)); };
    // The data chunk is complete in itself, but no fmt chunk has yet said what its bytes mean.
    std::vector<uint8_t> dataFirst = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a', 4, 0, 0, 0, 1, 2, 3, 4};
    std::vector<uint8_t> shortFormat = good;
    // Byte 16 is the low byte of the fmt chunk's size, which drops from 16 to 14.
    shortFormat[16] = 14;
    WavLayout threeChannels = Pcm(3, 44100, 16);
    WavLayout twentyFour = Pcm(2, 44100, 24);
    WavLayout floats = Pcm(2, 44100, 32);
    floats.format.isFloat = true;
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
    };
    // The 600 and 400 byte bodies are whole frames in their formats (600 / 6 = 100, 400 / 8 = 50),
    // so the format alone is refused. Six bytes at four a frame are one and a half frames.
    const Case cases[] = {
        {"eleven bytes", cut(11)},
        {"data cut short", cut(good.size() - 1)},
        {"no data chunk", cut(36)},
        {"data before fmt", dataFirst},
        {"fmt shorter than 16", shortFormat},
        {"three channels", WavImage(threeChannels, std::vector<uint8_t>(600))},
        {"24-bit", WavImage(twentyFour, std::vector<uint8_t>(600))},
        {"float", WavImage(floats, samples)},
        {"empty data", WavImage(Pcm(2, 44100, 16), {})},
        {"part of a frame", WavImage(Pcm(2, 44100, 16), std::vector<uint8_t>(6))},
    };
    for (const Case& c : cases) EXPECT_EQ(LoadWavImage(c.image.data(), c.image.size()), 0u) << c.name;
    // The unchanged image does load, which shows that the cuts and edits made to it above cause
    // the failures.
    EXPECT_NE(LoadWavImage(good.data(), good.size()), 0u);
}

} // namespace
