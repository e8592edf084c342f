// Host file services: URL cleaning, file-name parts, folder creation and the
// per-run temporary folder.
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "io/Paths.h"
#include "platform/MemoryManager.h"
#include "runner/Runner_Form.h"
#include "support/Support_FileM.h"

namespace {

TEST(OpenURL, BackslashesAndRunsOfSlashesBecomeOneForwardSlashExceptAfterTheScheme)
{
    const struct {
        const char* url;
        const char* clean;
    } cases[] = {
        {"https://example.com//a///b", "https://example.com/a/b"},
        {"http:\\\\example.com\\a\\\\b", "http://example.com/a/b"},
        {"//example.com", "/example.com"},
        {"file:///home/x", "file://home/x"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The cleaned text is an allocation of its own that the caller must release with MEM_FREE.
        char* clean = OpenURL_Clean(c.url);
        EXPECT_STREQ(clean, c.clean) << c.url;
        MEM_FREE(clean);
    }
}

TEST(OpenURL, AUrlThatCouldBeAnOptionOrHoldsControlCharactersIsRefused)
{
    // A return of 1 means refused. The empty text is refused here although OpenURL_Clean accepts
    // it.
    for (const char* url : {"-x", "--help", "http://a\n.com", ""}) EXPECT_EQ(OpenURL(url), 1) << url;
}

TEST(FileNames, ExtensionAndNameParts)
{
    // The extension runs from the last dot and includes it. Without a dot the result is an empty
    // string, not null.
    EXPECT_STREQ(File_GetExtension("archive.tar.gz"), ".gz");
    EXPECT_STREQ(File_GetExtension("readme"), "");
    EXPECT_STREQ(File_GetName("a/b\\c.txt"), "c.txt");
    EXPECT_STREQ(File_GetName("plain"), "plain");
}

class HostFolders : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen letters over the X's, so the template must be a writable
        // array, and root takes a copy before the array goes out of scope.
        char name[] = "/tmp/quarnel-host-XXXXXX";
        root = mkdtemp(name);
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::string root;
};

TEST_F(HostFolders, CreatingMakesEveryMissingLevel)
{
    const std::string path = root + "/a/b/c";
    EXPECT_TRUE(File_CreateDirectory(path.c_str()));
    EXPECT_TRUE(File_DirectoryExists(path.c_str()));
    EXPECT_TRUE(File_CreateDirectory(path.c_str())) << "an existing folder";
    // The unnamed stream is destroyed at the end of the statement, so the file exists and is
    // closed before the next call.
    std::ofstream(root + "/file") << "x";
    EXPECT_FALSE(File_CreateDirectory((root + "/file/under").c_str())) << "a file in the way";
    EXPECT_FALSE(File_CreateDirectory(""));
}

// The search is kept inside the File_Find functions, with no handle, so each one is closed before
// the next begins. The names are copied as they arrive and sorted, because folder order is not
// fixed.
std::vector<std::string> FindAll(const std::string& save, const std::string& bundle, uint32_t mask)
{
    std::vector<std::string> names;
    File_FindFirst(save.c_str(), bundle.c_str(), mask);
    for (const char* name; (name = File_FindNext()) != nullptr;) names.push_back(name);
    File_FindClose();
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(HostFolders, TheSearchTakesFilesOrFoldersByTheMaskAndEachNameOnce)
{
    // a.d lies in both places and must come out once. The save pattern takes every name, the
    // bundle pattern only those ending in .d.
    std::filesystem::create_directories(root + "/save/sub.d");
    std::filesystem::create_directories(root + "/bundle");
    std::ofstream(root + "/save/a.d") << "x";
    std::ofstream(root + "/bundle/a.d") << "x";
    std::ofstream(root + "/bundle/b.d") << "x";
    const std::string save = root + "/save/*", bundle = root + "/bundle/*.d";
    EXPECT_EQ(FindAll(save, bundle, 0), (std::vector<std::string>{"a.d", "b.d"}));
    // kFileDirectory adds folders to the plain files instead of replacing them.
    EXPECT_EQ(FindAll(save, bundle, kFileDirectory), (std::vector<std::string>{"a.d", "b.d", "sub.d"}));
    EXPECT_EQ(FindAll(save, bundle, kFileArchive), (std::vector<std::string>{"a.d", "b.d"}));
    // With kFileHidden alone the plain files that a mask of 0 returns are left out.
    EXPECT_EQ(FindAll(save, bundle, kFileHidden), (std::vector<std::string>{}));
    EXPECT_EQ(FindAll(root + "/save/.*", "", kFileDirectory), (std::vector<std::string>{})) << "never . or ..";
}

// Runs that start in the same second each get a folder of their own.
TEST_F(HostFolders, TheTemporaryFolderTakesTheNextFreeNumberAndGoesAtShutdown)
{
    const GeneralInfo saved = g_GeneralInfo;
    // A game name with a path in it is not used, so the folder's name must start with the base
    // built from "Quarnel." below.
    g_GeneralInfo.gameName = "../escape";
    const std::string base = std::string(File_GetSystemTempDirectory()) + "Quarnel.";
    // Read before the folder is made, so the number found later cannot be lower. With now = 1000
    // the loop holds 1000 to 1003, and the search has to pass over them.
    const long long now = static_cast<long long>(std::time(nullptr));
    std::vector<std::string> taken;
    // Only the folders made here are removed again: another run may own one.
    for (long long n = now; n < now + 4; ++n) {
        if (std::filesystem::create_directory(base + std::to_string(n))) taken.push_back(base + std::to_string(n));
    }
    File_CreateTempDirectory();
    // Null becomes an empty text, which fails the prefix check below instead of building a string
    // from null.
    const std::string folder = File_GetTempDirectory() != nullptr ? File_GetTempDirectory() : "";
    // Clearing up and restoring the global come before the ASSERT, which would leave the function
    // on failure.
    for (const std::string& t : taken) std::filesystem::remove_all(t);
    g_GeneralInfo = saved;
    ASSERT_TRUE(folder.starts_with(base)) << folder << " (a name that leaves its folder counts as none)";
    // Other runs beside this one make and remove such folders too, so only
    // the numbers held here are sure to be skipped.
    EXPECT_GE(std::stoll(folder.substr(base.size())), now) << folder;
    // The folder's path ends with a separator, which is dropped to match the form of the taken
    // paths.
    EXPECT_EQ(std::find(taken.begin(), taken.end(), folder.substr(0, folder.size() - 1)), taken.end()) << folder << " was taken";
    // With a file inside, the deletion has to remove contents as well as the folder.
    std::ofstream(folder + "inside") << "x";
    File_DeleteTempDirectory();
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(File_GetTempDirectory(), nullptr);
}

} // namespace

namespace {

// Brings the namespace's loopback interface up.
bool LoopbackUp()
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::snprintf(request.ifr_name, sizeof request.ifr_name, "lo");
    // The present flags are read first so that IFF_UP is added to them. After a failed step the
    // remaining ioctl is skipped.
    bool up = s >= 0 && ioctl(s, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = short(request.ifr_flags | IFF_UP);
    up = up && ioctl(s, SIOCSIFFLAGS, &request) == 0;
    if (s >= 0) close(s);
    return up;
}

// In a network namespace of its own a process has only the loopback
// interface, which does not count as a network even when it is up.
TEST(HostNetwork, OnlyLoopbackIsNoConnection)
{
    // The child is a separate process whose test results would be lost, so it answers with one
    // byte: '1' or '0' for the connection, 's' for skip.
    int answer[2];
    ASSERT_EQ(pipe(answer), 0);
    // unshare changes only the process that calls it, so the fork keeps the test runner in its own
    // network.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char result = 's';
        if (unshare(CLONE_NEWNET) == 0 && LoopbackUp()) result = OS_IsNetworkConnected() ? '1' : '0';
        if (write(answer[1], &result, 1) != 1) _exit(2);
        // _exit ends the child at once, without running the remaining tests or the exit handlers
        // and buffered output copied from the parent.
        _exit(0);
    }
    char result = 0;
    EXPECT_EQ(read(answer[0], &result, 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    close(answer[0]);
    close(answer[1]);
    // The skip returns from the test, so the child is reaped and the pipe closed before it.
    if (result == 's') GTEST_SKIP() << "no network namespace can be made here";
    EXPECT_EQ(result, '0');
}

} // namespace
