// The grid, stack, queue and priority-queue containers.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Common.h"
#include "code/Code_Args.h"
#include "code/Code_Operators.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "support/Support_Data_Structures.h"

// Stores script values in four containers built on flat arrays of slots. The grid keeps its cells
// row by row in one block, and its region and disk operations pass a small visitor to one of two
// walkers, which clip the area and stop early when the visitor returns false. The stack and the
// queue append to a block that grows in steps. The priority queue keeps values and priorities in
// two parallel, unsorted arrays and searches them from the start. Lookups that return a slot
// pointer point into the live block, so a caller must finish with the pointer before the container
// changes again.
bool g_DsGridDebugChecks = true;

namespace {

constexpr int32_t kSlotGrowthStep = 16;

// A string value without marks.
bool IsPlainString(const RValue* value) { return value->kind == VALUE_STRING; }

// The stored real is read directly when the kind is already real; other kinds go through the
// conversion.
double NumberOf(const RValue* value) { return Value_Kind(value) == VALUE_REAL ? value->real : Value_ToReal(value); }

// The range of one axis of a region, clipped to the grid.
struct Span {
    int32_t from;
    int32_t to; // inclusive
};

// The ends may come in either order: (5, -2) on size 4 gives 0..3. A range wholly outside gives
// from > to, for example (6, 9) on size 4 gives 6..3, so the loops over it do not run.
Span ClipSpan(int32_t a, int32_t b, int32_t size) { return {std::max(0, std::min(a, b)), std::min(size - 1, std::max(a, b))}; }

} // namespace

// Applies one action to one cell. It knows nothing of the container that owns the cell, so callers
// set up the proxy and the root scope before calling it. An unknown action leaves the cell as it
// was.
void Ds_CellOp(int32_t action, RValue* cell, const RValue* value)
{
    switch (action) {
    case DS_CELL_SET: Value_Assign(cell, value); break;
    case DS_CELL_ADD:
        // Two strings are joined and two non-strings that are not objects are summed. Any other
        // pair falls through to a plain replacement: adding 3 to a cell that holds "a" leaves 3.
        if (IsPlainString(cell) && IsPlainString(value)) {
            // Built at full length: a long join is never cut.
            const std::string joined = std::string(Value_GetStringText(cell)) + Value_GetStringText(value);
            Value_SetStringCopy(cell, joined.c_str());
        } else if (!IsPlainString(cell) && !IsPlainString(value) && Value_Kind(cell) != VALUE_OBJECT && Value_Kind(value) != VALUE_OBJECT) {
            Value_AssignReal(cell, NumberOf(cell) + NumberOf(value));
        } else {
            Value_Assign(cell, value);
        }
        break;
    case DS_CELL_MULTIPLY:
        // A string on either side leaves the cell unchanged.
        if (IsPlainString(cell) || IsPlainString(value)) break;
        Value_AssignReal(cell, NumberOf(cell) * NumberOf(value));
        break;
    default: break;
    }
}

// ---- grid --------------------------------------------------------------------------

CDS_Grid::CDS_Grid(int32_t width, int32_t height) : CDS_Container(DS_KIND_GRID) { SetSize(width, height); }

CDS_Grid::~CDS_Grid() { Destroy(); }

// Gives nullptr for a position outside the grid or when there is no block. In a grid of width 4,
// cell (1,2) is slot 1 + 2 * 4 = 9.
RValue* CDS_Grid::Cell(int32_t x, int32_t y) const
{
    if (m_cells == nullptr || x < 0 || x >= m_width || y < 0 || y >= m_height) return nullptr;
    return &m_cells[x + y * m_width];
}

