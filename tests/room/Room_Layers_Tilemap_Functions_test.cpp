// The tile-map, tile-word and tile element built-ins, called by name on a
// running room: cells by index and by pixel, the tile-count check and its
// masks, maps without cells or tile set, destroyed maps, the map search of
// a layer, resizes, the tile words' bits and the tile elements' fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "background/Background_Main.h"
#include "code/Code_Array.h"
#include "code/Code_Function.h"
#include "common/BuiltinCall.h"
#include "common/ConsoleCapture.h"
#include "datafile/Backgrounds.h"
#include "datafile/DataFile.h"
#include "object/ObjectWorld.h"
#include "room/Room_Layers.h"
#include "room/Room_Layers_Functions.h"

namespace {

constexpr uint32_t kRefTileset = 0x100000D;

RValue Num(double d) { return RealValue(d); }

// NAN equals nothing, itself included, so a result of another kind fails EXPECT_EQ against
// whatever number a test expects.
double Real(const RValue& v) { return Value_Kind(&v) == VALUE_REAL ? v.real : (Value_Kind(&v) == VALUE_BOOL ? v.real : NAN); }

// The type and index of a reference result.
std::pair<uint32_t, int32_t> Ref(const RValue& v)
{
    if (Value_Kind(&v) != VALUE_REF) return {0, -999};
    // The casts go through unsigned types, so the shift brings in no sign bits and an index of -1,
    // stored as the low half 0xFFFFFFFF, comes back as -1.
    return {uint32_t(uint64_t(v.i64) >> 32), int32_t(uint32_t(uint64_t(v.i64)))};
}

// Fixture with the layer built-ins registered by name, two tile sets loaded and one layer named
// Tiles in the room. The helpers split results by what a test wants to see: Call gives the number,
// Message the text that the call raised or printed.
class TilemapBuiltins : public ObjectWorld {
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        Function_Clear();
        Layer_InitFunctions();
        // Tile set 0: 4 tiles of 8 x 8; tile set 1: tiles 0 pixels wide.
        datafile::TileSetRecord tiles;
        tiles.tileWidth = tiles.tileHeight = 8;
        tiles.tileCount = 4;
        tiles.frameTable = {0, 1, 2, 3};
        datafile::TileSetRecord flat = tiles;
        flat.tileWidth = 0;
        datafile::DataFile file;
        datafile::Backgrounds_AddChunk(file, {tiles, flat});
        // The buffer is a member so that the bytes handed to the loader outlive the test body;
        // TearDown runs Background_Free before the fixture, and the buffer with it, is destroyed.
        data = file.Build();
        ASSERT_TRUE(Background_LoadChunk(data.data() + 16, datafile::ReadU32(data, 12), data.data(), int64_t(data.size())));
        layer = Layer_Create(&room, 0, "Tiles", LAYER_KIND_ROOM);
    }
    void TearDown() override
    {
        // These are global values that tests here change: Call does not reset the error marks, and
        // one test narrows the global mask. Left as they are, they would reach the next test.
        g_ErrorQuitting = g_ErrorReportActive = g_ErrorPending = false;
        g_TileMask = 0x7FFFFFFF;
        Function_Clear();
        room.RemoveAllLayers();
        Background_Free();
        ObjectWorld::TearDown();
    }
    // A map made by script on the layer; its id.
    int32_t Map(double x, double y, int32_t tileset, int32_t width, int32_t height)
    {
        const RValue made = Builtin_Call("layer_tilemap_create", {Num(layer->m_id), Num(x), Num(y), Num(tileset), Num(width), Num(height)});
        EXPECT_EQ(Ref(made).first, uint32_t(REFTYPE_TILEMAP));
        return Ref(made).second;
    }
    static double Call(const char* name, std::vector<double> args)
    {
        std::vector<RValue> values;
        for (double a : args) values.push_back(Num(a));
        return Real(Builtin_Call(name, values));
    }
    // The error text, or the warning line the call printed ("" for none).
    static std::string Message(const char* name, std::vector<double> args)
    {
        std::vector<RValue> values;
        for (double a : args) values.push_back(Num(a));
        // The capture starts before the call, so a warning printed by it lands here. An error
        // takes precedence: console text is returned when no error was raised.
        ConsoleCapture console;
        std::string error = Builtin_CallError(name, values);
        // A raised error can leave these marks set, and the next built-in call in the same test
        // would start with them.
        g_ErrorQuitting = g_ErrorReportActive = g_ErrorPending = false;
        if (error.empty()) return console.Output();
        // The message alone, out of the report's lines around it.
        const std::string head = "<undefined>:\n";
        // The text after the head is kept and a closing pair of line ends is cut off, so a report
        // reduces to its message. Checking the size first keeps size() - 2, an unsigned value,
        // from wrapping on a text shorter than two characters.
        const size_t at = error.find(head);
        if (at != std::string::npos) error = error.substr(at + head.size());
        if (error.size() >= 2 && error.compare(error.size() - 2, 2, "\n\n") == 0) error.resize(error.size() - 2);
        return error;
    }
    static bool Mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    std::vector<uint8_t> data;
    CLayer* layer = nullptr;
};

