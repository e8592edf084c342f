// Skeleton sprites and instances below the program: the SPRT payload's
// page registration and bounds checks, the file path split, the data
// queries, the image_index time base, and the slots drawn into the capture
// device with their colours, blend states and clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "animation/Skeleton_Instance.h"
#include "common/ConsoleCapture.h"
#include "common/PngImage.h"
#include "datafile/Sprites.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/CaptureDevice.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "io/Paths.h"
#include "platform/Timing.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_Skeleton.h"

namespace {

const char kAtlas[] = "a.png\nsize: 4, 4\nred\n  xy: 0, 0\n  size: 4, 4\n\nb.png\nsize: 4, 4\n\nc.png\nsize: 4, 4\n";

// A 3 s animation "spin" and a 1 s "nod"; "s" shows "red" (16 x 16, colour
// half grey), the slot's colour is pure red; three skins name b, a, b for it.
const char kSkeleton[] = R"({
  "bones": [ {"name": "root"} ],
  "slots": [ {"name": "s", "bone": "root", "attachment": "red", "color": "ff0000ff", "blend": "additive"},
             {"name": "clip", "bone": "root"} ],
  "skins": [ {"name": "default", "attachments": {"s": {"red": {"width": 16, "height": 16, "color": "808080ff"}, "b": {"path": "red"}},
                                                  "clip": {"c": {"type": "clipping", "vertexCount": 3, "vertices": [-8, -8, 8, -8, -8, 8]}}}},
             {"name": "one", "attachments": {"s": {"a": {"path": "red"}}}},
             {"name": "two", "attachments": {"s": {"b": {"path": "red"}}}} ],
  "animations": {
    "spin": { "bones": {"root": {"rotate": [ {"time": 0, "angle": 0}, {"time": 3, "angle": 360} ]}} },
    "nod": { "bones": {"root": {"rotate": [ {"time": 0, "angle": 0}, {"time": 1, "angle": 10} ]}} }
  }
})";

// The payload's text area as the data file stores it: scrambled JSON, then
// scrambled atlas, then P page records.
std::vector<uint8_t> StoredTexts(uint32_t pages)
{
    std::vector<uint8_t> out = datafile::Skeleton_Scramble(kSkeleton);
    const std::vector<uint8_t> atlas = datafile::Skeleton_Scramble(kAtlas);
    out.insert(out.end(), atlas.begin(), atlas.end());
    for (uint32_t i = 0; i < pages; ++i) {
        const uint32_t record[3] = {4 + i, 8 + i, 99};
        const auto* bytes = reinterpret_cast<const uint8_t*>(record);
        out.insert(out.end(), bytes, bytes + 12);
    }
    return out;
}

class SkeletonSprites : public testing::Test {
protected:
    void SetUp() override
    {
        m_entries[0].page = 7;
        m_entries[1].page = -2; // read as a signed 16-bit page number
        m_list[0] = &m_entries[0];
        m_list[1] = &m_entries[1];
        m_sprite.m_frameEntries = m_list;
        m_sprite.m_frameEntryCount = 2;
        m_sprite.m_playbackSpeedType = SPRITE_SPEED_PER_SECOND;
        m_sprite.m_playbackSpeed = 10;
    }
    void TearDown() override
    {
        m_sprite.m_frameEntries = nullptr;
        m_sprite.m_frameEntryCount = 0;
    }
    void Load(CSkeletonSprite& skeleton)
    {
        m_texts = StoredTexts(2);
        ASSERT_TRUE(skeleton.LoadFromChunk(m_texts.data(), sizeof kSkeleton - 1, sizeof kAtlas - 1, 2, &m_sprite)) << skeleton.LastError();
    }
    TexturePageEntry m_entries[2] = {};
    const TexturePageEntry* m_list[2] = {};
    CSprite m_sprite;
    std::vector<uint8_t> m_texts;
};