// Goes column by column, with y running fastest, and returns true only if the visitor stopped the
// walk. Searches and ties depend on this order: the cell with the lowest x, then the lowest y,
// comes first.
template <typename Visit> bool CDS_Grid::WalkRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Visit visit) const
{
    if (m_cells == nullptr) return false;
    const Span xs = ClipSpan(x1, x2, m_width), ys = ClipSpan(y1, y2, m_height);
    for (int32_t x = xs.from; x <= xs.to; ++x)
        for (int32_t y = ys.from; y <= ys.to; ++y)
            if (!visit(x, y, &m_cells[x + y * m_width])) return true;
    return false;
}

// Cells count as points at their integer coordinates, and the rim belongs to the disk. Centre
// (2,2) with radius 1 visits (1,2), (2,1), (2,2), (2,3) and (3,2). The box computed first only
// limits the scan; the squared distance decides.
template <typename Visit> bool CDS_Grid::WalkDisk(double xm, double ym, double r, Visit visit) const
{
    if (m_cells == nullptr) return false;
    const int32_t x0 = int32_t(std::max(0.0, std::floor(xm - r))), x1 = int32_t(std::min(double(m_width - 1), std::ceil(xm + r)));
    const int32_t y0 = int32_t(std::max(0.0, std::floor(ym - r))), y1 = int32_t(std::min(double(m_height - 1), std::ceil(ym + r)));
    for (int32_t x = x0; x <= x1; ++x)
        for (int32_t y = y0; y <= y1; ++y)
            if ((x - xm) * (x - xm) + (y - ym) * (y - ym) <= r * r && !visit(x, y, &m_cells[x + y * m_width])) return true;
    return false;
}

// Drops the contents: every old cell is released and every new one starts as a zero slot. Resize
// is the variant that keeps values.
void CDS_Grid::SetSize(int32_t width, int32_t height)
{
    // The old cell count must be taken before the sizes below are overwritten.
    const int64_t old = m_cells != nullptr ? int64_t(m_width) * m_height : 0;
    for (int64_t i = 0; i < old; ++i) Ds_ReleaseSlot(&m_cells[i]);
    m_width = width;
    m_height = height;
    // The sizes stay as passed even when no block exists, so a null m_cells, not the sizes, is the
    // test for an empty grid.
    if (width <= 0 || height <= 0) {
        MEM_FREE(m_cells);
        m_cells = nullptr;
        return;
    }
    const int32_t cells = width * height; // callers keep it within DS_GRID_MAX_CELLS
    m_cells = Ds_ResizeSlots(m_cells, cells);
    Ds_ZeroSlots(m_cells, 0, cells);
}

void CDS_Grid::Destroy()
{
    SetSize(0, 0);
    DetachProxy();
}

// Keeps the cells that lie inside both the old and the new size. Going from 3x2 to 2x4 keeps
// columns 0..1 of rows 0..1, and rows 2..3 start as zero slots.
void CDS_Grid::Resize(int32_t width, int32_t height)
{
    RValue* old = m_cells;
    const int32_t ow = m_width, oh = m_height;
    const int32_t oldCells = old != nullptr ? ow * oh : 0;
    // Hiding the old block makes SetSize allocate a fresh one instead of releasing the values that
    // are still to be copied.
    m_cells = nullptr;
    SetSize(width, height);
    if (old == nullptr) return;
    // The two blocks have different row lengths, so each side is indexed with its own width. If
    // the new size is zero or negative, one of the loops has no rounds and the null block is not
    // touched.
    for (int32_t x = 0; x < std::min(ow, m_width); ++x)
        for (int32_t y = 0; y < std::min(oh, m_height); ++y) Store(&m_cells[x + y * m_width], &old[x + y * ow]);
    // Store has filled the new cells, so the old values, kept or cut off, are released here before
    // their block goes.
    for (int32_t i = 0; i < oldCells; ++i) Value_Free(&old[i]);
    MEM_FREE(old);
}

void CDS_Grid::Fill(const RValue* value)
{
    WalkRegion(0, 0, m_width - 1, m_height - 1, [&](int32_t, int32_t, RValue* cell) {
        Store(cell, value);
        return true;
    });
}

