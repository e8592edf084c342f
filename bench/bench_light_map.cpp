// The light map of a lit room on the offscreen driver (llvmpipe): 16 lights
// over 100 merged tile rectangles, rendered at a tenth of a 1920 x 1080
// window (a 192 x 108 map) through the modifier path, to glFinish. Target:
// under 4 ms a frame. The 64-light figure runs beside it.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchObjects.h"
#include "BenchProbeGame.h"
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_StaticState.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Views.h"
#include "graphics_api/GraphicsDevice.h"
#include "wendrakeprobe/ProbeGame.h"

namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;

// 100 two-tile blocks apart from each other (one rectangle each) in rows,
// and the lights spread over the room between them.
std::vector<uint8_t> LitRoomGame(int32_t lights)
{
    wendrakeprobe::ProbeRoom room;
    room.width = kWidth;
    room.height = kHeight;
    for (int32_t i = 0; i < 100; ++i) {
        const int32_t column = 4 + (i % 10) * 12, row = 4 + (i / 10) * 6;
        room.collision.push_back({column, row});
        room.collision.push_back({column + 1, row});
    }
    datafile::RoomInstance lighting;
    lighting.objectIndex = wendrakeprobe::standin::kLightingSystem;
    lighting.id = 100001;
    room.instances.push_back(lighting);
    for (int32_t i = 0; i < lights; ++i) {
        datafile::RoomInstance light;
        light.objectIndex = wendrake::obj::light_par;
        light.id = 100002 + i;
        light.x = 60 + (i % 8) * 240;
        light.y = 70 + (i / 8) * (kHeight / (lights / 8 + 1));
        room.instances.push_back(light);
    }
    datafile::DataFile file;
    wendrakeprobe::WriteProbeGame(file, {room});
    return file.Build();
}

void BM_LightMapRender(benchmark::State& state)
{
    const std::vector<uint8_t> game = LitRoomGame(int32_t(state.range(0)));
    BenchDevice device;
    if (!device.Open(state, 0xFF808080u, kWidth, kHeight)) return;
    BenchProbe_Start(game);
    using namespace wendrake;
    const Value lighting = GetGlobal(var::lighting);
    CInstance* system = Value_Kind(&lighting.v) == VALUE_OBJECT ? AsInstance(lighting.v.obj) : nullptr;
    if (system == nullptr) {
        state.SkipWithError("no lighting system in the room");
    } else {
        Value lights(obj::light_par), walls(obj::wall), layer(StaticText{"Tiles_Collision"});
        RValue* wallArgs[] = {&walls.v, &layer.v};
        RValue* renderArgs[] = {&lights.v};
        RValue result;
        Value_InitUndefined(&result);
        LightingUpdateStaticWalls(system, system, result, 2, wallArgs);
        // A frame's drawing: the room into the application surface, the
        // light map rendered and laid over it in the lighting's Draw.
        ApplicationSurface_RequestResize(kWidth, kHeight);
        for (auto _ : state) {
            GR_D3D_BeginFrame();
            ApplicationSurface_Upkeep();
            Surface_SetTarget(0, g_ApplicationSurface, -1);
            GR_SetView2D(0, 0, kWidth, kHeight, 0);
            LightingRender(system, system, result, 1, renderArgs);
            Surface_ResetTarget();
            GR_D3D_EndFrame(true);
            g_pGraphicsDevice->Finish();
        }
        Value_Free(&result);
        state.SetItemsProcessed(state.iterations());
        state.counters["map_width"] = Call(system, system, fn::surface_get_width, {Get(system, var::surf_lighting)}).Real();
        state.counters["lights"] = Real(system, var::lights_processed);
        state.counters["edges"] = Call(system, system, fn::vertex_get_number, {Get(system, var::vb_static)}).Real() / 6;
        Call(system, system, fn::instance_destroy, {wendrakeprobe::standin::kLightingSystem});
    }
    BenchProbe_Stop();
}
BENCHMARK(BM_LightMapRender)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

} // namespace
