/*
 * Feeds whole command lines to Run_ParseCommandLine and checks what each one leaves behind: the
 * argument list, g_Options, a few separate globals, the game file path and the console text. That
 * state outlives a parse, so the tests that parse several lines in a row also show what a new line
 * resets and what it carries over. Tests of messages create a ConsoleCapture before they parse and
 * read it afterwards. The fixture is StartupOptions, but the alias CommandLine is the suite name
 * that the tests run under.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/ConsoleCapture.h"
#include "runner/OptionsFixture.h"
#include "runner/Quarnel.h"

namespace quarnel {

std::vector<std::string> Arguments()
{
    // Each argument is copied into its own string, so a list taken here still holds after another
    // line is parsed. The loop stays below Param_GetCount because an index outside the list yields
    // a null pointer, from which no std::string may be built.
    std::vector<std::string> list;
    for (int32_t i = 0; i < Param_GetCount(); ++i) list.emplace_back(Param_GetString(i));
    return list;
}

using CommandLine = StartupOptions;
using Strings = std::vector<std::string>;

TEST_F(CommandLine, PrintsTheBannerOnTheReleaseConsole)
{
    ConsoleCapture capture;
    Run_ParseCommandLine(nullptr);
    // The whole output is compared, so a null command line may print the banner and nothing else.
    EXPECT_EQ(capture.Output(), "\n***************************************\n *     Quarnel v2026.0.0.23    *\n***************************************\n");
    EXPECT_EQ(Param_GetCount(), 0);
}

TEST_F(CommandLine, SplitsAtBlanksAndControlBytesAndKeepsQuotedTextWhole)
{
    // Quotes group text but do not delimit tokens: in -game="a b"c the quoted part joins what
    // stands on both sides, giving the single token -game=a bc. An empty pair of quotes still
    // makes a token, while a run of blanks makes none.
    const struct {
        const char* line;
        Strings tokens;
    } rows[] = {
        {"", {}},
        {"   \t ", {}},
        {"/opt/game/wendrake", {"/opt/game/wendrake"}},
        {"  wendrake\t-game\r\n\"/home/a b/My Games/data.win\"  ", {"wendrake", "-game", "/home/a b/My Games/data.win"}},
        {"-game=\"a b\"c", {"-game=a bc"}},
        {"\"\" x", {"", "x"}},
        {"\"open quote runs to the end", {"open quote runs to the end"}},
    };
    for (const auto& row : rows) {
        Run_ParseCommandLine(row.line);
        EXPECT_EQ(Arguments(), row.tokens) << row.line;
    }
}

TEST_F(CommandLine, QuotedGamePathWithBlanksArrivesWithoutItsQuotes)
{
    Run_ParseCommandLine("wendrake -game \"/home/user/My Games/data.win\"");
    ASSERT_NE(Runner_GetGameFilePath(), nullptr);
    EXPECT_STREQ(Runner_GetGameFilePath(), "/home/user/My Games/data.win");
    // A repeated -game overrides the earlier one, so the path is that of the last.
    Run_ParseCommandLine("wendrake -game first.win -game second.win");
    EXPECT_STREQ(Runner_GetGameFilePath(), "second.win");
}

TEST_F(CommandLine, ArgumentListOfAHundredTokensDropsTheRestWithALine)
{
    std::string line;
    // The line holds 105 tokens: t0 to t102, then -sleepmargin and its value 4. The list keeps t0
    // to t99, so both the option and its value lie beyond it.
    for (int i = 0; i < 103; ++i) line += "t" + std::to_string(i) + " ";
    line += "-sleepmargin 4";
    ConsoleCapture capture;
    Run_ParseCommandLine(line.c_str());
    ASSERT_EQ(Param_GetCount(), kMaxArguments);
    EXPECT_STREQ(Param_GetString(99), "t99");
    EXPECT_EQ(Param_GetString(100), nullptr);
    EXPECT_EQ(Param_GetString(-1), nullptr);
    // Said once, and the options beyond the list still take effect.
    const std::string said = "Command line: more than 100 arguments, the rest are not kept in the argument list\n";
    // The banner ends in "***" and a line break, so this suffix means that the notice follows it
    // directly and is the last thing printed. Five dropped tokens therefore give one notice.
    EXPECT_THAT(capture.Output(), testing::EndsWith("***\n" + said));
    EXPECT_EQ(g_SleepMargin, 4);
}

TEST_F(CommandLine, TokenLongerThanTheBufferIsCutWithALine)
{
    // One overlong token is bare and the other is quoted and serves as the value of -game, so both
    // ways of reading a token meet the limit. The rest of a cut token has to be skipped, or it
    // would show up as a sixth argument before "tail".
    const std::string longToken(kTokenBufferSize + 50, 'x');
    const std::string line = "wendrake " + longToken + " -game \"" + std::string(kTokenBufferSize, 'g') + "\" tail";
    ConsoleCapture capture;
    Run_ParseCommandLine(line.c_str());
    const Strings tokens = Arguments();
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[1], std::string(kMaxTokenLength, 'x'));
    EXPECT_EQ(tokens[4], "tail") << "the cut token's rest was read as a token";
    EXPECT_EQ(std::string(Runner_GetGameFilePath()), std::string(kMaxTokenLength, 'g'));
    const std::string said = "Command line: an argument longer than 4095 bytes was cut to that length\n";
    const std::string output = capture.Output();
    size_t lines = 0;
    for (size_t at = output.find(said); at != std::string::npos; at = output.find(said, at + 1)) ++lines;
    EXPECT_EQ(lines, 2u) << "one line per cut token";
}

TEST_F(CommandLine, FlagsTakeEffect)
{
    Run_ParseCommandLine("w -trace -vmtrace -ext -noerrors -oldexec -noaudio -inawindow -minidump -steam -networkdebug -multivb -novb "
                         "-manualvsync -nodirectinput -wallpaper -jsonErrors -normalprocesspriority -software -intel -vanillaGFX "
                         "-compresstextures -runTest");
    const OptionSettings& o = g_Options;
    EXPECT_TRUE(o.trace && o.vmTrace && o.extensionCallsOff && o.noAudio && o.inAWindow && o.minidump && o.steam);
    EXPECT_TRUE(o.networkDebug && o.multiVB && o.noVB && o.manualVSync && o.noDirectInput && o.wallpaper);
    EXPECT_FALSE(o.fullMinidump);
    // Two options work by clearing a setting: -oldexec turns newExecPath off and
    // -normalprocesspriority turns priorityBoost off.
    EXPECT_FALSE(o.newExecPath);
    EXPECT_FALSE(o.priorityBoost);
    EXPECT_TRUE(g_NoErrors);
    EXPECT_TRUE(g_JsonErrors);
    EXPECT_FALSE(g_Headless);
}

TEST_F(CommandLine, OptionsAreWholeAndCaseSensitive)
{
    Run_ParseCommandLine("w -Trace -traceX --trace -NOAUDIO");
    EXPECT_FALSE(g_Options.trace);
    EXPECT_FALSE(g_Options.noAudio);
    // Words that match no option are still arguments: "w" and the four misspelt ones make five.
    EXPECT_EQ(Param_GetCount(), 5);
}

TEST_F(CommandLine, OptionsWithFileArguments)
{
    // -profiledump is the one option here that takes two values, a file name and then a number.
    Run_ParseCommandLine("w -minidumpdir /tmp/dumps -exit next.win -dir d -zbdebugpath z.zbdebug -record rec.bin -playback play.bin "
                         "-profiledump prof.txt 25");
    const OptionSettings& o = g_Options;
    EXPECT_STREQ(o.minidumpDir, "/tmp/dumps");
    EXPECT_STREQ(o.exitFile, "next.win");
    EXPECT_STREQ(o.dir, "d");
    EXPECT_STREQ(o.zbdebugPath, "z.zbdebug");
    EXPECT_TRUE(o.record);
    EXPECT_STREQ(o.recordFile, "rec.bin");
    EXPECT_TRUE(o.playback);
    EXPECT_STREQ(o.playbackFile, "play.bin");
    EXPECT_STREQ(o.profileDumpFile, "prof.txt");
    EXPECT_EQ(o.profileDumpSetting, 25);
    EXPECT_EQ(Runner_GetGameFilePath(), nullptr) << "the arguments are no options";
}

// The empty argument is parsed, and the option is named as one without its
// value, which the start refuses.
TEST_F(CommandLine, OptionAtTheEndTakesAnEmptyArgumentAndIsNamed)
{
    Run_ParseCommandLine("w -exit");
    ASSERT_NE(g_Options.exitFile, nullptr);
    // A missing value reads as an empty string, not as null, so this alone cannot tell `-exit`
    // from `-exit ""`. Run_GetOptionWithoutValue makes that difference.
    EXPECT_STREQ(g_Options.exitFile, "");
    EXPECT_STREQ(Run_GetOptionWithoutValue(), "-exit");
    Run_ParseCommandLine("w -sleepmargin");
    EXPECT_EQ(g_SleepMargin, 0);
    EXPECT_TRUE(g_Options.sleepMarginGiven);
    EXPECT_STREQ(Run_GetOptionWithoutValue(), "-sleepmargin");
    // The file name but not the number: the number is the missing value.
    Run_ParseCommandLine("w -profiledump prof.txt");
    EXPECT_STREQ(Run_GetOptionWithoutValue(), "-profiledump");
    // Every value given, an empty one too: nothing is named, and the next
    // line starts afresh.
    Run_ParseCommandLine("w -exit \"\" -sleepmargin 2");
    EXPECT_EQ(Run_GetOptionWithoutValue(), nullptr);
}

TEST_F(CommandLine, DebugOnlyWhileNoGameFileIsSet)
{
    Run_ParseCommandLine("w -debug");
    EXPECT_TRUE(g_Options.debug);
    EXPECT_EQ(g_Options.debugOverlayFlags, 0x40000002u);

    Runner_SetGameFilePath("/opt/wendrake/data.win"); // found beside the executable
    Run_ParseCommandLine("w -debug");
    EXPECT_FALSE(g_Options.debug);
    EXPECT_EQ(g_Options.debugOverlayFlags, 0u);

    Runner_SetGameFilePath(nullptr);
    // The order within a line counts: -game has set the path by the time -debug is reached, so
    // -debug is ignored.
    Run_ParseCommandLine("w -game g.win -debug");
    EXPECT_FALSE(g_Options.debug);
}

TEST_F(CommandLine, AudioDebugAddsItsOverlayFlags)
{
    Run_ParseCommandLine("w -debug -audiodebug");
    EXPECT_EQ(g_Options.debugOverlayFlags, 0x40000002u | 0x40000010u);
    Run_ParseCommandLine("w -audiodebug");
    // The flags are built anew for each line. Without that, the bits that -debug set on the line
    // before would still be here.
    EXPECT_EQ(g_Options.debugOverlayFlags, 0x40000010u);
}

TEST_F(CommandLine, HeadlessAndFullMinidumpSwitchDumpsOn)
{
    Run_ParseCommandLine("w -headless");
    EXPECT_TRUE(g_Headless);
    EXPECT_TRUE(g_Options.minidump);
    EXPECT_FALSE(g_Options.fullMinidump);
    Run_ParseCommandLine("w -fullminidump");
    EXPECT_TRUE(g_Options.fullMinidump);
}

TEST_F(CommandLine, MonitorChoices)
{
    const struct {
        const char* line;
        MonitorChoice choice;
        int32_t number;
    } rows[] = {
        {"w -monitor span", MonitorChoice::Span, 0},
        {"w -monitor main", MonitorChoice::Main, 0},
        {"w -monitor 2", MonitorChoice::Number, 2},
        {"w -monitor left", MonitorChoice::Number, 0},
        {"w -monitor Main", MonitorChoice::Number, 0},
    };
    for (const auto& row : rows) {
        // A number that no row expects, so a 0 for "left" or "Main" must have been written by this
        // parse and cannot be left over from an earlier row.
        g_Options.monitorNumber = -9;
        Run_ParseCommandLine(row.line);
        EXPECT_EQ(g_Options.monitor, row.choice) << row.line;
        if (row.choice == MonitorChoice::Number) {
            EXPECT_EQ(g_Options.monitorNumber, row.number) << row.line;
        }
    }
}

TEST_F(CommandLine, SleepMarginReadsADecimalInteger)
{
    // Reading stops at the first character that is no digit, so "12ms" gives 12 and "ms" gives 0.
    // A value too large for 32 bits is held at the maximum, 2147483647.
    const struct {
        const char* argument;
        int32_t margin;
    } rows[] = {{"3", 3}, {"-2", -2}, {"+7", 7}, {"12ms", 12}, {"ms", 0}, {"99999999999", 2147483647}};
    for (const auto& row : rows) {
        Run_ParseCommandLine((std::string("w -sleepmargin ") + row.argument).c_str());
        EXPECT_EQ(g_SleepMargin, row.margin) << row.argument;
    }
}

TEST_F(CommandLine, PerRunFlagsAreClearedAndTheOthersKept)
{
    Run_ParseCommandLine("w -debug -ext -record r -playback p -noaudio -inawindow -oldexec -trace -steam");
    Run_ParseCommandLine("w");
    const OptionSettings& o = g_Options;
    EXPECT_FALSE(o.debug || o.extensionCallsOff || o.record || o.playback || o.noAudio || o.inAWindow);
    EXPECT_EQ(o.debugOverlayFlags, 0u);
    // This flag is reset to true, not false: the -oldexec of the first line does not carry over.
    EXPECT_TRUE(o.newExecPath);
    EXPECT_TRUE(o.trace);
    EXPECT_TRUE(o.steam);
    EXPECT_STREQ(o.recordFile, "r") << "the file names stay; the flags say whether they are used";
}

TEST_F(CommandLine, OutputAndDebugOutputAppendConsoleLinesToTheirFiles)
{
    const std::string outputPath = testing::TempDir() + "quarnel_output.txt";
    const std::string debugPath = testing::TempDir() + "quarnel_debug.txt";
    // The logs are appended to, so files left by an earlier run would add their lines to the text
    // compared below.
    std::remove(outputPath.c_str());
    std::remove(debugPath.c_str());
    Run_ParseCommandLine(("w -output \"" + outputPath + "\" -debugoutput \"" + debugPath + "\"").c_str());
    g_OutputConsole.Output("release line\n");
    g_DebugConsole.Output("debug line\n");
    g_LoaderConsole.Output("loader line\n");
    // Detaching both logs before the files are read and removed keeps later console lines out of
    // them.
    Console_SetLogFile(ConsoleLog::Output, nullptr);
    Console_SetLogFile(ConsoleLog::Debug, nullptr);
    auto read = [](const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    EXPECT_EQ(read(outputPath), "release line\n");
    // The loader console shares the debug log, and the lines stand in the order in which they were
    // written.
    EXPECT_EQ(read(debugPath), "debug line\nloader line\n");
    std::remove(outputPath.c_str());
    std::remove(debugPath.c_str());
}

} // namespace quarnel
