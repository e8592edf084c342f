// The grid search scripts run for motion planning: a shortest cell path
// corner to corner over 256 x 256 cells with 30% blocked, beside a plain
// breadth-first wave over a std::vector<int> (the floor: no queue reuse, no
// path written).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "motion/Motion_Grid.h"
#include "path/Path_Class.h"

namespace {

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

} // namespace
