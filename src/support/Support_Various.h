// Comma-separated text files loaded into grids of strings.
//
// A file is UTF-8 (an optional byte-order mark), lines end with CR, LF or
// CR LF, fields are split by commas and may be double-quoted; inside quotes
// commas and line ends are data and "" is one quote. Empty lines are no rows.
#pragma once

#include <cstdint>

class CDS_Grid;

// The new ds_grid index: width = the first line's fields, height = the
// non-empty lines; -1 when the file is found nowhere or holds no line.
int32_t Csv_Load(const char* name);
// `count` pointers to the starts of the lines of the text (null entries
// when fewer are found), each line end overwritten by zeros; null for an
// empty text or a count below 1. The array comes from the memory manager.
char** Csv_SplitLines(char* text, int32_t count, int32_t size);
// A string copy of the text in cell (x, y); nothing for a null grid or text
// or a cell outside the grid.
void CsvGrid_SetCellString(CDS_Grid* grid, int32_t x, int32_t y, const char* text);
