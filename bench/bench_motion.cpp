// Motion planning as scripts run it: a shortest cell path corner to corner
// over 256 x 256 cells with 30% blocked, beside a plain breadth-first wave
// over a std::vector<int> (the floor: no queue reuse, no path written); and
// a thousand instances taking a potential-field step among solid walls.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "BenchObjects.h"
#include "collision/Collision_Main.h"
#include "motion/Motion_Grid.h"
#include "motion/Motion_Planning.h"
#include "object/Instance.h"
#include "object/Object_Lists.h"
#include "object/Object_Main.h"
#include "path/Path_Class.h"
#include "platform/Main_Thread.h"
#include "room/Room_Main.h"
#include "sprite/Sprite_Main.h"

namespace {

const bool g_MainThreadMarked = (Main_SetMainThread(), true);

constexpr int32_t kSide = 256;
constexpr int32_t kCell = 4;

// Blocked cells drawn from a fixed seed, the corners kept free; the first
// seed whose corners are joined both ways, so every run searches the same
// maze and finds a path.
std::vector<bool> Maze()
{
    for (uint32_t seed = 1;; ++seed) {
        std::mt19937 random(seed);
        std::vector<bool> blocked(size_t(kSide) * kSide);
        for (size_t i = 0; i < blocked.size(); ++i) blocked[i] = random() % 10 < 3;
        blocked.front() = blocked.back() = false;
        CGrid grid(0, 0, kSide, kSide, kCell, kCell);
        for (int32_t c = 0; c < kSide; ++c)
            for (int32_t r = 0; r < kSide; ++r)
                if (blocked[size_t(c) * kSide + r]) grid.SetCell(c, r, MPGRID_BLOCKED);
        CPath path;
        constexpr int32_t far = kSide * kCell - 1;
        if (grid.FindPath(&path, 0, 0, far, far, false)) return blocked;
    }
}

const std::vector<bool>& SharedMaze()
{
    static const std::vector<bool> maze = Maze();
    return maze;
}

void BM_MpGridPath(benchmark::State& state)
{
    const bool diagonal = state.range(0) != 0;
    CGrid grid(0, 0, kSide, kSide, kCell, kCell);
    const std::vector<bool>& maze = SharedMaze();
    for (int32_t c = 0; c < kSide; ++c)
        for (int32_t r = 0; r < kSide; ++r)
            if (maze[size_t(c) * kSide + r]) grid.SetCell(c, r, MPGRID_BLOCKED);
    CPath path;
    constexpr int32_t far = kSide * kCell - 1;
    for (auto _ : state) {
        const bool found = grid.FindPath(&path, 0, 0, far, far, diagonal);
        benchmark::DoNotOptimize(found);
        if (!found) state.SkipWithError("no path");
    }
    state.counters["points"] = path.GetNumberOfPoints();
}
BENCHMARK(BM_MpGridPath)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same wave with a fresh queue per search and the distances cleared by
// a fill: what the search cannot be faster than by much.
int32_t PlainWave(std::vector<int>& cells, bool diagonal)
{
    const int32_t goal = kSide * kSide - 1;
    std::vector<int> queue;
    queue.reserve(cells.size());
    cells[0] = 1;
    queue.push_back(0);
    int32_t distance = 0;
    for (size_t head = 0; head < queue.size(); ++head) {
        const int32_t cell = queue[head];
        if (cell == goal) {
            distance = cells[cell];
            break;
        }
        const int32_t c = cell / kSide, r = cell % kSide;
        const bool left = c > 0 && cells[cell - kSide] == 0, right = c + 1 < kSide && cells[cell + kSide] == 0;
        const bool up = r > 0 && cells[cell - 1] == 0, down = r + 1 < kSide && cells[cell + 1] == 0;
        const int32_t offsets[] = {-kSide, kSide, -1, 1, 1 - kSide, -1 - kSide, kSide + 1, kSide - 1};
        const bool taken[] = {left,
                              right,
                              up,
                              down,
                              diagonal && down && left && cells[cell - kSide + 1] == 0,
                              diagonal && up && left && cells[cell - kSide - 1] == 0,
                              diagonal && down && right && cells[cell + kSide + 1] == 0,
                              diagonal && up && right && cells[cell + kSide - 1] == 0};
        for (int i = 0; i < 8; ++i) {
            if (!taken[i]) continue;
            cells[cell + offsets[i]] = cells[cell] + 1;
            queue.push_back(cell + offsets[i]);
        }
    }
    for (int& v : cells)
        if (v > 0) v = 0;
    return distance;
}

void BM_MpGridPathFloor(benchmark::State& state)
{
    const bool diagonal = state.range(0) != 0;
    const std::vector<bool>& maze = SharedMaze();
    std::vector<int> cells(maze.size());
    for (size_t i = 0; i < maze.size(); ++i) cells[i] = maze[i] ? -1 : 0;
    for (auto _ : state) benchmark::DoNotOptimize(PlainWave(cells, diagonal));
}
BENCHMARK(BM_MpGridPathFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Object 0 the solid wall, object 1 the mover, both a 16 x 16 box: 200
// walls on a lattice over 1000 x 1000, a thousand movers around them, and,
// when all are blocked, one more wall over the whole field.
class WallField {
public:
    explicit WallField(bool allBlocked) : m_data(LoadObjects())
    {
        m_sprite.m_numb = 1;
        m_sprite.m_bbox = {0, 0, 15, 15};
        m_table = &m_sprite;
        g_SpriteTable = {&m_table, 1};
        g_RunRoom = &m_room;
        for (int32_t i = 0; i < 200; ++i) Add(float(50 + (i % 20) * 48), float(40 + (i / 20) * 96), 0);
        if (allBlocked) {
            CInstance* cover = Add(-100, -100, 0);
            cover->SetImageXScale(80);
            cover->SetImageYScale(80);
        }
        std::mt19937 random(5);
        std::uniform_real_distribution<float> position(0, 1000);
        for (int32_t i = 0; i < 1000; ++i) movers.push_back(Add(position(random), position(random), 1));
    }
    ~WallField() { Bench_ReleaseRoom(m_room, m_instances); }
    WallField(const WallField&) = delete;
    WallField& operator=(const WallField&) = delete;

    std::vector<CInstance*> movers;

private:
    static std::vector<uint8_t> LoadObjects()
    {
        datafile::ObjectRecord wall, mover;
        wall.name = "wall";
        wall.solid = true;
        mover.name = "mover";
        return Bench_LoadObjects({wall, mover});
    }
    CInstance* Add(float x, float y, int32_t object)
    {
        auto* instance = new CInstance(x, y, 100000 + int32_t(m_instances.size()), object, true);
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

// Every mover takes one step of 4 px toward a goal beyond the field, which
// moves to the other side every 200 steps so that the movers keep crossing
// the walls; with everything blocked each one tries all 36 directions and
// turns on the spot.
void BM_MpPotentialStep(benchmark::State& state)
{
    WallField field(state.range(0) != 0);
    int64_t steps = 0, moved = 0;
    for (auto _ : state) {
        const float goal = (steps++ / 200) % 2 == 0 ? 1500.0f : -500.0f;
        for (CInstance* mover : field.movers) {
            const float x = mover->i_x, y = mover->i_y;
            Motion_PotentialStep(mover, goal, 500, 4, MOTION_ANY_SOLID, false);
            moved += mover->i_x != x || mover->i_y != y ? 1 : 0;
        }
    }
    state.counters["moved/step"] = benchmark::Counter(double(moved) / double(state.iterations()));
}
BENCHMARK(BM_MpPotentialStep)->ArgName("allBlocked")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
