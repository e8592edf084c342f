// The grid, stack, queue and priority-queue built-ins. None takes DsMutex:
// these structures are used from the main thread only.
#include <cstring>
#include <iterator>

#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "function/Function_Data_Structures.h"

namespace {

// ---- grids -------------------------------------------------------------------------------

int32_t GridIndex(const RValue* args) { return Ds_ArgIndex(args, 0, REFTYPE_DS_GRID); }

DS_BUILTIN(F_DsGridCreate) { DsGrid_Create(result, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }

DS_BUILTIN(F_DsGridResize)
{
    CDS_Grid* grid = Ds_ResolveGrid(args, 0);
    if (grid == nullptr) return;
    const int32_t width = Arg_GetInt32(args, 1), height = Arg_GetInt32(args, 2);
    if (!DsGrid_SizeRefused("ds_grid_resize", width, height)) grid->Resize(width, height);
}

DS_BUILTIN(F_DsGridWidth)
{
    if (CDS_Grid* grid = Ds_ResolveGrid(args, 0)) Value_AssignReal(&result, grid->Width());
}

DS_BUILTIN(F_DsGridHeight)
{
    if (CDS_Grid* grid = Ds_ResolveGrid(args, 0)) Value_AssignReal(&result, grid->Height());
}

DS_BUILTIN(F_DsGridClear)
{
    if (CDS_Grid* grid = Ds_ResolveGrid(args, 0)) grid->Fill(&args[1]);
}

// The cell of a get or set, with the bounds warning of the access built-ins
// when `warn`; null outside the grid.
RValue* AccessCell(CDS_Grid* grid, const RValue* args, bool warn, const char* what)
{
    const int32_t x = Arg_GetInt32(args, 1), y = Arg_GetInt32(args, 2);
    RValue* cell = grid->Cell(x, y);
    if (cell == nullptr && warn)
        RaiseScriptWarning("Grid %d, index out of bounds %s [%d,%d] - size is [%d,%d]\n", GridIndex(args), what, x, y, grid->Width(), grid->Height());
    return cell;
}

void GridGet(RValue& result, const RValue* args, bool warn)
{
    CDS_Grid* grid = Ds_ResolveGrid(args, 0);
    if (grid == nullptr) return;
    Ds_ReturnCopy(result, AccessCell(grid, args, warn, "reading"));
}

// The store of ds_grid_set and its pre and post forms; false outside the grid.
bool GridSet(RValue* previous, const RValue* args, bool warn)
{
    CDS_Grid* grid = Ds_ResolveGrid(args, 0);
    if (grid == nullptr) return false;
    RValue* cell = AccessCell(grid, args, warn, "writing");
    if (cell == nullptr) return false;
    if (previous != nullptr) Value_Assign(previous, cell);
    grid->StoreCell(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &args[3]);
    return true;
}

DS_BUILTIN(F_DsGridGet) { GridGet(result, args, true); }
DS_BUILTIN(F_DsGridGetFast) { GridGet(result, args, false); }
DS_BUILTIN(F_DsGridSet) { GridSet(nullptr, args, true); }
DS_BUILTIN(F_DsGridSetFast) { GridSet(nullptr, args, false); }

DS_BUILTIN(F_DsGridSetPre)
{
    if (GridSet(nullptr, args, true)) Value_Assign(&result, &args[3]);
}

DS_BUILTIN(F_DsGridSetPost) { GridSet(&result, args, true); }

void GridApplyAt(const RValue* args, int32_t action)
{
    if (CDS_Grid* grid = Ds_ResolveGrid(args, 0)) grid->ApplyAt(GridIndex(args), action, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &args[3]);
}

DS_BUILTIN(F_DsGridAdd) { GridApplyAt(args, DS_CELL_ADD); }
DS_BUILTIN(F_DsGridMultiply) { GridApplyAt(args, DS_CELL_MULTIPLY); }

void GridApplyRegion(const RValue* args, int32_t action)
{
    if (CDS_Grid* grid = Ds_ResolveGrid(args, 0))
        grid->ApplyRegion(action, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), &args[5]);
}

DS_BUILTIN(F_DsGridSetRegion) { GridApplyRegion(args, DS_CELL_SET); }
DS_BUILTIN(F_DsGridAddRegion) { GridApplyRegion(args, DS_CELL_ADD); }
DS_BUILTIN(F_DsGridMultiplyRegion) { GridApplyRegion(args, DS_CELL_MULTIPLY); }

void GridApplyDisk(const RValue* args, int32_t action)
{
    if (CDS_Grid* grid = Ds_ResolveGrid(args, 0)) grid->ApplyDisk(action, Arg_GetReal(args, 1), Arg_GetReal(args, 2), Arg_GetReal(args, 3), &args[4]);
}

DS_BUILTIN(F_DsGridSetDisk) { GridApplyDisk(args, DS_CELL_SET); }
DS_BUILTIN(F_DsGridAddDisk) { GridApplyDisk(args, DS_CELL_ADD); }
DS_BUILTIN(F_DsGridMultiplyDisk) { GridApplyDisk(args, DS_CELL_MULTIPLY); }

void GridApplyGridRegion(const RValue* args, int32_t action)
{
    CDS_Grid* grid = Ds_ResolveGrid(args, 0);
    CDS_Grid* source = Ds_ResolveGrid(args, 1);
    if (grid == nullptr || source == nullptr) return;
    grid->ApplyGridRegion(action, source, Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), Arg_GetInt32(args, 5),
                          Arg_GetInt32(args, 6), Arg_GetInt32(args, 7));
}

