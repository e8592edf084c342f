/*
 * Loads comma-separated text into a grid in three passes over one buffer: count the lines, cut
 * them apart in place, then store each line's fields. WalkLines does both the counting and the
 * cutting, so the grid height and the array of line pointers agree on what a line is. The line
 * pointers point into the file's buffer, which therefore has to outlive the storing pass.
 */
#include "support/Support_Various.h"

#include <cstring>
#include <string>

#include "code/Code_Value.h"
#include "io/LoadSave.h"
#include "platform/MemoryManager.h"
#include "support/Support_Data_Structures.h"

namespace {

// One pass over the lines, shared by the count and the split: `onLine` gets
// the offset of each counted line's first content byte; line ends outside
// quotes are zeroed when `text` is writable.
template <typename OnLine> int32_t WalkLines(char* text, int32_t size, bool zeroEnds, OnLine onLine)
{
    bool inQuotes = false;
    bool atLineStart = true;
    bool afterCR = false;
    int32_t lines = 0;
    int32_t start = 0;
    for (int32_t i = 0; i < size && text[i] != '\0'; ++i) {
        const char c = text[i];
        const bool wasAfterCR = afterCR;
        afterCR = false;
        if (inQuotes) {
            if (c == '"') {
                // Skipping the second quote of a pair keeps the walk inside the quoted field.
                if (i + 1 < size && text[i + 1] == '"') {
                    ++i;
                } else {
                    inQuotes = false;
                }
            }
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (c == '\r') afterCR = true;
            // Done before the tests below, so both bytes of a CR LF and the ends of empty lines
            // become zeros too.
            if (zeroEnds) text[i] = '\0';
            if (c == '\n' && wasAfterCR) continue;
            // At a line start there is no content to report: "a\n\nb" yields two lines, at offsets
            // 0 and 3.
            if (!atLineStart) {
                // A line is reported at its end, already cut, so a callback that stops the walk
                // leaves its own line terminated.
                if (!onLine(start)) return lines + 1;
                ++lines;
                atLineStart = true;
            }
            continue;
        }
        if (atLineStart) start = i;
        atLineStart = false;
        if (c == '"') inQuotes = true;
    }
    // The last line may lack a line end. An unclosed quote also ends here, with the rest of the
    // text as one line.
    if (!atLineStart) {
        onLine(start);
        ++lines;
    }
    return lines;
}

int32_t CountFields(const char* line)
{
    int32_t fields = 1;
    bool inQuotes = false;
    for (const char* c = line; *c != '\0'; ++c) {
        // A doubled quote toggles twice and changes nothing, so a,"b,c",d counts as 3 fields.
        if (*c == '"') inQuotes = !inQuotes;
        if (*c == ',' && !inQuotes) ++fields;
    }
    return fields;
}

// A line ends at its first zero byte outside quotes; quoted line ends were
// left as they are, so a quoted field may span lines.
void StoreLine(CDS_Grid* grid, const char* line, int32_t y)
{
    std::string field;
    int32_t x = 0;
    bool inQuotes = false;
    for (const char* c = line; *c != '\0'; ++c) {
        if (inQuotes) {
            if (*c == '"' && c[1] == '"') {
                field += '"';
                ++c;
            } else if (*c == '"') {
                inQuotes = false;
            } else {
                field += *c;
            }
        } else if (*c == '"') {
            inQuotes = true;
        } else if (*c == ',') {
            CsvGrid_SetCellString(grid, x++, y, field.c_str());
            field.clear();
        } else {
            field += *c;
        }
    }
    // No comma follows the last field, so it is stored here. Fields beyond the grid's width are
    // dropped by the range test in CsvGrid_SetCellString.
    CsvGrid_SetCellString(grid, x, y, field.c_str());
}

uint8_t* ReadCsvFile(const char* name, int32_t* size)
{
    // The save area comes first, so a saved file hides a bundled one of the same name.
    if (LoadSave_SaveFileExists(name)) return LoadSave_ReadSaveFile(name, size);
    if (LoadSave_BundleFileExists(name)) return LoadSave_ReadBundleFile(name, size);
    return nullptr;
}

} // namespace

char** Csv_SplitLines(char* text, int32_t count, int32_t size)
{
    if (text == nullptr || text[0] == '\0' || count <= 0) return nullptr;
    auto** lines = static_cast<char**>(MemoryManager_AllocArray(size_t(count), sizeof(char*)));
    int32_t found = 0;
    WalkLines(text, size, true, [&](int32_t start) {
        lines[found++] = text + start;
        // Stopping at count keeps found inside the array.
        return found < count;
    });
    return lines;
}

void CsvGrid_SetCellString(CDS_Grid* grid, int32_t x, int32_t y, const char* text)
{
    if (grid == nullptr || text == nullptr || x < 0 || y < 0 || x >= grid->Width() || y >= grid->Height()) return;
    RValue value;
    Value_InitStringCopy(&value, text);
    grid->StoreCell(x, y, &value);
    Value_Free(&value);
}

int32_t Csv_Load(const char* name)
{
    int32_t size = 0;
    uint8_t* data = ReadCsvFile(name, &size);
    if (data == nullptr) return -1;
    char* text = reinterpret_cast<char*>(data);
    // Left in place, the mark would become part of the first cell. Only text moves past it; data
    // keeps the address that must be freed.
    const int32_t skip = size > 2 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    text += skip;
    size -= skip;
    const int32_t height = WalkLines(text, size, false, [](int32_t) { return true; });
    // Null when no line was counted, as for a file of line ends alone, and the index then stays
    // -1.
    char** lines = Csv_SplitLines(text, height, size);
    int32_t index = -1;
    if (lines != nullptr) {
        RValue grid;
        Value_InitUnset(&grid);
        // The first line alone fixes the width; longer lines lose their extra fields.
        DsGrid_Create(grid, CountFields(lines[0]), height);
        index = int32_t(uint32_t(grid.payload));
        CDS_Grid* target = g_DsGrids.At(index);
        for (int32_t y = 0; y < height; ++y) {
            if (lines[y] != nullptr) StoreLine(target, lines[y], y);
        }
        MemoryManager_Free(lines);
    }
    MemoryManager_Free(data);
    return index;
}
