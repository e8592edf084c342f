#include <gtest/gtest.h>

#include <string>

#include "VMProgram.h"
#include "code/Code_Array.h"
#include "code/ObjectBase.h"

namespace {

void F_TestInt32(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    result.i64 = 0;
    result.i32 = Value_ToInt32(&args[0]);
    result.kind = VALUE_INT32;
}
void F_TestNewArray(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Array_MakeEmptyValue(&result, nullptr); }

// Operands pushed as variable entries of each kind.
std::string R(const char* x) { return std::string("push.d ") + x + "\nconv.d.v\n"; }
std::string I32(const char* n) { return std::string("push.i ") + n + "\nconv.i.v\ncall.i test_int32 {imm=1}\n"; }
std::string I64(const char* n) { return std::string("push.l ") + n + "\nconv.l.v\n"; }
std::string S(const char* text) { return std::string("push.s \"") + text + "\"\nconv.s.v\n"; }
const std::string kArray = "call.i test_array {imm=0}\n";
const std::string kUndefined = "call.i test_undefined {imm=0}\n";
const std::string kUnset = "call.i test_unset {imm=0}\n";
const std::string kPointer = "call.i test_pointer {imm=0}\n";

// left, right, the instruction, then the result returned.
std::string Binary(const std::string& left, const std::string& right, const std::string& op)
{
    return left + right + op + "\nret.v\n";
}

struct Row {
    std::string program;
    std::string outcome;
};

class ArithmeticOpcodes : public VMProgramTest {
protected:
    void SetUp() override
    {
        VMProgramTest::SetUp();
        Function_Add("test_int32", F_TestInt32, 1, false);
        Function_Add("test_array", F_TestNewArray, 0, false);
        Function_Add("test_undefined", F_TestUndefined, 0, false);
        Function_Add("test_unset", F_TestUnset, 0, false);
        Function_Add("test_pointer", F_TestPointer, 0, false);
    }
    void Check(const std::vector<Row>& rows)
    {
        for (const Row& row : rows) EXPECT_EQ(Outcome(row.program), row.outcome) << row.program;
    }
};

TEST_F(ArithmeticOpcodes, AddTakesTheBytecodesPairsAndMessages)
{
    Check({
        {Binary(R("1.5"), S("2.9"), "add.v.v"), "real 3.5"},
        {"push.d 1.5\npush.s \"2.9\"\nadd.s.d\nconv.d.v\nret.v\n", "real 3.5"},
        {Binary(S("2.9"), R("1.5"), "add.v.v"), "error: DoAdd :: Execution Error"},
        {Binary(S("ab"), S("cd"), "add.v.v"), "string abcd"},
        {Binary(S("cd"), S("ab"), "add.v.v"), "string cdab"},
        {Binary(I32("2"), I32("3"), "add.v.v"), "int32 5"},
        {Binary(I32("2"), I64("3"), "add.v.v"), "int64 5"},
        {Binary(I32("2"), R("0.5"), "add.v.v"), "real 2.5"},
        {Binary(I32("2"), S("40"), "add.v.v"), "int32 42"},
        {Binary(R("1"), S("x"), "add.v.v"), "error: unable to convert string \"x\" to float"},
        {Binary(I32("1"), S("x"), "add.v.v"), "error: unable to convert string \"x\" to int64"},
        {Binary(R("1"), kArray, "add.v.v"), "error: DoAdd :1: illegal array use"},
        {Binary(kUndefined, R("1"), "add.v.v"), "error: DoAdd :2: undefined value"},
        {Binary(R("1"), kPointer, "add.v.v"), "error: DoAdd :1: illegal pointer use"},
        {"push.b true\npush.d 1.000000\nadd.d.b\nconv.d.v\nret.v\n", "error: DoAdd :: Execution Error"},
        {"push.i 2\npush.i 3\nadd.i.i\nconv.i.v\nret.v\n", "real 5"},
    });
}

TEST_F(ArithmeticOpcodes, MulRepeatsStringsAndUsesBareMessages)
{
    Check({
        {Binary(I32("3"), S("ab"), "mul.v.v"), "string ababab"},
        {"push.i 3\npush.s \"ab\"\nmul.s.i\nconv.s.v\nret.v\n", "string ababab"},
        {Binary(R("2.7"), S("ab"), "mul.v.v"), "string abab"},
        {Binary(R("-1"), S("ab"), "mul.v.v"), "string "},
        {Binary(I32("5"), S("abc"), "mul.v.v"), "string abcabcabcabcabc"},
        // A count that would make a string longer than a string can be, or
        // that would overflow the size computed for it, is refused before
        // anything is allocated.
        {Binary(R("1100000000"), S("ab"), "mul.v.v"), "error: DoMul :: the repeated string would be longer than 2147483647 bytes"},
        {Binary(R("9.3e18"), S("ab"), "mul.v.v"), "error: DoMul :: the repeated string would be longer than 2147483647 bytes"},
        {Binary(S("ab"), R("2"), "mul.v.v"), "error: DoMul :: Execution Error"},
        {Binary(I64("4"), I32("5"), "mul.v.v"), "int64 20"},
        {Binary(R("1"), kArray, "mul.v.v"), "error: illegal array use"},
        {Binary(kArray, R("1"), "mul.v.v"), "error: Variable is malformed"},
        {Binary(kUndefined, R("1"), "mul.v.v"), "error: undefined value"},
    });
}

TEST_F(ArithmeticOpcodes, SubDivRemModAndTheirDivisors)
{
    Check({
        {Binary(R("5"), S("3"), "sub.v.v"), "real 2"},
        {Binary(R("5"), S("abc"), "sub.v.v"), "error: unable to convert string \"abc\" to float"},
        {"push.b true\npush.d 1.000000\nsub.d.b\nconv.d.v\nret.v\n", "error: DoSub:: Execution Error"},
        {Binary(I32("7"), I32("2"), "div.v.v"), "int32 3"},
        {Binary(I32("7"), I32("0"), "div.v.v"), "error: DoDiv :: Divide by zero"},
        {Binary(R("1"), R("0"), "div.v.v"), "real inf"},
        {Binary(I64("-9"), I32("2"), "div.v.v"), "int64 -4"},
        {Binary(R("7.9"), R("2.2"), "rem.v.v"), "real 3"},
        {Binary(R("7.9"), R("0.5"), "rem.v.v"), "error: DoRem :: Divide by zero"},
        {Binary(I32("7"), I32("2"), "rem.v.v"), "int32 3"},
        {Binary(R("7.5"), I64("2"), "rem.v.v"), "int64 3"},
        {Binary(I32("7"), R("2.5"), "rem.v.v"), "real 3"},
        {Binary(R("7.5"), R("2"), "mod.v.v"), "real 1.5"},
        {Binary(R("7.5"), R("1e-11"), "mod.v.v"), "error: DoMod :: Divide by zero"},
        {Binary(I32("-7"), I32("3"), "mod.v.v"), "int32 -1"},
        {Binary(I32("7"), I32("0"), "mod.v.v"), "error: DoMod :: Divide by zero"},
        {Binary(I32("-2147483648"), I32("-1"), "div.v.v"), "int32 -2147483648"},
    });
}

TEST_F(ArithmeticOpcodes, BitOperatorsAndShifts)
{
    Check({
        {Binary(R("6"), R("3"), "and.v.v"), "real 2"},
        {Binary(I32("6"), I32("3"), "or.v.v"), "int32 7"},
        {Binary(I64("6"), I32("3"), "xor.v.v"), "int64 5"},
        {Binary(R("6"), I64("3"), "and.v.v"), "int64 2"},
        {"push.b true\npush.b false\nor.b.b\nconv.b.v\nret.v\n", "bool 1"},
        {"push.b true\npush.b false\nand.b.b\nconv.b.v\nret.v\n", "bool 0"},
        {"push.d 7.000000\npush.b true\nand.b.d\nconv.d.v\nret.v\n", "real 1"},
        {"push.d 6.000000\npush.b true\nor.b.d\nconv.d.v\nret.v\n", "real 7"},
        {"push.d 6.000000\npush.b true\nxor.b.d\nconv.d.v\nret.v\n", "error: DoXor :: Execution Error"},
        {Binary(S("a"), I32("1"), "and.v.v"), "error: unable to convert string \"a\" to float"},
        {Binary(I32("1"), I32("33"), "shl.v.v"), "int32 2"},
        {Binary(I64("1"), I32("33"), "shl.v.v"), "int64 8589934592"},
        {Binary(R("1"), R("33"), "shl.v.v"), "real 8.58993e+09"},
        {Binary(I32("-8"), I32("1"), "shr.v.v"), "int32 -4"},
        {Binary(R("1"), kArray, "shl.v.v"), "error: DoShl :: illegal array use"},
        {Binary(kArray, R("1"), "shl.v.v"), "error: DoShl :2: illegal array use"},
        {Binary(R("1"), kUndefined, "shr.v.v"), "error: DoShr :1: undefined value"},
    });
}

TEST_F(ArithmeticOpcodes, NegAndNotKeepTheirKinds)
{
    Check({
        {R("2.5") + "neg.v\nret.v\n", "real -2.5"},
        {I32("5") + "neg.v\nret.v\n", "int32 -5"},
        {I64("5") + "neg.v\nret.v\n", "int64 -5"},
        {S("3") + "neg.v\nret.v\n", "real -3"},
        {"push.s \"3\"\nneg.s\nret.v\n", "real -3"},
        {kPointer + "neg.v\nret.v\n", "error: DoNeg :1: illegal pointer use"},
        {"pushref 234881025\nneg.v\nret.v\n", "error: DoNeg :1: illegal reference use"},
        {"push.b true\nnot.b\nconv.b.v\nret.v\n", "bool 0"},
        {R("1") + "not.v\nret.v\n", "real -2"},
        {I32("0") + "not.v\nret.v\n", "int32 -1"},
        {"push.d 1.000000\nnot.d\nconv.d.v\nret.v\n", "real -2"},
        {kArray + "not.v\nret.v\n", "error: DoNot :: illegal array use"},
        {kUndefined + "not.v\nret.v\n", "error: DoNot :: Malformed variable"},
        {"push.b true\nconv.b.v\nneg.v\nret.v\n", "bool -1"},
    });
}

std::string Compare(const std::string& left, const std::string& right, const char* kind)
{
    return left + right + "set.v.v {cmp=" + kind + "}\nconv.b.v\nret.v\n";
}

TEST_F(ArithmeticOpcodes, SetComparesWithTheEpsilonAndItsStringRules)
{
    const std::string sum = "push.d 0.1\npush.d 0.2\nadd.d.d\nconv.d.v\n";
    Check({
        {Compare(sum, R("0.3"), "eq"), "bool 1"},
        {Compare(R("1"), R("1.000001"), "lt"), "bool 0"},
        {Compare(R("1"), R("1.1"), "lt"), "bool 1"},
        {Compare(I32("3"), I64("3"), "ge"), "bool 1"},
        {Compare(S("abc"), R("1"), "eq"), "bool 0"},
        {Compare(S("abc"), R("1"), "ne"), "bool 1"},
        {Compare(S("abc"), R("1"), "lt"), "error: unable to convert string \"abc\" to float"},
        {Compare(S("abc"), I32("1"), "gt"), "error: unable to convert string \"abc\" to int64"},
        {Compare(S("2"), R("1"), "gt"), "bool 1"},
        {Compare(S("abc"), S("abd"), "lt"), "bool 1"},
        {Compare(S("abc"), S("abc"), "eq"), "bool 1"},
        {Compare(kUndefined, kUndefined, "eq"), "bool 1"},
        {Compare(kArray, kArray, "lt"), "error: illegal array use"},
        {Compare(kArray, kArray, "ne"), "bool 1"},
        {Compare(kUndefined, R("0"), "eq"), "bool 0"},
        {Compare(kUndefined, R("0"), "ne"), "bool 1"},
        {"push.s \"true\"\npush.b true\nset.b.s {cmp=eq}\nconv.b.v\nret.v\n", "bool 1"},
        {"push.s \"maybe\"\npush.b true\nset.b.s {cmp=lt}\nconv.b.v\nret.v\n", "error: unable to convert string \"maybe\" to bool"},
    });
}

TEST_F(ArithmeticOpcodes, ConvBetweenEveryType)
{
    Check({
        {"push.i 5\nconv.i.v\nret.v\n", "real 5"},
        {"push.l 5\nconv.l.v\nret.v\n", "int64 5"},
        {"push.b true\nconv.b.v\nret.v\n", "bool 1"},
        {"push.d 2.5\nconv.d.s\nconv.s.v\nret.v\n", "string 2.5"},
        {"push.i -3\nconv.i.s\nconv.s.v\nret.v\n", "string -3"},
        {"push.b false\nconv.b.s\nconv.s.v\nret.v\n", "string false"},
        {"push.d 2.7\nconv.d.i\nconv.i.v\nret.v\n", "real 2"},
        {"push.d 0.6\nconv.d.b\nconv.b.v\nret.v\n", "bool 1"},
        {"push.s \"12\"\nconv.s.i\nconv.i.v\nret.v\n", "real 12"},
        {"push.s \"x\"\nconv.s.b\nconv.b.v\nret.v\n", "error: unable to convert string \"x\" to bool"},
        {"push.s \"x\"\nconv.s.d\nconv.d.v\nret.v\n", "error: unable to convert string \"x\" to float"},
        {S("true") + "conv.v.b\nconv.b.v\nret.v\n", "bool 1"},
        {R("3") + "conv.v.s\nconv.s.v\nret.v\n", "string 3"},
        {kUndefined + "conv.v.b\nconv.b.v\nret.v\n", "bool 0"},
        {kUnset + "conv.v.d\nconv.d.v\nret.v\n", "error: DoConv :1: Could not find variable"},
        {kArray + "conv.v.d\nconv.d.v\nret.v\n", "error: DoConv :1: illegal array use"},
        {"push.b true\nconv.b.e\nret.v\n", "error: DoConv :: Execution Error"},
    });
}

} // namespace
