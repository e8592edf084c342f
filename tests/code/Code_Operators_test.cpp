/*
 * Checks arithmetic and comparison on values of mixed kinds: the compound, step and expression
 * forms of the operators, the real remainder, and Value_Compare with the relations beside it. The
 * kinds of both operands, and which side each stands on, decide the kind of the result or the
 * error raised. Most tests are tables whose rows are run through RaisedError, which yields an
 * empty text when nothing was raised. Strings and arrays hold shares that must be given back, by a
 * row's destructor or by Value_Free. The comparisons also depend on the global g_MathEpsilon, so
 * tests that change it put it back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "code/Code_Array.h"
#include "code/Code_Conversions.h"
#include "code/Code_Operators.h"
#include "code/Code_Prototypes.h"
#include "code/ValueTestKit.h"

using namespace kit;
using testing::HasSubstr;

namespace {

const double kNaN = std::nan("");

enum class Op { Add, Sub, Mul, Div, Mod };

// The result replaces the left operand, so callers pass a copy when they still need the original.
RValue* Apply(Op op, RValue* a, const RValue* b)
{
    switch (op) {
    case Op::Add: return Value_AddAssign(a, b);
    case Op::Sub: return Value_SubAssign(a, b);
    case Op::Mul: return Value_MulAssign(a, b);
    case Op::Div: return Value_DivAssign(a, b);
    case Op::Mod: return Value_ModAssign(a, b);
    }
    // Reached only by a value outside the enumeration, as each operator returns from its own case.
    return a;
}

// The result of a compound operator as "kind:value" text.
std::string Describe(const RValue& v)
{
    // Reals are printed with six decimals, so 3.5 becomes "real:3.500000" and smaller differences
    // don't show. Kinds without a case of their own give just their number, so two such values of
    // one kind look alike.
    switch (Value_Kind(&v)) {
    case VALUE_REAL: return "real:" + std::to_string(v.real);
    case VALUE_INT32: return "int32:" + std::to_string(v.i32);
    case VALUE_INT64: return "int64:" + std::to_string(v.i64);
    case VALUE_STRING: return std::string("string:") + (v.str != nullptr && v.str->text != nullptr ? v.str->text : "");
    default: return "kind:" + std::to_string(Value_Kind(&v));
    }
}

struct ArithmeticCase {
    RValue a;
    Op op;
    RValue b;
    std::string expected;
    // A row owns the values it was made with.
    ~ArithmeticCase()
    {
        Value_Free(&a);
        Value_Free(&b);
    }
};

TEST(ValueOperators, KindPairTable)
{
    // Integer division cuts towards zero, so -9 / 2 is -4, and 32-bit results wrap, so INT32_MAX +
    // 1 is -2147483648. The two rows with INT32_MIN and -1 have fixed answers because the plain
    // C++ expressions overflow. The side matters too: int32 plus bool stays int32, but bool plus
    // int32 is a real. A number times a string repeats the string, and a count of 0 or less gives
    // an empty one.
    const ArithmeticCase cases[] = {
        {Int32(7), Op::Div, Int32(2), "int32:3"},
        {Int32(7), Op::Div, Real(2), "real:3.500000"},
        {Int32(-7), Op::Mod, Int32(2), "int32:-1"},
        {Int32(-5), Op::Mul, Int64(2), "int64:-10"},
        {Int32(2), Op::Add, Real(0.5), "real:2.500000"},
        {Int32(2), Op::Add, Int64(5), "int64:7"},
        {Int32(2), Op::Add, Bool(true), "int32:3"},
        {Int32(INT32_MAX), Op::Add, Int32(1), "int32:-2147483648"},
        {Int32(3), Op::Mul, Real(0.5), "real:1.500000"},
        {Int32(INT32_MIN), Op::Div, Int32(-1), "int32:-2147483648"},
        {Int32(INT32_MIN), Op::Mod, Int32(-1), "int32:0"},
        {Int64(9), Op::Sub, Int32(10), "int64:-1"},
        {Int64(9), Op::Sub, Real(0.5), "real:8.500000"},
        {Int64(-9), Op::Div, Int32(2), "int64:-4"},
        {Int64(-9), Op::Mod, Int64(4), "int64:-1"},
        {Int64(3), Op::Mul, Bool(true), "real:3.000000"},
        {Real(7.5), Op::Mod, Int32(2), "real:1.500000"},
        {Real(1), Op::Add, Str("5"), "real:6.000000"},
        {Bool(true), Op::Add, Int32(1), "real:2.000000"},
        {Str("5"), Op::Sub, Real(1), "real:4.000000"},
        {Str("9"), Op::Div, Real(2), "real:4.500000"},
        {Str("9"), Op::Mod, Real(4), "real:1.000000"},
        {Str("ab"), Op::Add, Str("cd"), "string:abcd"},
        {Real(3), Op::Mul, Str("ab"), "string:ababab"},
        {Real(0), Op::Mul, Str("ab"), "string:"},
        {Real(-1), Op::Mul, Str("ab"), "string:"},
        {Int32(2), Op::Mul, Str("xy"), "string:xyxy"},
        {Int32(5), Op::Mul, Str("abc"), "string:abcabcabcabcabc"},
    };
    for (const ArithmeticCase& c : cases) {
        RValue a;
        // The operator works in place, so it gets a copy that holds its own share; the row's value
        // stays whole for its destructor.
        Value_CopyConstruct(&a, &c.a);
        EXPECT_EQ(RaisedError([&] { Apply(c.op, &a, &c.b); }), "") << c.expected;
        EXPECT_EQ(Describe(a), c.expected);
        Value_Free(&a);
    }
}

TEST(ValueOperators, RealDivisionByZeroIsInfinite)
{
    RValue a = Real(1);
    RValue zero = Real(0);
    // Only real division is this lenient: the error table expects "divide by zero" for integer
    // operands.
    EXPECT_EQ(RaisedError([&] { Value_DivAssign(&a, &zero); }), "");
    EXPECT_EQ(a.real, kInf);
}

struct ErrorCase {
    RValue a;
    Op op;
    RValue b;
    // Only a part of the raised text. The pointer rows stop at "0x", because the address differs
    // from run to run.
    const char* message;
    // A row owns the values it was made with.
    ~ErrorCase()
    {
        Value_Free(&a);
        Value_Free(&b);
    }
};

TEST(ValueOperators, ErrorTable)
{
    // Lends its address to the pointer rows; its value is not used.
    int target = 0;
    // A remainder by NaN is refused just like one by 0. A string on the left is parsed for a
    // remainder, but adding a number to it is an error even for "5", and multiplying it doesn't
    // repeat it. In the last row 2 * 2147483647 is 4294967294 bytes, past the limit in the
    // message.
    const ErrorCase cases[] = {
        {Int32(1), Op::Mod, Int32(0), "unable to mod by 0"},
        {Real(1), Op::Mod, Real(0), "unable to mod by 0"},
        {Real(1), Op::Mod, Real(kNaN), "unable to mod by 0"},
        {Int64(1), Op::Mod, Int32(0), "unable to mod by 0"},
        {Str("4"), Op::Mod, Real(0), "unable to mod by 0"},
        {Int32(1), Op::Div, Int32(0), "divide by zero"},
        {Int32(1), Op::Div, Int64(0), "divide by zero"},
        {Int64(1), Op::Div, Int32(0), "divide by zero"},
        {Str("5"), Op::Add, Real(1), "unable to add a number to string"},
        {Str("ab"), Op::Mul, Real(3), "invalid type for *= lhs=ab (type=1), rhs=3 (type=0)"},
        {Real(1), Op::Div, Ptr(&target), "invalid type for /= lhs=1 (type=0), rhs=0x"},
        {Int32(1), Op::Mod, Ptr(&target), "invalid type for %= lhs=1 (type=7), rhs=0x"},
        {Undefined(), Op::Add, Real(1), "invalid type for += lhs=undefined (type=5), rhs=1 (type=0)"},
        {Undefined(), Op::Sub, Real(1), "invalid type for -= lhs=undefined (type=5), rhs=1 (type=0)"},
        {Real(1), Op::Add, Str("x"), "unable to convert string \"x\" to number"},
        // The result could not be a string at all: nothing is allocated for it.
        {Int32(INT32_MAX), Op::Mul, Str("ab"), "*= :: the repeated string would be longer than 2147483647 bytes"},
    };
    for (const ErrorCase& c : cases) {
        RValue a;
        Value_CopyConstruct(&a, &c.a);
        const std::string before = Describe(a);
        EXPECT_THAT(RaisedError([&] { Apply(c.op, &a, &c.b); }), HasSubstr(c.message));
        // A failed operator must leave its left operand as it was. The one row this leaves out is
        // "4" modulo 0, where the string on the left is parsed as a number first.
        if (Value_Kind(&c.a) != VALUE_STRING || c.op == Op::Add || c.op == Op::Mul) {
            EXPECT_EQ(Describe(a), before) << c.message;
        }
        Value_Free(&a);
    }
}

TEST(ValueOperators, StepOperators)
{
    RValue s = Str("5");
    // The text is parsed and the value becomes the real 6. It holds no string any more, so nothing
    // is freed at the end.
    Value_Increment(&s);
    EXPECT_EQ(Describe(s), "real:6.000000");
    RValue i = Int32(INT32_MIN);
    // Wraps around: one below the smallest int32 is the largest.
    Value_Decrement(&i);
    EXPECT_EQ(Describe(i), "int32:2147483647");
    RValue b = Bool(true);
    Value_Increment(&b);
    EXPECT_EQ(Describe(b), "real:2.000000");
    RValue l = Int64(-1);
    Value_Increment(&l);
    EXPECT_EQ(Describe(l), "int64:0");
    RValue u = Undefined();
    // A step operator has one operand, so the message names it on both sides.
    EXPECT_THAT(RaisedError([&] { Value_Increment(&u); }), HasSubstr("invalid type for ++ lhs=undefined (type=5), rhs=undefined (type=5)"));
    EXPECT_THAT(RaisedError([&] { Value_Decrement(&u); }), HasSubstr("invalid type for -- lhs=undefined"));
}

TEST(ValueOperators, AddingPlainNumbers)
{
    RValue i = Int32(2);
    // Adding a double turns an int32 into a real, while adding an int below keeps the kind of the
    // left side, int32 or int64.
    Value_AddAssignReal(&i, 0.5);
    EXPECT_EQ(Describe(i), "real:2.500000");
    RValue j = Int32(2);
    Value_AddAssignInt(&j, 3);
    EXPECT_EQ(Describe(j), "int32:5");
    RValue l = Int64(2);
    Value_AddAssignInt(&l, -3);
    EXPECT_EQ(Describe(l), "int64:-1");
    RValue s = Str("1");
    // Even a string that reads as a number is refused, and it is still a string afterwards, so it
    // must be freed below.
    EXPECT_THAT(RaisedError([&] { Value_AddAssignReal(&s, 1); }), HasSubstr("unable to add a number to string"));
    EXPECT_THAT(RaisedError([&] { Value_AddAssignInt(&s, 1); }), HasSubstr("unable to add a number to string"));
    Value_Free(&s);
    RValue u = Undefined();
    // The plain 2 appears in the message as type 0, the number that reals have in the error table.
    EXPECT_THAT(RaisedError([&] { Value_AddAssignInt(&u, 2); }), HasSubstr("invalid type for += lhs=undefined (type=5), rhs=2 (type=0)"));
}

TEST(ValueOperators, ExpressionFormsLeaveTheirOperands)
{
    RValue a = Str("ab");
    RValue b = Str("cd");
    // Needs no value beforehand, as the copying forms build their result in it.
    RValue dst;
    Value_CopyAdd(&dst, &a, &b);
    EXPECT_EQ(Describe(dst), "string:abcd");
    EXPECT_EQ(Describe(a), "string:ab");
    // Gives back the joined string before dst is used again. The results after it are numbers and
    // hold nothing.
    Value_Free(&dst);
    RValue seven = Int32(7);
    // The kind of the plain number counts: 7 divided by the real 2 is 3.5, while 7 times the int 3
    // stays int32 at 21.
    Value_CopyDivReal(&dst, &seven, 2);
    EXPECT_EQ(Describe(dst), "real:3.500000");
    Value_CopyMulInt(&dst, &seven, 3);
    EXPECT_EQ(Describe(dst), "int32:21");
    Value_CopySubInt(&dst, &seven, 10);
    EXPECT_EQ(Describe(dst), "int32:-3");
    Value_RealDiv(&dst, 1, &seven);
    EXPECT_EQ(Describe(dst), "real:0.142857");
    // Computes 1 - 7, and the result is a real although the operand is an int32.
    Value_OneMinus(&dst, &seven);
    EXPECT_EQ(Describe(dst), "real:-6.000000");
    EXPECT_EQ(Describe(seven), "int32:7");
    Value_Free(&a);
    Value_Free(&b);
}

// The sum of two call results: whatever their kinds, dst ends as the sum and
// every share the operands and the old dst held is given back.
TEST(ValueOperators, TheSumOfTemporariesReleasesThem)
{
    // Has no destructor, unlike the rows of the other tables: the call under test releases a and
    // b, and a second release would give back shares nobody holds.
    struct Row {
        RValue a, b, dst;
        std::string expected;
    };
    RValue kept = Str("kept");
    // Remembers the string's record so that its count can be read after the rows are done.
    RefString* keptRecord = kept.str;
    // Each call takes one more share of the same string. The last row uses two, as operand and as
    // old destination, so the count stands at 3 until that row is added.
    auto share = [&] {
        RValue v;
        Value_CopyConstruct(&v, &kept);
        return v;
    };
    Row rows[] = {
        {Real(2), Real(3.5), Real(9), "real:5.500000"},
        {Real(2), Real(3), Undefined(), "real:5.000000"},
        {Real(1), Real(2), Str("old"), "real:3.000000"},
        {Int32(4), Real(1), Real(0), "real:5.000000"},
        {Str("ab"), Str("cd"), Real(0), "string:abcd"},
        {share(), Str("!"), share(), "string:kept!"},
    };
    // The row is taken by plain reference because the call uses up its operands and replaces dst.
    for (Row& row : rows) {
        Value_AddTemporaries(&row.dst, &row.a, &row.b);
        EXPECT_EQ(Describe(row.dst), row.expected);
        Value_Free(&row.dst);
    }
    EXPECT_EQ(keptRecord->refCount, 1) << "both shares of the last row went back";
    Value_Free(&kept);
}

struct CompareCase {
    RValue a;
    RValue b;
    // True asks for an order, as < does, and false only for equality. It decides what happens to
    // text that can't be parsed: an error when ordering, plain inequality otherwise.
    bool ordering;
    // Negative, zero or positive as usual, except that -2 means the two have no order.
    int32_t expected;
    const char* why;
    // A row owns the values it was made with.
    ~CompareCase()
    {
        Value_Free(&a);
        Value_Free(&b);
    }
};

// The remainder by integers where both numbers are whole, else the
// library's: each pair gives the library's bits, the zero's sign and the
// not-a-number included.
TEST(RealRemainder, GivesTheLibrarysBitsForEveryPair)
{
    const double kTwo53 = 9007199254740992.0;
    const double kInfinity = INFINITY;
    // Covers both signs, zeros, fractions, infinities, NaN and whole numbers around 2^31 and 2^53.
    // From 2^53 on, a double can no longer hold every integer.
    const struct {
        double x;
        double y;
    } pairs[] = {
        {725, 360},   {-725, 360},  {725, -360},       {-725, -360},      {720, 360},         {-720, 360},     {0, 360},
        {-0.0, 360},  {359, 360},   {-1, 360},         {7.5, 2},          {-7.5, 2},          {7, 2.5},        {1e300, 7},
        {kTwo53, 3},  {-kTwo53, 3}, {kTwo53 - 1, 3},   {1 - kTwo53, 7},   {kTwo53 - 1, kTwo53 - 2}, {5, kTwo53}, {5, 0},
        {-0.0, 0},    {kNaN, 3},    {3, kNaN},         {kInfinity, 3},    {3, kInfinity},     {-3, -kInfinity}, {1, 1e-300},
        {2147483648.0, -1}, {-2147483648.0, -1}, {4294967297.0, 65536},
    };
    for (const auto& p : pairs) {
        const double expected = std::fmod(p.x, p.y);
        const double got = Real_Remainder(p.x, p.y);
        // Compares bits, since == would take -0.0 for 0.0 and would call two NaNs different. For
        // -720 and 360 the answer must be -0.0.
        EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(expected)) << p.x << " mod " << p.y << ": " << got << ", not " << expected;
    }
}

TEST(ValueCompare, KindPairTable)
{
    int x = 0, y = 0;
    // Where two locals lie in memory isn't fixed, so they are sorted first to give the pointer
    // rows known answers.
    int* lower = &x < &y ? &x : &y;
    int* higher = &x < &y ? &y : &x;
    // A real meets an int32 in single precision, where 16777217 rounds to 16777216 and counts as
    // equal; against an int64 both stay doubles and differ. INT32_MIN - 1 wraps to 2147483647 in
    // 32 bits, so INT32_MIN comes after 1 there, but before it in 64 bits. Pointers run the other
    // way from numbers: the lower address gives 1. For pairs without a rule, 1 or -1 only means
    // not equal.
    const CompareCase cases[] = {
        {Real(1), Int32(1), false, 0, "real against int32"},
        {Real(0.1 + 0.2), Real(0.3), false, 0, "within the epsilon"},
        {Real(1.000001), Int32(1), false, 0, "single precision"},
        {Real(16777217), Int32(16777216), false, 0, "single precision loses the last bit"},
        {Real(16777217), Int64(16777216), false, 1, "int64 compares in double"},
        {Real(kNaN), Real(kNaN), false, -2, "NaN is unordered"},
        {Real(kNaN), Real(1), true, -2, "NaN is unordered"},
        {Real(kInf), Real(kInf), false, 0, "equal infinities"},
        {Real(-kInf), Real(kInf), true, -1, "opposite infinities"},
        {Real(3), Undefined(), false, -2, "undefined against a number"},
        {Undefined(), Int32(3), true, -2, "undefined against a number"},
        {Undefined(), Undefined(), false, 0, "undefined against undefined"},
        {Real(2), Real(1), true, 1, "after"},
        {Int32(1), Int32(2), true, -1, "before"},
        {Int32(INT32_MIN), Int32(1), true, 1, "32-bit difference wraps"},
        {Int32(INT32_MIN), Int64(1), true, -1, "64-bit difference"},
        {Int64(5), Int64(5), false, 0, "int64"},
        {Ref(REFTYPE_INSTANCE, 3), Int32(3), false, 0, "ref against int32 by index"},
        {Ref(REFTYPE_INSTANCE, 3), Ref(REFTYPE_SCRIPT, 3), false, 1, "refs by whole payload"},
        {Bool(true), Int32(1), false, 0, "bool against int32"},
        {Bool(true), Int64(2), true, -1, "bool against int64"},
        {Bool(true), Real(1), false, 0, "bool against real"},
        {Str("abc"), Str("abd"), true, -1, "bytes"},
        {Str("\xC3\xA9"), Str("z"), true, 1, "bytes are unsigned"},
        {Str("b"), Str("b"), false, 0, "same text"},
        {Str("3"), Real(3), false, 0, "string parsed"},
        {Real(4), Str("3"), true, 1, "string parsed, either side"},
        {Str("abc"), Real(3), false, 1, "unparsable is not equal"},
        {Str("7"), Int32(7), false, 0, "string as int64"},
        {Str("8"), Int64(7), true, 1, "string as int64"},
        {Str("true"), Bool(true), false, 0, "string as bool"},
        {Str("0"), Bool(true), true, -1, "string as bool"},
        {Ptr(lower), Ptr(higher), false, 1, "the lower address gives 1"},
        {Ptr(higher), Ptr(lower), false, -1, "the higher address gives -1"},
        {Ptr(lower), Ptr(lower), false, 0, "same address"},
        {Real(1), Ptr(lower), false, -1, "other pairs: -1 for a real left"},
        {Ptr(lower), Real(1), false, 1, "other pairs: 1 otherwise"},
        {Str("a"), Undefined(), false, 1, "string against undefined"},
        {Make(VALUE_NULL), Make(VALUE_NULL), false, 1, "null has no rule"},
        {Unset(), Str("a"), false, 1, "unset against a string has no rule"},
    };
    for (const CompareCase& c : cases) {
        // No comparison gives 99, so it would show that no result came back.
        int32_t result = 99;
        EXPECT_EQ(RaisedError([&] { result = Value_Compare(&c.a, &c.b, g_MathEpsilon, c.ordering); }), "") << c.why;
        EXPECT_EQ(result, c.expected) << c.why;
    }
}

TEST(ValueCompare, ArraysCompareByIdentity)
{
    RValue a = Undefined(), b = Undefined();
    // Asking for a writable element turns the undefined value into an array. Both arrays get the
    // same content, so only identity can tell them apart.
    Value_AssignReal(Array_GetWritableElement(&a, 0), 1);
    Value_AssignReal(Array_GetWritableElement(&b, 0), 1);
    RValue same;
    Value_CopyConstruct(&same, &a);
    // An array value with no array behind it. It isn't equal even to itself, yet it equals
    // undefined.
    RValue none = Make(VALUE_ARRAY);
    EXPECT_EQ(Value_Compare(&a, &same, g_MathEpsilon, false), 0);
    EXPECT_EQ(Value_Compare(&a, &b, g_MathEpsilon, false), 1);
    EXPECT_EQ(Value_Compare(&none, &none, g_MathEpsilon, false), 1);
    RValue undef = Undefined();
    EXPECT_EQ(Value_Compare(&none, &undef, g_MathEpsilon, false), 0);
    EXPECT_EQ(Value_Compare(&undef, &a, g_MathEpsilon, false), 1);
    RValue three = Real(3);
    EXPECT_EQ(RaisedError([&] { EXPECT_EQ(Value_Compare(&a, &three, g_MathEpsilon, false), 1); }), "");
    // Only the ordering form complains about an array. The check inside the lambda still runs, as
    // the comparison returns 1 in spite of the error.
    EXPECT_THAT(RaisedError([&] { EXPECT_EQ(Value_Compare(&three, &a, g_MathEpsilon, true), 1); }), HasSubstr("Illegal array use"));
    Value_Free(&a);
    Value_Free(&b);
    // The copy holds a share of the same array as a, so both have to be freed.
    Value_Free(&same);
}

TEST(ValueCompare, OrderingErrors)
{
    // Unset against a number or another unset is an error even when only equality is asked. The
    // rows with text that can't be parsed need ordering for theirs.
    struct Row {
        RValue a, b;
        bool ordering;
        const char* message;
        ~Row()
        {
            Value_Free(&a);
            Value_Free(&b);
        }
    } cases[] = {
        {Unset(), Real(1), false, "Cannot compare unset variables"},
        {Int32(1), Unset(), true, "Cannot compare unset variables"},
        {Unset(), Unset(), false, "Cannot compare unset variables"},
        {Str("abc"), Real(3), true, "unable to convert string \"abc\" to float"},
        {Int64(3), Str("x1"), true, "unable to convert string \"x1\" to int64"},
        {Str("yes"), Bool(true), true, "unable to convert string \"yes\" to bool"},
    };
    for (const auto& c : cases) {
        int32_t result = 99;
        EXPECT_THAT(RaisedError([&] { result = Value_Compare(&c.a, &c.b, g_MathEpsilon, c.ordering); }), HasSubstr(c.message));
        // The error doesn't cut the comparison short: it still returns a result, which replaces
        // the 99.
        EXPECT_NE(result, 99);
    }
}

TEST(ValueCompare, RelationsTreatUnorderedAsFalse)
{
    const RValue nan = Real(kNaN), three = Real(3), undef = Undefined(), two = Real(2);
    // Unordered pairs make each relation false except "not equals", so !(a < b) must not be
    // rewritten as a >= b.
    EXPECT_FALSE(Value_Equals(&nan, &nan));
    EXPECT_TRUE(Value_NotEquals(&nan, &nan));
    EXPECT_FALSE(Value_Less(&nan, &three));
    EXPECT_FALSE(Value_LessEqual(&nan, &three));
    EXPECT_FALSE(Value_GreaterEqual(&nan, &three));
    EXPECT_FALSE(Value_GreaterReal(&nan, 1));
    // Undefined has no order against a number either, so this is false for the same reason as with
    // NaN.
    EXPECT_FALSE(Value_Less(&three, &undef));
    EXPECT_FALSE(Value_Equals(&three, &undef));
    EXPECT_TRUE(Value_Less(&two, &three));
    EXPECT_TRUE(Value_LessEqual(&three, &three));
    EXPECT_TRUE(Value_GreaterEqual(&three, &two));
    EXPECT_TRUE(Value_EqualsInt(&three, 3));
    EXPECT_TRUE(Value_NotEqualsInt(&three, 4));
    EXPECT_TRUE(Value_LessInt(&two, 3));
    EXPECT_TRUE(Value_GreaterInt(&three, 2));
    EXPECT_TRUE(Value_GreaterEqualInt(&three, 3));
    const RValue quarter = Real(0.25), zero = Real(0);
    // The limit is 0.5, so 0.25 passes and 3 doesn't.
    EXPECT_TRUE(Value_LessHalf(&quarter));
    EXPECT_FALSE(Value_LessHalf(&three));
    EXPECT_TRUE(Value_LessEqualZero(&zero));
    EXPECT_FALSE(Value_LessEqualZero(&quarter));
}

// The inline real form of "less than an integer" gives what the general
// ordering gives, at the epsilon's edges too.
TEST(ValueCompare, LessIntOfARealAgreesWithTheOrdering)
{
    const double saved = g_MathEpsilon;
    for (const double epsilon : {MATH_EPSILON_DEFAULT, 0.01}) {
        g_MathEpsilon = epsilon;
        // The values sit at the edge of the epsilon, beyond it and inside it. With an epsilon of
        // 0.01 they are 1.99, 1.98 and 1.995.
        for (const double x : {2 - epsilon, 2 - 2 * epsilon, 2 - epsilon / 2, 2.0, 1.0, 3.0, kNaN, -kInf, kInf, -0.0}) {
            const RValue v = Real(x);
            // Compares the two forms with each other and not with fixed answers; the lines after
            // the loop pin those down for 1.5 and for a value just below 2.
            EXPECT_EQ(Value_LessInt(&v, 2), Value_LessIntGeneral(&v, 2)) << x << " with epsilon " << epsilon;
        }
    }
    const RValue below = Real(1.5), edge = Real(2 - MATH_EPSILON_DEFAULT / 2);
    g_MathEpsilon = MATH_EPSILON_DEFAULT;
    EXPECT_TRUE(Value_LessInt(&below, 2));
    EXPECT_FALSE(Value_LessInt(&edge, 2)) << "within the epsilon is equal";
    g_MathEpsilon = saved;
}

TEST(ValueCompare, TheEpsilonIsReplaceable)
{
    const RValue a = Real(1), b = Real(1.001);
    const double saved = g_MathEpsilon;
    // Holds only while the epsilon is at its normal size, so it relies on other tests having
    // restored it.
    EXPECT_FALSE(Value_Equals(&a, &b));
    g_MathEpsilon = 0.01;
    // The numbers differ by 0.001, which is inside the new epsilon of 0.01, so they now count as
    // equal.
    EXPECT_TRUE(Value_Equals(&a, &b));
    g_MathEpsilon = saved;
}

} // namespace
