// Collision queries, placement tests, tile maps and the moves on a running
// room of 16 x 16 box sprites (rectangle collision).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "background/Background_Main.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Value.h"
#include "collision/Collision_Tilemap.h"
#include "common/BuiltinCall.h"
#include "common/ScriptErrorCapture.h"
#include "datafile/Backgrounds.h"
#include "function/Function_Game.h"
#include "function/Function_Game_Handlers.h"
#include "object/ObjectWorld.h"
#include "path/Path_Class.h"
#include "path/Path_Main.h"
#include "platform/MemoryManager.h"
#include "room/Room_Layers.h"
#include "run/Run_Command.h"
#include "support/Support_Data_Structures.h"

namespace {

// Checks collision queries, placement tests, tile maps and the movement built-ins on a room whose
// results can be worked out by hand. The fixture loads three objects, a 16 x 16 box sprite and a
// tile image; Box places instances, and TileMap adds a map whose cells a test fills with SetCell.
// Tests call the engine's functions directly or go through Call, which runs a built-in by name as
// a script would, while ErrorOf catches the message of one that fails. The expected numbers rest
// on a box at x reaching to x + 16 and on y growing downwards. Sprites, masks and globals that a
// test changes are put back by that test or by TearDown.
constexpr int32_t kWall = 0;
constexpr int32_t kMover = 1;
constexpr int32_t kChild = 2; // a child of the wall

class Queries : public ObjectWorld {
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        // The order here gives the object indices, so it has to agree with kWall, kMover and
        // kChild.
        ASSERT_TRUE(ObjectTable_Load({Named("wall"), Named("mover"), Named("child", kWall)}));
        ObjectLists_Build();
        SetSprites({1, 1});
        sprites[0].m_bbox = {0, 0, 15, 15};
        // Kind 0 tests the box alone. The precise tile tests switch sprite 1 to kind 1 and give it
        // a mask.
        sprites[0].m_collisionKind = 0;
        // Sprite 1: a 32 x 16 tile image; its mask is set by the tests that use it.
        sprites[1].m_width = 32;
        sprites[1].m_bbox = {0, 0, 31, 15};
        sprites[1].m_collisionKind = 0;
        // The move built-ins read the room's size: move_wrap brings -1 round to 639, and
        // move_random picks within it.
        room.m_width = 640;
        room.m_height = 480;
        // The table is emptied before the built-ins are entered, so Call finds just this set by
        // name.
        Function_Clear();
        Game_InitFunctions();
    }
    void TearDown() override
    {
        Function_Clear();
        room.RemoveAllLayers();
        // Instances leave the trees before the trees are reset and before the base tears down the
        // world that holds them.
        for (CInstance* instance : made) instance->RemoveFromCollision();
        Collision_ResetTrees();
        // A global that would otherwise carry over into the next test.
        g_CollisionAllQueried = false;
        ObjectLists_Free();
        Background_Free();
        Path_FreeAll();
        ObjectWorld::TearDown();
    }

    // The box is computed at once, because tests read i_bbox and compare boxes without running a
    // step. A test that changes the scale afterwards has to compute it again.
    CInstance* Box(int32_t object, float x, float y, bool solid = false)
    {
        CInstance* instance = Make(object, x, y);
        instance->SetSprite(0);
        if (solid) instance->SetSolid(true);
        Compute_BoundingBox(instance, false);
        return instance;
    }

    static RValue Ref(int32_t type, int32_t index)
    {
        RValue v;
        Value_InitUnset(&v);
        Value_AssignRef(&v, type, index);
        return v;
    }
    static RValue Real(double value) { return RealValue(value); }
    static RValue Call(const char* name, CInstance* self, std::vector<RValue> args) { return Builtin_CallAs(name, self, std::move(args)); }
    // The message of the error the code raises, from a clean error state.
    static std::string ErrorOf(const std::function<void()>& code)
    {
        // The flags are cleared on both sides: before, so an earlier error can't affect this one,
        // and after, so the test can go on calling code.
        g_ErrorQuitting = g_ErrorReportActive = g_ErrorPending = false;
        const std::string error = ScriptError_Capture(code);
        g_ErrorQuitting = g_ErrorReportActive = g_ErrorPending = false;
        return error;
    }
    // Gives -1 for anything that isn't an array, so a call that returned no array can't pass for
    // one that returned an empty array, which gives 0.
    static int32_t ArrayLength(const RValue& v) { return Value_Kind(&v) == VALUE_ARRAY && v.arr != nullptr ? v.arr->length : -1; }

