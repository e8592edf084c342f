/*
 * Implements the script functions that create, read, write, resize, copy, compare, join and sort
 * arrays. The element getters and setters resolve their array argument with Followed and a kind
 * test; the functions that work on a whole array use Arg_GetArray and pass true when they are
 * going to change it. Element writes go through Array_StoreElement or Array_SetElement, while
 * removals and shifts edit the items directly and must keep length, capacity and ownership in
 * step. Two globals link the calls: g_IndexError, where an element access leaves a range error for
 * its caller to take, and g_ArrayOwner, the token under which writes are made. Where script
 * callbacks run, a GC root holds the array.
 */
#include "function/Function_Math_Array.h"

#include <cmath>
#include <cstring>

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Conversions.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Code_Operators.h"
#include "code/GC.h"
#include "code/ObjectKinds.h"
#include "platform/MemoryManager.h"

namespace {

// The value an element reference points at (compiled code passes one for
// nested writes); a stale reference in live-wallpaper mode is not followed
// and so counts as not an array.
RValue* Followed(RValue* v)
{
    // The pointer returned is the real element and not a copy, so a write through it lands in the
    // enclosing array. The null test comes before the check of the reference.
    if (Value_Kind(v) == VALUE_PTR && v->ptr != nullptr && Array_VerifyElementRef(v)) return static_cast<RValue*>(v->ptr);
    return v;
}

// A value can be of array kind and still have no record; both must be tested before the length is
// read.
bool HasRecord(const RValue* v) { return Value_Kind(v) == VALUE_ARRAY && v->arr != nullptr; }

// Takes the index error an element access recorded, if any.
bool TakeIndexError(int32_t* index, int32_t* length)
{
    // Taking the error clears it, so one failed access leads to one message and is not blamed on a
    // later access.
    if (!g_IndexError.pending) return false;
    g_IndexError.pending = false;
    *index = g_IndexError.index;
    *length = g_IndexError.length;
    return true;
}

void RaiseIndexError(const char* format)
{
    int32_t index, length;
    // The format needs two %d, the index and then the length. Nothing is raised when no error is
    // waiting.
    if (TakeIndexError(&index, &length)) RaiseScriptError(format, index, length);
}

// Makes the array's own owner token current while it is written, so the
// writes land in it and never in a private copy.
class OwnerScope {
public:
    // The previous token is saved before the body replaces it.
    explicit OwnerScope(const RefArray* array) : m_saved(g_ArrayOwner) { g_ArrayOwner = array->owner; }
    // Restoring in the destructor covers early returns as well, and nested scopes unwind in
    // reverse order.
    ~OwnerScope() { g_ArrayOwner = m_saved; }
    // A copy would have a destructor of its own and put the saved token back a second time, at the
    // wrong moment.
    OwnerScope(const OwnerScope&) = delete;
    OwnerScope& operator=(const OwnerScope&) = delete;

private:
    int64_t m_saved;
};

// Room for `length` elements, with the growth rule of element writes.
void ReserveLength(RefArray* array, int32_t length)
{
    // Only the capacity changes here; the caller sets the new length itself once the items are in
    // place.
    if (length <= array->capacity) return;
    int32_t capacity = length;
    // A growable array gains half its capacity when that is more than asked for: from 10, a
    // request for 11 allocates 15 and a request for 20 allocates 20. The product is taken in 64
    // bits, as three times a large capacity would overflow.
    if ((array->flags & REFARRAY_GROWABLE) != 0 && int64_t(array->capacity) * 3 / 2 > length) capacity = int32_t(int64_t(array->capacity) * 3 / 2);
    array->items = static_cast<RValue*>(MEM_REALLOC(array->items, sizeof(RValue) * size_t(capacity)));
    // Reallocated memory has arbitrary content, so the new slots are zeroed before they can be
    // mistaken for values that need releasing.
    std::memset(array->items + array->capacity, 0, sizeof(RValue) * size_t(capacity - array->capacity));
    array->capacity = capacity;
}

// Removes count elements from first: released, the rest moved down, the
// vacated tail zeroed (reads as the real 0).
void RemoveRange(RefArray* array, int32_t first, int32_t count)
{
    // The range must already lie inside the array; nothing is checked here. With length 5, first 1
    // and count 2, items 1 and 2 are released, items 3 and 4 move to 1 and 2, and the length
    // becomes 3.
    for (int32_t i = first; i < first + count; ++i) Value_FreeOwned(&array->items[i]);
    const int32_t tail = array->length - first - count;
    // The raw move carries ownership along with the bytes. The old slots at the end are then only
    // duplicates, which is why they are overwritten and not released.
    std::memmove(array->items + first, array->items + first + count, sizeof(RValue) * size_t(tail));
    std::memset(array->items + array->length - count, 0, sizeof(RValue) * size_t(count));
    array->length -= count;
}

bool RefArraysEqual(const RefArray* a, const RefArray* b)
{
    if (a == b) return true;
    // A null record counts as length 0, so it equals an empty array.
    const int32_t length = a != nullptr ? a->length : 0;
    if (length != (b != nullptr ? b->length : 0)) return false;
    for (int32_t i = 0; i < length; ++i) {
        const RValue* x = &a->items[i];
        const RValue* y = &b->items[i];
        const bool bothArrays = Value_Kind(x) == VALUE_ARRAY && Value_Kind(y) == VALUE_ARRAY;
        // Nested arrays are first compared by content. Only when that finds a difference does the
        // pair go on to Value_Compare, which has the last word.
        if (bothArrays && RefArraysEqual(x->arr, y->arr)) continue;
        if (Value_Compare(x, y, g_MathEpsilon, false) != 0) return false;
    }
    return true;
}

void CopyElement(RValue& result, const RefArray* array, int32_t index) { Value_Assign(&result, &array->items[index]); }

void GetCommon(RValue& result, CInstance* self, int32_t argc, RValue* args, bool internal)
{
    // Only the internal form accepts a reference to an element; for array_get such a value is not
    // an array.
    RValue* v = internal ? Followed(&args[0]) : &args[0];
    if (Value_Kind(v) != VALUE_ARRAY) {
        RaiseScriptError("array_get :: argument 0 is not an array %d(%08x)", Value_Kind(v), Value_Kind(v));
        return;
    }
    if (v->arr == nullptr) {
        RaiseScriptError("array_get :: takes 2 arguments");
        return;
    }
    // Clearing the sign bit turns -1 into 2147483647, so the element access receives no negative
    // index.
    const int32_t index = Arg_GetInt32(args, 1) & 0x7FFFFFFF;
    // The third argument is optional, so the count is checked before it is read. Only the internal
    // form can ask for write access.
    const bool forWrite = internal && argc > 2 && Arg_GetBool(args, 2);
    if (!Array_GetElement(&result, v, self, index, forWrite, false)) RaiseIndexError("array_get :: Index [%d] out of range [%d]");
}

// The messages of one function, so that shared code can report under the name the script used. The
// index text takes two numbers, the index and the length.
struct SetTexts {
    const char* takes;
    const char* notArray;
    const char* index;
};

// array_set and array_set_pre: `choose` is the value whose kind picks the
// message when the tests fail.
bool SetCommon(CInstance* self, int32_t argc, RValue* args, const SetTexts& texts, bool chooseByFollowed)
{
    RValue* v = Followed(&args[0]);
    if (argc != 3 || !HasRecord(v)) {
        // The two callers differ when the count is wrong and the array came as a reference:
        // array_set judges the raw argument and says it is not an array, array_set_pre judges the
        // followed one and complains about the count.
        const RValue* chooser = chooseByFollowed ? v : &args[0];
        RaiseScriptError("%s", Value_Kind(chooser) == VALUE_ARRAY ? texts.takes : texts.notArray);
        return false;
    }
    Array_StoreElement(v, &args[2], self, Arg_GetInt32(args, 1));
    int32_t index, length;
    // The store reports a bad index only through the pending error, so it has to be looked for
    // afterwards. The returned flag tells array_set_pre whether there is a value to hand back.
    if (!TakeIndexError(&index, &length)) return true;
    RaiseScriptError(texts.index, index, length);
    return false;
}

struct Set2DTexts {
    const char* takes;
    const char* notArray;
    const char* firstEntry;
    const char* index;
};

// What the call returns: Plain nothing, Pre the new value after the write, Post the old element
// read before the write.
enum class Set2DForm { Plain, Pre, Post };

// The row of a 2D write, fetched for writing with growth under the outer
// array's own token; null (message raised) when it is not an array.
RValue* FetchRow(RValue* outer, CInstance* self, int32_t row, const char* firstEntry)
{
    RValue reference;
    // A defined starting value: if the fetch fails and writes nothing, the kind test below sees a
    // real and not a pointer.
    Value_InitReal(&reference, 0);
    {
        // The block ends the scope straight after the fetch, so the former token is back before a
        // message is raised or the column is written.
        OwnerScope owner(outer->arr);
        Array_GetElement(&reference, outer, self, row, true, true);
    }
    // Drops a range error from the row fetch. A missing row is reported as an entry that is no
    // array, and a leftover error would otherwise be blamed on the column.
    g_IndexError.pending = false;
    RValue* rowValue = Value_Kind(&reference) == VALUE_PTR ? static_cast<RValue*>(reference.ptr) : nullptr;
    if (rowValue == nullptr || !HasRecord(rowValue)) {
        RaiseScriptError("%s", firstEntry);
        return nullptr;
    }
    // The caller writes through this pointer, so the change reaches the row inside the outer
    // array.
    return rowValue;
}

void Set2DCommon(RValue& result, CInstance* self, int32_t argc, RValue* args, const Set2DTexts& texts, Set2DForm form)
{
    RValue* v = Followed(&args[0]);
    if (form == Set2DForm::Post) {
        // The Post form tests count and array together and chooses the message by the kind of the
        // value. The other two forms look at the count first, so with both wrong they report the
        // count.
        if (argc != 4 || !HasRecord(v)) {
            RaiseScriptError("%s", Value_Kind(v) == VALUE_ARRAY ? texts.takes : texts.notArray);
            return;
        }
    } else {
        if (argc != 4) {
            RaiseScriptError("%s", texts.takes);
            return;
        }
        if (Value_Kind(v) != VALUE_ARRAY) {
            RaiseScriptError("%s", texts.notArray);
            return;
        }
        // An array value without a record ends the Plain and Pre forms quietly; in the Post form
        // it is an error.
        if (v->arr == nullptr) return;
    }
    RValue* row = FetchRow(v, self, Arg_GetInt32(args, 1), texts.firstEntry);
    if (row == nullptr) return;
    const int32_t column = Arg_GetInt32(args, 2);
    // Must come before the store, which replaces the element whose old value is the result.
    if (form == Set2DForm::Post) Array_GetElement(&result, row, self, column, false, false);
    Array_StoreElement(row, &args[3], self, column);
    // One check after both accesses takes an error left by either of them.
    int32_t index, length;
    if (TakeIndexError(&index, &length)) {
        RaiseScriptError(texts.index, index, length);
        return;
    }
    if (form == Set2DForm::Pre) Value_Assign(&result, &args[3]);
}

// The start of a walk over n elements from a real offset: min(offset, n - 1)
// forward, max(offset + n, 0) backward, truncated.
int32_t WalkStart(double offset, int32_t n)
{
    // With n = 5: an offset of 2.7 gives 2, 9 gives 4, -1 gives 4 and -7 gives 0. n must be above
    // zero, since an empty array would yield -1; both callers have ruled that out before they get
    // here.
    return int32_t(offset >= 0 ? std::fmin(offset, double(n - 1)) : std::fmax(offset + n, 0.0));
}

} // namespace

