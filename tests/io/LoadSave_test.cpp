// The save area, the bundle area and the sandbox between them.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "io/LoadSave.h"
#include "io/Paths.h"
#include "option/Option_Main.h"
#include "platform/MemoryManager.h"

namespace {

namespace fs = std::filesystem;

// A temporary root holding the user data folder (XDG_DATA_HOME), the game
// folder and a folder outside both, with the process started from `cwd`.
class SaveAreaTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/quarnel-saves-XXXXXX";
        // mkdtemp fills in the X characters in place, so the pattern must be a writable array;
        // m_root keeps its own copy.
        m_root = mkdtemp(pattern);
        fs::create_directories(m_root + "/data");
        fs::create_directories(m_root + "/game");
        fs::create_directories(m_root + "/outside");
        m_oldCwd = fs::current_path();
        setenv("XDG_DATA_HOME", (m_root + "/data").c_str(), 1);
        // Forgets the prefix of an earlier test, and the game name with it, so the name has to be
        // set after this call and the environment variable before the prefix is next asked for.
        File_ResetSavePrePend();
        File_SetGameName("Wendrake");
        m_gamePath = m_root + "/game/game.win";
        Runner_SetGameFilePath(m_gamePath.c_str());
        File_ReleaseBundleDirectory();
        // Set again because File_ReleaseBundleDirectory forgets the game path along with the
        // folder made from it.
        Runner_SetGameFilePath(m_gamePath.c_str());
        // No flags means the sandbox is on, which most tests here rely on.
        g_OptionChunk.flags = 0;
    }
    void TearDown() override
    {
        // Leave the temporary tree before it is deleted, since the tests make folders inside it
        // the current one.
        fs::current_path(m_oldCwd);
        g_OptionChunk.flags = 0;
        File_ResetSavePrePend();
        File_ReleaseBundleDirectory();
        fs::remove_all(m_root);
    }
    std::string Prefix() const { return m_root + "/data/Wendrake/"; }
    // An empty string means the name was refused.
    std::string Save(const std::string& name) const { return LoadSave_SavePath(name.c_str()); }

    std::string m_root;
    std::string m_gamePath;
    fs::path m_oldCwd;
};

TEST(PathForms, NormaliseCollapsesDotsAndBackslashes)
{
    struct Case {
        const char* name;
        const char* expected;
    };
    // In the first row the backslashes become slashes, the name is joined to /base, and "b/.."
    // cancels out. Climbing above the root stops at "/", and a trailing slash is kept.
    const Case cases[] = {{"a\\b\\..\\c.txt", "/base/a/c.txt"}, {"/x//y/./z", "/x/y/z"}, {"../../../up", "/up"}, {"dir/", "/base/dir/"}};
    for (const Case& c : cases) EXPECT_EQ(Path_Normalise(c.name, "/base"), c.expected) << c.name;
    EXPECT_TRUE(Path_IsInside("/a/b/c", "/a/b"));
    EXPECT_TRUE(Path_IsInside("/a/b/c", "/a/b/"));
    // "/a/bc" begins with the text "/a/b" but is a sibling folder, so a plain prefix comparison
    // would be wrong. An empty folder contains nothing.
    EXPECT_FALSE(Path_IsInside("/a/bc", "/a/b"));
    EXPECT_FALSE(Path_IsInside("/a/b", ""));
}

TEST_F(SaveAreaTest, SavePathsLandInTheSaveAreaOrAreRefused)
{
    fs::current_path(m_root + "/outside");
    EXPECT_EQ(Save("scores.txt"), Prefix() + "scores.txt");
    // An absolute name under the current folder or the game folder loses that part, and the rest
    // is placed under the prefix.
    EXPECT_EQ(Save(m_root + "/outside/data/a.txt"), Prefix() + "data/a.txt");
    EXPECT_EQ(Save(m_root + "/game/b.txt"), Prefix() + "b.txt");
    EXPECT_EQ(Save("../../x"), "");
    EXPECT_EQ(Save("/etc/passwd"), "");
    // Eight bytes cannot hold the full path. The call reports -1 and empties the buffer, so no
    // shortened path can be used by mistake.
    char small[8];
    EXPECT_EQ(LoadSave_SavePath(small, sizeof small, "scores.txt"), -1);
    EXPECT_STREQ(small, "");
}

