// Collision queries against an object of many instances: after the first
// query enters them in the tree, place_meeting's and collision_rectangle's
// commands should cost a small multiple of one R-tree query of that size
// (compare BM_RTree_Query in bench_collision_pass.cpp).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "collision/Collision_Main.h"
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
    datafile::DataFile file;
    datafile::Objects_AddChunk(file, {crowd, asker}, 9);
    std::vector<uint8_t> bytes = file.Build();
    Object_Free();
    Object_Init();
    g_FormatVersion = 9;
    Object_Load(bytes.data() + 16, datafile::ReadU32(bytes, 12), bytes.data(), int64_t(bytes.size()));
    ObjectLists_Build();
    return bytes;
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
        for (CInstance* instance : m_instances) {
            m_room.m_Active.Remove(instance);
            instance->RemoveFromCollision();
            delete instance;
        }
        Collision_ResetTrees();
        g_CollisionAllQueried = false;
        g_RunRoom = nullptr;
        g_SpriteTable = {nullptr, 0};
        ObjectLists_Free();
        Object_Free();
    }
    Crowd(const Crowd&) = delete;
    Crowd& operator=(const Crowd&) = delete;

    float side = 0;
    CInstance* asker = nullptr;

private:
    CInstance* Add(float x, float y, int32_t id, int32_t object)
    {
        auto* instance = new CInstance(x, y, id, object, true);
        instance->SetSprite(0);
        m_room.m_Active.Append(instance);
        m_instances.push_back(instance);
        return instance;
    }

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

BENCHMARK(BM_PlaceMeeting_Crowd)->Arg(10000);
BENCHMARK(BM_CollisionRectangle_Crowd)->Arg(10000);

} // namespace