bool Array_Resize(RefArray* array, int32_t n)
{
    // A negative size empties the array and raises no error.
    if (n < 0) n = 0;
    for (int32_t i = n; i < array->length; ++i) {
        // Dropped elements are released at once and marked undefined. Growing again within the
        // capacity therefore shows undefined in those slots, whereas newly allocated ones start
        // zeroed.
        Value_FreeOwned(&array->items[i]);
        Value_InitUndefined(&array->items[i]);
    }
    array->length = n;
    // Allocates exactly n slots, without the extra room that ReserveLength gives growable arrays.
    if (n > array->capacity) {
        array->items = static_cast<RValue*>(MEM_REALLOC(array->items, sizeof(RValue) * size_t(n)));
        std::memset(array->items + array->capacity, 0, sizeof(RValue) * size_t(n - array->capacity));
        array->capacity = n;
    }
    return true;
}

void F_ArrayCreate(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    // Made first, so a missing, zero or negative size still returns an empty array.
    Array_NewResult(result);
    const int32_t size = argc > 0 ? Arg_GetInt32(args, 0) : 0;
    if (size <= 0) return;
    RValue zero;
    Value_InitReal(&zero, 0);
    const RValue* fill = argc > 1 ? &args[1] : &zero;
    // Storing the last element first brings the array to its full size in one step: for size 4,
    // index 3 is written and then 0 to 2 are filled. Without a fill argument the lower slots stay
    // as the growth left them.
    Array_StoreElement(&result, fill, self, size - 1);
    if (argc > 1) Array_FillBelow(&result, fill, size - 1);
}

