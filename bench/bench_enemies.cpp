// One step of every enemy of a busy 1350 x 810 room around Wendrake's
// player: 50 walkers, 20 unstaggerable walkers, 10 wizards with a bolt each
// in flight, 10 flyers with a shot each and the boss's two hands on their
// patterns: the Step events of them all, with their tile probes, player
// queries, parent feedback and platform pushes. Target: all of them within
// 1 ms a step on one core.
#include <benchmark/benchmark.h>

#include <vector>

#include "code/Code_VariableAccess.h"
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "object/Instance.h"
#include "object/Object_Main.h"
#include "BenchProbeGame.h"
#include "wendrakeprobe/ProbeGame.h"

namespace {

using namespace wendrake;
using wendrakeprobe::ProbeRoom;

constexpr int32_t kEventStep = 3;
constexpr int32_t kColumns = 1350 / wendrakeprobe::kTileSize + 1;

std::vector<uint8_t> EnemyRoomGame()
{
    ProbeRoom room;
    room.width = 1350;
    room.height = 810;
    for (int32_t column = 0; column < kColumns; ++column) {
        room.collision.push_back({column, 48});
        if (column % 10 == 0) room.collision.push_back({column, 47}); // walls to turn at
    }
    BenchProbe_Place(room, obj::player, 675, 736);
    for (int32_t i = 0; i < 50; ++i) BenchProbe_Place(room, obj::enemy, 20 + 26 * i, 745);
    for (int32_t i = 0; i < 20; ++i) BenchProbe_Place(room, obj::enemy_unbreak, 40 + 64 * i, 746);
    for (int32_t i = 0; i < 10; ++i) BenchProbe_Place(room, obj::enemy_wizard, 60 + 128 * i, 745);
    for (int32_t i = 0; i < 10; ++i) BenchProbe_Place(room, obj::enemy_fly, 500 + 40 * i, 560);
    for (int32_t i = 0; i < 10; ++i) BenchProbe_Place(room, obj::enemy_wizard_proj, 70 + 128 * i, 735);
    for (int32_t i = 0; i < 10; ++i) BenchProbe_Place(room, obj::enemy_fly_proj, 500 + 40 * i, 600);
    BenchProbe_Place(room, obj::boss, 675, 300);
    datafile::DataFile file;
    wendrakeprobe::WriteProbeGame(file, {room});
    return file.Build();
}

// The instances of the object, in the order instance_find gives them.
std::vector<Value> InstancesOf(CInstance* self, int32_t object)
{
    std::vector<Value> found;
    for (int32_t i = 0;; ++i) {
        Value next = Call(self, self, fn::instance_find, {object, i});
        if (IsNoone(next)) return found;
        found.push_back(std::move(next));
    }
}

void AddAll(std::vector<CInstance*>& enemies, CInstance* self, int32_t object)
{
    for (const Value& found : InstancesOf(self, object)) enemies.push_back(AsInstance(Value_GetInstance(&found.v)));
}

// Each wizard's bolt and each flyer's shot flies on for the whole run.
void KeepFlying(CInstance* self, int32_t projectile)
{
    int32_t i = 0;
    for (const Value& shot : InstancesOf(self, projectile)) {
        SetOn(shot, var::dir, i++ % 2 == 0 ? 1 : -1);
        SetOn(shot, var::lifetime, 1e9);
    }
}

void BM_EnemiesStep(benchmark::State& state)
{
    BenchProbe_Start(EnemyRoomGame());
    CInstance* player = Instance_Resolve(obj::player);
    if (player == nullptr) {
        state.SkipWithError("no player in the room");
    } else {
        KeepFlying(player, obj::enemy_wizard_proj);
        KeepFlying(player, obj::enemy_fly_proj);
        // The boss's last state makes the two hands with their patterns.
        CInstance* boss = Instance_Resolve(obj::boss);
        Set(boss, var::state, 4);
        PerformEvent(boss, boss, obj::boss, kEventStep, 0, false);
        std::vector<CInstance*> enemies;
        for (int32_t object :
             {obj::enemy, obj::enemy_unbreak, obj::enemy_wizard, obj::enemy_wizard_proj, obj::enemy_fly, obj::enemy_fly_proj, obj::boss_hand})
            AddAll(enemies, player, object);
        if (enemies.size() != 50 + 20 + 10 + 10 + 10 + 10 + 2) state.SkipWithError("the room does not hold the enemies it places");
        // Through the event dispatcher, as the step pass runs them: the
        // children's inherited Steps need the event it sets.
        for (auto _ : state)
            for (CInstance* enemy : enemies) PerformEvent(enemy, enemy, enemy->i_objectindex, kEventStep, 0, false);
        state.SetItemsProcessed(state.iterations() * int64_t(enemies.size()));
    }
    BenchProbe_Stop();
}
BENCHMARK(BM_EnemiesStep)->Unit(benchmark::kMicrosecond);

} // namespace
