/*
 * Answers the script calls that steer the garbage collector and report on it. The small handlers
 * pass a request on or read and write the two shared settings, g_GCCollectionsEnabled and
 * g_GCTargetFrameTime, which the collector's own header declares. The statistics handler copies
 * the collector's figures once, then builds a plain struct from them, with the per-generation
 * counts as a nested array.
 */
#include "function/Function_GC.h"

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Prototypes.h"
#include "code/GC.h"
#include "code/ObjectKinds.h"
#include "platform/MemoryManager.h"

namespace {

// A new array value of the given numbers.
RValue Array_FromCounts(const int64_t* counts, int32_t n)
{
    RefArray* record = Array_CreateEmpty();
    // The block is sized for exactly n values, so length and capacity both equal n, and the loop
    // below must fill every slot before the array is handed out.
    record->items = static_cast<RValue*>(MEM_ALLOC(sizeof(RValue) * size_t(n)));
    record->length = n;
    record->capacity = n;
    for (int32_t i = 0; i < n; ++i) {
        record->items[i].flags = 0;
        Value_InitReal(&record->items[i], double(counts[i]));
    }
    RValue v;
    v.arr = record;
    v.flags = 0;
    v.kind = VALUE_ARRAY;
    return v;
}

} // namespace

void F_GCCollect(RValue&, CInstance*, CInstance*, int32_t, RValue*) { GC_RequestCollection(); }

// Reads args[0] without looking at the argument count, so the caller must supply one argument.
void F_GCEnable(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { g_GCCollectionsEnabled = Arg_GetBool(args, 0); }

void F_GCIsEnabled(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Value_AssignReal(&result, g_GCCollectionsEnabled ? 1 : 0); }

void F_GCTargetFrameTime(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { g_GCTargetFrameTime = Arg_GetInt64(args, 0); }

void F_GCGetTargetFrameTime(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    // The old value is released first because the fields are then written directly. The number
    // stays a 64-bit integer and is not rounded to a double.
    Value_Free(&result);
    result.flags = 0;
    result.i64 = g_GCTargetFrameTime;
    result.kind = VALUE_INT64;
}

void F_GCGetStats(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    const GCStats stats = GC_GetStats();
    Value_Free(&result);
    Value_NewStruct(&result);
    Struct_MakePlain(&result);
    ZBObjectBase* out = result.obj;
    const struct {
        const char* key;
        int64_t value;
    } numbers[] = {
        {"objects_touched", stats.objectsTouched},
        {"objects_collected", stats.objectsCollected},
        {"traversal_time", stats.traversalTime},
        {"collection_time", stats.collectionTime},
        {"gc_frame", stats.gcFrame},
        {"generation_collected", stats.generationCollected},
        {"num_generations", stats.numGenerations},
    };
    for (const auto& row : numbers) out->SetMemberReal(row.key, double(row.value), VALUE_FLAGS_ALL);
    RValue counts = Array_FromCounts(stats.objectsInGeneration, GC_GENERATION_COUNT);
    out->SetMemberValue("num_objects_in_generation", &counts, VALUE_FLAGS_ALL);
    // The local array value is released only after the struct member has been set from it.
    Value_Free(&counts);
}
