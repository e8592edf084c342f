#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "zbal/ALsource.h"
#include "zbal/AudioAsset.h"
#include "zbal/AudioContext.h"
#include "zbal/Mixer.h"
#include "zbal/ZBAL_Playback.h"
#include "zbal/ZBAL_Queue.h"
#include "zbal/ZbalFixture.h"

namespace {

class Playback : public zbaltest::ZbalTest {
protected:
    void SetUp() override
    {
        ZbalTest::SetUp();
        ASSERT_EQ(ZBAL_Init(), ZBAL_OK);
        device = AudioContext::GetCurrent()->GetDevice();
        g_LastMixTime = 0;
    }
    std::vector<float> Mix(int32_t frames = 1600)
    {
        std::vector<float> out(size_t(frames) * 2, -1.0f);
        MixDeviceBuffer(device, out.data(), frames);
        AdvanceSources(device, frames);
        std::vector<float> left = std::vector<float>(size_t(frames));
        for (int32_t i = 0; i < frames; ++i) left[size_t(i)] = out[size_t(i) * 2];
        return left;
    }
    ALCdevice_struct* device = nullptr;
};

TEST_F(Playback, AQueuedBlockPlaysWhenTheQueueIsPlayed)
{
    int32_t queue = -1;
    ASSERT_EQ(ZBAL_QueueCreate(2, 48000, 0, 1, &queue), ZBAL_OK);
    std::vector<int16_t> block(800, 16384);
    uint32_t instance = 0;
    ASSERT_EQ(ZBAL_QueueBuffer(queue, reinterpret_cast<const uint8_t*>(block.data()), 3, 0, int64_t(block.size() * 2), &instance), ZBAL_OK);
    AudioPlayParams play;
    play.sound = queue;
    play.priority = 100;
    uint32_t voice = 0;
    ASSERT_EQ(ZBAL_AudioPlay(&play, &voice), ZBAL_OK);
    EXPECT_GT(voice, instance) << "each play starts a new instance";
    const std::vector<float> left = Mix();
    EXPECT_NEAR(left[10], 0.5f / std::sqrt(2.0f), 1e-4f);
    EXPECT_EQ(left[900], 0.0f);
}

} // namespace
