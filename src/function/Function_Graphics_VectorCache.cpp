/*
 * Script calls that set and read the tuning values and counters of one shared cache,
 * g_VectorCache. The two prune settings are stored straight into its fields, while the limit goes
 * through VectorCache_SetLimit. The getters only copy a value out into the result.
 */
#include "function/Function_Graphics_VectorCache.h"

#include <algorithm>

#include "code/Code_Args.h"
#include "sprite/VectorCache.h"

void F_VectorSpriteCacheLimit(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { VectorCache_SetLimit(Arg_GetInt32(args, 0)); }

void F_VectorSpriteCachePruneFraction(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // A fraction outside 0 to 1 is pulled to the nearer end: 1.5 is stored as 1.0 and -0.25 as
    // 0.0.
    g_VectorCache.pruneFraction = std::clamp(Arg_GetFloat(args, 0), 0.0f, 1.0f);
}

void F_VectorSpriteCachePruneAge(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { g_VectorCache.pruneAge = Arg_GetInt32(args, 0); }

void F_VectorSpriteCacheGetLimit(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    Result_SetInt32(result, int32_t(g_VectorCache.limit));
}

void F_VectorSpriteCacheGetPruneFraction(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    Result_SetReal(result, g_VectorCache.pruneFraction);
}

void F_VectorSpriteCacheGetPruneAge(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    Result_SetInt32(result, g_VectorCache.pruneAge);
}

void F_VectorSpriteCacheGetUsed(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetInt32(result, int32_t(g_VectorCache.used)); }

void F_VectorSpriteCacheGetMaxUsed(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    Result_SetInt32(result, int32_t(g_VectorCache.maxUsed));
}

void F_VectorSpriteCacheGetOldestEntryAge(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    // The result is filled by hand, so whatever it held must be released before its payload and
    // kind are overwritten.
    Value_Free(&result);
    result.flags = 0;
    result.i64 = VectorCache_GetOldestEntryAge();
    result.kind = VALUE_INT64;
}
