#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zbal/CompressedAudioStream.h"
#include "zbal/DecoderImages.h"
#include "zbal/ZbalFixture.h"

namespace {

using zbaltest::LogLines;
using zbaltest::WriteTestFile;

class VorbisStreams : public zbaltest::ZbalTest {
protected:
    void SetUp() override
    {
        ZbalTest::SetUp();
        ASSERT_EQ(ZBAL_Init(), ZBAL_OK);
    }
    static std::vector<uint8_t> Encode(int32_t channels, int64_t frames, int64_t statedFrames = -1)
    {
        OggClip clip;
        clip.channels = channels;
        clip.frames = frames;
        clip.frequency = 200.0;
        clip.sweepTo = 4000.0;
        clip.statedFrames = statedFrames;
        return OggFile_Encode(clip);
    }
    // The whole sound as one reference block of 16-bit samples.
    static std::vector<int16_t> Reference(const std::vector<uint8_t>& image)
    {
        std::unique_ptr<StreamBuffer> whole = DecodeVorbisImage(image.data(), int64_t(image.size()));
        if (whole == nullptr) return {};
        std::vector<int16_t> samples(whole->used / 2);
        std::memcpy(samples.data(), whole->data, whole->used);
        ZBAL_Allocator().Free(whole->data);
        return samples;
    }
};

TEST_F(VorbisStreams, AnImageThatIsNotOggVorbisFailsTheOpenWithTheLibrarysText)
{
    const std::vector<uint8_t> wav = zbaltest::WavImage(zbaltest::Pcm(2, 44100, 16), std::vector<uint8_t>(4000));
    VorbisMemoryStream stream(wav.data(), int64_t(wav.size()));
    stream.OpenStream();
    EXPECT_EQ(stream.State(), CompressedAudioStream::kFailed);
    EXPECT_EQ(stream.ErrorText(), "Bitstream/page/packet is not Vorbis data.\n");
    EXPECT_FALSE(stream.IsOpen());

    VorbisFileStream file(WriteTestFile(".ogg", wav));
    file.OpenStream();
    EXPECT_EQ(file.ErrorText(), "Bitstream/page/packet is not Vorbis data.\n");
    VorbisFileStream missing(testing::TempDir() + "zbal_no_such_file.ogg");
    missing.OpenStream();
    EXPECT_EQ(missing.State(), CompressedAudioStream::kFailed);
    EXPECT_EQ(missing.ErrorText(), "Failed to open file stream\n");

    EXPECT_STREQ(VorbisErrorText(-999), "Unknown error code.\n");
    EXPECT_STREQ(VorbisErrorText(-138), "Bitstream is not seekable.\n");
    EXPECT_STREQ(VorbisErrorText(0), "Unknown error code.\n");

    AudioFormatInfo info;
    ReadVorbisImageInfo(wav.data(), int64_t(wav.size()), &info);
    ReadVorbisFileInfo(WriteTestFile("-info.ogg", wav).c_str(), &info);
    ReadVorbisFileInfo((testing::TempDir() + "zbal_no_such_file.ogg").c_str(), &info);
    const std::vector<std::pair<int32_t, std::string>> expected = {
        {2, "Bitstream/page/packet is not Vorbis data.\n"},
        // The text ends its own line, and the message its.
        {2, "Error: Failed to open file stream: Bitstream/page/packet is not Vorbis data.\n\n"},
        {2, "Error: Failed to open file stream\n"},
    };
    EXPECT_EQ(LogLines(), expected);
    EXPECT_EQ(info.duration, -1.0);
}

// From memory and from a file the same sound comes out, with the length
// and format the image states.
TEST_F(VorbisStreams, MemoryAndFileStreamsOpenWithTheirFormatAndDecodeAlike)
{
    const std::vector<uint8_t> image = Encode(2, 22050);
    VorbisMemoryStream memory(image.data(), int64_t(image.size()));
    memory.OpenStream();
    ASSERT_EQ(memory.State(), CompressedAudioStream::kReady) << memory.ErrorText();
    EXPECT_EQ(memory.TotalFrames(), 22050);
    EXPECT_EQ(memory.LoopEnd(), 22050);
    EXPECT_DOUBLE_EQ(memory.FormatInfo().duration, 0.5);
    EXPECT_EQ(memory.FormatInfo().sampleRate, 44100);
    EXPECT_EQ(memory.FormatInfo().channels, 2);
    VorbisFileStream file(WriteTestFile(".ogg", image));
    file.OpenStream();
    ASSERT_EQ(file.State(), CompressedAudioStream::kReady) << file.ErrorText();

    std::vector<uint8_t> fromMemory(22050 * 4 + 100);
    std::vector<uint8_t> fromFile(fromMemory.size());
    StreamBuffer a;
    a.Init(fromMemory.data(), fromMemory.size(), 1);
    StreamBuffer b;
    b.Init(fromFile.data(), fromFile.size(), 2);
    memory.DecodeInto(a);
    file.DecodeInto(b);
    EXPECT_EQ(memory.State(), CompressedAudioStream::kEnded);
    EXPECT_EQ(file.State(), CompressedAudioStream::kEnded);
    EXPECT_EQ(a.used, 22050u * 4);
    EXPECT_EQ(a.format, 0x1103);
    EXPECT_EQ(fromMemory, fromFile);
    EXPECT_EQ(memory.Position(), 22050);

    AudioFormatInfo fromImage;
    ReadVorbisImageInfo(image.data(), int64_t(image.size()), &fromImage);
    AudioFormatInfo fromPath;
    ReadVorbisFileInfo(WriteTestFile("-info.ogg", image).c_str(), &fromPath);
    EXPECT_DOUBLE_EQ(fromImage.duration, 0.5);
    EXPECT_DOUBLE_EQ(fromPath.duration, 0.5);
    EXPECT_EQ(fromPath.channels, 2);
    EXPECT_TRUE(LogLines().empty());
}

// A loop from 1.0 s to 2.0 s of a three-second sweep, read through 16 KiB
// buffers: every jump is marked (buffer frame, 44100), each run is the
// reference decode at its marked stream frame, and a run inside the loop
// never passes frame 88200.
TEST_F(VorbisStreams, ALoopedStreamMarksEachJumpAndNeverReadsPastTheLoopEnd)
{
    const std::vector<uint8_t> image = Encode(2, 3 * 44100);
    const std::vector<int16_t> reference = Reference(image);
    ASSERT_EQ(reference.size(), 3u * 44100 * 2);
    VorbisMemoryStream stream(image.data(), int64_t(image.size()));
    stream.OpenStream();
    stream.SetLoopEnd(2.0);
    stream.SetLoopStart(1.0);
    stream.SetLooping(true);
    std::vector<uint8_t> block(16384);
    int jumps = 0;
    int64_t highest = 0;
    for (int round = 0; round < 100; ++round) {
        StreamBuffer buffer;
        buffer.Init(block.data(), block.size(), 1);
        stream.DecodeInto(buffer);
        ASSERT_EQ(stream.State(), CompressedAudioStream::kReady);
        ASSERT_EQ(buffer.used, block.size());
        const uint64_t frames = buffer.used / 4;
        for (size_t m = 0; m < buffer.markers.size(); ++m) {
            const StreamMarker& marker = buffer.markers[m];
            const uint64_t end = m + 1 < buffer.markers.size() ? buffer.markers[m + 1].bufferFrame : frames;
            if (m > 0) {
                EXPECT_EQ(marker.streamFrame, 44100) << "round " << round;
                ++jumps;
            }
            const int64_t last = marker.streamFrame + int64_t(end - marker.bufferFrame);
            if (marker.streamFrame >= 44100) {
                EXPECT_LE(last, 88200) << "round " << round;
            }
            highest = std::max(highest, last);
            const auto* got = reinterpret_cast<const int16_t*>(block.data()) + marker.bufferFrame * 2;
            ASSERT_TRUE(std::equal(got, got + (end - marker.bufferFrame) * 2, reference.begin() + marker.streamFrame * 2)) << "round " << round << " marker " << m;
        }
    }
    EXPECT_GE(jumps, 3);
    EXPECT_EQ(highest, 88200);
}

TEST_F(VorbisStreams, LoopPointsAreHeldInsideTheSound)
{
    const std::vector<uint8_t> image = Encode(1, 44100);
    VorbisMemoryStream stream(image.data(), int64_t(image.size()));
    stream.OpenStream();
    struct Case {
        double start;
        double end;
        int64_t loopStart;
        int64_t loopEnd;
    };
    // Loop end first, then start, as the commands of a new task come.
    const Case cases[] = {
        {0.25, 0.0, 11025, 44100},  // an end of 0 is the sound's end
        {0.25, 9.0, 11025, 44100},  // an end past it too
        {0.75, 0.5, 22049, 22050},  // a start past the end is held one frame before it
        {-1.0, 0.5, 0, 22050},      // a negative start is 0
        {2.0, 1.0, 44099, 44100},   // a start past the sound's end
        {0.0, -0.5, 0, 1},          // a negative end is one frame
    };
    for (const Case& c : cases) {
        stream.SetLoopEnd(c.end);
        stream.SetLoopStart(c.start);
        EXPECT_EQ(stream.LoopStart(), c.loopStart) << c.start << " " << c.end;
        EXPECT_EQ(stream.LoopEnd(), c.loopEnd) << c.start << " " << c.end;
        stream.SetLoopStart(0.0);
    }
    EXPECT_DOUBLE_EQ(stream.SetLoopStart(0.5), 22050.0);
}

TEST_F(VorbisStreams, ASeekRevivesAStreamThatEnded)
{
    const std::vector<uint8_t> image = Encode(1, 44100);
    VorbisMemoryStream stream(image.data(), int64_t(image.size()));
    stream.OpenStream();
    std::vector<uint8_t> block(44100 * 2 + 2);
    StreamBuffer buffer;
    buffer.Init(block.data(), block.size(), 1);
    stream.DecodeInto(buffer);
    ASSERT_EQ(stream.State(), CompressedAudioStream::kEnded);
    stream.SeekSeconds(0.5);
    EXPECT_EQ(stream.State(), CompressedAudioStream::kReady);
    EXPECT_EQ(stream.Position(), 22050);
    // The end itself is a place to seek to, with nothing after it.
    stream.SeekSeconds(1.0);
    EXPECT_EQ(stream.Position(), 44100);
    buffer.Clear();
    stream.DecodeInto(buffer);
    ASSERT_EQ(stream.State(), CompressedAudioStream::kEnded);
    stream.SeekSeconds(2.0);
    EXPECT_EQ(stream.State(), CompressedAudioStream::kFailed) << "past the end";
    EXPECT_EQ(stream.ErrorText(), "Invalid argument value.\n");
}

// Six channels are twelve bytes a frame, which a 16 KiB buffer does not
// hold a whole number of: each buffer takes whole frames and the sound
// plays to its end.
TEST_F(VorbisStreams, BuffersThatAreNotWholeFramesTakeWholeFramesOnly)
{
    const std::vector<uint8_t> image = Encode(6, 20000);
    VorbisMemoryStream stream(image.data(), int64_t(image.size()));
    stream.OpenStream();
    ASSERT_EQ(stream.State(), CompressedAudioStream::kReady);
    std::vector<uint8_t> block(16384);
    uint64_t total = 0;
    while (stream.State() == CompressedAudioStream::kReady) {
        StreamBuffer buffer;
        buffer.Init(block.data(), block.size(), 1);
        stream.DecodeInto(buffer);
        EXPECT_EQ(buffer.used % 12, 0u);
        EXPECT_EQ(buffer.format, 0x120B);
        total += buffer.used;
    }
    EXPECT_EQ(stream.State(), CompressedAudioStream::kEnded) << stream.ErrorText();
    EXPECT_EQ(total, 20000u * 12);
}

TEST_F(VorbisStreams, AWholeImageDecodesIntoOneBlockOfItsStatedLength)
{
    const std::vector<uint8_t> image = Encode(2, 10000);
    std::unique_ptr<StreamBuffer> whole = DecodeVorbisImage(image.data(), int64_t(image.size()));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->capacity, 40000u);
    EXPECT_EQ(whole->used, 40000u);
    EXPECT_EQ(whole->alBufferId, -1);
    EXPECT_EQ(whole->sampleRate, 44100);
    EXPECT_EQ(whole->format, 0x1103);
    ZBAL_Allocator().Free(whole->data);
    EXPECT_TRUE(LogLines().empty());