void F_ArrayCreateExt(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    RefArray* array = Array_NewResult(result);
    if (argc < 2) return;
    const int32_t size = Arg_GetInt32(args, 0);
    const RValue* function = Arg_GetMethod(args, 1, self, other);
    // Without a usable function, or with nothing to fill, the script gets the empty array made
    // above.
    if (function == nullptr || size <= 0) return;
    RValue unset;
    Value_InitUnset(&unset);
    // Writing the last slot first gives the array its full length before the first callback runs.
    Array_StoreElement(&result, &unset, self, size - 1);
    // The callbacks run script code that may start a collection, and the new array must survive
    // until the loop ends.
    GCRootGuard root(array->holder);
    for (int32_t i = 0; i < size; ++i) {
        RValue index;
        Value_InitReal(&index, double(i));
        // Declared inside the loop, so each returned value is released after its element has been
        // stored.
        ScopedValue made;
        Method_CallIfMethod(self, other, made.value, *function, 1, &index);
        Array_StoreElement(&result, &made.value, self, i);
    }
}

void F_ArrayLength(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Something that is not an array has length 0 here; no error is raised.
    Value_AssignReal(&result, argc > 0 && HasRecord(&args[0]) ? args[0].arr->length : 0);
}

void F_ArrayLength2D(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t row = Arg_GetInt32(args, 1);
    const RValue* v = &args[0];
    double length = 0;
    // The row is tested against the outer length before it is used as an index. For [[1, 2], [3]],
    // row 0 gives 2, and row 5 or a row that is no array gives 0.
    if (row >= 0 && v->kind == VALUE_ARRAY && v->arr != nullptr && row < v->arr->length) {
        const RValue* element = &v->arr->items[row];
        if (HasRecord(element)) length = element->arr->length;
    }
    Value_AssignReal(&result, length);
}