TEST_F(SkeletonSprites, PagesTakeTheRegisteredEntriesAndTheLastOneServesExtraPages)
{
    CSkeletonSprite skeleton;
    Load(skeleton);
    // The texts are plain in place now.
    EXPECT_EQ(std::memcmp(m_texts.data(), kSkeleton, sizeof kSkeleton - 1), 0);
    EXPECT_EQ(std::memcmp(m_texts.data() + sizeof kSkeleton - 1, kAtlas, sizeof kAtlas - 1), 0);
    ASSERT_EQ(skeleton.GetAtlasPageCount(), 3);
    const std::vector<std::pair<int32_t, int32_t>> textures = {{0, 7}, {1, -2}, {2, -2}, {5, 7}, {-1, 7}};
    for (const auto& [page, texture] : textures) EXPECT_EQ(skeleton.GetAtlasTexture(page), texture) << page;
    EXPECT_EQ(CSkeletonSprite().GetAtlasTexture(0), -1);
}

TEST_F(SkeletonSprites, OlderVersionsRegisterOnePageWithoutAnEntry)
{
    m_texts = StoredTexts(0);
    const uint32_t words[3] = {1, 4, 4};
    CSkeletonSprite skeleton;
    ASSERT_TRUE(skeleton.LoadFromChunkV1(m_texts.data(), sizeof kSkeleton - 1, sizeof kAtlas - 1, words)) << skeleton.LastError();
    // Three atlas pages share the one registration, which names no texture.
    EXPECT_EQ(skeleton.GetAtlasPageCount(), 3);
    EXPECT_EQ(skeleton.GetAtlasTexture(0), -1);
}

// The payload: frame count 0, then version, reserved, J, A, P.
std::vector<uint8_t> Payload(uint32_t version, uint32_t jsonLength, const std::vector<uint8_t>& texts)
{
    const uint32_t head[6] = {0, version, 0, jsonLength, uint32_t(sizeof kAtlas - 1), 2};
    std::vector<uint8_t> out(reinterpret_cast<const uint8_t*>(head), reinterpret_cast<const uint8_t*>(head) + sizeof head);
    out.insert(out.end(), texts.begin(), texts.end());
    return out;
}

TEST_F(SkeletonSprites, PayloadsThatBreakTheChunkOrTheVersionLoadNothingAndUnscrambleNothing)
{
    const std::vector<uint8_t> stored = StoredTexts(2);
    struct Case {
        uint32_t version, jsonLength;
        size_t cut; // bytes dropped from the end of the chunk
    };
    for (const Case& c : {Case{4, sizeof kSkeleton - 1, 0}, Case{3, 0xFFFFFFF0u, 0}, Case{3, sizeof kSkeleton - 1, 1}}) {
        std::vector<uint8_t> chunk = Payload(c.version, c.jsonLength, stored);
        const std::vector<uint8_t> before = chunk;
        CSprite sprite;
        sprite.m_fromData = true; // as the chunk reader marks it, so the sprite frees its entry list
        sprite.LoadSkeleton(chunk.data() + 4, 0, chunk.data(), chunk.data() + chunk.size() - c.cut, chunk.data() + chunk.size());
        EXPECT_EQ(sprite.m_skeletonSprite, nullptr) << c.version << " " << c.cut;
        EXPECT_EQ(chunk, before) << c.version << " " << c.cut;
    }
    std::vector<uint8_t> chunk = Payload(3, sizeof kSkeleton - 1, stored);
    CSprite sprite;
    sprite.m_fromData = true;
    sprite.LoadSkeleton(chunk.data() + 4, 0, chunk.data(), chunk.data() + chunk.size(), chunk.data() + chunk.size());
    ASSERT_NE(sprite.m_skeletonSprite, nullptr);
    EXPECT_TRUE(sprite.m_skeletonSprite->IsValid()) << sprite.m_skeletonSprite->LastError();
}

TEST_F(SkeletonSprites, SlotAttachmentNamesOfAllSkinsAreSortedWithoutRepeats)
{
    CSkeletonSprite skeleton;
    Load(skeleton);
    EXPECT_EQ(skeleton.GetSlotAttachmentNames(skeleton.Data()->FindSlot("s")), std::vector<std::string>({"a", "b", "red"}));
    for (int32_t none : {-1, int32_t(skeleton.Data()->slots.size())}) EXPECT_EQ(skeleton.GetSlotAttachmentNames(none), std::vector<std::string>()) << none;
}

