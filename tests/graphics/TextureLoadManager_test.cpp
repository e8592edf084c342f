// Texture groups loaded by the load manager from page files beside the
// game file and in the save area, synchronously and on the job workers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "../code/TestModule.h"
#include "common/ConsoleCapture.h"
#include "common/PngImage.h"
#include "datafile/DataFile.h"
#include "datafile/General.h"
#include "datafile/Textures.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_TextureGroup.h"
#include "graphics/TextureLoadManager.h"
#include "graphics/TextureData.h"
#include "graphics_api/CaptureDevice.h"
#include "platform/JobManager.h"
#include "platform/MemoryManager.h"
#include "io/Paths.h"
#include "runner/Runner_Form.h"

namespace {

// Group numbers follow the order in which LoadData puts the records into the group chunk.
constexpr int32_t kDefaultGroup = 0;
constexpr int32_t kLevelGroup = 1;
constexpr int32_t kLevelPage = 2; // white page 0, TXTR 0 (the fallback) 1, TXTR 1 the level's
// The two colours differ from each other and from the fallback's 0xFFFF0000, so one texel tells
// which file a page was made from.
constexpr uint32_t kBundleColour = 0xFF0000FFu;
constexpr uint32_t kSaveColour = 0xFF00FF00u;

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The save folder does not exist before the first page is written there, and opening a stream
    // would not create it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary, closed at the end of this statement, so the file is complete when
    // the function returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The colour of the first texel of a page's own texture (decoded from the
// data it was made from).
uint32_t FirstTexel(const TexturePage* page)
{
    Image image;
    // Gives 0 for a page without a readable image. The test colours are opaque and so differ from
    // 0.
    if (page == nullptr || page->texture == nullptr || !ReadPngMemory(page->texture->imageData, size_t(page->texture->imageSize), &image)) return 0;
    return image.At(0, 0);
}

// A data file with a Default group holding the fallback page and a dynamic
// group "level" whose one page lives in "level_0.png".
class GroupLoads : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name into the array, so this cannot be a string constant.
        char pattern[] = "/tmp/qn_groups_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        // Puts the save area inside the temporary folder. With the game name set below, save files
        // lie in save/TestGame, where WriteSavePage writes.
        setenv("XDG_DATA_HOME", (m_folder + "/save").c_str(), 1);
        // The bundle folder is worked out once: one an earlier test left
        // would not be this game's.
        File_ReleaseBundleDirectory();
        File_ResetSavePrePend();
        File_SetGameName("TestGame");
        Runner_SetGameFilePath((m_folder + "/game.win").c_str());
        // Created by the first test that needs it and kept: TearDown does not remove it, so later
        // tests share its workers.
        if (g_pJobManager == nullptr) {
            g_pJobManager = new JobManager;
            JobManager_Create(g_pJobManager);
            JobManager_Init(g_pJobManager);
        }
        TestRun_Reset(true);
        // The factory has to be in place before the device is initialised, because that call makes
        // the device through it.
        GraphicsDevice_SetFactory(&GraphicsDevice_CreateCapture);
        ASSERT_TRUE(GR_D3D_Init(nullptr, 64, 48, 0));
        g_TextureLoadManager.Init();
        // The test parameter selects the mode: false loads inside the call, true uses the job
        // workers.
        g_TextureLoadManager.m_asynchronous = GetParam();
        ASSERT_TRUE(LoadData());
    }
    void TearDown() override
    {
        // Textures go while the device that made their device objects still exists, and the game
        // data is released after both.
        TextureData_Free();
        GR_D3D_Shutdown();
        GraphicsDevice_SetFactory(nullptr);
        Runner_ReleaseGameData();
        TestRun_Reset(false);
        File_ReleaseBundleDirectory();
        File_ResetSavePrePend();
        std::filesystem::remove_all(m_folder);
    }
    // Builds two groups of one page each. Page 0 carries its image in the data file; page 1 has a
    // size of 4 x 4 but no image bytes, so its picture has to come from "level_0.png".
    bool LoadData()
    {
        datafile::DataFile file;
        datafile::WriteGeneralChunk(file, {});
        datafile::WriteOptionChunk(file, {});
        datafile::PageEntryRecord fallbackEntry;
        const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(file, {fallbackEntry});
        datafile::TextureGroupRecord defaults;
        defaults.pages = {0};
        datafile::TextureGroupRecord level;
        level.name = "level";
        // Load type 1 makes the group dynamic, so it can be loaded and unloaded by request.
        level.loadType = 1;
        level.pages = {1};
        datafile::TextureGroups_AddChunk(file, {defaults, level});
        datafile::TexturePages_AddChunk(file, {{0, 0, EncodeFlatPng(2, 2, 0xFFFF0000u), 2, 2, 0}, {0, 0, {}, 4, 4, 0}});
        // Names the image on the first page entry as the fallback, which is drawn for pages that
        // have no texture of their own.
        datafile::EmbeddedImages_AddChunk(file, {{"fallbacktexture", 0}}, entries);
        return TextureData_Load(file);
    }
    void WriteBundlePage(uint32_t colour) { WriteFile(m_folder + "/level_0.png", EncodeFlatPng(4, 4, colour)); }
    void WriteSavePage(uint32_t colour) { WriteFile(m_folder + "/save/TestGame/level_0.png", EncodeFlatPng(4, 4, colour)); }
    bool Asynchronous() const { return GetParam(); }
    // Frames of the manager until no request is left (or a time-out).
    void RunUntilIdle()
    {
        // The time limit keeps a request that never finishes from hanging the run. With no request
        // left the loop is skipped, so synchronous tests may call this as well.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((g_TextureLoadManager.PageRequestCount() > 0 || g_TextureLoadManager.GroupRequestCount() > 0) &&
               std::chrono::steady_clock::now() < deadline) {
            g_TextureLoadManager.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A failed ASSERT leaves only this helper; the calling test runs on to its own checks.
        ASSERT_EQ(g_TextureLoadManager.PageRequestCount() + g_TextureLoadManager.GroupRequestCount(), 0);
    }

    std::string m_folder;
};