TEST_F(SaveAreaTest, StartedFromTheSaveAreaItselfThePrefixIsNotDoubled)
{
    fs::create_directories(Prefix());
    // The current folder and the prefix are now the same, so a name resolved against one already
    // carries the other.
    fs::current_path(Prefix());
    EXPECT_EQ(Save("scores.txt"), Prefix() + "scores.txt");
}

TEST_F(SaveAreaTest, AllowListsMatchWholeFoldersAndExactFiles)
{
    fs::current_path(m_root + "/outside");
    const std::string tools = m_root + "/tools";
    // The last argument chooses between a whole folder (true) and one file (false).
    LoadSave_AddAllowedPath(&g_AllowedWritePaths, tools.c_str(), true);
    LoadSave_AddAllowedPath(&g_AllowedWritePaths, (m_root + "/Notes/A.TXT").c_str(), false);
    EXPECT_EQ(Save(tools + "/a"), tools + "/a");
    // "toolsX" only shares its first letters with the allowed folder.
    EXPECT_EQ(Save(tools + "X/a"), "");
    // The file entry was added as Notes/A.TXT, so the match ignores case, while the path comes
    // back as the caller spelt it.
    EXPECT_EQ(Save(m_root + "/notes/a.txt"), m_root + "/notes/a.txt");
    // Dots are resolved before the list is consulted; otherwise this would match by its first
    // part.
    EXPECT_EQ(Save(tools + "/../outside2/a"), "");
}

TEST_F(SaveAreaTest, ASymlinkInTheSaveAreaLeadingOutIsRefused)
{
    fs::current_path(m_root + "/outside");
    fs::create_directories(Prefix());
    // As text, "escape/x.txt" lies under the prefix; only following the link shows that it leads
    // elsewhere.
    fs::create_directory_symlink(m_root + "/outside", Prefix() + "escape");
    EXPECT_EQ(Save("escape/x.txt"), "");
    EXPECT_FALSE(LoadSave_WriteSaveFile("escape/x.txt", "x", 1));
    EXPECT_FALSE(fs::exists(m_root + "/outside/x.txt"));
    // A link planted as the file itself is not followed either.
    fs::create_symlink(m_root + "/outside/y.txt", Prefix() + "y.txt");
    EXPECT_FALSE(LoadSave_WriteSaveFile("y.txt", "y", 1));
    EXPECT_FALSE(fs::exists(m_root + "/outside/y.txt"));
}

TEST_F(SaveAreaTest, WithTheSandboxOffAbsoluteNamesStayAsTheyAre)
{
    fs::current_path(m_root + "/outside");
    g_OptionChunk.flags = kOptionFileAccessOutside;
    EXPECT_EQ(Save("/etc/x"), "/etc/x");
    // The flag frees absolute names only; relative ones still go to the save area.
    EXPECT_EQ(Save("rel.txt"), Prefix() + "rel.txt");
    EXPECT_EQ(LoadSave_BundlePath("/etc/x"), "/etc/x");
}

TEST_F(SaveAreaTest, BundlePathsResolveUnderTheGameFolder)
{
    fs::current_path(m_root + "/outside");
    // Relative names start at the game folder, not at the current folder, which is elsewhere here.
    EXPECT_EQ(LoadSave_BundlePath("music/a.ogg"), m_root + "/game/music/a.ogg");
    EXPECT_EQ(LoadSave_BundlePath((m_root + "/game/b.ogg").c_str()), m_root + "/game/b.ogg");
    EXPECT_EQ(LoadSave_BundlePath("../../etc/passwd"), "");
}

TEST_F(SaveAreaTest, WholeFilesWriteIntoNewFoldersAndReadBack)
{
    fs::current_path(m_root + "/outside");
    // Neither the save area nor slot1 exists yet; the write makes both.
    ASSERT_TRUE(LoadSave_WriteSaveFile("slot1/a.bin", "hello", 5));
    EXPECT_TRUE(LoadSave_SaveFileExists("slot1/a.bin"));
    // A folder does not count as a file.
    EXPECT_FALSE(LoadSave_SaveFileExists("slot1"));
    int32_t size = 0;
    uint8_t* data = LoadSave_ReadSaveFile("slot1/a.bin", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 5);
    // Built without a length, so this also needs a zero byte after the five that `size` counts.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data)), "hello");
    MemoryManager_Free(data);
    EXPECT_TRUE(LoadSave_DeleteSaveFile("slot1/a.bin"));
    EXPECT_FALSE(LoadSave_SaveFileExists("slot1/a.bin"));
}

