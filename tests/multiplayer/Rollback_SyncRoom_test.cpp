// The sync test over a room's real state: the session saves the managed
// instances with the state writer, loads them with the reader and compares
// the re-run, as the game's listener does.
#include <gtest/gtest.h>

#include "common/ConsoleCapture.h"
#include "multiplayer/Rollback_Diff.h"
#include "multiplayer/RollbackWorld.h"
#include "multiplayer/lib/session.h"

namespace {

// Saves and loads the room for the session, and runs its frames. The tests call Step directly and
// the session calls it again through AdvanceFrame, so a re-run goes through the same code as the
// first run.
class RoomListener : public SessionListener {
public:
    bool SaveGameState(uint8_t** state, int32_t* length, int32_t** idList, int32_t* idListLength) override
    {
        IBuffer buffer(128, BUFFER_GROW, 1);
        // The state starts with 8 bytes of frame count and 4 bytes of room index, so the instances
        // begin at byte 12. LoadGameState relies on this layout.
        const uint64_t frame = uint64_t(frames);
        const int32_t roomIndex = 0;
        buffer.WriteBlock(&frame, 8, 1);
        buffer.WriteBlock(&roomIndex, 4, 1);
        int32_t count = 0;
        RollbackState_WriteInstances(&buffer, idList, idListLength, &count);
        *length = int32_t(buffer.m_Position);
        *state = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(*length), __FILE__, __LINE__, true));
        // The buffer is local and goes away on return, so the session gets a copy in a block of
        // its own.
        std::memcpy(*state, buffer.m_pAlignedData, size_t(*length));
        return true;
    }
    bool LoadGameState(const uint8_t* state, int32_t length, const int32_t* idList, int32_t idListLength) override
    {
        IBuffer buffer(const_cast<uint8_t*>(state), length, BUFFER_FIXED, 1, false);
        // Restoring the count makes a re-run number its frames from the saved one.
        buffer.ReadBlock(&frames, 8, 1);
        // Steps over the room index, which is not read back, to the first instance.
        buffer.m_Position = 12;
        return RollbackState_ReadInstances(&buffer, idList, idListLength);
    }
    bool CompareGameStates(const uint8_t* base, int32_t baseLength, const uint8_t* other, int32_t otherLength) override
    {
        RollbackDiff context;
        // The differences are printed to the console. The result stays true whether or not the
        // states differ.
        RollbackState_Diff(&context, base, baseLength, other, otherLength);
        return true;
    }
    bool CompressGameState(const uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
    bool DecompressGameState(const uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
    bool LogGameState(const char*, const uint8_t*, int32_t) override { return false; }
    void* AllocateMemory(int32_t size) override { return MemoryManager_Alloc(uint64_t(size), __FILE__, __LINE__, true); }
    // Pairs with MemoryManager_Alloc, which both AllocateMemory and SaveGameState use.
    void FreeMemory(void* block) override { MemoryManager_Free(block); }
    bool AdvanceFrame() override
    {
        Step();
        return true;
    }
    bool OnEvent(RollbackEvent*) override { return true; }
    bool IsReady() override { return true; }

    // One frame: inputs, the step on every managed instance, the advance.
    void Step()
    {
        uint8_t inputs[1] = {};
        RollbackSession_SynchronizeInputs(inputs, 1, nullptr);
        for (CInstance* i = g_RunRoom->m_Active.m_first; i != nullptr; i = i->m_roomNext) {
            i->i_x += 1;
            if (nondeterministic) i->SetMemberReal("rb_noise", double(++noise), VALUE_FLAGS_ALL);
        }
        // The count rises before the session is told, so a state saved during that call already
        // includes this frame.
        ++frames;
        RollbackSession_AdvanceFrame();
    }

    int64_t frames = 0;
    bool nondeterministic = false;
    // Left out of the saved state on purpose: loading does not rewind it, so a re-run frame writes
    // a new number to rb_noise.
    int32_t noise = 0;
};

class RollbackSyncRoom : public RollbackWorld {
protected:
    void TearDown() override
    {
        // The session goes first, while the listener it was given and the world's instances still
        // exist.
        RollbackSession_Destroy(g_RollbackSession);
        g_RollbackSession = nullptr;
        RollbackWorld::TearDown();
    }
    // Call it after the instances are made, as both tests do, so that the session starts from the
    // filled room.
    void Start()
    {
        g_RollbackSession = new RollbackSession;
        RollbackSession_Init(g_RollbackSession);
        RollbackSession_StartSyncTest(&listener, 1, 1, false, false);
        RollbackSession_Poll();
    }
    RoomListener listener;
};

TEST_F(RollbackSyncRoom, ADeterministicGameRunsEveryFrameTwiceWithoutAReport)
{
    CInstance* hero = Make(0, 0);
    Make(1, 10);
    Start();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 5; ++i) listener.Step();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Frames 1 to 4 ran again from the frame before: each step once more.
    EXPECT_EQ(hero->i_x, 5.0f);
    // Loading puts the count back before a frame runs again, so the extra runs do not add to it.
    EXPECT_EQ(listener.frames, 5);
}

TEST_F(RollbackSyncRoom, ANondeterministicGameIsCaughtWithItsDiff)
{
    Make(0, 0);
    Start();
    listener.nondeterministic = true;
    // Two captures are needed: the checksum report goes to stderr, the instance diff to the
    // console.
    ConsoleCapture console;
    testing::internal::CaptureStderr();
    listener.Step();
    listener.Step();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Checksum for frame 2 does not match saved ("), std::string::npos) << errors;
    // The first step writes 1 and the second writes 2; the re-run of the second writes 3, hence 2
    // against 3.
    EXPECT_NE(console.Debug().find("Instance 0 (obj_hero) diff in varMap.rb_noise: 2.000000 3.000000\n"), std::string::npos)
        << console.Debug();
}

} // namespace
