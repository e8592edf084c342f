/*
 * Converts engine values to text, numbers, bool, pointer and hash keys and compares the results,
 * including the exact wording of the errors raised for refused kinds. Values come from the kit
 * makers, go through one conversion, and errors come back as text from RaisedError. Strict
 * parsing, the instance id reader and the asset name lookup are process-wide, so the fixture puts
 * them back after each of its tests. The text builder, the text buffer and the visited set that
 * stops endless recursion are also tested directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "code/Code_Array.h"
#include "code/Code_AssetNames.h"
#include "code/Code_Conversions.h"
#include "code/Code_Prototypes.h"
#include "code/Code_ValueText.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "code/ValueTestKit.h"
#include "platform/MemoryManager.h"

using namespace kit;
using testing::HasSubstr;

namespace {


// Starts from an empty builder with no buffer, so the append has to allocate. The text is copied
// into the std::string before the builder is freed; the result therefore outlives the builder's
// buffer.
std::string Text(const RValue& v)
{
    TextBuilder builder = {nullptr, 0, 0};
    TextBuilder_AppendValue(&builder, &v);
    std::string text = TextBuilder_Text(&builder);
    TextBuilder_Free(&builder);
    return text;
}

class ConversionTest : public testing::Test {
protected:
    // Runs even when an assertion ended the test early, so a test that turns strict parsing off or
    // installs a lookup cannot change the outcome of the next one.
    void TearDown() override
    {
        g_StrictNumberParsing = true;
        Instance_SetIdReader(nullptr);
        Asset_SetNameLookup(nullptr);
    }
};

// Unlike RealCase below, a row frees nothing, so the table should hold only values that own no
// string, array or object.
struct TextCase {
    RValue v;
    const char* text;
};

TEST_F(ConversionTest, ValueTextOfScalars)
{
    int x = 0;
    const std::string pointer = Text(Ptr(&x));
    // The address differs from run to run, so only its form is checked. Searching backwards from
    // position 0 can match at the start alone, which makes this a prefix test; the digits after it
    // are then parsed as hexadecimal and compared with the real address.
    EXPECT_EQ(pointer.rfind("0x", 0), 0u) << pointer;
    EXPECT_EQ(std::stoull(pointer.substr(2), nullptr, 16), reinterpret_cast<uintptr_t>(&x));
    // Whole reals print without decimals and others with two, rounded: 3.14159 gives 3.14 and
    // 0.005 gives 0.01. 1e15 still counts as whole, but 1e20, which does not fit in 64 bits, gets
    // its ".00". Negative zero loses its sign. A null pointer prints "null", while a value of the
    // null kind prints nothing.
    const TextCase cases[] = {
        {Real(3), "3"},
        {Real(3.14159), "3.14"},
        {Real(0.005), "0.01"},
        {Real(-0.0), "0"},
        {Real(1e15), "1000000000000000"},
        {Real(1e20), "100000000000000000000.00"},
        {Real(std::nan("")), "NaN"},
        {Real(-kInf), "-inf"},
        {Int32(-7), "-7"},
        {Int64(INT64_MIN), "-9223372036854775808"},
        {Bool(true), "1"},
        {Bool(false), "0"},
        {Undefined(), "undefined"},
        {Ptr(nullptr), "null"},
        {Make(VALUE_NULL), ""},
        {Make(VALUE_VEC3), ""},
        {Make(VALUE_STRING), ""},
        {Ref(0x8000001, 2), "ref buffer 2"},
        {Ref(0x1000001, 3), "ref sprite 3"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(Text(c.v), c.text);
}

TEST_F(ConversionTest, RefTextNamesAssets)
{
    // The lookup gets the type without its high bits: 0x1000001 arrives as 1. Both a null return
    // and the name "<undefined>" make the text fall back to the index, as "ref sound 0" shows.
    Asset_SetNameLookup([](int32_t index, int32_t type) -> const char* {
        if (type == 1 && index == 3) return "spr_a";
        if (type == 2 && index == 0) return "<undefined>";
        return nullptr;
    });
    EXPECT_EQ(Text(Ref(0x1000001, 3)), "ref sprite spr_a");
    EXPECT_EQ(Text(Ref(0x1000002, 0)), "ref sound 0");
    EXPECT_EQ(Text(Ref(0x1000001, -1)), "ref sprite -1");
    // The low bits are 1 and the index is 3, the very pair the lookup would name spr_a. Printing
    // the number shows that the high bits decide whether a name is used.
    EXPECT_EQ(Text(Ref(0x8000001, 3)), "ref buffer 3") << "not an asset family";
}

TEST_F(ConversionTest, UnsetPrintsNothingAndReports)
{
    // The initial "x" shows that the conversion carries on after raising: had the error left the
    // lambda early, the assignment would not have happened and "x" would remain.
    std::string text = "x";
    EXPECT_THAT(RaisedError([&] { text = Text(Unset()); }), HasSubstr("STRING argument is unset"));
    EXPECT_EQ(text, "");
}

TEST_F(ConversionTest, NestedArraysQuoteOnlyInnerStrings)
{
    // Asking an undefined value for a writable element turns it into an array. The same string is
    // quoted as an element and bare at the top level, so the converter tracks its depth in
    // g_TextNesting, which must be back at 0 once the outermost value is done.
    RValue inner = Undefined();
    Value_AssignReal(Array_GetWritableElement(&inner, 0), 2);
    RValue a = Undefined();
    RValue s = Str("a");
    Value_AssignReal(Array_GetWritableElement(&a, 0), 1);
    Value_Assign(Array_GetWritableElement(&a, 1), &s);
    Value_Assign(Array_GetWritableElement(&a, 2), &inner);
    EXPECT_EQ(Text(a), "[ 1,\"a\",[ 2 ] ]");
    EXPECT_EQ(Text(s), "a");
    EXPECT_EQ(g_TextNesting, 0);
    Value_Free(&s);
    Value_Free(&inner);
    Value_Free(&a);
}

TEST_F(ConversionTest, SelfContainingArrayPrintsTheRecursionWarning)
{
    RValue a = Undefined();
    Value_AssignReal(Array_GetWritableElement(&a, 0), 1);
    // The array now holds itself. Printing it records its address, so the second meeting yields
    // the warning instead of recursing without end. The address has to be taken out again
    // afterwards, or the next printing of the same array would start with the warning.
    Value_Assign(Array_GetWritableElement(&a, 1), &a);
    EXPECT_EQ(Text(a), "[ 1,\"Warning: recursive array found\" ]");
    EXPECT_FALSE(VisitedSet_Contains(a.arr));
    RValue empty = Make(VALUE_ARRAY);
    EXPECT_EQ(Text(empty), "\"Warning: recursive array found\"");
}

// Native methods hand their text back through the result reference, not as a return value.
void ToStringHello(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Value_InitStringCopy(&result, "hello"); }

TEST_F(ConversionTest, StructsPrintTheirToString)
{
    RValue plain;
    Value_NewStruct(&plain);
    EXPECT_EQ(Text(plain), "");

    RValue withText;
    Value_NewStruct(&withText);
    RValue method;
    Value_InitObject(&method, JS_CreateFunctionObject(ToStringHello, 0, false));
    withText.obj->SetMemberValue("toString", &method, 7);
    EXPECT_EQ(Text(withText), "hello");

    RValue a = Undefined();
    Value_Assign(Array_GetWritableElement(&a, 0), &withText);
    Value_Assign(Array_GetWritableElement(&a, 1), &plain);
    // The plain struct adds empty text, which is why nothing stands between the comma and the
    // closing bracket.
    EXPECT_EQ(Text(a), "[ hello, ]") << "a toString result is never quoted";
    Value_Free(&a);

    RValue nullObject;
    Value_InitObject(&nullObject, nullptr);
    EXPECT_EQ(Text(nullObject), "null");
}

// A struct whose toString prints the struct again meets itself in the
// visited set.
RValue g_Recursive;
// Converts the struct again from inside its own conversion. The inner call has its own builder, so
// the visited set is what links the two and ends the recursion.
void ToStringSelf(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    const std::string inner = Text(g_Recursive);
    Value_InitStringCopy(&result, ("<" + inner + ">").c_str());
}

TEST_F(ConversionTest, RecursiveStructPrintsTheWarning)
{
    Value_NewStruct(&g_Recursive);
    RValue method;
    Value_InitObject(&method, JS_CreateFunctionObject(ToStringSelf, 0, false));
    g_Recursive.obj->SetMemberValue("toString", &method, 7);
    // The outer conversion records the struct and calls toString; the inner one finds it recorded
    // and returns the quoted warning, which toString then wraps in angle brackets.
    EXPECT_EQ(Text(g_Recursive), "<\"Warning: recursive struct found\">");
    EXPECT_FALSE(VisitedSet_Contains(g_Recursive.obj));
}

TEST(VisitedSet, KeepsAddressesSortedAndReportsAMissingOne)
{
    // Elements of one array have a known address order, so the expected positions are certain:
    // cells[2] goes in first, then cells[0] lands before it at position 0.
    int cells[3] = {};
    VisitedSet_Add(&cells[2]);
    const int32_t first = VisitedSet_Add(&cells[0]);
    VisitedSet_Add(&cells[1]);
    EXPECT_EQ(first, 0);
    EXPECT_TRUE(VisitedSet_Contains(&cells[1]));
    VisitedSet_Remove(first, &cells[0]);
    // Positions shift as entries come and go. With cells[0] gone, cells[1] comes first and
    // cells[2] second, yet 0 is passed here, so the address has to identify the entry.
    VisitedSet_Remove(0, &cells[2]);
    VisitedSet_Remove(0, &cells[1]);
    EXPECT_FALSE(VisitedSet_Contains(&cells[1]));
    ConsoleCapture capture;
    VisitedSet_Remove(0, &cells[1]);
    EXPECT_EQ(capture.Debug(), "This should not happen\n");
}

TEST(TextBuilder, ReserveGrowsByHalfAndKeepsTheText)
{
    TextBuilder builder = {nullptr, 0, 0};
    TextBuilder_AppendText(&builder, "abcd", 4);
    const int32_t firstCapacity = builder.capacity;
    EXPECT_GE(firstCapacity, 5);
    TextBuilder_AppendText(&builder, "efghijklmnop", 12);
    EXPECT_STREQ(builder.data, "abcdefghijklmnop");
    EXPECT_EQ(builder.length, 16);
    // 4 + 12 characters and a terminator need 17 bytes; 17 * 3 / 2 in integer arithmetic is 25.
    EXPECT_EQ(builder.capacity, (16 + 1) * 3 / 2) << "raised to (length + n) * 3 / 2";
    TextBuilder_Free(&builder);
    EXPECT_EQ(builder.data, nullptr);
    EXPECT_EQ(builder.capacity, 0);
}

TEST(TextBuffer, GrowsToTwiceItsCapacityOrTheNeededSize)
{
    // Cursor, buffer and capacity are passed by address because growing may move the text.
    // Counting the terminator, "ab" needs 3 of 4 bytes, "cd" brings it to 5 and doubles to 8, ten
    // digits make 15 and double to 16, and twenty more need 35, which is above 32.
    int32_t capacity = 4;
    char* buffer = String_AllocBuffer(capacity);
    char* cursor = buffer;
    *cursor = '\0';
    String_AppendText(&cursor, &buffer, &capacity, "ab");
    EXPECT_EQ(capacity, 4);
    String_AppendText(&cursor, &buffer, &capacity, "cd");
    EXPECT_EQ(capacity, 8);
    String_AppendText(&cursor, &buffer, &capacity, "0123456789");
    EXPECT_EQ(capacity, 16);
    String_AppendText(&cursor, &buffer, &capacity, "0123456789abcdefghij");
    EXPECT_EQ(capacity, 35) << "the needed size when twice is not enough";
    EXPECT_STREQ(buffer, "abcd01234567890123456789abcdefghij");
    EXPECT_EQ(cursor - buffer, 34);
    EXPECT_EQ(String_BoundedLength(buffer, 100), 34);
    EXPECT_EQ(String_BoundedLength(buffer, 3), 3);
    // Frees the current pointer, since the one first allocated may have been replaced while
    // growing.
    MemoryManager_FreePtr(buffer);
}

struct RealCase {
    RValue v;
    double expected;
    // A row owns the value it was made with.
    ~RealCase() { Value_Free(&v); }
};

TEST_F(ConversionTest, ToRealTable)
{
    const RealCase cases[] = {
        {Real(2.5), 2.5}, {Bool(true), 1}, {Int32(-3), -3}, {Ref(0x8000001, 7), 7},
        {Int64(1LL << 40), double(1LL << 40)}, {Str("0x1F_FF"), 8191}, {Make(VALUE_STRING), 0},
    };
    // Iterates by reference: a copied row would run the destructor on its value too.
    for (const RealCase& c : cases) EXPECT_EQ(Value_ToReal(&c.v), c.expected);
}

// Each text is the part of the message that the conversion must raise; an empty one means that it
// must raise nothing.
struct ConversionError {
    RValue v;
    const char* real;
    const char* int32;
    const char* int64;
    const char* boolean;
    const char* pointer;    // A row owns the value it was made with.
    ~ConversionError() { Value_Free(&v); }
};

TEST_F(ConversionTest, RefusedKindsAndTheirMessages)
{
    RValue array = Undefined();
    Array_GetWritableElement(&array, 0);
    // The wording is not uniform and is pinned as it stands: the 64-bit conversion says INT64 for
    // arrays but I64 elsewhere, and the null kind is named for reals but numbered for the others.
    // Bool accepts undefined, and pointer accepts arrays and unparsable strings.
    const ConversionError cases[] = {
        {array, "REAL argument incorrect type array", "I32 argument is array", "INT64 argument is array", "bool argument is array", ""},
        {Undefined(), "REAL argument incorrect type undefined", "I32 argument is undefined", "I64 argument is undefined", "",
         "PTR argument is undefined"},
        {Unset(), "REAL argument is unset", "I32 argument is unset", "I64 argument is unset", "bool argument is unset", "PTR argument is unset"},
        {Make(VALUE_NULL), "REAL argument incorrect type null", "I32 argument incorrect type 12", "I64 argument incorrect type 12",
         "bool argument incorrect type 12", "PTR argument incorrect type 12"},
        {Str("12abc"), "unable to convert string \"12abc\" to number", "unable to convert string \"12abc\" to integer",
         "unable to convert string \"12abc\" to int64", "unable to convert string \"12abc\" to bool", ""},
    };
    for (const ConversionError& c : cases) {
        const auto check = [](const char* expected, const std::function<void()>& fn) {
            const std::string error = RaisedError(fn);
            // Silence needs its own comparison, because every message contains the empty string
            // and HasSubstr would accept any error.
            if (*expected == '\0')
                EXPECT_EQ(error, "");
            else
                EXPECT_THAT(error, HasSubstr(expected));
        };
        check(c.real, [&] { Value_ToReal(&c.v); });
        check(c.int32, [&] { Value_ToInt32(&c.v); });
        check(c.int64, [&] { Value_ToInt64(&c.v); });
        check(c.boolean, [&] { Value_ToBool(&c.v); });
        check(c.pointer, [&] { Value_ToPointer(&c.v); });
    }
    Value_Free(&array);
}

TEST_F(ConversionTest, LenientParsingTakesTheLeadingNumber)
{
    const Owned s(Str("12abc"));
    g_StrictNumberParsing = false;
    EXPECT_EQ(RaisedError([&] { EXPECT_EQ(Value_ToReal(&s), 12); }), "");
    EXPECT_EQ(RaisedError([&] { EXPECT_EQ(Value_ToInt64(&s), 12); }), "");
    // The 32-bit conversion still refuses trailing text with strict parsing off, unlike the real
    // and 64-bit ones.
    EXPECT_THAT(RaisedError([&] { Value_ToInt32(&s); }), HasSubstr("unable to convert string \"12abc\" to integer"));
    const Owned r(Str("ref 7"));
    EXPECT_EQ(Value_ToReal(&r), 7);
}

TEST_F(ConversionTest, IntegerConversions)
{
    const RValue big = Real(kInf), small = Real(-kInf), nan = Real(std::nan("")), trunc = Real(-3.9);
    // The 64-bit conversion clamps to its range, turns NaN into 0 and cuts fractions toward zero,
    // so -3.9 becomes -3.
    EXPECT_EQ(Value_ToInt64(&big), INT64_MAX);
    EXPECT_EQ(Value_ToInt64(&small), INT64_MIN);
    EXPECT_EQ(Value_ToInt64(&nan), 0);
    EXPECT_EQ(Value_ToInt64(&trunc), -3);
    EXPECT_EQ(Value_ToInt32(&trunc), -3);
    const RValue beyond = Real(1e20);
    // The 32-bit conversion does not clamp: 1e20 gives the smallest value, not the largest, and a
    // wide integer keeps its low 32 bits, so 2^32 + 5 gives 5.
    EXPECT_EQ(Value_ToInt32(&beyond), INT32_MIN);
    EXPECT_EQ(Value_ToInt64(&beyond), INT64_MAX);
    const RValue ref = Ref(0x8000001, -2);
    EXPECT_EQ(Value_ToInt64(&ref), -2);
    const RValue wide = Int64((1LL << 32) + 5);
    EXPECT_EQ(Value_ToInt32(&wide), 5);
}

TEST_F(ConversionTest, BoolAndPointerConversions)
{
    int x;
    // True means above 0.5, not merely nonzero: 0.5 and -1 are both false. Numeric strings follow
    // the same threshold.
    const struct Row {
        RValue v;
        bool b;
        ~Row() { Value_Free(&v); }
    } bools[] = {{Real(0.5), false}, {Real(0.6), true}, {Int32(-1), false}, {Int64(2), true}, {Ptr(&x), true}, {Ptr(nullptr), false},
                 {Undefined(), false}, {Str("TRUE"), true}, {Str("0.6"), true}, {Make(VALUE_STRING), false}};
    for (const auto& c : bools) EXPECT_EQ(Value_ToBool(&c.v), c.b);
    const Owned hex(Str("ff"));
    const RValue real = Real(12.7), i = Int32(-1);
    // Strings are read as hexadecimal even without a prefix, reals lose their fraction, and a
    // negative 32-bit integer keeps its sign when widened.
    EXPECT_EQ(Value_ToPointer(&hex), 255);
    EXPECT_EQ(Value_ToPointer(&real), 12);
    EXPECT_EQ(Value_ToPointer(&i), -1);
}

int32_t ConvertedInstanceId(const ZBObjectBase*) { return 100007; }

TEST_F(ConversionTest, InstancesConvertToTheirId)
{
    RValue instance;
    Value_NewStruct(&instance);
    // The kind alone makes a struct convert as an instance, through the installed id reader; the
    // plain struct below is refused.
    instance.obj->m_kind = OBJECT_KIND_INSTANCE;
    Instance_SetIdReader(ConvertedInstanceId);
    EXPECT_EQ(Value_ToReal(&instance), 100007);
    EXPECT_EQ(Value_ToInt32(&instance), 100007);
    EXPECT_EQ(Value_ToInt64(&instance), 100007);
    RValue plain;
    Value_NewStruct(&plain);
    EXPECT_THAT(RaisedError([&] { Value_ToReal(&plain); }), HasSubstr("REAL argument incorrect type struct"));
    EXPECT_THAT(RaisedError([&] { Value_ToInt32(&plain); }), HasSubstr("I32 argument incorrect type 6"));
    instance.obj->m_kind = OBJECT_KIND_STRUCT;
}

TEST_F(ConversionTest, HashKeys)
{
    const Owned s(Str("abc"));
    const RValue undef = Undefined(), i = Int32(-5), r = Real(7.9), none = Make(VALUE_STRING), unset = Unset();
    // The string hash has its top bit set and must widen without sign, hence the unsigned literal.
    // For reals the two functions differ: Arg_GetHash returns the raw bits, while Value_Hash32
    // truncates 7.9 to 7.
    EXPECT_EQ(Arg_GetHash(&s), int64_t(0xCADBBE3Du));
    EXPECT_EQ(Value_Hash32(&s), 0xCADBBE3Du);
    EXPECT_EQ(Arg_GetHash(&undef), 1);
    EXPECT_EQ(Value_Hash32(&undef), 1u);
    EXPECT_EQ(Arg_GetHash(&i), -5);
    EXPECT_EQ(Value_Hash32(&r), 7u);
    EXPECT_EQ(Arg_GetHash(&r), int64_t(r.payload));
    EXPECT_EQ(Arg_GetHash(&none), 0);
    EXPECT_THAT(RaisedError([&] { Arg_GetHash(&unset); }), HasSubstr("HASH argument is unset"));
    EXPECT_THAT(RaisedError([&] { Value_Hash32(&unset); }), HasSubstr("HASH argument is unset"));
}

} // namespace
