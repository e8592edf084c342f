// The shape built-ins' own cost: filled rectangles, filled circles at the
// default precision and outlined rectangles through their handlers, on the
// capture back end (no GPU), flushed every 1000 shapes as a frame would.
// The counter is shapes per second of the handler and back end alone.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "code/Code_Function.h"
#include "code/Code_Value.h"
#include "function/Function_Graphics.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Frame.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/VertexBuilderM.h"

namespace {

void RunShapes(benchmark::State& state, const char* name, int32_t argc, bool outline)
{
    GraphicsDevice_SetFactory(&GraphicsDevice_CreateCapture);
    if (!GR_D3D_Init(nullptr, 640, 480, 0)) {
        state.SkipWithError("no capture device");
        return;
    }
    Function_Clear();
    Graphics_InitFunctions();
    Draw_InitCircleTables();
    const BuiltinHandler handler = g_BuiltinFunctions[Function_Find(name)].handler;
    RValue args[5];
    for (RValue& a : args) Value_InitReal(&a, 0);
    RValue result;
    Value_InitReal(&result, 0);
    int64_t shapes = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < 1000; ++i) {
            args[0].real = i % 600;
            args[1].real = i % 440;
            args[2].real = argc == 4 ? 12 : i % 600 + 16;
            args[3].real = argc == 4 ? (outline ? 1 : 0) : i % 440 + 16;
            args[4].real = outline ? 1 : 0;
            handler(result, nullptr, nullptr, argc, args);
        }
        VertexBuilder_Flush();
        shapes += 1000;
    }
    state.counters["shapes/s"] = benchmark::Counter(double(shapes), benchmark::Counter::kIsRate);
    GR_D3D_Shutdown();
    GraphicsDevice_SetFactory(nullptr);
    Function_Clear();
}

void BM_FilledRectangles(benchmark::State& state) { RunShapes(state, "draw_rectangle", 5, false); }
void BM_OutlinedRectangles(benchmark::State& state) { RunShapes(state, "draw_rectangle", 5, true); }
void BM_FilledCircles(benchmark::State& state) { RunShapes(state, "draw_circle", 4, false); }

} // namespace

BENCHMARK(BM_FilledRectangles);
BENCHMARK(BM_OutlinedRectangles);
BENCHMARK(BM_FilledCircles);
