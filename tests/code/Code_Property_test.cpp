/*
 * Exercises how script values turn into numbers and text, and how objects define, read, write and
 * delete properties. The conversion tests pass a value in and inspect the out value, including its
 * kind and, for NaN, its exact bits. The property tests build a struct, act on it, then look the
 * member up again to see what really changed. Attributes travel in the flags of the value itself,
 * so one RValue serves as a whole property descriptor. Native handlers stand in for script
 * functions, and the setter reports what it received through a global variable.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "code/Code_Error.h"
#include "code/Code_Property.h"
#include "code/Code_Prototypes.h"
#include "code/Code_Variable.h"
#include "code/Code_VariableSlots.h"
#include "code/ObjectKinds.h"
#include "common/ScriptErrorCapture.h"
#include "TestModule.h"
#include "ValueTestKit.h"

using testing::HasSubstr;

namespace {

using kit::Real;
using kit::Make;
using kit::Str;

// Returns the raw 64 bits of a double by storing it as real and reading the same storage as
// payload. Make takes a payload and booleans hold their truth as a double, so Bits(1) is what
// makes a true value.
uint64_t Bits(double d)
{
    RValue v;
    v.real = d;
    return v.payload;
}

class Property : public testing::Test {
protected:
    void SetUp() override
    {
        TestRun_Reset(true);
        Variable_InitNames(0, 0);
    }
    void TearDown() override { TestRun_Reset(false); }
    // Hands back the bare object; a test that needs a value wraps it with kit::Object.
    ZBObjectBase* NewStruct()
    {
        RValue v;
        Struct_New(&v);
        return v.obj;
    }
    std::string Text(const RValue& v)
    {
        RValue out;
        Value_InitUnset(&out);
        EXPECT_EQ(JS_ToString(&out, &v), JS_STATUS_DONE);
        // The text is copied into a std::string before the value that holds it is freed; returning
        // the raw pointer would leave it dangling.
        std::string text = Value_GetStringText(&out);
        Value_Free(&out);
        return text;
    }
    // Calls the native toString handler directly, with the struct as its self instance and no
    // arguments. Text goes through JS_ToString instead, so comparing the two shows whether both
    // routes agree.
    std::string StructText(ZBObjectBase* object)
    {
        RValue out = Make(VALUE_UNDEFINED);
        Struct_ToStringNative(out, reinterpret_cast<CInstance*>(object), nullptr, 0, nullptr);
        std::string text = Value_GetStringText(&out);
        Value_Free(&out);
        return text;
    }
};

// ---- ToNumber ---------------------------------------------------------------------

struct TextNumberCase {
    const char* text;
    // Selects the field to compare: int64 for VALUE_INT64, otherwise real. The nan field takes
    // precedence over both.
    uint32_t kind;
    double real;   // VALUE_REAL
    int64_t int64; // VALUE_INT64
    // Set where the text is not a number. Such rows compare payload bits, because NaN is not equal
    // to itself.
    bool nan;
};

// Blank text counts as 0, but a hex prefix without digits, trailing letters or a second number
// give NaN. Hex is read as 1 * 16 + 15 = 31 for 0x1F and stays a real, while 0x80000000 is
// 2147483648, one more than an int32 can hold, and comes back as an int64.
TEST_F(Property, ToNumberOfTexts)
{
    const TextNumberCase cases[] = {
        {"  42  ", VALUE_REAL, 42, 0, false},
        {"0x1F", VALUE_REAL, 31, 0, false},
        {"0Xff", VALUE_REAL, 255, 0, false},
        {"0x", VALUE_REAL, 0, 0, true},
        {"0x80000000", VALUE_INT64, 0, 2147483648LL, false},
        {"12px", VALUE_REAL, 0, 0, true},
        {"", VALUE_REAL, 0, 0, false},
        {" \t\n", VALUE_REAL, 0, 0, false},
        {"-Infinity", VALUE_REAL, -INFINITY, 0, false},
        {"+Infinity", VALUE_REAL, INFINITY, 0, false},
        {"Infinity", VALUE_REAL, INFINITY, 0, false},
        {"-1.5e3", VALUE_REAL, -1500, 0, false},
        {".5", VALUE_REAL, 0.5, 0, false},
        {"abc", VALUE_REAL, 0, 0, true},
        {"\xC2\xA0" "7", VALUE_REAL, 7, 0, false},            // no-break space
        {"\xE3\x80\x80" "8\xE2\x80\xA8", VALUE_REAL, 8, 0, false}, // U+3000 before, U+2028 after
        {"1 2", VALUE_REAL, 0, 0, true},
    };
    for (const TextNumberCase& c : cases) {
        RValue text = Str(c.text);
        RValue out = Make(VALUE_UNDEFINED);
        EXPECT_EQ(JS_ToNumber(&out, &text, false), JS_STATUS_DONE);
        EXPECT_EQ(Value_Kind(&out), c.kind) << c.text;
        // The exact bit pattern is part of the expectation: failed texts give this NaN, while a
        // struct without valueOf gives 0x7ff8000000000000.
        if (c.nan) EXPECT_EQ(out.payload, 0x7fffffffffffffffull) << c.text;
        else if (c.kind == VALUE_INT64) EXPECT_EQ(out.i64, c.int64) << c.text;
        else EXPECT_EQ(out.real, c.real) << c.text;
        Value_Free(&text);
    }
}

// The last argument is what changes the kind: with false, a small hex text such as 0x1F becomes a
// real, while with true 0x10 gives the int64 16.
TEST_F(Property, ToNumberPrefersInt64ForHexWhenAsked)
{
    RValue text = Str("0x10");
    RValue out = Make(VALUE_UNDEFINED);
    JS_ToNumber(&out, &text, true);
    EXPECT_EQ(Value_Kind(&out), VALUE_INT64);
    EXPECT_EQ(out.i64, 16);
    Value_Free(&text);
}

TEST_F(Property, ToNumberOfOtherKinds)
{
    // The int32 row casts -3 to uint32_t first, so the payload's upper half is zero and the sign
    // has to come from the low 32 bits. 2^40 is below 2^53, so its double is exact and can be
    // compared with equality.
    const struct {
        RValue v;
        double expected;
    } cases[] = {
        {Real(2.5), 2.5},
        {Make(VALUE_BOOL, Bits(1)), 1},
        {Make(VALUE_INT32, uint32_t(-3)), -3},
        {Make(VALUE_INT64, uint64_t(1) << 40), double(uint64_t(1) << 40)},
        {Make(VALUE_NULL), 0},
        {Make(VALUE_UNDEFINED), 0},
    };
    for (const auto& c : cases) {
        RValue out = Make(VALUE_UNDEFINED);
        JS_ToNumber(&out, &c.v, false);
        EXPECT_EQ(Value_Kind(&out), VALUE_REAL);
        EXPECT_EQ(out.real, c.expected);
    }
    RValue array = Make(VALUE_ARRAY);
    // Starts at 9 so that an untouched result can be told from one set to 0 or NaN: arrays report
    // DONE without writing anything.
    RValue out = Real(9);
    EXPECT_EQ(JS_ToNumber(&out, &array, false), JS_STATUS_DONE);
    EXPECT_EQ(out.real, 9) << "left as it was";
}

TEST_F(Property, StructWithoutValueOfIsNaNWithoutCallingToString)
{
    RValue s = kit::Object(NewStruct());
    RValue out = Make(VALUE_UNDEFINED);
    EXPECT_EQ(JS_ToNumber(&out, &s, false), JS_STATUS_DONE);
    EXPECT_EQ(Value_Kind(&out), VALUE_REAL);
    // Compared as bits, since a comparison of reals would fail for any NaN.
    EXPECT_EQ(out.payload, 0x7ff8000000000000ull);
}

// A valueOf handler. It frees whatever the result slot holds before writing the number, because
// Value_InitReal is used here to fill a slot that no longer owns anything.
void ValueOfEleven(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    Value_Free(&result);
    Value_InitReal(&result, 11);
}

TEST_F(Property, StructValueOfGivesItsNumber)
{
    ZBObjectBase* s = NewStruct();
    // Installing a function under this name is enough to change the outcome from NaN to the number
    // it returns, here 11.
    s->SetMemberObject("valueOf", JS_CreateFunctionObject(ValueOfEleven, 0, false), 7);
    RValue v = kit::Object(s);
    RValue out = Make(VALUE_UNDEFINED);
    JS_ToNumber(&out, &v, false);
    EXPECT_EQ(out.real, 11);
}

// ---- ToString ---------------------------------------------------------------------

TEST_F(Property, ToStringOfNumbers)
{
    // Size alone does not choose the exponent form: 1e6 prints as 1e06, yet the larger 1234567
    // prints in plain digits. For small numbers 0.0001 stays plain and 1e-5 becomes 1e-05, with
    // two exponent digits. Negative zero loses its sign, and a third is cut to sixteen digits.
    const struct {
        double d;
        const char* text;
    } cases[] = {
        {0.1, "0.1"},       {-0.0, "0"},           {0, "0"},          {7, "7"},          {-2.5, "-2.5"},
        {123456, "123456"}, {1234567, "1234567"},  {1e6, "1e06"},     {1e21, "1e21"},    {1.5e-7, "1.5e-07"},
        {0.001, "0.001"},   {0.0001, "0.0001"},    {1e-5, "1e-05"},   {1.0 / 3, "0.3333333333333333"},
        {NAN, "NaN"},       {INFINITY, "Infinity"}, {-INFINITY, "-Infinity"}, {1e100, "1e100"},
    };
    for (const auto& c : cases) EXPECT_EQ(Text(Real(c.d)), c.text) << c.d;
    EXPECT_EQ(Text(Make(VALUE_INT32, 7)), "7");
    EXPECT_EQ(Text(Make(VALUE_INT64, uint64_t(-12))), "-12");
}

// Every kind listed gives some text: an array kind falls back to a fixed placeholder, and an empty
// struct prints its braces with two spaces between them.
TEST_F(Property, ToStringOfOtherKinds)
{
    RValue s = Str("text");
    EXPECT_EQ(Text(s), "text");
    Value_Free(&s);
    EXPECT_EQ(Text(Make(VALUE_UNDEFINED)), "undefined");
    EXPECT_EQ(Text(Make(VALUE_NULL)), "null");
    EXPECT_EQ(Text(Make(VALUE_BOOL, Bits(1))), "true");
    EXPECT_EQ(Text(Make(VALUE_BOOL, Bits(0))), "false");
    EXPECT_EQ(Text(Make(VALUE_ARRAY)), "[[unknown]]");
    EXPECT_EQ(Text(kit::Object(NewStruct())), "{  }");
}

// The number at the end of each message is the kind that was refused: 4 for the vec3 and 2 for the
// array.
TEST_F(Property, PrimitiveConversionOfUnknownKindsReports)
{
    RValue out;
    Value_InitUnset(&out);
    RValue vec = Make(VALUE_VEC3);
    EXPECT_EQ(ScriptError_Capture([&] { EXPECT_EQ(F_JS_ToPrimitive(&out, &vec, JS_HINT_NUMBER), JS_STATUS_FAILED); }),
              "unhandled type for F_JS_ToPrimitive (4)");
    EXPECT_FALSE(JS_IsCallable(&out));
    RValue array = Make(VALUE_ARRAY);
    EXPECT_EQ(ScriptError_Capture([&] { EXPECT_FALSE(JS_IsCallable(&array)); }), "unhandled type for JS_IsCallable 2");
}

// ---- struct text ------------------------------------------------------------------

TEST_F(Property, StructTextListsMembersInMapOrder)
{
    ZBObjectBase* s = NewStruct();
    s->SetMemberReal("a", 1, 7);
    RValue undefined = Make(VALUE_UNDEFINED);
    s->SetMemberValue("b", &undefined, 7);
    // A name wrapped in @@ is left out of the text, whereas a member whose value is undefined is
    // still listed.
    s->SetMemberReal("@@hidden@@", 3, 7);
    EXPECT_EQ(StructText(s), "{ a : 1, b : undefined }");
}

// The struct is its own member, so printing it would never end without a guard. The inner
// occurrence becomes a quoted warning, the members before it still print, and both routes to the
// text give the same result.
TEST_F(Property, StructHoldingItselfPrintsTheRecursionWarning)
{
    ZBObjectBase* s = NewStruct();
    s->SetMemberReal("n", 2, 7);
    s->SetMemberObject("self", s, 7);
    EXPECT_EQ(StructText(s), "{ n : 2, self : \"Warning: recursive struct found\" }");
    EXPECT_EQ(Text(kit::Object(s)), "{ n : 2, self : \"Warning: recursive struct found\" }");
}

// The inner struct's text is placed in the outer one without quotes, so it reads as nested braces.
TEST_F(Property, NestedStructsPrintThroughTheirToString)
{
    ZBObjectBase* inner = NewStruct();
    inner->SetMemberReal("x", 1, 7);
    ZBObjectBase* outer = NewStruct();
    outer->SetMemberObject("inner", inner, 7);
    EXPECT_EQ(StructText(outer), "{ inner : { x : 1 } }");
}

// ---- deletion ---------------------------------------------------------------------

TEST_F(Property, DeletionRules)
{
    ZBObjectBase* s = NewStruct();
    s->SetMemberReal("made", 1, 7);
    // Leaves out the configurable attribute, which is the one that deletion depends on; being
    // writable does not help.
    s->SetMemberReal("fixed", 2, VALUE_FLAG_ENUMERABLE | VALUE_FLAG_WRITABLE);
    RValue out = Make(VALUE_UNDEFINED);

    Object_DeletePropertyDefault(s, &out, "made", true);
    EXPECT_EQ(out.real, 1);
    // A deleted member is still answered with a value, whose kind is unset, so the lookup can be
    // dereferenced here.
    EXPECT_EQ(Value_Kind(s->FindMember("made")), VALUE_UNSET);
    Object_DeletePropertyDefault(s, &out, "missing", true);
    EXPECT_EQ(out.real, 1) << "absent properties delete";

    // With the last argument false a refusal is a quiet boolean 0 and the member keeps its value.
    // With true the same refusal raises a script error.
    Object_DeletePropertyDefault(s, &out, "fixed", false);
    EXPECT_EQ(Value_Kind(&out), VALUE_BOOL);
    EXPECT_EQ(out.real, 0);
    EXPECT_EQ(s->FindMember("fixed")->real, 2);
    EXPECT_EQ(ScriptError_Capture([&] { Object_DeletePropertyDefault(s, &out, "fixed", true); }),
              "Trying to delete a non-configurable variable in a strict mode script.");

    ZBObjectBase* prototype = Struct_CreatePrototype();
    Object_DeletePropertyDefault(prototype, &out, "toString", true);
    EXPECT_EQ(out.real, 1) << "the runtime's toString carries 6 and is configurable";
    EXPECT_EQ(Value_Kind(prototype->FindMember("toString")), VALUE_UNSET);
    // Puts the deleted member back with the same flags of 6, leaving the prototype as it was
    // found.
    prototype->SetMemberObject("toString", JS_CreateFunctionObject(Struct_ToStringNative, 0, false), 6);
}

// Deleting an element of an arguments object differs from deleting a struct member: the element
// then reads as undefined rather than unset, and length stays 2. Arguments 4 and 5 make "1" the
// second one, so it reads 5 before the deletion.
TEST_F(Property, ArgumentsElementsDeleteToUndefined)
{
    RValue args[2] = {Real(4), Real(5)};
    RValue arguments;
    JS_CreateArgumentsObject(&arguments, nullptr, 2, args, true);
    ZBObjectBase* object = arguments.obj;
    EXPECT_STREQ(object->m_class, "Arguments");
    RValue element;
    JS_GetProperty(object, &element, "1");
    EXPECT_EQ(element.real, 5);
    RValue out = Make(VALUE_UNDEFINED);
    Object_DeletePropertyDefault(object, &out, "1", true);
    EXPECT_EQ(out.real, 1);
    JS_GetProperty(object, &element, "1");
    EXPECT_EQ(Value_Kind(&element), VALUE_UNDEFINED);
    RValue length;
    JS_GetProperty(object, &length, "length");
    EXPECT_EQ(length.real, 2);
    EXPECT_EQ(length.flags, 6u);
    JS_GetProperty(object, &element, "callee");
    // Unset means there is no such property, in contrast to the deleted element above, which reads
    // as undefined.
    EXPECT_EQ(Value_Kind(&element), VALUE_UNSET) << "strict: no callee";
}

// ---- [[DefineOwnProperty]] ------------------------------------------------------------

RValue WithFlags(RValue v, uint32_t flags)
{
    // The value was passed by copy, so the caller's own flags stay as they were.
    v.flags = flags;
    return v;
}

// The answers are 1 for accepted, 0 for rejected, and 2 for rejected when the caller asked for a
// throw. Repeating an identical definition is accepted even with throw set.
TEST_F(Property, DefineOwnPropertyRules)
{
    ZBObjectBase* s = NewStruct();
    RValue one = WithFlags(Real(1), 7);
    EXPECT_EQ(Object_DefineOwnPropertyDefault(s, "a", &one, false), 1);
    EXPECT_EQ(s->FindMember("a")->flags, 7u);

    RValue same = WithFlags(Real(1), 7);
    EXPECT_EQ(Object_DefineOwnPropertyDefault(s, "a", &same, true), 1);

    // A frozen data property: neither configurable nor writable.
    RValue frozen = WithFlags(Real(5), VALUE_FLAG_ENUMERABLE);
    Object_DefineOwnPropertyDefault(s, "k", &frozen, false);
    // All rows target the frozen member k, which is 5 and enumerable. A new value or an added
    // attribute is refused, while the same value with fewer attributes, or an unset descriptor, is
    // accepted.
    const struct {
        RValue desc;
        bool throwOnReject;
        int32_t answer;
    } cases[] = {
        {WithFlags(Real(6), VALUE_FLAG_ENUMERABLE), false, 0},  // another value
        {WithFlags(Real(6), VALUE_FLAG_ENUMERABLE), true, 2},   // the same, with throw
        {WithFlags(Real(5), VALUE_FLAG_ENUMERABLE | VALUE_FLAG_WRITABLE), false, 0},   // writable
        {WithFlags(Real(5), VALUE_FLAG_ENUMERABLE | VALUE_FLAG_CONFIGURABLE), false, 0}, // configurable
        {WithFlags(Real(5), 0), true, 1}, // same value, fewer attributes
        {Make(VALUE_UNSET), true, 1},
    };
    for (const auto& c : cases) {
        RValue desc = c.desc;
        EXPECT_EQ(Object_DefineOwnPropertyDefault(s, "k", &desc, c.throwOnReject), c.answer);
    }
    // Checked after all the rows, so neither the refused nor the accepted definitions may have
    // altered the value.
    EXPECT_EQ(s->FindMember("k")->real, 5);

    // Clearing this flag stops new names from being added, even with a descriptor that was
    // accepted for "a" earlier.
    s->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;
    RValue added = WithFlags(Real(2), 7);
    EXPECT_EQ(Object_DefineOwnPropertyDefault(s, "new", &added, true), 2) << "not extensible";
    EXPECT_EQ(Object_DefineOwnPropertyDefault(s, "new", &added, false), 0);
}

// Three members show three outcomes. For p the accessor is not configurable, so turning it into
// data is refused. For q it is, so the change is accepted. For r one accessor replaces another,
// which raises a script error even though r is configurable.
TEST_F(Property, DefineChangingAnAccessorToDataNeedsConfigurable)
{
    ZBObjectBase* s = NewStruct();
    ZBObjectBase* accessor = ObjectBase_Allocate(2, int32_t(VALUE_UNSET), OBJECT_KIND_ACCESSOR);
    RValue fixedAccessor = WithFlags(kit::Object(accessor), VALUE_FLAG_ENUMERABLE);
    Object_DefineOwnPropertyDefault(s, "p", &fixedAccessor, false);
    RValue data = WithFlags(Real(1), VALUE_FLAG_ENUMERABLE);
    EXPECT_EQ(Object_DefineOwnPropertyDefault(s, "p", &data, false), 0);

    RValue loose = WithFlags(kit::Object(accessor), VALUE_FLAG_CONFIGURABLE);
    Object_DefineOwnPropertyDefault(s, "q", &loose, false);
    RValue asData = WithFlags(Real(1), 7);
    EXPECT_EQ(Object_DefineOwnPropertyDefault(s, "q", &asData, false), 1);
    // The descriptor asked for 7, but the resulting flags keep enumerable only if the old member
    // had it; q was made with configurable alone.
    EXPECT_EQ(s->FindMember("q")->flags, VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE) << "enumerable dropped: current lacked it";

    RValue both = WithFlags(kit::Object(accessor), VALUE_FLAG_CONFIGURABLE);
    Object_DefineOwnPropertyDefault(s, "r", &both, false);
    RValue other = WithFlags(kit::Object(ObjectBase_Allocate(2, int32_t(VALUE_UNSET), OBJECT_KIND_ACCESSOR)), VALUE_FLAG_CONFIGURABLE);
    EXPECT_EQ(ScriptError_Capture([&] { Object_DefineOwnPropertyDefault(s, "r", &other, false); }), "these are both accessors i guess??");
}

// ---- accessors and put ----------------------------------------------------------------

double g_setterGot = 0;
void Getter(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    Value_Free(&result);
    Value_InitReal(&result, 42);
}
// Records the written value in g_setterGot, or -1 when called without arguments, so a missing
// argument can be told from a written 0.
void Setter(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) { g_setterGot = argc > 0 ? args[0].real : -1; }

// Builds an accessor object with the getter in slot 0 and the setter in slot 1. A null handler
// leaves its slot unfilled, which is how the tests make properties that cannot be read or written.
ZBObjectBase* NewAccessor(BuiltinHandler getter, BuiltinHandler setter)
{
    ZBObjectBase* accessor = ObjectBase_Allocate(2, int32_t(VALUE_UNSET), OBJECT_KIND_ACCESSOR);
    BuiltinHandler parts[2] = {getter, setter};
    for (int32_t slot = 0; slot < 2; ++slot) {
        if (parts[slot] == nullptr) continue;
        RValue* cell = Object_GetOrAddSlot(accessor, slot);
        cell->obj = JS_CreateFunctionObject(parts[slot], slot, false);
        // The cell is filled field by field, so the kind must be set by hand to mark the function
        // as half of an accessor rather than a plain object member.
        cell->kind = VALUE_ACCESSOR;
        cell->flags = 0;
    }
    return accessor;
}

// Reading p runs the getter and gives 42, and writing 9 reaches the setter instead of replacing
// the member. Without a setter CanPut is false and a put with throw raises an error; without a
// getter the read gives undefined.
TEST_F(Property, AccessorsReadThroughTheGetterAndWriteThroughTheSetter)
{
    ZBObjectBase* s = NewStruct();
    s->SetMemberObject("p", NewAccessor(Getter, Setter), 7);
    RValue value;
    JS_GetValue(s, &value, "p");
    EXPECT_EQ(value.real, 42);
    EXPECT_TRUE(Object_CanPut(s, "p"));
    RValue nine = Real(9);
    Object_Put(s, &nine, "p", true);
    EXPECT_EQ(g_setterGot, 9);

    s->SetMemberObject("ro", NewAccessor(Getter, nullptr), 7);
    EXPECT_FALSE(Object_CanPut(s, "ro"));
    EXPECT_EQ(ScriptError_Capture([&] { Object_Put(s, &nine, "ro", true); }), "NoMessage");

    s->SetMemberObject("none", NewAccessor(nullptr, nullptr), 7);
    JS_GetValue(s, &value, "none");
    EXPECT_EQ(Value_Kind(&value), VALUE_UNDEFINED);
}

// A put on a missing name creates it with flags 7. On an existing member without the writable
// attribute, a put with throw off is silently dropped, so c remains 1.
TEST_F(Property, PutDefinesNewMembersAndHonoursWritable)
{
    ZBObjectBase* s = NewStruct();
    RValue two = Real(2);
    Object_Put(s, &two, "n", false);
    EXPECT_EQ(s->FindMember("n")->real, 2);
    EXPECT_EQ(s->FindMember("n")->flags, 7u);
    s->SetMemberReal("c", 1, VALUE_FLAG_ENUMERABLE);
    EXPECT_FALSE(Object_CanPut(s, "c"));
    Object_Put(s, &two, "c", false);
    EXPECT_EQ(s->FindMember("c")->real, 1);
    EXPECT_TRUE(Object_HasProperty(s, "toString")) << "inherited";
    EXPECT_FALSE(Object_HasProperty(s, "nothing"));
}

TEST_F(Property, IndexedReadsOfArrayClassObjects)
{
    ZBObjectBase* array = NewStruct();
    // The class name marks this struct as an array, whose elements sit in a separate object held
    // in slot 1 instead of being members of their own.
    array->m_class = "Array";
    array->SetMemberReal("length", 2, 6);
    ZBObjectBase* elements = ObjectBase_Allocate(2, int32_t(VALUE_UNDEFINED), OBJECT_KIND_STRUCT);
    elements->SetSlotReal(0, 10, 7);
    elements->SetSlotReal(1, 11, 7);
    array->SetSlotObject(1, elements, 6);
    RValue object = kit::Object(array);
    RValue out;
    // The index is cut, not rounded: 1.9 becomes 1 and finds 11, whereas rounding to 2 would run
    // past the end and give undefined.
    RValue truncated = Real(1.9);
    EXPECT_TRUE(JS_GetIndexed(&object, &truncated, &out));
    EXPECT_EQ(out.real, 11);
    RValue beyond = Real(5);
    // An index past the end still returns true and gives undefined. A name missing from a plain
    // struct, as tested below, returns false.
    EXPECT_TRUE(JS_GetIndexed(&object, &beyond, &out));
    EXPECT_EQ(Value_Kind(&out), VALUE_UNDEFINED);

    ZBObjectBase* plain = NewStruct();
    plain->SetMemberReal("k", 3, 7);
    RValue plainValue = kit::Object(plain);
    RValue key = Str("k");
    EXPECT_TRUE(JS_GetIndexed(&plainValue, &key, &out));
    EXPECT_EQ(out.real, 3);
    Value_Free(&key);
    key = Str("absent");
    EXPECT_FALSE(JS_GetIndexed(&plainValue, &key, &out));
    Value_Free(&key);
}

} // namespace
