// The SPRT reader on chunks written by tools/datafile: both layouts, the
// kind data offsets of every version, stored masks and the bounding radius.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <optional>
#include <vector>

#include "code/Code_Error.h"
#include "common/ConsoleCapture.h"
#include "common/ScriptErrorCapture.h"
#include "datafile/Sprites.h"
#include "graphics/Graphics_Bitmap32.h"
#include "datafile/Textures.h"
#include "sequence/Sequence_Main.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_NineSlice.h"

#include "sprite/CollectorGlobals.h"

namespace {

class SpriteLoad : public testing::Test {
protected:
    void TearDown() override { Sprite_Init(); }

    // Builds the file and hands its SPRT chunk to the reader.
    void Load(const std::vector<std::optional<datafile::SpriteRecord>>& sprites, size_t entryCount = 4)
    {
        Build(sprites, entryCount);
        ASSERT_TRUE(ReadSprites());
    }
    void Build(const std::vector<std::optional<datafile::SpriteRecord>>& sprites, size_t entryCount = 4)
    {
        datafile::DataFile file;
        const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(file, std::vector<datafile::PageEntryRecord>(entryCount));
        datafile::Sprites_AddChunk(file, sprites, entries);
        m_bytes = file.Build();
    }
    // The reader on the file's SPRT chunk as it stands.
    bool ReadSprites()
    {
        size_t at = 8;
        while (std::memcmp(m_bytes.data() + at, "SPRT", 4) != 0) at += 8 + datafile::ReadU32(m_bytes, at + 4);
        return Sprite_LoadChunk(m_bytes.data() + at + 8, datafile::ReadU32(m_bytes, at + 4), m_bytes.data(), int64_t(m_bytes.size()));
    }
    const TexturePageEntry* FrameAddress(int frame) const { return Sprite_Get(0)->m_frameEntries[frame]; }

    std::vector<uint8_t> m_bytes;
};

datafile::SpriteRecord ThreeFrames()
{
    datafile::SpriteRecord s;
    s.frames = {0, 1, 2};
    return s;
}

TEST_F(SpriteLoad, EveryLayoutFindsItsFrameEntries)
{
    struct Case {
        const char* what;
        bool countAt60;
        int32_t version;
    };
    const Case cases[] = {{"plain, count in the head", false, 0}, {"plain, count at 60", true, 0}, {"version 1, data at 76", false, 1},
                          {"version 2, data at 80", false, 2}, {"version 3, data at 84", false, 3}};
    for (const Case& c : cases) {
        datafile::SpriteRecord s = ThreeFrames();
        s.plainCountAt60 = c.countAt60;
        s.version = c.version;
        s.playbackSpeed = 12;
        Load({s});
        const CSprite* sprite = Sprite_Get(0);
        ASSERT_NE(sprite, nullptr) << c.what;
        EXPECT_EQ(sprite->m_numb, 3) << c.what;
        // Entries are 22 bytes apart in the TPAG chunk.
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(FrameAddress(2)) - reinterpret_cast<const uint8_t*>(FrameAddress(0)), 44) << c.what;
        EXPECT_EQ(sprite->m_playbackSpeed, c.version > 0 ? 12.0f : 30.0f) << c.what;
    }
}

// A record whose frame list is empty, or whose short versioned head ends
// the chunk, loads first or last alike; a frameless record reads nothing
// of the record after it.
TEST_F(SpriteLoad, RecordsWithoutFramesLoadFirstOrLast)
{
    datafile::SpriteRecord frameless;
    datafile::SpriteRecord vector;
    vector.version = 1;
    vector.kind = 3;
    struct Case {
        const char* what;
        datafile::SpriteRecord record;
        int32_t kind;
    };
    const Case cases[] = {{"plain, no frames", frameless, 0}, {"version 1 vector, head of 76 bytes", vector, 3}};
    for (const Case& c : cases) {
        for (const bool last : {false, true}) {
            const int32_t at = last ? 1 : 0;
            Build(last ? std::vector<std::optional<datafile::SpriteRecord>>{ThreeFrames(), c.record}
                       : std::vector<std::optional<datafile::SpriteRecord>>{c.record, ThreeFrames()});
            const std::string report = ScriptError_Capture([&] { EXPECT_TRUE(ReadSprites()) << c.what << (last ? " last" : " first"); });
            EXPECT_EQ(report, "") << c.what;
            ASSERT_NE(Sprite_Get(at), nullptr) << c.what;
            EXPECT_EQ(Sprite_Get(at)->m_kind, c.kind) << c.what;
            EXPECT_EQ(Sprite_Get(at)->m_numb, 0) << c.what;
            EXPECT_EQ(Sprite_Get(at)->GetStoredMask(0), nullptr) << c.what;
            EXPECT_EQ(Sprite_Get(1 - at)->m_numb, 3) << c.what;
            Sprite_Init();
        }
    }
}