    // A tile map of columns x rows 16 x 16 cells on a new layer at (ox, oy),
    // over tile set 0 (tile index 1 solid, index 2 with frame 0), whose
    // collision sprite is sprite 1.
    CLayerTilemapElement* TileMap(int32_t columns, int32_t rows, float ox = 0, float oy = 0)
    {
        datafile::TileSetRecord tileset;
        tileset.tileCount = 3;
        tileset.spriteIndex = 1;
        // Indexed by tile: tile 1 shows frame 1, while tile 2 has frame 0 and so counts as empty
        // even though its index isn't 0.
        tileset.frameTable = {0, 1, 0};
        datafile::DataFile file;
        datafile::Backgrounds_AddChunk(file, {tileset});
        // The bytes are kept in the fixture, not in a local, because the loader is handed pointers
        // into them and the tile set is used long after this method returns.
        tilesetData = file.Build();
        // The chunk's length stands at byte 12 and its data begin at byte 16.
        EXPECT_TRUE(Background_LoadChunk(tilesetData.data() + 16, datafile::ReadU32(tilesetData, 12), tilesetData.data(), int64_t(tilesetData.size())));
        CLayer* layer = Layer_Create(&room, 0, "Tiles", LAYER_KIND_ROOM);
        auto* map = static_cast<CLayerTilemapElement*>(Layer_NewElement(ELEMENT_TILEMAP));
        map->m_tilesetIndex = 0;
        map->m_x = ox;
        map->m_y = oy;
        map->m_width = columns;
        map->m_height = rows;
        map->m_cells = static_cast<uint32_t*>(MEM_ALLOC(sizeof(uint32_t) * size_t(columns * rows)));
        Layer_AddElement(&room, layer, map, false);
        return map;
    }
    // Cells lie row by row: in a map 4 columns wide, column 3 of row 1 is m_cells[7]. The caller
    // must keep both numbers inside the map.
    static void SetCell(CLayerTilemapElement* map, int32_t column, int32_t row, uint32_t word) { map->m_cells[row * map->m_width + column] = word; }

    std::vector<uint8_t> tilesetData;
};

// A set drops the order and any repeats, so two results compare equal when they hold the same
// instances. A hit on a tile map would appear as a null pointer.
std::set<CInstance*> Hits(const CollisionHitList& list)
{
    std::set<CInstance*> out;
    for (const CollisionHit& hit : list.hits) out.insert(hit.instance);
    return out;
}

// ---- queries --------------------------------------------------------------------------

TEST_F(Queries, TreeQueriesFindWhatABruteForceWalkFinds)
{
    // The fixed seed gives the same layout in each run, so a failing query number can be run
    // again.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> at(0, 300);
    std::vector<CInstance*> walls;
    // Every third wall is a child, which a query for the parent has to find too.
    for (int32_t i = 0; i < 80; ++i) walls.push_back(Box(i % 3 == 0 ? kChild : kWall, at(random), at(random)));
    // An instance of another object: it isn't in walls, so a query that returned it would fail the
    // comparison.
    Box(kMover, 10, 10);
    for (int32_t q = 0; q < 40; ++q) {
        // A side is between -20 and 55 long, so some of the rectangles and lines run backwards,
        // from the larger coordinate to the smaller.
        const float x1 = at(random), y1 = at(random), x2 = x1 + at(random) / 4 - 20, y2 = y1 + at(random) / 4 - 20;
        CollisionHitList rect, line;
        Command_CollisionRectangle(nullptr, x1, y1, x2, y2, 0, kWall, false, false, &rect);
        Command_CollisionLine(nullptr, x1, y1, x2, y2, 0, kWall, false, false, &line);
        std::set<CInstance*> rectWanted, lineWanted;
        for (CInstance* w : walls) {
            // The wanted set comes from asking each wall directly with the same numbers, with no
            // tree involved.
            if (w->CollisionRectangle(x1, y1, x2, y2, false)) rectWanted.insert(w);
            if (w->CollisionLine(x1, y1, x2, y2, false)) lineWanted.insert(w);
        }
        EXPECT_EQ(Hits(rect), rectWanted) << q;
        EXPECT_EQ(Hits(line), lineWanted) << q;
    }
    // The first query entered the object's instances (its child's too) in the tree.
    for (CInstance* w : walls) EXPECT_NE(w->m_Instflags & INSTANCE_IN_COLLISION_TREE, 0u);
}

TEST_F(Queries, ATargetWithNoInstancesIsNothingAndTouchesNoTree)
{
    Box(kWall, 0, 0);
    CObject* object = nullptr;
    EXPECT_EQ(Collision_PrepareTarget(kMover, &object), COLLISION_TARGET_NOTHING);
    EXPECT_EQ(Collision_PrepareTarget(77, &object), COLLISION_TARGET_NOTHING);
    // After both calls the pointer is still null: kMover has an entry in the table but no
    // instance, and 77 is past the three objects loaded.
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(Collision_PrepareTarget(100000, &object), COLLISION_TARGET_WALK);
    EXPECT_EQ(Collision_GetTree(0)->Root()->m_count, 0);
}

TEST_F(Queries, ALineReachesOneUnitPastABoxsMaximum)
{
    const float min[2] = {0, 0}, max[2] = {16, 16};
    const struct {
        // dx and dy are lengths, not an end point: the line from x -20 with dx 5 ends at -15,
        // short of the box.
        float x, y, dx, dy;
        bool hits;
    } cases[] = {
        {16, -5, 0, 25, true},    // along the right edge
        {16.9f, -5, 0, 25, true}, // within the unit beyond it
        {17, -5, 0, 25, false},
        {-10, 16.5f, 40, 0, true}, // below the bottom, within the unit
        {-10, 17, 40, 0, false},
        {-10, -1, 40, 0, false},  // wholly above
        {-10, -10, 20, 20, true}, // crossing the corner
        {-20, 0, 5, 0, false},    // ends before the box
    };
    for (const auto& c : cases) EXPECT_EQ(Collision_LineHitsBox(c.x, c.y, c.dx, c.dy, min, max), c.hits) << c.x << "," << c.y;
}