TEST(SkeletonPaths, TheLastDotEndsTheNameAndTheLastSeparatorTheFolder)
{
    const std::vector<std::vector<std::string>> cases = {
        {"dir/sub/hero.json", "dir/sub/", "hero"}, {"a.b/c", "a.b/", "c"}, {"x\\y.z.json", "x\\", "y.z"}, {"plain", "", "plain"}};
    for (const auto& c : cases) {
        std::string folder, name;
        Skeleton_SplitPath(c[0], &folder, &name);
        EXPECT_EQ(folder, c[1]) << c[0];
        EXPECT_EQ(name, c[2]) << c[0];
    }
}

// At 10 frames a second the 3 s animation is 30 frames long (L); the game
// runs at 30 frames a second, so GetFrame counts 3 game frames per image
// frame, modulo 90. A step is forward or backward when it is shorter than
// L / 2, else a jump (direction 0) that moves by the plain difference.
TEST_F(SkeletonSprites, ImageIndexStepsBecomeSecondsByTheirDirection)
{
    Timing_SetFPS(&g_GameTiming, 30);
    CSkeletonSprite skeleton;
    Load(skeleton);
    CSkeletonInstance record(&skeleton);
    struct Step {
        float index;
        float frame;
        const char* what;
    };
    const std::vector<Step> steps = {
        {0, 0, "the first pose"},
        {1, 3, "0 to 1 is 0.1 s"},
        {28, 84, "a jump forward"},
        {29, 87, "a forward step"},
        {1, 3, "after a forward step 29 to 1 goes on 2 frames, over the end"},
        {20, 60, "a jump forward"},
        {2, 6, "a jump back"},
        {1, 3, "a backward step"},
        {29, 87, "after a backward step 1 to 29 goes back 2 frames"},
        {1, 3, "a jump back"},
        {29, 87, "after a jump 1 to 29 goes on 28 frames"},
    };
    for (const Step& s : steps) {
        record.Update(s.index, 1, 1, 0, nullptr, &m_sprite);
        EXPECT_NEAR(record.GetFrame(0), s.frame, 1e-3) << s.what;
    }
    Timing_SetFPS(&g_GameTiming, 0);
}

TEST_F(SkeletonSprites, AnAngleAloneReposesWithoutTimeAndNaNIsNoStep)
{
    Timing_SetFPS(&g_GameTiming, 30);
    CSkeletonSprite skeleton;
    Load(skeleton);
    CSkeletonInstance record(&skeleton);
    record.Update(0, 1, 1, 0, nullptr, &m_sprite);
    record.Update(3, 1, 1, 0, nullptr, &m_sprite);
    const float frame = record.GetFrame(0);
    EXPECT_FALSE(record.Update(3, 1, 1, 0, nullptr, &m_sprite));
    EXPECT_TRUE(record.Update(3, 1, 1, 45, nullptr, &m_sprite));
    EXPECT_FLOAT_EQ(record.GetFrame(0), frame);
    record.Update(std::nanf(""), 1, 1, 45, nullptr, &m_sprite);
    EXPECT_FLOAT_EQ(record.GetFrame(0), frame);
    Timing_SetFPS(&g_GameTiming, 0);
}