TEST_F(SpriteLoad, StoredMasksCoverTheBoxRowByRow)
{
    datafile::SpriteRecord s = ThreeFrames();
    s.width = 16;
    s.height = 4;
    s.bboxLeft = 0;
    s.bboxRight = 9;
    s.bboxTop = 0;
    s.bboxBottom = 2;
    s.maskCount = 3;
    s.maskBytes.resize(18);
    Load({s});
    const CSprite* sprite = Sprite_Get(0);
    EXPECT_EQ(sprite->MaskRows(), 3);
    EXPECT_EQ(sprite->MaskRowBytes(), 2);
    EXPECT_TRUE(sprite->m_separateMasks);
    EXPECT_EQ(sprite->GetStoredMask(1) - sprite->GetStoredMask(0), 6);
    EXPECT_EQ(sprite->GetStoredMask(4), sprite->GetStoredMask(1));
    EXPECT_EQ(sprite->GetStoredMask(-1), sprite->GetStoredMask(2));
}

TEST_F(SpriteLoad, OneStoredMaskServesEveryFrame)
{
    datafile::SpriteRecord s = ThreeFrames();
    s.maskCount = 1;
    s.maskBytes = {0x80};
    Load({s});
    const CSprite* sprite = Sprite_Get(0);
    EXPECT_FALSE(sprite->m_separateMasks);
    EXPECT_EQ(sprite->GetStoredMask(2), sprite->GetStoredMask(0));
}

TEST_F(SpriteLoad, MasksThatDoNotFitTheChunkAreNotKept)
{
    struct Case {
        const char* what;
        int32_t boxEdge; // right and bottom
        int32_t maskCount;
    };
    const Case cases[] = {
        {"512 bytes each, none written", 63, 1000},
        // Their size times their count overflowed 64 bits (found by fuzzing
        // the load path).
        {"a box of 2^24 pixels and the most masks", 1 << 24, INT32_MAX},
    };
    for (const Case& c : cases) {
        datafile::SpriteRecord s = ThreeFrames();
        s.bboxRight = c.boxEdge;
        s.bboxBottom = c.boxEdge;
        s.maskCount = c.maskCount;
        Load({s});
        EXPECT_EQ(Sprite_Get(0)->GetStoredMask(0), nullptr) << c.what;
        EXPECT_EQ(Sprite_Get(0)->m_storedMaskCount, 0) << c.what;
    }
}

TEST_F(SpriteLoad, BoundingRadiusIsTheFarthestCornerRoundedUp)
{
    struct Case {
        int32_t width, height, originX, originY, radius;
    };
    const Case cases[] = {{16, 16, 8, 8, 12}, {16, 16, 0, 0, 23}, {10, 4, 10, 4, 11}};
    for (const Case& c : cases) {
        datafile::SpriteRecord s = ThreeFrames();
        s.width = c.width;
        s.height = c.height;
        s.originX = c.originX;
        s.originY = c.originY;
        Load({s});
        EXPECT_EQ(Sprite_Get(0)->m_boundingRadius, c.radius) << c.width << "x" << c.height << " at " << c.originX << "," << c.originY;
    }
}

TEST_F(SpriteLoad, EmptyIndicesStayEmptyAndUndefined)
{
    Load({std::nullopt, ThreeFrames()});
    EXPECT_EQ(Sprite_Get(0), nullptr);
    EXPECT_STREQ(Sprite_GetName(0), "<undefined>");
    EXPECT_STREQ(Sprite_GetName(7), "<undefined>");
    EXPECT_EQ(Sprite_CountExisting(), 1);
    EXPECT_EQ(Sprite_Get(1)->m_index, 1);
}