TEST_F(Queries, OrderedResultsPutTheNearestFirst)
{
    // The far one is made first, so the order of creation can't give the expected result by
    // chance.
    CInstance* far = Box(kWall, 100, 0);
    CInstance* near = Box(kWall, 10, 0);
    CollisionHitList hits;
    Command_CollisionRectangle(nullptr, 0, 0, 200, 20, 0, kWall, false, false, &hits);
    ASSERT_EQ(hits.hits.size(), 2u);
    CDS_List ordered, unordered;
    // The two zeros are the point the distances are measured from.
    Collision_FillResultList(hits, &ordered, 0, 0, true);
    EXPECT_EQ(Value_RefIndex(ordered.ItemAt(0)), near->i_id);
    EXPECT_EQ(Value_RefIndex(ordered.ItemAt(1)), far->i_id);
    // Without ordering, only the count and the kind of reference are checked, not which comes
    // first.
    Collision_FillResultList(hits, &unordered, 0, 0, false);
    EXPECT_EQ(unordered.Size(), 2);
    EXPECT_EQ(Value_RefType(unordered.ItemAt(0)), REFTYPE_INSTANCE);
}

TEST_F(Queries, OrderedResultsPlaceATileMapByItsElementsPosition)
{
    CLayerTilemapElement* map = TileMap(2, 2, 100, 0);
    CInstance* box = Box(kWall, 10, 0);
    CollisionHitList hits;
    // A hit names either an instance or a tile map's id, with -1 for no map. The map is put first,
    // so the case at 0 passes only if the list is really sorted.
    hits.hits = {{nullptr, map->m_id}, {box, -1}};
    const struct {
        float cx;
        int32_t firstType;
    } cases[] = {{0, REFTYPE_INSTANCE}, {95, REFTYPE_TILEMAP}};
    // From 0 the box at 10 is nearer than the map at 100. From 95 the map is 5 away and the box
    // 85, so the order turns round.
    for (const auto& c : cases) {
        CDS_List list;
        Collision_FillResultList(hits, &list, c.cx, 0, true);
        ASSERT_EQ(list.Size(), 2);
        EXPECT_EQ(Value_RefType(list.ItemAt(0)), c.firstType) << c.cx;
    }
}

// ---- placement ---------------------------------------------------------------------------

TEST_F(Queries, EveryPlaceTestLeavesSelfsPositionAndBoxBitIdentical)
{
    // At the probed x of 10 self covers 10..26, which meets this wall at 20 and also the tile set
    // below, at 16..32. The tests therefore find something and still have to put self back.
    Box(kWall, 20, 0, true);
    CInstance* self = Box(kMover, 0, 0);
    CLayerTilemapElement* map = TileMap(4, 4);
    SetCell(map, 1, 0, 1);
    const std::function<void()> tests[] = {
        [&] { Command_InstancePlace(self, 10, 0, kWall, nullptr); },
        [&] { Command_InstancePlace(self, 10, 0, -3, nullptr); },
        [&] { Command_PlaceMeeting(self, kWall, 10.5f, 0.25f); },
        [&] { Command_PlaceFree(self, 10, 0); },
        [&] { Command_PlaceEmpty(self, 10, 0, kWall); },
        [&] { Command_PlaceEmpty(self, 10, 0, self->i_id); },
        [&] { Tilemap_InstancePlace(self, 10, 0, map->m_id, nullptr, true); },
        [&] { Tilemap_InstancePlace(self, 10, 0, map->m_id, nullptr, false); },
    };
    for (size_t i = 0; i < std::size(tests); ++i) {
        const float x = self->i_x, y = self->i_y;
        float box[4];
        // The bytes are compared instead of the values, since == would let a changed bit pattern
        // through, such as -0 in place of 0.
        std::memcpy(box, self->i_bbox, sizeof box);
        tests[i]();
        EXPECT_EQ(std::memcmp(&x, &self->i_x, sizeof x), 0) << i;
        EXPECT_EQ(std::memcmp(&y, &self->i_y, sizeof y), 0) << i;
        EXPECT_EQ(std::memcmp(box, self->i_bbox, sizeof box), 0) << i;
    }
}

TEST_F(Queries, PlacingAtSelfFindsNothing)
{
    CInstance* self = Box(kMover, 0, 0);
    Box(kWall, 40, 0);
    // The target -1 is self. An instance doesn't collide with itself, so the answer is -4, the
    // value for no instance.
    const RValue place = Call("instance_place", self, {Real(0), Real(0), Real(-1)});
    EXPECT_EQ(Value_RefIndex(&place), -4);
    const RValue meeting = Call("place_meeting", self, {Real(0), Real(0), Real(-1)});
    EXPECT_EQ(meeting.real, 0);
    // The test is made as if self stood at 30, where 30..46 overlaps the wall's 40..56; at its
    // real place it would be clear of it.
    const RValue wall = Call("place_meeting", self, {Real(30), Real(0), Real(kWall)});
    EXPECT_EQ(wall.real, 1);
}

TEST_F(Queries, PlaceEmptyWithATargetOfNoInstancesIsTrue)
{
    CInstance* self = Box(kMover, 0, 0);
    // With no wall in the room there is nothing to overlap, so the place counts as empty. The same
    // call turns false once a wall stands there.
    EXPECT_TRUE(Command_PlaceEmpty(self, 0, 0, kWall));
    Box(kWall, 0, 0);
    EXPECT_FALSE(Command_PlaceEmpty(self, 0, 0, kWall));
}