// Drawn into the capture device: the skeleton's pages are one white 4 x 4
// texture page.
class SkeletonDrawing : public SkeletonSprites {
protected:
    void SetUp() override
    {
        SkeletonSprites::SetUp();
        GraphicsDevice_SetFactory(&GraphicsDevice_CreateCapture);
        ASSERT_TRUE(GR_D3D_Init(nullptr, 64, 48, 0));
        const std::vector<uint8_t> white(64, 0xFF);
        const int32_t page = TexturePage_CreateFromPixels(4, 4, white.data(), 64, SURFACE_RGBA8, 0);
        for (TexturePageEntry& e : m_entries) {
            e = {};
            e.sourceWidth = e.sourceHeight = e.targetWidth = e.targetHeight = e.boundingWidth = e.boundingHeight = 4;
            e.page = int16_t(page);
        }
        Load(m_skeleton);
        m_device = static_cast<CCaptureDevice*>(g_pGraphicsDevice);
        GR_D3D_BeginFrame();
    }
    void TearDown() override
    {
        g_SkeletonBlendModes = false;
        g_SkeletonBlendOverride = true;
        m_skeleton.Free();
        GR_D3D_Shutdown();
        GraphicsDevice_SetFactory(nullptr);
        SkeletonSprites::TearDown();
    }
    // The batches of one draw of the skeleton at (32, 24), as its slots show.
    std::vector<CaptureBatch> Draw(const char* clip = nullptr)
    {
        m_device->ClearEvents();
        CSkeletonInstance record(&m_skeleton);
        record.Update(0, 1, 1, 0, nullptr, &m_sprite);
        if (clip != nullptr) {
            // The clipping slot shows its attachment and comes first.
            auto& skeleton = const_cast<qnskel::Skeleton&>(*record.Skeleton());
            skeleton.slots[1].attachment = skeleton.GetAttachment(1, clip);
            skeleton.drawOrder = {1, 0};
        }
        m_skeleton.DrawSkeleton(*record.Skeleton(), 32, 24, 0xFFFFFF, 1, 0);
        VertexBuilder_Flush();
        std::vector<CaptureBatch> batches;
        for (int32_t i = 0; i < m_device->BatchCount(); ++i) batches.push_back(m_device->Batch(i));
        return batches;
    }
    static uint32_t Colour(const CaptureBatch& b, int32_t vertex)
    {
        uint32_t word;
        std::memcpy(&word, b.vertices + 24 * vertex + 8, 4);
        return word;
    }
    CSkeletonSprite m_skeleton;
    CCaptureDevice* m_device = nullptr;
};

TEST_F(SkeletonDrawing, ARegionIsSixVerticesColouredBySlotAndAttachmentAndAClippedOneItsClippedTriangles)
{
    const std::vector<CaptureBatch> plain = Draw();
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].vertexCount, 6);
    // Slot red (1, 0, 0, 1) times attachment grey (128 / 255): red 128 × 255 / 255, truncated.
    EXPECT_EQ(Colour(plain[0], 0), 0xFF000080u);
    // The clip triangle keeps the lower left half of the 16 x 16 region
    // (y up): triangles of 128 square pixels in all, each vertex on its side
    // of the diagonal.
    const std::vector<CaptureBatch> clipped = Draw("c");
    ASSERT_EQ(clipped.size(), 1u);
    const CaptureBatch& b = clipped[0];
    ASSERT_EQ(b.vertexCount % 3, 0);
    EXPECT_GE(b.vertexCount, 6);
    float area = 0;
    for (int32_t i = 0; i < b.vertexCount; i += 3) {
        float p[3][2];
        for (int32_t k = 0; k < 3; ++k) {
            std::memcpy(p[k], b.vertices + 24 * (i + k) + 12, 8);
            EXPECT_LE((p[k][0] - 32) - (p[k][1] - 24), 1e-3) << i + k;
        }
        area += std::fabs((p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[1][1] - p[0][1]) * (p[2][0] - p[0][0])) / 2;
    }
    EXPECT_NEAR(area, 128, 1e-2);
}

TEST_F(SkeletonDrawing, BlendModesSetTheSlotsFactorsAndTheOverrideLeavesStraightPagesAlone)
{
    g_SkeletonBlendModes = true;
    std::vector<CaptureBatch> batches = Draw();
    ASSERT_EQ(batches.size(), 1u);
    // Additive on a straight page: source alpha, one.
    EXPECT_EQ(batches[0].blend.srcColour, 5);
    EXPECT_EQ(batches[0].blend.dstColour, 2);
    EXPECT_EQ(batches[0].blend.dstAlpha, 2);
    // Put back after the pass.
    EXPECT_EQ(g_RenderStateManager.GetRenderState(7), 6);
    g_SkeletonBlendModes = false;
    batches = Draw();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].blend.srcColour, 5);
    EXPECT_EQ(batches[0].blend.dstColour, 6);
}

