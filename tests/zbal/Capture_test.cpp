#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "zbal/ALCdevice_capture.h"
#include "zbal/ZBAL_Input.h"
#include "zbal/ZbalFixture.h"

namespace {

using zbaltest::LogLines;

TEST(CaptureRings, HoldOneByteLessThanTheirSizeAndReadWhatIsThere)
{
    CaptureRing ring(64000);
    std::vector<uint8_t> bytes(64000, 7);
    EXPECT_EQ(ring.Write(bytes.data(), 64000), 63999u);
    EXPECT_EQ(ring.Write(bytes.data(), 1), 0u) << "full: dropped";
    std::vector<uint8_t> out(2000);
    EXPECT_EQ(ring.Read(out.data(), 2000), 2000u);
    EXPECT_EQ(ring.Available(), 61999u);
    // Across the end of the block and back to its start.
    const uint8_t marks[4] = {1, 2, 3, 4};
    EXPECT_EQ(ring.Write(marks, 4), 4u);
    std::vector<uint8_t> rest(70000);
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
    ASSERT_EQ(Capture_ConvertFloat(stereo, 3, 2, 48000, out), 1);
    EXPECT_EQ(out[0], int16_t((-0.25f * 32767.0f + 0.5f * 32767.0f) * 0.5f));
}

// SDL's dummy driver offers one capture device, which records silence.
TEST(CaptureDevices, TheSystemListIsNulSeparatedAndAnUnknownNameOpensNothing)
{
    const char* list = EnumerateCaptureDevices();
    ASSERT_NE(*list, '\0');
    const std::string first = list;
    EXPECT_EQ(list[first.size() + 1], '\0') << "one device, then the empty name";
    EXPECT_EQ(OpenCaptureDevice("no such microphone"), nullptr);
    ALCdevice_struct* device = OpenCaptureDevice(first.c_str());
    ASSERT_NE(device, nullptr);
    auto* capture = static_cast<ALCdevice_capture_sdl*>(device);
    capture->CapturePass();
    DestroyDevice(device);
}

// Two microphones the system cannot stage: names and devices of the test's.
std::vector<std::string>& FakeNames()
{
    static std::vector<std::string> names;
    return names;
}

std::vector<std::string> TheFakeNames() { return FakeNames(); }

class FakeMicrophone : public ALCdevice_struct {
public:
    int32_t AvailableCaptured() override { return 300; }
    int32_t ReadCaptured(void* destination, int32_t samples) override
    {
        const int32_t given = std::min(samples, 300);
        std::memset(destination, 0x11, size_t(given) * 2);
        return given * 2;
    }
};

ALCdevice_struct* MakeFakeMicrophone(const char*) { return new FakeMicrophone; }

class Inputs : public zbaltest::ZbalTest {
protected:
    void SetUp() override
    {
        ZbalTest::SetUp();
        m_names = g_CaptureDeviceNames;
        m_factory = g_CaptureDeviceFactory;
        g_CaptureDeviceNames = &TheFakeNames;
        g_CaptureDeviceFactory = &MakeFakeMicrophone;
        FakeNames() = {"mic A", "mic B"};
    }
    void TearDown() override
    {
        ZBAL_InputShutdown();
        g_CaptureDeviceNames = m_names;
        g_CaptureDeviceFactory = m_factory;
        ZbalTest::TearDown();
    }

private:
    std::vector<std::string> (*m_names)() = nullptr;
    ALCdevice_struct* (*m_factory)(const char*) = nullptr;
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
    EXPECT_EQ(ZBAL_InputStart(1, &again), ZBAL_INVALID_OPERATION);
    EXPECT_STREQ(ZBAL_GetLastMessage(), "Audio input device is already active\n");
    ASSERT_EQ(ZBAL_InputStop(0), ZBAL_OK);
    ASSERT_EQ(ZBAL_InputStart(0, &again), ZBAL_OK);
    EXPECT_EQ(again, 0);
    EXPECT_EQ(ZBAL_InputStop(7), ZBAL_INVALID_INDEX);
    EXPECT_STREQ(ZBAL_GetLastMessage(), "Handle did not map to an active audio input\n");
}

TEST_F(Inputs, DataComeInWholeSamples)
{
    int32_t handle = -1;
    ASSERT_EQ(ZBAL_InputStart(0, &handle), ZBAL_OK);
    int32_t bytes = 0;
    ASSERT_EQ(ZBAL_InputGetDataSize(handle, &bytes), ZBAL_OK);
    EXPECT_EQ(bytes, 600);
    std::vector<uint8_t> out(2000);
    struct Case {
        int32_t bytes;
        ZBAL_Result result;
        const char* message;
    };
    const Case cases[] = {{3, ZBAL_INVALID_VALUE, "Requested audio input data size must be a multiple of 2\n"},
                          {-2, ZBAL_INVALID_VALUE, "Requested audio input data size cannot be less than 0\n"}};
    for (const Case& c : cases) {
        EXPECT_EQ(ZBAL_InputGetData(handle, out.data(), c.bytes), c.result);
        EXPECT_STREQ(ZBAL_GetLastMessage(), c.message);
    }
    EXPECT_EQ(ZBAL_InputGetData(handle, out.data(), 2000), ZBAL_OK);
    EXPECT_EQ(out[599], 0x11);
    EXPECT_EQ(out[600], 0) << "600 bytes of the 2000 asked for";
}

TEST_F(Inputs, AReorderedSystemListKeepsTheIndicesAndNoDeviceGivesNoInput)
{
    int32_t count = 0;
    ZBAL_InputGetCount(&count);
    EXPECT_EQ(count, 2);
    FakeNames() = {"mic B", "mic A"};
    const char* name = nullptr;
    ASSERT_EQ(ZBAL_InputGetInfo(0, &name), ZBAL_OK);
    EXPECT_STREQ(name, "mic A");
    FakeNames() = {};
    ZBAL_InputGetCount(&count);
    EXPECT_EQ(count, 0);
    int32_t handle = -1;
    EXPECT_EQ(ZBAL_InputStart(0, &handle), ZBAL_INVALID_INDEX);
    EXPECT_STREQ(ZBAL_GetLastMessage(), "Index does not map to an existing audio input device\n");
}

TEST_F(Inputs, AListPastItsThousandBytesIsCutWithALine)
{
    FakeNames() = std::vector<std::string>(20, std::string(60, 'm'));
    const char* list = EnumerateCaptureDevices();
    int32_t names = 0;
    for (const char* entry = list; *entry != '\0'; entry += std::strlen(entry) + 1) ++names;
    EXPECT_EQ(names, 16);
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_EQ(LogLines()[0], std::make_pair(2, std::string("out of space for device string 16\n")));
}

} // namespace
