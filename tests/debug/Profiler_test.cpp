/*
 * Drives the profiler through whole frames of nested sections and checks its two outputs: the
 * binary block for the debugger and the text dump. The profiler's state is global, so the fixtures
 * shut it down after each test. A frame runs from Profiler_StartFrame to Profiler_EndFrame, and
 * g_ProfilerActive is read after the start because that call decides whether the frame records.
 * TakeBlock copies the reply into a Block of 32-bit words, and taking it between frames also
 * resets the counters, so a second call sees only what came later.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "buffer/IBuffer.h"
#include "code/Code_Function.h"
#include "common/ConsoleCapture.h"
#include "debug/Profiler.h"
#include "platform/Timing.h"

namespace profiler_test {

// Waits by polling the clock instead of sleeping, so at least the given time is spent inside the
// open section.
void Spin(int64_t microseconds)
{
    const int64_t end = Timing_GetTime() + microseconds;
    while (Timing_GetTime() < end) {
    }
}

// The words of a debugger block.
struct Block {
    // Copies just the used bytes, so the block stays valid after the buffer it came from is gone.
    explicit Block(IBuffer& buffer) : bytes(buffer.m_pData, buffer.m_pData + buffer.m_UsedSize) {}
    uint32_t U32(size_t word) const
    {
        // The bytes carry no alignment promise for uint32_t, so the word is copied out and not
        // read through a cast pointer.
        uint32_t value;
        std::memcpy(&value, bytes.data() + 4 * word, 4);
        return value;
    }
    int32_t S32(size_t word) const { return int32_t(U32(word)); }
    size_t Words() const { return bytes.size() / 4; }
    std::vector<uint8_t> bytes;
};

Block TakeBlock()
{
    // The buffer has to grow: a block with six nodes takes 36 words, or 144 bytes, which is more
    // than the 64 it starts with.
    IBuffer reply(64, BUFFER_GROW, 1);
    Profiler_WriteToDebugger(&reply);
    return Block(reply);
}

// Starts the profiler with no dump path, which leaves capture off. A test that wants data calls
// Profiler_SetCapture(true) first.
class Profiling : public testing::Test {
protected:
    void SetUp() override { Profiler_Init(nullptr, 0); }
    void TearDown() override { Profiler_Shutdown(); }
    // One frame: the frame start, the body's sections, the frame end.
    void Frame(void (*body)())
    {
        Profiler_StartFrame();
        // The body runs only in a recording frame, so with capture off no section is pushed at
        // all.
        if (g_ProfilerActive) {
            Profiler_BeginStep();
            body();
            Profiler_EndStep();
        }
        Profiler_EndFrame();
    }
};

// Calls the same built-in under two parents, which must give two separate nodes in the tree.
void TwoScriptsCallOneBuiltin()
{
    for (int32_t script : {7, 9}) {
        Profiler_PushSection(PROFILER_CODE, script);
        Profiler_PushSection(PROFILER_BUILTIN, 3);
        Profiler_PopSection();
        Profiler_PopSection();
    }
}

TEST_F(Profiling, WithCaptureOffNothingIsRecordedAndTheBlockIsEmpty)
{
    Frame(&TwoScriptsCallOneBuiltin);
    EXPECT_FALSE(g_ProfilerActive);
    const Block block = TakeBlock();
    // An empty block is a single word, the frame count of 0, with no tree after it.
    ASSERT_EQ(block.Words(), 1u);
    EXPECT_EQ(block.S32(0), 0);
}

TEST_F(Profiling, TheBlockCarriesTheTreeInArrayOrderAndResetsIt)
{
    Profiler_SetCapture(true);
    Frame(&TwoScriptsCallOneBuiltin);
    Frame(&TwoScriptsCallOneBuiltin);
    const Block block = TakeBlock();
    EXPECT_EQ(block.S32(0), 2) << "frames";
    ASSERT_EQ(block.S32(4), 6) << "root, DoAStep, script 7, built-in 3 under it, script 9, built-in 3 under it";
    struct Node {
        uint32_t key, calls;
        int32_t firstChild, nextSibling;
    };
    // Links are indexes into the node array, with -1 for none. Script 7 has key 100007, which is
    // 100000 plus its id, while built-in 3 keeps plain 3. Each section ran once in each of two
    // frames, hence 2 calls, and the root counts none. Script 7 at index 2 has its built-in at 3
    // and script 9 at 4 as its sibling.
    const Node expected[6] = {{0, 0, 1, -1}, {600021, 2, 2, -1}, {100007, 2, 3, 4}, {3, 2, -1, -1}, {100009, 2, 5, -1}, {3, 2, -1, -1}};
    for (size_t n = 0; n < 6; ++n) {
        // The nodes start at word 5 and take five words each, so node 2 begins at word 15. The
        // word at offset 2 of a node is not compared.
        const size_t at = 5 + 5 * n;
        EXPECT_EQ(block.U32(at), expected[n].key) << n;
        EXPECT_EQ(block.U32(at + 1), expected[n].calls) << n;
        EXPECT_EQ(block.S32(at + 3), expected[n].firstChild) << n;
        EXPECT_EQ(block.S32(at + 4), expected[n].nextSibling) << n;
    }
    EXPECT_EQ(block.Words(), 5u + 5 * 6 + 1);
    EXPECT_EQ(block.U32(block.Words() - 1), 0u) << "no sample block";
    const Block after = TakeBlock();
    EXPECT_EQ(after.S32(0), 0) << "the counters were reset";
}

TEST_F(Profiling, ARequestInTheMiddleOfAFrameGetsNothingAndLeavesTheCounters)
{
    Profiler_SetCapture(true);
    Frame(&TwoScriptsCallOneBuiltin);
    Profiler_StartFrame();
    // Inside a frame the reply is the one-word empty block. The final count of 2 shows that this
    // request neither reset the counters nor spoiled the frame it interrupted.
    EXPECT_EQ(TakeBlock().Words(), 1u);
    Profiler_EndFrame();
    EXPECT_EQ(TakeBlock().S32(0), 2);
}

TEST_F(Profiling, SuspendingStopsRecordingAtOnceAndTheNextFrameDropsOpenSections)
{
    Profiler_SetCapture(true);
    Profiler_StartFrame();
    // This section is left open on purpose, to check that the next recording frame does not nest
    // its own sections under script 1.
    Profiler_PushSection(PROFILER_CODE, 1);
    Profiler_SetSuspended(true);
    EXPECT_FALSE(g_ProfilerActive);
    Profiler_EndFrame();
    Profiler_StartFrame();
    EXPECT_FALSE(g_ProfilerActive) << "still suspended";
    Profiler_SetSuspended(false);
    Frame(&TwoScriptsCallOneBuiltin);
    const Block block = TakeBlock();
    EXPECT_EQ(block.S32(0), 1) << "only the frame after the resume counts";
    // Script 1's node stays where it was made; the resumed frame's
    // sections start from the root again.
    EXPECT_EQ(block.S32(4), 7);
    // The seven nodes are the root, script 1 and the five of the resumed frame. Word 8 is the
    // root's first child and word 14 is the next sibling of node 1. Had the open section survived,
    // DoAStep would be a child of script 1 instead.
    EXPECT_EQ(block.S32(5 + 0 * 5 + 3), 1) << "the root's first child: script 1";
    EXPECT_EQ(block.S32(5 + 1 * 5 + 4), 2) << "DoAStep follows it as the root's child";
}

TEST_F(Profiling, SwitchingCaptureOnTakesEffectAtTheNextFrameAndOffAtOnce)
{
    Profiler_StartFrame();
    // Switching on halfway through a frame must wait, because that frame's start was not recorded.
    Profiler_SetCapture(true);
    EXPECT_FALSE(g_ProfilerActive);
    Profiler_EndFrame();
    Profiler_StartFrame();
    EXPECT_TRUE(g_ProfilerActive);
    Profiler_SetCapture(false);
    EXPECT_FALSE(g_ProfilerActive);
    Profiler_EndFrame();
    // The frame that lost its capture midway is not counted, although it began as a recording one.
    EXPECT_EQ(TakeBlock().S32(0), 0);
}

// Uses plain TEST so that no fixture calls Profiler_Init. It relies on the other tests having shut
// the profiler down.
TEST(ProfilerBeforeInit, CaptureCannotBeSwitchedOn)
{
    Profiler_SetCapture(true);
    Profiler_StartFrame();
    EXPECT_FALSE(g_ProfilerActive);
    Profiler_EndFrame();
}

TEST_F(Profiling, APopWithNoOpenSectionDoesNothing)
{
    Profiler_SetCapture(true);
    Profiler_StartFrame();
    // One pop comes before any push and another after the section is already closed. Neither may
    // move the current position above the root.
    Profiler_PopSection();
    Profiler_PushSection(PROFILER_MARKER, PROFILE_HANDLE_STEP);
    Profiler_PopSection();
    Profiler_PopSection();
    Profiler_EndFrame();
    const Block block = TakeBlock();
    // The root and the marker are the only nodes. Node 1 starts at word 10 with its key, and word
    // 11 is its call count, still 1 after the surplus pops.
    ASSERT_EQ(block.S32(4), 2);
    EXPECT_EQ(block.U32(10), 600004u);
    EXPECT_EQ(block.U32(11), 1u);
}

// Each test here calls Profiler_Init itself, since the dump path differs. Giving a path also
// starts recording, so Profiler_SetCapture is not needed.
class ProfileDump : public testing::Test {
protected:
    void TearDown() override
    {
        Profiler_Shutdown();
        std::filesystem::remove_all(folder);
    }
    std::string Dump()
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The process id keeps test processes running at the same time out of each other's folder.
    // This member must stay above path, which is initialized from it.
    std::string folder = std::filesystem::temp_directory_path() / ("profiler-dump-" + std::to_string(getpid()));
    std::string path = folder + "/prof.txt";
};

// A total's label as the dump pads it.
std::string Label(const char* name)
{
    char text[64];
    // Thirty columns and a space make 31 characters, the offset at which the dump test reads a
    // total's value.
    std::snprintf(text, sizeof text, "%-30s ", name);
    return text;
}

std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The dump needs only a table entry with a name. The function itself is not called.
void NoBuiltinWork(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

// Spends 3 ms in built-in 0 under each of two scripts, 6 ms a step in all, then opens sections
// whose ids or kind have no name to print.
void SlowBuiltinFromTwoScriptsAndUnknownIds()
{
    for (int32_t script : {100, 101}) {
        Profiler_PushSection(PROFILER_CODE, script);
        Profiler_PushSection(PROFILER_BUILTIN, 0);
        Spin(3000);
        Profiler_PopSection();
        Profiler_PopSection();
    }
    for (int32_t kind : {PROFILER_BUILTIN, 5}) {
        Profiler_PushSection(kind, 0x0FFFFFF);
        Profiler_PopSection();
    }
    Profiler_PushSection(PROFILER_MARKER, 27);
    Profiler_PopSection();
}

TEST_F(ProfileDump, OneLinePerSectionLargestFirstWithItsName)
{
    // The folder has to exist beforehand, since opening the dump file does not create it.
    std::filesystem::create_directories(folder);
    // Built-in 0 must have a name for the dump to print, so one is added if the table is still
    // empty.
    if (g_BuiltinFunctionCount == 0) Function_Add("profiled_builtin", &NoBuiltinWork, 0, false);
    const char* builtin = g_BuiltinFunctions[0].name;
    Profiler_Init(path.c_str(), 0);
    for (int frame = 0; frame < 2; ++frame) {
        Profiler_StartFrame();
        Profiler_BeginStep();
        SlowBuiltinFromTwoScriptsAndUnknownIds();
        Profiler_EndStep();
        Profiler_EndFrame();
    }
    Profiler_DumpAtExit();
    const std::vector<std::string> lines = LinesOf(Dump());
    ASSERT_GE(lines.size(), 8u) << Dump();
    EXPECT_EQ(lines[0], " (Win32)");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], Label("Frame Count:") + "2");
    const char* const totals[3] = {"Frame total ms:", "Average frame time(ms):", "Average step time(ms):"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lines[3 + i].rfind(Label(totals[i]), 0), 0u) << lines[3 + i];
    EXPECT_GE(std::stod(lines[5].substr(31)), 6.0) << "each step spins 6 ms";
    EXPECT_EQ(lines[6], "");
    char header[128];
    std::snprintf(header, sizeof header, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    EXPECT_EQ(lines[7], header);
    std::vector<std::string> names;
    std::vector<double> calls;
    for (size_t i = 8; i < lines.size(); ++i) {
        // The name ends at the first space of the padded column, and the text after the last space
        // is the calls per frame.
        names.push_back(lines[i].substr(0, lines[i].find(' ')));
        calls.push_back(std::stod(lines[i].substr(lines[i].rfind(' ') + 1)));
    }
    // DoAStep holds everything; the built-in's two nodes (one under each
    // script) are one line with both calls of a frame; the scripts with no
    // code entry, the unknown built-in, kind and marker are "<?>" each.
    const std::vector<std::string> expected = {"[DoAStep]", builtin, "<?>", "<?>", "<?>", "<?>", "<?>"};
    // The order follows time: DoAStep spans the whole step, the built-in's two nodes add up to
    // about 6 ms, each script holds about 3 ms, and the three unknown sections take almost none.
    EXPECT_EQ(names, expected) << Dump();
    ASSERT_EQ(calls.size(), expected.size());
    EXPECT_EQ(calls[0], 1.0);
    // Four calls over two frames give 2 per frame.
    EXPECT_EQ(calls[1], 2.0);
}

TEST_F(ProfileDump, AFileThatCannotBeOpenedIsReportedAndChangesNothing)
{
    // The parent folder is never created, so opening the file must fail.
    const std::string missing = folder + "/missing/prof.txt";
    Profiler_Init(missing.c_str(), 0);
    Profiler_StartFrame();
    Profiler_EndFrame();
    const ConsoleCapture console;
    Profiler_WriteDump();
    EXPECT_EQ(console.Debug(), "Dumping profile data to " + missing + "\n...FAILED to open file\n");
    EXPECT_FALSE(std::filesystem::exists(missing));
    // Recording was on from the path alone, so the one frame is still there to be read after the
    // failed dump.
    EXPECT_EQ(TakeBlock().S32(0), 1) << "the counters stay";
}

} // namespace profiler_test