// The source must not be null here, unlike in the stack and queue versions.
void CDS_Grid::Assign(const CDS_Grid* source)
{
    // Without this test SetSize would release the very cells that are to be copied.
    if (source == this) return;
    SetSize(source->m_width, source->m_height);
    EnsureProxyLike(*source);
    // Both grids now have the same width, so equal slot numbers mean equal positions and one flat
    // loop is enough.
    const int32_t cells = m_cells != nullptr ? m_width * m_height : 0;
    for (int32_t i = 0; i < cells; ++i) Store(&m_cells[i], &source->m_cells[i]);
}

// A write outside the grid is reported on the console and changes nothing. gridIndex serves only
// that message.
void CDS_Grid::ApplyAt(int32_t gridIndex, int32_t action, int32_t x, int32_t y, const RValue* value)
{
    RValue* cell = Cell(x, y);
    if (cell == nullptr) {
        g_OutputConsole.Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", gridIndex, x, y, m_width, m_height);
        return;
    }
    // The proxy is prepared from the kind of the incoming value before the cell receives it.
    EnsureProxy(Value_IsCollectedKind(Value_Kind(value)));
    RootScope root(*this);
    Ds_CellOp(action, cell, value);
}

void CDS_Grid::ApplyRegion(int32_t action, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value)
{
    EnsureProxy(Value_IsCollectedKind(Value_Kind(value)));
    RootScope root(*this);
    WalkRegion(x1, y1, x2, y2, [&](int32_t, int32_t, RValue* cell) {
        Ds_CellOp(action, cell, value);
        return true;
    });
}

void CDS_Grid::ApplyDisk(int32_t action, double xm, double ym, double r, const RValue* value)
{
    EnsureProxy(Value_IsCollectedKind(Value_Kind(value)));
    RootScope root(*this);
    WalkDisk(xm, ym, r, [&](int32_t, int32_t, RValue* cell) {
        Ds_CellOp(action, cell, value);
        return true;
    });
}

// Applies a rectangle of source cells to this grid with its low corner at (xpos, ypos). The
// rectangle is clipped to the source first and then to the destination, and an empty result ends
// the call without a change.
void CDS_Grid::ApplyGridRegion(int32_t action, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t xpos,
                               int32_t ypos)
{
    int32_t sx0 = std::max(0, std::min(x1, x2)), sx1 = std::min(source->m_width - 1, std::max(x1, x2));
    int32_t sy0 = std::max(0, std::min(y1, y2)), sy1 = std::min(source->m_height - 1, std::max(y1, y2));
    const int32_t dx0 = std::max(0, xpos), dy0 = std::max(0, ypos);
    // A negative target skips the source cells that would land outside. With columns 0..5 and xpos
    // -2, sx0 becomes 2 and dx0 is 0, so source column 2 lands in column 0.
    if (xpos < 0) sx0 -= xpos;
    if (ypos < 0) sy0 -= ypos;
    // Cuts the far end to what fits. In the example above, a destination of width 3 gives 3 - 1 -
    // 0 + 2 = 4, so columns 2..4 fill columns 0..2.
    sx1 = std::min(sx1, m_width - 1 - dx0 + sx0);
    sy1 = std::min(sy1, m_height - 1 - dy0 + sy0);
    if (source->m_cells == nullptr || m_cells == nullptr || sx0 > sx1 || sy0 > sy1) return;
    EnsureProxyLike(*source);
    RootScope root(*this);
    // Overlapping copies within one grid walk away from the destination, so
    // every source cell is read before it is overwritten.
    const bool xDown = sx0 < dx0, yDown = sy0 < dy0;
    for (int32_t i = 0; i <= sx1 - sx0; ++i) {
        // Copying columns 0..2 onto 1..3 of the same grid runs 2, 1, 0. Running upward would
        // overwrite column 1 before it was read and spread column 0 across the target.
        const int32_t sx = xDown ? sx1 - i : sx0 + i;
        for (int32_t j = 0; j <= sy1 - sy0; ++j) {
            const int32_t sy = yDown ? sy1 - j : sy0 + j;
            const RValue* from = source->Cell(sx, sy);
            RValue* to = Cell(sx + dx0 - sx0, dy0 + sy - sy0);
            if (from == nullptr || to == nullptr) continue;
            // A counted copy: the source cell may be the destination.
            RValue value;
            Value_CopyConstruct(&value, from);
            Ds_CellOp(action, to, &value);
            Value_Free(&value);
        }
    }
}

