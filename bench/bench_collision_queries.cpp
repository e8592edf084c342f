// Collision queries against an object of many instances: after the first
// query enters them in the tree, place_meeting's and collision_rectangle's
// commands should cost a small multiple of one R-tree query of that size
// (compare BM_RTree_Query in bench_collision_pass.cpp). Also a rectangle
// against small and large tile maps, and a thousand movers a step.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "BenchObjects.h"
#include "background/Background_Main.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "collision/Collision_Main.h"
#include "collision/Collision_Tilemap.h"
#include "datafile/Backgrounds.h"
#include "function/Function_Game.h"
#include "platform/MemoryManager.h"
#include "room/Room_Layers.h"
#include "datafile/Objects.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "object/Object_Lists.h"
#include "object/Object_Main.h"
#include "platform/Main_Thread.h"
#include "room/Room_Main.h"
#include "run/Run_Command.h"
#include "runner/Runner_Form.h"
#include "sprite/Sprite_Main.h"

namespace {

const bool g_MainThreadMarked = (Main_SetMainThread(), true);

// Object 0, the crowd, and object 1, the one that asks.
std::vector<uint8_t> LoadObjects()
{
    datafile::ObjectRecord crowd, asker;
    crowd.name = "crowd";
    asker.name = "asker";
    return Bench_LoadObjects({crowd, asker});
}

// n 16 x 16 instances at the density of BM_RTree_Query, and one asker.
class Crowd {
public:
    explicit Crowd(int32_t n) : m_data(LoadObjects())
    {
        m_sprite.m_numb = 1;
        m_sprite.m_collisionKind = 0;
        m_sprite.m_bbox = {0, 0, 15, 15};
        m_table = &m_sprite;
        g_SpriteTable = {&m_table, 1};
        g_RunRoom = &m_room;
        side = float(std::sqrt(double(n))) * 40;
        std::mt19937 random(7);
        std::uniform_real_distribution<float> position(0, side);
        for (int32_t i = 0; i < n; ++i) Add(position(random), position(random), 100000 + i, 0);
        asker = Add(0, 0, 100000 + n, 1);
    }
    ~Crowd()
    {
        Bench_ReleaseRoom(m_room, m_instances);
        g_CollisionAllQueried = false;
    }
    Crowd(const Crowd&) = delete;
    Crowd& operator=(const Crowd&) = delete;

    CInstance* Add(float x, float y, int32_t id, int32_t object)
    {
        auto* instance = new CInstance(x, y, id, object, true);
        instance->SetSprite(0);
        m_room.m_Active.Append(instance);
        m_instances.push_back(instance);
        return instance;
    }

    float side = 0;
    CInstance* asker = nullptr;

private:
    std::vector<uint8_t> m_data;
    CSprite m_sprite;
    CSprite* m_table = nullptr;
    CRoom m_room;
    std::vector<CInstance*> m_instances;
};

void BM_PlaceMeeting_Crowd(benchmark::State& state)
{
    Crowd crowd(int32_t(state.range(0)));
    std::mt19937 random(11);
    std::uniform_real_distribution<float> position(0, crowd.side);
    int64_t hits = 0;
    for (auto _ : state) hits += Command_PlaceMeeting(crowd.asker, 0, position(random), position(random)) ? 1 : 0;
    state.counters["hits/query"] = benchmark::Counter(double(hits) / double(state.iterations()));
}

void BM_CollisionRectangle_Crowd(benchmark::State& state)
{
    Crowd crowd(int32_t(state.range(0)));
    std::mt19937 random(11);
    std::uniform_real_distribution<float> position(0, crowd.side);
    int64_t hits = 0;
    for (auto _ : state) {
        const float x = position(random), y = position(random);
        hits += Command_CollisionRectangle(crowd.asker, x, y, x + 16, y + 16, 0, 0, false, true, nullptr) != nullptr ? 1 : 0;
    }
    state.counters["hits/query"] = benchmark::Counter(double(hits) / double(state.iterations()));
}

// A 48 x 48 rectangle against an n x n tile map: only the cells under the
// rectangle are looked at, so the cost does not grow with the map.
void BM_TilemapRectangle(benchmark::State& state)
{
    const int32_t n = int32_t(state.range(0));
    datafile::TileSetRecord tileset;
    tileset.tileCount = 2;
    tileset.spriteIndex = 0;
    tileset.frameTable = {0, 1};
    datafile::DataFile file;
    datafile::Backgrounds_AddChunk(file, {tileset});
    const std::vector<uint8_t> data = file.Build();
    Background_LoadChunk(data.data() + 16, datafile::ReadU32(data, 12), data.data(), int64_t(data.size()));
    CSprite sprite;
    sprite.m_numb = 1;
    sprite.m_width = 16;
    sprite.m_collisionKind = 0;
    CSprite* table = &sprite;
    g_SpriteTable = {&table, 1};
    CRoom room;
    g_RunRoom = &room;
    CLayer* layer = Layer_Create(&room, 0, "Tiles", 1);
    auto* map = static_cast<CLayerTilemapElement*>(Layer_NewElement(ELEMENT_TILEMAP));
    map->m_tilesetIndex = 0;
    map->m_width = map->m_height = n;
    map->m_cells = static_cast<uint32_t*>(MEM_ALLOC(sizeof(uint32_t) * size_t(n) * size_t(n)));
    // A floor on the last row only: most queries look at every cell under
    // the rectangle and find it empty.
    for (int32_t c = 0; c < n; ++c) map->m_cells[size_t(n - 1) * size_t(n) + size_t(c)] = 1;
    Layer_AddElement(&room, layer, map, false);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> position(0, float(n) * 16 - 64);
    int64_t hits = 0;
    for (auto _ : state) {
        const float x = position(random), y = position(random);
        hits += Tilemap_CollisionRect(x, y, x + 48, y + 48, map->m_id, nullptr, false) ? 1 : 0;
    }
    state.counters["hits/query"] = benchmark::Counter(double(hits) / double(state.iterations()));
    room.RemoveAllLayers();
    g_RunRoom = nullptr;
    g_SpriteTable = {nullptr, 0};
    Background_Free();
}

// n instances each moving with move_and_collide against the crowd object
// once a step, as a game's movers do.
void BM_MoveAndCollide_Movers(benchmark::State& state)
{
    const int32_t n = int32_t(state.range(0));
    Crowd crowd(n);
    Function_Clear();
    Game_InitFunctions();
    const int32_t index = Function_Find("move_and_collide");
    std::vector<CInstance*> movers;
    for (int32_t i = 0; i < n; ++i) movers.push_back(crowd.Add(float(i % 40) * 24, float(i / 40) * 24, 200000 + i, 1));
    float dx = 3;
    for (auto _ : state) {
        for (CInstance* mover : movers) {
            RValue args[3], result;
            Value_InitReal(&args[0], dx);
            Value_InitReal(&args[1], 1);
            Value_InitReal(&args[2], 0);
            Value_InitUnset(&result);
            RValue* argv[3] = {&args[0], &args[1], &args[2]};
            CallBuiltinByIndex(mover, mover, result, 3, index, argv);
            Value_Free(&result);
        }
        dx = -dx;
    }
    Function_Clear();
}

BENCHMARK(BM_PlaceMeeting_Crowd)->Arg(10000);
BENCHMARK(BM_CollisionRectangle_Crowd)->Arg(10000);
BENCHMARK(BM_TilemapRectangle)->Arg(64)->Arg(1024);
BENCHMARK(BM_MoveAndCollide_Movers)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
