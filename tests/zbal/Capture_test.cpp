/*
 * Follows recorded sound from a microphone stream to the caller: a capture thread takes float
 * frames, turns them into 16-bit mono at 16000 Hz and stores them in a byte ring, which the device
 * calls and the handle-based ZBAL_Input calls read. Staged microphones stand in for the system's
 * device list and streams as long as they live. The thread runs on its own time, so tests wait for
 * a count before they read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "zbal/ALCdevice_capture.h"
#include "zbal/AudioStreamDoubles.h"
#include "zbal/ZBAL_Input.h"
#include "zbal/ZbalFixture.h"

namespace {

using zbaltest::LogLines;
using CaptureDevices = zbaltest::ZbalTest;

TEST(CaptureRings, HoldOneByteLessThanTheirSizeAndReadWhatIsThere)
{
    // One byte stays unused so that a full ring can be told from an empty one; 64000 bytes
    // therefore hold 63999.
    CaptureRing ring(64000);
    std::vector<uint8_t> bytes(64000, 7);
    EXPECT_EQ(ring.Write(bytes.data(), 64000), 63999u);
    EXPECT_EQ(ring.Write(bytes.data(), 1), 0u) << "full: dropped";
    std::vector<uint8_t> out(2000);
    EXPECT_EQ(ring.Read(out.data(), 2000), 2000u);
    EXPECT_EQ(ring.Available(), 61999u);
    // Across the end of the block and back to its start.
    const uint8_t marks[4] = {1, 2, 3, 4};
    // The write position is at 63999, so one mark goes into the last byte and three go to the
    // start of the block.
    EXPECT_EQ(ring.Write(marks, 4), 4u);
    std::vector<uint8_t> rest(70000);
    // The 61999 bytes left plus the 4 marks; a read asking for more gets just these, with the
    // marks last.
    EXPECT_EQ(ring.Read(rest.data(), rest.size()), 62003u);
    EXPECT_EQ(std::memcmp(rest.data() + 61999, marks, 4), 0);
    EXPECT_EQ(ring.Available(), 0u);
}

struct ConvertCase {
    int32_t rate;
    int32_t channels;
    int32_t frames;
    int32_t samples;
};

TEST(CaptureConversion, PacketsBecomeSixteenKilohertzMonoSixteenBit)
{
    // 480 frames at 48000 Hz are 10 ms, or 160 samples at 16000 Hz. The last row would need 4096
    // samples, more than the staging holds, and converts nothing.
    const ConvertCase cases[] = {{48000, 2, 480, 160}, {44100, 1, 441, 161}, {16000, 1, 160, 160}, {16000, 1, 4096, 0}};
    for (const ConvertCase& c : cases) {
        std::vector<float> frames(size_t(c.frames * c.channels));
        for (size_t i = 0; i < frames.size(); ++i) frames[i] = (i % 2 == 0) ? 0.5f : -0.25f;
        std::vector<int16_t> out(kCaptureStaging);
        EXPECT_EQ(Capture_ConvertFloat(frames.data(), c.frames, c.channels, c.rate, out.data()), c.samples) << c.rate << " " << c.channels;
    }
    // Stereo: the two sides averaged after scaling, truncated toward zero.
    const float stereo[] = {0.5f, -0.25f, 0.5f, -0.25f, 0.5f, -0.25f};
    int16_t out[4] = {};
    // Three frames at 48000 Hz make one sample at 16000 Hz: (16383.5 - 8191.75) / 2 is 4095.875,
    // stored as 4095.
    ASSERT_EQ(Capture_ConvertFloat(stereo, 3, 2, 48000, out), 1);
    EXPECT_EQ(out[0], int16_t((-0.25f * 32767.0f + 0.5f * 32767.0f) * 0.5f));
}

// SDL's dummy driver offers one capture device, which records silence. It
// opens as asked, so the float path runs at 16000 Hz mono.
TEST_F(CaptureDevices, TheSystemCaptureListIsNulSeparatedAndOnlyItsNamesOpen)
{
    const char* list = EnumerateCaptureDevices();
    ASSERT_NE(*list, '\0');
    const std::string first = list;
    // Each name ends in a NUL and an empty name ends the list, so the byte after the first name's
    // NUL is already the end.
    EXPECT_EQ(list[first.size() + 1], '\0') << "one device, then the empty name";
    EXPECT_EQ(OpenCaptureDevice("no such microphone"), nullptr);
    ALCdevice_struct* device = OpenCaptureDevice(first.c_str());
    ASSERT_NE(device, nullptr);
    const std::vector<std::pair<int32_t, std::string>> lines = {
        {2, "could not find device no such microphone\n"}, {4, "Using audio input with stream format: 16000 Hz - 1 channel(s) - 32 bits/sample\n"}};
    EXPECT_EQ(LogLines(), lines);
    DestroyDevice(device);
}

// The capture thread takes what the stream has, never more than the
// staging's 2048 frames a pass, and stores the samples while recording
// and zeros while not.
TEST_F(CaptureDevices, CapturedFramesReachTheRingAsSamplesOrSilence)
{
    struct Case {
        bool recording;
        int16_t stored;
    };
    // 0.25 * 32767 is 8191.75, which the conversion to an integer cuts to 8191.
    const Case cases[] = {{false, 0}, {true, int16_t(0.25f * 32767.0f)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recording ? "recording" : "not recording");
        zbaltest::StagedMicrophones microphones({"mic"});
        EnumerateCaptureDevices();
        ALCdevice_struct* device = OpenCaptureDevice("mic");
        ASSERT_NE(device, nullptr);
        // Recording begins before any samples are offered; those taken earlier would be stored as
        // zeros.
        if (c.recording) device->BeginRecording();
        // The device owns the stream, so this pointer is good only until DestroyDevice.
        zbaltest::StagedCaptureStream* stream = zbaltest::StagedMicrophones::Made().back();
        // 5000 samples exceed one pass of 2048, so the thread needs at least three, and the
        // largest request seen is a full staging of floats.
        stream->Offer(std::vector<float>(5000, 0.25f));
        ASSERT_TRUE(zbaltest::WaitFor([&] { return device->AvailableCaptured() == 5000; })) << device->AvailableCaptured();
        EXPECT_EQ(stream->LargestAsk(), size_t(kCaptureStaging) * sizeof(float));
        // Filled with -1, which neither case expects, so a sample left unwritten fails the check.
        std::vector<int16_t> samples(5000, -1);
        // The request counts samples but the result counts bytes: 5000 samples are 10000 bytes.
        EXPECT_EQ(device->ReadCaptured(samples.data(), 5000), 10000);
        EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [&](int16_t v) { return v == c.stored; }));
        DestroyDevice(device);
    }
}

TEST_F(CaptureDevices, ReadingMoreThanWasCapturedReadsWhatThereIs)
{
    zbaltest::StagedMicrophones microphones({"mic"});
    // Set before the device opens, because the factory gives these samples to a stream as it makes
    // it.
    zbaltest::StagedMicrophones::Offered() = std::vector<float>(300, 0.5f);
    EnumerateCaptureDevices();
    ALCdevice_struct* device = OpenCaptureDevice("mic");
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(zbaltest::WaitFor([&] { return device->AvailableCaptured() == 300; }));
    std::vector<int16_t> samples(1000);
    EXPECT_EQ(device->ReadCaptured(samples.data(), 1000), 600);
    EXPECT_EQ(device->AvailableCaptured(), 0);
    DestroyDevice(device);
}

// Two microphones the system cannot stage.
class Inputs : public zbaltest::ZbalTest {
protected:
    void TearDown() override
    {
        // Inputs stop while the staged microphones are still installed; that member goes only with
        // the fixture, after TearDown.
        ZBAL_InputShutdown();
        ZbalTest::TearDown();
    }
    zbaltest::StagedMicrophones microphones{{"mic A", "mic B"}};
};

TEST_F(Inputs, HandlesComeBackOldestFirstAndADeviceStartsOnce)
{
    int32_t a = -1, b = -1, again = -1;
    ASSERT_EQ(ZBAL_InputStart(0, &a), ZBAL_OK);
    ASSERT_EQ(ZBAL_InputStart(1, &b), ZBAL_OK);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    int32_t active = 0;
    ZBAL_InputGetNumActive(&active);
    EXPECT_EQ(active, 2);
    // The refusal goes by device index: device 1 is already running under handle 1.
    EXPECT_EQ(ZBAL_InputStart(1, &again), ZBAL_INVALID_OPERATION);
    EXPECT_STREQ(ZBAL_GetLastMessage(), "Audio input device is already active\n");
    ASSERT_EQ(ZBAL_InputStop(0), ZBAL_OK);
    int32_t handles[2] = {-1, -1};
    ASSERT_EQ(ZBAL_InputGetActiveHandles(handles), ZBAL_OK);
    EXPECT_EQ(handles[0], 1) << "the stopped input is not among the capturing";
    ASSERT_EQ(ZBAL_InputStart(0, &again), ZBAL_OK);
    // The handle freed by the stop is given out again, rather than a new handle 2.
    EXPECT_EQ(again, 0);
    EXPECT_EQ(ZBAL_InputStop(7), ZBAL_INVALID_INDEX);
    EXPECT_STREQ(ZBAL_GetLastMessage(), "Handle did not map to an active audio input\n");

    // The layer's end stops every input and hands out handles from 0 again.
    ZBAL_Quit();
    EXPECT_EQ(zbaltest::StagedCaptureStream::OpenCount(), 0);
    ZBAL_InputGetNumActive(&active);
    EXPECT_EQ(active, 0);
    ASSERT_EQ(ZBAL_InputStart(1, &b), ZBAL_OK);
    // Device 1 now has handle 0: handles follow the order of starting, not the device index.
    EXPECT_EQ(b, 0);
}

// A device that will not open gives its handle back for the next start.
TEST_F(Inputs, ADeviceThatWillNotOpenIsNotStarted)
{
    zbaltest::StagedMicrophones::NextOpens() = false;
    int32_t handle = -1;
    EXPECT_EQ(ZBAL_InputStart(1, &handle), ZBAL_FAILED);
    EXPECT_STREQ(ZBAL_GetLastMessage(), "Failed to open audio input device\n");
    EXPECT_EQ(LogLines().back(), std::make_pair(2, std::string("Error: Unable to open audio input device 'mic B'\n")));
    // The flag is read when a stream is made, so it affects only the starts that follow.
    zbaltest::StagedMicrophones::NextOpens() = true;
    ASSERT_EQ(ZBAL_InputStart(1, &handle), ZBAL_OK);
    EXPECT_EQ(handle, 0);
}

TEST_F(Inputs, DataComeInWholeSamples)
{
    int32_t handle = -1;
    ASSERT_EQ(ZBAL_InputStart(0, &handle), ZBAL_OK);
    ASSERT_EQ(handle, 0);
    // Offered once the input records, so none of it is taken as silence.
    zbaltest::StagedMicrophones::Made().back()->Offer(std::vector<float>(300, 0.5f));
    int32_t bytes = 0;
    // 300 floats become 300 samples of 16 bits, or 600 bytes. They may arrive over several passes,
    // so the size is polled until all are there.
    ASSERT_TRUE(zbaltest::WaitFor([&] { return ZBAL_InputGetDataSize(handle, &bytes) == ZBAL_OK && bytes == 600; })) << bytes;
    std::vector<uint8_t> out(2000);
    struct Case {
        int32_t handle;
        int32_t bytes;
        ZBAL_Result result;
        const char* message;
    };
    const Case cases[] = {{0, 3, ZBAL_INVALID_VALUE, "Requested audio input data size must be a multiple of 2\n"},
                          {0, -2, ZBAL_INVALID_VALUE, "Requested audio input data size cannot be less than 0\n"},
                          {5, 2, ZBAL_INVALID_INDEX, "Handle did not map to an active audio input\n"}};
    // The refused requests take nothing out of the ring; the full 600 bytes are still there for
    // the read that follows.
    for (const Case& c : cases) {
        EXPECT_EQ(ZBAL_InputGetData(c.handle, out.data(), c.bytes), c.result);
        EXPECT_STREQ(ZBAL_GetLastMessage(), c.message);
    }
    EXPECT_EQ(ZBAL_InputGetData(handle, out.data(), 2000), ZBAL_OK);
    int16_t last = 0;
    // Bytes 598 and 599 are the last of the 300 samples, 16383 after the cut from 16383.5.
    std::memcpy(&last, out.data() + 598, 2);
    EXPECT_EQ(last, int16_t(0.5f * 32767.0f));
    EXPECT_EQ(out[600], 0) << "600 bytes of the 2000 asked for";
    ASSERT_EQ(ZBAL_InputGetDataSize(handle, &bytes), ZBAL_OK);
    EXPECT_EQ(bytes, 0);
}

TEST_F(Inputs, AReorderedSystemListKeepsTheIndicesAndNoDeviceGivesNoInput)
{
    int32_t count = 0;
    ZBAL_InputGetCount(&count);
    EXPECT_EQ(count, 2);
    // The same names in another order: index 0 stays with "mic A", so an index a caller already
    // holds keeps its meaning.
    zbaltest::StagedMicrophones::Names() = {"mic B", "mic A"};
    const char* name = nullptr;
    ASSERT_EQ(ZBAL_InputGetInfo(0, &name), ZBAL_OK);
    EXPECT_STREQ(name, "mic A");
    zbaltest::StagedMicrophones::Names() = {"mic B", "mic C"};
    ASSERT_EQ(ZBAL_InputGetInfo(0, &name), ZBAL_OK);
    EXPECT_STREQ(name, "mic B") << "a changed set is taken as it comes";
    zbaltest::StagedMicrophones::Names() = {};
    ZBAL_InputGetCount(&count);
    EXPECT_EQ(count, 0);
    int32_t handle = -1;
    // Starting and asking for info return the same code but differ in wording, "does not" against
    // "did not", and the tests compare the exact text.
    EXPECT_EQ(ZBAL_InputStart(0, &handle), ZBAL_INVALID_INDEX);
    EXPECT_STREQ(ZBAL_GetLastMessage(), "Index does not map to an existing audio input device\n");
    EXPECT_EQ(ZBAL_InputGetInfo(0, &name), ZBAL_INVALID_INDEX);
    EXPECT_STREQ(ZBAL_GetLastMessage(), "Index did not map to an existing audio input device\n");
}

TEST_F(Inputs, AListPastItsThousandBytesIsCutWithALine)
{
    // Each name takes 61 bytes with its NUL. Sixteen take 976 of the thousand, and a seventeenth
    // would need 1037.
    zbaltest::StagedMicrophones::Names() = std::vector<std::string>(20, std::string(60, 'm'));
    const char* list = EnumerateCaptureDevices();
    int32_t names = 0;
    // The walk stops at the empty name, so the list must keep its closing NUL even when it is cut.
    for (const char* entry = list; *entry != '\0'; entry += std::strlen(entry) + 1) ++names;
    EXPECT_EQ(names, 16);
    ASSERT_EQ(LogLines().size(), 1u);
    // The number is the zero-based index of the first name that did not fit; the three after it
    // add no lines.
    EXPECT_EQ(LogLines()[0], std::make_pair(2, std::string("out of space for device string 16\n")));
}

} // namespace