// Keeps a pointer to the best cell so far and copies it once at the end. With disk set only xm, ym
// and r are used, otherwise only the corners.
void CDS_Grid::FindExtreme(RValue* out, bool maximum, const char* warning, bool disk, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           double xm, double ym, double r) const
{
    const RValue* best = nullptr;
    bool mixed = false;
    auto visit = [&](int32_t, int32_t, RValue* cell) {
        if (best == nullptr) {
            best = cell;
            return true;
        }
        // Comparing with the running best is enough to notice a mix: up to the first cell of the
        // other sort, the best is still of the first sort.
        if (g_DsGridDebugChecks && IsPlainString(best) != IsPlainString(cell)) mixed = true;
        const int32_t order = Value_Compare(best, cell, g_DsPrecision, false);
        // The strict test keeps the earlier cell on a tie.
        if (maximum ? order < 0 : order > 0) best = cell;
        return true;
    };
    if (disk) WalkDisk(xm, ym, r, visit);
    else WalkRegion(x1, y1, x2, y2, visit);
    // When the area holds no cell, out keeps whatever the caller put in it.
    if (best == nullptr) return;
    if (mixed) g_OutputConsole.Output("%s", warning);
    Value_Assign(out, best);
}

void CDS_Grid::GetMax(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    FindExtreme(out, true, "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n", false, x1, y1, x2, y2, 0, 0, 0);
}

void CDS_Grid::GetMin(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    FindExtreme(out, false, "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n", false, x1, y1, x2, y2, 0, 0, 0);
}

void CDS_Grid::GetDiskMax(RValue* out, double xm, double ym, double r) const
{
    FindExtreme(out, true, "Warning:: ds_grid_get_disk_max called on grid with mix of strings and numerical values\n", true, 0, 0, 0, 0, xm, ym, r);
}

void CDS_Grid::GetDiskMin(RValue* out, double xm, double ym, double r) const
{
    FindExtreme(out, false, "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n", true, 0, 0, 0, 0, xm, ym,
                r);
}

void CDS_Grid::GetSum(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    double sum = 0;
    WalkRegion(x1, y1, x2, y2, [&](int32_t, int32_t, RValue* cell) {
        // Read as a built-in reads a numeric argument, with its type error.
        sum += Arg_GetReal(cell, 0);
        return true;
    });
    Value_AssignReal(out, sum);
}

// Each visited cell counts in the divisor. An empty region gives 0 and avoids the division.
void CDS_Grid::GetMean(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    double sum = 0;
    int64_t n = 0;
    WalkRegion(x1, y1, x2, y2, [&](int32_t, int32_t, RValue* cell) {
        sum += Arg_GetReal(cell, 0);
        ++n;
        return true;
    });
    Value_AssignReal(out, n > 0 ? sum / double(n) : sum);
}

// Cells whose kind is not exactly real are skipped silently, whereas GetSum passes each cell
// through the argument reader.
void CDS_Grid::GetDiskSum(RValue* out, double xm, double ym, double r) const
{
    double sum = 0;
    WalkDisk(xm, ym, r, [&](int32_t, int32_t, RValue* cell) {
        if (cell->kind == VALUE_REAL) sum += cell->real;
        return true;
    });
    Value_AssignReal(out, sum);
}