// Found by fuzzing the load path: a frame count or a record offset that
// reaches past the chunk made the reader read beyond it. Such a file fails
// the load naming the sprite and what lies outside.
TEST_F(SpriteLoad, ARecordReachingPastItsChunkFailsTheLoad)
{
    // A value standing for the offset of the file's last 21 bytes, one short
    // of an entry, which only the loaded file knows.
    constexpr uint32_t kLastBytes = 0xFFFFFFFFu;
    struct Case {
        const char* what;
        int32_t at; // from the record, or -1: the record's offset in the table
        uint32_t value;
        const char* report;
        int32_t version = 0;
        int32_t chunkEndsAfter = -1; // bytes of the record the chunk still holds, or -1: all
    };
    const Case cases[] = {
        {"a frame count past the chunk", 56, 100000, "Sprite 0: its frame list lies outside its chunk"},
        {"a record past the chunk", -1, 0x7FFFFFF0u, "Sprite 0: its record lies outside its chunk"},
        {"a record before the chunk", -1, 8, "Sprite 0: its record lies outside its chunk"},
        // Read as floats the box would lose its pixels, and its height would
        // overflow the mask's row count.
        {"a box bottom near the int32 limit", 20, 0x7FFFFFFFu, "Sprite 0: its collision box reaches past 16777216 pixels"},
        {"a box left below the negative limit", 12, uint32_t(-16777217), "Sprite 0: its collision box reaches past 16777216 pixels"},
        // The frame count of a version 3 record follows its 84-byte head.
        {"a version 3 head that ends the chunk", 60, 3, "Sprite 0: its frame count lies outside its chunk", 3, 84},
        // Found by fuzzing the load path: the entry was used in place, read past the file.
        {"a frame's entry past the file", 60, 0x7FFFFFF0u, "Sprite 0: a frame's texture entry lies outside the file"},
        {"a frame's entry at the last 21 bytes of the file", 60, kLastBytes, "Sprite 0: a frame's texture entry lies outside the file"},
    };
    for (const Case& c : cases) {
        datafile::SpriteRecord record = ThreeFrames();
        record.version = c.version;
        Load({record});
        Sprite_Init();
        size_t chunk = 8;
        while (std::memcmp(m_bytes.data() + chunk, "SPRT", 4) != 0) chunk += 8 + datafile::ReadU32(m_bytes, chunk + 4);
        const size_t table = chunk + 8 + 4;
        const size_t recordAt = datafile::ReadU32(m_bytes, table);
        const uint32_t length = c.chunkEndsAfter < 0 ? datafile::ReadU32(m_bytes, chunk + 4) : uint32_t(recordAt + size_t(c.chunkEndsAfter) - (chunk + 8));
        const size_t at = c.at < 0 ? table : recordAt + size_t(c.at);
        const uint32_t value = c.value == kLastBytes ? uint32_t(m_bytes.size() - 21) : c.value;
        std::memcpy(m_bytes.data() + at, &value, 4);
        bool loaded = true;
        const std::string report = ScriptError_Capture(
            [&] { loaded = Sprite_LoadChunk(m_bytes.data() + chunk + 8, length, m_bytes.data(), int64_t(m_bytes.size())); });
        EXPECT_FALSE(loaded) << c.what;
        EXPECT_EQ(report, std::string("Error on load\n") + c.report + "\n\n") << c.what;
        EXPECT_EQ(Sprite_CountExisting(), 0) << c.what;
        // The failed load quits the run: the next row starts another.
        g_ErrorQuitting = false;
    }
}

TEST_F(SpriteLoad, FrameSelectionFloorsThenWraps)
{
    EXPECT_EQ(Sprite_WrapFrame(-1, 3), 2);
    EXPECT_EQ(Sprite_WrapFrame(7, 3), 1);
    EXPECT_EQ(Sprite_WrapFrame(-4, 3), 2);
    EXPECT_EQ(Math_FModPositive(-0.5f, 4), 3.5f);
    EXPECT_EQ(Math_FModPositive(5, 0), 5);
}

} // namespace

