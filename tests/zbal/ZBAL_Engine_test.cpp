/*
 * Calls the public engine, bus and effect entry points and checks both the result code and the
 * text left as the last message. The first test runs before ZBAL_Init, to see which missing part a
 * call names; the others start the layer and then work on it. The last message is shared state
 * that a later refusal overwrites, so a refusal's text has to be read before the next refused
 * call. Bus and effect handles pass from the create calls into the later ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zbal/ALsource.h"
#include "zbal/AudioContext.h"
#include "zbal/AudioMixer.h"
#include "zbal/Mixer.h"
#include "zbal/ZBAL_Engine.h"
#include "zbal/ZbalFixture.h"

namespace {

using EngineCalls = zbaltest::ZbalTest;

struct Refusal {
    ZBAL_Result result;
    ZBAL_Result code;
    const char* message;
};

// The calls have already run, in list order, while the vector was being built. The message read
// here is therefore the latest one, so a list can hold only one refused call unless the texts are
// equal.
void ExpectRefusals(const std::vector<Refusal>& cases)
{
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].result, cases[i].code) << i;
        if (cases[i].code != ZBAL_OK) {
            EXPECT_STREQ(ZBAL_GetLastMessage(), cases[i].message) << i;
        }
    }
}

TEST_F(EngineCalls, WithoutTheLayerEachCallSaysWhichPartIsMissing)
{
    int32_t value = 0;
    double real = 0;
    AudioDebugSignal signal{};
    // Each case is made and checked in turn: the last message is the latest.
    EXPECT_EQ(ZBAL_BusDestroy(0), ZBAL_INVALID_OPERATION);
    EXPECT_STREQ(ZBAL_GetLastMessage(), "Cannot free main audio bus\n");
    // Bus 0 is refused even with no mixer, while another index passes because there is nothing to
    // free.
    EXPECT_EQ(ZBAL_BusDestroy(3), ZBAL_OK) << "no mixer, nothing to free";
    EXPECT_EQ(ZBAL_BusCreate(&value), ZBAL_UNINITIALISED);
    EXPECT_STREQ(ZBAL_GetLastMessage(), "Audio mixer has not been initialised\n");
    EXPECT_EQ(ZBAL_BusGetParameter(0, 0, &real), ZBAL_UNINITIALISED);
    EXPECT_EQ(ZBAL_EffectFree(4), ZBAL_OK);
    EXPECT_EQ(ZBAL_EngineSetDebugMode(1), ZBAL_UNINITIALISED);
    EXPECT_STREQ(ZBAL_GetLastMessage(), "Audio engine is in an uninitialised state\n");
    EXPECT_EQ(ZBAL_EngineAcquireDebugSignal(&signal), ZBAL_UNINITIALISED);
    EXPECT_EQ(ZBAL_EngineGetNumSources(&value), ZBAL_UNINITIALISED);
    EXPECT_STREQ(ZBAL_GetLastMessage(), "Audio context has not been initialised\n");
    EXPECT_EQ(ZBAL_EngineGetSampleRate(&value), ZBAL_UNINITIALISED);
    EXPECT_STREQ(ZBAL_GetLastMessage(), "Audio output device has not been initialised\n");
    // The null pointer is reported although the device is missing too, so the argument check comes
    // before the device check.
    EXPECT_EQ(ZBAL_EngineGetSampleRate(nullptr), ZBAL_NULL_ARGUMENT);
}

TEST_F(EngineCalls, BusesAnswerTheirParametersSlotsAndEmitters)
{
    ASSERT_EQ(ZBAL_Init(), ZBAL_OK);
    int32_t bus = -1;
    ASSERT_EQ(ZBAL_BusCreate(&bus), ZBAL_OK);
    // Index 0 belongs to the main bus, so a created bus must get a higher one.
    EXPECT_GT(bus, 0);
    double value = -1;
    int32_t effect = 7;
    ExpectRefusals({
        {ZBAL_BusSetParameter(bus, 0, 0.5), ZBAL_OK, ""},
        {ZBAL_BusGetParameter(bus, 0, &value), ZBAL_OK, ""},
    });
    // Parameter 0 does not keep the number it was given: 0.5 goes in and 1.0 comes out.
    EXPECT_EQ(value, 1.0) << "bypassed";
    ExpectRefusals({{ZBAL_BusSetParameter(bus, 2, 1.0), ZBAL_INVALID_OPERATION, "Attempted to set unknown bus parameter\n"}});
    ExpectRefusals({{ZBAL_BusGetParameter(bus, 5, &value), ZBAL_INVALID_OPERATION, "Attempted to get unknown bus parameter\n"}});
    ExpectRefusals({{ZBAL_BusGetEffect(bus, 3, &effect), ZBAL_OK, ""}});
    // An empty slot reads as -1. The variable started at 7, so the call must have written it.
    EXPECT_EQ(effect, -1);
    // Slot 8 is outside the range and gives an invalid value; slot 3 below exists but is empty,
    // which is an invalid operation.
    ExpectRefusals({{ZBAL_BusClearEffect(bus, 8), ZBAL_INVALID_VALUE, "Attempted to clear a non-existent effect slot\n"}});
    ExpectRefusals({{ZBAL_BusClearEffect(bus, 3), ZBAL_INVALID_OPERATION, "Attempted to clear an empty bus slot\n"}});
    ExpectRefusals({{ZBAL_BusClearEmitters(0), ZBAL_INVALID_OPERATION, "Cannot clear emitters on the main audio bus\n"}});
    ExpectRefusals({{ZBAL_BusGetEffect(999, 0, &effect), ZBAL_INVALID_INDEX, "Handle did not map to an existing audio bus\n"}});

    const double gain[] = {0.0, 0.5};
    int32_t made = -1;
    ASSERT_EQ(ZBAL_EffectCreate(2, gain, &made), ZBAL_OK);
    ASSERT_EQ(ZBAL_BusSetEffect(bus, 3, made), ZBAL_OK);
    ASSERT_EQ(ZBAL_BusGetEffect(bus, 3, &effect), ZBAL_OK);
    EXPECT_EQ(effect, made);
    // Freed, the effect lives on in the slot that holds it.
    EXPECT_EQ(ZBAL_EffectFree(made), ZBAL_OK);
    // The handle stops working for effect calls at once, even though the slot goes on reporting
    // the same number.
    ExpectRefusals({{ZBAL_EffectSetParameter(made, 1, 2.0), ZBAL_INVALID_INDEX, "Handle did not map to an existing audio effect\n"}});
    ASSERT_EQ(ZBAL_BusGetEffect(bus, 3, &effect), ZBAL_OK);
    EXPECT_EQ(effect, made);
    EXPECT_EQ(ZBAL_BusClearEffect(bus, 3), ZBAL_OK);
    EXPECT_EQ(ZBAL_BusDestroy(bus), ZBAL_OK);
    ExpectRefusals({{ZBAL_BusDestroy(bus), ZBAL_INVALID_INDEX, "Handle did not map to an existing audio bus\n"}});
}

TEST_F(EngineCalls, TheDebugViewNeedsDebugModeAndListsEverySource)
{
    ASSERT_EQ(ZBAL_Init(), ZBAL_OK);
    AudioDebugSignal signal{};
    // Neither acquire nor release is allowed until debug mode is switched on.
    ExpectRefusals({{ZBAL_EngineAcquireDebugSignal(&signal), ZBAL_INVALID_OPERATION, "Debug mode is not enabled\n"}});
    ExpectRefusals({{ZBAL_EngineReleaseDebugSignal(), ZBAL_INVALID_OPERATION, "Debug mode is not enabled\n"}});
    ASSERT_EQ(ZBAL_EngineSetDebugMode(1), ZBAL_OK);
    // 1600 frames of two channels need 3200 floats.
    std::vector<float> out(3200);
    // The mix runs after debug mode is on and before the acquire, and the signal then reports this
    // block's 1600 frames.
    MixDeviceBuffer(AudioContext::GetCurrent()->GetDevice(), out.data(), 1600);
    ASSERT_EQ(ZBAL_EngineAcquireDebugSignal(&signal), ZBAL_OK);
    EXPECT_EQ(signal.frames, 1600);
    EXPECT_EQ(signal.channels, 2);
    EXPECT_EQ(ZBAL_EngineReleaseDebugSignal(), ZBAL_OK);

    int32_t count = 0;
    ASSERT_EQ(ZBAL_EngineGetNumSources(&count), ZBAL_OK);
    EXPECT_EQ(count, 128);
    // The debug call takes no length, so the array must be sized from the source count first.
    std::vector<AudioSourceDebugInfo> records(static_cast<size_t>(count));
    ASSERT_EQ(ZBAL_EngineGetDebugInfo(records.data()), ZBAL_OK);
    // Source names start at 1, so record 0 describes source 1. No sound has been played, hence no
    // buffer and the initial state.
    EXPECT_EQ(records[0].source, 1);
    EXPECT_EQ(records[0].buffer, -1);
    EXPECT_STREQ(records[0].bufferLabel, "none");
    EXPECT_EQ(records[0].gain, 65535);
    EXPECT_EQ(records[0].state, 0) << "initial";
    int32_t rate = 0;
    ASSERT_EQ(ZBAL_EngineGetSampleRate(&rate), ZBAL_OK);
    EXPECT_EQ(rate, 48000);
}

} // namespace
