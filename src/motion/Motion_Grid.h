// Motion-planning grids: equal cells over the room, free or blocked, with a
// breadth-first wave that writes the shortest cell path into a path.
//
// Invariant: between calls every cell holds 0 (free) or -1 (blocked); the
// positive wave distances of a search never outlive it. A grid asked for
// with no cells (columns, rows or cell sizes of 0 or less, or more cells than
// an int32 counts) is an empty grid of unit cells: every cell function finds
// nothing to do and no conversion divides by zero.
#pragma once

#include <cstdint>
#include <vector>

class CDS_Grid;
class CInstance;
class CPath;
struct RValue;

inline constexpr int32_t MPGRID_FREE = 0;
inline constexpr int32_t MPGRID_BLOCKED = -1;

class CGrid {
public:
    CGrid(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight);
    virtual ~CGrid() = default;

    int32_t Columns() const { return m_columns; }
    int32_t Rows() const { return m_rows; }
    // MPGRID_BLOCKED outside the grid.
    int32_t GetCell(int32_t column, int32_t row) const;
    // Nothing outside the grid.
    void SetCell(int32_t column, int32_t row, int32_t value);
    void ClearAll();
    // The cells the rectangle's corners fall in and those between, clipped.
    void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
    void AddInstance(CInstance* instance, bool precise);
    // False, with the path untouched, when there is no way.
    bool FindPath(CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool diagonal);
    // Red blocked and green free filled rectangles.
    void Draw() const;

private:
    bool Contains(int32_t column, int32_t row) const { return column >= 0 && column < m_columns && row >= 0 && row < m_rows; }
    int64_t IndexOf(int32_t column, int32_t row) const { return int64_t(column) * m_rows + row; }
    // False for a position outside the grid.
    bool CellAt(int32_t x, int32_t y, int32_t* column, int32_t* row) const;
    void Spread(int32_t cell, bool diagonal);
    void Retrace(int32_t start, int32_t goal, bool diagonal, std::vector<float>* centres) const;
    void ClearWave();

    int64_t m_left;
    int64_t m_top;
    int64_t m_cellWidth;
    int64_t m_cellHeight;
    int32_t m_columns;
    int32_t m_rows;
    std::vector<int32_t> m_cells; // column-major: (c, r) at c * rows + r
};

int32_t MPGrid_Create(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight);
void MPGrid_Destroy(int32_t index);
// Null outside the table or for an empty slot.
CGrid* MPGrid_Get(int32_t index);
// The cells into a ds_grid of the same size as 0 and -1; false with the
// error raised.
bool MPGrid_ToDsGrid(int32_t grid, int32_t dsGrid);
// The ds_grid's cells into the grid: blocked for non-zero and NaN, or, with
// a function, for a true answer to (value, x, y), rows outer.
void MPGrid_FromDsGrid(int32_t grid, int32_t dsGrid, const RValue* function);
// The number of grids; the last live index (-1 for none) and the slots.
int32_t MPGrid_GetStats(int32_t* lastIndex, int32_t* slots);
void MPGrid_FreeAll();
