/*
 * Drives the rollback session functions with a recording listener and checks what the
 * single-player and sync-test backends do in return. A session is started inside a SessionScope,
 * and a Poll has to deliver the running event before input is taken. RunFrame then plays one
 * frame, and the listener notes the loads, re-runs, saves and inputs that follow from it. The
 * sync-test backend loads and re-runs frames to compare checksums, while the single-player one
 * counts frames without saving. The log and assertion tests run in child processes, because they
 * need fresh settings or end the process.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "multiplayer/RecordingListener.h"
#include "multiplayer/lib/game_input.h"
#include "multiplayer/lib/log.h"
#include "multiplayer/lib/singleplayer_backend.h"
#include "multiplayer/lib/sync.h"
#include "multiplayer/lib/synctest_backend.h"

namespace {

// The listener and the session must agree on the number of players and the input size, so both get
// them from the same arguments, the listener before the session starts.
struct SyncTestSession {
    explicit SyncTestSession(int32_t players, int32_t inputSize = 2, bool manualStart = false, bool usePrefs = false)
    {
        listener.players = players;
        listener.inputSize = inputSize;
        RollbackSession_StartSyncTest(&listener, players, inputSize, manualStart, usePrefs);
    }
    // The backend releases its frames through the listener: it goes first.
    RecordingListener listener;
    SessionScope scope;
};

TEST(SyncChecksum, KnownBlocks)
{
    // The low half is a running sum of 16-bit words, the high half the sum of those sums, both
    // starting at 0xFFFF and folded to 16 bits. "abc" gives the words 0x6261 and 0x0063, the odd
    // byte counting as a word of its own: 0x6261 + 0x63 = 0x62C4 and 0x6261 + 0x62C4 = 0xC525. The
    // bytes FF FF count as -1, which makes 0xFFFE of both halves, and an empty block leaves the
    // starting values.
    const struct {
        std::vector<uint8_t> bytes;
        uint32_t expected;
    } cases[] = {{{}, 0xFFFFFFFFu}, {{'a', 'b', 'c'}, 0xC52562C4u}, {{0xFF, 0xFF}, 0xFFFEFFFEu}};
    for (const auto& c : cases)
        EXPECT_EQ(Sync_Checksum(c.bytes.data(), c.bytes.size()), c.expected) << c.bytes.size() << " bytes";
}

TEST(SyncChecksum, FoldsLongBlocksWithoutLosingBytes)
{
    // More than one 360-word block: a change in the last word must show.
    std::vector<uint8_t> block(2000, 0x7F);
    const uint32_t before = Sync_Checksum(block.data(), block.size());
    // 2000 bytes are 1000 words, summed as 360, 360 and 280, so this byte lies in the third block.
    block.back() ^= 1;
    EXPECT_NE(Sync_Checksum(block.data(), block.size()), before);
}

TEST(SyncTestBackend, ChecksEveryAdvanceAfterTheFirstByRunningTheFrameAgain)
{
    SyncTestSession session(1);
    // The first Poll delivers the running event; before it the backend takes no input.
    RollbackSession_Poll();
    session.listener.RunFrame(); // 0 -> 1: not checked
    EXPECT_TRUE(session.listener.loads.empty());
    session.listener.RunFrame(); // 1 -> 2: frame 1 loaded and run again
    EXPECT_EQ(session.listener.loads, std::vector<int32_t>{1});
    EXPECT_EQ(session.listener.reruns, 1);
    // The frame body ran three times, yet the counter stands at 2: loading frame 1 set it back
    // before the re-run counted up again.
    EXPECT_EQ(session.listener.counter, 2);
    EXPECT_TRUE(session.listener.logged.empty());
}

TEST(SyncTestBackend, SyncOnFrameSkipsTheNextTwoAdvances)
{
    SyncTestSession session(1);
    RollbackSession_Poll();
    for (int i = 0; i < 3; ++i) session.listener.RunFrame();
    // Three frames give two re-runs, since the advance from frame 0 is not checked.
    ASSERT_EQ(session.listener.reruns, 2);
    RollbackSession_SyncOnFrame(0); // counter n = 3
    session.listener.RunFrame();    // from n
    session.listener.RunFrame();    // from n + 1
    EXPECT_EQ(session.listener.reruns, 2);
    session.listener.RunFrame(); // from n + 2: checked
    EXPECT_EQ(session.listener.reruns, 3);
    // The counter was 3 at the call, so the advances from 3 and 4 go unchecked and the one from 5
    // loads frame 5 again.
    EXPECT_EQ(session.listener.loads.back(), 5);
}

TEST(SyncTestBackend, ConfirmedFrameIsTheCounterDuringARerun)
{
    SyncTestSession session(1);
    RollbackSession_Poll();
    // Between frames the confirmed frame is one behind the counter but not below 0, so the
    // counters 0, 1 and 2 give 0, 0 and 1.
    EXPECT_EQ(RollbackSession_GetConfirmedFrame(), 0); // frame 0
    session.listener.RunFrame();
    EXPECT_EQ(RollbackSession_GetConfirmedFrame(), 0); // frame 1
    session.listener.RunFrame();
    EXPECT_EQ(RollbackSession_GetConfirmedFrame(), 1); // frame 2
    // Asked inside each frame body: the first runs of frames 0, 1 give 0, 0;
    // the re-run of frame 1 (counter 1) gives 1.
    EXPECT_EQ(session.listener.confirmed, (std::vector<int32_t>{0, 0, 1}));
}

TEST(SyncTestBackend, RandomInputChangesOnlyTheOtherPlayersAndRepeatsInTheRerun)
{
    {
        // The braces end this session before the next one starts. With one player there is nobody
        // else to make up input for, so both bytes stay zero in every run.
        SyncTestSession one(1);
        RollbackSession_Poll();
        for (int i = 0; i < 3; ++i) one.listener.RunFrame();
        for (const auto& frame : one.listener.frameInputs) EXPECT_EQ(frame, std::vector<uint8_t>(2, 0));
    }
    SyncTestSession three(3, 4);
    RollbackSession_Poll();
    // A fixed seed makes std::rand give the same sequence in every test run, so the comparisons
    // below do not depend on chance.
    std::srand(7);
    three.listener.RunFrame(); // first run of frame 0
    three.listener.RunFrame(); // first run of frame 1, then its re-run
    const auto& runs = three.listener.frameInputs;
    ASSERT_EQ(runs.size(), 3u);
    // Three players with 4 bytes each make 12 bytes per frame: 0 to 3 belong to the first player
    // and must stay zero, 4 to 11 to the other two.
    for (const auto& run : runs) EXPECT_EQ(std::vector<uint8_t>(run.begin(), run.begin() + 4), std::vector<uint8_t>(4, 0));
    EXPECT_NE(std::vector<uint8_t>(runs[0].begin() + 4, runs[0].end()), std::vector<uint8_t>(8, 0));
    EXPECT_NE(runs[0], runs[1]) << "fresh bytes every frame";
    EXPECT_EQ(runs[1], runs[2]) << "the re-run gets the bytes of its first run";
}

TEST(SyncTestBackend, MismatchReportsBothStatesAndGoesOnChecking)
{
    SyncTestSession session(1);
    session.listener.nondeterministic = true;
    RollbackSession_Poll();
    session.listener.RunFrame();
    // Capturing starts after the first frame because that advance is not checked; the next two
    // each produce a mismatch.
    testing::internal::CaptureStderr();
    session.listener.RunFrame();
    session.listener.RunFrame();
    const std::string errors = testing::internal::GetCapturedStderr();
    // Two pairs of logs show that the first mismatch did not stop the checking.
    EXPECT_EQ(session.listener.logged,
              (std::vector<std::string>{"state-original.log", "state-rollback.log", "state-original.log", "state-rollback.log"}));
    ASSERT_EQ(session.listener.compared.size(), 2u);
    // The first run of frame 2 saved 2 + noise 2; its re-run 2 + noise 4.
    EXPECT_EQ(session.listener.compared[0], std::make_pair(4, 6));
    EXPECT_NE(errors.find("Checksum for frame 2 does not match saved ("), std::string::npos) << errors;
    EXPECT_NE(errors.find("Checksum for frame 3 does not match saved ("), std::string::npos) << errors;
    EXPECT_NE(errors.find(" != "), std::string::npos);
}

TEST(Backends, AddPlayerTakesOnlyNumbersInRange)
{
    RecordingListener listener;
    SessionScope scope;
    // Player numbers start at 1 and handles at 0, so number 3 of 3 gets handle 2, while 0 and 4
    // are refused. The single-player backend accepts number 1 and refuses 2.
    const struct {
        bool syncTest;
        int32_t number;
        int32_t result;
        int32_t handle;
    } cases[] = {{false, 1, ROLLBACK_OK, 0},
                 {false, 2, ROLLBACK_PLAYER_OUT_OF_RANGE, -1},
                 {true, 0, ROLLBACK_PLAYER_OUT_OF_RANGE, -1},
                 {true, 3, ROLLBACK_OK, 2},
                 {true, 4, ROLLBACK_PLAYER_OUT_OF_RANGE, -1}};
    for (const auto& c : cases) {
        if (c.syncTest)
            RollbackSession_StartSyncTest(&listener, 3, 2, false, false);
        else
            RollbackSession_StartSinglePlayer(&listener, false, false);
        const PlayerDescriptor player{0, c.number};
        // Preset to the value expected after a refusal, so a refused call may leave it alone.
        int32_t handle = -1;
        EXPECT_EQ(RollbackSession_AddPlayer(&player, &handle), c.result) << c.syncTest << " " << c.number;
        EXPECT_EQ(handle, c.handle);
    }
}

TEST(Backends, LocalInputWaitsForTheGameAndCombinesWithinAFrame)
{
    for (bool syncTest : {false, true}) {
        // Declared before the scope, so it is destroyed after it and the session can still reach
        // its listener while ending.
        RecordingListener listener;
        SessionScope scope;
        if (syncTest)
            RollbackSession_StartSyncTest(&listener, 1, 1, false, false);
        else
            RollbackSession_StartSinglePlayer(&listener, false, false);
        const uint8_t one = 0x01, two = 0x02;
        // The refused byte must not be kept for later: it is the same bit as the first accepted
        // one, and input counts from the running event on.
        EXPECT_EQ(RollbackSession_AddLocalInput(0, &one, 1), ROLLBACK_NOT_RUNNING);
        RollbackSession_Poll();
        ASSERT_EQ(listener.events.size(), 1u);
        EXPECT_EQ(listener.events[0].code, ROLLBACK_EVENT_RUNNING);
        EXPECT_EQ(RollbackSession_AddLocalInput(0, &one, 1), ROLLBACK_OK);
        // A second input for the same player and frame is merged with the first and does not
        // replace it: 0x01 and 0x02 read back as 0x03.
        EXPECT_EQ(RollbackSession_AddLocalInput(0, &two, 1), ROLLBACK_OK);
        uint8_t out = 0;
        // Preset to a value other than 0, so the check shows that the call wrote it.
        int32_t flags = -1;
        EXPECT_EQ(RollbackSession_SynchronizeInputs(&out, 1, &flags), ROLLBACK_OK);
        EXPECT_EQ(out, 0x03) << syncTest;
        EXPECT_EQ(flags, 0);
        RollbackSession_AdvanceFrame();
        RollbackSession_SynchronizeInputs(&out, 1, &flags);
        EXPECT_EQ(out, 0x00) << "cleared by the advance";
    }
}

TEST(Backends, ManualStartAndPreferencesGateTheStart)
{
    for (bool syncTest : {false, true}) {
        RecordingListener listener;
        SessionScope scope;
        auto start = [&](bool manual, bool prefs) {
            if (syncTest)
                RollbackSession_StartSyncTest(&listener, 1, 1, manual, prefs);
            else
                RollbackSession_StartSinglePlayer(&listener, manual, prefs);
        };
        start(true, false);
        // With manual start, polling alone must not send the running event; StartGame allows it
        // and the next Poll sends it.
        RollbackSession_Poll();
        EXPECT_TRUE(listener.events.empty());
        EXPECT_EQ(RollbackSession_StartGame(), ROLLBACK_OK);
        RollbackSession_Poll();
        ASSERT_EQ(listener.events.size(), 1u);

        // The second session reports to the same listener, so the counts below need an empty list.
        listener.events.clear();
        start(false, true);
        // One byte more than the longest accepted block. The same buffer serves for both the
        // refused 801 and the accepted 800 bytes, whose last one is data[799].
        const std::vector<uint8_t> prefs(801, 0x5A);
        // With preferences in use the game cannot be started before they are set.
        EXPECT_EQ(RollbackSession_StartGame(), ROLLBACK_INVALID_REQUEST);
        EXPECT_EQ(RollbackSession_SetPlayerPrefs(prefs.data(), 801), ROLLBACK_PREFS_TOO_LONG);
        EXPECT_EQ(RollbackSession_SetPlayerPrefs(prefs.data(), 800), ROLLBACK_OK);
        // One event after two calls: the block that was too long reached no listener.
        ASSERT_EQ(listener.events.size(), 1u);
        EXPECT_EQ(listener.events[0].code, ROLLBACK_EVENT_PLAYER_PREFS);
        EXPECT_EQ(listener.events[0].prefs.length, 800);
        EXPECT_EQ(listener.events[0].prefs.data[799], 0x5A);
        RollbackSession_Poll();
        EXPECT_EQ(listener.events.size(), 1u) << "preferences alone do not start the game";
        EXPECT_EQ(RollbackSession_StartGame(), ROLLBACK_OK);
        RollbackSession_Poll();
        EXPECT_EQ(listener.events.back().code, ROLLBACK_EVENT_RUNNING);
        // Once the game runs, preferences are refused even at a valid length.
        EXPECT_EQ(RollbackSession_SetPlayerPrefs(prefs.data(), 1), ROLLBACK_INVALID_REQUEST);

        start(false, false);
        EXPECT_EQ(RollbackSession_SetPlayerPrefs(prefs.data(), 1), ROLLBACK_INVALID_REQUEST) << "preferences not in use";
    }
}

TEST(Backends, SinglePlayerCountsFramesWithoutSaving)
{
    RecordingListener listener;
    SessionScope scope;
    RollbackSession_StartSinglePlayer(&listener, false, false);
    EXPECT_EQ(RollbackSession_GetConfirmedFrame(), -1);
    RollbackSession_Poll();
    listener.RunFrame();
    listener.RunFrame();
    // Two frames were played, and the last of them, frame 1, is confirmed at once because nobody
    // else's input is awaited. Before the first frame the answer is -1.
    EXPECT_EQ(RollbackSession_GetConfirmedFrame(), 1);
    EXPECT_EQ(listener.saves, 0);
    EXPECT_EQ(RollbackSession_SetRandomInput(true), ROLLBACK_UNSUPPORTED);
    EXPECT_EQ(RollbackSession_SetFrameDelay(2), ROLLBACK_UNSUPPORTED);
}

TEST(Backends, ChatIsCutToItsField)
{
    RecordingListener listener;
    SessionScope scope;
    SinglePlayerBackend backend(&listener, false, false);
    const std::string text(200, 'q');
    EXPECT_EQ(backend.SendChat(text.c_str(), -1), ROLLBACK_OK);
    ASSERT_EQ(listener.events.size(), 1u);
    EXPECT_EQ(listener.events[0].code, ROLLBACK_EVENT_CHAT);
    EXPECT_EQ(listener.events[0].chat.target, -1);
    // 127 of the 200 characters arrive. Building a string from the field reads up to a zero, so
    // this also shows that the cut text is terminated.
    EXPECT_EQ(std::string(listener.events[0].chat.text), std::string(127, 'q'));
}

TEST(Session, WithoutABackendEveryOperationAnswersNoSession)
{
    SessionScope scope;
    EXPECT_EQ(RollbackSession_Poll(), ROLLBACK_NO_SESSION);
    EXPECT_EQ(RollbackSession_AdvanceFrame(), ROLLBACK_NO_SESSION);
    EXPECT_EQ(RollbackSession_StartGame(), ROLLBACK_NO_SESSION);
    // This function returns a frame number, not a result code, so a missing session shows as -1.
    EXPECT_EQ(RollbackSession_GetConfirmedFrame(), -1);
}

TEST(Session, TheSyncRingReleasesEveryBlockItSaved)
{
    RecordingListener listener;
    {
        // The inner block ends the session while the listener still lives, so what the ring
        // releases at the end is counted as well.
        SessionScope scope;
        RollbackSession_StartSyncTest(&listener, 1, 1, false, false);
        RollbackSession_Poll();
        for (int i = 0; i < 30; ++i) listener.RunFrame();
    }
    // Each save made a state and an id list; the ring let every one go.
    EXPECT_EQ(listener.freed, 2 * listener.saves);
}

TEST(RollbackConfigFlag, ReadsNumbersAndTrue)
{
    // A leading number other than 0 is enough, so "2x" counts as 2 and is true. The word "true" is
    // taken in either case, while "yes", an empty value and an unset variable are false.
    const struct {
        const char* value; // null: unset
        bool expected;
    } cases[] = {{"1", true},      {"true", true}, {"TRUE", true}, {"2x", true},    {"0", false},
                 {"false", false}, {"yes", false}, {"", false},    {nullptr, false}};
    for (const auto& c : cases) {
        if (c.value != nullptr)
            setenv("rb_test_flag", c.value, 1);
        else
            unsetenv("rb_test_flag");
        EXPECT_EQ(Rollback_ConfigFlag("rb_test_flag"), c.expected) << (c.value ? c.value : "(unset)");
    }
    unsetenv("rb_test_flag");
}

// The log settings are fixed at the first line of a process, so each case
// runs in a child.
TEST(RollbackLogDeathTest, WritesTheFrameLinesIntoTheProcessLogFile)
{
    // The threadsafe style starts the child as a new process, so no line logged earlier in this
    // one has fixed its log settings.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this body again from the start: the folder's name must
    // not depend on the process.
    const std::string folder = testing::TempDir() + "rollback_log_test";
    // The child passes here as well and empties the folder before it writes, which leaves exactly
    // one log file for the parent to find.
    ASSERT_EQ(std::system(("rm -rf " + folder + " && mkdir -p " + folder).c_str()), 0);
    // The child changes into the folder because the log file is made in the working directory. A
    // failed chdir exits with 2, which fails the expected code 0.
    EXPECT_EXIT(
        {
            setenv("ggpo_log", "1", 1);
            setenv("ggpo_log_file", "true", 1);
            if (chdir(folder.c_str()) != 0) std::exit(2);
            RecordingListener listener;
            Sync sync(&listener);
            sync.SaveFrame();
            sync.LoadFrame(0);
            std::fprintf(stderr, "pid %d\n", int(getpid()));
            std::exit(0);
        },
        testing::ExitedWithCode(0), "pid [0-9]+");
    // The child's id is not known here: read the one log file it left.
    ASSERT_EQ(std::system(("ls " + folder + " > " + folder + ".list").c_str()), 0);
    // The list lies beside the folder and not in it, so it does not name itself.
    std::ifstream names(folder + ".list");
    std::string name;
    ASSERT_TRUE(std::getline(names, name));
    // rfind with position 0 looks at the beginning only, which makes it a test for the prefix.
    EXPECT_EQ(name.rfind("log-", 0), 0u) << name;
    std::ifstream log(folder + "/" + name);
    std::stringstream text;
    text << log.rdbuf();
    const std::string lines = text.str();
    EXPECT_NE(lines.find(" : === Saved frame info 0 (size: 4  checksum: "), std::string::npos) << lines;
    EXPECT_NE(lines.find(" : === Loading frame info 0 (size: 4  checksum: "), std::string::npos) << lines;
    EXPECT_EQ(lines.find("0.0"), 0u) << "each line starts with seconds.milliseconds";
}

TEST(RollbackAssertDeathTest, LoadingAFrameNeverSavedEndsTheProcessWithFailure)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RecordingListener listener;
    // A new Sync has no state for frame 5, so the slot it finds holds another frame number. The
    // patterns quote the asserted expressions and file paths, so rewording a condition or moving
    // its file means changing them here.
    EXPECT_EXIT(
        {
            Sync sync(&listener);
            sync.LoadFrame(5);
        },
        testing::ExitedWithCode(EXIT_FAILURE),
        "Assertion: state->frame == frame @ multiplayer/lib/sync.cpp:[0-9]+ \\(pid:[0-9]+\\)");
    // The size is one byte over the limit and the data pointer is null, so the assertion must come
    // before the bytes are read.
    EXPECT_EXIT(
        {
            GameInput input;
            input.Init(nullptr, GAMEINPUT_RECORD_BYTES + 1);
        },
        testing::ExitedWithCode(EXIT_FAILURE),
        "Assertion: new_size <= GAMEINPUT_MAX_BYTES \\* GAMEINPUT_MAX_PLAYERS @ multiplayer/lib/game_input.cpp");
}

} // namespace
