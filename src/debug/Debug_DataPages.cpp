// The debugger's pages of the script data structures, 50 elements at a
// time, and its element setters. Indices and positions come from the peer:
// every one is checked against the structure before it is used.
#include "buffer/IBuffer.h"
#include "debug/Debug_Data.h"
#include "platform/Console.h"
#include "support/Support_Data_Structures.h"

namespace {

// Serves the debugger's requests to read a stretch of a data structure or to change one element of
// it. A page writer looks its structure up by index, sends DEBUG_ABSENT alone when there is none,
// and otherwise sends the sizes before the elements. Debug_WriteRange decides how much goes out,
// except for grids, which are sent by whole columns. A setter finds the slot of one element and
// leaves the change to ReplaceIn, so a missing structure and a missing slot both end as false. The
// two map functions hold a DsLock for as long as they use the map.
constexpr int32_t kPageElements = 50;
// A grid goes whole only up to this many cells.
constexpr int64_t kWholeGridCells = 400;

// The page carries a priority as a plain double, whatever kind of number the script gave. Reals
// and bools share the real field, integers are converted, and a value of another kind counts as
// 0.0.
double PriorityNumber(const RValue* priority)
{
    switch (Value_Kind(priority)) {
    case VALUE_REAL:
    case VALUE_BOOL: return priority->real;
    case VALUE_INT32: return double(priority->i32);
    case VALUE_INT64: return double(priority->i64);
    default: return 0.0;
    }
}

// Element `position` counted from the top of a stack.
RValue* StackFromTop(const CDS_Stack* stack, int32_t position)
{
    // The check must come before the subtraction below, which would turn a negative position into
    // an index past the end.
    if (position < 0 || position >= stack->Size()) return nullptr;
    // With 5 items, position 0 reads item 4, the top, and position 4 reads item 0.
    return stack->ItemAt(stack->Size() - position - 1);
}

// The map entry at a position of its iteration order; null past the end.
CDS_MapEntry* MapEntryAt(const CDS_Map* map, int32_t position)
{
    CDS_MapEntry* found = nullptr;
    int32_t at = 0;
    // The walk does not stop at the match but visits the whole map, so one lookup costs as much as
    // the map is large. The caller holds the DsLock, since the entry found points into the map.
    map->ForEach([&](CDS_MapEntry* entry) {
        if (at++ == position) found = entry;
    });
    return found;
}

// Last step of every setter: callers pass on whatever their lookup gave, null included, and
// nothing is changed unless both the container and the slot exist.
bool ReplaceIn(CDS_Container* container, RValue* slot, const RValue* value)
{
    if (container == nullptr || slot == nullptr) return false;
    container->ReplaceSlot(slot, value);
    return true;
}

// A missing structure: absent; else the page rule over its size, then each
// element of the page.
template <typename T, typename Element> void WritePage(IBuffer* out, const T* structure, int32_t start, Element element)
{
    if (structure == nullptr) {
        Buffer_WriteU32(out, DEBUG_ABSENT);
        return;
    }
    int32_t first = 0;
    const int32_t count = Debug_WriteRange(out, structure->Size(), start, &first);
    for (int32_t i = first; i < first + count; ++i) element(structure, i);
}

} // namespace

int32_t Debug_WriteRange(IBuffer* out, int32_t total, int32_t start, int32_t* first)
{
    int32_t count = 0;
    // A negative start asks for everything at once, granted only when it fits one page: a total of
    // 50 goes whole, while a total of 51 sends a count of 0, and the total tells the debugger to
    // ask page by page.
    if (start < 0) {
        start = 0;
        count = total <= kPageElements ? total : 0;
    } else if (start < total) {
        // With a total of 120, start 0 gives 50 elements and start 100 gives the last 20. A start
        // at or past the total keeps the count at 0. The subtraction cannot overflow, as start
        // lies between 0 and total here.
        count = total - start < kPageElements ? total - start : kPageElements;
    }
    Buffer_WriteU32(out, uint32_t(total));
    Buffer_WriteU32(out, uint32_t(count));
    *first = start;
    return count;
}

void Debug_WriteListPage(IBuffer* out, int32_t index, int32_t start)
{
    WritePage(out, g_DsLists.At(index), start, [&](const CDS_List* list, int32_t i) { Debug_WriteValue(out, list->ItemAt(i)); });
}