TEST_F(Queries, BoxDistanceIsTheGapBetweenTheBoxes)
{
    CInstance* a = Box(kWall, 0, 0);
    CInstance* b = Box(kMover, 19, 20);
    CInstance* overlapping = Box(kMover, 8, 8);
    // a ends at 16 on both axes and b starts at 19 and 20. The gaps of 3 and 4 give a distance of
    // 5.
    EXPECT_FLOAT_EQ(Instance_BoxDistance(a, b), 5);
    EXPECT_EQ(Instance_BoxDistance(a, overlapping), 0);
    // The same instance twice, or a null one, gives this large number and not 0, so it can't be
    // taken for a touch.
    EXPECT_EQ(Instance_BoxDistance(a, a), 1000000);
    EXPECT_EQ(Instance_BoxDistance(nullptr, a), 1000000);
}

// ---- tile maps ---------------------------------------------------------------------------

TEST_F(Queries, MaskedOrFramelessCellsAreEmpty)
{
    CLayerTilemapElement* map = TileMap(4, 4);
    const struct {
        const char* what;
        // Both masks apply to the cell's word before its tile index is used. A mask ending in E
        // drops the lowest bit, so index 1 becomes 0, the empty tile.
        uint32_t cell, mapMask, globalMask;
        bool hit;
    } cases[] = {
        {"solid", 1, 0x7FFFFFFF, 0x7FFFFFFF, true},
        {"masked by the map", 1, 0x7FFFFFFE, 0x7FFFFFFF, false},
        {"masked by the global mask", 1, 0x7FFFFFFF, 0x7FFFFFFE, false},
        {"frames-table entry 0", 2, 0x7FFFFFFF, 0x7FFFFFFF, false},
        {"index 0", 0, 0x7FFFFFFF, 0x7FFFFFFF, false},
        {"mirrored, still solid", 0x10000001, 0x7FFFFFFF, 0x7FFFFFFF, true},
    };
    for (const auto& c : cases) {
        // Cell 1, 1 covers 16..32 on both axes, so the point and the rectangle below lie wholly
        // inside it.
        SetCell(map, 1, 1, c.cell);
        map->m_dataMask = c.mapMask;
        g_TileMask = c.globalMask;
        EXPECT_EQ(Tilemap_PointPlace(20, 20, map->m_id, nullptr), c.hit) << c.what;
        EXPECT_EQ(Tilemap_CollisionRect(18, 18, 22, 22, map->m_id, nullptr, false), c.hit) << c.what;
    }
    // The map's own mask goes away with the map, but this one is global.
    g_TileMask = 0x7FFFFFFF;
}

TEST_F(Queries, CellRangesAndTheMapsEdges)
{
    // The map starts at x 8, so a right edge at 24 gives (24 - 8) / 16 = 1 and column 1 is tested,
    // while 23.9 still falls in column 0. The map ends at 8 + 4 x 16 = 72, which is already
    // outside.
    CLayerTilemapElement* map = TileMap(4, 2, 8, 0);
    SetCell(map, 1, 0, 1); // x 24..40
    SetCell(map, 3, 1, 1); // x 56..72, the last column
    const struct {
        const char* what;
        std::function<bool()> test;
        bool hit;
    } cases[] = {
        {"a right edge on the column boundary tests that column", [&] { return Tilemap_CollisionRect(10, 2, 24, 4, map->m_id, nullptr, false); }, true},
        {"a right edge short of it does not", [&] { return Tilemap_CollisionRect(10, 2, 23.9f, 4, map->m_id, nullptr, false); }, false},
        {"a corner of the tile is enough", [&] { return Tilemap_CollisionRect(39, 15, 50, 20, map->m_id, nullptr, false); }, true},
        {"a point inside the last column", [&] { return Tilemap_PointPlace(71.9f, 20, map->m_id, nullptr); }, true},
        {"x = ox + width x tile width", [&] { return Tilemap_PointPlace(72, 20, map->m_id, nullptr); }, false},
        {"left of the map", [&] { return Tilemap_PointPlace(7, 5, map->m_id, nullptr); }, false},
        {"a line across the tile", [&] { return Tilemap_CollisionLine(0, 8, 30, 8, map->m_id, nullptr, false); }, true},
        {"an ellipse around the tile", [&] { return Tilemap_CollisionEllipse(20, -4, 44, 20, map->m_id, nullptr, false); }, true},
        {"an ellipse whose box only clips the corner", [&] { return Tilemap_CollisionEllipse(39, 15, 55, 31, map->m_id, nullptr, false); }, false},
    };
    // In the last case the ellipse has its centre at 47, 23 and a radius of 8. The tile's nearest
    // corner, 40, 16, is about 9.9 away, so only the bounding boxes overlap.
    for (const auto& c : cases) EXPECT_EQ(c.test(), c.hit) << c.what;
}

TEST_F(Queries, TileQuadsFollowMirrorFlipAndRotate)
{
    // The map itself isn't used; making it loads the tile set that is fetched next.
    TileMap(1, 1);
    const CBackground* tileset = Background_Get(0);
    ASSERT_NE(tileset, nullptr);
    using Q = TileQuad;
    const struct {
        uint32_t cell;
        // The corners go round the cell on screen from the top left clockwise, and each holds the
        // image point shown there. Tile 1 spans x 16..32 of the image, so a mirrored cell starts
        // at 32. A rotated one starts at 16, 16, the tile's bottom left, which is a quarter turn
        // clockwise.
        Q quad;
    } cases[] = {
        {0, {{{16, 0}, {32, 0}, {32, 16}, {16, 16}}}},
        {TILE_MIRROR, {{{32, 0}, {16, 0}, {16, 16}, {32, 16}}}},
        {TILE_FLIP, {{{16, 16}, {32, 16}, {32, 0}, {16, 0}}}},
        {TILE_ROTATE, {{{16, 16}, {16, 0}, {32, 0}, {32, 16}}}},
    };
    for (const auto& c : cases) {
        TileQuad q;
        Tilemap_TileSourceQuad(&q, 0, 1, 16, 16, c.cell, tileset);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(q.p[i].x, c.quad.p[i].x) << std::hex << c.cell << " corner " << i;
            EXPECT_EQ(q.p[i].y, c.quad.p[i].y) << std::hex << c.cell << " corner " << i;
        }
    }
}