DS_BUILTIN(F_DsGridSetGridRegion) { GridApplyGridRegion(args, DS_CELL_SET); }
DS_BUILTIN(F_DsGridAddGridRegion) { GridApplyGridRegion(args, DS_CELL_ADD); }
DS_BUILTIN(F_DsGridMultiplyGridRegion) { GridApplyGridRegion(args, DS_CELL_MULTIPLY); }

using RegionStatistic = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t) const;
using DiskStatistic = void (CDS_Grid::*)(RValue*, double, double, double) const;
using RegionSearch = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t, const RValue*) const;
using DiskSearch = void (CDS_Grid::*)(RValue*, double, double, double, const RValue*) const;

void GridRegion(RValue& result, const RValue* args, RegionStatistic statistic)
{
    if (CDS_Grid* grid = Ds_ResolveGrid(args, 0))
        (grid->*statistic)(&result, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4));
}

void GridDisk(RValue& result, const RValue* args, DiskStatistic statistic)
{
    if (CDS_Grid* grid = Ds_ResolveGrid(args, 0)) (grid->*statistic)(&result, Arg_GetReal(args, 1), Arg_GetReal(args, 2), Arg_GetReal(args, 3));
}

void GridRegionSearch(RValue& result, const RValue* args, RegionSearch search)
{
    if (CDS_Grid* grid = Ds_ResolveGrid(args, 0))
        (grid->*search)(&result, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), &args[5]);
}

void GridDiskSearch(RValue& result, const RValue* args, DiskSearch search)
{
    if (CDS_Grid* grid = Ds_ResolveGrid(args, 0))
        (grid->*search)(&result, Arg_GetReal(args, 1), Arg_GetReal(args, 2), Arg_GetReal(args, 3), &args[4]);
}

