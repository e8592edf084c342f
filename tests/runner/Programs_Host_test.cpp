// Host services end to end: the URL opener found on PATH, file search in the
// save area and the bundle, and the run's temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "runner/ThrowingProgram.h"

namespace programs_host {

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

// Without a scheme it names a game file, and there is none of that name.
TEST_F(HostProgram, AUrlReadAsAnOptionNeverReachesTheOpener)
{
    const ProgramRun run = Run({Call("url_open", {Str("--version")})});
    EXPECT_EQ(MessageOf(ReportOf(run)),
              "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file.");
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

} // namespace programs_host

namespace programs_host {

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

} // namespace programs_host

namespace programs_host {

Expr BuiltinVariable(const std::string& name) { return {"push.v $" + name + "$ {imm=-6 noindex}\n"}; }
Expr InfoKey(const std::string& key) { return Call("ds_map_find_value", {Call("os_get_info", {}), Str(key)}); }

// The first line of the first machine-id file there is, from which the
// engine derives "udid".
std::string MachineId()
{
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(path);
        std::string line;
        if (in && std::getline(in, line)) return line;
    }
    return "NOT SUPPORTED";
}

TEST(HostQueries, TheSystemShowsItsKernelDisplayMachineAndAdapter)
{
    utsname name{};
    ASSERT_EQ(uname(&name), 0);
    int major = 0, minor = 0;
    ASSERT_EQ(std::sscanf(name.release, "%d.%d", &major, &minor), 2);
    const std::vector<Expr> values = {BuiltinVariable("os_version"),     BuiltinVariable("os_device"),        Call("display_get_dpi_x", {}),
                                      Call("display_get_dpi_y", {}),      Call("string_length", {InfoKey("udid")}),                     InfoKey("is64bit"),
                                      InfoKey("video_adapter_vendorid"), Call("is_ptr", {Call("window_handle", {})}),
                                      Call("is_ptr", {Call("window_device", {})}), Distinct(Call("window_device", {}), InfoKey("video_d3d11_device")),
                                      InfoKey("video_adapter_description")};
    const std::string message = MessageOf(RunThrowing(ThrowValues(values)));
    // No display here: the dots per inch are the usual 96; the device is the
    // one the information shows; the device id is a SHA-1 in hex.
    const int udidLength = MachineId() == "NOT SUPPORTED" ? 13 : 40;
    const std::string known = Report(std::to_string(major * 65536 + minor) + ",-1,96,96," + std::to_string(udidLength) + ",1,0,1,1,1,\"");
    const std::string prefix = known.substr(0, known.size() - std::string(" ] }\n").size());
    ASSERT_TRUE(message.starts_with(prefix)) << message;
    EXPECT_FALSE(message.substr(prefix.size()).starts_with("\"")) << "the adapter has a description: " << message;
}

// The file dialogs answered by the stand-in: the path picked comes back
// (not opened), the save dialog adds the filter's extension to a bare name,
// a cancel gives "", and outside the save area a file picked to open may
// then be read and one picked to save written.
TEST(HostDialogs, FileDialogsGiveThePickedPathAndLetTheGameUseIt)
{
    TempFolder outside;
    outside.Write("level.txt", "first line\n");
    outside.Write("answers.txt", "ok:" + outside.File("level.txt") + "\nok:" + outside.File("slot1") + "\nok:" + outside.File("slot2.dat") +
                                     "\ncancel\nok:" + outside.File("level.txt") + "\n");
    const Expr readBack = Call("file_text_read_string", {Call("file_text_open_read", {Str(outside.File("level.txt"))})});
    const std::vector<Expr> values = {
        Call("get_open_filename", {Str("Text|*.txt;*.lvl"), Str("")}),
        Call("get_save_filename", {Str("Saves|*.sav|All|*.*"), Str("slot")}),
        Call("get_save_filename", {Str("Saves|*.sav"), Str("slot")}),
        Call("get_open_filename_ext", {Str("Text|*.txt"), Str(""), Str(outside.Path()), Str("Pick a level")}),
        readBack,
        Expr{Store("w", Call("file_text_open_write", {Str(outside.File("slot1.sav"))})) +
             Call("file_text_write_string", {Global("w"), Str("saved")}).code + "popz.v\n" +
             Call("file_text_close", {Global("w")}).code},
    };
    const ProgramRun run = RunThrowingGame({ThrowValues(values), {}, {}, {}, {}}, {}, "QUARNEL_DIALOG_ANSWERS=" + outside.File("answers.txt"));
    EXPECT_EQ(MessageOf(ReportOf(run)), Report("\"" + outside.File("level.txt") + "\",\"" + outside.File("slot1.sav") + "\",\"" +
                                                outside.File("slot2.dat") + "\",\"\",\"first line\",1", "w : 2"))
        << run.output;
    EXPECT_EQ(outside.Read("slot1.sav"), "saved") << "a path picked in the save dialog may be written";
}

TEST(HostDialogs, WithoutAPickerTheFileDialogGivesNothing)
{
    const ProgramRun run = RunThrowingGame({ThrowValues({Call("get_save_filename", {Str("Saves|*.sav"), Str("slot")})}), {}, {}, {}, {}});
    EXPECT_EQ(MessageOf(ReportOf(run)), Report("\"\"")) << run.output;
    EXPECT_NE(run.output.find("File dialog cancelled: no file picker can be shown here\n"), std::string::npos) << run.output;
}

} // namespace programs_host