// The layer table in its family order: a missing or doubled row shifts
// every later built-in index the data file binds by.
TEST_F(TilemapBuiltins, TheLayerTableHoldsEveryFamilyOnceInOrder)
{
    ConsoleCapture console;
    Function_Clear();
    Layer_InitFunctions();
    EXPECT_EQ(console.Output().find("twice"), std::string::npos) << console.Output();
    ASSERT_EQ(g_BuiltinFunctionCount, 253);
    std::set<BuiltinHandler> handlers;
    std::vector<std::string> names;
    for (int32_t i = 0; i < g_BuiltinFunctionCount; ++i) {
        const char* name = nullptr;
        BuiltinHandler handler = nullptr;
        int32_t argc = 0;
        ASSERT_TRUE(Function_GetInfo(i, &name, &handler, &argc));
        names.push_back(name);
        // The four tile-set queries of other families share one "not
        // implemented" handler; layer_background_change shares its own.
        if (std::string(name).rfind("tileset_get_", 0) != 0) handlers.insert(handler);
    }
    // Of 253 rows the four skipped ones leave 249; 248 distinct handlers among them means that
    // exactly one row repeats the handler of another. A further row bound to its neighbour's
    // handler by mistake would lower the number.
    EXPECT_EQ(handlers.size(), 248u);
    // A name that is not in the table gives the table's size, 253, so it fails as the left side of
    // a pair.
    const auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_EQ(names.front(), "layer_get_id");
    EXPECT_EQ(names.back(), "layer_text_get_wrapmode");
    const char* order[] = {"instance_deactivate_layer", "layer_tilemap_get_id", "tilemap_get_frame", "tile_set_empty", "layer_tile_exists",
                           "layer_instance_get_instance", "layer_sequence_create", "sequence_instance_exists", "layer_particle_xscale",
                           "layer_text_get_id"};
    for (size_t i = 1; i < std::size(order); ++i) EXPECT_LT(at(order[i - 1]), at(order[i])) << order[i];
}

TEST_F(TilemapBuiltins, CellsOutsideTheMapReadMinusOneSilentlyAndFractionsTruncate)
{
    const int32_t map = Map(0, 0, 0, 3, 2);
    // The word comes before the cell: 2 goes to column 0, row 0, and 3 to column 2, row 1, the
    // last cell of the map.
    ASSERT_EQ(Call("tilemap_set", {double(map), 2, 0, 0}), 1);
    ASSERT_EQ(Call("tilemap_set", {double(map), 3, 2, 1}), 1);
    // Valid columns are 0 to 2 and rows 0 to 1. -0.5 truncates toward zero and reads column 0,
    // where rounding down would put it outside; the untouched cell 1, 1 reads 0, which tells an
    // empty cell from the -1 of one outside.
    struct Case {
        double cx, cy, word;
    } cases[] = {{0, 0, 2}, {-0.5, 0, 2}, {2, 1, 3}, {1, 1, 0}, {3, 0, -1}, {-1, 0, -1}, {0, 2, -1}, {0, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << ", " << c.cy);
        EXPECT_EQ(Message("tilemap_get", {double(map), c.cx, c.cy}), "");
        EXPECT_EQ(Call("tilemap_get", {double(map), c.cx, c.cy}), c.word);
    }
    EXPECT_EQ(Call("tilemap_set", {double(map), 1, 3, 0}), 0) << "a cell outside is not written";
}