// Pairs read from the save area: pages chosen by their first bytes, the
// texture taking the decoded size; a page of unknown magic has no texture
// and draws nothing; a text the kit refuses prints its message.
class SkeletonFiles : public SkeletonDrawing {
protected:
    void SetUp() override
    {
        SkeletonDrawing::SetUp();
        char pattern[] = "/tmp/quarnel-skeleton-XXXXXX";
        m_root = mkdtemp(pattern);
        std::filesystem::create_directories(m_root + "/data/Skel");
        setenv("XDG_DATA_HOME", (m_root + "/data").c_str(), 1);
        File_ResetSavePrePend();
        File_SetGameName("Skel");
        m_game = m_root + "/game.win";
        File_ReleaseBundleDirectory();
        Runner_SetGameFilePath(m_game.c_str());
    }
    void TearDown() override
    {
        File_ResetSavePrePend();
        File_ReleaseBundleDirectory();
        std::filesystem::remove_all(m_root);
        SkeletonDrawing::TearDown();
    }
    void Write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(m_root + "/data/Skel/" + name, std::ios::binary) << bytes;
    }
    // A one-region pair whose atlas says the page is 64 x 64.
    void WritePair(const std::string& name, const std::string& page)
    {
        Write(name + ".atlas", name + ".png\nsize: 64, 64\nred\n  xy: 0, 0\n  size: 2, 2\n");
        Write(name + ".json", R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "attachment": "red"}],
            "skins": [{"name": "default", "attachments": {"s": {"red": {"width": 8, "height": 8}}}}]})");
        Write(name + ".png", page);
    }
    int32_t DrawnVertices(CSkeletonSprite& skeleton)
    {
        m_device->ClearEvents();
        CSkeletonInstance record(&skeleton);
        record.Update(0, 1, 1, 0, nullptr, nullptr);
        skeleton.DrawSkeleton(*record.Skeleton(), 8, 8, 0xFFFFFF, 1, 0);
        VertexBuilder_Flush();
        int32_t count = 0;
        for (int32_t i = 0; i < m_device->BatchCount(); ++i) count += m_device->Batch(i).vertexCount;
        return count;
    }
    std::string m_root;
    std::string m_game;
};

TEST_F(SkeletonFiles, PagesDecodeByMagicAndUnknownOnesDrawNothing)
{
    const std::vector<uint8_t> png = EncodeFlatPng(2, 2, 0xFF0000FFu);
    WritePair("good", std::string(png.begin(), png.end()));
    WritePair("odd", std::string("WHAT") + std::string(60, '\0'));
    // A RAW header claiming more pixels than follow.
    const uint32_t raw[4] = {0x20574152u, 16, 16, 0};
    WritePair("short", std::string(reinterpret_cast<const char*>(raw), sizeof raw) + std::string(8, '\xff'));
    const std::vector<std::pair<std::string, int32_t>> cases = {{"good", 6}, {"odd", 0}, {"short", 0}};
    for (const auto& [name, vertices] : cases) {
        ConsoleCapture console;
        CSkeletonSprite skeleton;
        ASSERT_TRUE(skeleton.LoadFromFile((name + ".json").c_str(), -1)) << name << console.Debug();
        EXPECT_NE(console.Debug().find("First region name: red, x: 0, y: 0\n"), std::string::npos) << name;
        EXPECT_NE(console.Debug().find("Default skin name: default\n"), std::string::npos) << name;
        EXPECT_EQ(DrawnVertices(skeleton), vertices) << name;
        if (vertices > 0) {
            // The page takes the decoded image's size, not the atlas's 64.
            const TexturePage* page = TexturePage_GetRecord(skeleton.GetAtlasTexture(0));
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->width, 2);
        } else {
            EXPECT_EQ(skeleton.GetAtlasTexture(0), -1) << name;
        }
    }
}

TEST_F(SkeletonFiles, ARefusedTextPrintsTheKitsMessageAndLeavesTheSpriteInvalid)
{
    Write("bad.atlas", "bad.png\nsize: 4, 4\n");
    Write("bad.json", R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "nope"}]})");
    ConsoleCapture console;
    CSkeletonSprite skeleton;
    EXPECT_FALSE(skeleton.LoadFromFile("bad.json", -1));
    EXPECT_FALSE(skeleton.IsValid());
    EXPECT_NE(console.Debug().find("Error: slot bone not found: nope\n"), std::string::npos) << console.Debug();
    // Without its atlas nothing is read at all.
    Write("lone.json", "{}");
    EXPECT_FALSE(CSkeletonSprite().LoadFromFile("lone.json", -1));
}

} // namespace
