/*
 * Checks where console text ends up and in what form. Lines go through the global consoles, or the
 * debug helper, while a ConsoleCapture collects what reaches the output and debug sides; one test
 * also reads the log file and another the standard output. Log files and switches are global
 * state, so they are put back afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/ConsoleCapture.h"
#include "platform/Console.h"

namespace {

// A file that cannot be opened reads as empty, so a comparison fails instead of throwing.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ConsoleTest : public testing::Test {
protected:
    void TearDown() override
    {
        Console_SetLogFile(ConsoleLog::Output, nullptr);
        Console_SetLogFile(ConsoleLog::Debug, nullptr);
        Console_EnableLoaderOutput(false);
    }
};

TEST_F(ConsoleTest, EachConsoleReachesItsOwnLog)
{
    ConsoleCapture capture;
    g_OutputConsole.Output("score %d\n", 10);
    g_DebugConsole.Output("%s\n", "dbg");
    EXPECT_EQ(capture.Output(), "score 10\n");
    EXPECT_EQ(capture.Debug(), "dbg\n");
}

TEST_F(ConsoleTest, NullFormatWritesALineBreak)
{
    ConsoleCapture capture;
    g_OutputConsole.Output(nullptr);
    EXPECT_EQ(capture.Output(), "\n");
}

TEST_F(ConsoleTest, LoaderConsoleIsSilentWithoutDebugOutput)
{
    ConsoleCapture capture;
    g_LoaderConsole.Output("Create Window\n");
    EXPECT_EQ(capture.Debug(), "");
    EXPECT_EQ(capture.Output(), "");
}

TEST_F(ConsoleTest, DebugOutputSendsLoaderLinesToTheDebugFile)
{
    const std::string path = testing::TempDir() + "quarnel_debugoutput.txt";
    // A file left by an earlier run would spoil the exact comparison.
    std::remove(path.c_str());
    Console_SetLogFile(ConsoleLog::Debug, path.c_str());
    Console_EnableLoaderOutput(true);
    ConsoleCapture capture;
    g_LoaderConsole.Output("Create Error Form\n");
    g_LoaderConsole.Output("Get Resolution\n");
    g_OutputConsole.Output("not for the debug file\n");
    EXPECT_EQ(capture.Debug(), "Create Error Form\nGet Resolution\n");
    // The log is still set here, so each line must have reached the file by the time Output
    // returns.
    EXPECT_EQ(ReadFile(path), "Create Error Form\nGet Resolution\n");
    std::remove(path.c_str());
}

TEST_F(ConsoleTest, UnopenableLogFileStillReachesTheOtherOutputs)
{
    Console_SetLogFile(ConsoleLog::Output, "/nonexistent-dir/x/log.txt");
    ConsoleCapture capture;
    g_OutputConsole.Output("kept\n");
    EXPECT_EQ(capture.Output(), "kept\n");
}

TEST_F(ConsoleTest, LongLinesAreTruncatedToTheBuffer)
{
    ConsoleCapture capture;
    const std::string longText(5000, 'x');
    g_OutputConsole.Output("%s", longText.c_str());
    // One less than 4096, the last byte being kept for the terminator.
    EXPECT_EQ(capture.Output().size(), 4095u);
}

TEST_F(ConsoleTest, DebugOutputHelperTruncatesAt1024)
{
    ConsoleCapture capture;
    const std::string longText(2000, 'y');
    Console_DebugOutput("%s", longText.c_str());
    EXPECT_EQ(capture.Debug().size(), 1023u);
}

TEST(ConsoleStdout, PairedLineEndsBecomeOneNewline)
{
    testing::internal::CaptureStdout();
    Console_SetStdoutEnabled(true);
    // The pairs \r\n and \n\r each become one newline, while the lone \r before d passes
    // unchanged.
    g_OutputConsole.Output("a\r\nb\n\rc\rd\n");
    Console_SetStdoutEnabled(false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "a\nb\nc\rd\n");
}

} // namespace