void F_ArrayHeight2D(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The height is the number of rows, which is the length of the outer array.
    Value_AssignReal(&result, argc == 1 && HasRecord(&args[0]) ? args[0].arr->length : 0);
}

void F_ArrayGet(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) { GetCommon(result, self, argc, args, false); }

void F_ArrayGetInternal(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    GetCommon(result, self, argc, args, true);
}

void F_ArrayGet2D(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    RValue* v = Followed(&args[0]);
    if (argc != 3 || !HasRecord(v)) {
        // The count is blamed only if the first argument is an array; otherwise that argument is
        // the problem reported.
        RaiseScriptError("%s", argc != 3 && HasRecord(v) ? "array_get_2D :: takes 3 arguments" : "array_get_2D :: argument 0 is not an array");
        return;
    }
    // Holds the fetched row as a value of its own, so each way out below has to release it.
    RValue row;
    Value_InitReal(&row, 0);
    {
        OwnerScope owner(v->arr);
        Array_GetElement(&row, v, self, Arg_GetInt32(args, 1), false, false);
    }
    g_IndexError.pending = false;
    if (!HasRecord(&row)) {
        // Released before the error is raised, since control may not come back from there.
        Value_Free(&row);
        RaiseScriptError("array_get_2D :: first referenced entry is not an array");
        return;
    }
    if (!Array_GetElement(&result, &row, self, Arg_GetInt32(args, 2), false, false)) {
        Value_Free(&row);
        RaiseIndexError("array_get_2d :: variable Index [%d] out of range [%d]");
        return;
    }
    Value_Free(&row);
}

