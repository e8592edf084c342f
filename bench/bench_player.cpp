// One step of Wendrake's player standing on the floor of a room with two
// collision tile maps, 20 moving platforms and 30 enemies: input, timers,
// gravity, move_and_collide against the tile maps and the platforms, the
// five hazard queries, the ground probes and the state step. Target: at
// least 20,000 steps a second on one core.
#include <benchmark/benchmark.h>

#include <vector>

#include "code/Code_VariableAccess.h"
#include "BenchProbeGame.h"
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"
#include "wendrakeprobe/ProbeGame.h"

namespace {

using wendrakeprobe::Cell;
using wendrakeprobe::ProbeRoom;

std::vector<uint8_t> PlayerRoomGame()
{
    ProbeRoom room;
    for (int32_t column = 0; column < 40; ++column) {
        room.collision.push_back({column, 20});
        if (column % 4 == 0) room.collision2.push_back({column, 2});
    }
    room.spikes = {{38, 19}};
    BenchProbe_Place(room, wendrake::obj::player, 64, 288);
    for (int32_t i = 0; i < 20; ++i) BenchProbe_Place(room, wendrake::obj::solid_rect, 160 + 20 * (i % 10), 100 + 40 * (i / 10));
    for (int32_t i = 0; i < 30; ++i) BenchProbe_Place(room, wendrakeprobe::standin::kEnemy, 300 + 10 * i, 260);
    datafile::DataFile file;
    wendrakeprobe::WriteProbeGame(file, {room});
    return file.Build();
}

void BM_PlayerStep(benchmark::State& state)
{
    BenchProbe_Start(PlayerRoomGame());
    CInstance* player = Instance_Resolve(wendrake::obj::player);
    if (player == nullptr) {
        state.SkipWithError("no player in the room");
    } else {
        const double before = wendrake::Real(player, wendrake::var::state_timer);
        for (auto _ : state) wendrake::Player_Step(player, player);
        state.SetItemsProcessed(state.iterations());
        // Each whole step ends in the state step, which counts the state's steps.
        if (wendrake::Real(player, wendrake::var::state_timer) - before != double(state.iterations()))
            state.SkipWithError("the player's step did not reach its state step");
    }
    BenchProbe_Stop();
}
BENCHMARK(BM_PlayerStep)->Unit(benchmark::kMicrosecond);

} // namespace
