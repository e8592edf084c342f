/*
 * Script arrays are created, read, written, grown, copied and compared here, together with the
 * property values whose getters and setters stand behind a slot. An indexed write such as
 * Array_SetElement first settles whether the shared record needs a private copy, by comparing its
 * owner token with g_ArrayOwner, then grows the record, then stores through Value_Store, which
 * runs a setter when the slot holds a property. Array_GetElement reads through Value_Load, the
 * matching getter path. Failures are either raised at once or noted in g_IndexError for the
 * caller. Element stores push the array's holder as GC root so that barriers are taken against it.
 */
#include "code/Code_Array.h"

#include <algorithm>
#include <cstring>

#include "code/Code_Error.h"
#include "code/Code_Operators.h"
#include "code/GC.h"
#include "code/ObjectKinds.h"
#include "platform/MemoryManager.h"

bool g_WallpaperMode = false;
uint32_t g_ElementRefMarker = ELEMENT_REF_MARKER_START;
// Holder of the array whose element was last handed out by MakeElementReference; an indexed read
// through Array_GetElement resets it to null.
ZBObjectBase* g_ElementRefContainer = nullptr;
ZBObjectBase* g_CurrentMemberOwner = nullptr;
ZBObjectBase* g_GlobalObject = nullptr;
IndexErrorRecord g_IndexError = {false, false, 0, 0, 0, -1};