TEST_P(GroupLoads, TheStatusGoesUnloadedLoadingLoadedFetched)
{
    WriteBundlePage(kBundleColour);
    EXPECT_EQ(TextureGroup_GetStatus(kLevelGroup), 0);
    EXPECT_TRUE(g_TextureLoadManager.LoadGroup(kLevelGroup, false, Asynchronous()));
    // An asynchronous request returns with the group still loading, and Update carries it on. A
    // synchronous one has reached status 2 by the time the call returns.
    if (Asynchronous()) {
        EXPECT_EQ(TextureGroup_GetStatus(kLevelGroup), 1);
        RunUntilIdle();
    }
    EXPECT_EQ(TextureGroup_GetStatus(kLevelGroup), 2);
    const TexturePage* page = TexturePage_GetRecord(kLevelPage);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->borrowed);
    EXPECT_EQ(FirstTexel(page), kBundleColour);
    // Loading only installs the image data. The step from 2 to 3 comes when the device texture is
    // made.
    ASSERT_TRUE(GR_Texture_EnsureCreated(page->texture));
    EXPECT_EQ(TextureGroup_GetStatus(kLevelGroup), 3);
}

TEST_P(GroupLoads, AFetchingLoadMakesTheDeviceTextures)
{
    WriteBundlePage(kBundleColour);
    // The second argument asks for the fetch, so status 3 is reached without a separate
    // EnsureCreated.
    EXPECT_TRUE(g_TextureLoadManager.LoadGroup(kLevelGroup, true, Asynchronous()));
    RunUntilIdle();
    EXPECT_EQ(TextureGroup_GetStatus(kLevelGroup), 3);
    EXPECT_NE(TexturePage_GetRecord(kLevelPage)->texture->device, nullptr);
}

TEST_P(GroupLoads, ADefaultGroupNeedsNoLoadAndCannotBeUnloaded)
{
    ConsoleCapture console;
    // Loading the default group succeeds although it prints a message, while unloading it fails.
    // Index 7 lies past the two groups of the data file.
    EXPECT_TRUE(g_TextureLoadManager.LoadGroup(kDefaultGroup, false, Asynchronous()));
    EXPECT_FALSE(g_TextureLoadManager.UnloadGroup(kDefaultGroup));
    EXPECT_FALSE(g_TextureLoadManager.LoadGroup(7, false, Asynchronous()));
    EXPECT_EQ(console.Output(),
              "TextureLoadManager::LoadGroup(): Only dynamic groups can be loaded with texturegroup_load() - \"Default\" is of type Default\n"
              "TextureLoadManager::UnloadGroup(): Texture group Default is in WAD and can't be unloaded\n"
              "TextureLoadManager::LoadGroup(): Texture group with index 7 not found\n");
    EXPECT_EQ(g_TextureLoadManager.GroupRequestCount(), 0);
}

TEST_P(GroupLoads, ASecondRequestWhileOneIsPendingIsRefused)
{
    if (!Asynchronous()) GTEST_SKIP() << "a synchronous load is never pending";
    WriteBundlePage(kBundleColour);
    EXPECT_TRUE(g_TextureLoadManager.LoadGroup(kLevelGroup, false, true));
    EXPECT_FALSE(g_TextureLoadManager.LoadGroup(kLevelGroup, false, true));
    // The refused call added nothing to the first request.
    EXPECT_EQ(g_TextureLoadManager.GroupRequestCount(), 1);
    RunUntilIdle();
    EXPECT_TRUE(g_TextureLoadManager.LoadGroup(kLevelGroup, false, true)) << "loaded now";
}

