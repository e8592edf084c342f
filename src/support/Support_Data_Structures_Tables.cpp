// The six tables that name the script containers by index, their lock, and
// the allocation of indices and new grids.
#include "support/Support_Data_Structures.h"

#include "code/Code_Error.h"
#include "platform/MemoryManager.h"

// Hands out indices into the container tables and packs an index with its type into a script
// reference. AllocIndex finds an empty slot but does not fill it, so the caller must Put the
// container there before allocating again, as DsGrid_Create does. One mutex, made on first use,
// backs DsMutex_Enter and DsMutex_Leave.
DsTable<CDS_Map> g_DsMaps;
DsTable<CDS_List> g_DsLists;
DsTable<CDS_Stack> g_DsStacks;
DsTable<CDS_Queue> g_DsQueues;
DsTable<CDS_Grid> g_DsGrids;
DsTable<CDS_Priority> g_DsPriorities;

namespace {
constexpr int32_t kTableGrowth = 16;
}

int32_t DsTableBase::AllocIndex()
{
    // No slot below firstFree is looked at again, so emptying one must also lower firstFree for it
    // to be reused.
    for (; firstFree < count; ++firstFree)
        if (entries[firstFree] == nullptr) return firstFree;
    if (count >= capacity) {
        entries = static_cast<void**>(MEM_REALLOC(entries, sizeof(void*) * size_t(count + kTableGrowth)));
        // Null is what the scan takes as free; growing at count 16 clears slots 16 to 31.
        for (int32_t i = capacity; i < count + kTableGrowth; ++i) entries[i] = nullptr;
        capacity = count + kTableGrowth;
    }
    return count++;
}

Mutex* DsMutex_Get()
{
    // A function-local static: its first use is race free from any thread.
    static Mutex* mutex = Mutex_Create(&mutex, "DsMutex");
    return mutex;
}

void DsMutex_Enter() { Mutex_Lock(DsMutex_Get()); }

void DsMutex_Leave() { Mutex_Unlock(DsMutex_Get()); }

int32_t DsList_AllocIndex() { return g_DsLists.AllocIndex(); }

int32_t DsMap_AllocIndex()
{
    DsLock lock;
    return g_DsMaps.AllocIndex();
}

void Ds_MakeRef(RValue* out, int32_t refType, int32_t index)
{
    Value_Free(out);
    // Through uint32_t, index -1 fills only the low half; sign extension would overwrite the type.
    out->payload = uint64_t(uint32_t(refType)) << 32 | uint32_t(index);
    out->flags = 0;
    out->kind = VALUE_REF;
}

bool DsGrid_SizeRefused(const char* builtin, int32_t width, int32_t height)
{
    if (width < 0 || height < 0) {
        RaiseScriptError("%s :: invalid ds_grid size (%d, %d)", builtin, width, height);
        return true;
    }
    // Widened before multiplying, as 65536 by 65536 overflows 32 bits.
    if (int64_t(width) * height > DS_GRID_MAX_CELLS) {
        RaiseScriptError("%s :: ds_grid too large (%d, %d)", builtin, width, height);
        return true;
    }
    return false;
}

void DsGrid_Create(RValue& result, int32_t width, int32_t height)
{
    // Set first, so a refused size still yields a reference, with index -1.
    Ds_MakeRef(&result, REFTYPE_DS_GRID, -1);
    if (DsGrid_SizeRefused("ds_grid_create", width, height)) return;
    const int32_t index = g_DsGrids.AllocIndex();
    g_DsGrids.Put(index, new CDS_Grid(width, height));
    Ds_MakeRef(&result, REFTYPE_DS_GRID, index);
}
