// Extension packages end to end through the built `quarnel`: a data file's
// EXTN chunk answers the extension built-ins, misuse raises their
// messages, and a damaged chunk fails the load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/Extensions.h"
#include "runner/CompanionPortLock.h"
#include "runner/ThrowingGame.h"

namespace extensions_programs {

datafile::ExtensionPackageRecord Settings()
{
    datafile::ExtensionPackageRecord package;
    package.internalName = "settings_internal";
    package.name = "Settings";
    package.version = "2.0.1";
    package.options = {datafile::ExtensionOptionRecord{"greeting", datafile::Extensions_Base64("hello there"), 2},
                       datafile::ExtensionOptionRecord{"volume", datafile::Extensions_Base64("12abc"), 1},
                       datafile::ExtensionOptionRecord{"enabled", datafile::Extensions_Base64("True"), 0}};
    return package;
}

ThrowingGame WithSettings(const std::string& global)
{
    return {global, {}, {}, {}, [](datafile::DataFile& file) { datafile::Extensions_AddChunk(file, {std::nullopt, Settings()}); }};
}

TEST(ExtensionsProgram, TheBuiltInsAnswerFromThePackages)
{
    const Expr settings = Str("Settings");
    const std::string global =
        Show(Call("extension_get_option_value", {settings, Str("greeting")})) +
        ThrowValues({Call("extension_exists", {settings}), Call("extension_exists", {Str("settings_internal")}),
                     Call("extension_get_version", {settings}), Call("extension_get_option_count", {settings}),
                     Call("extension_get_option_names", {settings}), Call("extension_get_option_value", {settings, Str("volume")}),
                     Call("extension_get_option_value", {settings, Str("enabled")}), Call("extension_get_version", {Str("none")})});
    const ProgramRun run = RunThrowingGame(WithSettings(global));
    EXPECT_NE(run.output.find("\nhello there\n"), std::string::npos) << run.output;
    EXPECT_EQ(MessageOf(ReportOf(run)), Report("1,0,\"2.0.1\",3,[ \"greeting\",\"volume\",\"enabled\" ],12,1,undefined")) << run.output;
}

TEST(ExtensionsProgram, AWrongArgumentCountRaisesTheBuiltInsMessage)
{
    struct Case {
        Expr call;
        const char* message;
    };
    const Case cases[] = {
        {Call("extension_exists", {Str("Settings"), Int(1)}), "extension_exists() - requires one argument to be passed in"},
        {Call("extension_get_options", {}), "extension_get_options() - requires one argument to be passed in"},
        {Call("extension_get_option_value", {Str("Settings")}), "extension_get_option_value() - requires two arguments to be passed in"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = RunThrowingGame(WithSettings(Do(c.call) + "exit.i\n"));
        EXPECT_EQ(run.exitCode, 1) << c.message;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

TEST(ExtensionsProgram, APackageOutsideTheDataFileFailsTheLoad)
{
    ThrowingGame game{"exit.i\n", {}, {}, {}, [](datafile::DataFile& file) { file.Add("EXTN").U32(1).U32(0x7FFFFFF0); }};
    const ProgramRun run = RunThrowingGame(game);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("Error on load\nEXTN: the package record at 2147483632 lies outside the data file"), std::string::npos)
        << run.output;
}

// The options as a struct of their typed values, and every query of a
// package that does not exist is undefined.
TEST(ExtensionsProgram, TheOptionsComeAsAStructAndNoPackageGivesUndefined)
{
    const Expr none = Str("none");
    const std::string global =
        ThrowValues({Call("extension_get_options", {Str("Settings")}), Call("extension_get_options", {none}), Call("extension_get_option_count", {none}),
                     Call("extension_get_option_names", {none}), Call("extension_get_option_value", {none, Str("volume")}),
                     Call("extension_get_option_value", {Str("Settings"), Str("missing")})});
    EXPECT_EQ(MessageOf(ReportOf(RunThrowingGame(WithSettings(global)))),
              Report("{ greeting : hello there, volume : 12, enabled : 1 },undefined,undefined,undefined,undefined,undefined"));
}

// A live wallpaper runs no native code: each native-call built-in refuses
// with its own name before reading its arguments.
TEST(ExtensionsProgram, ALiveWallpaperRefusesTheNativeCallBuiltIns)
{
    const Expr calls[] = {Call("external_define", {}), Call("external_call", {Int(0)}), Call("external_free", {Str("none.so")})};
    const char* const names[] = {"external_define", "external_call", "external_free"};
    for (size_t i = 0; i < std::size(calls); ++i) {
        const CompanionPortLock lock;
        const ProgramRun run = RunThrowingGame({Do(calls[i]) + "exit.i\n", {}, {}, {}, {}}, {"-wallpaper"});
        EXPECT_EQ(MessageOf(ReportOf(run)), std::string("Error :: ") + names[i] + " invalid in a Live Wallpaper\n") << run.output;
    }
}

// Under a store platform ("-steam", or bit 12 of the general chunk's flags)
// the three native-call built-ins are not registered, so no name finds
// them; the built-in after them still registers.
TEST(ExtensionsProgram, AStorePlatformHidesTheNativeCallBuiltIns)
{
    const std::string global = ThrowValues({Call("asset_get_index", {Str("external_define")}), Call("asset_get_index", {Str("external_call")}),
                                            Call("asset_get_index", {Str("external_free")}),
                                            Call("asset_get_index", {Str("window_handle")})});
    const std::string shown = Report("ref script external_define,ref script external_call,ref script external_free,ref script window_handle");
    const std::string hidden = Report("-1,-1,-1,ref script window_handle");
    const struct {
        const char* title;
        std::vector<std::string> options;
        uint32_t flags;
        bool hidden;
    } cases[] = {
        {"neither", {}, 0, false},
        {"the flag bit", {}, 0x1000, true},
        {"the option", {"-steam"}, 0, true},
        {"the neighbouring bits", {}, 0x2800, false},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        datafile::GeneralChunk general;
        general.windowFlags = c.flags;
        WriteThrowingGame(folder.File("game.win"), {global, {}, {}, {}, {}}, general);
        std::vector<std::string> arguments = {"-game", folder.File("game.win"), "-headless", "-jsonErrors"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(MessageOf(ReportOf(RunProgram(QUARNEL_EXECUTABLE, folder.Path(), arguments))), c.hidden ? hidden : shown) << c.title;
    }
}

// The declaration is checked before any library is looked at: the count
// against the declared arguments, at most 16 of them, no text among more
// than four; a declaration that passes and names no library raises the
// definition's own error.
TEST(ExtensionsProgram, ExternalDefineChecksTheDeclarationFirst)
{
    const auto define = [](int count, int stringAt, int given) {
        std::vector<Expr> args = {Str("none.so"), Str("fn"), Int(0), Int(0), Int(count)};
        for (int i = 0; i < given; ++i) args.push_back(Int(i == stringAt ? 1 : 0));
        return Call("external_define", args);
    };
    const struct {
        Expr call;
        const char* message;
    } cases[] = {
        {define(17, -1, 17), "DLL functions can have at most 16 arguments"},
        {define(5, 2, 5), "DLL functions with more than 4 arguments cannot have string arguments"},
        {define(2, -1, 1), "Wrong number of arguments to external_define()"},
        {Call("external_define", {Str("none.so"), Str("fn"), Int(0), Int(0)}), "Wrong number of arguments to external_define()"},
        {define(1, 0, 1), "Error defining an external function."},
    };
    for (const auto& c : cases) {
        const ProgramRun run = RunThrowingGame({Do(c.call) + "exit.i\n", {}, {}, {}, {}});
        EXPECT_EQ(MessageOf(ReportOf(run)), c.message) << run.output;
    }
}

// The speed reads back in either unit; an unknown unit changes nothing; 0
// sets no rate whatever the unit, so the speed reads as the last frame's,
// 30 before the first frame.
TEST(ExtensionsProgram, TheGameSpeedReadsBackInEitherUnit)
{
    const auto set = [](double value, int type) { return Call("game_set_speed", {Real(value), Int(type)}); };
    const auto get = [](int type) { return Call("game_get_speed", {Int(type)}); };
    const std::string global = ThrowValues({set(60, 0), get(1), set(20000, 1), get(0), set(30, 2), get(0), set(0, 1), get(0),
                                            Call("window_post_message", {Int(3)})});
    EXPECT_EQ(MessageOf(RunThrowing(global)), Report("undefined,16666.67,undefined,50,undefined,50,undefined,30,undefined"));
}

} // namespace extensions_programs
