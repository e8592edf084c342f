// Host services end to end: the URL opener found on PATH, file search in the
// save area and the bundle, and the run's temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runner/ThrowingProgram.h"

namespace {

// A stand-in opener first on PATH that writes its argument count and
// arguments, one a line.
class HostProgram : public testing::Test {
protected:
    void SetUp() override
    {
        tools.Write("xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + tools.File("args.txt") + "'\n");
        chmod(tools.File("xdg-open").c_str(), 0755);
    }
    ProgramRun Run(const std::vector<Expr>& values)
    {
        return RunThrowingGame({ThrowValues(values), {}, {}, {}, {}}, {}, "PATH=" + tools.Path() + ":" + std::getenv("PATH"));
    }
    TempFolder tools;
};

TEST_F(HostProgram, TheOpenerGetsTheCleanedUrlAsItsOneArgument)
{
    const ProgramRun run = Run({Call("url_open", {Str("https://example.com//a b\\\\c")})});
    EXPECT_EQ(MessageOf(ReportOf(run)), Report("0"));
    EXPECT_EQ(tools.Read("args.txt"), "1\nhttps://example.com/a b/c\n");
}

TEST_F(HostProgram, AUrlReadAsAnOptionNeverReachesTheOpener)
{
    const ProgramRun run = Run({Call("url_open", {Str("--version")})});
    EXPECT_EQ(MessageOf(ReportOf(run)), Report("1"));
    EXPECT_FALSE(std::filesystem::exists(tools.File("args.txt")));
}

// The names found are gathered into the global f, sorted and shown.
Expr Found(const std::string& pattern, int mask)
{
    std::string code = Array({}).code + "pop.v.v $f$ {imm=-5 noindex}\n";
    const Expr f{"push.g.v $f$ {imm=-5}\n"};
    code += Call("array_push", {f, Call("file_find_first", {Str(pattern), Int(mask)})}).code + "popz.v\n";
    for (int i = 0; i < 3; ++i) code += Call("array_push", {f, Call("file_find_next", {})}).code + "popz.v\n";
    code += Call("file_find_close", {}).code + "popz.v\n";
    code += Call("array_sort", {f, Bool(true)}).code + "popz.v\n";
    return {code + f.code};
}

TEST(HostFiles, TheSearchListsFilesOnlyForMaskZeroAndFoldersTooFor0x10)
{
    TempFolder save;
    std::filesystem::create_directories(save.File("TestGame/levels.d"));
    save.Write("TestGame/one.d", "x");
    save.Write("TestGame/two.d", "x");
    const ThrowingGame game = {ThrowValues({Found("*.d", 0), Found("*.d", 0x10)}), {}, {}, {}, {}};
    const ProgramRun run = RunThrowingGame(game, {}, "XDG_DATA_HOME=" + save.Path());
    EXPECT_EQ(MessageOf(ReportOf(run)), Report(R"([ "","","one.d","two.d" ],[ "","levels.d","one.d","two.d" ])", R"(f : [ "","levels.d","one.d","two.d" ])"));
}

// In a temp folder of its own, so that no other run can take the name.
TEST(HostFiles, ARunHasItsOwnTemporaryFolderUntilItEnds)
{
    TempFolder temp;
    const ProgramRun run =
        RunThrowingGame({ThrowValues({Expr{"push.v $temp_directory$ {imm=-6 noindex}\n"}}), {}, {}, {}, {}}, {}, "TMPDIR=" + temp.Path());
    const std::string message = MessageOf(ReportOf(run));
    const std::string prefix = Report("").substr(0, Report("").find("[ ") + 2) + "\"";
    ASSERT_TRUE(message.starts_with(prefix)) << message;
    const std::string folder = message.substr(prefix.size(), message.find("\" ]") - prefix.size());
    EXPECT_TRUE(folder.starts_with(temp.Path() + "/Quarnel.")) << folder;
    EXPECT_EQ(folder.back(), '/') << folder;
    EXPECT_FALSE(std::filesystem::exists(folder)) << "deleted at the end of the run: " << folder;
}

} // namespace

namespace {

// game_change: the parent's global script starts the second game; the
// parent ends once the child shows its first frame.
class GameChangeProgram : public testing::Test {
protected:
    ProgramRun Run(const std::string& parameters)
    {
        datafile::DataFile child;
        datafile::GeneralChunk general;
        general.windowWidth = 32;
        general.windowHeight = 24;
        general.roomOrder = {0};
        AddMinimalGame(child, general);
        const std::string step = Call("show_debug_message", {Str("the second game steps")}).code + "popz.v\n" +
                                 Call("game_end", {}).code + "popz.v\nexit.i\n";
        AddOneObjectRoom(child, {"exit.i\n", "exit.i\n", step}, 32, 24);
        child.WriteTo(folder.File("second.win"));
        const std::string change = Call("game_change", {Str(""), Str(parameters)}).code + "popz.v\n";
        WriteThrowingGame(folder.File("first.win"), {ThrowValues({Str("still the first game")}).insert(0, change), {}, {}, {}, {}});
        return RunProgram("timeout", folder.Path(), {"20", QUARNEL_EXECUTABLE, "-game", folder.File("first.win"), "-headless"});
    }
    TempFolder folder;
};

TEST_F(GameChangeProgram, TheSecondGameRunsAndTheFirstEndsWithCodeZero)
{
    const ProgramRun run = Run("-game \"" + folder.File("second.win") + "\"");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("the second game steps\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("still the first game"), std::string::npos) << run.output;
}

TEST_F(GameChangeProgram, AChildThatCannotStartItsGameEndsTheFirstWithAnError)
{
    const ProgramRun run = Run("-game \"" + folder.File("missing.win") + "\"");
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.exitCode, 124) << "ended before the time-out: " << run.output;
    EXPECT_EQ(run.output.find("still the first game"), std::string::npos) << run.output;
}

} // namespace