TEST_F(Queries, PreciseTilesTestTheMirroredAndRotatedMask)
{
    // Tile 1 of the image (x 16..31) is solid on its left half only.
    std::vector<uint8_t> mask(4 * 16, 0);
    // A mask row takes 4 bytes for 32 px, one bit for each. Byte 2 covers x 16..23, the left half
    // of tile 1.
    for (int row = 0; row < 16; ++row) mask[size_t(row) * 4 + 2] = 0xFF;
    sprites[1].m_collisionKind = 1;
    sprites[1].m_storedMasks = mask.data();
    sprites[1].m_storedMaskCount = 1;
    // The stored mask covers the whole image, so its rows and columns line up with the image's
    // own.
    sprites[1].m_storedMaskBox = sprites[1].m_bbox;
    CLayerTilemapElement* map = TileMap(1, 1);
    const struct {
        const char* what;
        uint32_t cell;
        float x, y;
        bool hit;
    } cases[] = {
        {"plain, left half", 1, 4, 8, true},
        {"plain, right half", 1, 12, 8, false},
        {"mirrored, left half", 1 | TILE_MIRROR, 4, 8, false},
        {"mirrored, right half", 1 | TILE_MIRROR, 12, 8, true},
        // Rotated: the left half of the image lies along the top.
        {"rotated, top", 1 | TILE_ROTATE, 8, 4, true},
        {"rotated, bottom", 1 | TILE_ROTATE, 8, 12, false},
    };
    for (const auto& c : cases) {
        SetCell(map, 0, 0, c.cell);
        EXPECT_EQ(Tilemap_PointPlace(c.x, c.y, map->m_id, nullptr), c.hit) << c.what;
        // The rectangle is 2 px wide around the same point and stays within one half of the cell,
        // so it must agree with the point test.
        EXPECT_EQ(Tilemap_CollisionRect(c.x - 1, c.y - 1, c.x + 1, c.y + 1, map->m_id, nullptr, true), c.hit) << c.what;
    }
    // The mask is a local vector and the sprite belongs to the fixture, so the pointer is dropped
    // before the vector ends.
    sprites[1].m_storedMasks = nullptr;
    sprites[1].m_storedMaskCount = 0;
}

// Every precise form samples the tile through its quad: tile 1 of the
// image is solid in its top-left quarter only, and each orientation of the
// cell moves that quarter to one corner of the cell on screen. Each form
// probes the middle of each quarter of the cell.
TEST_F(Queries, EveryPreciseFormFindsTheQuarterWhereTheOrientationPutsIt)
{
    std::vector<uint8_t> mask(4 * 16, 0);
    // Only rows 0 to 7 are filled, which leaves the top-left quarter of tile 1 solid.
    for (int row = 0; row < 8; ++row) mask[size_t(row) * 4 + 2] = 0xFF;
    sprites[1].m_collisionKind = 1;
    sprites[1].m_storedMasks = mask.data();
    sprites[1].m_storedMaskCount = 1;
    sprites[1].m_storedMaskBox = sprites[1].m_bbox;
    CLayerTilemapElement* map = TileMap(1, 1, 32, 48);
    // The cell spans x 32..48 and y 48..64; the quarters' middles.
    const struct {
        const char* name;
        float x, y;
    } kQuarters[] = {{"top left", 36, 52}, {"top right", 44, 52}, {"bottom left", 36, 60}, {"bottom right", 44, 60}};
    const struct {
        const char* what;
        uint32_t orientation;
        // An index into kQuarters. Mirror and flip apply before the turn: mirrored, the quarter
        // goes to the top right, and the clockwise turn then takes it to the bottom right, 3.
        // Turning first would bring it back to 0.
        int solidQuarter;
    } cases[] = {
        {"plain", 0, 0},
        {"mirrored", TILE_MIRROR, 1},
        {"flipped", TILE_FLIP, 2},
        {"mirrored and flipped", TILE_MIRROR | TILE_FLIP, 3},
        {"rotated", TILE_ROTATE, 1},
        {"mirrored and rotated", TILE_MIRROR | TILE_ROTATE, 3},
        {"flipped and rotated", TILE_FLIP | TILE_ROTATE, 0},
    };
    CInstance* probe = Box(kMover, 0, 0);
    // An eighth of 16 px makes the probe 2 x 2 px. Placed at x - 1, y - 1, it covers the same
    // square as the rectangle form.
    probe->i_imagescalex = probe->i_imagescaley = 0.125f;
    for (const auto& c : cases) {
        SetCell(map, 0, 0, 1 | c.orientation);
        // The three empty quarters are probed as well, so a form that finds too much fails just as
        // one that finds nothing does.
        for (int q = 0; q < 4; ++q) {
            const float x = kQuarters[q].x, y = kQuarters[q].y;
            const bool solid = q == c.solidQuarter;
            const std::string where = std::string(c.what) + ", " + kQuarters[q].name;
            EXPECT_EQ(Tilemap_PointPlace(x, y, map->m_id, nullptr), solid) << "point " << where;
            EXPECT_EQ(Tilemap_CollisionRect(x - 1, y - 1, x + 1, y + 1, map->m_id, nullptr, true), solid) << "rectangle " << where;
            EXPECT_EQ(Tilemap_CollisionEllipse(x - 1, y - 1, x + 1, y + 1, map->m_id, nullptr, true), solid) << "ellipse " << where;
            EXPECT_EQ(Tilemap_CollisionLine(x - 1, y, x + 1, y, map->m_id, nullptr, true), solid) << "line " << where;
            EXPECT_EQ(Tilemap_CollisionLine(x, y - 1, x, y + 1, map->m_id, nullptr, true), solid) << "vertical line " << where;
            EXPECT_EQ(Tilemap_InstancePlace(probe, x - 1, y - 1, map->m_id, nullptr, true), solid) << "instance " << where;
        }
    }
    sprites[1].m_storedMasks = nullptr;
    sprites[1].m_storedMaskCount = 0;
}

