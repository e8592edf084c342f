// Removing a folder tree: everything inside goes, nothing outside it does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "io/Zip_Unzip.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary root holding a tree to remove and a sibling folder, outside,
// which must survive because links in the tests lead into it.
class FolderRemoveTree : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/quarnel-tree-XXXXXX";
        // mkdtemp fills in the X characters in place, so the pattern has to be a writable array
        // and not a string literal.
        m_root = mkdtemp(pattern);
        fs::create_directories(Path("tree/sub/deeper"));
        fs::create_directories(Path("outside"));
        Write("tree/a.txt");
        Write("tree/sub/deeper/b.txt");
        Write("outside/keep.txt");
    }
    void TearDown() override
    {
        // An ordinary user can't delete entries of a folder without write permission, so a locked
        // folder left by a failed test is reopened first. Where it doesn't exist, chmod fails and
        // the result is ignored.
        chmod(Path("tree/locked").c_str(), 0755);
        fs::remove_all(m_root);
    }
    std::string Path(const std::string& name) const { return m_root + "/" + name; }
    void Write(const std::string& name) const { std::ofstream(Path(name)) << "x"; }

    std::string m_root;
};

TEST_F(FolderRemoveTree, RemovesReadOnlyEntriesAndLinksButNotWhatLinksLeadTo)
{
    fs::create_directory_symlink(Path("outside"), Path("tree/sub/to_outside"));
    fs::create_symlink(Path("outside/keep.txt"), Path("tree/file_link"));
    Write("tree/readonly.txt");
    chmod(Path("tree/readonly.txt").c_str(), 0444);
    fs::create_directories(Path("tree/locked"));
    Write("tree/locked/c.txt");
    // Locked only after c.txt is written, since mode 0555 stops an ordinary user from adding or
    // unlinking entries.
    chmod(Path("tree/locked").c_str(), 0555);

    EXPECT_NE(Folder_RemoveTree(Path("tree/").c_str()), 0);
    // symlink_status doesn't follow links, so a dangling link left at this path would still count
    // as present.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Path("tree"))));
    EXPECT_TRUE(fs::exists(Path("outside/keep.txt")));
}

TEST_F(FolderRemoveTree, RefusesAFolderThatIsALinkAndOneThatIsMissing)
{
    fs::create_directory_symlink(Path("outside"), Path("link"));
    EXPECT_EQ(Folder_RemoveTree(Path("link").c_str()), 0);
    EXPECT_TRUE(fs::exists(Path("outside/keep.txt")));
    EXPECT_EQ(Folder_RemoveTree(Path("missing").c_str()), 0);
    // A plain file is refused too: 0 is the failure result, and the file stays.
    EXPECT_EQ(Folder_RemoveTree(Path("tree/a.txt").c_str()), 0);
    EXPECT_TRUE(fs::exists(Path("tree/a.txt")));
}

} // namespace