// The divisor counts only the real cells: 2, "a" and 4 give 6 / 2 = 3. A disk without real cells
// gives 0.
void CDS_Grid::GetDiskMean(RValue* out, double xm, double ym, double r) const
{
    double sum = 0;
    int64_t n = 0;
    WalkDisk(xm, ym, r, [&](int32_t, int32_t, RValue* cell) {
        if (cell->kind == VALUE_REAL) {
            sum += cell->real;
            ++n;
        }
        return true;
    });
    Value_AssignReal(out, n > 0 ? sum / double(n) : 0.0);
}

namespace {
enum FoundWhat : int32_t { FOUND_EXISTS, FOUND_X, FOUND_Y };
}

// Answers for the first match in walk order, or gives 0 for existence and -1 for a coordinate when
// nothing matches. The X and Y lookups with equal arguments thus describe the same cell: matches
// at (0,5) and (2,1) give 0 and 5.
void CDS_Grid::FindValue(RValue* out, int32_t what, bool disk, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double xm, double ym, double r,
                         const RValue* value) const
{
    double answer = what == FOUND_EXISTS ? 0 : -1;
    auto visit = [&](int32_t x, int32_t y, RValue* cell) {
        if (Value_Compare(cell, value, g_DsPrecision, false) != 0) return true;
        answer = what == FOUND_EXISTS ? 1 : what == FOUND_X ? x : y;
        // Returning false ends the walk, so a later match cannot replace the answer.
        return false;
    };
    if (disk) WalkDisk(xm, ym, r, visit);
    else WalkRegion(x1, y1, x2, y2, visit);
    Value_AssignReal(out, answer);
}

