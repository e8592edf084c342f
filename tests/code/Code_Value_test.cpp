/*
 * Checks the 16-byte tagged value, its shared string records, the reference-type table and the
 * argument blocks handed to scripts. Static assertions pin the memory layout first, then the tests
 * build small values with the kit helpers, run an operation and read kind, payload, flags and
 * share count straight from the fields. Ownership is by hand: a share in a string record is given
 * back by Value_Free or by assigning over the value, so tests often hold a second share to watch
 * the count fall after the first is gone.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "code/Code_Value.h"
#include "code/ObjectBase.h"
#include "code/ValueTestKit.h"

namespace {

// Payload takes bytes 0 to 7, flags 8 to 11 and kind 12 to 15, which adds up to 16 with no
// padding. Reordering or widening a field stops the build here.
static_assert(sizeof(RValue) == 16, "a value is 16 bytes");
static_assert(offsetof(RValue, payload) == 0, "payload first");
static_assert(offsetof(RValue, flags) == 8, "flags at 8");
static_assert(offsetof(RValue, kind) == 12, "kind at 12");
// The count and length fill the last eight bytes of the 16-byte record, leaving the first eight
// for what comes before them.
static_assert(sizeof(RefString) == 16 && offsetof(RefString, refCount) == 8 && offsetof(RefString, length) == 12);
// Three eight-byte fields at 0, 8 and 16 are followed by four-byte ones from 24 on, so these
// offsets hold only with 64-bit pointers.
static_assert(offsetof(RefArray, holder) == 0 && offsetof(RefArray, items) == 8 && offsetof(RefArray, owner) == 16 &&
              offsetof(RefArray, refCount) == 24 && offsetof(RefArray, flags) == 28 &&
              offsetof(RefArray, length) == 32 && offsetof(RefArray, capacity) == 36);

using kit::Make;

TEST(ValueKind, TypeofTextOfEveryNonObjectKind)
{
    // VALUE_OBJECT has no row because the table covers non-object kinds. The last rows check that
    // numbers outside the named kinds, 16 and 0x7FFFFF, give the same fallback text as
    // VALUE_UNSET.
    const struct {
        uint32_t kind;
        const char* text;
    } rows[] = {
        {VALUE_REAL, "number"},   {VALUE_STRING, "string"},  {VALUE_ARRAY, "array"},   {VALUE_PTR, "ptr"},
        {VALUE_VEC3, "vec3"},     {VALUE_UNDEFINED, "undefined"}, {VALUE_INT32, "int32"}, {VALUE_VEC4, "vec4"},
        {VALUE_MATRIX, "vec44"},  {VALUE_INT64, "int64"},    {VALUE_ACCESSOR, "accessor"}, {VALUE_NULL, "null"},
        {VALUE_BOOL, "bool"},     {VALUE_ITERATOR, "iterator"}, {VALUE_REF, "ref"},     {VALUE_UNSET, "unknown"},
        {16, "unknown"},          {0x7FFFFF, "unknown"},
    };
    for (const auto& row : rows) {
        RValue v = Make(row.kind);
        EXPECT_STREQ(Value_KindName(&v), row.text) << "kind " << row.kind;
    }
}

TEST(ValueKind, ClassMasksLeaveUnsetOutOfEveryClass)
{
    EXPECT_TRUE(Value_IsOwningKind(VALUE_STRING));
    EXPECT_TRUE(Value_IsOwningKind(VALUE_ARRAY));
    EXPECT_TRUE(Value_IsOwningKind(VALUE_OBJECT));
    // Owning and collected are separate classes and neither contains the other: an accessor is
    // collected but not owning, a string is owning but not collected.
    EXPECT_FALSE(Value_IsOwningKind(VALUE_ACCESSOR));
    EXPECT_FALSE(Value_IsOwningKind(VALUE_PTR));
    EXPECT_TRUE(Value_IsCollectedKind(VALUE_ACCESSOR));
    EXPECT_FALSE(Value_IsCollectedKind(VALUE_STRING));
    for (uint32_t k : {VALUE_REAL, VALUE_INT32, VALUE_INT64, VALUE_BOOL}) EXPECT_TRUE(Value_IsNumericKind(k));
    EXPECT_FALSE(Value_IsNumericKind(VALUE_REF));
    // An unset value can still carry old payload bits, so counting it as owning would let a
    // release treat those bits as a pointer.
    EXPECT_FALSE(Value_IsOwningKind(VALUE_UNSET));
    EXPECT_FALSE(Value_IsCollectedKind(VALUE_UNSET));
    EXPECT_FALSE(Value_IsNumericKind(VALUE_UNSET));
}

TEST(RefType, TableHasThe32RowsInOrder)
{
    // More rows than REFTYPE_COUNT would not compile. Fewer would leave zeroed rows, whose null
    // name cannot match the "unknown" returned for code 0.
    const struct {
        int32_t code;
        const char* name;
    } rows[REFTYPE_COUNT] = {
        {0x4000001, "instance"},  {0x2000001, "ds_list"},   {0x2000002, "ds_map"},
        {0x2000004, "ds_grid"},   {0x2000008, "ds_queue"},  {0x2000010, "ds_stack"},
        {0x2000020, "ds_priority"}, {0x1000000, "object"},  {0x1000001, "sprite"},
        {0x1000002, "sound"},     {0x1000003, "room"},      {0x1000004, "path"},
        {0x1000005, "script"},    {0x1000006, "font"},      {0x1000007, "timeline"},
        {0x1000008, "shader"},    {0x1000009, "sequence"},  {0x100000A, "animcurve"},
        {0x100000B, "particle_system_resource"}, {0x4000002, "dbgref"}, {0x4000004, "particle_system_instance"},
        {0x4000008, "particle_emitter"}, {0x4000010, "particle_type"}, {0x8000001, "buffer"},
        {0x8000002, "vertex_buffer"}, {0x8000003, "vertex_format"}, {0x8000004, "surface"},
        {0x8000005, "time_source"}, {0x8000006, "layer"},   {0x8000007, "flexpanel"},
        {0x100000C, "tilemap"},   {0x100000D, "tileset"},
    };
    // Looking up both ways also requires that no two codes share a name, or the second lookup
    // would return the other code.
    for (const auto& row : rows) {
        EXPECT_STREQ(RefType_GetName(row.code), row.name);
        EXPECT_EQ(RefType_FromName(row.name), row.code) << row.name;
    }
}

TEST(RefType, UnknownCodesAndNames)
{
    EXPECT_STREQ(RefType_GetName(0x1000010), "unknown");
    EXPECT_STREQ(RefType_GetName(0), "unknown");
    EXPECT_EQ(RefType_FromName("tileset"), 0x100000D);
    // Names match by case and in full: "tile" is the start of both "tileset" and "tilemap" and
    // still gives -1, the result for no match.
    EXPECT_EQ(RefType_FromName("Tileset"), -1);
    EXPECT_EQ(RefType_FromName("tile"), -1);
    EXPECT_EQ(RefType_FromName(""), -1);
}

TEST(ValueAssetRef, FamilyPicksTheReferenceType)
{
    // The top byte of a handle picks the family and the low 24 bits are the index. Most families
    // are added to 0x1000000, so 0x0D00FFFF becomes type 0x100000D, a tileset, with index 0xFFFF.
    // Families 0x0E and 0x0F are special cases that map to the instance and particle system
    // instance types.
    const struct {
        int32_t handle;
        const char* typeName;
        int32_t index;
    } rows[] = {
        {int32_t(0x0E000005), "instance", 5},
        {int32_t(0x0F000102), "particle_system_instance", 0x102},
        {int32_t(0x01000007), "sprite", 7},
        {int32_t(0x0D00FFFF), "tileset", 0xFFFF},
        {int32_t(0x00ABCDEF), "object", 0xABCDEF},
    };
    for (const auto& row : rows) {
        RValue v;
        v.flags = 0;
        Value_InitAssetRef(&v, row.handle);
        EXPECT_EQ(v.kind, VALUE_REF);
        EXPECT_STREQ(RefType_GetName(Value_RefType(&v)), row.typeName);
        EXPECT_EQ(Value_RefIndex(&v), row.index);
    }
}

TEST(ValueAssetRef, NegativeHandleTakesTheTopByteAsFamily)
{
    RValue v;
    // The top byte has to be read as unsigned: 0x1000000 + 0xFF gives 0x10000FF. A sign-extending
    // shift would yield -1 instead and the type would come out as 0xFFFFFF.
    Value_InitAssetRef(&v, int32_t(0xFF000001));
    EXPECT_EQ(Value_RefType(&v), 0x10000FF);
    EXPECT_EQ(Value_RefIndex(&v), 1);
}

TEST(ValueString, CopySharesAndReleaseDropsTheShare)
{
    RValue a = kit::Str("hello");
    RefString* record = a.str;
    EXPECT_EQ(record->refCount, 1);
    EXPECT_EQ(record->length, 5u);

    RValue b;
    // Copying a string value adds a share to the same record instead of duplicating the text, so
    // the count goes from 1 to 2.
    Value_CopyConstruct(&b, &a);
    EXPECT_EQ(b.str, record);
    EXPECT_EQ(record->refCount, 2);

    Value_Free(&b);
    // The freed value loses its pointer, while the record lives on through the share that a still
    // holds.
    EXPECT_EQ(b.payload, 0u);
    EXPECT_EQ(record->refCount, 1);
    EXPECT_STREQ(Value_GetStringText(&a), "hello");
    Value_Free(&a);
}

TEST(ValueString, StaticRecordNeverFreesItsText)
{
    static char constant[] = "constant";
    RValue a;
    // A nonzero start value shows that storing a static string leaves the flags alone, unlike
    // Value_SetStringCopy, which clears them.
    a.flags = 3;
    Value_SetStaticString(&a, constant);
    EXPECT_EQ(a.flags, 3u);
    // The static mark is a bit inside the length word, so a reader has to mask it off to get the 8
    // characters of "constant".
    EXPECT_EQ(a.str->length, 8u | REFSTRING_STATIC);

    RValue b;
    Value_CopyConstruct(&b, &a);
    Value_Free(&b);
    // The last release must not hand the static array to the allocator
    // (that would abort): the text stays as it was.
    Value_Free(&a);
    EXPECT_STREQ(constant, "constant");
}

TEST(ValueString, NullTextsReadAsEmpty)
{
    // A string value may have no record at all. Copying it has no count to raise, and its text
    // still reads as empty.
    RValue nullRecord = Make(VALUE_STRING);
    EXPECT_STREQ(Value_GetStringText(&nullRecord), "");
    RValue copy;
    Value_CopyConstruct(&copy, &nullRecord);
    EXPECT_EQ(copy.str, nullptr);
    Value_Free(&copy);

    // A null text still produces a record, with a null text pointer and length 0, so the value
    // itself is not null.
    RValue fromNull = kit::Str(nullptr);
    ASSERT_NE(fromNull.str, nullptr);
    EXPECT_EQ(fromNull.str->text, nullptr);
    EXPECT_EQ(fromNull.str->length, 0u);
    EXPECT_STREQ(Value_GetStringText(&fromNull), "");
    Value_Free(&fromNull);

    RValue staticNull;
    Value_SetStaticString(&staticNull, nullptr);
    // With no text to protect, the length is plain 0 and carries no REFSTRING_STATIC bit.
    EXPECT_EQ(staticNull.str->length, 0u);
    EXPECT_STREQ(Value_GetStringText(&staticNull), "");
    Value_Free(&staticNull);

    RValue real = Make(VALUE_REAL);
    EXPECT_STREQ(Value_GetStringText(&real), "");
}

TEST(ValueString, SetStringCopyReleasesTheOldValueAndClearsFlags)
{
    RValue keep = kit::Str("old");
    RValue v;
    Value_CopyConstruct(&v, &keep);
    v.flags = 7;
    Value_SetStringCopy(&v, "new");
    // The count drops from 2 back to 1, which shows the share in "old" was released before "new"
    // took its place.
    EXPECT_EQ(keep.str->refCount, 1);
    EXPECT_EQ(v.flags, 0u);
    EXPECT_STREQ(Value_GetStringText(&v), "new");
    Value_Free(&v);
    Value_Free(&keep);
}

TEST(ValueAssign, SelfAssignmentChangesNothing)
{
    RValue a = kit::Str("self");
    RefString* record = a.str;
    // The value holds the sole share, so releasing the old content before taking the new share
    // would free the record that is being assigned.
    EXPECT_EQ(Value_Assign(&a, &a), &a);
    EXPECT_EQ(a.str, record);
    EXPECT_EQ(record->refCount, 1);
    EXPECT_STREQ(Value_GetStringText(&a), "self");
    Value_Free(&a);
}

TEST(ValueAssign, ReplacesAndSharesStrings)
{
    RValue a = kit::Str("a");
    RValue b = kit::Str("b");
    RefString* bRecord = b.str;
    RValue keepA;
    Value_CopyConstruct(&keepA, &a);

    // The record of "a" goes from 2 shares to 1, leaving keepA's, while the record of "b" goes
    // from 1 to 2.
    Value_Assign(&a, &b);
    EXPECT_EQ(a.str, bRecord);
    EXPECT_EQ(bRecord->refCount, 2);
    EXPECT_EQ(keepA.str->refCount, 1);

    RValue real = Make(VALUE_REAL);
    real.real = 2.5;
    real.flags = 4;
    // Assignment takes the flags from the source along with kind and payload, and drops the share
    // in "b".
    Value_Assign(&a, &real);
    EXPECT_EQ(a.kind, VALUE_REAL);
    EXPECT_EQ(a.real, 2.5);
    EXPECT_EQ(a.flags, 4u);
    EXPECT_EQ(bRecord->refCount, 1);
    Value_Free(&b);
    Value_Free(&keepA);
}

TEST(ValueAssign, TypedAssignmentsReleaseTheOldString)
{
    RValue keep = kit::Str("x");
    RValue v;
    Value_CopyConstruct(&v, &keep);
    Value_AssignIntAsReal(&v, 3);
    EXPECT_EQ(v.kind, VALUE_REAL);
    EXPECT_EQ(v.real, 3.0);
    EXPECT_EQ(keep.str->refCount, 1);

    // v holds a real at this point, so constructing over it loses no share.
    Value_CopyConstruct(&v, &keep);
    Value_AssignBool(&v, true);
    EXPECT_EQ(v.kind, VALUE_BOOL);
    // A bool keeps its truth value as a double in the payload, which is why the real field can be
    // read.
    EXPECT_EQ(v.real, 1.0);
    EXPECT_EQ(keep.str->refCount, 1);

    Value_AssignFloat(&v, 0.1f);
    // Widening keeps the float's rounding: 0.1f becomes about 0.10000000149, which is not equal to
    // the double 0.1.
    EXPECT_EQ(v.real, double(0.1f));
    Value_Free(&keep);
}

// Reports its destruction by raising a counter owned by the test, which has to outlive the object.
// The destructor is an override, so deleting through the base class is counted too.
class CountedPointee : public CInstanceBase {
public:
    explicit CountedPointee(int* deaths) : m_deaths(deaths) {}
    ~CountedPointee() override { ++*m_deaths; }

private:
    int* m_deaths;
};

TEST(ValuePointer, OnlyFreeOwnedDeletesAnOwnedPointee)
{
    int deaths = 0;
    CountedPointee* pointee = new CountedPointee(&deaths);
    RValue v = Make(VALUE_PTR);
    v.ptr = pointee;
    v.flags = VALUE_FLAG_OWNED_POINTER;
    Value_Free(&v);
    // Value_Free leaves the pointee alone and also leaves the pointer and flag in place, since the
    // Value_FreeOwned call that follows on the same value can still delete it.
    EXPECT_EQ(deaths, 0);
    Value_FreeOwned(&v);
    EXPECT_EQ(deaths, 1);

    // This pointee lives on the stack, so deleting it would be invalid. Its own destructor raises
    // the counter at the end of the scope, after the last check.
    CountedPointee borrowed(&deaths);
    RValue b = Make(VALUE_PTR);
    b.ptr = &borrowed;
    Value_FreeOwned(&b);
    EXPECT_EQ(deaths, 1);
}

TEST(ValueRead, GetRealReadsNumericKinds)
{
    RValue i = Make(VALUE_INT32);
    i.i32 = -4;
    EXPECT_EQ(Value_GetReal(&i), -4.0);
    RValue l = Make(VALUE_INT64);
    // 2 to the power 40 does not fit in 32 bits, so a read through a 32-bit integer would give 0
    // instead. A double holds it exactly.
    l.i64 = int64_t(1) << 40;
    EXPECT_EQ(Value_GetReal(&l), double(int64_t(1) << 40));
    RValue b;
    Value_InitBool(&b, true);
    EXPECT_EQ(Value_GetReal(&b), 1.0);
    RValue r;
    Value_InitRealFromInt(&r, 9);
    EXPECT_EQ(r.kind, VALUE_REAL);
    EXPECT_EQ(Value_GetReal(&r), 9.0);
}

TEST(ScriptArgs, PadsToTheDeclaredCountWithUndefined)
{
    RValue s = kit::Str("arg");
    RValue* argv[] = {&s};
    ScriptArgArray args;
    // One argument is passed and three are declared. The count becomes the larger of the two, 3,
    // and slots 1 and 2 are filled in.
    ScriptArgs_Build(&args, 1, 3, argv);
    ASSERT_EQ(args.count, 3);
    EXPECT_EQ(args.argv[0]->kind, VALUE_STRING);
    EXPECT_EQ(args.argv[0]->str, s.str);
    // The block holds its own share of the string, so s stays valid on its own and ScriptArgs_Free
    // has to give that share back.
    EXPECT_EQ(s.str->refCount, 2);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(args.argv[i]->kind, VALUE_UNDEFINED);
        EXPECT_EQ(args.argv[i]->payload, 0u);
        EXPECT_EQ(args.argv[i]->flags, 0u);
    }
    // The values follow the pointers in the same block.
    EXPECT_EQ(reinterpret_cast<char*>(args.argv[0]), reinterpret_cast<char*>(args.argv + 3));
    ScriptArgs_Free(&args);
    EXPECT_EQ(s.str->refCount, 1);
    Value_Free(&s);
}

TEST(ScriptArgs, MoreArgumentsThanDeclaredAreAllCopied)
{
    RValue a, b;
    Value_InitReal(&a, 1.0);
    Value_InitReal(&b, 2.0);
    a.flags = b.flags = 0;
    RValue* argv[] = {&a, &b};
    ScriptArgArray args;
    // Two arguments against a declared count of 0 still give 2, so surplus arguments reach the
    // script.
    ScriptArgs_Build(&args, 2, 0, argv);
    ASSERT_EQ(args.count, 2);
    EXPECT_EQ(args.argv[1]->real, 2.0);
    ScriptArgs_Free(&args);
}

} // namespace
