/*
 * Divides a rectangle of the room into cells, marks which are blocked, and finds a route between
 * two points as a breadth-first wave over the free cells. A search writes its distances into the
 * same cells that hold the obstacles: FindPath marks the start, Spread carries the wave outwards,
 * Retrace walks it back from the goal, and ClearWave must then remove the distances before the
 * grid is used again. Cells lie column after column, so a step of one row changes an index by 1
 * and a step of one column by the row count. Grids are reached through their index in a table that
 * owns them, and all searches share one queue.
 */
#include "motion/Motion_Grid.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "code/Code_Conversions.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Code_ScopedValue.h"
#include "code/Code_Value.h"
#include "collision/Collision_Main.h"
#include "graphics/Graphics_Shapes.h"
#include "motion/Motion_Planning.h"
#include "object/Instance.h"
#include "path/Path_Class.h"
#include "sprite/Sprite_Main.h"
#include "support/Support_Data_Structures.h"

namespace {

constexpr int32_t kColourBlocked = 255;
constexpr int32_t kColourFree = 0x8000;

// The wave's queue of cell indices, kept between searches: a ring of a
// power-of-two capacity that starts at 4096 and doubles when a push would
// fill it.
class SearchQueue {
public:
    // Has to run before the first Push: with an empty ring, Grow would double zero and leave no
    // room. It also drops the cells left behind by a search that stopped at its goal.
    void Reset()
    {
        if (m_ring.empty()) m_ring.resize(kFirstCapacity);
        m_head = m_tail = m_count = 0;
    }
    bool Empty() const { return m_count == 0; }
    void Push(int32_t cell)
    {
        // Growing one cell early means a ring of 4096 holds at most 4095 cells; the push that
        // would make it 4096 moves to 8192 first.
        if (m_count + 1 >= m_ring.size()) Grow();
        m_ring[m_tail] = cell;
        // The mask does the work of a remainder only because the capacity is a power of two: in a
        // ring of 4096, position 4095 is followed by 0.
        m_tail = (m_tail + 1) & (m_ring.size() - 1);
        ++m_count;
    }
    // Does not check for an empty queue; the caller asks Empty first.
    int32_t Pop()
    {
        const int32_t cell = m_ring[m_head];
        m_head = (m_head + 1) & (m_ring.size() - 1);
        --m_count;
        return cell;
    }
    // Swapping with a temporary gives the memory back, which clear() need not do. The next Reset
    // allocates the ring afresh.
    void Free() { std::vector<int32_t>().swap(m_ring); }

private:
    static constexpr size_t kFirstCapacity = 4096;
    // The content moves to the front in queue order.
    void Grow()
    {
        std::vector<int32_t> larger(m_ring.size() * 2);
        for (size_t i = 0; i < m_count; ++i) larger[i] = m_ring[(m_head + i) & (m_ring.size() - 1)];
        m_ring.swap(larger);
        m_head = 0;
        m_tail = m_count;
    }
    std::vector<int32_t> m_ring;
    size_t m_head = 0;
    size_t m_tail = 0;
    size_t m_count = 0;
};

// Shared by all grids, so only one search can be under way at a time.
SearchQueue g_Queue;
// Owns the grids; the position is the index scripts use. A destroyed grid leaves a null slot, so
// the other indices stay valid.
std::vector<CGrid*> g_Grids;

// The cells are one block of int32: past 2 GiB of them, as past a ds_grid's
// limit, a script's sizes are taken for a mistake rather than an allocation.
constexpr int64_t kMostCells = INT32_MAX / int64_t(sizeof(int32_t));

// The product is taken in 64 bits, where two int32 sizes cannot overflow. The limit is 536870911
// cells, so 30000 by 20000 (600000000) is refused.
bool HasCells(int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight)
{
    return columns > 0 && rows > 0 && cellWidth > 0 && cellHeight > 0 && int64_t(columns) * rows <= kMostCells;
}

// Truncation toward zero, kept in int32 range; a box without extent (NaN)
// covers no cell.
int32_t CellOf(double offset, int64_t size)
{
    // With cells of 32, an offset of -10 gives cell 0 and -40 gives -1. Clamping comes before the
    // cast because converting a double outside int32 range is undefined.
    const double cell = std::trunc(offset / double(size));
    return std::isnan(cell) ? -1 : int32_t(std::clamp(cell, -1.0, double(INT32_MAX)));
}

} // namespace

