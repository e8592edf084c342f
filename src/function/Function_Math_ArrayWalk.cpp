// The walking array built-ins. One range convention serves them all: an
// offset and a length (reals) pick a start and a direction; a walk visits
// `count` positions from the start by `step`. Out-of-range offsets give the
// built-in's bounds warning and its default result.
#include <cmath>
#include <utility>
#include <vector>
#include <unordered_map>
#include <unordered_set>

#include "base/Common.h"
#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Conversions.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Code_Operators.h"
#include "code/GC.h"
#include "code/ObjectKinds.h"
#include "function/Function_Math_Array.h"
#include "platform/Console.h"

namespace {

// The default count of 0 doubles as "nothing to walk", so a Walk returned early needs no further
// marking.
struct Walk : ItemRange {
    // Separates an out-of-range offset from an empty range, since both leave count at 0;
    // F_ArrayReduce and F_ArrayShuffle answer the two cases differently.
    bool warned = false;
};

// The walk over n elements from the arguments at the two positions; a
// count of 0 means the default result. An offset outside -n .. n - 1
// (other than 0) warns with `bounds` unless it is null.
Walk ParseWalk(const RValue* args, int32_t argc, int32_t offsetAt, int32_t lengthAt, int32_t n, const char* bounds)
{
    Walk walk;
    const double offset = argc > offsetAt ? Arg_GetReal(args, offsetAt) : 0;
    const double length = argc > lengthAt ? Arg_GetReal(args, lengthAt) : n;
    // Offset 0 is exempt because an empty array has no offset in bounds, and walking it from the
    // default offset must stay silent. Any other offset on an empty array still warns.
    if (offset != 0 && !Range_OffsetInBounds(offset, n)) {
        walk.warned = true;
        if (bounds != nullptr) RaiseScriptWarning("%s", bounds);
        return walk;
    }
    // Range_Choose needs n > 0; with n = 0 it would clamp offset 0 to a start of -1.
    if (n == 0) return walk;
    // The cast assigns only the ItemRange part, leaving `warned` as it is.
    static_cast<ItemRange&>(walk) = Range_Choose(offset, length, n);
    return walk;
}

// Argument n as an array; a missing argument gets the reader's own message.
RefArray* ArrayArg(const RValue* args, int32_t argc, int32_t n, bool mutableArray)
{
    if (n < argc) return Arg_GetArray(args, n, mutableArray);
    RValue missing[4] = {};
    for (RValue& v : missing) v.kind = VALUE_UNDEFINED;
    return Arg_GetArray(missing, n, mutableArray);
}

const RValue* FunctionArg(const RValue* args, int32_t argc, CInstance* self, CInstance* other)
{
    if (argc > 1) return Arg_GetMethod(args, 1, self, other);
    RValue missing[2] = {};
    missing[1].kind = VALUE_UNDEFINED;
    return Arg_GetMethod(missing, 1, self, other);
}

// What the walking built-ins share: the array, its walk, and the calls of
// the function argument on elements.
class Walker {
public:
    // The result reference and the argument pointer are borrowed, so a Walker must not outlive the
    // built-in's call.
    Walker(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
        : m_result(result), m_self(self), m_other(other), m_argc(argc), m_args(args)
    {
    }

    // Reads the array (argument 0) and the function (argument 1, unless
    // `withFunction` is false), then the walk; false when the built-in
    // returns its default.
    bool Begin(bool mutableArray, bool withFunction, int32_t offsetAt, const char* bounds)
    {
        // The function is read before the range, so a bad function argument is handled even when
        // the array is empty. After a false return, m_array, m_function and m_walk.warned show
        // which step stopped it.
        m_array = ArrayArg(m_args, m_argc, 0, mutableArray);
        if (m_array == nullptr) return false;
        if (withFunction) {
            m_function = FunctionArg(m_args, m_argc, m_self, m_other);
            if (m_function == nullptr) return false;
        }
        // The length argument sits right after the offset. The count is fixed from the array's
        // length here, so elements the callee appends later are not visited.
        m_walk = ParseWalk(m_args, m_argc, offsetAt, offsetAt + 1, m_array->length, bounds);
        return m_walk.count > 0;
    }

    // The element at walk position k, or null once the callee shrank the array.
    RValue* Element(int32_t k) const
    {
        // The length is read afresh because the function argument may resize the array. Only the
        // upper end needs a test, as positions inside the walk are not negative. A returned
        // pointer must not be kept across a script call: growth can reallocate the items.
        const int32_t at = m_walk.At(k);
        return at < m_array->length ? &m_array->items[at] : nullptr;
    }

    // The function on element k with its index; answers the call's result.
    void Call(int32_t k, ScopedValue& answer)
    {
        // Element(k) must be non-null here; the loops test it just before calling. The script is
        // handed element.value rather than the array slot, which may move or go away during the
        // call.
        ScopedValue element(Element(k));
        RValue callArgs[2];
        callArgs[0] = element.value;
        Value_InitReal(&callArgs[1], double(m_walk.At(k)));
        // Clears what the answer held before, so a call that writes nothing leaves it unset
        // instead of showing an old result.
        Value_Free(&answer.value);
        Value_InitUnset(&answer.value);
        Method_CallIfMethod(m_self, m_other, answer.value, *m_function, 2, callArgs);
    }

    bool CallTruthy(int32_t k)
    {
        ScopedValue answer;
        Call(k, answer);
        return Value_ToBool(&answer.value);
    }

    RValue& m_result;
    CInstance* m_self;
    CInstance* m_other;
    int32_t m_argc;
    RValue* m_args;
    // Null until Begin has read argument 0, and still null afterwards if that failed.
    RefArray* m_array = nullptr;
    // Also stays null when Begin runs with `withFunction` false.
    const RValue* m_function = nullptr;
    Walk m_walk;
};

#define WALK_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)

// The first visited element whose call is truthy (or, with `wantTruthy`
// false, is not); -1 when none.
int32_t FindFirst(Walker& walker, bool wantTruthy)
{
    // Returns a walk position, not an array index; callers that report an index convert it with
    // At(k). The walk ends at the first position beyond a shrunken array, so a backward walk stops
    // there even if lower elements remain.
    for (int32_t k = 0; k < walker.m_walk.count && walker.Element(k) != nullptr; ++k)
        if (walker.CallTruthy(k) == wantTruthy) return k;
    return -1;
}

int32_t FindEqual(Walker& walker, const RValue* value)
{
    // Equality is Value_Compare answering 0 with g_MathEpsilon, unlike the hash keys used by the
    // unique and set functions. The result is a walk position here too.
    for (int32_t k = 0; k < walker.m_walk.count && walker.Element(k) != nullptr; ++k)
        if (Value_Compare(walker.Element(k), value, g_MathEpsilon, false) == 0) return k;
    return -1;
}

// Storing at the current length appends one element, so `array` must already hold an array.
void StoreAtEnd(RValue& array, const RValue* value, CInstance* self) { Array_StoreElement(&array, value, self, array.arr->length); }

// result = an array value over a record made here.
void SetArrayResult(RValue& result, RefArray* record)
{
    // The old value has to be released first, because the fields below are overwritten directly.
    Value_Free(&result);
    result.arr = record;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    GC_WriteBarrier(GC_TopRoot(), record->holder);
}

void Shuffle(RValue* items, int32_t count)
{
    // Swaps random pairs, 8 per item, so 5 items get 40 swaps; i and j may coincide, and a count
    // of 0 does nothing. The two draws are separate statements, which fixes their order: changing
    // it changes the permutation a given run of draws yields.
    for (int32_t n = 0; n < 8 * count; ++n) {
        const int32_t i = int32_t(Random_IntBelow(count));
        const int32_t j = int32_t(Random_IntBelow(count));
        std::swap(items[j], items[i]);
    }
}

} // namespace

ItemRange Range_Choose(double offset, double length, int32_t n)
{
    ItemRange range;
    // A negative offset counts from the end: with n = 5, offset -2 gives start 3. Fractions are
    // dropped by the conversion, so 1.9 starts at 1 and -0.5 becomes 4.5, then 4.
    range.start = int32_t(offset >= 0 ? std::fmin(offset, double(n - 1)) : std::fmax(offset + n, 0.0));
    range.step = length >= 0 ? 1 : -1;
    // The start itself counts in both directions. With n = 5, offset 3 and length 10 leave 2 items
    // (3, 4); offset 1 and length -4 also leave 2 (1, 0).
    const double available = length >= 0 ? n - range.start : range.start + 1;
    // Limiting the length while it is still a double keeps a huge or infinite one from overflowing
    // the conversion to int32_t.
    range.count = int32_t(std::fmin(std::fabs(length), available));
    return range;
}

WALK_BUILTIN(F_ArrayAll)
{
    Walker walker(result, self, other, argc, args);
    // The default is set before Begin, so an empty range and an out-of-range offset both answer
    // true.
    Value_AssignBool(&result, true);
    if (!walker.Begin(false, true, 2, "array_all :: index is not within the array bounds.\n")) return;
    // Searches for the first element that fails, so the calls stop there. If the callee shrinks
    // the array, the elements lost count as passing.
    Value_AssignBool(&result, FindFirst(walker, false) < 0);
}

WALK_BUILTIN(F_ArrayAny)
{
    Walker walker(result, self, other, argc, args);
    Value_AssignBool(&result, false);
    if (!walker.Begin(false, true, 2, "array_any :: index is not within the array bounds.\n")) return;
    // Stops calling at the first truthy answer; an array that shrinks before one is found gives
    // false.
    Value_AssignBool(&result, FindFirst(walker, true) >= 0);
}

WALK_BUILTIN(F_ArrayFindIndex)
{
    Walker walker(result, self, other, argc, args);
    Value_AssignReal(&result, -1);
    if (!walker.Begin(false, true, 2, "array_find_index :: index is not within the array bounds.\n")) return;
    const int32_t k = FindFirst(walker, true);
    // Reports the index in the array. Over 5 elements with offset -1 and length -3 the walk visits
    // 4, 3, 2, so a match at k = 2 answers 2.
    if (k >= 0) Value_AssignReal(&result, walker.m_walk.At(k));
}

WALK_BUILTIN(F_ArrayForEach)
{
    Walker walker(result, self, other, argc, args);
    if (!walker.Begin(false, true, 2, "array_for_each :: index is not within the array bounds.\n")) return;
    for (int32_t k = 0; k < walker.m_walk.count && walker.Element(k) != nullptr; ++k) {
        // A fresh answer per step releases whatever the function returned; nothing is collected
        // from it.
        ScopedValue answer;
        walker.Call(k, answer);
    }
}

WALK_BUILTIN(F_ArrayContains)
{
    Walker walker(result, self, other, argc, args);
    Value_AssignBool(&result, false);
    // Argument 1 is a plain value to look for, so it must not be read as a function.
    if (!walker.Begin(false, false, 2, "array_contains :: index is not within the array bounds.\n")) return;
    Value_AssignBool(&result, FindEqual(walker, &args[1]) >= 0);
}

WALK_BUILTIN(F_ArrayGetIndex)
{
    Walker walker(result, self, other, argc, args);
    Value_AssignReal(&result, -1);
    if (!walker.Begin(false, false, 2, "array_get_index :: index is not within the array bounds.\n")) return;
    const int32_t k = FindEqual(walker, &args[1]);
    if (k >= 0) Value_AssignReal(&result, walker.m_walk.At(k));
}

WALK_BUILTIN(F_ArrayContainsExt)
{
    Walker walker(result, self, other, argc, args);
    Value_AssignBool(&result, false);
    // The searched array is read first: no values are found in no array.
    if (ArrayArg(args, argc, 0, false) == nullptr) return;
    const RefArray* values = ArrayArg(args, argc, 1, false);
    if (values == nullptr) return;
    const bool requireAll = argc > 2 && Arg_GetBool(args, 2);
    // An empty value list is answered before the range is parsed, so it gives true without a
    // bounds warning even for a bad offset.
    if (values->length == 0) return Value_AssignBool(&result, true);
    // The range starts at argument 3 because argument 2 is the require-all flag.
    if (!walker.Begin(false, false, 3, "array_contains_ext :: index is not within the array bounds.\n")) return;
    // With require-all an element matches every value equal to it, so a
    // value given twice is found by one element.
    std::vector<bool> matched(size_t(values->length), false);
    int32_t matchedCount = 0;
    for (int32_t k = 0; k < walker.m_walk.count; ++k) {
        const RValue* element = walker.Element(k);
        for (int32_t v = 0; v < values->length; ++v) {
            if (Value_Compare(element, &values->items[v], g_MathEpsilon, false) != 0) continue;
            if (!requireAll) return Value_AssignBool(&result, true);
            // Counts a value once however many elements equal it. For elements [1, 1] and values
            // [1, 2] the count stays 1 and the answer is false; without the flag it would reach 2
            // and wrongly pass.
            if (!matched[size_t(v)]) {
                matched[size_t(v)] = true;
                ++matchedCount;
            }
        }
    }
    // Without require-all, getting here means no element matched, as a match returns at once.
    Value_AssignBool(&result, requireAll && matchedCount == values->length);
}

WALK_BUILTIN(F_ArrayFilter)
{
    Walker walker(result, self, other, argc, args);
    // Made before Begin, so a default return leaves an empty array as the result.
    RefArray* kept = Array_NewResult(result);
    if (!walker.Begin(false, true, 2, "array_filter :: index is not within the array bounds.\n")) return;
    // Keeps the new array reachable for the collector while the script calls below run.
    GCRootGuard root(kept->holder);
    for (int32_t k = 0; k < walker.m_walk.count && walker.Element(k) != nullptr; ++k) {
        if (!walker.CallTruthy(k)) continue;
        // The element is looked up again because the call may have moved the storage or dropped
        // the element, in which case it is skipped.
        if (const RValue* element = walker.Element(k)) StoreAtEnd(result, element, self);
    }
}

WALK_BUILTIN(F_ArrayFilterExt)
{
    Walker walker(result, self, other, argc, args);
    Value_AssignReal(&result, 0);
    if (!walker.Begin(true, true, 2, "array_filter_ext :: index is not within the array bounds.\n")) return;
    int32_t kept = 0;
    for (int32_t k = 0; k < walker.m_walk.count && walker.Element(k) != nullptr; ++k) {
        if (!walker.CallTruthy(k)) continue;
        const RValue* element = walker.Element(k);
        if (element == nullptr) break;
        ScopedValue copy(element);
        // Packs kept elements from the walk's start. `kept` never exceeds k, so a store cannot hit
        // an unread element. The array is not shortened: keeping the evens of [1, 2, 3, 4] leaves
        // [2, 4, 3, 4] and answers 2.
        Array_StoreElement(&args[0], &copy.value, self, walker.m_walk.At(kept++));
    }
    Value_AssignReal(&result, kept);
}

WALK_BUILTIN(F_ArrayMap)
{
    Walker walker(result, self, other, argc, args);
    RefArray* mapped = Array_NewResult(result);
    if (argc < 2) {
        RaiseScriptError("array_map : requires at least 2 arguments");
        return;
    }
    if (!walker.Begin(false, true, 2, "array_map :: index is not within the array bounds.\n")) return;
    GCRootGuard root(mapped->holder);
    ScopedValue unset;
    // Storing at the last position first gives the result its full length, which then holds even
    // if the source shrinks midway. Begin has ensured a count of at least 1.
    Array_StoreElement(&result, &unset.value, self, walker.m_walk.count - 1);
    for (int32_t k = 0; k < walker.m_walk.count && walker.Element(k) != nullptr; ++k) {
        ScopedValue answer;
        walker.Call(k, answer);
        // Stored by walk position, not source index, so doubling [1, 2, 3] with offset -1 and
        // length -3 gives [6, 4, 2].
        Array_StoreElement(&result, &answer.value, self, k);
    }
}

WALK_BUILTIN(F_ArrayMapExt)
{
    Walker walker(result, self, other, argc, args);
    Value_AssignReal(&result, 0);
    if (!walker.Begin(true, true, 2, "array_map_ext :: index is not within the array bounds.\n")) return;
    for (int32_t k = 0; k < walker.m_walk.count && walker.Element(k) != nullptr; ++k) {
        ScopedValue answer;
        walker.Call(k, answer);
        // Tested again after the call, since storing past the end of a shrunken array would grow
        // it back.
        if (walker.Element(k) != nullptr) Array_StoreElement(&args[0], &answer.value, self, walker.m_walk.At(k));
    }
    // This is the planned count, even when a shrinking array ended the loop early.
    Value_AssignReal(&result, walker.m_walk.count);
}

WALK_BUILTIN(F_ArrayCopyWhile)
{
    Walker walker(result, self, other, argc, args);
    RefArray* copied = Array_NewResult(result);
    if (!walker.Begin(false, true, 2, "array_copy_while :: index is not within the array bounds.\n")) return;
    GCRootGuard root(copied->holder);
    for (int32_t k = 0; k < walker.m_walk.count && walker.Element(k) != nullptr; ++k) {
        // Ends at the first falsy answer, where array_filter would go on: with a test for below 5,
        // [1, 2, 9, 3] gives [1, 2].
        if (!walker.CallTruthy(k)) break;
        if (const RValue* element = walker.Element(k)) StoreAtEnd(result, element, self);
    }
}

WALK_BUILTIN(F_ArrayReduce)
{
    Walker walker(result, self, other, argc, args);
    // Its bounds text is a plain debug line, not a warning.
    const bool walked = walker.Begin(false, true, 3, nullptr);
    if (walker.m_walk.warned) {
        g_DebugConsole.Output("array_reduce :: index is not within the array bounds.\n");
        return;
    }
    // These two are checked before the empty case, because Begin also answers false when an
    // argument could not be read.
    if (walker.m_array == nullptr || walker.m_function == nullptr) return;
    const bool hasInitial = argc > 2;
    if (!walked && !hasInitial) {
        RaiseScriptError("array_reduce :: called with both empty array and no initial value");
        return;
    }
    int32_t k = 0;
    // Without an initial value the first element seeds the accumulator and k moves on to 1.
    // Summing [1, 2, 3] then takes two calls, 1 + 2 and 3 + 3; a single element is returned with
    // no call.
    ScopedValue accumulator(hasInitial ? &args[2] : walker.Element(k++));
    for (; k < walker.m_walk.count && walker.Element(k) != nullptr; ++k) {
        RValue callArgs[3];
        callArgs[0] = accumulator.value;
        ScopedValue element(walker.Element(k));
        callArgs[1] = element.value;
        Value_InitReal(&callArgs[2], double(walker.m_walk.At(k)));
        ScopedValue answer;
        Method_CallIfMethod(self, other, answer.value, *walker.m_function, 3, callArgs);
        Value_Assign(&accumulator.value, &answer.value);
    }
    Value_Assign(&result, &accumulator.value);
}

WALK_BUILTIN(F_ArrayReverse)
{
    Walker walker(result, self, other, argc, args);
    Array_NewResult(result);
    if (!walker.Begin(false, false, 1, "array_reverse :: index is not within the array bounds.\n")) return;
    const int32_t count = walker.m_walk.count;
    // Filling from the end lets the first store set the full length. For [1, 2, 3, 4] with offset
    // 1 and length 2, k = 1 stores the 2 and k = 0 the 3, giving [3, 2].
    for (int32_t k = count - 1; k >= 0; --k) Array_StoreElement(&result, walker.Element(count - 1 - k), self, k);
}

WALK_BUILTIN(F_ArrayReverseExt)
{
    Walker walker(result, self, other, argc, args);
    Value_AssignReal(&result, 0);
    if (!walker.Begin(true, false, 1, "array_reverse_ext :: index is not within the array bounds.\n")) return;
    const int32_t count = walker.m_walk.count;
    // Swaps pairs from the outside in, leaving the middle of an odd count in place. On [1, 2, 3,
    // 4, 5], offset 1 and length 3 give [1, 4, 3, 2, 5].
    for (int32_t k = 0; k < count / 2; ++k) std::swap(*walker.Element(k), *walker.Element(count - 1 - k));
    Value_AssignReal(&result, count);
}

WALK_BUILTIN(F_ArrayShuffle)
{
    Walker walker(result, self, other, argc, args);
    const bool walked = walker.Begin(false, false, 1, "array_shuffle :: index is not within the array bounds.\n");
    // A warning or an unreadable array leaves the result as it came, while an empty range in a
    // valid array answers a new empty array below.
    if (walker.m_walk.warned || walker.m_array == nullptr) return;
    if (!walked) return (void)Array_NewResult(result);
    // The copy starts from the lowest index because a backward walk's start is its highest one;
    // direction has no meaning for a shuffle.
    RefArray* copy = Array_CopyRange(walker.m_array, g_ArrayOwner, walker.m_walk.Lowest(), walker.m_walk.count);
    SetArrayResult(result, copy);
    Shuffle(copy->items, copy->length);
}

WALK_BUILTIN(F_ArrayShuffleExt)
{
    Walker walker(result, self, other, argc, args);
    if (!walker.Begin(true, false, 1, "array_shuffle_ext :: index is not within the array bounds.\n")) return;
    // Works directly on the array's storage. Over 5 elements, offset -1 and length -3 start at 4,
    // so Lowest is 2 and indices 2 to 4 are shuffled.
    Shuffle(walker.m_array->items + walker.m_walk.Lowest(), walker.m_walk.count);
}

WALK_BUILTIN(F_ArrayUnique)
{
    Walker walker(result, self, other, argc, args);
    Array_NewResult(result);
    if (!walker.Begin(false, false, 1, "array_unique :: index is not within the array bounds.\n")) return;
    std::unordered_set<int64_t> seen;
    for (int32_t k = 0; k < walker.m_walk.count; ++k) {
        const RValue* element = walker.Element(k);
        // Elements count as equal when their hashes match, and the first one met stays. Direction
        // matters: [1, 2, 1, 3] gives [1, 2, 3] forward but [3, 1, 2] when walked backward from
        // the end.
        if (seen.insert(Arg_GetHash(element)).second) StoreAtEnd(result, element, self);
    }
}

WALK_BUILTIN(F_ArrayUniqueExt)
{
    Walker walker(result, self, other, argc, args);
    Value_AssignReal(&result, 0);
    if (!walker.Begin(true, false, 1, "array_unique_ext :: index is not within the array bounds.\n")) return;
    // The kept copies are gathered first, then written back packed.
    RValue kept;
    Array_NewResult(kept);
    GCRootGuard root(kept.arr->holder);
    std::unordered_set<int64_t> seen;
    for (int32_t k = 0; k < walker.m_walk.count; ++k) {
        const RValue* element = walker.Element(k);
        if (seen.insert(Arg_GetHash(element)).second) StoreAtEnd(kept, element, self);
    }
    const int32_t count = kept.arr->length;
    // Only the first `count` walk positions are overwritten and the array keeps its length: [1, 1,
    // 2, 3] becomes [1, 2, 3, 3] and the answer is 3.
    for (int32_t k = 0; k < count; ++k) Array_StoreElement(&args[0], &kept.arr->items[k], self, walker.m_walk.At(k));
    Value_AssignReal(&result, count);
}

namespace {

// Every argument as an array; false (message raised) below two.
bool SetArguments(const RValue* args, int32_t argc, const char* tooFew)
{
    if (argc < 2) {
        RaiseScriptError("%s", tooFew);
        return false;
    }
    for (int32_t i = 0; i < argc; ++i)
        if (Arg_GetArray(args, i, false) == nullptr) return false;
    return true;
}

} // namespace

WALK_BUILTIN(F_ArrayUnion)
{
    (void)other;
    Array_NewResult(result);
    if (!SetArguments(args, argc, "array_union :: needs at least 2 arguments to operate on")) return;
    std::unordered_set<int64_t> seen;
    for (int32_t i = 0; i < argc; ++i) {
        const RefArray* array = args[i].arr;
        // One `seen` set spans the arguments, so repeats within an array are dropped as well as
        // those between arrays: [1, 2] and [2, 3, 3] give [1, 2, 3].
        for (int32_t k = 0; array != nullptr && k < array->length; ++k)
            if (seen.insert(Arg_GetHash(&array->items[k])).second) StoreAtEnd(result, &array->items[k], self);
    }
}

WALK_BUILTIN(F_ArrayIntersection)
{
    (void)other;
    Array_NewResult(result);
    if (!SetArguments(args, argc, "array_intersection :: needs at least 2 arguments to operate on")) return;
    // Key -> the last argument (from 1 on) that held it in an unbroken run.
    std::unordered_map<int64_t, int32_t> counters;
    for (int32_t i = 1; i < argc; ++i) {
        const RefArray* array = args[i].arr;
        for (int32_t k = 0; array != nullptr && k < array->length; ++k) {
            // A new key starts at 0. From argument 2 on, only a counter of i - 1 advances, so a
            // key absent from argument 1 stays 0, one that skipped an argument stays behind, and a
            // repeat inside one argument changes nothing.
            int32_t& counter = counters[Arg_GetHash(&array->items[k])];
            if (i == 1) counter = 1;
            else if (counter == i - 1) counter = i;
        }
    }
    const RefArray* first = args[0].arr;
    for (int32_t k = 0; first != nullptr && k < first->length; ++k) {
        auto it = counters.find(Arg_GetHash(&first->items[k]));
        // A key held by every argument from 1 on has reached argc - 1; with three arguments it
        // goes 1, then 2. The result follows the order of argument 0.
        if (it == counters.end() || it->second != argc - 1) continue;
        StoreAtEnd(result, &first->items[k], self);
        // No longer equal to argc - 1, so a repeat in argument 0 is not stored twice: [2, 2, 3]
        // with [3, 2] gives [2, 3].
        it->second = -1;
    }
}

#undef WALK_BUILTIN