DS_BUILTIN(F_DsGridGetSum) { GridRegion(result, args, &CDS_Grid::GetSum); }
DS_BUILTIN(F_DsGridGetMax) { GridRegion(result, args, &CDS_Grid::GetMax); }
DS_BUILTIN(F_DsGridGetMin) { GridRegion(result, args, &CDS_Grid::GetMin); }
DS_BUILTIN(F_DsGridGetMean) { GridRegion(result, args, &CDS_Grid::GetMean); }
DS_BUILTIN(F_DsGridGetDiskSum) { GridDisk(result, args, &CDS_Grid::GetDiskSum); }
DS_BUILTIN(F_DsGridGetDiskMax) { GridDisk(result, args, &CDS_Grid::GetDiskMax); }
DS_BUILTIN(F_DsGridGetDiskMin) { GridDisk(result, args, &CDS_Grid::GetDiskMin); }
DS_BUILTIN(F_DsGridGetDiskMean) { GridDisk(result, args, &CDS_Grid::GetDiskMean); }
DS_BUILTIN(F_DsGridValueExists) { GridRegionSearch(result, args, &CDS_Grid::ValueExists); }
DS_BUILTIN(F_DsGridValueX) { GridRegionSearch(result, args, &CDS_Grid::ValueX); }
DS_BUILTIN(F_DsGridValueY) { GridRegionSearch(result, args, &CDS_Grid::ValueY); }
DS_BUILTIN(F_DsGridValueDiskExists) { GridDiskSearch(result, args, &CDS_Grid::ValueDiskExists); }
DS_BUILTIN(F_DsGridValueDiskX) { GridDiskSearch(result, args, &CDS_Grid::ValueDiskX); }
DS_BUILTIN(F_DsGridValueDiskY) { GridDiskSearch(result, args, &CDS_Grid::ValueDiskY); }

DS_BUILTIN(F_DsGridShuffle)
{
    if (CDS_Grid* grid = Ds_ResolveGrid(args, 0)) grid->Shuffle();
}

DS_BUILTIN(F_DsGridSort)
{
    if (CDS_Grid* grid = Ds_ResolveGrid(args, 0)) grid->SortColumn(Arg_GetInt32(args, 1), Arg_GetBool(args, 2) ? 1 : -1);
}

// ---- the shared shape of every family ---------------------------------------------------------

// The value of a slot the container gave up, moved into the result; the
// slot is left real 0.
void TakeSlot(RValue& result, RValue* slot)
{
    if (slot == nullptr) {
        Ds_ReturnCopy(result, nullptr);
        return;
    }
    Value_Free(&result);
    result = *slot;
    std::memset(static_cast<void*>(slot), 0, sizeof(RValue));
}

template <typename T> struct Family {
    using Resolve = T* (*)(const RValue*, int32_t);
    Resolve resolve;
    DsTable<T>* table;
    int32_t refType;
    const char* readName;
};

template <typename T> void Create(RValue& result, Family<T> family)
{
    const int32_t index = family.table->AllocIndex();
    family.table->Put(index, new T());
    Ds_MakeRef(&result, family.refType, index);
}

template <typename T> void Destroy(const RValue* args, Family<T> family)
{
    const int32_t index = Arg_GetRef(args, 0, family.refType, family.table->count, family.table->entries, false, false);
    T* container = family.table->At(index);
    if (container == nullptr) return;
    family.table->Empty(index);
    delete container;
}

template <typename T> void Copy(const RValue* args, Family<T> family)
{
    T* target = family.resolve(args, 0);
    T* source = family.resolve(args, 1);
    if (target != nullptr && source != nullptr) target->Assign(source);
}

template <typename T> void Read(const RValue* args, Family<T> family, bool legacy)
{
    T* container = family.resolve(args, 0);
    if (container == nullptr) return;
    const char* fault = nullptr;
    if (!container->ReadText(Arg_GetString(args, 1), legacy, &fault)) Ds_WarnCorruptText(family.readName, fault);
}