void F_ArraySet(RValue&, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    static constexpr SetTexts kTexts = {"array_set :: takes 3 arguments", "array_set :: argument 0 is not an array",
                                        "array_set :: variable Index [%d] out of range [%d]"};
    // array_set has no result, so the success flag is not needed.
    SetCommon(self, argc, args, kTexts, false);
}

void F_ArraySetPre(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    static constexpr SetTexts kTexts = {"array_set_pre :: takes 3 arguments", "array_set_pre :: argument 0 is not an array",
                                        "array_set_pre :: variable Index [%d] out of range [%d]"};
    // The result is the value just written, and it is set only after a store without error.
    if (SetCommon(self, argc, args, kTexts, true)) Value_Assign(&result, &args[2]);
}

void F_ArraySetPost(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    RValue* v = Followed(&args[0]);
    const int32_t index = Arg_GetInt32(args, 1);
    // Reads the old element before it is replaced. An index out of range raises the error here,
    // and nothing is stored.
    if (!Array_GetElement(&result, v, self, index, false, false)) {
        RaiseIndexError("array_set_post :: variable Index [%d] out of range [%d]");
        return;
    }
    Array_StoreElement(v, &args[2], self, index);
}

void F_ArraySet2D(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    static constexpr Set2DTexts kTexts = {"array_set_2d :: takes 4 arguments", "array_set_2d :: argument 0 is not an array",
                                          "array_set_2D :: first referenced entry is not an array",
                                          "array_set_2d :: variable Index [%d] out of range [%d]"};
    Set2DCommon(result, self, argc, args, kTexts, Set2DForm::Plain);
}

void F_ArraySet2DPre(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    static constexpr Set2DTexts kTexts = {"array_set_2d_pre :: takes 4 arguments", "array_set_2d_pre :: argument 0 is not an array",
                                          "array_set_2D_pre :: first referenced entry is not an array",
                                          "array_set_2d_pre :: variable Index [%d] out of range [%d]"};
    Set2DCommon(result, self, argc, args, kTexts, Set2DForm::Pre);
}

void F_ArraySet2DPost(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    static constexpr Set2DTexts kTexts = {"array_set_2d_post :: takes 4 arguments", "array_set_2d_post :: argument 0 is not an array",
                                          "array_set_2D_post :: first referenced entry is not an array",
                                          "array_set_2d_post :: variable Index [%d] out of range [%d]"};
    Set2DCommon(result, self, argc, args, kTexts, Set2DForm::Post);
}

