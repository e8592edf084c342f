/*
 * Builds small data files in memory, loads them through the runner's own load path and checks the
 * rooms, layers, cameras, play order and tile sets that result. Most tests fill chunk records, add
 * them to the fixture's file, call its load and then inspect the assets or a running copy made
 * from them. Damaged files are expected to make the load return false with a message naming the
 * faulty record. The game data buffer, camera manager, function table and timing are globals, so
 * tests that load twice or change the timing have to put things back themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "../code/TestModule.h"
#include "common/ScriptErrorCapture.h"
#include "background/Background_Main.h"
#include "datafile/Backgrounds.h"
#include "datafile/DataFile.h"
#include "datafile/General.h"
#include "datafile/Rooms.h"
#include "code/Code_Function.h"
#include "platform/MemoryManager.h"
#include "graphics/Graphics_Support.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"
#include "run/Run_Globals.h"
#include "runner/Runner_Form.h"

// A static data member needs exactly one definition in the program, so another source linked into
// the same test binary must not repeat this line.
TestModule* TestModule::s_current = nullptr;

namespace {

using datafile::DataFile;

// An empty body is enough, because the tests check that code slots exist and never look at what
// the code does.
void NoCode(CInstance*, CInstance*) {}

// Rooms loaded through the chunk loop, with a compiled module of two
// functions so that code entries 0 and 1 exist.
class RoomAssets : public testing::Test {
protected:
    // The module is loaded before any data file, since rooms name their creation code by entry
    // number and those entries have to exist when the room chunk is read. The general and option
    // chunks go into the shared file here, so a test adds only the chunks it is about.
    void SetUp() override
    {
        TestRun_Reset(true);
        module.AddFunction("qnl_RoomCC_a", Compiled_FromEvent(NoCode));
        module.AddFunction("qnl_RoomCC_b", Compiled_FromEvent(NoCode));
        module.Load();
        datafile::WriteGeneralChunk(file, {});
        datafile::WriteOptionChunk(file, {});
    }
    // Rooms and tile sets go before the game data is released, because loaded tile maps and frame
    // tables point straight into that buffer.
    void TearDown() override
    {
        Background_Free();
        Room_FreeAll();
        Runner_ReleaseGameData();
        TestRun_Reset(false);
    }
    bool Load() { return Load(file); }
    // The built bytes are copied into a global buffer because the vector ends with this call while
    // loaded assets keep pointers into the data. The main load runs only when the pre-pass
    // succeeds; a false from either one makes the result false.
    bool Load(const DataFile& data)
    {
        const std::vector<uint8_t> bytes = data.Build();
        g_GameFileLength = int64_t(bytes.size());
        g_pGameFileBuffer = static_cast<uint8_t*>(MEM_ALLOC(bytes.size()));
        std::memcpy(g_pGameFileBuffer, bytes.data(), bytes.size());
        return Runner_PrePass(g_pGameFileBuffer, g_GameFileLength) && LoadGameData(g_pGameFileBuffer, g_GameFileLength);
    }
    // A data file of one version-1 room with these physics words, loaded;
    // the load's errors with the failure.
    ::testing::AssertionResult LoadPhysicsRoom(const datafile::RoomPhysics& physics)
    {
        // A separate file is built because the fixture's file already holds a general chunk, and
        // the format number that decides whether physics is read lives in that chunk.
        DataFile data;
        datafile::GeneralChunk general;
        general.bytecodeVersion = 6;
        datafile::WriteGeneralChunk(data, general);
        datafile::WriteOptionChunk(data, {});
        datafile::RoomRecord room;
        room.version = 1;
        room.physics = physics;
        datafile::Rooms_AddChunk(data, {room});
        bool ok = false;
        const std::string error = ScriptError_Capture([&] { ok = Load(data); });
        // The shift binds tighter than the conditional, so the captured error text is attached to
        // the failure alone.
        return ok ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << error;
    }
    // Ends a load inside a test body. The function table is cleared as well, so that a further
    // load can register the built-ins afresh. TearDown still runs afterwards and repeats the first
    // two calls on what is by then an empty state.
    void FreeLoadedGame()
    {
        Room_FreeAll();
        Runner_ReleaseGameData();
        Function_Clear();
    }
    TestModule module;
    DataFile file;
};

// Loads three slots, a full record, an empty one and an older one, and checks both the asset and
// the instance record seen through a running copy.
TEST_F(RoomAssets, RecordsGiveNamesSettingsInstancesAndCreationOrder)
{
    datafile::RoomRecord first;
    first.name = "rm_first";
    first.width = 800;
    first.height = 600;
    first.speed = 30;
    first.persistent = true;
    first.creationCode = 1;
    datafile::RoomInstance placed;
    placed.x = 16;
    placed.y = -8;
    placed.objectIndex = 3;
    placed.id = 100007;
    placed.creationCode = 0;
    placed.colour = 0x80FF0000;
    first.instances = {placed};
    // The order lists the id of the one placed instance, 100007, so the loaded list can be
    // compared whole.
    first.creationOrder = std::vector<int32_t>{100007};
    datafile::RoomRecord old;
    old.name = "rm_old";
    old.version = 3; // no creation order before version 4
    old.creationOrder = std::vector<int32_t>{5};
    // The empty middle entry still takes index 1, which is why the older room is found at index 2.
    datafile::Rooms_AddChunk(file, {first, std::nullopt, old});
    ASSERT_TRUE(Load());

    ASSERT_EQ(Room_Count(), 3);
    EXPECT_STREQ(Room_GetName(0), "rm_first");
    EXPECT_STREQ(Room_GetName(1), "<undefined>");
    EXPECT_FALSE(Room_Exists(1));
    EXPECT_FALSE(Room_Exists(-1));
    EXPECT_FALSE(Room_Exists(3));
    const CRoom* room = Room_Get(0);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->m_width, 800);
    EXPECT_EQ(room->m_height, 600);
    EXPECT_EQ(room->m_speed, 30);
    EXPECT_TRUE(room->m_persistent);
    EXPECT_TRUE(room->HasCreationCode());
    EXPECT_EQ(room->m_creationOrder, std::vector<int32_t>{100007});
    EXPECT_TRUE(Room_Get(2)->m_creationOrder.empty());
    EXPECT_FALSE(Room_Get(2)->HasCreationCode());

    // Instance records are checked on a copy, as a running room would hold them, and not on the
    // asset.
    CRoom running;
    running.CopyFrom(room, false, false);
    ASSERT_EQ(running.m_instanceRecordCount, 1);
    const RoomInstanceRecord* record = running.m_instanceRecords[0];
    EXPECT_EQ(record->x, 16);
    EXPECT_EQ(record->y, -8);
    EXPECT_EQ(record->id, 100007);
    // A slot number of zero or more does not mean that there is code. The placed instance has no
    // pre-creation code, yet it gets a slot, and only the lookup returning null tells the two
    // cases apart.
    EXPECT_GE(record->preCreationCode, 0) << "every code word becomes a code-table slot";
    EXPECT_NE(Code_Get(record->creationCode), nullptr);
    EXPECT_EQ(Code_Get(record->preCreationCode), nullptr) << "entry -1 gives an empty slot";
}

TEST_F(RoomAssets, ARecordOrListOutsideTheFileFailsTheLoad)
{
    // The chunk is written by hand as a count of one and a record offset near the top of the int32
    // range, far past the end of so small a file.
    file.Add("ROOM").U32(1).U32(0x7FFFFFF0);
    // Starts as true so that the false expected below can only come from the load itself.
    bool loaded = true;
    const std::string error = ScriptError_Capture([&] { loaded = Load(); });
    EXPECT_FALSE(loaded);
    EXPECT_NE(error.find("Room 0: the room record lies outside the data file"), std::string::npos) << error;
}

TEST_F(RoomAssets, ACodeEntryBeyondTheCompiledFunctionsFailsTheLoad)
{
    datafile::RoomRecord room;
    // The fixture's module has two functions, so the valid entries are 0 and 1. Entry 9 is
    // refused, and the message gives both the number asked for and the count.
    room.creationCode = 9;
    datafile::Rooms_AddChunk(file, {room});
    bool loaded = true;
    const std::string error = ScriptError_Capture([&] { loaded = Load(); });
    EXPECT_FALSE(loaded);
    EXPECT_NE(error.find("ROOM: room 0 (room) creation code names code entry 9 of 2"), std::string::npos) << error;
}

} // namespace

namespace {

// A room of each record version with every optional list filled, so that
// only the version decides what is read.
datafile::RoomRecord FullRoom(int16_t version)
{
    datafile::RoomRecord room;
    room.name = "rm_v" + std::to_string(version);
    room.version = version;
    room.layerList = true;
    room.sequences = std::vector<int32_t>{0};
    room.creationOrder = std::vector<int32_t>{100001};
    return room;
}

TEST_F(RoomAssets, TheRecordVersionGatesLayersSequencesAndTheCreationOrder)
{
    // Sequences appear from version 3 and the creation order from version 4. Versions 1 and 2
    // carry the same data and must show neither.
    const struct {
        int16_t version;
        bool sequenceLayer;
        bool creationOrder;
    } cases[] = {{1, false, false}, {2, false, false}, {3, true, false}, {4, true, true}};
    std::vector<std::optional<datafile::RoomRecord>> rooms;
    for (const auto& c : cases) rooms.push_back(FullRoom(c.version));
    datafile::Rooms_AddChunk(file, rooms);
    ASSERT_TRUE(Load());
    for (size_t i = 0; i < std::size(cases); ++i) {
        CRoom* room = Room_Get(int32_t(i));
        EXPECT_EQ(Layer_FindByName(room, "Sequence") != nullptr, cases[i].sequenceLayer) << cases[i].version;
        EXPECT_EQ(!room->m_creationOrder.empty(), cases[i].creationOrder) << cases[i].version;
    }
    // Index 2 is the version 3 room, the first in the table with a sequence layer. That layer's id
    // has to be counted although the layer has no record in the layer list.
    EXPECT_GE(Layer_GetMaxLoadedId(), Layer_FindByName(Room_Get(2), "Sequence")->m_id) << "the loaded counter covers the layer";
}

// The same record is loaded twice, so cameras shared between equal rooms would show up as repeated
// ids among the sixteen views.
TEST_F(RoomAssets, EveryViewRecordGetsACameraOfItsOwn)
{
    datafile::RoomRecord room;
    room.views[2].visible = true;
    room.views[2].x = 64;
    room.views[2].width = 320;
    room.views[2].speedH = 4;
    room.views[2].object = 3;
    datafile::Rooms_AddChunk(file, {room, room});
    ASSERT_TRUE(Load());
    std::vector<int32_t> ids;
    for (int32_t r = 0; r < 2; ++r) {
        for (const CView& view : Room_Get(r)->m_views) ids.push_back(view.cameraId);
    }
    // The ids are sorted in a copy because unique finds only neighbouring repeats, while the
    // unsorted list is still needed: its last entry is the camera made last.
    std::vector<int32_t> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << "eight distinct cameras a room";
    EXPECT_EQ(g_CameraManager.GetCamera(g_DefaultCameraId), g_CameraManager.GetCamera(0)) << "the default camera comes first";
    // View 2 is the one with its own values. Its rectangle, speed and followed object are read
    // from the camera, its visibility from the view.
    const CCamera* camera = g_CameraManager.GetCamera(Room_Get(0)->m_views[2].cameraId);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->m_viewX, 64);
    EXPECT_EQ(camera->m_viewWidth, 320);
    EXPECT_EQ(camera->m_speedX, 4);
    EXPECT_EQ(camera->m_target, 3);
    EXPECT_TRUE(Room_Get(0)->m_views[2].visible);
    EXPECT_EQ(g_CameraManager.SearchStart(), ids.back()) << "script cameras are placed after the rooms'";
}

// The same record is loaded under formats 6 and 5. Format 5 must leave the room without a world
// and with zero gravity, although the record holds both.
TEST_F(RoomAssets, PhysicsIsReadFromDataFormatSixWithTruncatedGravity)
{
    const struct {
        uint8_t format;
        bool world;
    } cases[] = {{6, true}, {5, false}};
    for (const auto& c : cases) {
        DataFile data;
        datafile::GeneralChunk general;
        general.bytecodeVersion = c.format;
        datafile::WriteGeneralChunk(data, general);
        datafile::WriteOptionChunk(data, {});
        datafile::RoomRecord room;
        room.version = 1;
        // Truncation is towards zero: 9.8 becomes 9, and -3.5 becomes -3, where rounding down
        // would give -4.
        room.physics = {true, 9.8f, -3.5f, 0.05f};
        datafile::Rooms_AddChunk(data, {room});
        bool ok = false;
        const std::string error = ScriptError_Capture([&] { ok = Load(data); });
        ASSERT_TRUE(ok) << int(c.format) << error;
        const CRoom* loaded = Room_Get(0);
        EXPECT_EQ(loaded->m_physicsWorld != nullptr, c.world) << int(c.format);
        EXPECT_EQ(loaded->m_gravityX, c.world ? 9 : 0) << int(c.format);
        EXPECT_EQ(loaded->m_gravityY, c.world ? -3 : 0) << int(c.format);
        // The loop loads again, so the rooms and the data buffer of this round are released here
        // and not left to TearDown, which runs once after the last round.
        Room_FreeAll();
        Runner_ReleaseGameData();
        Function_Clear(); // the next load registers the built-ins again
    }
}

// Found by fuzzing the load: the gravity words are floats from the file,
// and one beyond the int32 range must not be converted as if it fitted.
TEST_F(RoomAssets, GravityBeyondTheIntegerRangeTruncatesToTheLowestInteger)
{
    // The upper int32 limit is 2147483647, so 3e9 does not fit. Both signs end at INT32_MIN; a
    // value that is too large does not stop at INT32_MAX. The world flag is off, which shows that
    // gravity is stored even without a physics world.
    ASSERT_TRUE(LoadPhysicsRoom({false, 3e9f, -1e30f, 0.05f}));
    EXPECT_EQ(Room_Get(0)->m_gravityX, INT32_MIN);
    EXPECT_EQ(Room_Get(0)->m_gravityY, INT32_MIN);
    FreeLoadedGame();
}

// A room's physics world takes the game speed as whole updates a second; a
// speed beyond the int32 range (a damaged file) must not be converted as if
// it fitted (the sanitized suite stops on such a conversion).
TEST_F(RoomAssets, AGameSpeedBeyondTheIntegerRangeStillMakesThePhysicsWorld)
{
    const double savedFps = g_GameTiming.fps.load();
    g_GameTiming.fps = 2.5e29;
    const ::testing::AssertionResult loaded = LoadPhysicsRoom({true, 0, 10, 0.05f});
    // The timing is global, so it is restored before the assertion; a failing ASSERT returns from
    // the test at once and would leave the huge speed to later tests.
    g_GameTiming.fps = savedFps;
    ASSERT_TRUE(loaded);
    EXPECT_NE(Room_Get(0)->m_physicsWorld, nullptr);
    FreeLoadedGame();
}

// Calls the order reader directly on the chunk's bytes, so no rooms need to exist. The same order
// must come out for each listed format.
TEST_F(RoomAssets, ThePlayOrderIsReadWhereItsFormatPutsIt)
{
    for (uint8_t version : {7, 8, 9, 10, 11, 12, 13, 14, 17}) {
        DataFile general;
        datafile::GeneralChunk settings;
        settings.bytecodeVersion = version;
        // Room 1 stands at positions 1 and 3. Next searches for the later one and finds the end,
        // giving -1, where the first would give 2. Previous uses the earlier one and gives 3,
        // where the last would give 2.
        settings.roomOrder = {3, 1, 2, 1};
        datafile::Chunk& chunk = datafile::WriteGeneralChunk(general, settings);
        Room_LoadOrder(chunk.Data().data(), uint32_t(chunk.Size()));
        EXPECT_EQ(Room_First(), 3) << int(version);
        EXPECT_EQ(Room_Last(), 1) << int(version);
        EXPECT_EQ(Room_Next(1), -1) << "the last entry has no next";
        EXPECT_EQ(Room_Next(3), 1);
        EXPECT_EQ(Room_Previous(1), 3) << "the earlier occurrence wins";
        EXPECT_EQ(Room_Previous(3), -1);
        EXPECT_EQ(Room_Next(2), 1) << "the later occurrence wins";
    }
}

TEST_F(RoomAssets, RoomsMadeAtRunTimeTakeTheNextIndicesAndNames)
{
    datafile::RoomRecord room;
    room.name = "rm_Main";
    // Three slots are loaded, one of them empty, so the first room made at run time gets index 3.
    // Slots 0 and 2 share a name, and the lookup returns the lower index.
    datafile::Rooms_AddChunk(file, {room, std::nullopt, room});
    ASSERT_TRUE(Load());
    EXPECT_EQ(Room_FindByName("rm_Main"), 0);
    EXPECT_EQ(Room_FindByName("rm_main"), -1) << "names are case-sensitive";
    EXPECT_EQ(Room_Add(), 3);
    EXPECT_EQ(Room_Add(), 4);
    EXPECT_STREQ(Room_GetName(4), "__newroom4");
    EXPECT_EQ(Room_Next(4), -1) << "not in the play order";
    EXPECT_EQ(Room_Duplicate(1), -1) << "an empty slot";
    // The refused duplicate of the empty slot used up no index: after rooms 3 and 4 this copy is
    // 5. It is named after its own index and does not take the source's name.
    const int32_t copy = Room_Duplicate(0);
    ASSERT_EQ(copy, 5);
    EXPECT_STREQ(Room_GetName(copy), "__newroom5");
    for (const CView& view : Room_Get(copy)->m_views) {
        const CCamera* camera = g_CameraManager.GetCamera(view.cameraId);
        ASSERT_NE(camera, nullptr);
        EXPECT_FALSE(camera->m_cloned) << "an asset's cameras outlive room ends";
    }
    // Slot 1 is empty, so there is no room to assign to and the call reports false.
    EXPECT_FALSE(Room_Assign(1, 0));
    EXPECT_TRUE(Room_Assign(2, 0));
    EXPECT_STREQ(Room_GetName(2), "rm_Main");
}

} // namespace

namespace {

// Loads a version 1 and a current tile set with an empty slot between them, then checks lookups by
// name and what deletion leaves behind.
TEST_F(RoomAssets, TileSetsOfBothVersionsLoadFromTheBackgroundChunk)
{
    datafile::TileSetRecord old;
    old.name = "ts_old";
    old.version = 1;
    // Gives the old tile set a texture entry of its own; its width and height are expected to come
    // from that entry.
    old.entrySize = std::make_pair(int16_t(64), int16_t(32));
    datafile::TileSetRecord tiles;
    tiles.name = "ts_Tiles";
    tiles.tileWidth = 8;
    tiles.columns = 4;
    tiles.frameCount = 2;
    tiles.tileCount = 2;
    tiles.frameLength = 500000;
    // One row for each tile and one column for each frame, two by two. Distinct values in the
    // second row show that the index is built the right way round.
    tiles.frameTable = {0, 0, 1, 2};
    datafile::Backgrounds_AddChunk(file, {old, std::nullopt, tiles});
    ASSERT_TRUE(Load());
    const CBackground* first = Background_Get(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetWidth(), 64);
    EXPECT_EQ(first->GetHeight(), 32);
    EXPECT_EQ(first->m_tileWidth, 0) << "version 1 has no tile fields";
    EXPECT_EQ(first->m_spriteIndex, -1);
    EXPECT_EQ(first->GetTexture(), first->m_entry);
    const CBackground* second = Background_Get(2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_columns, 4);
    EXPECT_EQ(second->m_frameLength, 500000);
    uint32_t frame = 0; // the table lies in the data at whatever offset the record has
    // The index is frames per tile times tile plus frame: 2 * 1 + 1 = 3, the fourth word, which
    // holds 2. It is copied out bytewise because the word may not be aligned for a direct read.
    std::memcpy(&frame, second->m_frameTable + 2 * 1 + 1, sizeof frame);
    EXPECT_EQ(frame, 2u) << "tile 1, frame 1";
    // Without an entry the result is a page number cast to a pointer, here -1, so a caller must
    // not follow it as if it were a texture entry.
    EXPECT_EQ(second->GetTexture(), reinterpret_cast<const void*>(intptr_t(-1))) << "no entry: the page index";
    EXPECT_EQ(Background_Find("ts_Tiles"), 2);
    EXPECT_EQ(Background_Find("ts_tiles"), -1) << "exact names";
    EXPECT_STREQ(Background_GetName(1), "<undefined>");
    // Deleting empties the slot and keeps the index, so the name reads as undefined afterwards and
    // a second delete finds nothing and returns false.
    EXPECT_TRUE(Background_Delete(0));
    EXPECT_EQ(Background_Get(0), nullptr);
    EXPECT_STREQ(Background_GetName(0), "<undefined>");
    EXPECT_FALSE(Background_Delete(0));
}

TEST_F(RoomAssets, ATileSetWhoseFrameTableRunsPastTheFileFailsTheLoad)
{
    datafile::TileSetRecord tiles;
    // A thousand tiles of a thousand frames announce a table of a million entries, far more than
    // the rest of this file holds, so the load must check the size before accepting the table.
    tiles.tileCount = 1000;
    tiles.frameCount = 1000;
    datafile::Backgrounds_AddChunk(file, {tiles});
    bool loaded = true;
    const std::string error = ScriptError_Capture([&] { loaded = Load(); });
    EXPECT_FALSE(loaded);
    EXPECT_NE(error.find("Tile set 0 lies outside the data file"), std::string::npos) << error;
}

} // namespace

namespace {

// Fills the fields that every layer record shares. The types used by these tests are 1 for a
// background, 2 for instances, 3 for assets such as sprites and tiles, 4 for a tile map and 6 for
// an effect.
datafile::LayerRecord LayerOf(const char* name, int32_t id, int32_t type, int32_t depth)
{
    datafile::LayerRecord layer;
    layer.name = name;
    layer.id = id;
    layer.type = type;
    layer.depth = depth;
    return layer;
}

// Walks the layer's linked list from its first element. A layer may mix kinds, so the type is
// tested before the cast to a sprite element.
std::vector<int32_t> SpriteOrder(const CLayer* layer)
{
    std::vector<int32_t> order;
    for (const CLayerElement* e = layer->m_firstElement; e != nullptr; e = e->m_next)
        if (e->m_type == ELEMENT_SPRITE) order.push_back(static_cast<const CLayerSpriteElement*>(e)->m_spriteIndex);
    return order;
}

// One room with five layers covers the element kinds together, and the checks are made on the
// loaded asset before any running copy exists.
TEST_F(RoomAssets, LayerRecordsBuildTheAssetsLayersAndElements)
{
    datafile::RoomRecord room;
    room.layerList = true;
    datafile::LayerRecord instances = LayerOf("Instances", 7, 2, 100);
    // Parameters without an effect name are skipped unread.
    instances.params = {{0, "a", "1"}, {0, "b", "2"}, {0, "c", "3"}};
    instances.instances = {100001, 100002};
    // The largest id comes second and smaller ones follow, so a counter that merely took the
    // latest id would end at 5 and not at 1000000.
    datafile::LayerRecord assets = LayerOf("Assets", 1000000, 3, 50);
    for (int32_t s : {1, 2, 3}) {
        datafile::LayerSprite sprite;
        sprite.sprite = s;
        assets.sprites.push_back(sprite);
    }
    datafile::LayerTile tile;
    tile.x = 5;
    tile.colour = 0x80FFFFFF;
    assets.tiles = {tile};
    datafile::LayerRecord background = LayerOf("Background", 3, 1, 200);
    background.background.sprite = 4;
    background.background.htiled = true;
    background.background.imageSpeed = 0.5f;
    background.background.speedType = 1;
    // The top byte is the alpha and the low three bytes the colour, so this splits into blend
    // colour 0x00FF00 and alpha 255 / 255 = 1.
    background.background.colour = 0xFF00FF00;
    // This tile layer names no tile set, so the layer itself is made but gets no element.
    datafile::LayerRecord noMap = LayerOf("NoMap", 4, 4, 300);
    datafile::LayerRecord map = LayerOf("Map", 5, 4, 310);
    map.tileset = 0;
    map.tilemapWidth = 2;
    map.tilemapHeight = 1;
    map.packedCells = {0x81, 1, 0, 0, 0};
    room.layers = {instances, assets, background, noMap, map};
    datafile::Rooms_AddChunk(file, {room});
    ASSERT_TRUE(Load());
    CRoom* asset = Room_Get(0);
    ASSERT_NE(asset, nullptr);
    const CLayer* layer = Layer_FindByName(asset, "Instances");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->m_elementCount, 2);
    EXPECT_EQ(layer->m_effectInfo, nullptr);
    const CLayer* assetLayer = Layer_FindByName(asset, "Assets");
    ASSERT_NE(assetLayer, nullptr);
    // Linking reverses each run of a layer's list; copying turns it back.
    EXPECT_EQ(SpriteOrder(assetLayer), (std::vector<int32_t>{3, 2, 1}));
    const CLayer* back = Layer_FindByName(asset, "Background");
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->m_elementCount, 1);
    const auto* settings = static_cast<const CLayerBackgroundElement*>(back->m_firstElement)->m_settings;
    EXPECT_EQ(settings->sprite_index, 4);
    EXPECT_TRUE(settings->htiled);
    EXPECT_EQ(settings->image_speed, 0.5f);
    EXPECT_EQ(settings->blendColour, 0x00FF00u);
    EXPECT_EQ(settings->blendAlpha, 1.0f);
    EXPECT_EQ(Layer_FindByName(asset, "NoMap")->m_elementCount, 0);
    const auto* tilemap = static_cast<const CLayerTilemapElement*>(Layer_FindByName(asset, "Map")->m_firstElement);
    ASSERT_NE(tilemap, nullptr);
    EXPECT_EQ(tilemap->m_cells, nullptr) << "the cells stay packed in the data";
    EXPECT_TRUE(GameData_IsStaticPointer(tilemap->m_packedCells));
    EXPECT_EQ(Layer_GetMaxLoadedId(), 1000000) << "the loaded-id counter only rises";
}

TEST_F(RoomAssets, EffectParametersFoldByRunsOfOneName)
{
    datafile::RoomRecord room;
    room.layerList = true;
    datafile::LayerRecord fx = LayerOf("Fx", 1, 6, 0);
    fx.effectType = "_filter_tint";
    // Six parameters become four entries. The two colours follow each other under one name and
    // join into a single entry of 2 * 4 = 8 floats. Both texts have type 2, but g_Tex gets no
    // entry while g_Name does.
    fx.params = {{1, "g_Tint", "#FF0000FF"}, {1, "g_Tint", "#00FF0080"}, {2, "g_Tex", "tex.png"},
                 {0, "g_Amount", "0.25"}, {2, "g_Name", "hello"}, {0, "g_Amount", "2"}};
    room.layers = {fx};
    datafile::Rooms_AddChunk(file, {room});
    ASSERT_TRUE(Load());
    const LayerEffectInfo* info = Layer_FindByName(Room_Get(0), "Fx")->m_effectInfo;
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->effectType, "_filter_tint");
    EXPECT_EQ(info->singleLayerOnly, 0) << "an effect layer's info";
    // The image value is left out; the amount comes back after another name
    // and so starts an entry of its own.
    ASSERT_EQ(info->parameterCount, 4);
    const LayerEffectParameter& tint = info->parameters[0];
    EXPECT_STREQ(tint.name, "g_Tint");
    EXPECT_EQ(tint.kind, LAYER_EFFECT_PARAM_FLOAT);
    ASSERT_EQ(tint.valueCount, 8);
    // The second colour, 00FF0080, is read from its low end as 80, 00, FF, 00, which is why value
    // 4 is 128 / 255 and value 6 is 1.
    const auto* v = static_cast<const float*>(tint.values);
    EXPECT_EQ(v[0], 255 / 255.0f); // bytes from the least significant
    EXPECT_EQ(v[3], 255 / 255.0f);
    EXPECT_EQ(v[4], 128 / 255.0f);
    EXPECT_EQ(v[5], 0.0f);
    EXPECT_EQ(v[6], 255 / 255.0f);
    EXPECT_EQ(info->parameters[1].valueCount, 1);
    EXPECT_EQ(static_cast<const float*>(info->parameters[1].values)[0], 0.25f);
    EXPECT_EQ(info->parameters[2].kind, LAYER_EFFECT_PARAM_STRINGS);
    EXPECT_STREQ(static_cast<char* const*>(info->parameters[2].values)[0], "hello");
    EXPECT_STREQ(info->parameters[3].name, "g_Amount");
}

// A damaged file may give one name numbers and then a text: the values of
// an entry are all of one kind, so the text starts an entry of its own.
TEST_F(RoomAssets, AParameterRunThatChangesKindStartsAnEntryOfItsOwn)
{
    datafile::RoomRecord room;
    room.layerList = true;
    datafile::LayerRecord fx = LayerOf("Fx", 1, 6, 0);
    fx.effectType = "_filter_tint";
    // The run is cut at each change of kind, giving three entries under one name; the last number
    // does not rejoin the first.
    fx.params = {{0, "g_Mix", "0.5"}, {2, "g_Mix", "word"}, {0, "g_Mix", "3"}};
    room.layers = {fx};
    datafile::Rooms_AddChunk(file, {room});
    ASSERT_TRUE(Load());
    const LayerEffectInfo* info = Layer_FindByName(Room_Get(0), "Fx")->m_effectInfo;
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->parameterCount, 3);
    const LayerEffectParameter* p = info->parameters;
    // The values are held behind an untyped pointer, so the kind has to be known before casting to
    // floats or to strings.
    EXPECT_EQ(p[0].kind, LAYER_EFFECT_PARAM_FLOAT);
    EXPECT_EQ(p[0].valueCount, 1);
    EXPECT_EQ(static_cast<const float*>(p[0].values)[0], 0.5f);
    EXPECT_EQ(p[1].kind, LAYER_EFFECT_PARAM_STRINGS);
    ASSERT_EQ(p[1].valueCount, 1);
    EXPECT_STREQ(static_cast<char* const*>(p[1].values)[0], "word");
    EXPECT_EQ(p[2].kind, LAYER_EFFECT_PARAM_FLOAT);
    EXPECT_EQ(static_cast<const float*>(p[2].values)[0], 3.0f);
}

} // namespace

namespace {

// Makes two running copies of one asset in turn and alters each, to show that a room visit starts
// from the loaded data again.
TEST_F(RoomAssets, ARunningCopyHasTheLayersInDataOrderWithCellsOfItsOwn)
{
    datafile::RoomRecord room;
    room.layerList = true;
    datafile::LayerRecord assets = LayerOf("Assets", 10, 3, 50);
    for (int32_t s : {1, 2, 3}) {
        datafile::LayerSprite sprite;
        sprite.sprite = s;
        sprite.imageIndex = float(s);
        assets.sprites.push_back(sprite);
    }
    datafile::LayerRecord map = LayerOf("Map", 11, 4, 60);
    map.tileset = 0;
    map.tilemapWidth = 3;
    map.tilemapHeight = 1;
    // The map has three cells. The last four bytes, low byte first, make 0x10000005, the value
    // expected in cells 0 and 2 of the copy.
    map.packedCells = {0x82, 0x05, 0x00, 0x00, 0x10};
    room.layers = {assets, map};
    datafile::Rooms_AddChunk(file, {room});
    ASSERT_TRUE(Load());
    CRoom* asset = Room_Get(0);
    // Set on the asset on purpose: the copy must come out with the flag cleared, so it cannot be a
    // plain field-by-field copy of the layer.
    Layer_FindByName(asset, "Assets")->m_dynamic = true;
    for (int visit = 0; visit < 2; ++visit) {
        auto* running = new CRoom;
        running->CopyFrom(asset, false, false);
        const CLayer* copied = Layer_FindByName(running, "Assets");
        ASSERT_NE(copied, nullptr);
        EXPECT_FALSE(copied->m_dynamic);
        EXPECT_EQ(SpriteOrder(copied), (std::vector<int32_t>{1, 2, 3}));
        const auto* sprite = static_cast<const CLayerSpriteElement*>(copied->m_firstElement);
        // The image index of the sprite becomes the start of its playback position. Sprite 1 was
        // given index 1 and is first once the copy has restored the data order.
        EXPECT_EQ(sprite->m_sequenceHead, 1.0f);
        auto* tilemap = static_cast<CLayerTilemapElement*>(Layer_FindByName(running, "Map")->m_firstElement);
        ASSERT_NE(tilemap->m_cells, nullptr);
        // The cells are unpacked into memory outside the game data, so the running room can write
        // to them without altering the file's bytes.
        EXPECT_FALSE(GameData_IsStaticPointer(tilemap->m_cells));
        EXPECT_EQ(tilemap->m_cells[0], 0x10000005u);
        EXPECT_EQ(tilemap->m_cells[2], 0x10000005u);
        EXPECT_EQ(tilemap->m_dataMask, 0x7FFFFFFFu);
        // A change to the copy never reaches the next visit.
        tilemap->m_cells[0] = 0;
        tilemap->m_dataMask = 0;
        running->Clear();
        delete running;
    }
    // After two visits the asset still has no unpacked cells, so copying did not write them back
    // to its own element.
    EXPECT_EQ(static_cast<const CLayerTilemapElement*>(Layer_FindByName(asset, "Map")->m_firstElement)->m_cells, nullptr);
}

// The room's set of layers with effects holds each id once; a removal
// moves the last id into the freed place.
TEST(RoomEffectLayers, EachLayerIsHeldOnceAndTheLastIdFillsAGap)
{
    CRoom room;
    // The second 4 is ignored, leaving 4, 7, 9. Removing 4 puts 9 in its place and gives 9, 7, so
    // the order of the set carries no meaning. Removing the absent 5 changes nothing.
    for (int32_t id : {4, 7, 4, 9}) room.AddFXLayer(id);
    EXPECT_EQ(room.m_fxLayerIds, (std::vector<int32_t>{4, 7, 9}));
    room.RemoveFXLayer(4);
    EXPECT_EQ(room.m_fxLayerIds, (std::vector<int32_t>{9, 7}));
    room.RemoveFXLayer(5);
    EXPECT_EQ(room.m_fxLayerIds, (std::vector<int32_t>{9, 7}));
}

// Tile maps advance 1000000 / frame length / fps frames a step, wrapped by
// the tile set's frame count; a tile set without a rate leaves the frame.
TEST_F(RoomAssets, TileMapsAnimateOnlyWithARate)
{
    const struct {
        const char* title;
        int32_t frameCount;
        int64_t frameLength;
        // Half a second a frame is 1000000 / 500000 = 2 frames a second, so 45 steps at 30 fps
        // advance 45 / 30 * 2 = 3 frames, below the wrap at 4. Lengths of zero or less give no
        // rate, and the map stays on frame 0.
        float expected; // the frame after 45 steps at 30 fps
    } cases[] = {
        {"a quarter second a frame", 4, 250000, 2.0f}, // 45 / 30 * 4 = 6 frames, wrapped by 4
        {"half a second a frame", 4, 500000, 3.0f},
        {"a frame length of 0", 2, 0, 0.0f},
        {"a negative frame length", 2, -250000, 0.0f},
    };
    std::vector<std::optional<datafile::TileSetRecord>> tilesets;
    for (const auto& c : cases) {
        datafile::TileSetRecord tiles;
        tiles.name = c.title;
        tiles.tileWidth = 8;
        tiles.columns = 1;
        tiles.frameCount = c.frameCount;
        tiles.tileCount = 1;
        tiles.frameLength = c.frameLength;
        tiles.frameTable = std::vector<uint32_t>(size_t(c.frameCount), 0);
        tilesets.push_back(tiles);
    }
    datafile::Backgrounds_AddChunk(file, tilesets);
    ASSERT_TRUE(Load());
    // Both timing values are saved only after the ASSERT on the load, so no early return can leave
    // them changed.
    const double savedFps = g_GameTiming.fps.load();
    const bool savedEnabled = g_GameTiming.enabled.load();
    g_GameTiming.fps = 30.0;
    g_GameTiming.enabled = true;
    Layer_InitPools();
    CRoom room;
    CLayer* layer = Layer_Create(&room, 0, "maps", LAYER_KIND_ROOM);
    layer->m_hSpeed = 2;
    std::vector<CLayerTilemapElement*> maps;
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto* map = static_cast<CLayerTilemapElement*>(Layer_NewElement(ELEMENT_TILEMAP));
        // Map i uses tile set i, which was built from case i, so one index serves all three when
        // results are compared.
        map->m_tilesetIndex = int32_t(i);
        Layer_AddElement(&room, layer, map, true);
        maps.push_back(map);
    }
    for (int step = 0; step < 45; ++step) room.UpdateLayerElements();
    g_GameTiming.fps = savedFps;
    g_GameTiming.enabled = savedEnabled;
    // The frame grows by small float steps such as 4 / 30, which add up inexactly, hence the
    // tolerance. The layer offset below adds whole numbers, 45 * 2 = 90, and can be compared
    // exactly.
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_NEAR(maps[i]->m_frame, cases[i].expected, 1e-3) << cases[i].title;
    EXPECT_EQ(layer->m_xOffset, 90.0f) << "the layer scrolls by its speed each step";
    // The room is a local object, so its layers and their elements are removed while it still
    // exists.
    room.RemoveAllLayers();
}

} // namespace