namespace {

// Passed as a count to Array_CopyRange, this means the source's full length instead of a number of
// elements.
constexpr int32_t kWholeLength = 0x7FFFFFFF;

// Member slots of a property object.
constexpr int32_t kPropertyStore = 0;
constexpr int32_t kPropertyGetter = 1;
constexpr int32_t kPropertySetter = 2;

// Where compiled code's element paths point when the error reporter
// returned (off the main thread): a harmless slot that is emptied before
// each reuse, so a store through it never reaches an array.
RValue* DiscardSlot()
{
    // One static slot serves every failed access, so a returned pointer is meaningful only until
    // the next call, which releases whatever was stored through it.
    static RValue slot = {{0}, 0, VALUE_UNDEFINED};
    Value_Free(&slot);
    slot.payload = 0;
    slot.flags = 0;
    slot.kind = VALUE_UNDEFINED;
    return &slot;
}

// Without a container the barrier is taken against the global object, so a newly attached array is
// still recorded as reachable from somewhere.
ZBObjectBase* BarrierContainer(ZBObjectBase* container) { return container != nullptr ? container : g_GlobalObject; }

bool IsArrayWithRecord(const RValue* v) { return Value_Kind(v) == VALUE_ARRAY && v->arr != nullptr; }

void StampOwner(RefArray* record)
{
    // An owner of 0 means unclaimed. The first access claims the record for the current token, and
    // a token already present is left alone.
    if (record->owner == 0) record->owner = g_ArrayOwner;
}

// The clone step: v gets a private copy of its shared record.
RefArray* MakePrivateCopy(RValue* v, ZBObjectBase* container)
{
    // The caller must have decided that a copy is needed. The old record loses the reference v
    // held, v is pointed at the copy, whose count starts at 1, and the barrier then reports the
    // new holder to the container. Pointers into the old items no longer refer to v's array
    // afterwards.
    RefArray* old = v->arr;
    RefArray* copy = Array_CopyRange(old, g_ArrayOwner, 0, kWholeLength);
    if (g_ArrayCopyOnWrite) --old->refCount;
    v->arr = copy;
    GC_WriteBarrier(container, copy->holder);
    return copy;
}

bool NeedsPrivateCopy(const RefArray* record)
{
    // A record owned by another token can still be written in place when its count is 1, since
    // nobody else would see the change. With a count of 2 and a foreign owner, the writer gets its
    // own copy.
    return g_ArrayCopyOnWrite && record->owner != g_ArrayOwner && record->refCount != 1;
}

// Makes room for element index: length index + 1, and a capacity of
// exactly that or, for a growable record, half again as much.
void GrowForIndex(RefArray* record, int32_t index, bool byHalf)
{
    // Length is set even when the capacity already suffices. For a growable record of capacity 10,
    // index 10 gives length 11 and capacity 15, while index 20 gives length 21, more than 15, so
    // capacity becomes 21. Without byHalf the capacity equals the new length.
    record->length = index + 1;
    if (record->length <= record->capacity) return;
    int32_t capacity = byHalf ? int32_t(int64_t(record->capacity) * 3 / 2) : record->length;
    if (capacity < record->length) capacity = record->length;
    record->items = static_cast<RValue*>(MEM_REALLOC(record->items, sizeof(RValue) * size_t(capacity)));
    // MEM_REALLOC leaves the added tail undefined, so it is zeroed from the old capacity on. This
    // must come before record->capacity is updated, as the old value marks where the tail starts.
    std::memset(record->items + record->capacity, 0, sizeof(RValue) * size_t(capacity - record->capacity));
    record->capacity = capacity;
}

bool IsGrowable(const RefArray* record) { return (record->flags & REFARRAY_GROWABLE) != 0; }

void FillIndexError(int32_t index, int32_t length)
{
    // Nothing is raised here. The failure is only recorded, with the requested index and the
    // length it was checked against, for whoever called the accessor to act on.
    g_IndexError.pending = true;
    g_IndexError.index = index;
    g_IndexError.secondIndex = 0;
    g_IndexError.length = length;
    g_IndexError.extra = -1;
}

void MakeElementReference(RValue* out, RValue* element, ZBObjectBase* holder)
{
    // The result is a raw pointer into the items block, so any later growth of that array can
    // leave it dangling. The marker in flags is what Array_VerifyElementRef tests later.
    Value_Free(out);
    out->ptr = element;
    out->flags = g_ElementRefMarker;
    out->kind = VALUE_PTR;
    g_ElementRefContainer = holder;
}

// The object a property acts on: its bound object, else the caller's self.
ZBObjectBase* PropertyTarget(ZBObjectBase* property, CInstance* self)
{
    // The bound object may be stored as a raw pointer or as an object value. A null in either form
    // counts as unbound and falls through to self, which may itself be null.
    const RValue* store = property->FindSlot(kPropertyStore);
    if (store != nullptr && Value_Kind(store) == VALUE_PTR && store->ptr != nullptr) return static_cast<ZBObjectBase*>(store->ptr);
    if (store != nullptr && Value_Kind(store) == VALUE_OBJECT && store->obj != nullptr) return store->obj;
    return reinterpret_cast<ZBObjectBase*>(self);
}

BuiltinHandler PropertyRoutine(ZBObjectBase* property, int32_t slot)
{
    const RValue* routine = property->FindSlot(slot);
    if (routine == nullptr || Value_Kind(routine) != VALUE_PTR) return nullptr;
    return reinterpret_cast<BuiltinHandler>(routine->ptr);
}

void InitInt64(RValue* v, int64_t n)
{
    // Overwrites v without releasing it, so it suits only values that own nothing yet.
    v->i64 = n;
    v->flags = 0;
    v->kind = VALUE_INT64;
}

ZBObjectBase* CollectedObjectOf(const RValue* v)
{
    // For an array the collector tracks the holder, not the record, so that is what a barrier must
    // be given.
    switch (Value_Kind(v)) {
    case VALUE_ARRAY: return v->arr != nullptr ? v->arr->holder : nullptr;
    case VALUE_OBJECT:
    case VALUE_ACCESSOR: return v->obj;
    default: return nullptr;
    }
}

} // namespace

RefArray* Array_MakeEmptyValue(RValue* v, ZBObjectBase* container)
{
    // The previous value of v is released first, so nothing read from it may be used after this
    // call.
    Value_Free(v);
    RefArray* record = Array_CreateEmpty();
    v->arr = record;
    v->flags = 0;
    v->kind = VALUE_ARRAY;
    GC_WriteBarrier(container, record->holder);
    return record;
}

RefArray* Array_NewResult(RValue& result)
{
    RefArray* array = Array_MakeEmptyValue(&result, GC_TopRoot());
    // Stamping the current owner lets the running code fill the result in place, since
    // NeedsPrivateCopy is false for a matching owner.
    array->owner = g_ArrayOwner;
    return array;
}