TEST_F(Queries, AMissingTileSetRaisesItsErrorAfterPuttingTheInstanceBack)
{
    CLayerTilemapElement* map = TileMap(2, 2);
    SetCell(map, 0, 0, 1);
    // Only tile set 0 is loaded, so looking up index 5 finds none.
    map->m_tilesetIndex = 5;
    CInstance* self = Box(kMover, 3, 4);
    const struct {
        std::function<void()> test;
        const char* message;
    } cases[] = {
        {[&] { Tilemap_CollisionRect(0, 0, 4, 4, map->m_id, nullptr, false); }, "Tilemap_CollisionRect() - could not find tileset for this map"},
        {[&] { Tilemap_CollisionEllipse(0, 0, 4, 4, map->m_id, nullptr, false); }, "Tilemap_CollisionRect() - could not find tileset for this map"},
        {[&] { Tilemap_CollisionLine(0, 0, 4, 4, map->m_id, nullptr, false); }, "Tilemap_CollisionLine() - could not find tileset for this map"},
        {[&] { Tilemap_PointPlace(1, 1, map->m_id, nullptr); }, "Tilemap_PointPlace() - could not find tileset for this map"},
        {[&] {
             Tilemap_InstancePlace(self, 50, 60, map->m_id, nullptr, false);
         },
         "Tilemap_InstancePlace() - could not find tileset for this map"},
    };
    // The ellipse test raises its error under the rectangle test's name, so the message doesn't
    // tell the two apart.
    for (const auto& c : cases) {
        const std::string error = ErrorOf(c.test);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // The last case probes at 50, 60. Position and box back at 3, 4 show that the move was undone
    // before the error left the function.
    EXPECT_EQ(self->i_x, 3);
    EXPECT_EQ(self->i_y, 4);
    EXPECT_EQ(self->i_bbox[BBOX_LEFT], 3);
}

TEST_F(Queries, CollisionPointOverAnArrayReturnsTheTileMapWithoutTestingTheObject)
{
    CLayerTilemapElement* map = TileMap(2, 2);
    SetCell(map, 0, 0, 1);
    // The wall covers the same 16 px as the tile, so the point 4, 4 lies in both and the array's
    // order alone decides the answer.
    Box(kWall, 0, 0);
    CInstance* self = Box(kMover, 100, 100);
    RValue targets;
    Value_InitUnset(&targets);
    // The array starts empty and grows as the two elements are set.
    Array_CreateFromReals(&targets, nullptr, 0);
    const RValue mapRef = Ref(REFTYPE_TILEMAP, map->m_id), wall = Real(kWall);
    Array_SetElement(&targets, &mapRef, self, 0);
    Array_SetElement(&targets, &wall, self, 1);
    const RValue hit = Call("collision_point", self, {Real(4), Real(4), targets, Real(0), Real(0)});
    EXPECT_EQ(Value_RefType(&hit), REFTYPE_TILEMAP);
    EXPECT_EQ(Value_RefIndex(&hit), map->m_id);
    // Asked for alone, the wall is found at that point, so the tile map above was returned in its
    // place and not for want of a wall.
    const RValue wallOnly = Call("collision_point", self, {Real(4), Real(4), wall, Real(0), Real(0)});
    EXPECT_EQ(Value_RefType(&wallOnly), REFTYPE_INSTANCE);
    // The circle goes through the same walk: the tile map first, in array order.
    const RValue circle = Call("collision_circle", self, {Real(8), Real(8), Real(4), targets, Real(0), Real(0)});
    EXPECT_EQ(Value_RefType(&circle), REFTYPE_TILEMAP);
    CDS_List list;
    RValue count;
    Value_InitUnset(&count);
    Collision_TestTargetShapeList(self, 4, 4, 12, 12, &targets, false, true, &list, true, &count);
    // The list form doesn't stop at the first target that is hit: the tile map and the wall are
    // both counted.
    EXPECT_EQ(count.real, 2);
    EXPECT_EQ(list.Size(), 2);
}

// ---- moves ----------------------------------------------------------------------------------

TEST_F(Queries, MoveAndCollideStepsSlidesAndClamps)
{
    CInstance* wall = Box(kWall, 20, 14);
    CInstance* self = Box(kMover, 0, 0);
    // Blocked after one step of 2.5, it slides 45 degrees up and right.
    RValue hits = Call("move_and_collide", self, {Real(10), Real(0), Real(kWall)});
    // An assertion that ends the test, because the next line reads the first item.
    ASSERT_EQ(ArrayLength(hits), 1);
    EXPECT_EQ(Value_RefIndex(&hits.arr->items[0]), wall->i_id);
    const float slid = 2.5f * 0.70710677f;
    // The 10 px are taken as four steps of 2.5: one straight, one slide of about 1.77 right and
    // up, then two straight, ending near x 9.27. The sum is written in floats and in the order of
    // the moves, since EXPECT_EQ allows no rounding difference.
    EXPECT_EQ(self->i_x, ((2.5f + 2.5f * 0.70710677f * 1.0f) + 2.5f) + 2.5f);
    EXPECT_EQ(self->i_y, 0.0f + 2.5f * 0.70710677f * -1.0f);
    EXPECT_EQ(self->i_y, -slid);

    // No motion: nothing, unless already overlapping.
    self->SetPosition(100, 100);
    EXPECT_EQ(ArrayLength(Call("move_and_collide", self, {Real(0), Real(0), Real(kWall)})), 0);
    // At 22, 16 self lies over the wall at 20, 14. The overlap is reported even though nothing
    // moves.
    self->SetPosition(22, 16);
    EXPECT_EQ(ArrayLength(Call("move_and_collide", self, {Real(0), Real(0), Real(kWall)})), 1);
    EXPECT_EQ(self->i_x, 22);

    // noone: nothing, no move.
    self->SetPosition(100, 100);
    EXPECT_EQ(ArrayLength(Call("move_and_collide", self, {Real(10), Real(0), Real(-4)})), 0);
    EXPECT_EQ(self->i_x, 100);

    // limit_x 3: never more than 3 px from the start.
    RValue undefinedArg;
    Value_InitUnset(&undefinedArg);
    undefinedArg.kind = VALUE_UNDEFINED;
    // The two undefined arguments only hold their places so that the limits can follow. An open
    // way of 10 px would end at 110; the limit of 3 stops it at 103.
    Call("move_and_collide", self, {Real(10), Real(0), Real(kWall), Real(4), undefinedArg, undefinedArg, Real(3), Real(-1)});
    EXPECT_EQ(self->i_x, 103);

    // The same wall, met by the straight move and many slide candidates,
    // appears once.
    self->SetPosition(0, 14);
    // 40 px in 16 steps is again 2.5 a step. Level with the wall, self is stopped by it again and
    // again.
    hits = Call("move_and_collide", self, {Real(40), Real(0), Real(kWall), Real(16)});
    EXPECT_EQ(ArrayLength(hits), 1);

    const std::string error = ErrorOf([] { Call("move_and_collide", nullptr, {Real(1), Real(0), Real(kWall)}); });
    EXPECT_NE(error.find("Error:: move_and_collide::current self is not an instance"), std::string::npos) << error;
}

TEST_F(Queries, ContactMovesCountTheirSteps)
{
    CInstance* self = Box(kMover, 0, 0);
    const struct {
        float maxDistance;
        float x;
    } cases[] = {{0, 1000}, {-1, 1000}, {2.5f, 2}, {3.5f, 4}, {7, 7}};
    // With nothing solid in the way, a distance of 0 or less runs the full 1000 steps. Others are
    // rounded to whole steps, halves to the even number: 2.5 gives 2 and 3.5 gives 4.
    for (const auto& c : cases) {
        self->SetPosition(0, 0);
        Command_MoveContact(self, 0, c.maxDistance, false);
        EXPECT_EQ(self->i_x, c.x) << c.maxDistance;
    }
    // Against a solid wall at 40: it stops where the box touches it.
    Box(kWall, 40, 0, true);
    self->SetPosition(0, 0);
    Command_MoveContact(self, 0, 0, false);
    EXPECT_EQ(self->i_x, 24);
    // move_outside from a free place does nothing; from inside it steps out.
    Command_MoveOutside(self, 180, 0, false);
    EXPECT_EQ(self->i_x, 24);
    self->SetPosition(30, 0);
    // Direction 180 is left: from 30, six steps of one pixel bring the right edge to 40, where the
    // wall begins.
    Command_MoveOutside(self, 180, 0, true);
    EXPECT_EQ(self->i_x, 24);
}

TEST_F(Queries, BouncesTurnAtAWallOnTheRight)
{
    CInstance* wall = Box(kWall, 18, -80, true);
    // Scaled by 10 the wall runs from y -80 to 80, so self can't get past its ends with the small
    // moves tested here. The box has to be computed again, as Box used the old scale.
    wall->SetImageYScale(10);
    Compute_BoundingBox(wall, true);
    CInstance* self = Box(kMover, 0, 0);
    self->SetHSpeed(4);
    self->SetVSpeed(2);
    // The wall is 2 px from self's right edge and the speed is 4, so the sideways move is blocked
    // and turns round. Moving down by 2 is free and stays.
    Command_MoveBounce(self, false, false);
    EXPECT_EQ(self->i_hspeed, -4);
    EXPECT_EQ(self->i_vspeed, 2);
    // Advanced, head on: the free probes at -60 and 60 give 180.
    self->SetDirection(0);
    self->SetSpeed(4);
    Command_MoveBounce(self, true, false);
    EXPECT_FLOAT_EQ(self->i_direction, 180);
    // In the open nothing changes.
    self->SetPosition(-300, 0);
    self->SetDirection(30);
    Command_MoveBounce(self, true, false);
    EXPECT_FLOAT_EQ(self->i_direction, 30);
}

TEST_F(Queries, AnAdvancedBounceOnAFloorMirrorsTheDirection)
{
    // Standing on a solid floor: every probe below the horizon is blocked,
    // so the first free ones are 180 (clockwise from 300) and 360.
    CInstance* floor = Box(kWall, -200, 16, true);
    // The floor spans x -200..280 with its top at 16, right under self, so its ends are far from
    // the probes.
    floor->SetImageXScale(30);
    Compute_BoundingBox(floor, true);
    CInstance* self = Box(kMover, 0, 0);
    self->SetDirection(300);
    self->SetSpeed(4);
    Command_MoveBounce(self, true, false);
    // A level surface turns a direction d into 360 - d: 300, down and to the right, leaves as 60,
    // up and to the right.
    EXPECT_FLOAT_EQ(self->i_direction, 60);
}

TEST_F(Queries, SnapsAndDistancesOfSelf)
{
    CInstance* self = Box(kMover, 5, 31.9995f);
    // The y of 31.9995 counts as 32, a multiple of 16, because a small difference is allowed.
    EXPECT_EQ(Call("place_snapped", self, {Real(0), Real(16)}).real, 1) << "x is not tested with a snap of 0";
    EXPECT_EQ(Call("place_snapped", self, {Real(16), Real(16)}).real, 0);
    EXPECT_EQ(Call("distance_to_object", self, {Real(kWall)}).real, 1000000) << "no live instance";
    Box(kWall, 30, 31.9995f);
    // Self covers x 5..21 and the wall starts at 30, a gap of 9. Both have the same y, so no
    // vertical part is added.
    EXPECT_FLOAT_EQ(float(Call("distance_to_object", self, {Real(kWall)}).real), 9);
    // Measured from the box and not the centre: the point at x 0 is 5 px from the left edge.
    EXPECT_FLOAT_EQ(float(Call("distance_to_point", self, {Real(0), Real(31.9995)}).real), 5);
    const std::string error = ErrorOf([] { Call("place_snapped", nullptr, {Real(16), Real(16)}); });
    EXPECT_NE(error.find("place_snapped() can only be called from an instance"), std::string::npos) << error;
}

TEST_F(Queries, MotionBuiltinsSetTheInstancesFields)
{
    CInstance* self = Box(kMover, 24, 5);
    Call("motion_add", self, {Real(90), Real(2)});
    // Direction 90 is up, and y grows downwards, so the vertical speed is negative.
    EXPECT_EQ(self->i_vspeed, -2);
    EXPECT_EQ(self->i_speed, 2);
    EXPECT_EQ(self->i_direction, 90);
    // 24 lies halfway between 16 and 32 and goes to 32. A snap of 0 leaves y as it is.
    Call("move_snap", self, {Real(16), Real(0)});
    EXPECT_EQ(self->i_x, 32);
    EXPECT_EQ(self->i_y, 5);
    self->SetPosition(-1, 5);
    Call("move_wrap", self, {Real(1), Real(0), Real(0)});
    // One pixel past the left edge comes in at the right: -1 + 640.
    EXPECT_EQ(self->i_x, 639);
    // This relies on the wrap above: from 639, 5 the point lies straight below, which is direction
    // 270 with a positive vertical speed.
    Call("move_towards_point", self, {Real(639), Real(15), Real(5)});
    EXPECT_EQ(self->i_vspeed, 5);
    EXPECT_EQ(self->i_direction, 270);
}

TEST_F(Queries, MoveRandomStaysWithoutAFreePlaceAndCopesWithAnEmptyRange)
{
    // Scaled by 100 the solid box covers 1600 x 1600 px, more than the room, so whichever place is
    // tried is blocked and self stays where it was.
    CInstance* floor = Box(kWall, 0, 0, true);
    floor->SetImageXScale(100);
    floor->SetImageYScale(100);
    Compute_BoundingBox(floor, true);
    CInstance* self = Box(kMover, 7, 9);
    Call("move_random", self, {Real(0), Real(0)});
    EXPECT_EQ(self->i_x, 7);
    EXPECT_EQ(self->i_y, 9);
    // A room as wide as the sprite: the x range is empty, its lower end is used.
    floor->SetSolid(false);
    floor->SetPosition(5000, 5000);
    room.m_width = 16;
    Call("move_random", self, {Real(0), Real(0)});
    // Only x is checked, since y is still picked at random.
    EXPECT_EQ(self->i_x, 0);
}

TEST_F(Queries, PathStartOfAZeroLengthPathLeavesNoPath)
{
    const int32_t empty = Path_Add();
    // A path with a single point has length 0, so there is nothing to follow.
    Path_Get(empty)->AddPoint(5, 5, 100);
    CInstance* self = Box(kMover, 0, 0);
    Call("path_start", self, {Real(empty), Real(2), Real(0), Real(1)});
    // The path data is made even so; the index of -1 is what tells that no path is being followed.
    ASSERT_NE(self->pPath, nullptr);
    EXPECT_EQ(self->pPath->i_pathindex, -1);
    const std::string error = ErrorOf([] { Call("path_start", nullptr, {Real(0), Real(2), Real(0), Real(1)}); });
    EXPECT_NE(error.find("path_start :: function cannot be called from outside the scope of an instance"), std::string::npos) << error;
}

} // namespace
