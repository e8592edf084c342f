// The tile-map fast path: a 1920 x 1080 area of 16 x 16 tiles (120 x 68
// cells, every one shown, a third of them mirrored, flipped or turned)
// written into the batch. The map is culled to bands of 22 rows, each of
// which fits one block of batch vertices; each band's vertices are given
// back instead of drawn, so what is timed is the building of the vertices
// for the whole area, not their upload or rasterising. The goal is under
// 1 ms an iteration.
//
// Beside it, the cell built-ins: tilemap_get and tilemap_set_at_pixel over
// every cell of a 128 x 128 map, each through its handler, against
// array_get and array_set through theirs over an array of as many cells
// (the goal: within twice their time); and a room with a 512 x 512 map
// written into a saved game and read back (the room record that game_save
// and game_load carry), against the buffer's own typed writes and reads of
// the same 262,144 u32 values (the goal: within twice).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "background/Background_Main.h"
#include "buffer/IBuffer.h"
#include "code/Code_Array.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "datafile/Backgrounds.h"
#include "datafile/DataFile.h"
#include "function/Function_GPU.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "function/Function_Math.h"
#include "room/Room_Layers.h"
#include "room/Room_Layers_Functions.h"
#include "room/Room_Main.h"
#include "run/Run_Main.h"

