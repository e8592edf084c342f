/*
 * Exercises script arrays from the first write that creates them through growth, copy-on-write,
 * range errors, element references, property objects and pushing. Two write paths are compared:
 * Array_GetWritableElement hands back a slot to assign into, while Array_GetElement and
 * Array_SetElement form the general access, which can also run a property's getter or setter. Both
 * depend on globals such as the owner token and the copy-on-write switch, so the fixture sets
 * these before each test and a test changes them between steps to play another holder. Raised
 * errors are read as text through RaisedError, where an empty string means that nothing was
 * raised.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "code/Code_Array.h"
#include "code/Code_Operators.h"
#include "code/Code_Prototypes.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "code/ValueTestKit.h"

using namespace kit;
using testing::HasSubstr;

namespace {

class ArrayTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_ArrayCopyOnWrite = true;
        // Arrays built at the start of a test are stamped with token 1, so a test that sets
        // another token afterwards writes as a different owner.
        g_ArrayOwner = 1;
        g_WallpaperMode = false;
        g_ElementRefMarker = ELEMENT_REF_MARKER_START;
        g_IndexError = {false, false, 0, 0, 0, -1};
    }
    void TearDown() override
    {
        g_ArrayOwner = 0;
        g_WallpaperMode = false;
        g_ElementRefMarker = ELEMENT_REF_MARKER_START;
    }

    // An array value holding the given reals.
    static RValue ArrayOf(std::initializer_list<double> items)
    {
        // The first write turns the undefined value into an array and each later write lands one
        // past the end. An empty list makes no write, so the result stays undefined rather than
        // becoming an empty array. The caller owns the returned reference.
        RValue a = Undefined();
        int32_t i = 0;
        for (double d : items) Value_AssignReal(Array_GetWritableElement(&a, i++), d);
        return a;
    }
    // Reads the slot directly, without checking kind or range, so the value must be an array, the
    // index below its length and the element a real.
    static double At(const RValue& a, int32_t i) { return a.arr->items[i].real; }
};

TEST_F(ArrayTest, WritingPastTheEndOfUndefinedMakesAnArrayOfZeros)
{
    Owned a(Undefined());
    // Index 5 needs six slots: 0 to 4 are filled with real zeros, and the new record takes the
    // current owner token, 1.
    Value_AssignReal(Array_GetWritableElement(&a.v, 5), 9);
    ASSERT_EQ(Value_Kind(&a.v), VALUE_ARRAY);
    EXPECT_EQ(a.v.arr->length, 6);
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(a.v.arr->items[i].kind, VALUE_REAL) << i;
        EXPECT_EQ(a.v.arr->items[i].real, 0) << i;
    }
    EXPECT_EQ(At(a.v, 5), 9);
    EXPECT_EQ(a.v.arr->owner, 1);
}

TEST_F(ArrayTest, WritingAnElementOfAStringReleasesTheString)
{
    RValue s = Str("text");
    RValue keep;
    // A second holder keeps the string alive, so its count can still be read once the write has
    // replaced s. It falls from 2 to 1 when s lets go.
    Value_CopyConstruct(&keep, &s);
    ASSERT_EQ(keep.str->refCount, 2);
    Value_AssignReal(Array_GetWritableElement(&s, 0), 1);
    EXPECT_EQ(Value_Kind(&s), VALUE_ARRAY);
    EXPECT_EQ(s.arr->length, 1);
    EXPECT_EQ(keep.str->refCount, 1);
    Value_Free(&keep);
}

// One starting state and the capacity each write path must reach from it. Index 10 on a full array
// of 8 needs 11 slots; the writable path takes 12 if the array is growable and 11 if not, while
// the general path takes 11 in both cases. Where the capacity already suffices, as with index 4 in
// 6 slots, it stays unchanged.
struct GrowthCase {
    int32_t length;
    int32_t capacity;
    bool growable;
    int32_t index;
    int32_t writableCapacity; // through the compiled-code path
    int32_t generalCapacity;  // through the general element access
};

TEST_F(ArrayTest, GrowthRules)
{
    const GrowthCase cases[] = {
        {2, 2, false, 3, 4, 4},
        {2, 2, true, 3, 4, 4},
        {8, 8, true, 10, 12, 11},
        {8, 8, false, 10, 11, 11},
        {2, 6, false, 4, 6, 6},
    };
    for (const GrowthCase& c : cases) {
        for (const bool general : {false, true}) {
            RValue a = Undefined();
            // Writing the last slot allocates the wanted capacity. Length and flags are then set
            // by hand, which gives states such as length 2 in 6 slots that a single write would
            // not leave behind.
            Array_GetWritableElement(&a, c.capacity - 1);
            a.arr->length = c.length;
            a.arr->flags = c.growable ? REFARRAY_GROWABLE : 0;
            if (general) {
                RValue ref = Undefined();
                // Both flags are true to ask for a reference that can be written through, which
                // lets the array grow; the plain reads in these tests pass false for both.
                EXPECT_TRUE(Array_GetElement(&ref, &a, nullptr, c.index, true, true));
                EXPECT_EQ(a.arr->capacity, c.generalCapacity) << "general, index " << c.index;
            } else {
                Array_GetWritableElement(&a, c.index);
                EXPECT_EQ(a.arr->capacity, c.writableCapacity) << "writable, index " << c.index;
            }
            EXPECT_EQ(a.arr->length, c.index + 1);
            // The slot just before the written one lies in the gap between the old length and the
            // index, so it must hold a real and not raw memory.
            EXPECT_EQ(a.arr->items[c.index - 1].kind, VALUE_REAL);
            Value_Free(&a);
        }
    }
}

TEST_F(ArrayTest, CopyOnWriteIsolatesHoldersUnderDifferentTokens)
{
    RValue a = ArrayOf({1, 2});
    RValue b;
    Value_CopyConstruct(&b, &a);
    ASSERT_EQ(a.arr, b.arr);
    EXPECT_EQ(a.arr->refCount, 2);

    // The shared record still carries token 1. Writing through b under token 2 must therefore give
    // b its own record, stamped 2, and leave a as the single holder of the old one.
    g_ArrayOwner = 2;
    Value_AssignReal(Array_GetWritableElement(&b, 0), 7);
    ASSERT_NE(a.arr, b.arr);
    EXPECT_EQ(At(a, 0), 1);
    EXPECT_EQ(At(b, 0), 7);
    EXPECT_EQ(a.arr->refCount, 1);
    EXPECT_EQ(b.arr->refCount, 1);
    EXPECT_EQ(b.arr->owner, 2);

    // The same through the general store.
    RValue c;
    // a is back to one reference after the split, so sharing it again with c sets up the same
    // situation for Array_SetElement under token 3.
    Value_CopyConstruct(&c, &a);
    g_ArrayOwner = 3;
    RValue five = Real(5);
    Array_SetElement(&c, &five, nullptr, 1);
    EXPECT_NE(c.arr, a.arr);
    EXPECT_EQ(At(a, 1), 2);
    EXPECT_EQ(At(c, 1), 5);
    Value_Free(&a);
    Value_Free(&b);
    Value_Free(&c);
}

TEST_F(ArrayTest, ASoleHolderWritesInPlaceUnderAnyToken)
{
    RValue a = ArrayOf({1, 2});
    RefArray* record = a.arr;
    // The token differs from the record's owner, but with a reference count of 1 there is nobody
    // to protect, so the record must not be copied.
    g_ArrayOwner = 9;
    Value_AssignReal(Array_GetWritableElement(&a, 1), 3);
    EXPECT_EQ(a.arr, record);
    EXPECT_EQ(At(a, 1), 3);
    Value_Free(&a);
}

TEST_F(ArrayTest, WithCopyOnWriteOffHoldersShareWrites)
{
    // Switched off before the array is made, so that building, sharing and writing all run in the
    // same mode.
    g_ArrayCopyOnWrite = false;
    RValue a = ArrayOf({1});
    RValue b;
    Value_CopyConstruct(&b, &a);
    g_ArrayOwner = 2;
    Value_AssignReal(Array_GetWritableElement(&b, 0), 4);
    EXPECT_EQ(a.arr, b.arr);
    EXPECT_EQ(At(a, 0), 4);
    Value_Free(&a);
    Value_Free(&b);
}

TEST_F(ArrayTest, GrowingWriteThroughTheGeneralAccessCopiesBeforeGrowing)
{
    RValue a = ArrayOf({1, 2});
    RValue b;
    Value_CopyConstruct(&b, &a);
    RefArray* shared = a.arr;
    // Remembering the items pointer as well as the record catches a growth that reallocates the
    // shared storage before b is split off.
    RValue* sharedItems = shared->items;
    g_ArrayOwner = 2;
    RValue ref = Undefined();
    // Index 5 is past the length of 2, so this one call has to both separate b and grow it. The
    // copy comes first: b ends with six elements and the old values, while a still has length 2
    // and capacity 2.
    ASSERT_TRUE(Array_GetElement(&ref, &b, nullptr, 5, true, true));
    // The other holder keeps its record as it was: length, capacity and items.
    EXPECT_EQ(a.arr, shared);
    EXPECT_EQ(shared->length, 2);
    EXPECT_EQ(shared->capacity, 2);
    EXPECT_EQ(shared->items, sharedItems);
    EXPECT_EQ(At(a, 1), 2);
    ASSERT_NE(b.arr, shared);
    EXPECT_EQ(b.arr->length, 6);
    EXPECT_EQ(b.arr->items[1].real, 2);
    Value_Free(&a);
    Value_Free(&b);
}

TEST_F(ArrayTest, ImmutableArraysRefuseWrites)
{
    RValue a = ArrayOf({1});
    // The flag is added after building, since filling the array is itself a series of writes that
    // would be refused.
    a.arr->flags |= REFARRAY_IMMUTABLE;
    EXPECT_THAT(RaisedError([&] { Array_GetWritableElement(&a, 0); }), HasSubstr("Unable to write to immutable array"));
    RValue two = Real(2);
    EXPECT_THAT(RaisedError([&] { Array_SetElement(&a, &two, nullptr, 0); }), HasSubstr("Unable to write to immutable array"));
    EXPECT_EQ(At(a, 0), 1);
    Value_Free(&a);
}

TEST_F(ArrayTest, CompiledCodePathMessages)
{
    RValue a = ArrayOf({1, 2});
    RValue r = Real(3);
    // Value_ArrayElement does not extend the array: 5 is refused against a size of 2.
    // Array_GetWritableElement would grow for a high index, so it is tried with a negative one.
    EXPECT_THAT(RaisedError([&] { Value_ArrayElement(&a, 5); }), HasSubstr("index out of bounds request 5 maximum size is 2"));
    EXPECT_THAT(RaisedError([&] { Value_ArrayElement(&a, -1); }), HasSubstr("index out of bounds request -1 maximum size is 2"));
    EXPECT_THAT(RaisedError([&] { Array_GetWritableElement(&a, -3); }), HasSubstr("index out of bounds request -3 maximum size is 2"));
    EXPECT_THAT(RaisedError([&] { Value_ArrayElement(&r, 0); }), HasSubstr("trying to index variable that is not an array"));
    // The inner check runs within the capture, and the empty text shows that an index in range
    // raises nothing.
    EXPECT_EQ(RaisedError([&] { EXPECT_EQ(Value_ArrayElement(&a, 1)->real, 2); }), "");
    EXPECT_EQ(a.arr->length, 2);
    Value_Free(&a);
}

TEST_F(ArrayTest, GeneralReadOfANonArrayReportsAndGivesTheValue)
{
    RValue r = Real(3);
    RValue out = Undefined();
    // The call reports the error and still returns true, handing over the value itself, so out
    // ends up as the real 3.
    std::string error = RaisedError([&] { EXPECT_TRUE(Array_GetElement(&out, &r, nullptr, 0, false, false)); });
    EXPECT_THAT(error, HasSubstr("trying to index a variable which is not an array"));
    EXPECT_EQ(out.kind, VALUE_REAL);
    EXPECT_EQ(out.real, 3);
}

TEST_F(ArrayTest, OutOfRangeReadsFillTheIndexError)
{
    RValue a = ArrayOf({1, 2, 3});
    for (const int32_t index : {-1, 3}) {
        // The last field starts at 0 here, unlike in SetUp, so finding -1 afterwards proves that
        // the read wrote it. The indices -1 and 3 are the nearest ones outside a length of 3.
        g_IndexError = {false, false, 0, 0, 0, 0};
        // Starting from a string shows that a failed read replaces the old result with real 0
        // instead of leaving it in place.
        RValue out = Str("old");
        EXPECT_EQ(RaisedError([&] { EXPECT_FALSE(Array_GetElement(&out, &a, nullptr, index, false, false)); }), "");
        EXPECT_EQ(out.kind, VALUE_REAL);
        EXPECT_EQ(out.real, 0);
        EXPECT_TRUE(g_IndexError.pending);
        EXPECT_EQ(g_IndexError.index, index);
        EXPECT_EQ(g_IndexError.length, 3);
        EXPECT_EQ(g_IndexError.secondIndex, 0);
        EXPECT_EQ(g_IndexError.extra, -1);
    }
    RValue out = Undefined();
    EXPECT_TRUE(Array_GetElement(&out, &a, nullptr, 2, false, false));
    EXPECT_EQ(out.real, 3);
    Value_Free(&a);
}

TEST_F(ArrayTest, NegativeIndexStoreFillsTheIndexErrorAndStoresNothing)
{
    RValue a = ArrayOf({1});
    RValue x = Real(5);
    // The general store records a negative index in g_IndexError, and neither the length nor the
    // existing element changes.
    Array_SetElement(&a, &x, nullptr, -2);
    EXPECT_TRUE(g_IndexError.pending);
    EXPECT_EQ(g_IndexError.index, -2);
    EXPECT_EQ(g_IndexError.length, 1);
    EXPECT_EQ(a.arr->length, 1);
    EXPECT_EQ(At(a, 0), 1);
    Value_Free(&a);
}

TEST_F(ArrayTest, ElementForReadOfBuiltIns)
{
    RValue a = ArrayOf({4});
    RValue r = Real(1);
    RValue unset = Unset();
    EXPECT_EQ(Array_ElementForRead(&a, 0)->real, 4);
    // Out of range and not an array both give null without an error. An unset argument also gives
    // null but raises a message as well.
    EXPECT_EQ(Array_ElementForRead(&a, 1), nullptr);
    EXPECT_EQ(Array_ElementForRead(&r, 0), nullptr);
    EXPECT_THAT(RaisedError([&] { EXPECT_EQ(Array_ElementForRead(&unset, 0), nullptr); }), HasSubstr("ARRAY argument is unset"));
    Value_Free(&a);
}

TEST_F(ArrayTest, WritingThroughAnElementBuildsNestedArrays)
{
    Owned a(Undefined());
    RValue ref = Undefined();
    // The result is a pointer to slot 2 of the outer array, tagged with the current marker, and
    // the outer array's holder is noted in g_ElementRefContainer.
    ASSERT_TRUE(Array_GetElement(&ref, &a.v, nullptr, 2, true, true));
    ASSERT_EQ(ref.kind, VALUE_PTR);
    EXPECT_EQ(ref.flags, g_ElementRefMarker);
    EXPECT_EQ(g_ElementRefContainer, a.v.arr->holder);
    RValue seven = Real(7);
    // Storing at index 1 through that pointer turns the slot itself into an array of length 2, so
    // the outer array gains a nested one without an explicit assignment.
    Array_SetElement(static_cast<RValue*>(ref.ptr), &seven, nullptr, 1);
    ASSERT_EQ(a.v.arr->length, 3);
    const RValue& inner = a.v.arr->items[2];
    ASSERT_EQ(inner.kind, VALUE_ARRAY);
    EXPECT_EQ(inner.arr->length, 2);
    EXPECT_EQ(inner.arr->items[1].real, 7);
}

TEST_F(ArrayTest, StoringAnElementIntoTheSameArraySurvivesReallocation)
{
    RValue a = Undefined();
    RValue s = Str("first");
    Value_Assign(Array_GetWritableElement(&a, 0), &s);
    Value_Free(&s);
    // The source points into the very storage that growing from 1 to 101 elements replaces, so the
    // value has to be secured before the old items go away. Both slots then share one string
    // record.
    Array_SetElement(&a, &a.arr->items[0], nullptr, 100);
    ASSERT_EQ(a.arr->length, 101);
    ASSERT_EQ(a.arr->items[100].kind, VALUE_STRING);
    EXPECT_STREQ(a.arr->items[100].str->text, "first");
    EXPECT_EQ(a.arr->items[0].str, a.arr->items[100].str);
    Value_Free(&a);
}

TEST_F(ArrayTest, CompareElementByElement)
{
    auto nested = [] {
        RValue inner = ArrayOf({2, 3});
        RValue outer = Undefined();
        Value_AssignReal(Array_GetWritableElement(&outer, 0), 1);
        Value_Assign(Array_GetWritableElement(&outer, 1), &inner);
        // The outer array holds its own reference after the assignment, so the local one can be
        // released.
        Value_Free(&inner);
        return outer;
    };
    RValue x = nested(), y = nested();
    RValue shortOne = ArrayOf({1, 2}), longOne = ArrayOf({1, 2, 3});
    // RefArray_Compare descends into nested arrays: two separately built [1, [2, 3]] are equal,
    // and changing one inner 3 to 4 further down makes them differ.
    EXPECT_EQ(RefArray_Compare(x.arr, y.arr), 0);
    EXPECT_NE(Value_Compare(&x, &y, g_MathEpsilon, false), 0) << "arrays compare by identity";
    EXPECT_NE(RefArray_Compare(shortOne.arr, longOne.arr), 0);
    y.arr->items[1].arr->items[1].real = 4;
    EXPECT_NE(RefArray_Compare(x.arr, y.arr), 0);
    for (RValue* v : {&x, &y, &shortOne, &longOne}) Value_Free(v);
}

TEST_F(ArrayTest, ElementReferenceMarkerIsCheckedOnlyInWallpaperMode)
{
    Owned a(Undefined());
    RValue ref = Undefined();
    Array_GetElement(&ref, &a.v, nullptr, 0, true, true);
    // Outside wallpaper mode the same reference passes repeatedly and the marker does not move.
    EXPECT_TRUE(Array_VerifyElementRef(&ref));
    EXPECT_TRUE(Array_VerifyElementRef(&ref));
    EXPECT_EQ(g_ElementRefMarker, 0xCAFEBABEu);

    g_WallpaperMode = true;
    RValue fresh = Undefined();
    Array_GetElement(&fresh, &a.v, nullptr, 1, true, true);
    EXPECT_EQ(fresh.flags, 0xCAFEBABEu);
    EXPECT_TRUE(Array_VerifyElementRef(&fresh));
    EXPECT_EQ(g_ElementRefMarker, 0xCAFEBABEu + 16);
    // A passed check moves the marker on by 16, so the reference still carries the old value and
    // fails the second time. The failed check moves it again, which is why the next reference
    // carries the start value plus 32.
    EXPECT_FALSE(Array_VerifyElementRef(&fresh)) << "a reference is good for one use";
    RValue next = Undefined();
    Array_GetElement(&next, &a.v, nullptr, 0, true, true);
    EXPECT_EQ(next.flags, 0xCAFEBABEu + 32);
    EXPECT_TRUE(Array_VerifyElementRef(&next));
}

// A property object in an element position: its getter and setter see the
// index, and the setter the stored value.
int32_t g_LastIndex;
double g_LastStored;

// Receives the index as its single argument, in the integer field, and returns a fixed 42 that a
// plain element read could not produce here.
void TestGetter(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    g_LastIndex = int32_t(args[0].i64);
    EXPECT_EQ(argc, 1);
    result.real = 42;
    result.kind = VALUE_REAL;
}

void TestSetter(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The count covers just the stored value; the index follows it in args[1].
    EXPECT_EQ(argc, 1);
    g_LastStored = args[0].real;
    g_LastIndex = int32_t(args[1].i64);
}

TEST_F(ArrayTest, PropertyObjectsAreEvaluatedThroughTheirRoutines)
{
    RValue store;
    Value_NewStruct(&store);
    RValue prop;
    Value_InitObject(&prop, Property_Create(store.obj, TestGetter, TestSetter));
    prop.flags = 0;
    RValue out = Undefined();
    ASSERT_TRUE(Array_GetElement(&out, &prop, nullptr, 3, false, false));
    EXPECT_EQ(out.real, 42);
    EXPECT_EQ(g_LastIndex, 3);
    RValue x = Real(8);
    // With no index given, the setter still receives ARRAY_INDEX_NONE in the index position.
    Array_SetElement(&prop, &x, nullptr, ARRAY_INDEX_NONE);
    EXPECT_EQ(g_LastStored, 8);
    EXPECT_EQ(g_LastIndex, ARRAY_INDEX_NONE);
    EXPECT_EQ(Value_Kind(&prop), VALUE_OBJECT) << "the setter stored, not the slot";
}

TEST_F(ArrayTest, PropertyObjectMessages)
{
    RValue store;
    Value_NewStruct(&store);
    RValue noGetter, noSetter, unbound;
    Value_InitObject(&noGetter, Property_Create(store.obj, nullptr, TestSetter));
    Value_InitObject(&noSetter, Property_Create(store.obj, TestGetter, nullptr));
    // Created without a bound self, and the calls below pass null for self too, so neither source
    // can supply one and both load and store must raise.
    Value_InitObject(&unbound, Property_Create(nullptr, TestGetter, TestSetter));
    RValue out = Undefined(), x = Real(1);
    EXPECT_THAT(RaisedError([&] { Value_Load(&out, &noGetter, nullptr, 0); }), HasSubstr("Unable to get property"));
    EXPECT_THAT(RaisedError([&] { Value_Store(&noSetter, &x, nullptr, 0); }), HasSubstr("Unable to set property"));
    EXPECT_THAT(RaisedError([&] { Value_Load(&out, &unbound, nullptr, 0); }), HasSubstr("Dynamically bound property called with NULL self"));
    EXPECT_THAT(RaisedError([&] { Value_Store(&unbound, &x, nullptr, 0); }), HasSubstr("Dynamically bound property called with NULL self"));
}

} // namespace

namespace {

TEST_F(ArrayTest, PushingGrowsByExactlyOneAndSharesAString)
{
    Owned a(Undefined());
    // Gives a real array of length 0 and capacity 0, so the capacities of 1 and 2 below show that
    // each push adds exactly one slot.
    Array_CreateFromReals(&a.v, nullptr, 0);
    ASSERT_EQ(Array_GetLength(&a.v), 0);
    EXPECT_EQ(a.v.arr->capacity, 0);
    Owned s(Str("kept"));
    Array_PushValue(&a.v, &s.v);
    EXPECT_EQ(a.v.arr->length, 1);
    EXPECT_EQ(a.v.arr->capacity, 1);
    EXPECT_EQ(s.v.str->refCount, 2);
    const RValue real = Real(4);
    Array_PushValue(&a.v, &real);
    EXPECT_EQ(a.v.arr->capacity, 2);
    EXPECT_EQ(At(a.v, 1), 4);
    EXPECT_EQ(a.v.arr->items[0].str, s.v.str);
    // An array is shared, counted under copy-on-write.
    Owned inner(ArrayOf({7}));
    // Taken just before the push, so the check measures the one reference added by the new slot.
    const int32_t before = inner.v.arr->refCount;
    Array_PushValue(&a.v, &inner.v);
    EXPECT_EQ(a.v.arr->items[2].arr, inner.v.arr);
    EXPECT_EQ(inner.v.arr->refCount, before + 1);
}

TEST_F(ArrayTest, PushingOntoSomethingThatIsNoArrayDoesNothing)
{
    RValue notArray = Real(3);
    const RValue value = Real(1);
    Array_PushValue(&notArray, &value);
    Array_PushValue(nullptr, &value);
    EXPECT_EQ(Value_Kind(&notArray), VALUE_REAL);
    // A length of -1 marks a value that is not an array, distinct from the 0 of an empty one.
    EXPECT_EQ(Array_GetLength(&notArray), -1);
    const RValue undefined = Undefined();
    EXPECT_EQ(Array_GetLength(&undefined), -1);
}

TEST_F(ArrayTest, PairsMakeTextsWhereTheyHaveOneAndRealsElsewhere)
{
    Owned a(Undefined());
    // The text pointer decides the kind: null gives the real 1.5, while a text gives a string and
    // the pair's number is not used.
    const ArrayPair pairs[] = {{1.5, nullptr}, {0, "name"}};
    Array_CreateFromPairs(&a.v, pairs, 2);
    ASSERT_EQ(Array_GetLength(&a.v), 2);
    EXPECT_EQ(At(a.v, 0), 1.5);
    ASSERT_EQ(Value_Kind(&a.v.arr->items[1]), VALUE_STRING);
    EXPECT_STREQ(a.v.arr->items[1].str->text, "name");
}

} // namespace