void CDS_Grid::ValueExists(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const
{
    FindValue(out, FOUND_EXISTS, false, x1, y1, x2, y2, 0, 0, 0, value);
}

void CDS_Grid::ValueX(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const
{
    FindValue(out, FOUND_X, false, x1, y1, x2, y2, 0, 0, 0, value);
}

void CDS_Grid::ValueY(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const
{
    FindValue(out, FOUND_Y, false, x1, y1, x2, y2, 0, 0, 0, value);
}

void CDS_Grid::ValueDiskExists(RValue* out, double xm, double ym, double r, const RValue* value) const
{
    FindValue(out, FOUND_EXISTS, true, 0, 0, 0, 0, xm, ym, r, value);
}

void CDS_Grid::ValueDiskX(RValue* out, double xm, double ym, double r, const RValue* value) const
{
    FindValue(out, FOUND_X, true, 0, 0, 0, 0, xm, ym, r, value);
}

void CDS_Grid::ValueDiskY(RValue* out, double xm, double ym, double r, const RValue* value) const
{
    FindValue(out, FOUND_Y, true, 0, 0, 0, 0, xm, ym, r, value);
}

namespace {

// The grid and column that the row comparison reads while a sort runs.
const CDS_Grid* s_sortGrid = nullptr;
int32_t s_sortColumn = 0;

// Compares two row numbers by their cells in the sort column. std::qsort passes no context to its
// callback, so the grid and column come from the variables above and two sorts must not run at
// once.
int CompareRows(const void* a, const void* b)
{
    return Ds_CompareSlots(s_sortGrid->Cell(s_sortColumn, *static_cast<const int32_t*>(a)),
                           s_sortGrid->Cell(s_sortColumn, *static_cast<const int32_t*>(b)));
}

} // namespace

// Sorts a list of row numbers and then moves whole rows to match. Column values 30, 10, 20 in
// ascending order give the list 1, 2, 0, so old row 1 becomes row 0. The order of rows that
// compare equal is not fixed, because std::qsort is not stable.
void CDS_Grid::SortColumn(int32_t column, int32_t direction)
{
    if (column < 0 || column >= m_width || m_cells == nullptr) return;
    auto* rows = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * size_t(m_height)));
    for (int32_t y = 0; y < m_height; ++y) rows[y] = y;
    s_sortGrid = this;
    s_sortColumn = column;
    g_DsSortDirection = direction;
    std::qsort(rows, size_t(m_height), sizeof(int32_t), CompareRows);
    const size_t rowBytes = sizeof(RValue) * size_t(m_width);
    auto* copy = static_cast<RValue*>(MEM_ALLOC(rowBytes * size_t(m_height)));
    // The rows are rewritten in place, so they are read from this snapshot. Each value moves as
    // raw bytes to exactly one new place, so no counts change and the snapshot is freed without
    // releasing its values.
    std::memcpy(static_cast<void*>(copy), m_cells, rowBytes * size_t(m_height));
    for (int32_t y = 0; y < m_height; ++y)
        if (rows[y] != y) std::memcpy(static_cast<void*>(&m_cells[y * m_width]), &copy[rows[y] * m_width], rowBytes);
    MEM_FREE(copy);
    MEM_FREE(rows);
}

void CDS_Grid::Shuffle()
{
    // A grid without cells has nothing to swap, whatever its sizes say.
    if (m_cells == nullptr) return;
    // Makes eight swap attempts per cell, so a 3x2 grid gets 48. Each attempt draws four random
    // numbers even if both positions turn out equal, so changing this shifts later results of the
    // generator.
    for (int64_t n = int64_t(m_width) * m_height * 8; n > 0; --n) {
        const int32_t x1 = int32_t(Random_IntBelow(m_width)), x2 = int32_t(Random_IntBelow(m_width));
        const int32_t y1 = int32_t(Random_IntBelow(m_height)), y2 = int32_t(Random_IntBelow(m_height));
        if (x1 == x2 && y1 == y2) continue;
        RValue swap;
        // Holds its own copy of the first value, because the next Store overwrites that cell.
        Value_CopyConstruct(&swap, Cell(x1, y1));
        Store(Cell(x1, y1), Cell(x2, y2));
        Store(Cell(x2, y2), &swap);
        Value_Free(&swap);
    }
}

// Takes over the block of another grid without copying cells. The other grid must be a different
// object; it is left empty, so its destructor does not free the block a second time.
void CDS_Grid::AdoptStorage(CDS_Grid& other)
{
    Destroy();
    m_cells = other.m_cells;
    m_width = other.m_width;
    m_height = other.m_height;
    other.m_cells = nullptr;
    other.m_width = 0;
    other.m_height = 0;
    AdoptProxy(other);
}

// ---- stack ---------------------------------------------------------------------------

CDS_Stack::~CDS_Stack() { Clear(); }

// Grows by a fixed step when full: the first push makes 16 slots and the 17th makes 32. Only the
// slots past the old capacity are zeroed, so m_capacity is updated last.
void CDS_Stack::Push(const RValue* value)
{
    if (m_count >= m_capacity) {
        m_items = Ds_ResizeSlots(m_items, m_count + kSlotGrowthStep);
        Ds_ZeroSlots(m_items, m_capacity, m_count + kSlotGrowthStep);
        m_capacity = m_count + kSlotGrowthStep;
    }
    Store(&m_items[m_count], value);
    ++m_count;
}

// The value stays in its slot, and the next Push stores over it. Clear releases only the slots
// below m_count and so no longer covers it.
RValue* CDS_Stack::Pop() { return m_count > 0 ? &m_items[--m_count] : nullptr; }

void CDS_Stack::Clear()
{
    for (int32_t i = 0; i < m_count; ++i) Value_Free(&m_items[i]);
    m_count = 0;
    m_capacity = 0;
    MEM_FREE(m_items);
    m_items = nullptr;
    DetachProxy();
}

// A null source empties the stack.
void CDS_Stack::Assign(const CDS_Stack* source)
{
    if (source == nullptr) {
        Clear();
        return;
    }
    if (source == this) return;
    EnsureProxyLike(*source);
    // Takes the old m_count, so the counters may change only after this call. The source's whole
    // capacity is copied, which lets its capacity be adopted as well.
    CopySlotBlock(m_items, m_count, source->m_items, source->m_capacity);
    m_count = source->m_count;
    m_capacity = source->m_capacity;
}

// ---- queue ---------------------------------------------------------------------------

CDS_Queue::~CDS_Queue()
{
    // Clear keeps the block, so the destructor has to free it itself.
    Clear();
    MEM_FREE(m_items);
    m_items = nullptr;
}

// Growth depends on m_end and not on the number of waiting items, because slots before m_head are
// reused only after Dequeue has moved the items down.
void CDS_Queue::Enqueue(const RValue* value)
{
    if (m_end >= m_capacity) {
        m_items = Ds_ResizeSlots(m_items, m_end + kSlotGrowthStep);
        Ds_ZeroSlots(m_items, m_capacity, m_end + kSlotGrowthStep);
        m_capacity = m_end + kSlotGrowthStep;
    }
    Store(&m_items[m_end], value);
    ++m_end;
}

// Returns the slot at the head, or nullptr when empty. Once more than 16 slots and over half of
// the used range lie before the head, the waiting items move to the front. With m_end 40, the call
// that brings m_head to 21 moves slots 21..39 to 0..18, and slot 20 is returned intact.
RValue* CDS_Queue::Dequeue()
{
    if (m_head == m_end) return nullptr;
    const int32_t h = m_head++;
    if (m_head > 16 && m_head > m_end / 2) {
        // Compaction runs only while end < 2 * head, so the slots it writes
        // (0 .. end - head - 1) never include slot h.
        for (int32_t from = m_head; from < m_end; ++from) {
            RValue* slot = &m_items[from];
            m_items[from - m_head] = *slot;
            // The value now lives in the lower slot. Resetting this one keeps Clear, which
            // releases the full capacity, from releasing the same value twice.
            slot->payload = 0;
            slot->flags = 0;
            slot->kind = VALUE_REAL;
        }
        m_end -= m_head;
        m_head = 0;
    }
    return &m_items[h];
}

void CDS_Queue::Clear()
{
    m_end = 0;
    m_head = 0;
    // Covers the whole capacity, not just head to end, so slots already dequeued are released too.
    for (int32_t i = 0; i < m_capacity; ++i) Ds_ReleaseSlot(&m_items[i]);
    // The block stays for the next growth, whose new slots are cleared.
    m_capacity = 0;
    DetachProxy();
}

void CDS_Queue::Assign(const CDS_Queue* source)
{
    if (source == nullptr) {
        Clear();
        return;
    }
    if (source == this) return;
    EnsureProxyLike(*source);
    // Copies the slots in place, including those before the head, so m_head and m_end stay valid
    // as they are.
    CopySlotBlock(m_items, m_capacity, source->m_items, source->m_capacity);
    m_end = source->m_end;
    m_head = source->m_head;
    m_capacity = source->m_capacity;
}

// ---- priority queue -------------------------------------------------------------------

CDS_Priority::~CDS_Priority() { Clear(); }

// Keeps both arrays at one length, since a value and its priority share an index. m_capacity still
// marks the first new slot while the zeroing runs, so it changes last.
void CDS_Priority::Reserve(int32_t slots)
{
    m_values = Ds_ResizeSlots(m_values, slots);
    m_priorities = Ds_ResizeSlots(m_priorities, slots);
    Ds_ZeroSlots(m_values, m_capacity, slots);
    Ds_ZeroSlots(m_priorities, m_capacity, slots);
    m_capacity = slots;
}

// Appends without sorting or looking for duplicates, so one value may be present several times.
void CDS_Priority::Add(const RValue* value, const RValue* priority)
{
    if (m_count >= m_capacity) Reserve(m_count + kSlotGrowthStep);
    EnsureProxy(Value_IsCollectedKind(Value_Kind(value)) || Value_IsCollectedKind(Value_Kind(priority)));
    Store(&m_values[m_count], value);
    Store(&m_priorities[m_count], priority);
    ++m_count;
}

int32_t CDS_Priority::Find(const RValue* value) const
{
    for (int32_t i = 0; i < m_count; ++i)
        if (Value_Compare(&m_values[i], value, g_DsPrecision, false) == 0) return i;
    return -1;
}

// Changes only the first match that Find returns, and does nothing when the value is absent.
void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority)
{
    const int32_t i = Find(value);
    if (i < 0) return;
    EnsureProxy(Value_IsCollectedKind(Value_Kind(value)) || Value_IsCollectedKind(Value_Kind(priority)));
    Store(&m_priorities[i], priority);
}