TEST_P(GroupLoads, AMissingPageFileFailsThePageAndTheFallbackDraws)
{
    // A synchronous load meets the missing file inside the call and returns false. An asynchronous
    // one returns true because the request was accepted, and the failure shows later on the page
    // and its group.
    EXPECT_EQ(g_TextureLoadManager.LoadGroup(kLevelGroup, false, Asynchronous()), Asynchronous());
    RunUntilIdle();
    const TexturePage* page = TexturePage_GetRecord(kLevelPage);
    EXPECT_EQ(page->loadFailed, -1);
    EXPECT_NE(TextureGroup_GetStatus(kLevelGroup), 2);
    EXPECT_TRUE(TextureGroup_Get(kLevelGroup)->failed);
    // With automatic loading off, the lookup has to answer from what is there and does not start
    // another load.
    g_TextureLoadManager.m_automatic = false;
    const TexturePage* drawn = TexturePage_Get(kLevelPage, false, false, false, true);
    g_TextureLoadManager.m_automatic = true;
    ASSERT_NE(drawn, nullptr);
    EXPECT_TRUE(drawn->borrowed);
    // The borrowed page points at the very texture of page 1, the fallback, and holds no copy of
    // it.
    EXPECT_EQ(drawn->texture, TexturePage_GetRecord(1)->texture);
}

TEST_P(GroupLoads, APageFileInTheSaveAreaWinsOverTheBundle)
{
    WriteBundlePage(kBundleColour);
    WriteSavePage(kSaveColour);
    g_TextureLoadManager.LoadGroup(kLevelGroup, false, Asynchronous());
    RunUntilIdle();
    // Both files have the same name, so the colour is what shows which one was read.
    EXPECT_EQ(FirstTexel(TexturePage_GetRecord(kLevelPage)), kSaveColour);
}

TEST_P(GroupLoads, UnloadingDuringADecodeInstallsNothing)
{
    if (!Asynchronous()) GTEST_SKIP() << "decodes run on workers only when asynchronous";
    WriteBundlePage(kBundleColour);
    ASSERT_TRUE(g_TextureLoadManager.LoadGroup(kLevelGroup, true, true));
    // Until the page's request has handed its data to a decode job.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool decoding = false;
    while (!decoding && std::chrono::steady_clock::now() < deadline) {
        g_TextureLoadManager.Update();
        // Workers change requests too, so the request is found and its state read under the lock.
        // The guard ends with each pass, which leaves the lock free for the next Update.
        MutexGuard lock(g_TextureLoadManager.Lock());
        const int32_t id = g_TextureLoadManager.FindRequestForPage(kLevelPage);
        const TextureLoadRequest* r = id >= 0 ? g_TextureLoadManager.FindPageRequest(id) : nullptr;
        // The install state counts as well, since a quick decode can be over before this thread
        // looks.
        decoding = r != nullptr && (r->state == PAGE_REQUEST_DECODING || r->state == PAGE_REQUEST_INSTALL);
    }
    ASSERT_TRUE(decoding);
    EXPECT_TRUE(g_TextureLoadManager.UnloadGroup(kLevelGroup));
    // Lets whatever is still running finish; only then does an empty texture prove that the late
    // result was dropped.
    RunUntilIdle();
    EXPECT_EQ(TexturePage_GetRecord(kLevelPage)->texture, nullptr);
    EXPECT_EQ(TextureGroup_GetStatus(kLevelGroup), 0);
}

// The parameter becomes the end of the test name, as in
// "Loader/GroupLoads.AFetchingLoadMakesTheDeviceTextures/Synchronous".
INSTANTIATE_TEST_SUITE_P(Loader, GroupLoads, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Asynchronous" : "Synchronous"; });

TEST_P(GroupLoads, AddingAGroupNeverTakesTheSlotOfALiveOne)
{
    if (Asynchronous()) GTEST_SKIP() << "no load involved";
    ConsoleCapture console;
    int32_t first = -1;
    TextureGroup* added = TextureGroup_Add(&first);
    ASSERT_NE(added, nullptr);
    // Marks the group as made at run time, which is what allows its deletion at the end.
    added->loadType = TEXTURE_GROUP_RUNTIME;
    int32_t second = -1;
    TextureGroup_Add(&second)->loadType = TEXTURE_GROUP_RUNTIME;
    // The two calls try index 0 and then index 1, find both in use, report it and take other
    // slots.
    EXPECT_EQ(console.Output(),
              "Trying to reuse texture group ID 0 which is still in use!\n"
              "Trying to reuse texture group ID 1 which is still in use!\n");
    EXPECT_GT(first, kLevelGroup);
    EXPECT_GT(second, kLevelGroup);
    EXPECT_NE(first, second);
    EXPECT_STREQ(TextureGroup_Get(kDefaultGroup)->name, "Default");
    EXPECT_STREQ(TextureGroup_Get(kLevelGroup)->name, "level");
    EXPECT_EQ(TextureGroup_Get(kLevelGroup)->pageCount, 1);
    EXPECT_TRUE(TextureGroup_Delete(first));
    EXPECT_FALSE(TextureGroup_Delete(kLevelGroup)) << "only run-time groups are deleted";
}

} // namespace