RefArray* Array_CreateEmpty()
{
    GCArrayThing* holder = new GCArrayThing();
    // The holder brings its own record, and the back link set here lets every later barrier get
    // from the record to its collected object. Count and owner are initialised only under copy on
    // write.
    RefArray* record = holder->m_array;
    record->holder = holder;
    if (g_ArrayCopyOnWrite) {
        record->refCount = 1;
        record->owner = 0;
    }
    return record;
}

namespace {

// A new record sized for count elements; fill(k, element) makes each one
// in place, then out (released first) takes the array.
template <typename Fill> void CreateFilled(RValue* out, int32_t count, Fill fill)
{
    RefArray* record = Array_CreateEmpty();
    // At least one element is allocated, so a count of 0 yields a non-null block while length and
    // capacity stay 0.
    record->items = static_cast<RValue*>(MEM_ALLOC(sizeof(RValue) * size_t(count > 0 ? count : 1)));
    record->length = record->capacity = count;
    for (int32_t k = 0; k < count; ++k) {
        record->items[k].flags = 0;
        fill(k, &record->items[k]);
    }
    // Released only after the fill, so input that out itself keeps alive can still be read while
    // the elements are made.
    Value_Free(out);
    out->arr = record;
    out->flags = 0;
    out->kind = VALUE_ARRAY;
}

} // namespace

void Array_CreateFromReals(RValue* out, const double* values, int32_t count)
{
    CreateFilled(out, count, [values](int32_t k, RValue* element) { Value_InitReal(element, values[k]); });
}

void Array_CreateFromPairs(RValue* out, const ArrayPair* pairs, int32_t count)
{
    CreateFilled(out, count, [pairs](int32_t k, RValue* element) {
        // A non-null text decides for a string; otherwise the pair's real is used.
        if (pairs[k].text != nullptr) Value_InitStringCopy(element, pairs[k].text);
        else Value_InitReal(element, pairs[k].real);
    });
}

void Array_PushValue(RValue* array, const RValue* value)
{
    if (array == nullptr || value == nullptr || Value_Kind(array) != VALUE_ARRAY) return;
    Array_PushValueRaw(array->arr, value);
}

void Array_PushValueRaw(RefArray* array, const RValue* value)
{
    if (array == nullptr || value == nullptr) return;
    // Growth is by exactly one element, so a push onto a full array of capacity 4 reallocates to
    // 5, and long runs of pushes reallocate each time. Neither owner nor immutability is checked,
    // so every value sharing this record sees the new element.
    const int32_t length = array->length + 1;
    if (array->capacity < length) {
        array->items = static_cast<RValue*>(MEM_REALLOC(array->items, sizeof(RValue) * size_t(length)));
        array->capacity = length;
    }
    array->length = length;
    RValue* last = &array->items[length - 1];
    Value_FreeOwned(last);
    Value_InitUnset(last);
    // The copy's write barrier is taken against the array's holder.
    GC_PushRoot(array->holder);
    Value_CopyConstruct(last, value);
    GC_PopRoot();
}

int32_t Array_GetLength(const RValue* value)
{
    // The result -1 tells a non-array or a missing record apart from an empty array, which gives
    // 0.
    if (value == nullptr || Value_Kind(value) != VALUE_ARRAY || value->arr == nullptr) return -1;
    return value->arr->length;
}

void Array_OverwriteReals(RefArray* array, const double* values, int32_t count)
{
    // Stops at the shorter of the two: five values over an array of length 3 write three, and two
    // values leave the third element as it was.
    for (int32_t k = 0; k < count && k < array->length; ++k) {
        Value_Free(&array->items[k]);
        array->items[k].flags = 0;
        Value_InitReal(&array->items[k], values[k]);
    }
}

RefArray* Array_CopyRange(RefArray* source, int64_t token, int32_t start, int32_t count)
{
    if (source == nullptr) return nullptr;
    // The sentinel takes the full length whatever start is, so it belongs with a start of 0. Other
    // ranges are not clamped; the caller must keep start + count within the source.
    if (count == kWholeLength) count = source->length;
    RefArray* copy = Array_CreateEmpty();
    copy->refCount = 1;
    copy->owner = token;
    copy->length = count;
    copy->capacity = count;
    if (count > 0) copy->items = static_cast<RValue*>(MEM_ALLOC(sizeof(RValue) * size_t(count)));
    // With the copy's holder on top of the root stack, barriers from the element assignments are
    // taken against the copy and not against the caller's container.
    GC_PushRoot(copy->holder);
    for (int32_t i = 0; i < count; ++i) Value_Assign(&copy->items[i], &source->items[start + i]);
    GC_PopRoot();
    return copy;
}

