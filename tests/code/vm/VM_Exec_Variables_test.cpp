/*
 * Runs small assembled bytecode programs through the VM and checks the outcome of variable, array,
 * stack and break instructions. A typical test passes program text to Outcome and compares the
 * answer, a kind and value such as "real 5" or "error: " with the message, against the expected
 * text. The fixture registers script functions that hand programs values the assembly text does
 * not spell out, such as an unset value, a pointer or a struct. One array is shared between the
 * C++ side and the programs, so a test can prepare it first and look at what the bytecode did to
 * it afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "VMProgram.h"
#include "code/Code_Array.h"
#include "code/Code_Internals.h"
#include "code/Code_Prototypes.h"
#include "code/ObjectBase.h"
#include "variable/Variable_BuiltIn.h"

namespace {

// Test bodies fill this and programs receive it through test_array. It is unset when a test
// starts, so a test that needs elements must create them before running its program.
RValue s_array;

void F_TestStruct(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Struct_New(&result); }
// A share of the test's array.
void F_TestArray(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Value_Assign(&result, &s_array); }

class VariableOpcodes : public VMProgramTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the functions are added, and TearDown goes the other
        // way: the array is released before the base is torn down.
        VMProgramTest::SetUp();
        Function_AddInternals();
        Function_Add("test_undefined", F_TestUndefined, 0, false);
        Function_Add("test_unset", F_TestUnset, 0, false);
        Function_Add("test_pointer", F_TestPointer, 0, false);
        Function_Add("test_struct", F_TestStruct, 0, false);
        Function_Add("test_array", F_TestArray, 0, false);
        Value_InitUnset(&s_array);
    }
    void TearDown() override
    {
        Value_Free(&s_array);
        VMProgramTest::TearDown();
    }
    // Error texts quote the variable's index, which depends on what was registered earlier, so
    // expectations look it up. A name not known yet is added, so the lookup also works before any
    // program has used it.
    static std::string Id(const char* name) { return std::to_string(Variable_Instance_FindOrAdd(name)); }
    static int32_t ArgumentRelative() { return Variable_BuiltIn_Find("argument_relative"); }
};

TEST_F(VariableOpcodes, ReadsOfUnsetVariablesNameTheVariable)
{
    EXPECT_EQ(Outcome("push.l.v $hp$ {imm=-7}\nret.v\n"), "error: local variable hp(" + Id("hp") + ") not set before reading it.");
    EXPECT_EQ(Outcome("push.g.v $score$ {imm=-5}\nret.v\n"),
              "error: global variable name 'score' index (" + Id("score") + ") not set before reading it.");
    // This program gives the index directly with id=450, past the end of the built-in table, so
    // the read must be refused before the table is used.
    EXPECT_EQ(Outcome("push.b.v $unknown$ {id=450}\nret.v\n"),
              "error: DoPushBuiltin :: variable index is out of range 450 max is " + std::to_string(g_BuiltinVariableCount));
    // A read with noindex has no array index, and the message shows the smallest 32-bit integer,
    // -2147483648, in its place.
    EXPECT_EQ(Outcome("push.v $hp$ {imm=-14 noindex}\nret.v\n"), "error: Variable <unknown_object>.hp(" + Id("hp") + ", -2147483648) not set before reading it.");
}

TEST_F(VariableOpcodes, StoresAndReadsByScope)
{
    CInstance* self = Created(0);
    // Most rows store a value and read it back through the same imm scope, so a store that landed
    // in another scope would show up as a wrong value or an error. The push.i 8 row stores an
    // integer without converting it first and still reads back a real.
    const std::vector<ProgramCase> cases = {
        {"push.d 5.000000\nconv.d.v\npop.v.v $hp$ {imm=-7 noindex}\npush.l.v $hp$ {imm=-7}\nret.v\n", "real 5"},
        {"push.d 6.000000\nconv.d.v\npop.v.v $hp$ {imm=-1 noindex}\npush.v $hp$ {imm=-1 noindex}\nret.v\n", "real 6"},
        {"push.d 7.000000\nconv.d.v\npop.v.v $score$ {imm=-5 noindex}\npush.g.v $score$ {imm=-5}\nret.v\n", "real 7"},
        {"push.i 8\npop.v.i $hp$ {imm=-7 noindex}\npush.l.v $hp$ {imm=-7}\nret.v\n", "real 8"},
        {"push.d 9.000000\nconv.d.v\npop.v.v $hp$ {imm=-16 noindex}\npush.v $hp$ {imm=-16 noindex}\nret.v\n", "real 9"},
        // An array element: the index on top of the target.
        {"push.d 3.000000\nconv.d.v\npush.i 2\npop.v.v $list$ {imm=-1}\npush.i 2\npush.v $list$ {imm=-1}\nret.v\n", "real 3"},
        {"push.v $nothing$ {imm=-4 noindex}\nret.v\n", "error: Unable to find any instance for object index '-4' name '<undefined>'"},
    };
    for (const ProgramCase& c : cases) EXPECT_EQ(Outcome(c.program, self), c.outcome) << c.program;
    // Storing at index 2 makes the list 3 elements long (0 to 2), so reading index 5 reports "[5]
    // out of range [3]". Earlier rows used the same self, but they also wrote only index 2, so the
    // length is still 3.
    const std::string outside =
        Outcome("push.d 3.000000\nconv.d.v\npush.i 2\npop.v.v $list$ {imm=-1}\npush.i 5\npush.v $list$ {imm=-1}\nret.v\n", self);
    EXPECT_EQ(outside, "error: Push :: Execution Error - Variable Index [5] out of range [3] - -1.list(" + Id("list") + ",5)");
}

TEST_F(VariableOpcodes, ArgumentsBeyondTheCountReadUndefinedAndRefuseWrites)
{
    // Argument built-ins follow one another from argument_relative, so the test reaches a later
    // one by adding 5 to its index. The program is run without arguments, which puts that one
    // beyond the count.
    const std::string third = std::to_string(ArgumentRelative() + 5);
    EXPECT_EQ(Outcome("push.i -15\npush.v $unknown$ {id=" + third + " noindex}\nret.v\n"), "undefined");
    // The trailing push and return would give "real 0" if the write were silently dropped, so the
    // expected error proves that it was refused.
    EXPECT_EQ(Outcome("push.d 1.000000\nconv.d.v\npush.i -15\npop.v.v $unknown$ {id=" + third + " noindex}\npush.d 0.000000\nconv.d.v\nret.v\n"),
              std::string("error: Pop :: Execution Error - Variable set failed ") + Variable_BuiltIn_GetName(ArgumentRelative() + 5) +
                  " - read only variable?");
    // Here id=1 is a zero-based argument number: with 4 and 5 passed, it selects the second, 5.
    // The 2 at the end of the entry is the declared argument count.
    Load({{"main", "push.i -13\npush.v $unknown$ {id=1 noindex}\nret.v\n", 2}});
    RValue args[2] = {VariableWorld::Real(4), VariableWorld::Real(5)};
    const RValue result = Run(nullptr, nullptr, {args[0], args[1]});
    EXPECT_EQ(Describe(result), "real 5");
}

TEST_F(VariableOpcodes, DeletingALocalPushesWhetherItHeldUndefined)
{
    // The delete leaves a bool on the stack, which ret.v returns: 1 here because the local held
    // undefined, 0 on the next line because it held 5.
    EXPECT_EQ(Outcome("call.i test_undefined {imm=0}\npop.v.v $hp$ {imm=-7 noindex}\npop.v.~ $hp$ {imm=-7 noindex}\nret.v\n"), "bool 1");
    EXPECT_EQ(Outcome("push.d 5.000000\nconv.d.v\npop.v.v $hp$ {imm=-7 noindex}\npop.v.~ $hp$ {imm=-7 noindex}\nret.v\n"), "bool 0");
    // Deleting a variable that cannot be found raises an exception, and with no try around it the
    // report is the text for an unhandled one.
    EXPECT_EQ(Outcome("pop.v.~ $hp$ {imm=-1 noindex}\npush.d 0.000000\nconv.d.v\nret.v\n"), "error: Unable to find a handler for exception Cannot find variable to delete\n\n");
}

TEST_F(VariableOpcodes, BreakSubOperations)
{
    // Index checks are tried on both sides of their limits: 31999 passes, 32000 and -1 fail. A
    // pushref operand keeps the index in its low 24 bits and a kind in the top byte: 16777219 is
    // 0x01000003, giving kind 1, index 3, while 234881025 is 0x0E000001, whose kind 0x0E comes out
    // as 4. In the static rows the check answers 0 before setstatic and 1 after, so the sum is 1;
    // the bools must become values first, because add.b.b is an error. The last row's ff0fffce
    // ends in -50 as 16 bits.
    const std::vector<ProgramCase> cases = {
        {"push.i 31999\nchkindex -1\nconv.i.v\nret.v\n", "real 31999"},
        {"push.i 32000\nchkindex -1\nconv.i.v\nret.v\n", "error: Array index must be < 32000"},
        {"push.i -1\nchkindex -1\nconv.i.v\nret.v\n", "error: Array index must be positive"},
        {"pushref 234881025\nret.v\n", "ref 04000001 1"},
        {"pushref 16777219\nret.v\n", "ref 01000001 3"},
        {"call.i test_undefined {imm=0}\nisnullish -10\nconv.b.v\nret.v\n", "bool 1"},
        {"push.d 0.000000\nconv.d.v\nisnullish -10\nconv.b.v\nret.v\n", "bool 0"},
        {"isstaticok -6\nsetstatic -7\nisstaticok -6\nadd.b.b\nconv.b.v\nret.v\n", "error: DoAdd :: Execution Error"},
        {"isstaticok -6\nconv.b.v\nsetstatic -7\nisstaticok -6\nconv.b.v\nadd.v.v\nret.v\n", "real 1"},
        {"break -50\nret.v\n", "error: Unhandled break instruction ff0fffce"},
    };
    for (const ProgramCase& c : cases) EXPECT_EQ(Outcome(c.program), c.outcome) << c.program;
}

// pushac on a growable array of capacity 10: the element reference it
// leaves grows the array as array_push would.
TEST_F(VariableOpcodes, PushacGrowsAGrowableArrayByHalf)
{
    // Growing 10 by half gives 15, enough for index 12. Index 20 needs 21 elements, more than 15,
    // so the capacity becomes exactly 21.
    for (const auto& [index, capacity] : {std::pair{12, 15}, std::pair{20, 21}}) {
        // Each pass needs a new array, since the one from the pass before has already grown past
        // capacity 10.
        Value_Free(&s_array);
        Value_InitUnset(&s_array);
        // Writing element 9 is what brings the capacity to 10, which the assertion below confirms
        // before growth is measured.
        RValue* last = Array_GetWritableElement(&s_array, 9);
        Value_InitReal(last, 1);
        s_array.arr->flags |= REFARRAY_GROWABLE;
        ASSERT_EQ(s_array.arr->capacity, 10);
        // The element reference is dropped by popz and a plain 0 returned, so "real 0" only says
        // that the program finished; the checks on s_array below test the growth.
        EXPECT_EQ(Outcome("call.i test_array {imm=0}\npush.i " + std::to_string(index) + "\npushac -4\npopz.v\npush.d 0.000000\nconv.d.v\nret.v\n"),
                  "real 0");
        EXPECT_EQ(s_array.arr->length, index + 1);
        EXPECT_EQ(s_array.arr->capacity, capacity) << index;
        // pushac also turns the element it refers to into an array, ready for a further index.
        EXPECT_EQ(Value_Kind(&s_array.arr->items[index]), VALUE_ARRAY);
    }
}

TEST_F(VariableOpcodes, PushacThenPushafAndPopafAccessNestedElements)
{
    // Element 1 starts as a real, so the program also shows pushac replacing a plain value with a
    // nested array.
    Value_InitReal(Array_GetWritableElement(&s_array, 1), 0);
    // a[1][2] = 5, then read a[1][2] back through the element reference.
    EXPECT_EQ(Outcome("push.d 5.000000\nconv.d.v\ncall.i test_array {imm=0}\npush.i 1\npushac -4\npush.i 2\npopaf -3\n"
                      "call.i test_array {imm=0}\npush.i 1\npushac -4\npush.i 2\npushaf -2\nret.v\n"),
              "real 5");
    // The container under the index is the real 1, not an array reference. popaf and pushac each
    // refuse this with their own text.
    EXPECT_EQ(Outcome("push.d 5.000000\nconv.d.v\npush.d 1.000000\nconv.d.v\npush.i 0\npopaf -3\nret.v\n"), "error: Array setup incorrect");
    EXPECT_EQ(Outcome("push.d 1.000000\nconv.d.v\npush.i 0\npushac -4\nret.v\n"), "error: variable is not an array");
}

TEST_F(VariableOpcodes, DupCopiesEntriesAndStringsIndependently)
{
    // The dup immediate is one less than the number of entries copied: {imm=1} turns 1 2 into 1 2
    // 1 2, and three adds give 6. In the swap rows the operands 1 and 2 change places, so sub
    // computes 2 - 1 = 1; without the exchange it would be -1.
    const std::vector<ProgramCase> cases = {
        // Both copies are released by add: a shared record would be freed twice.
        {"push.s \"ab\"\ndup.s\nadd.s.s\nconv.s.v\nret.v\n", "string abab"},
        {"push.d 2.000000\nconv.d.v\ndup.v\nadd.v.v\nret.v\n", "real 4"},
        {"push.i 1\npush.i 2\ndup.i {imm=1}\nadd.i.i\nadd.i.i\nadd.i.i\nconv.i.v\nret.v\n", "real 6"},
        // Swap mode: the top value and the one under it change places.
        {"push.d 1.000000\nconv.d.v\npush.d 2.000000\nconv.d.v\ndup.v {imm=0x8801}\nsub.v.v\nret.v\n", "real 1"},
        {"push.d 1.000000\ndup.d {imm=0x8801}\nconv.d.v\nret.v\n", "error: Argument type 0 currently unhandled by DoDup swap mode"},
        // pop swap form: two reals exchanged.
        {"push.d 1.000000\npush.d 2.000000\npop.e.d 2\nsub.d.d\nconv.d.v\nret.v\n", "real 1"},
    };
    for (const ProgramCase& c : cases) EXPECT_EQ(Outcome(c.program), c.outcome) << c.program;
}

TEST_F(VariableOpcodes, ScriptMadePointersAreNotUsedAsObjects)
{
    // A pointer value must not be followed as if it were an object. Reads and writes through it
    // fail with the number 4660 in the message, and popaf treats it as an array without elements,
    // hence "[0] out of range [0]".
    const std::vector<ProgramCase> cases = {
        {"call.i test_pointer {imm=0}\npush.v $hp$ {imm=-9 noindex}\nret.v\n", "error: Unable to get object for index 4660\n"},
        {"call.i test_pointer {imm=0}\npush.d 1.000000\nconv.d.v\npop.v.v $hp$ {imm=-9 noindex}\npush.d 0.000000\nconv.d.v\nret.v\n",
         "error: Unable to get object for index 4660\n"},
        {"push.s \"k\"\nconv.s.v\ncall.i test_pointer {imm=0}\npush.v $hp$ {imm=-10 noindex}\nret.v\n", "error: Unable to get object for index 4660\n"},
        {"push.d 2.000000\nconv.d.v\ncall.i test_pointer {imm=0}\npush.i 0\npopaf -3\nret.v\n", "error: Variable Index [0] out of range [0]"},
    };
    for (const ProgramCase& c : cases) EXPECT_EQ(Outcome(c.program), c.outcome) << c.program;
    // A struct value is an object the stack target may use.
    EXPECT_EQ(Outcome("call.i test_struct {imm=0}\npush.d 4.000000\nconv.d.v\npop.v.v $hp$ {imm=-9 noindex}\npush.d 0.000000\nconv.d.v\nret.v\n"), "real 0");
}

TEST_F(VariableOpcodes, PopzOfAnUnsetValueIsACatchableReferenceError)
{
    Load({{"main", TryCatch("call.i test_unset {imm=0}\npopz.v\n")}});
    RValue result = Run();
    // An assertion rather than an expectation, because the lines below follow result.obj.
    ASSERT_EQ(Value_Kind(&result), VALUE_OBJECT);
    EXPECT_STREQ(Value_GetStringText(result.obj->FindMember("message")), "DoPopNull : Could not find variable");
    EXPECT_STREQ(Value_GetStringText(result.obj->FindMember("name")), "ReferenceError");
    // After the run the exception is still marked pending, but unwinding has ended.
    EXPECT_TRUE(g_ExceptionPending);
    EXPECT_FALSE(g_ExceptionUnwinding);
}

// Found by fuzzing the bytecode: a 4-byte entry below leaves the read's
// value entry at a 4-byte offset, where it is written without assuming the
// value's own alignment.
TEST_F(VariableOpcodes, AVariableReadAboveAFourByteEntryLandsWhole)
{
    EXPECT_EQ(Outcome("push.i 1\npush.d 2.500000\nconv.d.v\npop.v.v $g$ {imm=-5 noindex}\npush.v $g$ {imm=-5 noindex}\nret.v\n"), "real 2.5");
    // The failing read must also report its usual error when its result would land at a 4-byte
    // offset.
    EXPECT_EQ(Outcome("push.i 1\npush.v $nothing$ {imm=-4 noindex}\nret.v\n"),
              "error: Unable to find any instance for object index '-4' name '<undefined>'");
}

// Found by fuzzing the bytecode: code run without a self (a global script)
// that stores to or reads a variable of self fails as a variable error,
// instead of following a null object.
TEST_F(VariableOpcodes, SelfVariablesWithoutASelfAreErrors)
{
    // A store that was quietly ignored would go on to return "real 2", so the prefix check below
    // would catch it.
    const std::string store = Outcome("push.d 1.000000\nconv.d.v\npop.v.v $hp$ {imm=-1 noindex}\npush.d 2.000000\nconv.d.v\nret.v\n");
    // rfind with position 0 can match only at the very start, so this tests for the prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(store.rfind("error: ", 0), 0u) << store;
    const std::string read = Outcome("push.v $hp$ {imm=-1 noindex}\nret.v\n");
    EXPECT_EQ(read.rfind("error: ", 0), 0u) << read;
}

// Found by fuzzing the bytecode: a 4-byte entry below puts every value entry
// above it at a 4-byte offset; the handlers that read, change or write such
// an entry in place go through aligned copies (the sanitizer build reports
// the misaligned accesses they made before).
TEST_F(VariableOpcodes, ValueEntriesAboveAFourByteEntryAreHandledWhole)
{
    // Gives the pushac row an element 1 to turn into a nested array.
    Value_InitReal(Array_GetWritableElement(&s_array, 1), 0);
    // Each program starts with push.i 1, the 4-byte entry that shifts everything above it, and
    // leaves it on the stack when it returns.
    const std::vector<ProgramCase> cases = {
        {"push.i 1\npush.d 2.000000\nconv.d.v\ndup.v\nadd.v.v\nret.v\n", "real 4"},
        {"push.i 1\npush.d 2.000000\nconv.d.v\npush.d 3.000000\nconv.d.v\npopz.v\nret.v\n", "real 2"},
        {"push.i 1\npush.d 7.000000\nconv.d.v\npop.v.v $x$ {imm=-7 noindex}\npush.v $x$ {imm=-7 noindex}\nret.v\n", "real 7"},
        {"push.i 1\npush.i 3\nconv.i.v\nret.v\n", "real 3"},
        {"push.i 1\npush.d 5.000000\nconv.d.v\ncall.i test_array {imm=0}\npush.i 1\npushac -4\npush.i 2\npopaf -3\n"
         "call.i test_array {imm=0}\npush.i 1\npushac -4\npush.i 2\npushaf -2\nret.v\n",
         "real 5"},
        {"push.i 1\npushref 234881025\nret.v\n", "ref 04000001 1"},
    };
    for (const ProgramCase& c : cases) EXPECT_EQ(Outcome(c.program), c.outcome) << c.program;
}

// Found by fuzzing the bytecode: dup takes its count from the code, and a
// count past the frame's entries is refused instead of copying from outside
// the stack.
TEST_F(VariableOpcodes, DupOfMoreEntriesThanTheFrameHoldsIsAnError)
{
    // Both counts exceed what was pushed: 0x7FFF asks for 32768 entries when there is one, and
    // {imm=1} asks for two values when there is one. The second row is the closest miss, one entry
    // too many.
    const std::vector<ProgramCase> cases = {
        {"push.i 1\ndup.i {imm=0x7FFF}\nconv.i.v\nret.v\n", "error: DoDup :: Execution Engine - stack underflow"},
        {"push.d 1.000000\nconv.d.v\ndup.v {imm=1}\nret.v\n", "error: DoDup :: Execution Engine - stack underflow"},
    };
    for (const ProgramCase& c : cases) EXPECT_EQ(Outcome(c.program), c.outcome) << c.program;
}

} // namespace
