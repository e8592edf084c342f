// The start state of the process-wide records, read both in main and from a
// static initialiser of this file: constant-initialised records have their
// start state whichever file's initialisers run first.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphics/Graphics_StaticState.h"
#include "multiplayer/Multiplayer_StaticState.h"
#include "run/Run_Globals.h"
#include "sound/Audio_StaticState.h"
#include "uilayer/UILayer_StaticState.h"

namespace {

// Copies taken during static initialisation. The numbers cannot change after that, whatever other
// tests write to the globals; the two names are kept as pointers, so their text is read when the
// test runs.
struct EarlyReading {
    int32_t backBufferWidth;
    int32_t backBufferHeight;
    bool gameTimingEnabled;
    int32_t sessionMode;
    const char* firstOriginName;
    const char* highScoreName;
};

EarlyReading ReadBeforeMain()
{
    return {g_BackBufferWidth, g_BackBufferHeight, g_GameTiming.enabled.load(), g_MultiplayerSession.sessionMode,
            g_UILayerOriginNames[0].name, g_HighScoreDefaultName};
}

// The order of dynamic initialisers between source files is unspecified. A record filled by one
// could still be zero here, and the width would read 0 instead of 640.
const EarlyReading g_Early = ReadBeforeMain();

TEST(StartState, ConstantInitialisedRecordsAreReadyForStaticInitialisers)
{
    EXPECT_EQ(g_Early.backBufferWidth, 640);
    EXPECT_EQ(g_Early.backBufferHeight, 480);
    EXPECT_TRUE(g_Early.gameTimingEnabled);
    EXPECT_EQ(g_Early.sessionMode, 3);
    EXPECT_STREQ(g_Early.firstOriginName, "TopLeft");
    EXPECT_STREQ(g_Early.highScoreName, "<nobody>");
}

TEST(StartState, GraphicsRecords)
{
    // Read live, not from the early copies, so a test in the same process that changes the size
    // has to put 640 by 480 back.
    EXPECT_EQ(g_BackBufferWidth, 640);
    EXPECT_EQ(g_BackBufferHeight, 480);
    for (int32_t entry : g_RenderTargetStack) EXPECT_EQ(entry, 0);
    for (const GraphicsScalePair& pair : g_GraphicsScalePairs) {
        EXPECT_EQ(pair.offset, 0);
        EXPECT_EQ(pair.scale, 1.0f);
    }
    // A view, the count and a flag are first moved off their start values; otherwise the checks
    // after the reset would pass even if it did nothing.
    g_ViewRecords[5].visible = true;
    g_ViewCount = 2;
    g_FrameDrawFlags[1] = false;
    Views_ResetAtStart();
    for (const GraphicsViewRecord& view : g_ViewRecords) EXPECT_FALSE(view.visible);
    EXPECT_EQ(g_ViewCount, 0);
    EXPECT_TRUE(g_FrameDrawFlags[0]);
    EXPECT_TRUE(g_FrameDrawFlags[1]);
}

TEST(StartState, UILayerOriginNamesInOrder)
{
    const char* names[] = {"TopLeft",     "TopCentre",  "TopRight",     "MiddleLeft",  "MiddleCentre",
                           "MiddleRight", "BottomLeft", "BottomCentre", "BottomRight", "Custom"};
    // The table must be in index order, since each entry's number equals its position. The list
    // above has ten names, so a larger count needs more names here before the loop may run.
    for (int32_t i = 0; i < UILAYER_ORIGIN_COUNT; ++i) {
        EXPECT_STREQ(g_UILayerOriginNames[i].name, names[i]);
        EXPECT_EQ(g_UILayerOriginNames[i].number, i);
    }
}

TEST(StartState, RollbackRecords)
{
    EXPECT_EQ(MULTIPLAYER_INPUT_BITS[0], 9);
    EXPECT_EQ(MULTIPLAYER_INPUT_BITS[1], 8);
    EXPECT_EQ(MULTIPLAYER_INPUT_BITS[2], 14);
    const MultiplayerSessionRecord& s = g_MultiplayerSession;
    EXPECT_EQ(s.session, nullptr);
    EXPECT_EQ(s.playerId, -1);
    EXPECT_EQ(s.secondPlayerNumber, -1);
    EXPECT_STREQ(s.texts[0], "");
    EXPECT_STREQ(s.texts[1], "");
    EXPECT_EQ(s.sessionMode, 3);
    const uint8_t flags[] = {0, 1, 1, 0};
    // Compares raw bytes, so a flag stored as another nonzero value than 1 would fail.
    EXPECT_EQ(std::memcmp(s.flags, flags, 4), 0);
    for (uint8_t b : s.cleared) EXPECT_EQ(b, 0);
    EXPECT_STREQ(g_MultiplayerSessionStateNames[0], "DISCONNECTED");
    EXPECT_STREQ(g_MultiplayerSessionStateNames[1], "INTERRUPTED");
    EXPECT_STREQ(g_MultiplayerSessionStateNames[2], "RESUMED");
    for (const auto& environment : g_PlatformServiceHosts) {
        EXPECT_STREQ(environment[0], "") << "hosts are configuration, empty by default";
        EXPECT_STREQ(environment[1], "");
    }
}

TEST(StartState, DefaultNames)
{
    EXPECT_STREQ(g_AudioGroupDefaultName, "<undefined>");
    EXPECT_STREQ(g_HighScoreDefaultName, "<nobody>");
    EXPECT_EQ(g_GameTiming.accumulator.load(), 0);
}

} // namespace