    // An image that states more frames than it holds: the block is only
    // partly filled, with a warning.
    const std::vector<uint8_t> longer = Encode(2, 10000, 14410);
    whole = DecodeVorbisImage(longer.data(), int64_t(longer.size()));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->capacity, 14410u * 4);
    EXPECT_LT(whole->used, whole->capacity);
    EXPECT_GE(whole->used, 40000u);
    ZBAL_Allocator().Free(whole->data);
    EXPECT_EQ(LogLines(), (std::vector<std::pair<int32_t, std::string>>{{3, "Warning: Memory stream did not finish where expected\n"}}));

    const std::vector<uint8_t> notVorbis(100, 0x55);
    EXPECT_EQ(DecodeVorbisImage(notVorbis.data(), int64_t(notVorbis.size())), nullptr);
    EXPECT_EQ(LogLines().back(), std::make_pair(2, std::string("Bitstream/page/packet is not Vorbis data.\n")));
}

// A damaged image may state any length; a block beyond what an AL buffer
// can hold (2^31 - 1 bytes) is never made.
TEST_F(VorbisStreams, AStatedLengthBeyondWhatABufferHoldsFailsTheDecode)
{
    struct Case {
        int32_t channels;
        int64_t statedFrames;
    };
    const Case cases[] = {{2, int64_t(1) << 29}, {1, int64_t(1) << 30}, {2, int64_t(1) << 50}, {1, (int64_t(1) << 62) + 7}};
    for (const Case& c : cases) {
        LogLines().clear();
        const std::vector<uint8_t> image = Encode(c.channels, 4000, c.statedFrames);
        EXPECT_EQ(DecodeVorbisImage(image.data(), int64_t(image.size())), nullptr) << c.statedFrames;
        EXPECT_EQ(LogLines(), (std::vector<std::pair<int32_t, std::string>>{{2, "Decoded stream is too large\n"}})) << c.statedFrames;
    }
}

} // namespace