// The built-ins every family has, as handlers of one family.
template <typename T, const Family<T>& F> struct Shape {
    static DS_BUILTIN(Create) { ::Create(result, F); }
    static DS_BUILTIN(Destroy) { ::Destroy(args, F); }
    static DS_BUILTIN(Clear)
    {
        if (T* c = F.resolve(args, 0)) c->Clear();
    }
    static DS_BUILTIN(Copy) { ::Copy(args, F); }
    static DS_BUILTIN(Size)
    {
        if (T* c = F.resolve(args, 0)) Value_AssignReal(&result, c->Size());
    }
    static DS_BUILTIN(Empty)
    {
        if (T* c = F.resolve(args, 0)) Value_AssignReal(&result, c->Empty() ? 1 : 0);
    }
    static DS_BUILTIN(Write)
    {
        if (T* c = F.resolve(args, 0)) Ds_ReturnText(result, c->WriteText());
    }
    static DS_BUILTIN(Read) { ::Read(args, F, Ds_LegacyArgument(argc, args)); }
};

} // namespace

void DsGrid_SelectAccessHandlers(bool withBoundsTests)
{
    Function_Replace("ds_grid_get", withBoundsTests ? F_DsGridGet : F_DsGridGetFast);
    Function_Replace("ds_grid_set", withBoundsTests ? F_DsGridSet : F_DsGridSetFast);
}