// Fills the hole with the last pair: removing index 0 from A, B, C leaves C, B. The index must be
// below m_count; the last index works too. Since order is not kept, the first of several
// duplicates need not be the one added first.
void CDS_Priority::RemoveAt(int32_t i)
{
    Value_Free(&m_values[i]);
    Value_Free(&m_priorities[i]);
    const int32_t last = m_count - 1;
    m_values[i] = m_values[last];
    m_priorities[i] = m_priorities[last];
    // The last pair was moved as plain slots, so its old place is zeroed and not freed; freeing it
    // would release the value that now sits at i.
    Ds_ZeroSlots(m_values, last, m_count);
    Ds_ZeroSlots(m_priorities, last, m_count);
    --m_count;
}

void CDS_Priority::DeleteValue(const RValue* value)
{
    if (const int32_t i = Find(value); i >= 0) RemoveAt(i);
}

// Returns the index of the best priority, or -1 when empty; the lowest index wins a tie. The
// candidate is the first operand here, so the signs are the reverse of those in FindExtreme.
int32_t CDS_Priority::Extreme(bool maximum) const
{
    if (m_count == 0) return -1;
    int32_t best = 0;
    for (int32_t i = 1; i < m_count; ++i) {
        const int32_t order = Value_Compare(&m_priorities[i], &m_priorities[best], g_DsPrecision, false);
        if (maximum ? order > 0 : order < 0) best = i;
    }
    return best;
}

