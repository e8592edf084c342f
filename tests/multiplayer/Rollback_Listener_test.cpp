// The session listener's events, each code handed to it as a networked
// backend would: the console line it prints, what it changes in the game
// state, and whether the rollback event runs with its struct.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "common/ConsoleCapture.h"
#include "multiplayer/RollbackWorld.h"
#include "multiplayer/lib/backend.h"
#include "platform/Timing.h"
#include "room/Room_Layers.h"
#include "run/Run_Rollback.h"

namespace {

// The listener writes to the global g_RollbackGame, which outlives a test. TearDown replaces it
// whole, so player entries, flags and frame numbers set here reach no later test.
class SessionEvents : public RollbackWorld {
protected:
    void TearDown() override
    {
        g_RollbackGame = RollbackGame{};
        RollbackWorld::TearDown();
    }
};

// Words fill event.words from index 0, and the caller must pass no more than that array holds.
// Text goes in last, as raw bytes from textAt, so it would overwrite words at the same place.
// strlen leaves out the terminator, which has to come from the zeroes of event{}.
RollbackEvent Event(int32_t code, std::initializer_list<int32_t> words = {}, const char* text = nullptr, size_t textAt = 0)
{
    RollbackEvent event{};
    event.code = code;
    int32_t n = 0;
    for (int32_t word : words) event.words[n++] = word;
    if (text != nullptr) std::memcpy(reinterpret_cast<char*>(event.raw) + textAt, text, std::strlen(text));
    return event;
}

struct EventCase {
    RollbackEvent event;
    const char* line; // "" prints nothing
    bool runsEvent;   // eventId then holds the code
    std::function<void()> check;
};

TEST_F(SessionEvents, EachCodePrintsItsLineAndMakesItsChange)
{
    RollbackGame& game = g_RollbackGame;
    // The cases share one game state and run in order, so some rest on earlier ones: 1004 removes
    // the player instance entry that 1000 added, and 1011 clears the gameRunning that 1003 set. Of
    // the two 1001 cases, step 1 of 4 prints 25%, while step 2 of 4 prints nothing.
    const EventCase cases[] = {
        {Event(1000, {4}), "Connected to player 4.\n", true, [&] { EXPECT_EQ(game.playerInstances.at(4), -1); }},
        {Event(1001, {2, 1, 4}), "Synchronizing with player 2, progress: 25%\n", true, nullptr},
        {Event(1001, {2, 2, 4}), "", true, nullptr},
        {Event(1002, {2}), "Synchronized with player 2.\n", true, nullptr},
        {Event(1004, {4}), "Disconnected from player 4.\n", true,
         [&] {
             EXPECT_EQ(game.playerInstances.count(4), 0u);
             EXPECT_EQ(game.playerInfos.at(4).status, "DISCONNECTED");
         }},
        {Event(1005, {30}), "", false, [&] { EXPECT_GT(game.waitUntil, Timing_GetTime()); }},
        {Event(1006, {4, 500}), "Connection to player 4 interrupted, timeout: 500\n", true,
         [&] { EXPECT_EQ(game.playerInfos.at(4).status, "INTERRUPTED"); }},
        {Event(1007, {4}), "Connection to player 4 resumed.\n", true, [&] { EXPECT_EQ(game.playerInfos.at(4).status, "RESUMED"); }},
        {Event(1008), "Game is full!\n", true, nullptr},
        {Event(1009, {1, 3, 120}), "Server says you are player 1 of total 3 players.\n", true,
         [&] {
             EXPECT_EQ(game.localPlayerId, 1);
             EXPECT_EQ(game.playerCount, 3);
             EXPECT_TRUE(game.playerInfoKnown);
             EXPECT_TRUE(game.lateJoin);
             EXPECT_EQ(game.currentFrame, 120u);
         }},
        {Event(1010), "Client version unsupported\n", true, nullptr},
        {Event(1003), "Game is running! You are player 1.\n", false, [&] { EXPECT_TRUE(game.gameRunning); }},
        {Event(1011, {}, "too old", 1), "Unsupported protocol version. Error: too old\n", true,
         [&] {
             EXPECT_TRUE(game.resetRequested);
             EXPECT_FALSE(game.gameRunning);
         }},
        {Event(1012, {}, "host left", 0), "The game has ended. Error: host left\n", true, [&] { EXPECT_TRUE(game.resetRequested); }},
        {Event(1015), "Latency too high, not allowed to join game.\n", true, nullptr},
        {Event(1016, {5}), "Player 5 joined the game.\n", true, nullptr},
        {Event(1099), "", true, nullptr},
    };
    // The checks read player 4 with at(), which throws for a missing key. This gives the player an
    // entry, with a status that no check expects.
    game.playerInfos[4].status = "JOINED";
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.event.code);
        // No case has the code -1, so an eventId left by the case before cannot pass for this
        // one's.
        game.eventId = -1;
        ConsoleCapture capture;
        // A player layer for the player who joins (no player object: none is made).
        if (c.event.code == 1016) Layer_Create(&room, 0, "Instances", LAYER_KIND_ROOM);
        // The table is const and OnEvent takes a pointer it may write through, so each case hands
        // over a copy.
        RollbackEvent event = c.event;
        EXPECT_TRUE(Rollback_GetListener()->OnEvent(&event));
        // Compares only the length of the expected line, so output behind it is allowed. With an
        // empty line this always holds, which is why the exact check follows.
        EXPECT_EQ(capture.Debug().substr(0, std::strlen(c.line)), c.line);
        if (c.line[0] == '\0') {
            EXPECT_EQ(capture.Debug(), "");
        }
        EXPECT_EQ(game.eventId, c.runsEvent ? c.event.code : -1);
        if (c.check) c.check();
    }
}

} // namespace
