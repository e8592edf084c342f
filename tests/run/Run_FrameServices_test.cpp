/*
 * Steps the pause request through its frames and checks three small helpers. A request raises one
 * global flag, and the next update turns it into a registration that lasts for that single frame.
 * SetUp lowers both flags because they outlive a test, and console text is compared whole, so a
 * repeated or missing message fails as surely as a wrong flag.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/ConsoleCapture.h"
#include "graphics/Graphics_StaticState.h"
#include "run/Run_FrameServices.h"

namespace {

class PauseEvent : public testing::Test {
protected:
    void SetUp() override { g_PauseEventRequested = g_PauseEventRegistered = false; }
    // Runs one frame's input phase; answers whether the pause was registered.
    bool Frame()
    {
        Run_UpdatePauseEvent();
        return g_PauseEventRegistered;
    }
};

TEST_F(PauseEvent, AnActivationChangePausesExactlyTheNextFrame)
{
    ConsoleCapture capture;
    EXPECT_FALSE(Frame());
    Run_RegisterPauseEvent();
    EXPECT_TRUE(Frame());
    EXPECT_EQ(capture.Output(), "Pause event has been registered for this frame\n");
    capture.Clear();
    EXPECT_FALSE(Frame());
    EXPECT_EQ(capture.Output(), "Pause event has been unregistered\n");
    capture.Clear();
    EXPECT_FALSE(Frame());
    EXPECT_EQ(capture.Output(), "");
}

TEST_F(PauseEvent, TwoRequestsBeforeAFrameCountAsOne)
{
    ConsoleCapture capture;
    Run_RegisterPauseEvent();
    Run_RegisterPauseEvent();
    EXPECT_TRUE(Frame());
    EXPECT_FALSE(Frame());
    // The second request found the flag already raised, so one register and one unregister message
    // cover both.
    EXPECT_EQ(capture.Output(), "Pause event has been registered for this frame\nPause event has been unregistered\n");
}

TEST(FrameServices, PlatformIdentifierIsZero) { EXPECT_EQ(Stub_ReturnZero(), 0.0); }

TEST(FrameServices, UIPointsUseMatrixZeroAndTheBackBufferCentre)
{
    float(&m)[4][4] = g_TransformMatrices[0];
    // Holds the six cells overwritten below, and the restoring loop skips row 2 just as this copy
    // does.
    const float saved[4][4] = {{m[0][0], m[0][1]}, {m[1][0], m[1][1]}, {}, {m[3][0], m[3][1]}};
    m[0][0] = 2, m[0][1] = 0.5f;
    m[1][0] = 3, m[1][1] = 4;
    m[3][0] = 10, m[3][1] = 20;
    g_BackBufferWidth = 641; // integer halving: 320
    g_BackBufferHeight = 480;
    // The point is a row vector with row 3 as its offset: x is 2 + 6 + 10 + 320 = 338, and y is
    // 0.5 + 8 + 20 + 240 = 268.5.
    EXPECT_EQ(Layer_UIPointX(1, 2), 1 * 2 + 2 * 3 + 10 + 320);
    EXPECT_EQ(Layer_UIPointY(1, 2), 1 * 0.5f + 2 * 4 + 20 + 240);
    g_BackBufferWidth = 640;
    for (int r : {0, 1, 3})
        for (int c : {0, 1}) m[r][c] = saved[r][c];
}

TEST(FrameServices, BoundedCaselessCompare)
{
    const struct {
        const char* a;
        const char* b;
        size_t length;
        int sign;
    } rows[] = {
        {"Player", "PLAYER", 6, 0}, {"Player1", "player2", 6, 0}, {"abc", "abd", 3, -1}, {"b", "A", 1, 1}, {"ab", "abc", 5, -1}, {"x", "y", 0, 0},
    };
    for (const auto& row : rows) {
        const int result = Text_CompareNoCaseBounded(row.a, row.b, row.length);
        // Reduced to -1, 0 or 1, because the size of the result is not part of what is checked.
        EXPECT_EQ((result > 0) - (result < 0), row.sign) << row.a << " " << row.b;
    }
}

} // namespace