namespace {

// A run-time sprite of one opaque 4 x 1 frame with the given manual box.
void MakeOneFrame(CSprite& sprite, SpriteRect box)
{
    sprite.m_numb = 1;
    sprite.m_collisionKind = SPRITE_COLLISION_PRECISE;
    sprite.m_bbox = box;
    sprite.m_bitmaps = static_cast<CBitmap32**>(MEM_ALLOC(sizeof(CBitmap32*)));
    sprite.m_bitmaps[0] = new CBitmap32(4, 1, 0xFFFFFF);
    sprite.m_bitmapCount = 1;
}

TEST(SpriteMasks, PixelsLeftOfTheBitmapCountAsClear)
{
    CSprite sprite;
    MakeOneFrame(sprite, {-2, 0, 5, 0});
    sprite.BuildMasks();
    ASSERT_TRUE(sprite.m_masksBuilt);
    ASSERT_EQ(sprite.MaskRowBytes(), 1);
    // x = -2 and -1 lie before the pixels; x = 0..3 are solid; 4 and 5 too far.
    EXPECT_EQ(sprite.m_masks[0][0], 0x3C);
}

TEST(SpriteMasks, ABoxStandingUpsideDownBuildsNoMask)
{
    CSprite sprite;
    MakeOneFrame(sprite, {0, 3, 3, 0});
    sprite.BuildMasks();
    EXPECT_FALSE(sprite.m_masksBuilt);
    EXPECT_EQ(sprite.m_masks, nullptr);
}

} // namespace

namespace {

TEST_F(SpriteLoad, NineSliceSettingsOfTheRecordAreTakenAsTheyStand)
{
    datafile::SpriteRecord s = ThreeFrames();
    s.version = 3;
    s.nineSlice = datafile::NineSliceRecord{1, 2, 3, 4, true, {0, 1, 2, 3, 9}};
    Test_EnsureCollectorGlobals();
    Load({s});
    const CNineSliceData* n = Sprite_Get(0)->m_nineSlice;
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->m_left, 1);
    EXPECT_EQ(n->m_top, 2);
    EXPECT_EQ(n->m_right, 3);
    EXPECT_EQ(n->m_bottom, 4);
    EXPECT_TRUE(n->m_enabled);
    EXPECT_EQ(n->m_tileModes[4], 9);
    EXPECT_EQ(n->TileMode(4), NINESLICE_STRETCH);
    EXPECT_TRUE(n->m_cache.stale);
    EXPECT_TRUE(Sprite_Get(0)->NineSliceEnabled());
}

TEST_F(SpriteLoad, NineSliceSettingsPastTheChunkAreIgnoredWithANote)
{
    Test_EnsureCollectorGlobals();
    const uint8_t bytes[40] = {};
    ConsoleCapture console;
    CSprite sprite;
    sprite.LoadNineSlice(bytes, bytes + 39, "spr_cut");
    EXPECT_EQ(sprite.m_nineSlice, nullptr);
    EXPECT_EQ(console.Debug(), "Sprite spr_cut: nine-slice settings lie outside the chunk; ignored\n");
    sprite.LoadNineSlice(bytes, bytes + 40, "spr_whole");
    EXPECT_NE(sprite.m_nineSlice, nullptr);
}

TEST_F(SpriteLoad, AnEmbeddedSequenceGivesItsOriginAndTheKeysOfItsFirstTrack)
{
    datafile::SpriteRecord s = ThreeFrames();
    s.version = 2;
    s.originX = 1;
    datafile::SequenceRecord sequence;
    sequence.playbackMode = 2;
    sequence.length = 6;
    sequence.originX = 3;
    sequence.originY = 5;
    // Stored first, read last: a parameter track whose key embeds a curve,
    // which the reader must step over to reach the frames.
    datafile::SequenceTrackRecord real{"QNRealTrack", true, {{0, 1, false, 7, 2}}};
    datafile::SequenceTrackRecord frames{"QNSpriteFramesTrack", false, {{0, 2, false, 2}, {2, 1, true, 0}}};
    sequence.tracks = {frames, real};
    s.sequence = sequence;
    Load({s});
    const CSprite* sprite = Sprite_Get(0);
    ASSERT_NE(sprite->m_sequence, nullptr);
    EXPECT_EQ(sprite->m_xorigin, 3) << "the sequence's origin replaces the record's";
    EXPECT_EQ(sprite->m_yorigin, 5);
    EXPECT_EQ(sprite->m_numb, 3);
    EXPECT_EQ(sprite->m_sequence->m_loopMode, SEQUENCE_PLAY_PINGPONG);
    EXPECT_EQ(sprite->m_sequence->m_length, 6.0f);
    EXPECT_EQ(Sequence_SpriteFrames(sprite->m_sequence), nullptr) << "the parameter track, stored last, comes first";

    sequence.tracks = {real, frames};
    s.sequence = sequence;
    Load({s});
    const CSequence* read = Sprite_Get(0)->m_sequence;
    ASSERT_NE(read, nullptr);
    const CKeyFrameStore<CSpriteFramesTrackKey>* store = Sequence_SpriteFrames(read);
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(store->GetKeyframeCount(), 2);
    EXPECT_EQ(store->KeyframeAt(0)->First()->m_imageIndex, 2);
    EXPECT_EQ(store->KeyframeAt(1)->m_frame, 2.0f);
    EXPECT_TRUE(store->KeyframeAt(1)->m_stretch);
}