RValue* Array_GetWritableElement(RValue* value, int32_t index)
{
    RefArray* record;
    // A value that is not an array is replaced by an empty one owned by the current token, so a
    // write through an index turns any variable into an array.
    if (!IsArrayWithRecord(value)) {
        record = Array_MakeEmptyValue(value, BarrierContainer(GC_TopRoot()));
        record->owner = g_ArrayOwner;
    } else {
        record = value->arr;
        if (NeedsPrivateCopy(record)) record = MakePrivateCopy(value, BarrierContainer(GC_TopRoot()));
    }
    if ((record->flags & REFARRAY_IMMUTABLE) != 0) {
        RaiseScriptError("Unable to write to immutable array");
        return DiscardSlot();
    }
    if (index < 0) {
        RaiseScriptError("index out of bounds request %d maximum size is %d", index, record->length);
        return DiscardSlot();
    }
    // Writing past the end extends the array: index 5 on a length of 3 makes the length 6. The
    // returned pointer holds until the items are next reallocated.
    if (index >= record->length) GrowForIndex(record, index, IsGrowable(record));
    return &record->items[index];
}

RValue* Value_ArrayElementForWrite(RValue* value, int32_t index)
{
    RValue* element = Array_GetWritableElement(value, index);
    // The root stays pushed on return, so the caller must pop it once its store is done. A push
    // happens on the failure paths as well, with null if there is no record, which keeps pushes
    // and pops balanced.
    GC_PushRoot(IsArrayWithRecord(value) ? value->arr->holder : nullptr);
    return element;
}

RValue* Value_ArrayElement(RValue* value, int32_t index)
{
    if (Value_Kind(value) != VALUE_ARRAY) {
        RaiseScriptError("trying to index variable that is not an array");
        return DiscardSlot();
    }
    RefArray* record = value->arr;
    // Unlike the writable form, this neither creates nor grows anything; a missing record counts
    // as length 0, so every index is refused.
    const int32_t length = record != nullptr ? record->length : 0;
    if (index < 0 || index >= length) {
        RaiseScriptError("index out of bounds request %d maximum size is %d", index, length);
        return DiscardSlot();
    }
    return &record->items[index];
}

RValue* Array_ElementForRead(RValue* value, int32_t index)
{
    switch (Value_Kind(value)) {
    case VALUE_ARRAY:
        // Out of range is an ordinary outcome here, reported as null without a message, so callers
        // must test the pointer.
        if (value->arr == nullptr || index < 0 || index >= value->arr->length) return nullptr;
        return &value->arr->items[index];
    case VALUE_UNSET: RaiseScriptError("ARRAY argument is unset"); return nullptr;
    default: return nullptr;
    }
}