// Cells of 8 x 8 from the map's position plus its layer's; the point at
// the full extent is outside, as is one half a pixel before the origin.
TEST_F(TilemapBuiltins, PixelsMapToCellsFromTheMapAndLayerPosition)
{
    const int32_t map = Map(4, 2, 0, 3, 2);
    // With the layer at 10 and the map at 4, 2, cells start at 14, 2 and end before 14 + 24 = 38
    // and 2 + 16 = 18.
    layer->m_xOffset = 10;
    Call("tilemap_set", {double(map), 1, 2, 1});
    // The second point lies 23.99 / 8 and 15.5 / 8 into the map, which is column 2, row 1. The
    // fourth is half a pixel left of the origin and must be outside: plain truncation of -0.5 / 8
    // would put it in column 0, so pixels are treated differently from the cell indices of
    // tilemap_get.
    struct Case {
        float px, py;
        double word, column, row;
    } cases[] = {
        {14, 2, 0, 0, 0},     {14 + 23.99f, 2 + 15.5f, 1, 2, 1}, {14 + 24, 2, -1, -1, -1}, {13.5f, 2, -1, -1, -1},
        {14 + 8, 2 + 16, -1, -1, -1}, {22, 1.9f, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << ", " << c.py);
        EXPECT_EQ(Call("tilemap_get_at_pixel", {double(map), c.px, c.py}), c.word);
        EXPECT_EQ(Call("tilemap_get_cell_x_at_pixel", {double(map), c.px, c.py}), c.column);
        EXPECT_EQ(Call("tilemap_get_cell_y_at_pixel", {double(map), c.px, c.py}), c.row);
    }
    // layer_x moves the cells with the layer.
    Call("layer_x", {double(layer->m_id), 0});
    EXPECT_EQ(Call("tilemap_get_cell_x_at_pixel", {double(map), 4 + 16, 2}), 2);
    EXPECT_EQ(Call("tilemap_set_at_pixel", {double(map), 3, 4, 2 + 8}), 1);
    EXPECT_EQ(Call("tilemap_get", {double(map), 0, 1}), 3);
    EXPECT_EQ(Call("tilemap_set_at_pixel", {double(map), 3, 3.5, 2}), 0) << "outside: nothing written";

    // Tile set 1 has a width of 0, so no column can be worked out by division; the row query gives
    // -1 too, although the tiles have a height of 8.
    const int32_t flat = Map(0, 0, 1, 3, 2);
    EXPECT_EQ(Call("tilemap_get_at_pixel", {double(flat), 0, 0}), -1) << "tiles 0 wide: every point is outside";
    EXPECT_EQ(Call("tilemap_get_cell_y_at_pixel", {double(flat), 0, 0}), -1);
}

