// Capture and outline work scripts call per frame: one 640 x 360 surface
// added to a GIF capture (quantised to its own palette, or mapped to the
// fixed cube) on the offscreen driver's device, its read-back included; and
// the convex hull of a 256 x 256 opaque disc on the capture back end. Only
// the built-in or the builder is timed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "buffer/Buffer_Table.h"
#include "code/Code_Value.h"
#include "function/Function_Misc_Gif.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "graphics_api/opengl/TexturesM.h"
#include "linux/window/PlatformWindow.h"
#include "sprite/Sprite_ConvexHull.h"
#include "sprite/Sprite_Main.h"

namespace {

// The offscreen OpenGL device, for surfaces that read back.
PlatformWindow* StartOpenGL(benchmark::State& state)
{
    PlatformWindow* window = PlatformWindow_Create(0, 0, 640, 480, false, false, false);
    if (window != nullptr && GR_D3D_Init(window, 640, 480, 0)) return window;
    state.SkipWithError("no OpenGL context");
    return nullptr;
}

bool StartDevice(benchmark::State& state)
{
    GraphicsDevice_SetFactory(&GraphicsDevice_CreateCapture);
    if (GR_D3D_Init(nullptr, 640, 480, 0)) return true;
    state.SkipWithError("no capture device");
    return false;
}

void StopDevice()
{
    TexturePage_FreeAll();
    GR_D3D_Shutdown();
    GraphicsDevice_SetFactory(nullptr);
}

// A photograph-like frame: smooth gradients with a little noise.
std::vector<uint32_t> Scene(int32_t width, int32_t height)
{
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    uint32_t noise = 12345;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const uint32_t r = uint32_t(x * 255 / width), g = uint32_t(y * 255 / height), b = uint32_t((x + y) & 0xFF) ^ ((noise >> 16) & 7);
            pixels[size_t(y) * size_t(width) + size_t(x)] = 0xFF000000u | b << 16 | g << 8 | r;
        }
    }
    return pixels;
}

// Arg 1: quantised; 0: the fixed cube. A new capture per iteration (not
// timed), so frames do not pile up in the encoder.
void BM_GifAddSurface(benchmark::State& state)
{
    PlatformWindow* window = StartOpenGL(state);
    if (window == nullptr) return;
    constexpr int32_t kWidth = 640, kHeight = 360;
    const int32_t surface = Surface_Create(kWidth, kHeight, -1, SURFACE_RGBA8);
    const std::vector<uint32_t> scene = Scene(kWidth, kHeight);
    GR_Texture_WriteRect(scene.data(), TexturePage_GetTexture(Surface_GetTexturePage(surface)), 0, 0, kWidth, kHeight);
    RValue args[6];
    const double values[6] = {0, double(surface), 4, 0, 0, double(state.range(0))};
    RValue result;
    Value_InitReal(&result, 0);
    for (auto _ : state) {
        state.PauseTiming();
        RValue size[2];
        Value_InitReal(&size[0], kWidth);
        Value_InitReal(&size[1], kHeight);
        F_GifOpen(result, nullptr, nullptr, 2, size);
        for (int32_t i = 0; i < 6; ++i) Value_InitReal(&args[i], i == 0 ? result.real : values[i]);
        state.ResumeTiming();
        F_GifAddSurface(result, nullptr, nullptr, 6, args);
        state.PauseTiming();
        F_GifSaveBuffer(result, nullptr, nullptr, 1, args);
        Buffer_Free(int32_t(result.real));
        state.ResumeTiming();
    }
    Surface_Free(surface, true);
    TexturePage_FreeAll();
    GR_D3D_Shutdown();
    PlatformWindow_Destroy(window);
}
BENCHMARK(BM_GifAddSurface)->ArgName("quantised")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ConvexHull(benchmark::State& state)
{
    if (!StartDevice(state)) return;
    constexpr int32_t kSide = 256;
    std::vector<uint32_t> disc(size_t(kSide) * kSide, 0);
    for (int32_t y = 0; y < kSide; ++y) {
        for (int32_t x = 0; x < kSide; ++x) {
            const int32_t dx = 2 * x + 1 - kSide, dy = 2 * y + 1 - kSide;
            if (dx * dx + dy * dy <= kSide * kSide) disc[size_t(y) * kSide + size_t(x)] = 0xFFFFFFFFu;
        }
    }
    const int32_t index = Sprite_CreateNew("bench_disc");
    Sprite_Get(index)->LoadFromPixels(reinterpret_cast<const uint8_t*>(disc.data()), kSide, kSide, 1, 0, false, false, kSide / 2, kSide / 2, true);
    benchmark::DoNotOptimize(Sprite_ConvexHull(index, -1, 0)); // builds the frame bitmap
    for (auto _ : state) benchmark::DoNotOptimize(Sprite_ConvexHull(index, int32_t(state.range(0)), 0));
    Sprite_Delete(index);
    StopDevice();
}
BENCHMARK(BM_ConvexHull)->ArgName("max_points")->Arg(-1)->Arg(16)->Unit(benchmark::kMicrosecond);

} // namespace
