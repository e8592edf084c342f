// Element access of script arrays.
//
// Invariants of a RefArray:
//   - 0 <= length <= capacity, and storage beyond the length is cleared
//     (cleared storage reads as real 0);
//   - with copy-on-write on, refCount counts the values sharing the record
//     and owner is the token under which it was made or first stamped (0
//     until the first access stamps it). A write under a token other than
//     the record's, to a record shared by more than one value, first gives
//     the writing value a private copy, so the other holders never see the
//     write, nor a change of length, nor their items moving;
//   - an immutable record (REFARRAY_IMMUTABLE) is never written.
// Growth: exactly the needed length, or capacity * 3 / 2 once array_push has
// set REFARRAY_GROWABLE; the general element access always grows exactly.
//
// An element reference is a pointer value to an element, carrying
// g_ElementRefMarker in its flags: a temporary that lives until the caller
// stores through it and is never released. In live-wallpaper mode every
// consumer checks a reference against the marker once and steps the marker
// by 16 (Array_VerifyElementRef), so a reference can be used only once.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

// Live-wallpaper mode ("-wallpaper"): element references are verified.
extern bool g_WallpaperMode;
inline constexpr uint32_t ELEMENT_REF_MARKER_START = 0xCAFEBABE;
extern uint32_t g_ElementRefMarker;
// The holder of the array the last element reference was taken from: the
// container of the store that follows.
extern ZBObjectBase* g_ElementRefContainer;
// The object whose member the variable-access layer reads or writes; the
// write-barrier container of arrays made or copied inside an element access
// (the global-variable object when null).
extern ZBObjectBase* g_CurrentMemberOwner;
// The object that holds the global variables.
extern ZBObjectBase* g_GlobalObject;

// The index-error record shared with the variable-access layer: filled by
// out-of-range element accesses and reported by their callers.
struct IndexErrorRecord {
    bool pending;
    bool instanceMissing;
    int32_t index;
    int32_t secondIndex; // always 0 here
    int32_t length;
    int32_t extra;       // -1
};
extern IndexErrorRecord g_IndexError;

// A new empty record with its holder.
RefArray* Array_CreateEmpty();
// out (released first) = a new array of count reals.
void Array_CreateFromReals(RValue* out, const double* values, int32_t count);
// A pair of Array_CreateFromPairs: the text when not null, else the real.
struct ArrayPair {
    double real;
    const char* text;
};
// out (released first) = a new array whose element i is a copy of pair i's
// text, or its real when it has none.
void Array_CreateFromPairs(RValue* out, const ArrayPair* pairs, int32_t count);
// Appends a copy of value (shared as a value copy shares it) to the array
// an array value holds; nothing when either is null or the first holds no
// array. The capacity grows to exactly the new length.
void Array_PushValue(RValue* array, const RValue* value);
void Array_PushValueRaw(RefArray* array, const RValue* value);
// The length of the array a value holds; -1 for any other value.
int32_t Array_GetLength(const RValue* value);
// Overwrites the first count elements of an array with reals.
void Array_OverwriteReals(RefArray* array, const double* values, int32_t count);
// Releases v and makes it a new empty array stored into container (the
// write barrier from container).
RefArray* Array_MakeEmptyValue(RValue* v, ZBObjectBase* container);
// result = a new empty array owned by g_ArrayOwner.
RefArray* Array_NewResult(RValue& result);
// Copies of source elements start .. start + count - 1 in a new record owned
// by token; count 0x7FFFFFFF means the whole length. A null source gives null.
RefArray* Array_CopyRange(RefArray* source, int64_t token, int32_t start, int32_t count);

// Compiled code's element paths (errors raised, never null).
RValue* Array_GetWritableElement(RValue* value, int32_t index);
// As Array_GetWritableElement, then pushes the array's holder as the root of
// the store the caller performs next; the caller pops it.
RValue* Value_ArrayElementForWrite(RValue* value, int32_t index);
RValue* Value_ArrayElement(RValue* value, int32_t index);

// Built-ins: the element, or null when there is none.
RValue* Array_ElementForRead(RValue* value, int32_t index);

// The general element access of the variable-access layer and the
// interpreter. A write gives an element reference in out. False, with
// g_IndexError filled and out real 0, for an index outside the array.
bool Array_GetElement(RValue* out, RValue* container, CInstance* self, int32_t index, bool forWrite, bool grow);
// The general element store.
void Array_SetElement(RValue* target, const RValue* source, CInstance* self, int32_t index);
// Store into an array value that is already writable.
void Array_StoreElement(RValue* array, const RValue* source, CInstance* self, int32_t index);
// The elements below `count` of an array whose elements there hold nothing
// yet, each given the source, from the top down as stores of them one by
// one would be made.
void Array_FillBelow(RValue* array, const RValue* source, int32_t count);

// Read a stored value into out, evaluating a property object.
void Value_Load(RValue* out, const RValue* source, CInstance* self, int32_t index);
// Store into a slot, calling a property object's setter.
void Value_Store(RValue* slot, const RValue* source, CInstance* self, int32_t index);

// Element-wise comparison: 0 when equal, else a signed difference.
int32_t RefArray_Compare(const RefArray* a, const RefArray* b);

// True when the element reference may be used. Outside live-wallpaper mode
// every reference is accepted; in it the reference must carry the current
// marker, and the marker steps by 16 after each check.
bool Array_VerifyElementRef(const RValue* reference);
