// The audio interface's guard and result check: which layer codes raise,
// which only warn, and what a call says once the layer has shut down.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "code/Code_Error.h"
#include "common/ConsoleCapture.h"
#include "common/ScriptErrorCapture.h"
#include "sound/AudioFixture.h"
#include "sound/Audio_Groups.h"
#include "sound/Audio_Main.h"
#include "zbal/AudioAsset.h"
#include "zbal/ZBAL_Platform.h"

namespace {

const char* const kWarningPrefix = "Warning! - <unknown>(0) : ";

using AudioInterface = soundtest::AudioOnOfflineDevice;

TEST_F(AudioInterface, ACallAfterTheEndWarnsWithItsNameAndASecondEndIsSilent)
{
    Audio_Quit();
    ConsoleCapture console;
    EXPECT_EQ(Audio_GroupGetName(1), "<undefined>");
    EXPECT_EQ(console.Output(), std::string(kWarningPrefix) + "Warning: Prevented call into an uninitialised zbal from Audio_GroupGetName\n\n");
    console.Clear();
    Audio_Quit();
    EXPECT_EQ(console.Output(), "");
}

// A later run of the process that fails before the layer starts must not
// keep the sounds its data file's readers registered: they point into a
// data file that is freed.
TEST_F(AudioInterface, AnEndAfterAnEarlierRunsEndStillEmptiesTheSoundTables)
{
    Audio_Quit();
    const AudioAssetDesc sound{"snd", nullptr, 101, 1.0f, 0, 0, 0.5f};
    int32_t index = -1;
    ASSERT_EQ(ZBAL_AudioCreate(&sound, &index), ZBAL_OK);
    int32_t count = -1;
    ZBAL_AudioGetNumAssets(&count);
    ASSERT_EQ(count, 1);
    Audio_Quit();
    ZBAL_AudioGetNumAssets(&count);
    EXPECT_EQ(count, 0);
}

struct ResultCase {
    ZBAL_Result code;
    bool throwing;
    const char* raised;  // the script error, "" for none
    const char* printed; // the warning's text, "" for none
};

TEST_F(AudioInterface, LayerCodesRaiseOrWarnByTheirClass)
{
    const ResultCase cases[] = {
        {ZBAL_OK, true, "", ""},
        {ZBAL_NOTHING_PENDING, true, "", ""},
        {ZBAL_INVALID_OPERATION, true, "layer says no\n", ""},
        {ZBAL_INVALID_OPERATION, false, "", "Error: layer says no\n"},
        {ZBAL_INVALID_INDEX, true, "layer says no\n", ""},
        {ZBAL_INVALID_VALUE, false, "", "Error: layer says no\n"},
        {ZBAL_FAILED, true, "", "Error: layer says no\n"},
        {ZBAL_NULL_ARGUMENT, true, "", "Error: layer says no\n"},
        {ZBAL_INVALID_INSTANCE, true, "", "Error: layer says no\n"},
        {99, true, "Unknown zbal error - please report this as a bug!\n", ""},
        {99, false, "", "Error: Unknown zbal error - please report this as a bug!\n"},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << (c.throwing ? " throwing" : " warning"));
        Audio_SetThrowOnError(c.throwing);
        ZBAL_SetResult(c.code, "layer says no\n");
        ConsoleCapture console;
        ZBAL_Result answered = -1;
        g_ErrorQuitting = false;
        const std::string raised = ScriptError_Capture([&] { answered = Audio_CheckResult(c.code); });
        if (*c.raised != '\0') {
            EXPECT_NE(raised.find(c.raised), std::string::npos) << raised;
            continue;
        }
        EXPECT_EQ(raised, "");
        const std::string expected = *c.printed != '\0' ? std::string(kWarningPrefix) + c.printed + "\n" : "";
        EXPECT_EQ(console.Output(), expected);
        EXPECT_EQ(answered, c.code) << "the code is handed back unchanged";
    }
}

// The layer's threads run on the engine's: a sleep of one ends as soon as
// its join asks it to stop, so closing a device never waits out the sleep
// its thread was in.
TEST_F(AudioInterface, ALayerThreadsSleepEndsWhenItsJoinAsksItToStop)
{
    struct Progress {
        std::atomic<bool> sleeping{false};
        std::atomic<bool> woke{false};
    } progress;
    ZBALThread thread(
        [](void* argument) {
            auto* p = static_cast<Progress*>(argument);
            p->sleeping.store(true);
            ZBALThread::SleepMs(int64_t(24) * 3600 * 1000);
            p->woke.store(true);
        },
        &progress);
    while (!progress.sleeping.load()) std::this_thread::yield();
    thread.Join();
    EXPECT_TRUE(progress.woke.load());
}

} // namespace
