// The array built-ins: creation, reads and writes (with the "@@" internal
// forms compiled code uses for indexing), growing and shrinking in place,
// copying, comparing, joining and sorting (Function_Math_Array.cpp); the
// higher-order walks, searches, rearrangements and set functions
// (Function_Math_ArrayWalk.cpp).
//
// In-place built-ins change the very array argument 0 refers to, so every
// value sharing it sees the change; new arrays take g_ArrayOwner as their
// copy-on-write owner.
#pragma once

#include <cstdint>

#include "code/Code_Array.h"
#include "code/Code_ScopedValue.h"
#include "code/Code_Value.h"

#define ARRAY_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
ARRAY_BUILTIN(F_ArrayCreate);
ARRAY_BUILTIN(F_ArrayCreateExt);
ARRAY_BUILTIN(F_ArrayLength);
ARRAY_BUILTIN(F_ArrayLength2D);
ARRAY_BUILTIN(F_ArrayHeight2D);
ARRAY_BUILTIN(F_ArrayGet);
ARRAY_BUILTIN(F_ArrayGetInternal);
ARRAY_BUILTIN(F_ArrayGet2D);
ARRAY_BUILTIN(F_ArraySet);
ARRAY_BUILTIN(F_ArraySetPre);
ARRAY_BUILTIN(F_ArraySetPost);
ARRAY_BUILTIN(F_ArraySet2D);
ARRAY_BUILTIN(F_ArraySet2DPre);
ARRAY_BUILTIN(F_ArraySet2DPost);
ARRAY_BUILTIN(F_ArraySetOwner);
ARRAY_BUILTIN(F_ArrayPush);
ARRAY_BUILTIN(F_ArrayPop);
ARRAY_BUILTIN(F_ArrayShift);
ARRAY_BUILTIN(F_ArrayInsert);
ARRAY_BUILTIN(F_ArrayDelete);
ARRAY_BUILTIN(F_ArrayResize);
ARRAY_BUILTIN(F_ArrayFirst);
ARRAY_BUILTIN(F_ArrayLast);
ARRAY_BUILTIN(F_ArrayCopy);
ARRAY_BUILTIN(F_ArrayEquals);
ARRAY_BUILTIN(F_ArrayConcat);
ARRAY_BUILTIN(F_ArraySort);
ARRAY_BUILTIN(F_ArrayAll);
ARRAY_BUILTIN(F_ArrayAny);
ARRAY_BUILTIN(F_ArrayFindIndex);
ARRAY_BUILTIN(F_ArrayForEach);
ARRAY_BUILTIN(F_ArrayContains);
ARRAY_BUILTIN(F_ArrayGetIndex);
ARRAY_BUILTIN(F_ArrayContainsExt);
ARRAY_BUILTIN(F_ArrayFilter);
ARRAY_BUILTIN(F_ArrayFilterExt);
ARRAY_BUILTIN(F_ArrayMap);
ARRAY_BUILTIN(F_ArrayMapExt);
ARRAY_BUILTIN(F_ArrayCopyWhile);
ARRAY_BUILTIN(F_ArrayReduce);
ARRAY_BUILTIN(F_ArrayReverse);
ARRAY_BUILTIN(F_ArrayReverseExt);
ARRAY_BUILTIN(F_ArrayShuffle);
ARRAY_BUILTIN(F_ArrayShuffleExt);
ARRAY_BUILTIN(F_ArrayUnique);
ARRAY_BUILTIN(F_ArrayUniqueExt);
ARRAY_BUILTIN(F_ArrayUnion);
ARRAY_BUILTIN(F_ArrayIntersection);
#undef ARRAY_BUILTIN

// Sets the length (below 0 counts as 0): dropped elements are released and
// left undefined; growth past the capacity reallocates to exactly n with the
// new storage reading as the real 0. The capacity never shrinks.
bool Array_Resize(RefArray* array, int32_t n);
// The range convention shared by the walking array and string built-ins:
// a 0-based offset (negative counts from the end) and a length that walks
// backward when negative, over n items.
struct ItemRange {
    int32_t start = 0;
    int32_t count = 0;
    int32_t step = 1;

    int32_t At(int32_t k) const { return start + k * step; }
    // The lowest position the range covers.
    int32_t Lowest() const { return step > 0 ? start : start - count + 1; }
};
inline bool Range_OffsetInBounds(double offset, int32_t n) { return offset >= -n && offset <= n - 1; }
// The items of an offset already tested against the bounds, for n > 0: the
// offset clamped into 0 .. n - 1, then at most the items left that way.
ItemRange Range_Choose(double offset, double length, int32_t n);

// An in-place unstable sort that stays inside the items whatever the
// comparison answers (a script comparator may be inconsistent).
// `before(a, b)` is true when a must come before b.
template <typename Before> void Array_SortItems(RValue* items, int32_t count, Before before);

#include "function/Function_Math_ArraySort.inl"