RValue* CDS_Priority::FindMax() const
{
    const int32_t i = Extreme(true);
    return i >= 0 ? &m_values[i] : nullptr;
}

RValue* CDS_Priority::FindMin() const
{
    const int32_t i = Extreme(false);
    return i >= 0 ? &m_values[i] : nullptr;
}

RValue* CDS_Priority::FindPriority(const RValue* value) const
{
    const int32_t i = Find(value);
    return i >= 0 ? &m_priorities[i] : nullptr;
}

// Gives out 0 when the queue is empty, so out is written in either case.
void CDS_Priority::DeleteExtreme(RValue* out, bool maximum)
{
    Value_AssignReal(out, 0);
    const int32_t i = Extreme(maximum);
    if (i < 0) return;
    // The value is copied before RemoveAt frees its slot.
    Value_Assign(out, &m_values[i]);
    RemoveAt(i);
}

void CDS_Priority::Clear()
{
    // Slots past m_count were zeroed by Reserve or RemoveAt, so the loop can run over the full
    // capacity.
    for (int32_t i = 0; i < m_capacity; ++i) {
        Value_Free(&m_values[i]);
        Value_Free(&m_priorities[i]);
    }
    MEM_FREE(m_values);
    MEM_FREE(m_priorities);
    m_values = nullptr;
    m_priorities = nullptr;
    m_count = 0;
    m_capacity = 0;
    DetachProxy();
}

void CDS_Priority::Assign(const CDS_Priority* source)
{
    if (source == nullptr) {
        Clear();
        return;
    }
    if (source == this) return;
    EnsureProxyLike(*source);
    // Both copies need the old m_count, so the counters are taken over only after the second one.
    CopySlotBlock(m_values, m_count, source->m_values, source->m_capacity);
    CopySlotBlock(m_priorities, m_count, source->m_priorities, source->m_capacity);
    m_count = source->m_count;
    m_capacity = source->m_capacity;
}
