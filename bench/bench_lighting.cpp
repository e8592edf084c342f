// A rebuild of the lighting's static shadow edges: a 2160 x 1215 room (three
// by three views of 720 x 405) of 16-pixel tiles, a third of them solid in
// a fixed scatter, merged into rectangles and written as edges. Target:
// under 8 ms a rebuild on one core.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchProbeGame.h"
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"
#include "wendrakeprobe/ProbeGame.h"

namespace {

std::vector<uint8_t> WallRoomGame()
{
    wendrakeprobe::ProbeRoom room;
    room.width = 2160;
    room.height = 1215;
    uint32_t seed = 12345;
    for (int32_t row = 0; row < room.height / 16; ++row)
        for (int32_t column = 0; column < room.width / 16; ++column) {
            seed = seed * 1103515245u + 12345u;
            if ((seed >> 16) % 3 == 0) room.collision.push_back({column, row});
        }
    datafile::RoomInstance lighting;
    lighting.objectIndex = wendrakeprobe::standin::kLightingSystem;
    lighting.id = 100001;
    room.instances.push_back(lighting);
    datafile::DataFile file;
    wendrakeprobe::WriteProbeGame(file, {room});
    return file.Build();
}

void BM_StaticWallsRebuild(benchmark::State& state)
{
    BenchProbe_Start(WallRoomGame());
    using namespace wendrake;
    const Value lighting = GetGlobal(var::lighting);
    if (Value_Kind(&lighting.v) != VALUE_OBJECT) {
        state.SkipWithError("no lighting system in the room");
    } else {
        CInstance* system = AsInstance(lighting.v.obj);
        Value walls(obj::wall), layer(StaticText{"Tiles_Collision"});
        RValue* args[] = {&walls.v, &layer.v};
        for (auto _ : state) {
            RValue result;
            Value_InitUndefined(&result);
            LightingForceRebuildStatic(system, system, result, 0, nullptr);
            LightingUpdateStaticWalls(system, system, result, 2, args);
            Value_Free(&result);
        }
        state.SetItemsProcessed(state.iterations());
        if (Call(system, system, fn::vertex_get_number, {Get(system, var::vb_static)}).Real() < 24 * 1000)
            state.SkipWithError("the rebuild wrote fewer edges than the scatter's rectangles");
        // Its clean-up runs while the built-ins are still there.
        Call(system, system, fn::instance_destroy, {wendrakeprobe::standin::kLightingSystem});
    }
    BenchProbe_Stop();
}
BENCHMARK(BM_StaticWallsRebuild)->Unit(benchmark::kMillisecond);

} // namespace
