// The audio update hands each capturing input's data to scripts as event 73.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "buffer/Buffer_Table.h"
#include "buffer/IBuffer.h"
#include "code/Code_Value.h"
#include "common/ScriptErrorCapture.h"
#include "io/LoadSaveFOpen.h"
#include "sound/AudioFixture.h"
#include "sound/Audio_Main.h"
#include "support/Support_Data_Structures.h"
#include "zbal/AudioStreamDoubles.h"
#include "zbal/ZBAL_Input.h"

namespace {

constexpr int32_t kRecordingEvent = 73;

double MapNumber(int32_t map, const char* key)
{
    RValue k;
    Value_InitStringCopy(&k, key);
    const CDS_MapEntry* entry = DsMap_Get(map)->Find(&k);
    Value_Free(&k);
    return entry != nullptr ? Value_GetReal(&entry->value) : -1.0;
}

struct Recorded {
    int32_t channel;
    int32_t bytes;
    int16_t firstSample;
};

// The recording events waiting for the next asynchronous pass.
std::vector<Recorded> PostedRecordings()
{
    std::vector<Recorded> recorded;
    for (HTTP_REQ_CONTEXT* entry = g_pHttpHead; entry != nullptr; entry = entry->m_pNext) {
        int32_t map = -1;
        if (entry->m_pProcess(entry, entry->m_pUserData, &map) != kRecordingEvent) continue;
        int16_t first = 0;
        std::memcpy(&first, Buffer_Get(int32_t(MapNumber(map, "buffer_id")))->m_pAlignedData, sizeof first);
        recorded.push_back({int32_t(MapNumber(map, "channel_index")), int32_t(MapNumber(map, "data_len")), first});
    }
    return recorded;
}

// The events left unposted and their maps go with the test.
class AudioInputs : public soundtest::AudioOnOfflineDevice {
protected:
    void TearDown() override
    {
        Http_FreeAll();
        AudioOnOfflineDevice::TearDown();
        Ds_DestroyAll();
    }
    zbaltest::StagedMicrophones microphones{{"mic A", "mic B"}};
};

// With the first of two inputs stopped, the second's handle is 1 while one
// input captures: the update asks for the handles that capture, so its data
// arrive and no stopped handle raises an error every frame.
TEST_F(AudioInputs, TheUpdatePollsTheCapturingHandlesOnly)
{
    ASSERT_EQ(Audio_InputStart(0), 0);
    ASSERT_EQ(Audio_InputStart(1), 1);
    ASSERT_EQ(Audio_InputStop(0), 0);
    zbaltest::StagedMicrophones::Made().back()->Offer(std::vector<float>(160, 0.5f));
    ASSERT_TRUE(zbaltest::WaitFor([] {
        int32_t bytes = 0;
        return ZBAL_InputGetDataSize(1, &bytes) == ZBAL_OK && bytes == 320;
    }));
    Audio_SetThrowOnError(true);
    EXPECT_EQ(ScriptError_Capture([] { Audio_Tick(); }), "");
    const std::vector<Recorded> recorded = PostedRecordings();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].channel, 1);
    EXPECT_EQ(recorded[0].bytes, 320);
    EXPECT_EQ(recorded[0].firstSample, int16_t(0.5f * 32767.0f));
    EXPECT_EQ(ScriptError_Capture([] { Audio_Tick(); }), "");
    EXPECT_EQ(PostedRecordings().size(), 1u) << "nothing new was captured";
}

} // namespace