bool Array_GetElement(RValue* out, RValue* v, CInstance* self, int32_t index, bool forWrite, bool grow)
{
    // Without an index the whole value is meant: a property is read through its getter, and an
    // array is claimed by the current owner before it is shared with out.
    if (index == ARRAY_INDEX_NONE) {
        if (Value_IsProperty(v)) {
            Value_Load(out, v, self, index);
        } else {
            if (g_ArrayCopyOnWrite && IsArrayWithRecord(v)) StampOwner(v->arr);
            Value_Assign(out, v);
        }
        return true;
    }
    if (Value_Kind(v) != VALUE_ARRAY) {
        if (!forWrite) {
            // A property is not an error here, because its getter receives the index. For a plain
            // value, if the reporter returns, the whole value is loaded and the call still reports
            // success.
            if (!Value_IsProperty(v)) RaiseScriptError("trying to index a variable which is not an array");
            Value_Load(out, v, self, index);
            return true;
        }
        Array_MakeEmptyValue(v, BarrierContainer(g_CurrentMemberOwner));
    }
    RefArray* record = v->arr;
    if (record != nullptr) StampOwner(record);
    if (index < 0 || record == nullptr) {
        // The caller gets a real 0 in out and false, with the details waiting in g_IndexError.
        FillIndexError(index, record != nullptr ? record->length : 0);
        Value_AssignReal(out, 0);
        return false;
    }
    // The test below copies for any foreign owner, even at a count of 1, which is stricter than
    // NeedsPrivateCopy. A record that was unclaimed has just been stamped with the current owner,
    // so it is written in place.
    if (forWrite && grow) {
        // The private copy comes before the growth: growing first would
        // change the length and move the items of every other holder.
        if (g_ArrayCopyOnWrite && record->owner != g_ArrayOwner) record = MakePrivateCopy(v, BarrierContainer(g_CurrentMemberOwner));
        if (index >= record->length) GrowForIndex(record, index, false);
    }
    // Reached by reads and by writes without grow; a growing write has already extended the length
    // past index.
    if (index >= record->length) {
        FillIndexError(index, record->length);
        Value_AssignReal(out, 0);
        return false;
    }
    RValue* element = &record->items[index];
    if (!forWrite) {
        Value_Load(out, element, self, index);
        g_ElementRefContainer = nullptr;
        return true;
    }
    // For a nested write such as a[2][3], element 2 must itself be an array for the next index to
    // land in, so any other value there is replaced by an empty array. The reference is made
    // afterwards, to the element as it now stands.
    if (Value_Kind(element) != VALUE_ARRAY) Array_MakeEmptyValue(element, record->holder);
    MakeElementReference(out, element, record->holder);
    return true;
}

void Array_SetElement(RValue* target, const RValue* source, CInstance* self, int32_t index)
{
    const bool isArray = Value_Kind(target) == VALUE_ARRAY;
    // Properties are tested before any array is made, otherwise an indexed store would overwrite
    // the property object instead of calling its setter.
    if ((!isArray && index == ARRAY_INDEX_NONE) || Value_IsProperty(target)) {
        Value_Store(target, source, self, index);
        return;
    }
    if (isArray && index == ARRAY_INDEX_NONE) {
        Value_Assign(target, source);
        return;
    }
    if (!isArray || target->arr == nullptr) {
        Array_MakeEmptyValue(target, GC_TopRoot());
    } else if (NeedsPrivateCopy(target->arr)) {
        // Copying before Array_StoreElement matters, because that function writes into whatever
        // record it finds and makes no sharing check of its own.
        MakePrivateCopy(target, BarrierContainer(GC_TopRoot()));
    }
    Array_StoreElement(target, source, self, index);
}

void Array_StoreElement(RValue* array, const RValue* source, CInstance* self, int32_t index)
{
    RefArray* record = array->arr;
    StampOwner(record);
    if ((record->flags & REFARRAY_IMMUTABLE) != 0) {
        RaiseScriptError("Unable to write to immutable array");
        return;
    }
    if (index >= record->length) {
        // The source may be an element of this same array: re-address it
        // into the reallocated block.
        const RValue* oldItems = record->items;
        // The test and the offset must be taken before growth, while the old block and capacity
        // are valid. Storing a[1] into a[4] of a four-element array gives offset 1, and source
        // becomes element 1 of the new block.
        const bool inside = oldItems != nullptr && source >= oldItems && source < oldItems + record->capacity;
        const ptrdiff_t offset = inside ? source - oldItems : 0;
        GrowForIndex(record, index, IsGrowable(record));
        if (inside) source = record->items + offset;
    }
    // A negative index skips the growth above, so the record is unchanged when the failure is
    // noted.
    if (index < 0) {
        FillIndexError(index, record->length);
        return;
    }
    GC_PushRoot(record->holder);
    Value_Store(&record->items[index], source, self, index);
    GC_PopRoot();
}

void Array_FillBelow(RValue* array, const RValue* source, int32_t count)
{
    // The first count elements must already exist, as nothing here grows the array or checks its
    // length. The number path also overwrites them without releasing, so they must not own
    // anything.
    RefArray* record = array->arr;
    if (Value_Kind(source) == VALUE_REAL || Value_IsNumericKind(Value_Kind(source))) {
        // A number is its 16 bytes alone, as its assignment over nothing
        // writes it: an array made of a billion zeros fills as one block.
        std::fill_n(record->items, count, *source);
        return;
    }
    GC_PushRoot(record->holder);
    for (int32_t i = count - 1; i >= 0; --i) Value_Assign(&record->items[i], source);
    GC_PopRoot();
}