// Unlike OwnerScope this does not restore the former token; the new one stays current until
// something sets another.
void F_ArraySetOwner(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { g_ArrayOwner = Arg_GetInt64(args, 0); }

void F_ArrayPush(RValue&, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    RefArray* array = Arg_GetArray(args, 0, true);
    if (array == nullptr) return;
    // Marks the array so that later growth reserves extra room and repeated pushes do not
    // reallocate each time.
    array->flags |= REFARRAY_GROWABLE;
    const int32_t length = array->length;
    OwnerScope owner(array);
    // Runs from the last value to the first, so the first write already reaches the final length.
    // Pushing two values onto length 3 writes index 4 and then 3.
    for (int32_t i = argc - 1; i >= 1; --i) Array_SetElement(&args[0], &args[i], self, length + i - 1);
}

void F_ArrayPop(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RefArray* array = Arg_GetArray(args, 0, true);
    // On an empty array the result slot is left alone.
    if (array == nullptr || array->length == 0) return;
    RValue* last = &array->items[array->length - 1];
    // The result gets its value before the slot is released; the other way round it would read a
    // freed element.
    Value_Assign(&result, last);
    Value_FreeOwned(last);
    Value_InitUndefined(last);
    --array->length;
}

void F_ArrayShift(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RefArray* array = Arg_GetArray(args, 0, true);
    if (array == nullptr || array->length == 0) return;
    Value_Assign(&result, &array->items[0]);
    Value_FreeOwned(&array->items[0]);
    std::memmove(array->items, array->items + 1, sizeof(RValue) * size_t(array->length - 1));
    // After the move the last slot is a byte copy of the one before it. Releasing it would free a
    // value that is still in use, so it is simply overwritten.
    Value_InitUnset(&array->items[array->length - 1]);
    --array->length;
}

void F_ArrayInsert(RValue&, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 3) {
        RaiseScriptError("array_insert :: takes at least 3 arguments.");
        return;
    }
    RefArray* array = Arg_GetArray(args, 0, true);
    if (array == nullptr) return;
    const int32_t n = argc - 2;
    const int32_t length = array->length;
    int32_t index = Arg_GetInt32(args, 1);
    // Negative positions count from the end and stop at the front: with length 4, -1 becomes 3 and
    // -9 becomes 0.
    if (index < -length) index = -length;
    if (index < 0) index += length;
    // Only an insertion inside the array has elements to move. At or past the end, the writes
    // below extend it.
    if (index < length) {
        ReserveLength(array, length + n);
        std::memmove(array->items + index + n, array->items + index, sizeof(RValue) * size_t(length - index));
        // The gap still holds byte copies of the moved elements. They are cleared first, so that
        // storing over them does not release values that now live further up.
        std::memset(array->items + index, 0, sizeof(RValue) * size_t(n));
        array->length = length + n;
    }
    OwnerScope owner(array);
    for (int32_t i = n - 1; i >= 0; --i) Array_SetElement(&args[0], &args[2 + i], self, index + i);
}

void F_ArrayDelete(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 3) {
        RaiseScriptError("array_delete :: takes 3 arguments.");
        return;
    }
    RefArray* array = Arg_GetArray(args, 0, true);
    if (array == nullptr) return;
    const double index = Arg_GetReal(args, 1);
    const double number = Arg_GetReal(args, 2);
    const int32_t length = array->length;
    // The negated form also refuses NaN. For length 5 the accepted positions run from -5 up to but
    // not including 5, and an empty array accepts none.
    if (!(index >= -length && index < length)) {
        RaiseScriptWarning("%s", "array_delete :: index is not within the array bounds.\n");
        return;
    }
    const int32_t start = WalkStart(index, length);
    if (number >= 0) {
        // The count is cut at the end of the array: with length 5, start 3 and number 10, two
        // elements go.
        RemoveRange(array, start, int32_t(std::fmin(number, double(length - start))));
    } else {
        // A negative number removes backwards and includes the start itself: start 3 and number -2
        // removes items 2 and 3.
        const int32_t count = int32_t(std::fmin(-number, double(start + 1)));
        RemoveRange(array, start - count + 1, count);
    }
}

void F_ArrayResize(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    RefArray* array = Arg_GetArray(args, 0, true);
    if (array != nullptr) Array_Resize(array, Arg_GetInt32(args, 1));
}

void F_ArrayFirst(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const RefArray* array = Arg_GetArray(args, 0, false);
    if (array != nullptr && array->length > 0) CopyElement(result, array, 0);
}

void F_ArrayLast(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const RefArray* array = Arg_GetArray(args, 0, false);
    if (array != nullptr && array->length > 0) CopyElement(result, array, array->length - 1);
}

