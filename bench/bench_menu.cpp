// The menu scene's frame and the death effect's capture frame, drawn on
// llvmpipe through the offscreen driver. Targets: a 720 x 405 menu frame
// (the rain mask's passes, the room-wide rain quad, the figure, three
// labels of nine draws each) within 8 ms; the frame in which the death
// effect captures the screen within 16 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchProbeGame.h"
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "wendrakeprobe/ProbeGame.h"

namespace {

using wendrakeprobe::standin::kMenuBackground;
using wendrakeprobe::standin::kMenuExit;
using wendrakeprobe::standin::kMenuStart;
using wendrakeprobe::standin::kMenuVolume;

datafile::RoomInstance At(int32_t object, int32_t id, int32_t x, int32_t y)
{
    datafile::RoomInstance placed;
    placed.objectIndex = object;
    placed.id = id;
    placed.x = x;
    placed.y = y;
    return placed;
}

// The figure stands on a platform with the three items at its feet, so
// that every label shows once they have faded in.
std::vector<uint8_t> MenuGame()
{
    wendrakeprobe::ProbeRoom room;
    room.width = 720;
    room.height = 405;
    room.instances = {At(kMenuBackground, 100001, 0, 0), At(wendrake::obj::solid_rect, 100002, 300, 200),
                      At(wendrake::obj::player_menu, 100003, 310, 168), At(kMenuStart, 100004, 310, 168),
                      At(kMenuExit, 100005, 310, 168),         At(kMenuVolume, 100006, 310, 168)};
    datafile::DataFile file;
    wendrakeprobe::WriteProbeGame(file, {room});
    return file.Build();
}

void BM_MenuFrame(benchmark::State& state)
{
    if (!BenchProbe_StartDrawn(MenuGame(), 720, 405)) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    using namespace wendrake;
    // The platform stands still and the labels fade in before timing.
    Value platform(obj::solid_rect);
    SetOn(platform, var::move_type, 9);
    for (int i = 0; i < 20; ++i) BenchProbe_Frame();
    for (auto _ : state) BenchProbe_Frame();
    Value start(kMenuStart);
    if (GetOn(start, var::alpha, nullptr, nullptr).Real() < 1) state.SkipWithError("the labels did not show");
    BenchProbe_Stop();
}
BENCHMARK(BM_MenuFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// A level's view under the effect: each timed frame is the first draw of a
// new effect instance, the one that captures.
void BM_ShatterCapture(benchmark::State& state)
{
    wendrakeprobe::ProbeRoom room;
    for (int32_t column = 0; column < 40; ++column) room.collision.push_back({column, 20});
    room.background = 0xFF604020;
    datafile::DataFile file;
    wendrakeprobe::WriteProbeGame(file, {room});
    if (!BenchProbe_StartDrawn(file.Build(), 640, 360)) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    using namespace wendrake;
    BenchProbe_Frame();
    int64_t captures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Value effect = Call(nullptr, nullptr, fn::instance_create_depth, {0, 0, -9999, obj::player_death_shatter});
        state.ResumeTiming();
        BenchProbe_Frame();
        state.PauseTiming();
        captures += !GetOn(effect, var::capture_frame, nullptr, nullptr).Truth();
        Call(nullptr, nullptr, fn::instance_destroy, {effect});
        BenchProbe_Frame();
        state.ResumeTiming();
    }
    if (captures != int64_t(state.iterations())) state.SkipWithError("a frame did not capture");
    BenchProbe_Stop();
}
BENCHMARK(BM_ShatterCapture)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
