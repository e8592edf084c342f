/*
 * Checks the layer's foundations: the replaceable service tables, the default file and thread
 * services, start, tick and quit, error logging and the lock order. A table is swapped through its
 * setter and then used through its accessor, which shows whether the swap took hold. Tests of the
 * running layer call ZBAL_Init first, move a clock they control by hand and read the captured log.
 * The context, the decode manager and the listener are globals that exist between ZBAL_Init and
 * ZBAL_Quit, so ticks and lookups are also tried outside that span.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "zbal/ALsource.h"
#include "zbal/AudioContext.h"
#include "zbal/DecodeManager.h"
#include "zbal/ZbalFixture.h"

namespace {

using zbaltest::LogLines;
using zbaltest::ZbalTest;

// Gives null for any size, so a test can tell from the result whether this table is the one in
// use.
void* NoAlloc(size_t) { return nullptr; }
void* NoAllocAligned(size_t, size_t) { return nullptr; }
void NoFree(void*) {}

// Each setter keeps the table it had when handed a record with a hole, and
// says which table was short; nothing is logged.
TEST_F(ZbalTest, ASetterGivenARecordWithANullEntryKeepsItsTableAndSaysWhich)
{
    // Only the middle entry is null here, so one hole among valid functions is enough for a
    // refusal.
    const ZBALAllocatorOps allocator = {&NoAlloc, nullptr, &NoFree};
    const ZBALFileOps files = {nullptr, nullptr, nullptr, nullptr, nullptr};
    const ZBALLogOps log = {nullptr};
    const ZBALMutexOps mutexes = {nullptr, nullptr, nullptr, nullptr};
    const ZBALThreadOps threads = {nullptr, nullptr, nullptr, nullptr};
    struct Case {
        ZBAL_Result result;
        const char* message;
    };
    // The setters run while this array is filled, in the order written. The thread setter is last,
    // so its text is the one that remains.
    const Case cases[] = {
        {ZBAL_SetAllocatorOps(&allocator), "Required allocator function was not supplied\n"},
        {ZBAL_SetFileOps(&files), "Required filesystem function was not supplied\n"},
        {ZBAL_SetLogOps(&log), "Required logging function was not supplied\n"},
        {ZBAL_SetMutexOps(&mutexes), "Required mutex function was not supplied\n"},
        {ZBAL_SetThreadOps(&threads), "Required thread function was not supplied\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, ZBAL_NULL_ARGUMENT) << c.message;
    EXPECT_STREQ(ZBAL_GetLastMessage(), "Required thread function was not supplied\n");
    // The tables in place still work: the allocator still gives memory and
    // the test's log still hears the layer.
    void* block = ZBAL_Allocator().Alloc(16);
    // NoAlloc would have returned null, so a real block shows that the refused table was not even
    // partly installed.
    EXPECT_NE(block, nullptr);
    ZBAL_Allocator().Free(block);
    EXPECT_TRUE(LogLines().empty());
    ZBAL_Log(4, "still %s\n", "here");
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_EQ(LogLines()[0].second, "still here\n");
}

TEST_F(ZbalTest, ANullRecordInstallsTheDefaults)
{
    // This table has no null entry and is accepted, although its functions never yield memory.
    // Only the presence of the functions is checked.
    const ZBALAllocatorOps broken = {&NoAlloc, &NoAllocAligned, &NoFree};
    ASSERT_EQ(ZBAL_SetAllocatorOps(&broken), ZBAL_OK);
    EXPECT_EQ(ZBAL_Allocator().Alloc(8), nullptr);
    EXPECT_EQ(ZBAL_SetAllocatorOps(nullptr), ZBAL_OK);
    // The default aligned allocation is calloc, whatever the alignment.
    auto* block = static_cast<unsigned char*>(ZBAL_Allocator().AllocAligned(64, 200));
    ASSERT_NE(block, nullptr);
    // Zeroed bytes are part of what the default aligned allocation gives, so all 200 are checked.
    for (int i = 0; i < 200; ++i) ASSERT_EQ(block[i], 0) << i;
    ZBAL_Allocator().Free(block);
}

// Passed as the user pointer of an open call; it counts the callbacks and keeps the file handle
// that came with success.
struct OpenCalls {
    int opened = 0;
    int failed = 0;
    void* file = nullptr;
};

TEST_F(ZbalTest, TheDefaultFileOpenCallsExactlyOneCallbackBeforeItReturns)
{
    ZBAL_SetFileOps(nullptr);
    const std::string path = (std::filesystem::temp_directory_path() / "zbal-open-test.bin").string();
    // The temporary stream is closed at the end of this statement, so the three bytes are on disk
    // before the open below.
    std::ofstream(path) << "abc";
    for (const char* name : {path.c_str(), "/nonexistent/zbal/file"}) {
        OpenCalls calls;
        // The record is a local of this loop pass. A callback arriving after Open returned could
        // write to a dead object, which is why the count is checked straight away.
        ZBAL_Files().Open(
            name, &calls,
            [](void* file, void* user) {
                static_cast<OpenCalls*>(user)->opened++;
                static_cast<OpenCalls*>(user)->file = file;
            },
            [](void* user) { static_cast<OpenCalls*>(user)->failed++; });
        // Either callback will do, but not both and not neither: the existing file and the missing
        // one must each give a sum of 1.
        EXPECT_EQ(calls.opened + calls.failed, 1) << name;
        if (calls.file != nullptr) {
            // Four zeroed bytes with three read leave a terminator for the string comparison.
            char text[4] = {};
            EXPECT_EQ(ZBAL_Files().Read(text, 1, 3, calls.file), 3u);
            EXPECT_STREQ(text, "abc");
            ZBAL_Files().Close(calls.file);
        }
    }
    std::filesystem::remove(path);
}

void JoinSelf(void* thread) { static_cast<ZBALThread*>(thread)->Join(); }

// Shared by the test and the thread it starts. The flag is a plain bool because the test reads it
// only after the join.
struct SelfJoin {
    ZBALThread thread;
    bool refused = false;
};

void TryJoinSelf(void* argument)
{
    // The new thread can run before Start has stored its handle, so it yields until the handle is
    // set. Joining earlier would test an empty thread instead of a self-join.
    auto* self = static_cast<SelfJoin*>(argument);
    while (self->thread.IsNull()) std::this_thread::yield();
    try {
        JoinSelf(&self->thread);
    } catch (const std::system_error& error) {
        // The code is compared as well as the type, so a system error for another reason does not
        // count as the refusal.
        self->refused = error.code() == std::errc::resource_deadlock_would_occur;
    }
}

TEST_F(ZbalTest, ADefaultThreadRefusesToJoinItselfAndStopsWhenJoined)
{
    SelfJoin self;
    self.thread.Start(&TryJoinSelf, &self);
    // The failed self-join must leave the thread joinable, since this join from outside still has
    // to succeed and empty the handle.
    self.thread.Join();
    EXPECT_TRUE(self.refused);
    EXPECT_TRUE(self.thread.IsNull());

    // Static, because a lambda passed as a plain function pointer cannot capture a local. It is
    // therefore set again by hand before the worker starts.
    static std::atomic<bool> sawStop;
    sawStop = false;
    ZBALThread worker;
    worker.Start(
        [](void* thread) {
            while (!static_cast<ZBALThread*>(thread)->StopRequested()) ZBALThread::SleepMs(1);
            sawStop = true;
        },
        &worker);
    // Nothing else asks the worker to stop, so Join must raise the stop request itself before it
    // waits. Without that the loop would never end and this call would hang.
    worker.Join();
    EXPECT_TRUE(sawStop);
}

TEST_F(ZbalTest, ATickBeforeTheStartSaysTheLayerIsUninitialised)
{
    EXPECT_EQ(ZBAL_Tick(), ZBAL_UNINITIALISED);
    EXPECT_STREQ(ZBAL_GetLastMessage(), "Audio engine is in an uninitialised state\n");
    EXPECT_EQ(ZBAL_SubTick(), ZBAL_UNINITIALISED);
    // Zero stands for no tick yet; the refused calls above must not record a time.
    EXPECT_EQ(ZBAL_FirstTickNs(), 0);
    EXPECT_EQ(AudioContext::GetCurrent(), nullptr);
}

TEST_F(ZbalTest, ASourceLayerErrorIsLoggedOnceWithItsStepAndLeavesTheResult)
{
    ASSERT_EQ(ZBAL_Init(), ZBAL_OK);
    // 0x7777 is not a known source parameter, so the call leaves an error pending for the check
    // below to collect.
    zbalSourcef(ZBAL_VoiceSources()[0], 0x7777, 1.0f);
    EXPECT_EQ(CheckALError("Setting source nothing", "File.cpp", "Fn", 42), AL_INVALID_ENUM);
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_EQ(LogLines()[0].first, 2);
    EXPECT_EQ(LogLines()[0].second,
              "OpenAL Error: 40962 (Invalid enum)\n    After: Setting source nothing\n    In file: File.cpp\n    In function: Fn\n    On line: 42\n");
    EXPECT_EQ(zbalGetError(), AL_NO_ERROR) << "the check reads and clears";
    // The first check already took the error, so the second finds none, returns 0 and adds no
    // line.
    EXPECT_EQ(CheckALError("again", "File.cpp", "Fn", 43), 0);
    EXPECT_EQ(LogLines().size(), 1u);
}

// The platform device cannot start: the layer runs on the null device all
// the same, after two level-3 lines in this order.
TEST_F(ZbalTest, ADeviceThatCannotOpenFallsBackToTheNullDeviceWithTwoLines)
{
    // The factory has to be replaced before ZBAL_Init, which is when the output device is made.
    g_OutputDeviceFactory = &zbaltest::MakeNoDevice;
    EXPECT_EQ(ZBAL_Init(), ZBAL_OK);
    ASSERT_EQ(LogLines().size(), 2u);
    EXPECT_EQ(LogLines()[0], std::make_pair(3, std::string("Warning: Could not initialize audio output device. Falling back to dummy device.\n")));
    EXPECT_EQ(LogLines()[1], std::make_pair(3, std::string("Note: No audio will be heard.\n")));
    ASSERT_NE(AudioContext::GetCurrent(), nullptr);
    // The cast gives null for any other device type, so this proves which device the context ended
    // up with.
    EXPECT_NE(dynamic_cast<ALCdevice_null*>(AudioContext::GetCurrent()->GetDevice()), nullptr);
    EXPECT_EQ(ZBAL_Tick(), ZBAL_OK);
}

TEST_F(ZbalTest, StartMakesTheContextVoicesAndListenerAndQuitTakesThemAway)
{
    ASSERT_EQ(ZBAL_Init(), ZBAL_OK);
    AudioContext* context = AudioContext::GetCurrent();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->distanceModel, int32_t(AL_INVERSE_DISTANCE));
    EXPECT_EQ(ZBAL_VoiceSourceCount(), 128);
    EXPECT_EQ(ZBAL_VoiceSources()[0], 1u);
    EXPECT_EQ(ZBAL_VoiceSources()[127], 128u);
    ASSERT_NE(g_DecodeManager, nullptr);
    EXPECT_EQ(g_DecodeManager->state.load(), 2);
    EXPECT_EQ(g_DecodeManager->maxVoices, 128u);
    // The listener faces +z until the first tick copies it over the
    // context's own facing of -z.
    EXPECT_EQ(context->listenerAt[2], -1.0f);
    // The clock is a variable the test sets, so tick times are exact: 5000 at the first tick and
    // 9000 at the second.
    zbaltest::ClockNs() = 5000;
    ASSERT_EQ(ZBAL_Tick(), ZBAL_OK);
    EXPECT_EQ(context->listenerAt[2], 1.0f);
    EXPECT_EQ(ZBAL_FirstTickNs(), 5000);
    zbaltest::ClockNs() = 9000;
    ZBAL_Tick();
    EXPECT_EQ(ZBAL_FirstTickNs(), 5000) << "set once";
    EXPECT_EQ(ZBAL_CurrentTickNs(), 9000);
    EXPECT_TRUE(LogLines().empty());

    EXPECT_EQ(ZBAL_Quit(), ZBAL_OK);
    EXPECT_EQ(AudioContext::GetCurrent(), nullptr);
    EXPECT_EQ(g_DecodeManager, nullptr);
    EXPECT_EQ(ZBAL_GetListener(), nullptr);
    EXPECT_EQ(ZBAL_Tick(), ZBAL_UNINITIALISED);
    // A second start in the same process begins afresh.
    ASSERT_EQ(ZBAL_Init(), ZBAL_OK);
    // Source names are handed out from 1 again, so none were left taken by the first run.
    EXPECT_EQ(ZBAL_VoiceSources()[0], 1u);
}

TEST_F(ZbalTest, TheFileEntryPointsGoThroughTheFileServiceOnlyWhileTheLayerRuns)
{
    OpenCalls calls;
    // Serves both opens below. The counter goes up for every completion, including one that
    // carries a null file.
    const auto completion = [](void* file, void*, void* user) {
        static_cast<OpenCalls*>(user)->opened++;
        static_cast<OpenCalls*>(user)->file = file;
    };
    // Before the start the completion still runs, so a caller is not left waiting; it just gets no
    // file.
    ZBAL_FileOpen("/etc/hostname", nullptr, &calls, completion);
    EXPECT_EQ(calls.opened, 1);
    EXPECT_EQ(calls.file, nullptr) << "no service: the stream alone";
    EXPECT_EQ(ZBAL_FileClose(nullptr), -1);
    EXPECT_EQ(ZBAL_FileSeek(nullptr, 0, SEEK_SET), -1);
    EXPECT_EQ(ZBAL_FileTell(nullptr), -1);
    EXPECT_EQ(ZBAL_FileRead(nullptr, 1, 1, nullptr), 0u);

    ASSERT_EQ(ZBAL_Init(), ZBAL_OK);
    const std::string path = (std::filesystem::temp_directory_path() / "zbal-service-test.bin").string();
    std::ofstream(path) << "wxyz";
    // Cleared so that the file checked below can only come from the second open.
    calls = {};
    ZBAL_FileOpen(path.c_str(), nullptr, &calls, completion);
    ASSERT_NE(calls.file, nullptr);
    // From offset 2 of "wxyz" two bytes remain, so the read gives "yz".
    EXPECT_EQ(ZBAL_FileSeek(calls.file, 2, SEEK_SET), 0);
    EXPECT_EQ(ZBAL_FileTell(calls.file), 2);
    char text[3] = {};
    EXPECT_EQ(ZBAL_FileRead(text, 1, 2, calls.file), 2u);
    EXPECT_STREQ(text, "yz");
    EXPECT_EQ(ZBAL_FileClose(calls.file), 0);
    std::filesystem::remove(path);
}

} // namespace

namespace {

// The pool's lock comes after a queue's: a thread holding the pool never
// waits for a queue, or the two would deadlock against a queue handing
// itself back.
TEST(ZbalLockOrder, ALockTakenAfterOneOfALaterRankStopsTheProgram)
{
    ZBALMutex mixer(kLockMixer);
    ZBALMutex context(kLockContext);
    // Mixer before context is an allowed order. The context lock is then taken twice by the same
    // thread, so it must be re-entrant, and it needs two unlocks.
    mixer.Lock();
    context.Lock();
    context.Lock();
    context.Unlock();
    context.Unlock();
    mixer.Unlock();
    // The block runs in a child process, so the stop does not end the test run. The locks are
    // created inside it, and the child's error output must contain the given text.
    EXPECT_DEATH(
        {
            ZBALMutex pool(kLockPool);
            ZBALMutex queue(kLockQueue);
            pool.Lock();
            queue.Lock();
        },
        "out of order");
}

} // namespace