// The embedded sequence is checked like the sequence chunk: a track whose
// model is none of the kinds, or a count past the file, fails the load.
TEST_F(SpriteLoad, ADamagedEmbeddedSequenceFailsTheLoad)
{
    datafile::SpriteRecord s = ThreeFrames();
    s.version = 2;
    datafile::SequenceRecord sequence;
    sequence.length = 4;
    sequence.tracks = {{"QNNopeTrack", false, {{0, 1, false, 0}}}};
    s.sequence = sequence;
    Build({s});
    bool loaded = true;
    std::string report = ScriptError_Capture([&] { loaded = ReadSprites(); });
    EXPECT_FALSE(loaded);
    EXPECT_EQ(report, "Error on load\nSprite 0: its sequence has a track of unknown model \"QNNopeTrack\"\n\n");
    g_ErrorQuitting = false;
    Sprite_Init();

    sequence.tracks = {{"QNSpriteFramesTrack", false, {{0, 1, false, 0}}}};
    s.sequence = sequence;
    Load({s});
    Sprite_Init();
    // The keyframe count of the only track: after the skipped word, the
    // record's 44-byte head with its message count, the track count and the
    // 32-byte track head. The sequence's offset is the record's word at 76.
    size_t chunk = 8;
    while (std::memcmp(m_bytes.data() + chunk, "SPRT", 4) != 0) chunk += 8 + datafile::ReadU32(m_bytes, chunk + 4);
    const size_t record = datafile::ReadU32(m_bytes, chunk + 12);
    const size_t countAt = datafile::ReadU32(m_bytes, record + 76) + 4 + 44 + 4 + 32;
    ASSERT_EQ(datafile::ReadU32(m_bytes, countAt), 1u);
    const uint32_t huge = 0x40000000u;
    std::memcpy(m_bytes.data() + countAt, &huge, 4);
    report = ScriptError_Capture([&] { loaded = ReadSprites(); });
    EXPECT_FALSE(loaded);
    EXPECT_EQ(report, "Error on load\nSprite 0: its sequence holds a count that does not fit the data file\n\n");
    g_ErrorQuitting = false;
}

TEST_F(SpriteLoad, ShapeAndVectorKindsKeepTheirEntriesAndRefuseAPayloadCutShort)
{
    const struct {
        int32_t kind, dataVersion;
        int32_t entries; // kept frame entries
    } kCases[] = {{1, 7, 0}, {1, 8, 3}, {3, 0, 0}, {3, 1, 3}};
    for (const auto& c : kCases) {
        datafile::SpriteRecord s = ThreeFrames();
        s.version = 1;
        s.kind = c.kind;
        s.shapeVersion = c.dataVersion;
        s.shapeBytes = {0xAB, 0xCD, 0xEF, 0x01};
        Load({s});
        const CSprite* sprite = Sprite_Get(0);
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", data version " << c.dataVersion);
        EXPECT_EQ(sprite->m_kind, c.kind);
        ASSERT_EQ(sprite->m_frameEntryCount, c.entries);
        if (c.entries > 0) {
            // Entries 0, 1, 2 of the page-entry chunk, one after the other.
            const auto* first = reinterpret_cast<const uint8_t*>(FrameAddress(0));
            EXPECT_GT(first, m_bytes.data());
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(FrameAddress(2)) - first, 2 * 22);
        }
        // Four bytes hold no library, timeline or shape list.
        EXPECT_EQ(sprite->m_vector, nullptr);
        EXPECT_EQ(sprite->m_numb, 0);
    }
}

} // namespace
