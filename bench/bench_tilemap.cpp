// The tile-map fast path: a 1920 x 1080 area of 16 x 16 tiles (120 x 68
// cells, every one shown, a third of them mirrored, flipped or turned)
// written into the batch. The map is culled to bands of 22 rows, each of
// which fits one block of batch vertices; each band's vertices are given
// back instead of drawn, so what is timed is the building of the vertices
// for the whole area, not their upload or rasterising. The goal is under
// 1 ms an iteration.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "background/Background_Main.h"
#include "datafile/Backgrounds.h"
#include "datafile/DataFile.h"
#include "function/Function_GPU.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "room/Room_Layers.h"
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

} // namespace