CGrid::CGrid(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight)
    : m_left(left), m_top(top), m_cellWidth(cellWidth), m_cellHeight(cellHeight), m_columns(columns), m_rows(rows)
{
    // Refused sizes still make a valid object, one without cells. The cell size of 1 keeps
    // divisions by it defined, and the methods find no cell to work on.
    if (!HasCells(columns, rows, cellWidth, cellHeight)) {
        m_columns = m_rows = 0;
        m_cellWidth = m_cellHeight = 1;
    }
    m_cells.assign(size_t(int64_t(m_columns) * m_rows), MPGRID_FREE);
}

// Everything outside the grid reads as blocked, whereas writes out there are ignored by SetCell.
int32_t CGrid::GetCell(int32_t column, int32_t row) const { return Contains(column, row) ? m_cells[IndexOf(column, row)] : MPGRID_BLOCKED; }

void CGrid::SetCell(int32_t column, int32_t row, int32_t value)
{
    if (Contains(column, row)) m_cells[IndexOf(column, row)] = value;
}

void CGrid::ClearAll() { std::fill(m_cells.begin(), m_cells.end(), MPGRID_FREE); }

// The corners may come in any order and both ends are included. The differences are taken in 64
// bits, since two int32 coordinates can lie further apart than int32 holds. With left 100 and
// cells 32 wide, x from 90 to 170 gives -10 / 32 = 0 and 70 / 32 = 2, so columns 0 to 2 are set.
void CGrid::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value)
{
    if (m_cells.empty()) return;
    const int64_t c1 = (int64_t(std::min(x1, x2)) - m_left) / m_cellWidth, c2 = (int64_t(std::max(x1, x2)) - m_left) / m_cellWidth;
    const int64_t r1 = (int64_t(std::min(y1, y2)) - m_top) / m_cellHeight, r2 = (int64_t(std::max(y1, y2)) - m_top) / m_cellHeight;
    // Clamping the ends before looping keeps the indices inside the block and makes a huge
    // rectangle cost no more than the grid itself.
    for (int64_t c = std::max<int64_t>(c1, 0); c <= std::min<int64_t>(c2, m_columns - 1); ++c)
        for (int64_t r = std::max<int64_t>(r1, 0); r <= std::min<int64_t>(r2, m_rows - 1); ++r) m_cells[c * m_rows + r] = value;
}

// Only ever adds obstacles: cells the instance does not touch keep their value.
void CGrid::AddInstance(CInstance* instance, bool precise)
{
    if (m_cells.empty()) return;
    // The margin draws the box in slightly, so an edge lying exactly on a cell border does not
    // claim the next cell: with cells of 32 and left 0, a right edge at 64 ends in column 1, but
    // in column 2 with a margin of 0.
    const double margin = g_CollisionCompatMode ? 0 : 0.0001;
    // The box is read directly from the instance below, so it has to be brought up to date first.
    instance->EnsureBoundingBox(true);
    const float* box = instance->i_bbox;
    const int32_t c1 = std::max(CellOf(box[BBOX_LEFT] + margin - double(m_left), m_cellWidth), 0);
    const int32_t c2 = std::min(CellOf(box[BBOX_RIGHT] - margin - double(m_left), m_cellWidth), m_columns - 1);
    const int32_t r1 = std::max(CellOf(box[BBOX_TOP] + margin - double(m_top), m_cellHeight), 0);
    const int32_t r2 = std::min(CellOf(box[BBOX_BOTTOM] - margin - double(m_top), m_cellHeight), m_rows - 1);
    // A turned rectangle covers only part of its box, so its cells are tested
    // one by one as the precise form's are.
    const CSprite* sprite = instance->i_maskindex < 0 ? Sprite_Get(instance->i_spriteindex) : nullptr;
    const bool testCells = precise || (sprite != nullptr && sprite->m_collisionKind == SPRITE_COLLISION_ROTATED);
    for (int32_t c = c1; c <= c2; ++c) {
        for (int32_t r = r1; r <= r2; ++r) {
            int32_t& cell = m_cells[IndexOf(c, r)];
            if (!testCells) {
                cell = MPGRID_BLOCKED;
                continue;
            }
            // A blocked cell cannot change any more, which saves the collision test.
            if (cell == MPGRID_BLOCKED) continue;
            const float x1 = float(c * m_cellWidth + m_left), y1 = float(r * m_cellHeight + m_top);
            // The tested rectangle ends one unit before the next cell begins: with left 0 and
            // width 32, column 2 is tested from 64 to 95.
            const float x2 = float((c + 1) * m_cellWidth + m_left - 1), y2 = float((r + 1) * m_cellHeight + m_top - 1);
            if (instance->CollisionRectangle(x1, y1, x2, y2, true)) cell = MPGRID_BLOCKED;
        }
    }
}