// A write that fails part way (here at a file-size limit, as a full disk
// would) leaves the old file whole and nothing beside it.
TEST_F(SaveAreaTest, AWriteCutShortLeavesThePreviousFileWhole)
{
    fs::current_path(m_root + "/outside");
    ASSERT_TRUE(LoadSave_WriteSaveFile("save.dat", "old", 3));
    // Twice the 4096-byte limit set below, so the write is cut after it has begun.
    const std::string large(8192, 'n');
    // The limit is set in a child process, so it cannot affect the tests that follow.
    const pid_t child = fork();
    if (child == 0) {
        // By default this signal ends the process; ignored, it lets the write fail with an error
        // that the code under test must handle.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        // _exit skips the parent's copied exit handlers and test reporting. Status 0 stands for
        // the expected result, a write reported as failed.
        _exit(LoadSave_WriteSaveFile("save.dat", large.data(), int64_t(large.size())) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut write is reported as failed";
    std::ifstream in(Prefix() + "save.dat", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    // One entry means that no partly written file stayed next to save.dat.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(Prefix())) ++entries;
    EXPECT_EQ(entries, 1);
    // The parent has no such limit, so the same write goes through and replaces the old content.
    ASSERT_TRUE(LoadSave_WriteSaveFile("save.dat", large.data(), int64_t(large.size())));
    EXPECT_EQ(fs::file_size(Prefix() + "save.dat"), large.size());
}

TEST_F(SaveAreaTest, InMemoryFilesConvertLineEndsAndWriteBackToTheSaveArea)
{
    fs::current_path(m_root + "/outside");
    // Three mark bytes and two letters, five in all. Text mode starts at the 'h', binary mode at
    // the first mark byte.
    std::ofstream(m_root + "/game/notes.txt", std::ios::binary) << "\xEF\xBB\xBFhi";
    LoadSaveFile* text = LoadSave_fopen("notes.txt", "rt");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(LoadSave_fgetc(text), 'h');
    LoadSave_fclose(text);
    LoadSaveFile* binary = LoadSave_fopen("notes.txt", "rb");
    EXPECT_EQ(LoadSave_fgetc(binary), 0xEF);
    // Origin 2 is the end, position 5. Reading there gives 0xFF and still moves on to 6; a data
    // byte could also be 0xFF, so feof is what tells them apart.
    LoadSave_fseek(binary, 0, 2);
    EXPECT_EQ(LoadSave_fgetc(binary), 0xFF);
    EXPECT_EQ(LoadSave_ftell(binary), 6);
    EXPECT_TRUE(LoadSave_feof(binary));
    EXPECT_FALSE(LoadSave_fclose(binary));

    // Opened "rw" from the bundle, the changed copy lands in the save area.
    LoadSaveFile* both = LoadSave_fopen("notes.txt", "rw");
    // Text is put at the current position, so move to the end to append.
    LoadSave_fseek(both, 0, 2);
    // Seven characters go in and nine are stored: the two bare LFs become CR LF, and the existing
    // CR LF is not doubled.
    EXPECT_EQ(LoadSave_fputs(both, "x\ny\r\nz\n"), 9);
    EXPECT_TRUE(LoadSave_fclose(both));
    std::ifstream saved(Prefix() + "notes.txt", std::ios::binary);
    // The byte-order mark is skipped when reading text but stays in the copy that is written.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "\xEF\xBB\xBFhix\r\ny\r\nz\r\n");
    // The bundle's own file is unchanged.
    std::ifstream bundle(m_root + "/game/notes.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(bundle), {}), "\xEF\xBB\xBFhi");

    EXPECT_EQ(LoadSave_fopen("missing.txt", "r"), nullptr);
    LoadSaveFile* numbers = LoadSave_fopen("n.txt", "w");
    LoadSave_fputs(numbers, "  12 apples");
    // A file opened with "w" can be read back before it is closed. The scan skips the leading
    // blanks and stops after 12, with " apples" still ahead, so this is not a line end.
    LoadSave_fseek(numbers, 0, 0);
    double value = 0;
    EXPECT_EQ(LoadSave_fscanReal(numbers, &value), 2);
    EXPECT_EQ(value, 12);
    EXPECT_FALSE(LoadSave_AtLineEnd(numbers));
    LoadSave_fclose(numbers);
}

} // namespace