namespace {

constexpr int32_t kColumns = 1920 / 16;
constexpr int32_t kRows = (1080 + 15) / 16;
constexpr int32_t kTiles = 256; // a 256 x 256 page of 16 x 16 tiles
// Rows whose tiles fit one block of 0x4000 / 6 tiles.
constexpr int32_t kBandRows = 22;

void BM_TilemapFastPath(benchmark::State& state)
{
    GraphicsDevice_SetFactory(&GraphicsDevice_CreateCapture);
    if (!GR_D3D_Init(nullptr, 640, 480, 0)) {
        state.SkipWithError("no capture device");
        GraphicsDevice_SetFactory(nullptr);
        return;
    }
    std::vector<uint32_t> pixels(256 * 256, 0xFF80C0FFu);
    const int32_t page = TexturePage_CreateFromPixels(256, 256, pixels.data(), int32_t(pixels.size() * 4), 6, 0);
    datafile::TileSetRecord record;
    record.tileWidth = record.tileHeight = 16;
    record.columns = 16;
    record.tileCount = kTiles;
    for (uint32_t i = 0; i < uint32_t(kTiles); ++i) record.frameTable.push_back(i);
    datafile::DataFile file;
    datafile::Backgrounds_AddChunk(file, {record});
    const std::vector<uint8_t> data = file.Build();
    Background_LoadChunk(data.data() + 16, datafile::ReadU32(data, 12), data.data(), int64_t(data.size()));
    CBackground* tileset = Background_Get(0);
    tileset->m_page = page;
    tileset->m_width = tileset->m_height = 256;

    Layer_InitPools();
    auto* map = static_cast<CLayerTilemapElement*>(Layer_NewElement(ELEMENT_TILEMAP));
    map->m_tilesetIndex = 0;
    Tilemap_Resize(map, kColumns, kRows);
    std::mt19937 random(5);
    for (int32_t i = 0; i < kColumns * kRows; ++i) {
        const uint32_t transform = (i % 3 == 0) ? (uint32_t(random() % 7) + 1) << 28 : 0;
        map->m_cells[i] = (uint32_t(random() % (kTiles - 1)) + 1) | transform;
    }
    g_SpriteCullDisabled = false;
    GR_D3D_BeginFrame();
    for (auto _ : state) {
        for (int32_t band = 0; band * kBandRows < kRows; ++band) {
            const float top = float(band * kBandRows * 16);
            g_VisibleArea = GRVisibleArea{0, top, 1920, top + float((kBandRows - 1) * 16)};
            Render_DrawTilemap(nullptr, map, 0, 0, 0);
            VertexBuilder_ReleaseVertices(VertexBuilder_MaxBatchVertices());
        }
    }
    state.counters["tiles"] = double(kColumns * kRows);
    GR_D3D_EndFrame(false);
    GR_D3D_Shutdown();
    GraphicsDevice_SetFactory(nullptr);
}
BENCHMARK(BM_TilemapFastPath)->Unit(benchmark::kMicrosecond);

// ---- cells through the built-ins ------------------------------------------------------

constexpr int32_t kSide = 128;
constexpr int32_t kTileSide = 8;

// A tile set of 16 tiles of 8 x 8 as tile set 0.
std::vector<uint8_t> LoadCellTileset()
{
    datafile::TileSetRecord record;
    record.tileWidth = record.tileHeight = kTileSide;
    record.tileCount = 16;
    for (uint32_t i = 0; i < 16; ++i) record.frameTable.push_back(i);
    datafile::DataFile file;
    datafile::Backgrounds_AddChunk(file, {record});
    std::vector<uint8_t> data = file.Build();
    Background_LoadChunk(data.data() + 16, datafile::ReadU32(data, 12), data.data(), int64_t(data.size()));
    return data;
}

BuiltinHandler HandlerOf(const char* name) { return g_BuiltinFunctions[Function_Find(name)].handler; }

// The running room with a 128 x 128 map of tile set 0 on a layer, and the
// built-ins registered; undone at the end.
class CellRoom {
public:
    CellRoom()
    {
        Function_Clear();
        Math_InitFunctions();
        Layer_InitFunctions();
        Layer_InitPools();
        m_tileset = LoadCellTileset();
        g_RunRoom = &m_room;
        CLayer* layer = Layer_Create(&m_room, 0, "Tiles", LAYER_KIND_ROOM);
        auto* map = static_cast<CLayerTilemapElement*>(Layer_NewElement(ELEMENT_TILEMAP));
        map->m_tilesetIndex = 0;
        Tilemap_Resize(map, kSide, kSide);
        for (int32_t i = 0; i < kSide * kSide; ++i) map->m_cells[i] = uint32_t(i % 16);
        m_id = Layer_AddElement(&m_room, layer, map, true);
    }
    ~CellRoom()
    {
        m_room.RemoveAllLayers();
        g_RunRoom = nullptr;
        Background_Free();
        Function_Clear();
    }
    int32_t m_id;

private:
    CRoom m_room;
    std::vector<uint8_t> m_tileset;
};

// An array of the map's cells as reals.
RValue CellArray()
{
    std::vector<double> cells(size_t(kSide) * kSide);
    for (size_t i = 0; i < cells.size(); ++i) cells[i] = double(i % 16);
    RValue array;
    Value_InitUnset(&array);
    Array_CreateFromReals(&array, cells.data(), int32_t(cells.size()));
    return array;
}

void Call(BuiltinHandler handler, RValue* args, int32_t argc)
{
    RValue result;
    Value_InitUnset(&result);
    handler(result, nullptr, nullptr, argc, args);
    benchmark::DoNotOptimize(result.real);
}

void BM_TilemapGetEveryCell(benchmark::State& state)
{
    CellRoom room;
    const BuiltinHandler get = HandlerOf("tilemap_get");
    RValue args[3];
    Value_InitReal(&args[0], room.m_id);
    for (auto _ : state) {
        for (int32_t cy = 0; cy < kSide; ++cy) {
            for (int32_t cx = 0; cx < kSide; ++cx) {
                Value_InitReal(&args[1], cx);
                Value_InitReal(&args[2], cy);
                Call(get, args, 3);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_TilemapGetEveryCell)->Unit(benchmark::kMicrosecond);

void BM_ArrayGetEveryCell(benchmark::State& state)
{
    CellRoom room;
    const BuiltinHandler get = HandlerOf("array_get");
    RValue args[2];
    args[0] = CellArray();
    for (auto _ : state) {
        for (int32_t i = 0; i < kSide * kSide; ++i) {
            Value_InitReal(&args[1], i);
            Call(get, args, 2);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    Value_Free(&args[0]);
}
BENCHMARK(BM_ArrayGetEveryCell)->Unit(benchmark::kMicrosecond);

// A point in the middle of each cell, room pixels as reals.
void BM_TilemapSetAtPixelEveryCell(benchmark::State& state)
{
    CellRoom room;
    const BuiltinHandler set = HandlerOf("tilemap_set_at_pixel");
    RValue args[4];
    Value_InitReal(&args[0], room.m_id);
    Value_InitReal(&args[1], 5);
    for (auto _ : state) {
        for (int32_t cy = 0; cy < kSide; ++cy) {
            for (int32_t cx = 0; cx < kSide; ++cx) {
                Value_InitReal(&args[2], cx * kTileSide + 3.5);
                Value_InitReal(&args[3], cy * kTileSide + 3.5);
                Call(set, args, 4);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_TilemapSetAtPixelEveryCell)->Unit(benchmark::kMicrosecond);

void BM_ArraySetEveryCell(benchmark::State& state)
{
    CellRoom room;
    const BuiltinHandler set = HandlerOf("array_set");
    RValue args[3];
    args[0] = CellArray();
    Value_InitReal(&args[2], 5);
    for (auto _ : state) {
        for (int32_t i = 0; i < kSide * kSide; ++i) {
            Value_InitReal(&args[1], i);
            Call(set, args, 3);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    Value_Free(&args[0]);
}
BENCHMARK(BM_ArraySetEveryCell)->Unit(benchmark::kMicrosecond);

// ---- a saved room with a large map ------------------------------------------------------

constexpr int32_t kSavedSide = 512;

void BM_SavedRoomWithA512MapRoundTrip(benchmark::State& state)
{
    Layer_InitPools();
    CRoom room;
    CLayer* layer = Layer_Create(&room, 0, "Tiles", LAYER_KIND_ROOM);
    auto* map = static_cast<CLayerTilemapElement*>(Layer_NewElement(ELEMENT_TILEMAP));
    Tilemap_Resize(map, kSavedSide, kSavedSide);
    for (int32_t i = 0; i < kSavedSide * kSavedSide; ++i) map->m_cells[i] = uint32_t(i * 2654435761u);
    Layer_AddElement(&room, layer, map, false);
    IBuffer stream(kSavedSide * kSavedSide * 4 + 4096, BUFFER_GROW, 1);
    for (auto _ : state) {
        stream.Seek(0, 0);
        room.Serialise(&stream);
        stream.Seek(0, 0);
        CRoom restored;
        benchmark::DoNotOptimize(restored.Deserialise(&stream, false));
        restored.RemoveAllLayers();
    }
    state.SetItemsProcessed(state.iterations() * kSavedSide * kSavedSide);
    room.RemoveAllLayers();
}
BENCHMARK(BM_SavedRoomWithA512MapRoundTrip)->Unit(benchmark::kMillisecond);

void BM_BufferWriteReadU32Of512Squared(benchmark::State& state)
{
    IBuffer stream(kSavedSide * kSavedSide * 4 + 4096, BUFFER_GROW, 1);
    for (auto _ : state) {
        stream.Seek(0, 0);
        for (int32_t i = 0; i < kSavedSide * kSavedSide; ++i) Buffer_WriteU32(&stream, uint32_t(i * 2654435761u));
        stream.Seek(0, 0);
        uint32_t sum = 0;
        for (int32_t i = 0; i < kSavedSide * kSavedSide; ++i) sum += Buffer_ReadU32(&stream);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSavedSide * kSavedSide);
}
BENCHMARK(BM_BufferWriteReadU32Of512Squared)->Unit(benchmark::kMillisecond);

} // namespace