// Column and row are written only when the answer is true.
bool CGrid::CellAt(int32_t x, int32_t y, int32_t* column, int32_t* row) const
{
    if (m_cells.empty()) return false;
    const int64_t dx = int64_t(x) - m_left, dy = int64_t(y) - m_top;
    // Truncation toward zero puts a point less than a cell left of or above
    // the grid in column or row 0, as the rectangles do.
    const int64_t c = dx / m_cellWidth, r = dy / m_cellHeight;
    if (c < 0 || c >= m_columns || r < 0 || r >= m_rows) return false;
    *column = int32_t(c);
    *row = int32_t(r);
    return true;
}

// Every free neighbour of the cell gets its distance and joins the queue;
// a diagonal needs both cells beside it unreached and free, judged before
// any neighbour is written.
void CGrid::Spread(int32_t cell, bool diagonal)
{
    const int32_t rows = m_rows;
    // With 10 rows, cell 23 is column 2, row 3; its left neighbour is 13 and the one above it 22.
    // The bounds tests matter because cell 20 minus 1 is the bottom of column 1, not a neighbour.
    const int32_t c = cell / rows, r = cell % rows;
    const bool left = c > 0 && m_cells[cell - rows] == 0;
    const bool right = c + 1 < m_columns && m_cells[cell + rows] == 0;
    const bool up = r > 0 && m_cells[cell - 1] == 0;
    const bool down = r + 1 < rows && m_cells[cell + 1] == 0;
    const bool downLeft = diagonal && down && left && m_cells[cell - rows + 1] == 0;
    const bool upLeft = diagonal && up && left && m_cells[cell - rows - 1] == 0;
    const bool downRight = diagonal && down && right && m_cells[cell + rows + 1] == 0;
    const bool upRight = diagonal && up && right && m_cells[cell + rows - 1] == 0;
    // A diagonal step counts 1 like a straight one, so the route has the fewest steps, not
    // necessarily the shortest length.
    const int32_t next = m_cells[cell] + 1;
    const struct {
        bool taken;
        int32_t offset;
    } order[] = {{left, -rows}, {right, rows}, {up, -1}, {down, 1}, {downLeft, 1 - rows}, {upLeft, -1 - rows}, {downRight, rows + 1}, {upRight, rows - 1}};
    for (const auto& n : order) {
        if (!n.taken) continue;
        m_cells[cell + n.offset] = next;
        g_Queue.Push(cell + n.offset);
    }
}

// The centres of the cells from the goal back to the start, goal and start
// excluded, each a step down the wave.
void CGrid::Retrace(int32_t start, int32_t goal, bool diagonal, std::vector<float>* centres) const
{
    const int32_t rows = m_rows;
    int32_t cell = goal;
    while (cell != start) {
        const int32_t c = cell / rows, r = cell % rows;
        const int32_t want = m_cells[cell] - 1;
        const bool left = c > 0, right = c + 1 < m_columns, up = r > 0, down = r + 1 < rows;
        // The range test comes first, so the cell is never read outside the block. A diagonal
        // needs both cells beside it merely unblocked here, as they may have been reached since
        // the wave passed.
        auto open = [&](bool inside, int32_t offset) { return inside && m_cells[cell + offset] != MPGRID_BLOCKED; };
        const struct {
            bool inside;
            int32_t offset;
        } order[] = {
            {left, -rows},
            {right, rows},
            {up, -1},
            {down, 1},
            {diagonal && open(down, 1) && open(left, -rows), 1 - rows},
            {diagonal && open(down, 1) && open(right, rows), rows + 1},
            {diagonal && open(up, -1) && open(left, -rows), -1 - rows},
            {diagonal && open(up, -1) && open(right, rows), rows - 1},
        };
        int32_t previous = -1;
        // The first match wins, so straight steps are preferred to diagonals where both lead back.
        for (const auto& n : order) {
            if (n.inside && m_cells[cell + n.offset] == want) {
                previous = cell + n.offset;
                break;
            }
        }
        // The wave gave every reached cell a predecessor; this guards the loop.
        if (previous < 0) return;
        cell = previous;
        if (cell == start) return;
        const int64_t pc = cell / rows, pr = cell % rows;
        centres->push_back(float(pc * m_cellWidth + m_left + m_cellWidth / 2));
        centres->push_back(float(pr * m_cellHeight + m_top + m_cellHeight / 2));
    }
}