void Debug_WriteMapPage(IBuffer* out, int32_t index, int32_t start)
{
    // Taken before the lookup and held to the end, so that the size sent and the entries walked
    // belong to the same state of the map.
    DsLock lock;
    const CDS_Map* map = g_DsMaps.At(index);
    if (map == nullptr) {
        Buffer_WriteU32(out, DEBUG_ABSENT);
        return;
    }
    int32_t first = 0;
    const int32_t size = map->Size();
    const int32_t count = Debug_WriteRange(out, size, start, &first);
    int32_t at = 0, written = 0;
    // One walk serves the whole page; finding each entry through MapEntryAt would walk the map
    // again for every element.
    map->ForEach([&](const CDS_MapEntry* entry) {
        // The position advances for skipped entries too, because the increment stands in the first
        // test. With first 50 and count 20, entries 50 to 69 are written and the rest passed over.
        if (at++ < first || written >= count) return;
        Debug_WriteValue(out, &entry->key);
        Debug_WriteValue(out, &entry->value);
        ++written;
    });
    for (; written < count; ++written) g_DebugConsole.Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", size, first, count);
}

void Debug_WriteStackPage(IBuffer* out, int32_t index, int32_t start)
{
    // Element 0 of the page is the top of the stack, the same counting Debug_SetStackElement uses.
    WritePage(out, g_DsStacks.At(index), start, [&](const CDS_Stack* stack, int32_t i) { Debug_WriteValue(out, StackFromTop(stack, i)); });
}

void Debug_WriteQueuePage(IBuffer* out, int32_t index, int32_t start)
{
    WritePage(out, g_DsQueues.At(index), start, [&](const CDS_Queue* queue, int32_t i) { Debug_WriteValue(out, queue->ItemAt(i)); });
}

void Debug_WritePriorityPage(IBuffer* out, int32_t index, int32_t start)
{
    WritePage(out, g_DsPriorities.At(index), start, [&](const CDS_Priority* priority, int32_t i) {
        Debug_WriteValue(out, priority->ValueAt(i));
        Buffer_WriteF64(out, PriorityNumber(priority->PriorityAt(i)));
    });
}

void Debug_WriteGridPage(IBuffer* out, int32_t index, int32_t start)
{
    const CDS_Grid* grid = g_DsGrids.At(index);
    if (grid == nullptr) {
        Buffer_WriteU32(out, DEBUG_ABSENT);
        return;
    }
    const int32_t width = grid->Width(), height = grid->Height();
    int32_t from = 0, to = 0;
    if (start >= 0) {
        // The comma keeps both assignments under the test, so a column past the width leaves the
        // range empty and sends sizes without cells.
        if (start < width) from = start, to = start + 1;
    } else if (int64_t(width) * height <= kWholeGridCells) {
        to = width;
    }
    Buffer_WriteU32(out, uint32_t(width));
    Buffer_WriteU32(out, uint32_t(height));
    Buffer_WriteU32(out, uint32_t(to - from));
    // Cells go out column by column, each from row 0 down, so the reader needs the height sent
    // above to tell where a column ends.
    for (int32_t x = from; x < to; ++x)
        for (int32_t y = 0; y < height; ++y) Debug_WriteValue(out, grid->Cell(x, y));
}

bool Debug_SetListElement(int32_t index, int32_t position, const RValue* value)
{
    CDS_List* list = g_DsLists.At(index);
    return ReplaceIn(list, list != nullptr ? list->ItemAt(position) : nullptr, value);
}

bool Debug_SetMapElement(int32_t index, int32_t position, const RValue* value)
{
    DsLock lock;
    CDS_Map* map = g_DsMaps.At(index);
    // The range test spares the full walk for a position that cannot match. Only the entry's value
    // is handed on for replacement; its key stays as it is.
    CDS_MapEntry* entry = map != nullptr && position >= 0 && position < map->Size() ? MapEntryAt(map, position) : nullptr;
    return ReplaceIn(map, entry != nullptr ? &entry->value : nullptr, value);
}

bool Debug_SetStackElement(int32_t index, int32_t position, const RValue* value)
{
    CDS_Stack* stack = g_DsStacks.At(index);
    return ReplaceIn(stack, stack != nullptr ? StackFromTop(stack, position) : nullptr, value);
}

bool Debug_SetQueueElement(int32_t index, int32_t position, const RValue* value)
{
    CDS_Queue* queue = g_DsQueues.At(index);
    return ReplaceIn(queue, queue != nullptr ? queue->ItemAt(position) : nullptr, value);
}

bool Debug_SetPriorityElement(int32_t index, int32_t position, const RValue* value)
{
    CDS_Priority* priority = g_DsPriorities.At(index);
    return ReplaceIn(priority, priority != nullptr ? priority->ValueSlot(position) : nullptr, value);
}

bool Debug_SetGridElement(int32_t index, int32_t column, int32_t row, const RValue* value)
{
    CDS_Grid* grid = g_DsGrids.At(index);
    return ReplaceIn(grid, grid != nullptr ? grid->Cell(column, row) : nullptr, value);
}