// The masked index (map mask, global mask, word, 19 index bits) must lie
// below the tile count; the word is stored whole.
TEST_F(TilemapBuiltins, TheTileIndexCheckSeesTheMaskedIndexAndTheWordIsStoredWhole)
{
    const int32_t map = Map(0, 0, 0, 2, 2);
    const double word = double(0x20000004u); // index 4 = the tile count, flipped
    // The low 19 bits of the word are 4, and 4 < 4 fails under the starting masks.
    EXPECT_TRUE(Mentions(Message("tilemap_set", {double(map), word, 0, 0}), "tilemap_set() - tile index outside tile set size\n"));
    EXPECT_EQ(Call("tilemap_set", {double(map), word, 0, 0}), 0);
    EXPECT_TRUE(Mentions(Message("tilemap_set_at_pixel", {double(map), word, 0, 0}), "tilemap_set_at_pixel() - tile index outside tile set count\n"));
    EXPECT_EQ(Call("tilemap_get", {double(map), 0, 0}), 0) << "refused words leave the cell";

    // This mask drops the bit of value 4, so the checked index is 0 and passes, while the cell
    // still receives 0x20000004.
    Call("tilemap_set_mask", {double(map), double(0x7FFFFFFBu)});
    EXPECT_EQ(Call("tilemap_get_mask", {double(map)}), double(0x7FFFFFFBu));
    EXPECT_EQ(Call("tilemap_set", {double(map), word, 0, 0}), 1);
    EXPECT_EQ(Call("tilemap_get", {double(map), 0, 0}), word) << "stored unmasked";
    Call("tilemap_set_mask", {double(map), double(0x7FFFFFFFu)});

    // This clears the bits of value 4 and 8, so index 4 is again checked as 0, now with the map's
    // own mask put back. The write goes to pixel 8, which is column 1, a cell still empty.
    Call("tilemap_set_global_mask", {double(0xFFFFFFF3u)});
    EXPECT_EQ(Call("tilemap_get_global_mask", {}), double(0xFFFFFFF3u));
    EXPECT_EQ(Call("tilemap_set_at_pixel", {double(map), word, 8, 0}), 1);
    EXPECT_EQ(Call("tilemap_get", {double(map), 1, 0}), word);
}

TEST_F(TilemapBuiltins, AMapWithoutItsTileSetTakesAnyWordByCellButNotByPixel)
{
    // No tile set 7 is loaded. By cell there is no tile count to check against, so 99 is stored;
    // by pixel the tile size is needed to find the cell, so the call gives up.
    const int32_t map = Map(0, 0, 7, 2, 2);
    EXPECT_EQ(Call("tilemap_set", {double(map), 99, 1, 1}), 1);
    EXPECT_EQ(Call("tilemap_get", {double(map), 1, 1}), 99);
    EXPECT_EQ(Message("tilemap_set_at_pixel", {double(map), 1, 0, 0}), "tilemap_set_at_pixel() - could not find tileset for this map\n");
    EXPECT_EQ(Message("tilemap_get_at_pixel", {double(map), 0, 0}), "tilemap_get_at_pixel() - could not find tileset for this map");
    EXPECT_EQ(Message("tilemap_get_tile_width", {double(map)}), "tilemap_get_tile_width() - could not find tileset for this map");
    EXPECT_EQ(Call("tilemap_get_tile_height", {double(Map(0, 0, 0, 1, 1))}), 8);
}