// Blocked cells are not positive and so survive. Distances left behind would look like reached
// cells to the next search and stop its wave.
void CGrid::ClearWave()
{
    for (int32_t& cell : m_cells)
        if (cell > 0) cell = MPGRID_FREE;
}

// Answers false, leaving the path untouched, when a point lies off the grid, either cell is
// blocked or no route exists. The early returns come before any cell is marked, so they need no
// clean-up.
bool CGrid::FindPath(CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool diagonal)
{
    int32_t sc, sr, gc, gr;
    if (path == nullptr || !CellAt(xstart, ystart, &sc, &sr) || !CellAt(xgoal, ygoal, &gc, &gr)) return false;
    const int32_t start = int32_t(IndexOf(sc, sr)), goal = int32_t(IndexOf(gc, gr));
    if (m_cells[start] == MPGRID_BLOCKED || m_cells[goal] == MPGRID_BLOCKED) return false;
    // The wave starts at 1 because 0 would make the start look unreached, and a neighbour would
    // queue it again.
    m_cells[start] = 1;
    g_Queue.Reset();
    g_Queue.Push(start);
    bool found = false;
    while (!g_Queue.Empty()) {
        const int32_t cell = g_Queue.Pop();
        // Distances never decrease along the queue, so the goal's value is already the smallest
        // when it is popped and the rest of the wave can be skipped.
        if (cell == goal) {
            found = true;
            break;
        }
        Spread(cell, diagonal);
    }
    if (found) {
        std::vector<float> centres;
        Retrace(start, goal, diagonal, &centres);
        // Built goal first and turned around, then handed over at once so the
        // path computes its points a single time.
        std::vector<PathPoint> points;
        points.reserve(centres.size() / 2 + 2);
        // The ends are the exact points asked for, not cell centres. A start and goal in one cell
        // therefore still give a path of two points.
        points.push_back({float(xgoal), float(ygoal), MOTION_POINT_SPEED});
        for (size_t i = 0; i < centres.size(); i += 2) points.push_back({centres[i], centres[i + 1], MOTION_POINT_SPEED});
        points.push_back({float(xstart), float(ystart), MOTION_POINT_SPEED});
        std::reverse(points.begin(), points.end());
        path->LoadFromChunk(PATH_KIND_STRAIGHT, false, path->GetPrecision(), points.data(), int32_t(points.size()));
    }
    // Runs whether or not the goal was found, since a failed search has marked cells too.
    ClearWave();
    return found;
}

void CGrid::Draw() const
{
    for (int32_t c = 0; c < m_columns; ++c) {
        for (int32_t r = 0; r < m_rows; ++r) {
            const int32_t colour = m_cells[IndexOf(c, r)] == MPGRID_BLOCKED ? kColourBlocked : kColourFree;
            const float x1 = float(m_left + c * m_cellWidth), y1 = float(m_top + r * m_cellHeight);
            const float x2 = float(m_left + (c + 1) * m_cellWidth), y2 = float(m_top + (r + 1) * m_cellHeight);
            Draw_RectangleColour(x1, y1, x2, y2, colour, colour, colour, colour, false);
        }
    }
}

// ---- the grid table ----

int32_t MPGrid_Create(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight)
{
    CGrid* grid = new CGrid(left, top, columns, rows, cellWidth, cellHeight);
    // The lowest empty slot is used again, so an index kept after its grid was destroyed can come
    // to name a different grid.
    const auto slot = std::find(g_Grids.begin(), g_Grids.end(), nullptr);
    if (slot != g_Grids.end()) {
        *slot = grid;
        return int32_t(slot - g_Grids.begin());
    }
    g_Grids.push_back(grid);
    return int32_t(g_Grids.size() - 1);
}

CGrid* MPGrid_Get(int32_t index) { return index >= 0 && size_t(index) < g_Grids.size() ? g_Grids[size_t(index)] : nullptr; }

void MPGrid_Destroy(int32_t index)
{
    CGrid* grid = MPGrid_Get(index);
    if (grid == nullptr) return;
    g_Grids[size_t(index)] = nullptr;
    delete grid;
}

