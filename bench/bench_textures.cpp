// The texture resolver on every draw's path: a resident page by its index,
// and a texture value that is a page entry's address (capture back end: no
// device work is timed).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/GraphicsDevice.h"

namespace {

void BM_TexturePageGetResident(benchmark::State& state)
{
    GraphicsDevice_SetFactory(&GraphicsDevice_CreateCapture);
    if (!GR_D3D_Init(nullptr, 64, 48, 0)) {
        state.SkipWithError("no capture device");
        return;
    }
    uint32_t pixels[4 * 4] = {};
    const int32_t page = TexturePage_CreateFromPixels(4, 4, pixels, sizeof(pixels), 6, 0);
    for (auto _ : state) benchmark::DoNotOptimize(TexturePage_Get(page, false, false, false, true));
    TexturePage_FreeAll();
    GR_D3D_Shutdown();
    GraphicsDevice_SetFactory(nullptr);
}
BENCHMARK(BM_TexturePageGetResident);

void BM_TextureValueOfAnEntry(benchmark::State& state)
{
    GraphicsDevice_SetFactory(&GraphicsDevice_CreateCapture);
    if (!GR_D3D_Init(nullptr, 64, 48, 0)) {
        state.SkipWithError("no capture device");
        return;
    }
    uint32_t pixels[4 * 4] = {};
    TexturePageEntry entry{};
    entry.page = int16_t(TexturePage_CreateFromPixels(4, 4, pixels, sizeof(pixels), 6, 0));
    TexturePage_RegisterEntry(&entry);
    const int64_t value = int64_t(reinterpret_cast<uintptr_t>(&entry));
    GRTexture* texture = nullptr;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GR_Texture_FromValue(value, &texture));
        benchmark::DoNotOptimize(texture);
    }
    TexturePage_FreeAll();
    GR_D3D_Shutdown();
    GraphicsDevice_SetFactory(nullptr);
}
BENCHMARK(BM_TextureValueOfAnEntry);

} // namespace
