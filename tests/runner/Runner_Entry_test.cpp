/*
 * Checks how the game programs start, load, relaunch and end. The Programs tests write small data
 * files into a temporary folder, run the built executables as child processes and judge them by
 * exit code, output and log files. The RestartLoop tests call Runner_Main in this process instead,
 * with a frame body that counts frames and posts the quit. That loop works on globals, so the
 * fixture sets them before each test and puts them back after it. The last test covers the step
 * that turns "@" in file names into folders.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "code/Code_Error.h"
#include "game/Wendrake_Module.h"
#include "common/ConsoleCapture.h"
#include "option/Option_Main.h"
#include "run/Run_Globals.h"
#include "run/Run_Main.h"
#include "runner/GameFixture.h"
#include "runner/OptionsFixture.h"
#include "runner/Quarnel.h"
#include "runner/Runner_Entry.h"

namespace runner_entry {

using datafile::DataFile;

// The names form one string with no line break inside, so a group that is missing, renamed or
// moved fails the tests that expect this line.
const std::string kGroupLines = "Game..Math..Graphic..File..Resource..Interaction..3D..Particle..Misc..Time..DS..Sound..Physics..Gamepad.."
                                "Buffers..Networking..Shaders..Zebbo..Multiplayer..Fini";
const std::string kBanner[] = {"***************************************", " *     Quarnel v2026.0.0.23    *",
                               "***************************************"};

// Runs the built programs on data files made for the test. GoogleTest constructs the fixture anew
// for each test, so no log or game file of one test is seen by the next.
class Programs : public testing::Test {
protected:
    // Returns the full path of the written file, which the tests pass to -game and also look for
    // in the log lines. Without a general chunk argument the defaults are used; a relaunch test
    // passes its own to tell two games apart.
    std::string WriteGame(const std::string& name, const datafile::GeneralChunk& general = {})
    {
        DataFile file;
        AddMinimalGame(file, general);
        file.WriteTo(folder.File(name));
        return folder.File(name);
    }
    TempFolder folder;
};

// The start-up writes to two logs: -debugoutput receives the detailed loading lines and -output
// the release lines. Both names are relative and are read back from the temporary folder.
TEST_F(Programs, StartUpAndReleaseConsoleLinesComeInOrder)
{
    const std::string game = WriteGame("game.win");
    const ProgramRun run = RunWendrake(folder, {"-game", game, "-headless", "-debugoutput", "start.log", "-output", "release.log"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(WithoutSavePrefixLine(folder.Read("start.log")),
                             {"RunnerLoadGame: " + game, "RunnerLoadGame() - " + game, "ZBK Game launching. Game file: " + game,
                              "Checking if INIFile exists at " + folder.File("options.ini"), "Loaded File " + game + "(" +
                                  std::to_string(std::filesystem::file_size(game)) + ")",
                              "Get Header Information", "InitQNLFunctions", kGroupLines, "LoadGameData()", "Process Chunk: GEN8   176  (0.00MB)", "Process Chunk: OPTN   64  (0.00MB)"}));
    // The banner comes before the options are read, so only standard output has it.
    EXPECT_TRUE(LinesInOrder(run.output, {kBanner[0], kBanner[1], kBanner[2]}));
    const std::string release = folder.Read("release.log");
    const size_t reading = release.find("Reading File " + game + " took ");
    const size_t lookup = release.find("ZBC lookup took ");
    const size_t mainLoop = release.find("Entering main loop.\n");
    // The three positions must be known to exist before they are compared: find gives npos, the
    // largest size_t, for a missing text, and "reading < lookup" would then pass with no lookup
    // line at all.
    ASSERT_NE(reading, std::string::npos) << release;
    ASSERT_NE(lookup, std::string::npos) << release;
    ASSERT_NE(mainLoop, std::string::npos) << release;
    EXPECT_LT(reading, lookup);
    EXPECT_LT(lookup, mainLoop);
    // The game's compiled module is bound: every code entry of its table, and the built-in and variable names it uses.
    const std::string entries = std::to_string(Wendrake_GetModule().functionCount);
    // The count of code entries must match the module's table exactly, while the other two counts
    // only have to be above zero: [1-9][0-9]* accepts 1 or 250 but not 0.
    EXPECT_TRUE(std::regex_search(release, std::regex(" ms with " + entries + " userfuncs [1-9][0-9]* patched funcs [1-9][0-9]* vars\n"))) << release;
    // The detailed loading log is the start-up console's: not in the release log.
    EXPECT_EQ(release.find("LoadGameData()"), std::string::npos);
}

// The same load as above without -debugoutput. The main loop line is checked too, so that silence
// from a program that stopped early does not pass.
TEST_F(Programs, WithoutDebugOutputTheLoadingLogIsSilent)
{
    const std::string game = WriteGame("game.win");
    const ProgramRun run = RunWendrake(folder, {"-game", game, "-headless"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.find("LoadGameData()"), std::string::npos);
    EXPECT_NE(run.output.find("Entering main loop."), std::string::npos);
}

TEST_F(Programs, NoGameFileIsReportedAndEndsWithExitCodeOne)
{
    // A copy of the program, away from the game's data file beside the built one.
    std::filesystem::copy_file(WENDRAKE_EXECUTABLE, folder.File("wendrake"));
    const ProgramRun none = RunProgram(folder.File("wendrake"), folder.Path(), {"-headless"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.output.find("Unable to find game!!: "), std::string::npos);

    // A path that was given but names no file prints two messages: the failed load of that path,
    // then the general one that no game was found.
    const ProgramRun missing = RunWendrake(folder, {"-game", folder.File("missing.win"), "-headless"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("FAILED to load File "), std::string::npos);
    EXPECT_NE(missing.output.find("Unable to find game!!: "), std::string::npos);
}

// A start that cannot name a data file says why on standard error, before
// it allocates anything for the game, and ends with exit code 1.
TEST_F(Programs, AFolderOrAMissingOptionValueIsRefusedPlainlyAtTheStart)
{
    const std::string game = WriteGame("game.win");
    // Builds the expected message from the full path, so the row for "." checks that the message
    // shows the temporary folder's path followed by "/." and not the bare argument.
    const auto folderText = [](const std::string& path) { return "The game path " + path + " is a folder, not a data file\n"; };
    struct Row {
        std::vector<std::string> arguments;
        std::string error;
    };
    // The option that lacks its value stands last in its row. The rows with -exit and -profiledump
    // name a good game first, so only the faulty option can be the cause of the refusal.
    const Row rows[] = {
        {{"-game", folder.Path()}, folderText(folder.Path())},
        // The path given relative to the working folder, as the full path it becomes.
        {{"-game", "."}, folderText(folder.File("."))},
        {{"-game", game, "-exit"}, "The option -exit needs a value, and none follows it on the command line\n"},
        {{"-game"}, "The option -game needs a value, and none follows it on the command line\n"},
        {{"-game", game, "-profiledump", "prof.txt"}, "The option -profiledump needs a value, and none follows it on the command line\n"},
    };
    for (const Row& row : rows) {
        // The program runs under the timeout command with a limit of 10 seconds. A start that is
        // not refused and keeps running is stopped then, and timeout's own exit code of 124 fails
        // the check for 1 instead of hanging the test.
        std::vector<std::string> arguments = {"10", QUARNEL_EXECUTABLE};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        // The last argument sends standard error to its own file, so the refusal is looked for
        // there and not in the standard output kept in run.output.
        const ProgramRun run = RunProgram("timeout", folder.Path(), arguments, folder.File("errors.txt"));
        const std::string errors = folder.Read("errors.txt");
        SCOPED_TRACE(row.arguments.back());
        EXPECT_EQ(run.exitCode, 1) << run.output << errors;
        EXPECT_NE(errors.find(row.error), std::string::npos) << errors;
        EXPECT_EQ(errors.find("allocate"), std::string::npos) << errors;
        EXPECT_EQ(run.output.find("Entering main loop."), std::string::npos) << run.output;
    }
}

TEST_F(Programs, EveryFailedLoadEndsWithExitCodeOne)
{
    DataFile unknown;
    AddMinimalGame(unknown);
    // The message shows the tag as text and as a number. The four letters are read as a
    // little-endian word: 'A' 0x41 is the lowest byte and 'D' 0x44 the highest, which gives
    // 0x44434241, or 1145258561.
    unknown.Add("ABCD").U32(1);
    unknown.WriteTo(folder.File("unknown.win"));

    DataFile sized;
    AddMinimalGame(sized);
    std::vector<uint8_t> bytes = sized.Build();
    bytes.push_back(0); // one byte more than the length field says
    std::ofstream(folder.File("sized.win"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    struct Row {
        const char* file;
        std::string message;
    };
    // The length field leaves out the 8 bytes of the file's own header. With one byte appended,
    // the field is the new size less 1 and less 8, hence the 9: a file of 309 bytes would report
    // szFORM 300.
    const Row rows[] = {
        {"unknown.win", "unknown Chunk ABCD:1145258561\n"},
        {"sized.win", "Error attempting to load wad file with unexpected size " + std::to_string(bytes.size()) + " szFORM " +
                          std::to_string(bytes.size() - 9)},
    };
    for (const Row& row : rows) {
        const ProgramRun run = RunWendrake(folder, {"-game", folder.File(row.file), "-headless"});
        EXPECT_EQ(run.exitCode, 1) << row.file << "\n" << run.output;
        EXPECT_NE(run.output.find(row.message), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Entering main loop."), std::string::npos) << row.file;
    }
}

// -exit names the game to start once the first one has ended. Both loads are expected in the same
// start.log, the first game's lines before the second's, and the exit code is that of the whole
// run.
TEST_F(Programs, ExitRelaunchesWithTheNamedGame)
{
    datafile::GeneralChunk second;
    second.gameName = "Second";
    const std::string first = WriteGame("first.win");
    const std::string next = WriteGame("second.win", second);
    const ProgramRun run = RunWendrake(folder, {"-game", first, "-exit", next, "-headless", "-debugoutput", "start.log"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(WithoutSavePrefixLine(folder.Read("start.log")), {"RunnerLoadGame() - " + first, kGroupLines, "RunnerLoadGame() - " + next, kGroupLines}));
    // The second turn parses its own command line, so the banner shows twice.
    EXPECT_TRUE(LinesInOrder(run.output, {kBanner[1], "Entering main loop.", kBanner[1], "Entering main loop."}));
}

// The interpreter binds no compiled module, so the lookup line that the compiled program prints
// must be absent while the main loop is still reached.
TEST_F(Programs, InterpretedProgramRunsTheSameDataWithoutAModule)
{
    const std::string game = WriteGame("game.win");
    const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", game, "-headless"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Entering main loop."), std::string::npos);
    EXPECT_EQ(run.output.find("ZBC lookup took"), std::string::npos);
}

// ---- the restart loop in this process -------------------------------------------

int s_frames = 0;
// While this is 0 no frame posts a quit, because the counter is already 1 at its first comparison.
int s_quitAfter = 0;

// Stands in for the game's frame. The test for equality posts the quit once, in the frame whose
// number is s_quitAfter, and not again if further frames should run.
void CountFrameBody()
{
    if (++s_frames == s_quitAfter) Window_PostQuit();
}

bool FailGraphics() { return false; }

// Calls Runner_Main directly, so the loop's globals can be read after it returns. Whatever SetUp
// or a test changes has to be undone in TearDown, since the next test shares the process.
class RestartLoop : public StartupOptions {
protected:
    void SetUp() override
    {
        StartupOptions::SetUp();
        s_frames = 0;
        s_quitAfter = 3;
        // The braces zero the remaining hooks, so the frame body is the only one installed.
        RunFrameHooks hooks{};
        hooks.frameBody = &CountFrameBody;
        Run_SetFrameHooks(hooks);
        // Frames back to back: the test is about the loop, not the pacing.
        g_TimingMethod = 2;
        DataFile file;
        AddMinimalGame(file);
        file.WriteTo(folder.File("game.win"));
    }
    void TearDown() override
    {
        Run_SetFrameHooks({});
        Run_SetGraphicsInit(nullptr);
        g_TimingMethod = 1;
        // A run that ended with code 1, as with failing graphics, must not hand its code to the
        // next test.
        g_ExitCode = 0;
        StartupOptions::TearDown();
    }
    // The command line starts with a word for the program name, and the game path is quoted so
    // that a space in the temporary folder's path does not split it.
    int Run(const std::string& options) { return Runner_Main(("test -game \"" + folder.File("game.win") + "\" " + options).c_str(), nullptr); }
    TempFolder folder;
};

TEST_F(RestartLoop, FramesRunUntilTheQuitIsTaken)
{
    EXPECT_EQ(Run(""), 0);
    EXPECT_EQ(s_frames, 3);
    EXPECT_FALSE(g_Running);
    EXPECT_TRUE(g_QuitRequested);
}

// SetUp asks for a quit after 3 frames, but a headless run ends by itself with the counter still
// at 0.
TEST_F(RestartLoop, HeadlessRunsNoFrame)
{
    EXPECT_EQ(Run("-headless"), 0);
    EXPECT_EQ(s_frames, 0);
}

TEST_F(RestartLoop, GraphicsThatCannotStartEndTheRunWithExitCodeOne)
{
    Run_SetGraphicsInit(&FailGraphics);
    ConsoleCapture console;
    EXPECT_EQ(Run(""), 1);
    EXPECT_EQ(s_frames, 0);
    EXPECT_EQ(console.Output().find("Entering main loop."), std::string::npos);
}

// With -exit the loop turns twice. The set and unset lines must alternate, so the first turn gives
// its period back before the second asks for one, and the final -1 shows that no period is left in
// force.
TEST_F(RestartLoop, OnlyOneSchedulerPeriodIsEverInForce)
{
    DataFile other;
    AddMinimalGame(other);
    other.WriteTo(folder.File("other.win"));
    ConsoleCapture console;
    EXPECT_EQ(Run("-headless -exit \"" + folder.File("other.win") + "\""), 0);
    EXPECT_TRUE(LinesInOrder(console.Debug(), {"Setting scheduler resolution to 1", "Unsetting previous scheduler resolution of 1",
                                               "Setting scheduler resolution to 1", "Unsetting previous scheduler resolution of 1"}));
    EXPECT_EQ(Runner_GetTimerResolution(), -1);
    EXPECT_EQ(g_SleepMargin, kDefaultSleepMargin);
}

TEST_F(RestartLoop, NormalProcessPriorityLeavesPrioritiesAlone)
{
    ConsoleCapture console;
    EXPECT_EQ(Run("-headless -normalprocesspriority"), 0);
    EXPECT_EQ(console.Debug().find("Attempting to use high process priority settings"), std::string::npos);
    // The first run was told to leave priorities alone, so the switch is turned on again by hand
    // for the second. The check that the line is absent has to come before this run, because one
    // capture spans both.
    g_Options.priorityBoost = true;
    Run("-headless");
    EXPECT_NE(console.Debug().find("Attempting to use high process priority settings"), std::string::npos);
    // Whether the nice value may be lowered depends on the user: either way
    // the line says what was tried in the system's own terms.
    EXPECT_NE(console.Debug().find("process nice value to -10"), std::string::npos) << console.Debug();
    EXPECT_NE(console.Debug().find("main thread nice value to "), std::string::npos) << console.Debug();
}

// ---- "@" files ---------------------------------------------------------------------

TEST(Unflatten, AtSignsInNamesBecomeFolders)
{
    TempFolder folder;
    for (const char* name : {"a@b@c.txt", "one@two.txt", ".hidden@x.txt", "readonly@x.txt", "plain.txt"}) folder.Write(name, name);
    std::filesystem::create_directory(folder.File("dir@sub"));
    chmod(folder.File("readonly@x.txt").c_str(), 0444);
    // Asked before the files are moved, while the read-only one is still certain to be at its
    // first path.
    const bool root = access(folder.File("readonly@x.txt").c_str(), W_OK) == 0;

    Runner_UnflattenFiles(folder.Path().c_str());

    EXPECT_EQ(folder.Read("a/b/c.txt"), "a@b@c.txt");
    EXPECT_EQ(folder.Read("one/two.txt"), "one@two.txt");
    EXPECT_FALSE(std::filesystem::exists(folder.File("a@b@c.txt")));
    EXPECT_TRUE(std::filesystem::exists(folder.File(".hidden@x.txt")));
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("dir@sub")));
    EXPECT_TRUE(std::filesystem::exists(folder.File("plain.txt")));
    // Permission bits do not stop the superuser; the rule is about writability.
    if (!root) {
        EXPECT_TRUE(std::filesystem::exists(folder.File("readonly@x.txt")));
    }
}

} // namespace runner_entry