bool MPGrid_ToDsGrid(int32_t grid, int32_t dsGrid)
{
    const CGrid* from = MPGrid_Get(grid);
    CDS_Grid* to = g_DsGrids.At(dsGrid);
    if (from == nullptr || to == nullptr) {
        RaiseScriptError("Invalid source or destination grid");
        return false;
    }
    // Sizes must agree exactly, and both checks precede the first write, so a refused copy changes
    // nothing.
    if (to->Width() != from->Columns() || to->Height() != from->Rows()) {
        RaiseScriptError("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
        return false;
    }
    for (int32_t x = 0; x < from->Columns(); ++x) {
        for (int32_t y = 0; y < from->Rows(); ++y) {
            RValue value;
            // The raw cell value is copied, not a yes or no.
            Value_InitReal(&value, from->GetCell(x, y));
            to->StoreCell(x, y, &value);
        }
    }
    return true;
}

namespace {

// Both grids still there and still of one size; else the matching error.
bool GridsMatch(const CGrid* grid, const CDS_Grid* dsGrid)
{
    if (grid == nullptr || dsGrid == nullptr) {
        RaiseScriptError("ds_grid_to_mp_grid :: Invalid source or destination grid");
        return false;
    }
    if (dsGrid->Width() != grid->Columns() || dsGrid->Height() != grid->Rows()) {
        RaiseScriptError("ds_grid_to_mp_grid :: Error, grid sizes do not match");
        return false;
    }
    return true;
}

// Any value but zero blocks, including 0.25, negative numbers and NaN. Answers of a script
// function are judged by Value_ToBool instead.
bool Blocks(const RValue* value)
{
    const double real = Value_ToReal(value);
    return real != 0 || std::isnan(real);
}

// The function may destroy or resize either grid: both are looked up again
// after every call, so no freed or moved cell is read or written.
void FillFromFunction(int32_t gridIndex, int32_t dsIndex, const RValue& function)
{
    for (int32_t y = 0;; ++y) {
        CGrid* grid = MPGrid_Get(gridIndex);
        const CDS_Grid* dsGrid = g_DsGrids.At(dsIndex);
        // This is also the loop's end: the row count is read from the grid just looked up, not
        // from one remembered before the calls.
        if (!GridsMatch(grid, dsGrid) || y >= grid->Rows()) return;
        for (int32_t x = 0; x < grid->Columns(); ++x) {
            RValue args[3];
            Value_CopyConstruct(&args[0], dsGrid->Cell(x, y));
            Value_InitReal(&args[1], x);
            Value_InitReal(&args[2], y);
            ScopedValue answer;
            Method_CallIfMethod(nullptr, nullptr, answer.value, function, 3, args);
            Value_Free(&args[0]);
            grid = MPGrid_Get(gridIndex);
            dsGrid = g_DsGrids.At(dsIndex);
            // Stopping here leaves the cells set so far as they are.
            if (!GridsMatch(grid, dsGrid)) return;
            grid->SetCell(x, y, Value_ToBool(&answer.value) ? MPGRID_BLOCKED : MPGRID_FREE);
        }
    }
}

} // namespace

void MPGrid_FromDsGrid(int32_t gridIndex, int32_t dsIndex, const RValue* function)
{
    CGrid* grid = MPGrid_Get(gridIndex);
    const CDS_Grid* dsGrid = g_DsGrids.At(dsIndex);
    if (!GridsMatch(grid, dsGrid)) return;
    if (function != nullptr) {
        FillFromFunction(gridIndex, dsIndex, *function);
        return;
    }
    for (int32_t y = 0; y < grid->Rows(); ++y)
        for (int32_t x = 0; x < grid->Columns(); ++x) grid->SetCell(x, y, Blocks(dsGrid->Cell(x, y)) ? MPGRID_BLOCKED : MPGRID_FREE);
}

// Empty slots count towards slots but not towards the answer: with slots 0 and 2 in use and 1
// empty, it answers 2, with lastIndex 2 and slots 3. Without grids lastIndex is -1.
int32_t MPGrid_GetStats(int32_t* lastIndex, int32_t* slots)
{
    int32_t count = 0;
    *lastIndex = -1;
    for (size_t i = 0; i < g_Grids.size(); ++i) {
        if (g_Grids[i] == nullptr) continue;
        ++count;
        *lastIndex = int32_t(i);
    }
    *slots = int32_t(g_Grids.size());
    return count;
}

// Deleting the null slots does nothing. Indices start again from 0 afterwards.
void MPGrid_FreeAll()
{
    for (CGrid* grid : g_Grids) delete grid;
    std::vector<CGrid*>().swap(g_Grids);
    g_Queue.Free();
}