TEST_F(TilemapBuiltins, AMapWithoutCellsIsCorruptedForReadsAndAWarningForTheCellSetter)
{
    // One side of zero or less is enough to leave the map without cells. The sizes are still kept
    // as given, so -2 reads back as -2.
    for (const auto& [width, height] : {std::pair{0, 3}, std::pair{3, 0}, std::pair{-2, 3}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        const int32_t map = Map(0, 0, 0, width, height);
        EXPECT_EQ(Message("tilemap_get", {double(map), 0, 0}), "tilemap_get() - tilemap element corrupted");
        EXPECT_EQ(Message("tilemap_clear", {double(map), 1}), "tilemap_clear() - tilemap element corrupted");
        EXPECT_EQ(Message("tilemap_get_at_pixel", {double(map), 0, 0}), "tilemap_get_at_pixel() - tilemap element corrupted");
        EXPECT_EQ(Message("tilemap_set_at_pixel", {double(map), 1, 0, 0}), "tilemap_set_at_pixel() - tilemap element corrupted\n");
        EXPECT_TRUE(Mentions(Message("tilemap_set", {double(map), 1, 0, 0}), "tilemap_set() - tilemap is 0 by 0, not setting anything\n"));
        EXPECT_EQ(Call("tilemap_get_width", {double(map)}), width) << "stored as given";
    }
}

TEST_F(TilemapBuiltins, ADestroyedMapIsNotFoundAtOnceAndLeavesAfterThePass)
{
    const int32_t map = Map(0, 0, 0, 2, 2);
    EXPECT_EQ(Call("layer_tilemap_exists", {double(layer->m_id), double(map)}), 1);
    // Destroying just queues the element: it stays in the layer's list until
    // Layer_FlushPendingDestruction, but the map lookups pass over it from now on, so a script
    // cannot reach a map on its way out.
    EXPECT_EQ(Call("layer_tilemap_destroy", {double(map)}), -1);
    EXPECT_TRUE(Mentions(Message("tilemap_get", {double(map), 0, 0}), "tilemap_get() - couldn't find specified tilemap\n"));
    EXPECT_EQ(Call("layer_tilemap_exists", {double(layer->m_id), double(map)}), 0);
    EXPECT_EQ(Message("tilemap_get_width", {double(map)}), "") << "silent members stay silent";
    Layer_FlushPendingDestruction();
    EXPECT_EQ(layer->m_firstElement, nullptr);
}

// The element named as the layer when it is a map, else the layer's last
// map; none is ref tilemap(-1) without a message. Packed cells are
// unpacked by the search.
TEST_F(TilemapBuiltins, TheLayersMapIsTheOneNamedAsTheLayerElseItsLastMap)
{
    const RValue tiles = [] {
        RValue v;
        Value_InitStringCopy(&v, "Tiles");
        return v;
    }();
    EXPECT_EQ(Ref(Builtin_Call("layer_tilemap_get_id", {tiles})), (std::pair{uint32_t(REFTYPE_TILEMAP), -1}));
    const int32_t first = Map(0, 0, 0, 1, 1);
    const int32_t named = Map(0, 0, 0, 1, 1);
    const int32_t last = Map(0, 0, 0, 1, 1);
    // The middle map of the three gets the name, so a find by name cannot be confused with the
    // first or last by position. The layer is called Tiles, so the match also shows that case is
    // ignored.
    Layer_FindElement(&room, named, nullptr)->m_name = "tiles";
    EXPECT_EQ(Ref(Builtin_Call("layer_tilemap_get_id", {tiles})).second, named);
    Layer_FindElement(&room, named, nullptr)->m_name = nullptr;
    const RValue sprite = Builtin_Call("layer_sprite_create", {Num(layer->m_id), Num(0), Num(0), Num(0)});
    // A sprite element carries the layer's name now. It is no map, so the search must pass over it
    // and fall back to the last map.
    Layer_FindElement(&room, int32_t(Real(sprite)), nullptr)->m_name = "TILES";
    const int32_t lastMade = Ref(Builtin_Call("layer_tilemap_get_id", {tiles})).second;
    EXPECT_TRUE(lastMade == last || lastMade == first) << lastMade;
    // The last map of the list, whichever way the layer ordered them.
    const CLayerElement* expected = nullptr;
    for (const CLayerElement* e = layer->m_lastElement; expected == nullptr && e != nullptr; e = e->m_prev)
        if (e->m_type == ELEMENT_TILEMAP) expected = e;
    EXPECT_EQ(lastMade, expected->m_id);
    EXPECT_TRUE(Mentions(Message("layer_tilemap_get_id", {999}), "layer_tilemap_get_id() - specified tilemap not found\n"));
    RValue copy = tiles;
    Value_Free(&copy);
}

// Cells still packed in the room data (a room that has not run) unpack on
// the first read; runs cut short by the end of the data stop there and the
// rest of the map is empty.
TEST_F(TilemapBuiltins, PackedCellsCutByTheEndOfTheRoomDataUnpackZeroFilled)
{
    const uint8_t packed[] = {0x83, 2, 0, 0, 0, 0x02, 3, 0, 0};
    auto* map = static_cast<CLayerTilemapElement*>(Layer_NewElement(ELEMENT_TILEMAP));
    map->m_tilesetIndex = 0;
    map->m_width = 3;
    map->m_height = 3;
    // The element points straight at this local array, which must stay in place until the cells
    // are unpacked by the first read.
    map->m_packedCells = packed;
    map->m_packedBytes = sizeof packed;
    const double id = Layer_AddElement(&room, layer, map, false);
    ConsoleCapture console;
    std::vector<double> cells;
    // Reads run row by row, so the vector follows the order of the cells. The data yields four
    // cells of the nine; the remaining five are 0.
    for (int cy = 0; cy < 3; ++cy)
        for (int cx = 0; cx < 3; ++cx) cells.push_back(Call("tilemap_get", {id, double(cx), double(cy)}));
    EXPECT_EQ(cells, (std::vector<double>{2, 2, 2, 2, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(Mentions(console.Output(), "size mismatch got 4 expected 9 - sz=5\n")) << console.Output();
    EXPECT_EQ(map->m_packedCells, nullptr) << "unpacked once, in place";
}

TEST_F(TilemapBuiltins, ResizingKeepsTheSharedCellsAndSizesBelowTwoBecomeOne)
{
    const int32_t map = Map(0, 0, 0, 3, 2);
    Call("tilemap_set", {double(map), 1, 2, 1});
    Call("tilemap_set", {double(map), 2, 0, 1});
    // A width of 0 is taken as 1, so column 0 survives with its word at row 1 and column 2 is cut.
    // Growing back to 3 adds empty cells; the old word does not return.
    Call("tilemap_set_width", {double(map), 0});
    EXPECT_EQ(Call("tilemap_get_width", {double(map)}), 1);
    EXPECT_EQ(Call("tilemap_get", {double(map), 0, 1}), 2);
    Call("tilemap_set_width", {double(map), 3});
    EXPECT_EQ(Call("tilemap_get", {double(map), 2, 1}), 0) << "the cut tile is gone";
    Call("tilemap_set_height", {double(map), -4});
    EXPECT_EQ(Call("tilemap_get_height", {double(map)}), 1);
    EXPECT_EQ(Call("tilemap_get", {double(map), 0, 1}), -1);
}

// Indices past the tile count that clear, tile_set_index and a smaller tile
// set leave are kept as they are.
TEST_F(TilemapBuiltins, IndicesPastTheTileCountLeftByClearAndTileSetChangesAreKept)
{
    // Starting without a loaded tile set lets 100 through the index check; the map then changes to
    // tile set 0, whose 4 tiles would have refused it.
    const int32_t map = Map(0, 0, 7, 2, 1);
    Call("tilemap_set", {double(map), 100, 1, 0});
    Call("tilemap_tileset", {double(map), 0});
    EXPECT_EQ(Call("tilemap_get", {double(map), 1, 0}), 100);
    EXPECT_EQ(Ref(Builtin_Call("tilemap_get_tileset", {Num(map)})), (std::pair{kRefTileset, 0}));
    const double word = Call("tile_set_index", {0, 9});
    Call("tilemap_clear", {double(map), word});
    EXPECT_EQ(Call("tilemap_get", {double(map), 0, 0}), 9);
    EXPECT_EQ(Call("tilemap_get_at_pixel", {double(map), 8, 0}), 9);
}

TEST_F(TilemapBuiltins, FieldsReadBackAndMissingMapsGiveTheDefaults)
{
    const int32_t map = Map(0, 0, 0, 2, 2);
    Call("tilemap_x", {double(map), 3.5});
    Call("tilemap_y", {double(map), -2});
    EXPECT_EQ(Call("tilemap_get_x", {double(map)}), 3.5);
    EXPECT_EQ(Call("tilemap_get_y", {double(map)}), -2);
    EXPECT_EQ(Call("tilemap_get_frame", {double(map)}), 0);
    // Failures come back in two kinds: a wrong argument count gives a plain number, an unknown map
    // a tile set reference with index -1.
    EXPECT_EQ(Call("tilemap_get_tileset", {}), -1) << "a wrong count gives the real -1";
    EXPECT_EQ(Ref(Builtin_Call("tilemap_get_tileset", {Num(12345)})), (std::pair{kRefTileset, -1}));
    EXPECT_EQ(Message("tilemap_get_width", {}), "tilemap_get_width() - wrong number of arguments");
    EXPECT_EQ(Message("tilemap_set", {double(map)}), "tilemap_set() - wrong number of arguments\n");
    EXPECT_TRUE(Mentions(Message("tilemap_get_frame", {12345}), "tilemap_get_frame() - couldn't find specified tilemap\n"));
    EXPECT_EQ(Ref(Builtin_Call("layer_tilemap_get_colmask", {Num(map)})), (std::pair{uint32_t(REFTYPE_SPRITE), -1}))
        << "the tile set has no sprite";
    EXPECT_EQ(Message("layer_tilemap_create", {12345, 0, 0, 0, 1, 1}), "layer_tilemap_create() - could not find specified layer in current room\n");
}

TEST_F(TilemapBuiltins, TileWordsChangeOnlyTheirBits)
{
    // The index takes the low 19 bits, mirror 0x10000000, flip 0x20000000 and rotate 0x40000000.
    // Setting an index clears the old one but does not mask the new: 0x80000 lands above the 19
    // bits and gives 0x10080000, while reading 0x700FFFFF does mask and gives 0x7FFFF. For flip,
    // 0.5 still counts as off and 0.51 as on.
    struct Case {
        const char* name;
        std::vector<double> args;
        // Words come back as signed 32-bit numbers, so clearing the rotate bit of -1 gives
        // 0xBFFFFFFF as a negative value.
        double expected;
    } cases[] = {
        {"tile_set_empty", {double(0x70000005)}, double(0x70000000)},
        {"tile_set_index", {double(0x10000003), double(0x80000)}, double(0x10080000)},
        {"tile_set_index", {double(0x7FFFF), 2}, 2},
        {"tile_set_flip", {1, 0.5}, 1},
        {"tile_set_flip", {1, 0.51}, double(0x20000001)},
        {"tile_set_mirror", {double(0x10000001), 0}, 1},
        {"tile_set_rotate", {1, 1}, double(0x40000001)},
        {"tile_set_rotate", {-1, 0}, double(int32_t(0xBFFFFFFF))},
        {"tile_get_empty", {double(0x70000000)}, 1},
        {"tile_get_empty", {double(0x70000001)}, 0},
        {"tile_get_index", {double(0x700FFFFF)}, double(0x7FFFF)},
        {"tile_get_flip", {double(0x20000000)}, 1},
        {"tile_get_mirror", {double(0x20000000)}, 0},
        {"tile_get_rotate", {double(0x40000000)}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Call(c.name, c.args), c.expected);
    }
    EXPECT_EQ(Message("tile_get_index", {}), "tilemap_tile_get_index() - wrong number of arguments");
    EXPECT_EQ(Call("tile_get_index", {}), -1);
}

// ---- tile elements ------------------------------------------------------------------

TEST_F(TilemapBuiltins, TileElementsStoreTheirFieldsAndGiveTheirRegionInOrder)
{
    const double tile = Call("layer_tile_create", {double(layer->m_id), 5, 6, 2, 1, 2, 3, 4});
    ASSERT_GE(tile, 0);
    RValue region = Builtin_Call("layer_tile_get_region", {Num(tile)});
    ASSERT_EQ(Value_Kind(&region), uint32_t(VALUE_ARRAY));
    std::vector<double> items;
    for (int32_t i = 0; i < region.arr->length; ++i) items.push_back(region.arr->items[i].real);
    EXPECT_EQ(items, (std::vector<double>{1, 2, 3, 4}));
    Value_Free(&region);
    // The blend reads back as 32 unsigned bits, so -1 becomes 4294967295. A visibility of 0.5
    // counts as on and reads 1, unlike the 0.5 given to tile_set_flip.
    struct Case {
        const char* setter;
        const char* getter;
        double value, expected;
    } cases[] = {
        {"layer_tile_change", "layer_tile_get_sprite", 7, 7},     {"layer_tile_xscale", "layer_tile_get_xscale", 2.5, 2.5},
        {"layer_tile_yscale", "layer_tile_get_yscale", -1, -1},   {"layer_tile_blend", "layer_tile_get_blend", -1, 4294967295.0},
        {"layer_tile_alpha", "layer_tile_get_alpha", 0.25, 0.25}, {"layer_tile_x", "layer_tile_get_x", 9, 9},
        {"layer_tile_y", "layer_tile_get_y", -3, -3},             {"layer_tile_visible", "layer_tile_get_visible", 0, 0},
        {"layer_tile_visible", "layer_tile_get_visible", 0.5, 1},
    };
    EXPECT_EQ(Call("layer_tile_get_blend", {tile}), 4294967295.0) << "a new tile is white";
    EXPECT_EQ(Call("layer_tile_get_x", {tile}), 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setter);
        EXPECT_EQ(Call(c.setter, {tile, c.value}), -1);
        EXPECT_EQ(Call(c.getter, {tile}), c.expected);
    }
    Call("layer_tile_region", {tile, 4, 3, 2, 1});
    EXPECT_EQ(Builtin_Call("layer_tile_get_region", {Num(tile)}).arr->items[0].real, 4);
}

TEST_F(TilemapBuiltins, TileElementLookupsAndTheirMessages)
{
    const double sprite = Real(Builtin_Call("layer_sprite_create", {Num(layer->m_id), Num(0), Num(0), Num(0)}));
    // With one argument the query takes an element of whatever kind, and one queued for
    // destruction as well; with a layer in front it wants a tile element on that layer that is not
    // queued. The two forms therefore disagree on the sprite and on the destroyed tile.
    EXPECT_EQ(Call("layer_tile_exists", {sprite}), 1) << "an id alone: any kind";
    EXPECT_EQ(Call("layer_tile_exists", {double(layer->m_id), sprite}), 0);
    const double tile = Call("layer_tile_create", {double(layer->m_id), 0, 0, 0, 0, 0, 1, 1});
    EXPECT_EQ(Call("layer_tile_exists", {double(layer->m_id), tile}), 1);
    Call("layer_tile_destroy", {tile});
    EXPECT_EQ(Call("layer_tile_exists", {tile}), 1) << "still in the room until the pass ends";
    EXPECT_EQ(Call("layer_tile_exists", {double(layer->m_id), tile}), 0);
    // Getters given an element that is no tile answer with their defaults, 1 for the scale and -1
    // for sprite and region.
    EXPECT_EQ(Call("layer_tile_get_xscale", {sprite}), 1);
    EXPECT_EQ(Call("layer_tile_get_sprite", {sprite}), -1);
    EXPECT_EQ(Real(Builtin_Call("layer_tile_get_region", {Num(sprite)})), -1);
    EXPECT_EQ(Message("layer_tile_alpha", {tile}), "\"layer_tile_alpha\"() - wrong number of arguments");
    EXPECT_EQ(Message("layer_tile_exists", {1, 2, 3}), "layer_tile_exists() - takes one or two parameters");
    EXPECT_TRUE(Mentions(Message("layer_tile_create", {12345, 0, 0, 0, 0, 0, 1, 1}),
                         "layer_tile_create() - could not find specified layer in current room\n"));
    EXPECT_EQ(Call("layer_tile_create", {12345, 0, 0, 0, 0, 0, 1, 1}), -1);
}

} // namespace
