/*
 * Checks how built-in functions read their arguments: which value kinds each reader converts,
 * which it refuses, and the exact error text a script would see. The fixture puts an entry named
 * "foo" in the global that holds the running built-in, and the messages take their function name
 * from it. Refusals are caught by RaisedError, which gives the message text, or an empty string
 * when nothing was raised. The last tests cover instance arguments and script warnings, which
 * depend on further global state that the fixture resets.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Conversions.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Code_Nursery.h"
#include "code/Code_Prototypes.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "code/ValueTestKit.h"

using namespace kit;
using testing::HasSubstr;

namespace {

// Runs the readers as the built-in "foo".
class ArgReaders : public testing::Test {
protected:
    // The previous entry is kept and put back in TearDown, since the global would otherwise point
    // into a destroyed fixture.
    void SetUp() override
    {
        m_saved = g_CurrentBuiltin;
        g_CurrentBuiltin = &m_entry;
    }
    void TearDown() override
    {
        // Tests may turn warnings into errors, install an id reader or clear the current built-in.
        // All of that is global, so it is undone here and not in the tests, where a failed
        // assertion could skip it.
        g_CurrentBuiltin = m_saved;
        g_ErrorOnWarning = false;
        Instance_SetIdReader(nullptr);
        Nursery_Reset();
    }

private:
    BuiltinFunctionEntry m_entry = {"foo", nullptr, 1};
    BuiltinFunctionEntry* m_saved = nullptr;
};

struct ArgNumberCase {
    RValue v;
    double expected;
};

// Fractions are cut toward zero, so -3.9 gives -3. Strings may be decimal or hexadecimal and may
// end in a blank. An int64 read as 32 bits keeps its low word: 2^32 + 9 gives 9. A reference
// counts as its index, without its type.
TEST_F(ArgReaders, NumberReadersAcceptTheirKinds)
{
    ArgNumberCase cases[] = {
        {Real(3.9), 3.9}, {Real(-3.9), -3.9}, {Bool(true), 1}, {Int32(-4), -4}, {Ref(0x8000001, 6), 6}, {Int64(1LL << 40), double(1LL << 40)},
        {Str("42"), 42},  {Str("0x1F"), 31},  {Str("7 "), 7},
    };
    for (const ArgNumberCase& c : cases) {
        // The empty error text is part of the check: a reader that returned the right number but
        // also raised would fail here.
        EXPECT_EQ(RaisedError([&] { EXPECT_EQ(Arg_GetReal(&c.v, 0), c.expected); }), "") << c.expected;
        EXPECT_EQ(Arg_GetFloat(&c.v, 0), float(c.expected));
        EXPECT_EQ(Arg_GetInt64(&c.v, 0), int64_t(c.expected));
    }
    RValue r = Real(3.9), n = Real(-3.9), s = Str("42"), wide = Int64((1LL << 32) + 9), negative = Real(-1);
    EXPECT_EQ(Arg_GetInt32(&r, 0), 3);
    EXPECT_EQ(Arg_GetInt32(&n, 0), -3);
    EXPECT_EQ(Arg_GetInt32(&s, 0), 42);
    EXPECT_EQ(Arg_GetInt32(&wide, 0), 9);
    EXPECT_EQ(Arg_GetUInt32(&negative, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Arg_GetUInt32(&r, 0), 3u);
    RValue minus = Str("-2");
    EXPECT_EQ(Arg_GetFloat(&minus, 0), -2.0f) << "only the float reader takes a leading minus";
    for (ArgNumberCase& c : cases) Value_Free(&c.v);
    Value_Free(&s);
    Value_Free(&minus);
}

TEST_F(ArgReaders, AWordFromARealTruncatesWithinItsRangeAndWrapsTheEndsBeyond)
{
    // Negative reals go through the 32-bit truncation (its far end is
    // INT32_MIN), the rest through the 64-bit one (NaN 0, beyond it
    // INT64_MAX), keeping the low 32 bits.
    const struct {
        // Worked rows: 4294967298.5 is cut to 2^32 + 2, whose low word is 2. 1e20 stops at
        // INT64_MAX, whose low word is all ones, and -3e9 stops at INT32_MIN, which is 0x80000000.
        double real;
        uint32_t word;
    } kCases[] = {
        {0, 0},
        {-0.0, 0},
        {0.75, 0},
        {0xFFFFFF, 0xFFFFFF},
        {4294967295.0, 0xFFFFFFFFu},
        {4294967295.9, 0xFFFFFFFFu},
        {4294967296.0, 0},
        {4294967298.5, 2},
        {1e20, 0xFFFFFFFFu},
        {std::numeric_limits<double>::infinity(), 0xFFFFFFFFu},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {-0.5, 0},
        {-1, 0xFFFFFFFFu},
        {-2147483648.0, 0x80000000u},
        {-3e9, 0x80000000u},
        {-std::numeric_limits<double>::infinity(), 0x80000000u},
    };
    for (const auto& c : kCases) {
        const RValue v = Real(c.real);
        EXPECT_EQ(Arg_GetUInt32(&v, 0), c.word) << c.real;
    }
}

// The readers take a real, and a reference of the type asked for, in place;
// they must give what the readers of every kind give for the same value,
// at the truncation edges too.
TEST_F(ArgReaders, InPlaceReadsOfRealsAndReferencesMatchTheReadersOfEveryKind)
{
    // The values sit on both sides of the int32 limits, where cutting the fraction decides whether
    // the number still fits: 2147483647.9 does, 2147483648.0 does not. 16777217 is 2^24 + 1, which
    // a float cannot hold exactly.
    const double reals[] = {0.0,          -0.0,          0.5,           -0.5,         3.9,
                            -3.9,         2147483647.9,  2147483648.0,  -2147483648.9, -2147483649.0,
                            1e300,        -1e300,        std::nan(""),  HUGE_VAL,      16777217.0};
    constexpr int32_t kBuffer = 0x1000003;
    for (const double d : reals) {
        SCOPED_TRACE(d);
        const RValue v = Real(d);
        EXPECT_EQ(Arg_GetInt32(&v, 0), Arg_ReadInt32(&v, 0));
        EXPECT_EQ(Arg_GetUInt32(&v, 0), Arg_ReadUInt32(&v, 0));
        EXPECT_EQ(Arg_GetRefIndex(&v, 0, kBuffer, false), Arg_ReadRefIndex(&v, 0, kBuffer, false));
        const float inPlace = Arg_GetFloat(&v, 0), general = Arg_ReadFloat(&v, 0);
        // Bytes are compared because == would fail for NaN against itself and would accept 0.0 for
        // -0.0.
        EXPECT_EQ(std::memcmp(&inPlace, &general, sizeof inPlace), 0);
        const double real = Arg_GetReal(&v, 0), read = Arg_ReadReal(&v, 0);
        EXPECT_EQ(std::memcmp(&real, &read, sizeof real), 0);
    }
    // Index -1 sets all the low 32 bits, so a reader that extended its sign into the type half
    // would give a different result.
    for (const int32_t index : {0, 7, -1}) {
        const RValue ref = Ref(kBuffer, index);
        EXPECT_EQ(Arg_GetRefIndex(&ref, 0, kBuffer, false), Arg_ReadRefIndex(&ref, 0, kBuffer, false)) << index;
    }
}

struct RefusedCase {
    RValue v;
    const char* typeName;
};

TEST_F(ArgReaders, NumberReadersRefuseOtherKindsNamingArgumentNPlusOne)
{
    // A string is refused for its first character: a letter, a blank or a minus. The word beside
    // each value is the type name its message must show.
    RefusedCase cases[] = {{Str("x42"), "string"}, {Str(" 4"), "string"}, {Str("-4"), "string"}, {Undefined(), "undefined"},
                                 {Make(VALUE_NULL), "null"}};
    for (const RefusedCase& c : cases) {
        // The refused value sits at index 2 behind two valid numbers, so the message must say
        // argument 3: these readers take an index from 0 and report it from 1. The tag in brackets
        // at the end tells which reader refused.
        RValue args[3] = {Real(0), Real(0), c.v};
        const std::string type = c.typeName;
        EXPECT_THAT(RaisedError([&] { EXPECT_EQ(Arg_GetInt32(args, 2), 0); }),
                    HasSubstr("foo argument 3 incorrect type (" + type + ") expecting a Number (ZBGI32)"));
        EXPECT_THAT(RaisedError([&] { EXPECT_EQ(Arg_GetReal(args, 2), 0); }),
                    HasSubstr("foo argument 3 incorrect type (" + type + ") expecting a Number (ZBGR)"));
        EXPECT_THAT(RaisedError([&] { Arg_GetUInt32(args, 2); }),
                    HasSubstr("foo argument 3 incorrect type (" + type + ") expecting a Number (ZBGU32)"));
        EXPECT_THAT(RaisedError([&] { Arg_GetInt64(args, 2); }), HasSubstr("foo argument 3 incorrect type (" + type + ") expecting a Number"));
        // The float reader accepts a leading minus, so "-4" is no error for it and is left out.
        if (std::string(Value_GetStringText(&c.v)) != "-4") {
            EXPECT_THAT(RaisedError([&] { Arg_GetFloat(args, 2); }),
                        HasSubstr("foo argument 3 incorrect type (" + type + ") expecting a Number (DIZI)"));
        }
    }
    RValue x42 = Str("x42");
    EXPECT_THAT(RaisedError([&] { Arg_GetInt32(&x42, 0); }), HasSubstr("foo argument 1 incorrect type (string) expecting a Number (ZBGI32)"));
    for (RefusedCase& c : cases) Value_Free(&c.v);
    Value_Free(&x42);
}

TEST_F(ArgReaders, BoolReader)
{
    int x;
    // A real is true only above 0.5, so 0.5 itself is false. Pointers are true when not null, and
    // undefined is false without an error. Strings are refused, even "true".
    const struct {
        RValue v;
        bool b;
    } cases[] = {{Real(0.5), false}, {Real(0.51), true}, {Bool(true), true}, {Int32(1), true},   {Int64(0), false},
                 {Ptr(&x), true},    {Ptr(nullptr), false}, {Undefined(), false}, {Ref(0x8000001, 1), true}};
    for (const auto& c : cases) EXPECT_EQ(Arg_GetBool(&c.v, 0), c.b);
    Owned t(Str("true"));
    EXPECT_THAT(RaisedError([&] { EXPECT_FALSE(Arg_GetBool(&t, 0)); }),
                HasSubstr("foo argument 1 incorrect type (string) expecting a Boolean (ZBGB)"));
}

TEST_F(ArgReaders, StringReaderPrintsNonStrings)
{
    // The two writes build the array [1, 2] from an undefined value, to show that an array is
    // printed with its elements.
    RValue array = Undefined();
    Value_AssignReal(Array_GetWritableElement(&array, 0), 1);
    Value_AssignReal(Array_GetWritableElement(&array, 1), 2);
    // Non-strings are printed instead of refused: a real with a fraction gets two decimals, a bool
    // prints as 1, and a string value without text reads as "". Null is the kind refused below,
    // while undefined prints its name.
    struct {
        RValue v;
        const char* text;
    } cases[] = {{Str("abc"), "abc"}, {Make(VALUE_STRING), ""}, {Real(3.5), "3.50"}, {array, "[ 1,2 ]"}, {Undefined(), "undefined"},
                 {Int64(-8), "-8"},   {Bool(true), "1"}};
    for (const auto& c : cases) EXPECT_STREQ(Arg_GetString(&c.v, 0), c.text);
    const RValue null = Make(VALUE_NULL);
    EXPECT_THAT(RaisedError([&] { EXPECT_STREQ(Arg_GetString(&null, 0), ""); }),
                HasSubstr("foo argument 1 incorrect type (null) expecting a String (ZBGS)"));
    // The array is freed through its own variable and not again through the copy in cases, which
    // refers to the same elements.
    Value_Free(&array);
    Value_Free(&cases[0].v);
}

TEST_F(ArgReaders, PointerReaders)
{
    int x;
    const RValue p = Ptr(&x), r = Real(-2.5), i = Int32(-3);
    Owned s(Str("a"));
    EXPECT_EQ(Arg_GetPointer(&p, 0), &x);
    EXPECT_THAT(RaisedError([&] { EXPECT_EQ(Arg_GetPointer(&r, 0), nullptr); }),
                HasSubstr("foo argument 1 incorrect type (number) expecting a Pointer"));
    // This reader takes numbers as well, cutting -2.5 to -2, and returns a pointer as its address
    // in an int64. The plain pointer reader above refuses the same number.
    EXPECT_EQ(Arg_GetPointerOrNumber(&r, 0), -2);
    EXPECT_EQ(Arg_GetPointerOrNumber(&i, 0), -3);
    EXPECT_EQ(Arg_GetPointerOrNumber(&p, 0), int64_t(reinterpret_cast<intptr_t>(&x)));
    EXPECT_THAT(RaisedError([&] { EXPECT_EQ(Arg_GetPointerOrNumber(&s, 0), -1); }),
                HasSubstr("foo argument 1 incorrect type (string) expecting a Number or Pointer"));
}

TEST_F(ArgReaders, StructReader)
{
    RValue s;
    Value_NewStruct(&s);
    EXPECT_EQ(Arg_GetStruct(&s, 0), s.obj);
    RValue instance;
    Value_NewStruct(&instance);
    // The object is turned into an instance by changing only its kind, which is what the reader
    // looks at; the value itself still has the struct kind.
    instance.obj->m_kind = OBJECT_KIND_INSTANCE;
    EXPECT_THAT(RaisedError([&] { EXPECT_EQ(Arg_GetStruct(&instance, 0), nullptr); }), HasSubstr("foo argument 1 cannot be an instance"));
    const RValue r = Real(1);
    EXPECT_THAT(RaisedError([&] { Arg_GetStruct(&r, 0); }), HasSubstr("foo argument 1 incorrect type (number) needs to be a struct"));
    // The copy shares the object with s and differs by one extra bit in the kind word. It is
    // refused because the reader compares the whole word.
    RValue flagged = s;
    flagged.kind |= 0x1000000; // not the exact kind word
    EXPECT_THAT(RaisedError([&] { Arg_GetStruct(&flagged, 0); }), HasSubstr("needs to be a struct"));
    // The kind is put back before TearDown, so no plain struct is left marked as an instance.
    instance.obj->m_kind = OBJECT_KIND_STRUCT;
}

// These readers count arguments from 0 in their messages and write "foo ::", unlike the number
// readers, which count from 1. Scripts see this text, so the two forms must not be merged.
TEST_F(ArgReaders, ArrayAndMethodMessagesNumberFromZero)
{
    const RValue r = Real(1);
    EXPECT_THAT(RaisedError([&] { EXPECT_EQ(Arg_GetArray(&r, 0, false), nullptr); }), HasSubstr("foo :: argument 0 is not an array"));
    RValue a = Undefined();
    Array_GetWritableElement(&a, 0);
    EXPECT_EQ(Arg_GetArray(&a, 0, true), a.arr);
    // The last parameter asks for an array that may be written to. The same immutable array is
    // therefore returned for false and refused for true.
    a.arr->flags |= REFARRAY_IMMUTABLE;
    EXPECT_EQ(Arg_GetArray(&a, 0, false), a.arr);
    EXPECT_THAT(RaisedError([&] { EXPECT_EQ(Arg_GetArray(&a, 0, true), nullptr); }),
                HasSubstr("foo :: argument 0 cannot be an immutable array"));
    Owned s(Str("f"));
    EXPECT_THAT(RaisedError([&] { EXPECT_EQ(Arg_GetMethod(&s, 0, nullptr, nullptr), nullptr); }),
                HasSubstr("foo :: argument 0 is neither a method or a function"));
    RValue method;
    Value_InitObject(&method, JS_CreateFunctionObject(nullptr, 0, false));
    // The result is the argument itself, not a copy, so it lives only as long as the argument
    // does.
    EXPECT_EQ(Arg_GetMethod(&method, 0, nullptr, nullptr), &method);
    Value_Free(&a);
}

// Stands in for a resource's own validity check, which the checked reader calls with the index.
bool OnlyEvenIndices(int32_t index) { return index % 2 == 0; }

TEST_F(ArgReaders, ReferenceReaders)
{
    constexpr int32_t kSprite = 0x1000001, kSound = 0x1000002;
    const RValue sprite = Ref(kSprite, 4), five = Real(5), undef = Undefined();
    // A matching reference comes back packed, with the type in the high 32 bits and the index 4 in
    // the low ones. A plain real, as with five below, gives just its number and no type.
    EXPECT_EQ(Arg_GetRefIndex(&sprite, 0, kSprite, false), int64_t((uint64_t(kSprite) << 32) | 4));
    EXPECT_THAT(RaisedError([&] { EXPECT_EQ(Arg_GetRefIndex(&sprite, 0, kSound, false), -1); }),
                HasSubstr("foo argument 1 incorrect type (sprite) expecting a sound"));
    // With the last argument true a mismatch still gives -1 but raises nothing, so a caller can
    // try one type after another.
    EXPECT_EQ(RaisedError([&] { EXPECT_EQ(Arg_GetRefIndex(&sprite, 0, kSound, true), -1); }), "");
    EXPECT_THAT(RaisedError([&] { EXPECT_EQ(Arg_GetRefIndex(&undef, 0, kSound, false), -1); }),
                HasSubstr("foo argument 1 incorrect type (undefined) expecting a sound"));
    // A type number with no name is reported as "unknown".
    EXPECT_THAT(RaisedError([&] { Arg_GetRefIndex(&undef, 0, 0x7777, false); }), HasSubstr("expecting a unknown"));
    EXPECT_EQ(Arg_GetRefIndex(&five, 0, kSound, false), 5);

    // This reader returns the bare index without the type and checks it against a limit: with 5
    // entries, index 4 passes and 5 is refused. The next to last argument lets 5 through without
    // an error.
    EXPECT_EQ(RaisedError([&] { EXPECT_EQ(Arg_GetRef(&sprite, 0, kSprite, 5, nullptr, false, false), 4); }), "");
    EXPECT_THAT(RaisedError([&] { Arg_GetRef(&five, 0, kSound, 5, nullptr, false, false); }),
                HasSubstr("foo argument 1 invalid reference to (sound) - requested 5 max is 5"));
    EXPECT_EQ(RaisedError([&] { EXPECT_EQ(Arg_GetRef(&five, 0, kSound, 5, nullptr, true, false), 5); }), "");
    // Slot 4 is below the limit but empty, and an empty slot is refused with the same message as
    // an index out of range. The entries only need to be non-null, so the table's own address will
    // do.
    void* table[5] = {&table, &table, &table, &table, nullptr};
    const RValue four = Real(4);
    EXPECT_THAT(RaisedError([&] { Arg_GetRef(&four, 0, kSound, 5, table, false, false); }),
                HasSubstr("foo argument 1 invalid reference to (sound) - requested 4 max is 5"));

    const RValue three = Real(3), two = Real(2);
    // Here the callback decides in place of a limit and a table, so the message names no maximum.
    // Without a callback index 3 is accepted.
    EXPECT_EQ(RaisedError([&] { EXPECT_EQ(Arg_GetRefChecked(&two, 0, kSound, OnlyEvenIndices, false, false), 2); }), "");
    EXPECT_THAT(RaisedError([&] { Arg_GetRefChecked(&three, 0, kSound, OnlyEvenIndices, false, false); }),
                HasSubstr("foo argument 1 invalid reference to (sound) - requested 3"));
    EXPECT_EQ(RaisedError([&] { Arg_GetRefChecked(&three, 0, kSound, nullptr, false, false); }), "");
}

// Gives the same id for any object, so a reader returning 100003 must have gone through the
// installed id reader.
int32_t ArgumentInstanceId(const ZBObjectBase*) { return 100003; }

// The two integer readers turn an instance into its id, but the real reader refuses it and calls
// it a struct. The context check goes by the object's kind, so changing that back to a struct
// makes the same pointer fail.
TEST_F(ArgReaders, InstancesReadAsTheirIdAndGiveTheInstanceContext)
{
    RValue instance;
    Value_NewStruct(&instance);
    instance.obj->m_kind = OBJECT_KIND_INSTANCE;
    Instance_SetIdReader(ArgumentInstanceId);
    EXPECT_EQ(Arg_GetInt32(&instance, 0), 100003);
    EXPECT_EQ(Arg_GetInt64(&instance, 0), 100003);
    EXPECT_THAT(RaisedError([&] { Arg_GetReal(&instance, 0); }), HasSubstr("incorrect type (struct) expecting a Number (ZBGR)"));
    EXPECT_EQ(RaisedError([&] { Builtin_CheckInstanceContext(reinterpret_cast<CInstance*>(instance.obj)); }), "");
    instance.obj->m_kind = OBJECT_KIND_STRUCT;
    EXPECT_THAT(RaisedError([&] { Builtin_CheckInstanceContext(reinterpret_cast<CInstance*>(instance.obj)); }),
                HasSubstr("foo() must be called in an instance context"));
    // With no running built-in there is no name to print, so the message falls back to "Unknown
    // Function".
    g_CurrentBuiltin = nullptr;
    EXPECT_THAT(RaisedError([] { Builtin_CheckInstanceContext(nullptr); }), HasSubstr("Unknown Function() must be called in an instance context"));
}

TEST_F(ArgReaders, WarningsNameTheInnermostFrame)
{
    {
        // No stack frame exists yet, so the place is printed as <unknown>(0). The inner scope ends
        // this capture before the second one starts.
        ConsoleCapture capture;
        RaiseScriptWarning("odd %d", 1);
        EXPECT_EQ(capture.Output(), "Warning! - <unknown>(0) : odd 1\n");
    }
    StackFrameGuard frame("qnl_Script_walk", 9);
    ConsoleCapture capture;
    RaiseScriptWarning("slow %s", "path");
    EXPECT_EQ(capture.Output(), "Warning! - qnl_Script_walk(10) : slow path\n");
}

TEST_F(ArgReaders, ErrorOnWarningRaisesTheTextVerbatim)
{
    g_ErrorOnWarning = true;
    // The warning is formatted once, giving a text that itself contains percent signs. Raising it
    // must not use that text as a format again, or "%d" would read an argument that was never
    // passed.
    EXPECT_THAT(RaisedError([] { RaiseScriptWarning("%s", "100% sure %d"); }), HasSubstr("100% sure %d"));
}

} // namespace