namespace {

const Family<CDS_Stack> kStack = {Ds_ResolveStack, &g_DsStacks, REFTYPE_DS_STACK, "ds_stack_read"};
const Family<CDS_Queue> kQueue = {Ds_ResolveQueue, &g_DsQueues, REFTYPE_DS_QUEUE, "ds_queue_read"};
const Family<CDS_Priority> kPriority = {Ds_ResolvePriority, &g_DsPriorities, REFTYPE_DS_PRIORITY, "ds_priority_read"};
const Family<CDS_Grid> kGrid = {Ds_ResolveGrid, &g_DsGrids, REFTYPE_DS_GRID, "ds_grid_read"};
using StackShape = Shape<CDS_Stack, kStack>;
using QueueShape = Shape<CDS_Queue, kQueue>;
using PriorityShape = Shape<CDS_Priority, kPriority>;
using GridShape = Shape<CDS_Grid, kGrid>;

// ---- stacks, queues and priority queues ------------------------------------------------------

DS_BUILTIN(F_DsStackPush)
{
    for (int32_t i = 1; i < argc; ++i) {
        CDS_Stack* stack = Ds_ResolveStack(args, 0);
        if (stack == nullptr) return;
        stack->Push(&args[i]);
    }
}

DS_BUILTIN(F_DsStackPop)
{
    if (CDS_Stack* stack = Ds_ResolveStack(args, 0)) TakeSlot(result, stack->Pop());
}

DS_BUILTIN(F_DsStackTop)
{
    if (CDS_Stack* stack = Ds_ResolveStack(args, 0)) Ds_ReturnCopy(result, stack->Top());
}

DS_BUILTIN(F_DsQueueEnqueue)
{
    for (int32_t i = 1; i < argc; ++i) {
        CDS_Queue* queue = Ds_ResolveQueue(args, 0);
        if (queue == nullptr) return;
        queue->Enqueue(&args[i]);
    }
}

DS_BUILTIN(F_DsQueueDequeue)
{
    if (CDS_Queue* queue = Ds_ResolveQueue(args, 0)) TakeSlot(result, queue->Dequeue());
}

DS_BUILTIN(F_DsQueueHead)
{
    if (CDS_Queue* queue = Ds_ResolveQueue(args, 0)) Ds_ReturnCopy(result, queue->Head());
}

DS_BUILTIN(F_DsQueueTail)
{
    if (CDS_Queue* queue = Ds_ResolveQueue(args, 0)) Ds_ReturnCopy(result, queue->Tail());
}

DS_BUILTIN(F_DsPriorityRead) { Read(args, kPriority, argc > 2 && Arg_GetBool(args, 2)); }

DS_BUILTIN(F_DsPriorityAdd)
{
    if (CDS_Priority* priority = Ds_ResolvePriority(args, 0)) priority->Add(&args[1], &args[2]);
}

DS_BUILTIN(F_DsPriorityChangePriority)
{
    if (CDS_Priority* priority = Ds_ResolvePriority(args, 0)) priority->ChangePriority(&args[1], &args[2]);
}

DS_BUILTIN(F_DsPriorityFindPriority)
{
    if (CDS_Priority* priority = Ds_ResolvePriority(args, 0)) Ds_ReturnCopy(result, priority->FindPriority(&args[1]));
}

DS_BUILTIN(F_DsPriorityDeleteValue)
{
    if (CDS_Priority* priority = Ds_ResolvePriority(args, 0)) priority->DeleteValue(&args[1]);
}

DS_BUILTIN(F_DsPriorityFindMin)
{
    if (CDS_Priority* priority = Ds_ResolvePriority(args, 0)) Ds_ReturnCopy(result, priority->FindMin());
}

DS_BUILTIN(F_DsPriorityFindMax)
{
    if (CDS_Priority* priority = Ds_ResolvePriority(args, 0)) Ds_ReturnCopy(result, priority->FindMax());
}

DS_BUILTIN(F_DsPriorityDeleteMin)
{
    if (CDS_Priority* priority = Ds_ResolvePriority(args, 0)) priority->DeleteMin(&result);
}

DS_BUILTIN(F_DsPriorityDeleteMax)
{
    if (CDS_Priority* priority = Ds_ResolvePriority(args, 0)) priority->DeleteMax(&result);
}

const DsBuiltinRow kStackBuiltins[] = {
    {"ds_stack_create", StackShape::Create, 0},
    {"ds_stack_destroy", StackShape::Destroy, 1},
    {"ds_stack_clear", StackShape::Clear, 1},
    {"ds_stack_copy", StackShape::Copy, 2},
    {"ds_stack_size", StackShape::Size, 1},
    {"ds_stack_empty", StackShape::Empty, 1},
    {"ds_stack_write", StackShape::Write, 1},
    {"ds_stack_read", StackShape::Read, 2},
    {"ds_stack_push", F_DsStackPush, -1},
    {"ds_stack_pop", F_DsStackPop, 1},
    {"ds_stack_top", F_DsStackTop, 1},
};

const DsBuiltinRow kQueueBuiltins[] = {
    {"ds_queue_create", QueueShape::Create, 0},
    {"ds_queue_destroy", QueueShape::Destroy, 1},
    {"ds_queue_clear", QueueShape::Clear, 1},
    {"ds_queue_copy", QueueShape::Copy, 2},
    {"ds_queue_size", QueueShape::Size, 1},
    {"ds_queue_empty", QueueShape::Empty, 1},
    {"ds_queue_write", QueueShape::Write, 1},
    {"ds_queue_read", QueueShape::Read, 2},
    {"ds_queue_enqueue", F_DsQueueEnqueue, -1},
    {"ds_queue_dequeue", F_DsQueueDequeue, 1},
    {"ds_queue_head", F_DsQueueHead, 1},
    {"ds_queue_tail", F_DsQueueTail, 1},
};

const DsBuiltinRow kPriorityBuiltins[] = {
    {"ds_priority_create", PriorityShape::Create, 0},
    {"ds_priority_destroy", PriorityShape::Destroy, 1},
    {"ds_priority_clear", PriorityShape::Clear, 1},
    {"ds_priority_copy", PriorityShape::Copy, 2},
    {"ds_priority_size", PriorityShape::Size, 1},
    {"ds_priority_empty", PriorityShape::Empty, 1},
    {"ds_priority_write", PriorityShape::Write, 1},
    {"ds_priority_read", F_DsPriorityRead, 2},
    {"ds_priority_add", F_DsPriorityAdd, 3},
    {"ds_priority_change_priority", F_DsPriorityChangePriority, 3},
    {"ds_priority_find_priority", F_DsPriorityFindPriority, 2},
    {"ds_priority_delete_value", F_DsPriorityDeleteValue, 2},
    {"ds_priority_find_min", F_DsPriorityFindMin, 1},
    {"ds_priority_find_max", F_DsPriorityFindMax, 1},
    {"ds_priority_delete_min", F_DsPriorityDeleteMin, 1},
    {"ds_priority_delete_max", F_DsPriorityDeleteMax, 1},
};

const DsBuiltinRow kGridBuiltins[] = {
    {"ds_grid_create", F_DsGridCreate, 2},
    {"ds_grid_destroy", GridShape::Destroy, 1},
    {"ds_grid_copy", GridShape::Copy, 2},
    {"ds_grid_resize", F_DsGridResize, 3},
    {"ds_grid_width", F_DsGridWidth, 1},
    {"ds_grid_height", F_DsGridHeight, 1},
    {"ds_grid_clear", F_DsGridClear, 2},
    {"ds_grid_get", F_DsGridGet, 3},
    {"ds_grid_set", F_DsGridSet, 4},
    {"ds_grid_set_pre", F_DsGridSetPre, 4},
    {"ds_grid_set_post", F_DsGridSetPost, 4},
    {"ds_grid_add", F_DsGridAdd, 4},
    {"ds_grid_multiply", F_DsGridMultiply, 4},
    {"ds_grid_set_region", F_DsGridSetRegion, 6},
    {"ds_grid_add_region", F_DsGridAddRegion, 6},
    {"ds_grid_multiply_region", F_DsGridMultiplyRegion, 6},
    {"ds_grid_set_disk", F_DsGridSetDisk, 5},
    {"ds_grid_add_disk", F_DsGridAddDisk, 5},
    {"ds_grid_multiply_disk", F_DsGridMultiplyDisk, 5},
    {"ds_grid_set_grid_region", F_DsGridSetGridRegion, 8},
    {"ds_grid_add_grid_region", F_DsGridAddGridRegion, 8},
    {"ds_grid_multiply_grid_region", F_DsGridMultiplyGridRegion, 8},
    {"ds_grid_get_sum", F_DsGridGetSum, 5},
    {"ds_grid_get_max", F_DsGridGetMax, 5},
    {"ds_grid_get_min", F_DsGridGetMin, 5},
    {"ds_grid_get_mean", F_DsGridGetMean, 5},
    {"ds_grid_get_disk_sum", F_DsGridGetDiskSum, 4},
    {"ds_grid_get_disk_max", F_DsGridGetDiskMax, 4},
    {"ds_grid_get_disk_min", F_DsGridGetDiskMin, 4},
    {"ds_grid_get_disk_mean", F_DsGridGetDiskMean, 4},
    {"ds_grid_value_exists", F_DsGridValueExists, 6},
    {"ds_grid_value_x", F_DsGridValueX, 6},
    {"ds_grid_value_y", F_DsGridValueY, 6},
    {"ds_grid_value_disk_exists", F_DsGridValueDiskExists, 5},
    {"ds_grid_value_disk_x", F_DsGridValueDiskX, 5},
    {"ds_grid_value_disk_y", F_DsGridValueDiskY, 5},
    {"ds_grid_shuffle", F_DsGridShuffle, 1},
    {"ds_grid_sort", F_DsGridSort, 3},
    {"ds_grid_write", GridShape::Write, 1},
    {"ds_grid_read", GridShape::Read, 2},
};

} // namespace

DsBuiltinFamily DsStack_Builtins() { return {kStackBuiltins, int32_t(std::size(kStackBuiltins))}; }
DsBuiltinFamily DsQueue_Builtins() { return {kQueueBuiltins, int32_t(std::size(kQueueBuiltins))}; }
DsBuiltinFamily DsPriority_Builtins() { return {kPriorityBuiltins, int32_t(std::size(kPriorityBuiltins))}; }
DsBuiltinFamily DsGrid_Builtins() { return {kGridBuiltins, int32_t(std::size(kGridBuiltins))}; }
