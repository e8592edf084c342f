/*
 * Checks the folders the runner derives from its surroundings: the program's own path, the game
 * file's folder, and the save area built from the environment and the game name. The bundle folder
 * and the save prefix are made on first request and then kept for the whole process. Tests
 * therefore set the inputs first, ask second, and use File_ReleaseBundleDirectory or
 * File_ResetSavePrePend before trying other inputs. Both of those calls also forget the input they
 * were given, so the path or the name must be set again.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "common/ConsoleCapture.h"
#include "io/Paths.h"
#include "platform/MemoryManager.h"
#include "runner/OptionsFixture.h"

namespace paths {

// Sets an environment variable for one test and restores it after.
class ScopedEnv {
public:
    // The old value is copied first, because setenv may invalidate the pointer getenv returned. A
    // null value removes the variable for the test.
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value != nullptr) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv()
    {
        // An empty m_old means the variable did not exist, which differs from one set to "", so it
        // is removed again.
        if (m_old) setenv(m_name.c_str(), m_old->c_str(), 1);
        else unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

using Paths = StartupOptions;

TEST_F(Paths, ExecutablePathIsThisProgram)
{
    const std::string path = Support_GetExecutablePath();
    // The expected name is that of the test binary, so renaming the build target means changing it
    // here.
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "test_io");
    EXPECT_EQ(Support_GetExecutablePath(), Support_GetExecutablePath()) << "made once";
}

TEST_F(Paths, BundleDirectoryIsTheGameFilesFolder)
{
    // The path is cut at its last separator, of either kind, and "/" is added: "C:\games\data.win"
    // gives "C:\games/". With no separator, or no path at all, only "/" is left.
    const struct {
        const char* gamePath;
        const char* folder;
    } rows[] = {
        {"/opt/wendrake/data.win", "/opt/wendrake/"},
        {"/home/a b/My Games/x.win", "/home/a b/My Games/"},
        {"C:\\games\\data.win", "C:\\games/"},
        {"data.win", "/"},
        {nullptr, "/"},
    };
    for (const auto& row : rows) {
        Runner_SetGameFilePath(row.gamePath);
        EXPECT_STREQ(File_GetBundleDirectory(), row.folder) << (row.gamePath ? row.gamePath : "none");
        // Without this the next row would get the folder made for this one.
        File_ReleaseBundleDirectory();
        EXPECT_EQ(Runner_GetGameFilePath(), nullptr);
    }
}

TEST_F(Paths, BundleDirectoryIsMadeOncePerTurn)
{
    Runner_SetGameFilePath("/first/data.win");
    EXPECT_STREQ(File_GetBundleDirectory(), "/first/");
    Runner_SetGameFilePath("/second/data.win");
    // The second path is ignored until the folder is released.
    EXPECT_STREQ(File_GetBundleDirectory(), "/first/");
}

TEST_F(Paths, SavePrePendIsTheDataFolderAndTheGameName)
{
    // The value ends in a slash, and the result must not contain two.
    ScopedEnv xdg("XDG_DATA_HOME", "/home/player/.data/");
    File_SetGameName("Wendrake");
    ConsoleCapture capture;
    EXPECT_STREQ(File_GetSavePrePend(), "/home/player/.data/Wendrake/");
    EXPECT_STREQ(File_GetSavePrePend(), "/home/player/.data/Wendrake/");
    // The loader console is silent unless "-debugoutput"; switch it on to see the line.
    Console_EnableLoaderOutput(true);
    // The line is written only when the prefix is made, so it has to be forgotten and made anew.
    // The calls above left nothing in the capture, as output was still off.
    File_ResetSavePrePend();
    File_SetGameName("Wendrake");
    File_GetSavePrePend();
    EXPECT_EQ(capture.Debug(), "SavePrePend = /home/player/.data/Wendrake/\n");
}

TEST_F(Paths, SavePrePendFallsBackToTheHomeDataFolder)
{
    // Unset, empty and relative values are all passed over in favour of HOME.
    const struct {
        const char* xdg;
    } rows[] = {{nullptr}, {""}, {"relative/data"}};
    ScopedEnv home("HOME", "/home/player");
    for (const auto& row : rows) {
        ScopedEnv xdg("XDG_DATA_HOME", row.xdg);
        File_ResetSavePrePend();
        File_SetGameName("Wendrake");
        EXPECT_STREQ(File_GetSavePrePend(), "/home/player/.local/share/Wendrake/") << (row.xdg ? row.xdg : "unset");
    }
}

TEST_F(Paths, GameWithoutNameHasNoSaveArea)
{
    ScopedEnv xdg("XDG_DATA_HOME", "/data");
    File_SetGameName("");
    // The empty result is not kept, unlike a real prefix, so a name set later takes effect without
    // a reset.
    EXPECT_STREQ(File_GetSavePrePend(), "");
    File_SetGameName("Later");
    EXPECT_STREQ(File_GetSavePrePend(), "/data/Later/") << "tried again once there is a name";
}

TEST_F(Paths, NameThatWouldLeaveItsFolderGetsNoSaveArea)
{
    ScopedEnv xdg("XDG_DATA_HOME", "/data");
    // Two dots are refused anywhere in the name, even in "a..b", as are both separators and
    // control characters, 0x7F included.
    for (const char* name : {"../../etc", "..", ".", "a/b", "/abs", "a\\b", "a..b", "tab\there", "line\nbreak", "del\x7f"}) {
        File_ResetSavePrePend();
        File_SetGameName(name);
        ConsoleCapture capture;
        EXPECT_STREQ(File_GetSavePrePend(), "") << name;
        EXPECT_EQ(capture.Debug(), std::string("SavePrePend: the game name \"") + name + "\" is not a folder name; no save area\n");
        File_GetSavePrePend();
        // The capture still holds the first message, so equal text after a second request shows
        // that none was added.
        EXPECT_EQ(capture.Debug(), std::string("SavePrePend: the game name \"") + name + "\" is not a folder name; no save area\n")
            << "said once";
    }
    // Blanks, a single inner dot and bytes above 0x7F are accepted.
    for (const char* name : {"Wendrake 2", "Game.v1", "Ünïcode"}) {
        File_ResetSavePrePend();
        File_SetGameName(name);
        EXPECT_EQ(std::string(File_GetSavePrePend()), std::string("/data/") + name + "/");
    }
}

TEST_F(Paths, RelaunchForgetsPrefixAndName)
{
    ScopedEnv xdg("XDG_DATA_HOME", "/data");
    File_SetGameName("First");
    EXPECT_STREQ(File_GetSavePrePend(), "/data/First/");
    File_ResetSavePrePend();
    // The variable is still set, so the empty result comes from the forgotten name.
    EXPECT_STREQ(File_GetSavePrePend(), "");
    File_SetGameName("Second");
    EXPECT_STREQ(File_GetSavePrePend(), "/data/Second/");
}

TEST_F(Paths, EnvironmentReadGivesACopyOrNone)
{
    ScopedEnv set("QUARNEL_TEST_VARIABLE", "value with blanks");
    char* value = Platform_GetEnv("QUARNEL_TEST_VARIABLE");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "value with blanks");
    // The copy belongs to the caller.
    MEM_FREE(value);
    // Removes the variable explicitly, so the check holds whatever environment the tests are
    // started in.
    ScopedEnv unset("QUARNEL_TEST_UNSET", nullptr);
    EXPECT_EQ(Platform_GetEnv("QUARNEL_TEST_UNSET"), nullptr);
}

} // namespace paths