void F_ArrayCopy(RValue&, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    if (argc != 5) {
        RaiseScriptError("array_copy :: takes 5 arguments");
        return;
    }
    RefArray* destination = Arg_GetArray(args, 0, true);
    double destinationIndex = Arg_GetReal(args, 1);
    RefArray* source = Arg_GetArray(args, 2, false);
    const double sourceIndex = Arg_GetReal(args, 3);
    const double wanted = Arg_GetReal(args, 4);
    if (destination == nullptr || source == nullptr || source->length == 0) return;
    const int32_t length = source->length;
    const int32_t start = WalkStart(sourceIndex, length);
    // Counts the elements from the start to the end of the array, or down to index 0 when walking
    // backwards, where the start itself is included.
    const double available = wanted >= 0 ? length - start : start + 1;
    const int32_t n = int32_t(std::fmin(std::fabs(wanted), available));
    if (n <= 0) return;
    // A negative target counts from the end of the destination and stops at 0; a positive one may
    // lie past the end.
    if (destinationIndex < 0) destinationIndex = std::fmax(destinationIndex + destination->length, 0.0);
    const int32_t step = wanted >= 0 ? 1 : -1;
    GCRootGuard root(source->holder);
    // The highest target is written first, so the destination reaches its size in one step. A
    // negative count reverses the order: start 3 and -2 puts item 3 at the target and item 2 after
    // it.
    for (int32_t k = n - 1; k >= 0; --k) {
        // A copy first: a growing destination may be the source itself.
        ScopedValue element(&source->items[start + k * step]);
        Array_StoreElement(&args[0], &element.value, self, int32_t(destinationIndex + k));
    }
}

void F_ArrayEquals(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc != 2) {
        RaiseScriptError("array_equals :: takes 2 arguments");
        return;
    }
    const RefArray* a = Arg_GetArray(args, 0, false);
    const RefArray* b = Arg_GetArray(args, 1, false);
    Value_AssignBool(&result, RefArraysEqual(a, b));
}

void F_ArrayConcat(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 2) {
        RaiseScriptError("array_concat :: needs at least 2 arguments to operate on");
        return;
    }
    Array_NewResult(result);
    int32_t total = 0;
    // The first pass checks each argument and adds up the lengths. If one is no array, nothing has
    // been written yet and the result stays empty.
    for (int32_t i = 0; i < argc; ++i) {
        const RefArray* array = Arg_GetArray(args, i, false);
        if (array == nullptr) return;
        total += array->length;
    }
    // Fills from the back, with total counting down as the write position. For [1, 2] and [3] it
    // starts at 3 and writes index 2, 1 and 0. The records can be used directly because the pass
    // above tested them.
    for (int32_t i = argc - 1; i >= 0; --i) {
        const RefArray* array = args[i].arr;
        for (int32_t k = array->length - 1; k >= 0; --k) Array_StoreElement(&result, &array->items[k], self, --total);
    }
}

void F_ArraySort(RValue&, CInstance* self, CInstance* other, int32_t, RValue* args)
{
    RefArray* array = Arg_GetArray(args, 0, true);
    if (array == nullptr) return;
    // Only a real bool selects the built-in order, true meaning ascending; a number in its place
    // is treated as a function argument.
    if (Value_Kind(&args[1]) == VALUE_BOOL) {
        const bool ascending = Value_ToBool(&args[1]);
        Array_SortItems(array->items, array->length, [ascending](const RValue& a, const RValue& b) {
            const int32_t order = Value_Compare(&a, &b, g_MathEpsilon, false);
            // Strict in both directions, so equal elements do not count as coming before each
            // other.
            return ascending ? order < 0 : order > 0;
        });
        return;
    }
    const RValue* function = Arg_GetMethod(args, 1, self, other);
    if (function == nullptr) return;
    // Keeps the array alive while the comparison runs script code.
    GCRootGuard root(array->holder);
    Array_SortItems(array->items, array->length, [&](const RValue& a, const RValue& b) {
        // The callback gets copies of the two elements, so it holds no pointers into storage that
        // the sort is rearranging.
        ScopedValue first(&a), second(&b), answer;
        RValue* argv[2] = {&first.value, &second.value};
        Method_CallValue(self, other, answer.value, 2, *function, argv);
        // A negative answer puts the first value before the second; zero and positive answers do
        // not.
        return Value_ToInt32(&answer.value) < 0;
    });
}