namespace {

// The routine of a property object and the object it acts on; null, with the
// message raised, when either is missing.
ZBObjectBase* ResolveProperty(ZBObjectBase* property, int32_t routineSlot, const char* missingRoutine, CInstance* self, BuiltinHandler* routine)
{
    *routine = PropertyRoutine(property, routineSlot);
    // Callers test the returned target, not the routine, which may be set even when the target is
    // null.
    if (*routine == nullptr) {
        RaiseScriptError("%s", missingRoutine);
        return nullptr;
    }
    ZBObjectBase* target = PropertyTarget(property, self);
    if (target == nullptr) RaiseScriptError("Dynamically bound property called with NULL self");
    return target;
}

} // namespace

void Value_Load(RValue* out, const RValue* source, CInstance* self, int32_t index)
{
    if (!Value_IsProperty(source)) {
        Value_Assign(out, source);
        return;
    }
    BuiltinHandler getter;
    ZBObjectBase* target = ResolveProperty(source->obj, kPropertyGetter, "Unable to get property", self, &getter);
    // When the property cannot be resolved, or acts on a prototype, out keeps its former value.
    if (target == nullptr || target->m_kind == OBJECT_KIND_PROTOTYPE) return;
    RValue argument;
    InitInt64(&argument, index);
    CInstance* object = reinterpret_cast<CInstance*>(target);
    // A built-in writes its result into an empty value.
    Value_Free(out);
    out->payload = 0;
    out->kind = VALUE_UNDEFINED;
    getter(*out, object, object, 1, &argument);
    // The getter wrote straight into out, so an array or object it returned is reported to the
    // current root here.
    if (ZBObjectBase* stored = CollectedObjectOf(out)) GC_WriteBarrier(GC_TopRoot(), stored);
}

void Value_Store(RValue* slot, const RValue* source, CInstance* self, int32_t index)
{
    if (Value_IsProperty(slot)) {
        BuiltinHandler setter;
        ZBObjectBase* target = ResolveProperty(slot->obj, kPropertySetter, "Unable to set property", self, &setter);
        if (target == nullptr) return;
        // The setter sees the value as its one argument; the index follows
        // it uncounted.
        RValue arguments[2];
        // A bitwise copy that takes no reference, so the arguments are not released afterwards;
        // scratch is, since the setter may have left a result in it.
        arguments[0] = *source;
        InitInt64(&arguments[1], index);
        RValue scratch = {{0}, 0, VALUE_UNDEFINED};
        CInstance* object = reinterpret_cast<CInstance*>(target);
        setter(scratch, object, object, 1, arguments);
        Value_Free(&scratch);
        return;
    }
    // Storing a slot onto itself leaves it untouched.
    if (slot == source) return;
    Value_Assign(slot, source);
}

int32_t RefArray_Compare(const RefArray* a, const RefArray* b)
{
    const int32_t lengthA = a != nullptr ? a->length : 0;
    const int32_t lengthB = b != nullptr ? b->length : 0;
    // Lengths decide first: 3 elements against 5 give 2 without looking at any element. A null
    // record counts as length 0, so it equals an empty array. With equal lengths the loop stops at
    // the first non-zero element result.
    int32_t result = lengthB - lengthA;
    for (int32_t i = 0; result == 0 && i < lengthA; ++i) {
        const RValue* x = &a->items[i];
        const RValue* y = &b->items[i];
        if (x->kind == VALUE_ARRAY && y->kind == VALUE_ARRAY)
            result = RefArray_Compare(y->arr, x->arr);
        else
            result = Value_Compare(y, x, g_MathEpsilon, false);
    }
    return result;
}

bool Array_VerifyElementRef(const RValue* reference)
{
    if (!g_WallpaperMode) return true;
    const bool current = reference->flags == g_ElementRefMarker;
    // The marker moves on after every check, whether it passed or not, so a reference passes at
    // most once: one stamped M is accepted while the marker is M, and a second check compares it
    // with M + 16 and fails.
    g_ElementRefMarker += 16;
    return current;
}
