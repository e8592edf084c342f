/*
 * Exercises three parts of the runner's window code: the shared memory block passed between
 * processes, the fitting of a requested size to the screen, and the message queue with its window
 * procedure. The block travels as a file descriptor named in an environment variable, so those
 * tests set or read the variable around the start and look at the same memory through a second
 * mapping. The message tests post or send a message, pump the queue, and then read the global
 * flags and the captured console text. Block, queue and flags are process-wide, which is why the
 * fixtures put them into a known state around each test.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "common/ConsoleCapture.h"
#include "graphics/Graphics_Window.h"
#include "run/Run_Main.h"

namespace {

// Holds the block's descriptor as hexadecimal text. HandOver writes it in the parent's place, and
// the export test reads back what the runner wrote.
constexpr const char* kVariable = "QUARNEL_RUNNER_BLOCK_HANDLE";

// Reads by byte offset and not by member name, so a member that moves within the block makes a
// test fail. memcpy keeps the read valid at any alignment.
int32_t IntAt(const void* block, int offset)
{
    int32_t value;
    memcpy(&value, static_cast<const uint8_t*>(block) + offset, 4);
    return value;
}

class RunnerBlock : public testing::Test {
protected:
    void SetUp() override { unsetenv(kVariable); }
    void TearDown() override
    {
        // Freed here because the block is a global that would otherwise reach the next test.
        SharedRunnerBlock_Free();
        unsetenv(kVariable);
    }
    // An inheritable block of the given size, as a parent runner leaves it.
    static int MakeParentBlock(size_t size)
    {
        // Flags of 0 leave close-on-exec off, which is what lets a child program inherit the
        // descriptor.
        int fd = memfd_create("parent", 0);
        EXPECT_EQ(ftruncate(fd, off_t(size)), 0);
        return fd;
    }
    static void HandOver(int fd)
    {
        char text[32];
        // Upper case and no prefix, so descriptor 10 is handed over as "A".
        snprintf(text, sizeof(text), "%X", fd);
        setenv(kVariable, text, 1);
    }
};

TEST_F(RunnerBlock, AFreshBlockIsSharedAndHoldsTheInitialValues)
{
    SharedRunnerBlock_Init();
    ASSERT_TRUE(SharedRunnerBlock_IsShared());
    struct Row {
        int offset;
        int32_t value;
    };
    // The offsets step from 92 to 132; the bytes between are not checked here.
    const Row rows[] = {{0, 640},  {4, 480},  {8, 640},  {12, 480}, {16, 0},  {20, 0},  {24, -1}, {28, -1}, {32, 0},
                        {36, 0},   {40, 0},   {44, 0},   {48, -1},  {52, -1}, {56, -1}, {60, -1}, {64, 1},  {68, 0},
                        {72, 0},   {76, 0},   {80, 0},   {84, 0},   {88, 0},  {92, 0},  {132, 0}};
    for (const Row& row : rows)
        EXPECT_EQ(IntAt(g_SharedRunnerBlock, row.offset), row.value) << row.offset;
}

TEST_F(RunnerBlock, ExportWritesTheHandleInUpperCaseHexadecimal)
{
    SharedRunnerBlock_Init();
    g_SharedRunnerBlock->clientWidth = 1234;
    SharedRunnerBlock_Export();
    const char* text = getenv(kVariable);
    ASSERT_NE(text, nullptr);
    unsigned long long handle = strtoull(text, nullptr, 16);
    char expected[32];
    // Parsing the text and printing it again gives the same string only for the plain form: "1f"
    // would come back as "1F", and "0x1F" or "01F" as "1F" too.
    snprintf(expected, sizeof(expected), "%llX", handle);
    EXPECT_EQ(std::string(text), expected);
    // The exported handle names the very block.
    void* view = mmap(nullptr, sizeof(SharedRunnerBlock), PROT_READ, MAP_SHARED, int(handle), 0);
    ASSERT_NE(view, MAP_FAILED);
    EXPECT_EQ(IntAt(view, 0), 1234);
    munmap(view, sizeof(SharedRunnerBlock));
    SharedRunnerBlock_ClearEnvironment();
    EXPECT_EQ(getenv(kVariable), nullptr);
}

TEST_F(RunnerBlock, AnInheritedBlockIsMappedAndTheVariableRemoved)
{
    int fd = MakeParentBlock(sizeof(SharedRunnerBlock));
    void* parent = mmap(nullptr, sizeof(SharedRunnerBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(parent, MAP_FAILED);
    int32_t width = 800;
    memcpy(parent, &width, 4);
    HandOver(fd);
    SharedRunnerBlock_Init();
    EXPECT_TRUE(SharedRunnerBlock_IsShared());
    EXPECT_EQ(g_SharedRunnerBlock->clientWidth, 800);
    EXPECT_EQ(getenv(kVariable), nullptr);
    // Both mappings are MAP_SHARED views of one file, so this write shows at once in the test's
    // own view, at offset 88.
    g_SharedRunnerBlock->presentedFrames = 1; // what the parent waits for
    EXPECT_EQ(IntAt(parent, 88), 1);
    munmap(parent, sizeof(SharedRunnerBlock));
}

TEST_F(RunnerBlock, AnInheritedBlockShorterThan136BytesIsNotMapped)
{
    int fd = MakeParentBlock(100);
    HandOver(fd);
    // The statement runs in a child process, so the mirror setting and the failed start leave this
    // process as it was. Error 22 is EINVAL. mmap itself accepts a length past the end of a file,
    // so the refusal has to come from a check of the size.
    EXPECT_EXIT(
        {
            Console_SetDebuggerMirror(true);
            SharedRunnerBlock_Init();
        },
        testing::ExitedWithCode(1), "Unable to map inherited SharedRunnerBlock \\(error 22\\)!");
    // The start ran in the child, so this process still owns its descriptor.
    close(fd);
}

TEST_F(RunnerBlock, AnInheritedHandleThatIsNoHandleEndsTheProcess)
{
    // The first text has no hexadecimal digit at all; the second parses, but to a descriptor
    // number that is not open. Both are reported as error 9, EBADF.
    for (const char* text : {"zz", "7FFFFF00"}) {
        setenv(kVariable, text, 1);
        EXPECT_EXIT(
            {
                Console_SetDebuggerMirror(true);
                SharedRunnerBlock_Init();
            },
            testing::ExitedWithCode(1), "Unable to map inherited SharedRunnerBlock \\(error 9\\)!")
            << text;
    }
}

TEST(WindowSize, RequestsLargerThanTheScreenAreFitted)
{
    struct Row {
        int32_t width, height;
        bool keepAspect;
        int32_t fittedWidth, fittedHeight;
    };
    const Row rows[] = {
        {640, 480, true, 640, 480},    // fits
        {2048, 768, true, 1024, 384},  // too wide: both shrink
        {2048, 768, false, 1024, 768}, // too wide: only the width is clipped
        {800, 1536, true, 400, 768},   // too tall: both shrink
        {800, 1536, false, 800, 768},
        {4096, 4096, true, 768, 768}, // both: width first, then height
    };
    for (const Row& row : rows) {
        int32_t w = row.width, h = row.height;
        // Width is fitted before height. With the aspect kept, 4096 x 4096 first becomes 1024 x
        // 1024, and the height limit of 768 then brings the width down to 768 as well.
        Window_FitToScreen(&w, &h, 1024, 768, row.keepAspect);
        EXPECT_EQ(w, row.fittedWidth) << row.width << "x" << row.height;
        EXPECT_EQ(h, row.fittedHeight) << row.width << "x" << row.height;
    }
}

class MessageQueue : public testing::Test {
protected:
    void SetUp() override
    {
        // A pump stops at a quit and leaves later messages queued, so one call may not empty the
        // queue. The flags are set after the loop because pumping a quit changes them.
        while (Window_PumpMessages() != 0) {
        }
        g_Running = true;
        g_QuitRequested = false;
    }
};

TEST_F(MessageQueue, ClosingTheWindowPrintsTheGameEndAndQuits)
{
    ConsoleCapture capture;
    EXPECT_EQ(Window_Proc(nullptr, WindowMessage::Close, 0, 0), 0);
    EXPECT_EQ(capture.Output(), "###game_end###254\n");
    EXPECT_TRUE(g_QuitPosted);
    // The close has only posted the quit; g_Running falls when the pump takes it out.
    EXPECT_EQ(Window_PumpMessages(), 1);
    EXPECT_FALSE(g_Running);
    EXPECT_TRUE(g_QuitRequested);
    EXPECT_FALSE(g_QuitPosted);
}

TEST_F(MessageQueue, AltF4ClosesTheWindow)
{
    ConsoleCapture capture;
    Window_Proc(nullptr, WindowMessage::SysKeyDown, 0x73, 0);
    // Nothing is printed yet: the key only queues a close, which the pump handles together with
    // the quit that follows from it.
    EXPECT_EQ(capture.Output(), "");
    EXPECT_EQ(Window_PumpMessages(), 1);
    EXPECT_EQ(capture.Output(), "###game_end###254\n");
    EXPECT_FALSE(g_Running);
}

TEST_F(MessageQueue, MessagesAfterTheQuitWaitForTheNextPump)
{
    ConsoleCapture capture;
    Window_PostQuit();
    Window_PostMessage(nullptr, WindowMessage::Close, 0, 0);
    EXPECT_EQ(Window_PumpMessages(), 1);
    EXPECT_EQ(capture.Output(), "");
    // The first quit cleared the flag, so it is raised again before the second pump.
    g_Running = true;
    EXPECT_EQ(Window_PumpMessages(), 1); // the close, then its own quit
    EXPECT_EQ(capture.Output(), "###game_end###254\n");
}

TEST_F(MessageQueue, AQuitPostedFromAnotherThreadReachesTheMainThreadPump)
{
    // Starts at a value that differs from the expected 0, so a worker that stored nothing would
    // show.
    int pumpedThere = -1;
    std::thread worker([&] {
        Window_PostQuit();
        pumpedThere = Window_PumpMessages();
    });
    worker.join();
    // The posting thread finds nothing in its own pump; the quit waits for the main thread.
    EXPECT_EQ(pumpedThere, 0);
    EXPECT_EQ(Window_PumpMessages(), 1);
}

TEST_F(MessageQueue, MenuCharNeverBeepsAndBackgroundIsNeverErased)
{
    // 0x10000 is a 1 in the high word, the Win32 answer that closes the menu without a beep.
    EXPECT_EQ(Window_Proc(nullptr, WindowMessage::MenuChar, 0, 0), 0x10000);
    EXPECT_EQ(Window_Proc(nullptr, WindowMessage::EraseBackground, 0, 0), 1);
}

TEST(ActivationLines, PrintOnlyWhileDebugActivationIsOn)
{
    ConsoleCapture capture;
    Window_Proc(nullptr, WindowMessage::SetFocus, 0, 0);
    EXPECT_EQ(capture.Debug(), "");
    g_DebugActivation = true;
    // The order matters, since each line depends on the focus the previous message left:
    // deactivation finds it true from here and clears it, and activation then finds it false.
    Window_Proc(nullptr, WindowMessage::SetFocus, 0, 0);
    Window_Proc(nullptr, WindowMessage::ActivateApp, 0, 0);
    Window_Proc(nullptr, WindowMessage::ActivateApp, 1, 0);
    Window_HandleEvent(WindowMessage::Activate, 0, 0);
    Window_HandleEvent(WindowMessage::Activate, 1, 0);
    Window_Proc(nullptr, WindowMessage::KillFocus, 0, 0);
    g_DebugActivation = false;
    EXPECT_EQ(capture.Debug(), "WM_SETFOCUS setting focus to true\n"
                               "WM_ACTIVATEAPP when we do already have focus, setting it to 0\n"
                               "WM_ACTIVATEAPP when we don't have focus, setting it to 1\n"
                               "WM_ACTIVATE called with wParam 0 raising pause event\n"
                               "WM_ACTIVATE called with wParam 1 being ignored\n"
                               "WM_KILLFOCUS setting focus to false\n");
    // KillFocus left the focus false; this gives it back for later tests, with the flag already
    // off so that no line is printed.
    Window_Proc(nullptr, WindowMessage::SetFocus, 0, 0);
}

} // namespace

namespace {

// F_GETFD fails on a number that is not open, so each success counts one open descriptor, among
// the numbers below 4096.
int OpenDescriptors()
{
    int count = 0;
    for (int fd = 0; fd < 4096; ++fd)
        if (fcntl(fd, F_GETFD) != -1) ++count;
    return count;
}

// Found by fuzzing the load, which starts the runtime once per input: each
// start made a new block and left the old one's descriptor open, until the
// process ran out of descriptors.
TEST_F(RunnerBlock, EachStartReplacesTheBlockOfThePreviousOne)
{
    SharedRunnerBlock_Init();
    // Counted after the first start, because a live block may hold a descriptor itself. Ten more
    // starts that each left one open would raise the count by 10.
    const int afterFirst = OpenDescriptors();
    for (int start = 0; start < 10; ++start) SharedRunnerBlock_Init();
    EXPECT_EQ(OpenDescriptors(), afterFirst);
    EXPECT_TRUE(SharedRunnerBlock_IsShared());
}

} // namespace
