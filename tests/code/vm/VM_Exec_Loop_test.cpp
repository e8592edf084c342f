// The run loop carries out common instruction forms itself instead of
// calling their handlers. Each program here runs twice: with the
// interpreter's own handlers (the loop's forms apply) and with stand-ins
// that only forward to those handlers (the loop must call them, so no form
// applies). Both runs must give the expected outcome.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "code/Code_Internals.h"
#include "code/Code_Method.h"
#include "code/Code_Operators.h"
#include "code/Code_Prototypes.h"
#include "code/vm/VMBuffer.h"
#include "code/vm/VM_Handlers.h"
#include "function/Function_Misc_Variable.h"
#include "object/Instance.h"
#include "VMProgram.h"

namespace {

const VMHandlerSet kOwnHandlers = VM_MakeHandlerSet();

template <int N> uint8_t* ForwardGeneral(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context)
{
    return kOwnHandlers.general[N](word, sp, operand, context);
}
template <VMHandler VMHandlerSet::*Special> uint8_t* ForwardSpecial(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context)
{
    return (kOwnHandlers.*Special)(word, sp, operand, context);
}

template <size_t... N> VMHandlerSet MakeForwarders(std::index_sequence<N...>)
{
    return VMHandlerSet{{ForwardGeneral<int(N)>...},
                        ForwardSpecial<&VMHandlerSet::popToLocal>,
                        ForwardSpecial<&VMHandlerSet::convIntToValue>,
                        ForwardSpecial<&VMHandlerSet::callBuiltin>,
                        ForwardSpecial<&VMHandlerSet::callScript>};
}

const VMHandlerSet kForwarders = MakeForwarders(std::make_index_sequence<VM_HANDLER_COUNT>());

struct LoopCase {
    const char* title;
    std::vector<VMScript> scripts; // script 0 runs
    std::string outcome;           // as VMProgramTest::Describe, or "error: " and the text
};

class RunLoopForms : public VMProgramTest {
protected:
    void TearDown() override
    {
        g_VMHandlers = kOwnHandlers;
        g_VMPumpMessages = nullptr;
        VMProgramTest::TearDown();
    }
    std::string Outcome(const std::vector<VMScript>& scripts, ZBObjectBase* self = nullptr)
    {
        Load(scripts);
        RValue result;
        Value_InitUnset(&result);
        const std::string error = ScriptError_Capture([&] { result = Run(self); });
        if (!error.empty()) return "error: " + error;
        std::string described = Describe(result);
        Value_Free(&result);
        return described;
    }
    // The outcome with the loop's forms, then without them.
    std::pair<std::string, std::string> BothWays(const std::vector<VMScript>& scripts)
    {
        g_VMHandlers = kOwnHandlers;
        std::string fast = Outcome(scripts);
        g_VMHandlers = kForwarders;
        std::string handled = Outcome(scripts);
        g_VMHandlers = kOwnHandlers;
        return {fast, handled};
    }
    // The same beside an instance with id 100001 and these flags, made anew
    // for each run (each load numbers its variables anew), self if asked.
    std::pair<std::string, std::string> BothWaysWithInstance(const std::string& program, uint32_t flags, bool asSelf = false)
    {
        std::string outcomes[2];
        for (const VMHandlerSet* handlers : {&kOwnHandlers, &kForwarders}) {
            auto* instance = new CInstance(0, 0, 100001, -1, false);
            instance->m_Instflags |= flags;
            InstanceIdMap_Insert(instance);
            g_VMHandlers = *handlers;
            outcomes[handlers == &kOwnHandlers ? 0 : 1] = Outcome({{"main", program}}, asSelf ? instance : nullptr);
            g_VMHandlers = kOwnHandlers;
            InstanceIdMap_Remove(instance);
            delete instance;
        }
        return {outcomes[0], outcomes[1]};
    }
};

// s = 0; i = 0; do { s = s + i; i = i + 1 } while (i < 10); return s
const std::string kLocalLoop = "push.i 0\nconv.i.v\npop.v.v $s$ {imm=-7 noindex}\npush.i 0\nconv.i.v\npop.v.v $i$ {imm=-7 noindex}\n"
                               "loop: push.l.v $s$ {imm=-7}\npush.l.v $i$ {imm=-7}\nadd.v.v\npop.v.v $s$ {imm=-7 noindex}\n"
                               "push.l.v $i$ {imm=-7}\npush.i 1\nadd.i.v\npop.v.v $i$ {imm=-7 noindex}\npush.l.v $i$ {imm=-7}\n"
                               "push.d 10.000000\nset.d.v {cmp=lt}\nbt loop\npush.l.v $s$ {imm=-7}\nret.v\n";

// fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2), reading its argument.
const std::string kArgument = "push.i -13\npush.v $unknown$ {id=0 noindex}\n";
const std::string kFib = kArgument + "push.i 2\nset.i.v {cmp=lt}\nbf recurse\n" + kArgument + "ret.v\nrecurse: " + kArgument +
                         "push.i 1\nsub.i.v\ncall.i fib {imm=1}\n" + kArgument + "push.i 2\nsub.i.v\ncall.i fib {imm=1}\nadd.v.v\nret.v\n";

// a = first; b = second (each a push.s or push.d, made a value); return f(a, b).
std::string LocalsAB(const std::string& first, const std::string& second)
{
    auto value = [](const std::string& push) { return push + (push.starts_with("push.s") ? "conv.s.v\n" : "conv.d.v\n"); };
    return value(first) + "pop.v.v $a$ {imm=-7 noindex}\n" + value(second) +
           "pop.v.v $b$ {imm=-7 noindex}\npush.v $a$ {imm=-7 noindex}\npush.v $b$ {imm=-7 noindex}\ncall.i f {imm=2}\nret.v\n";
}

// A real pushed and made a value.
std::string RealValue(const std::string& real) { return "push.d " + real + "\nconv.d.v\n"; }

std::string CallWith(const std::string& argument, const std::string& callee)
{
    return "push.d " + argument + "\nconv.d.v\ncall.i " + callee + " {imm=1}\nret.v\n";
}

// x = value (x = x + step when step is given); then 1 when x compared with
// the constant by cmp takes the branch (bt or bf), else 0: a group over two
// reals that compares and branches.
std::string CompareLocal(const char* value, const char* cmp, const char* constant, const char* branch, const char* step = nullptr)
{
    std::string program = std::string("push.d ") + value + "\nconv.d.v\npop.v.v $x$ {imm=-7 noindex}\n";
    if (step != nullptr) program += std::string("push.l.v $x$ {imm=-7}\npush.d ") + step + "\nadd.d.v\npop.v.v $x$ {imm=-7 noindex}\n";
    return program + "push.l.v $x$ {imm=-7}\npush.d " + constant + "\nset.d.v {cmp=" + cmp + "}\n" + branch +
           " taken\npush.i 0\nconv.i.v\nret.v\ntaken: push.i 1\nconv.i.v\nret.v\n";
}

// The same with the constant in a local y (a push.s: y holds the string):
// a group over two locals that compares and branches.
std::string CompareLocals(const char* value, const char* cmp, const char* constant, const char* branch)
{
    const std::string y = std::string(constant).starts_with("push.s") ? std::string(constant) + "\nconv.s.v\n"
                                                                        : std::string("push.d ") + constant + "\nconv.d.v\n";
    return std::string("push.d ") + value + "\nconv.d.v\npop.v.v $x$ {imm=-7 noindex}\n" + y +
           "pop.v.v $y$ {imm=-7 noindex}\npush.l.v $x$ {imm=-7}\npush.l.v $y$ {imm=-7}\nset.v.v {cmp=" + cmp + "}\n" + branch +
           " taken\npush.i 0\nconv.i.v\nret.v\ntaken: push.i 1\nconv.i.v\nret.v\n";
}

// main calls f with two arguments (the pushes, first argument pushed last)
// and returns what f returns; f's body reads them with target -13 in the
// word.
std::vector<VMScript> CallTwo(const std::string& pushes, const std::string& body)
{
    return {{"main", pushes + "call.i f {imm=2}\nret.v\n"}, {"f", body, 2}};
}
const std::string kFirst = "push.v $argument$ {imm=-13 id=0 noindex}\n";
const std::string kSecond = "push.v $argument$ {imm=-13 id=1 noindex}\n";

TEST_F(RunLoopForms, GiveWhatTheHandlersGive)
{
    const LoopCase cases[] = {
        {"reals through locals, a comparison and a branch back", {{"main", kLocalLoop}}, "real 45"},
        {"recursion reading its argument", {{"main", CallWith("10.000000", "fib")}, {"fib", kFib, 1}}, "real 55"},
        {"raw int32 products wrap",
         {{"main", "push.i 30000\npush.i 30000\nmul.i.i\npush.i 3\nmul.i.i\nconv.i.v\nret.v\n"}},
         "real -1.59497e+09"},
        {"raw int32 difference stays raw", {{"main", "push.i 5\npush.i 7\nsub.i.i\nconv.i.v\nret.v\n"}}, "real -2"},
        {"a real beside an int32 gives a real", {{"main", "push.d 1.500000\npush.i 2\nadd.i.d\nconv.d.v\nret.v\n"}}, "real 3.5"},
        {"equality within the math epsilon",
         {{"main", "push.d 0.100000\npush.d 0.200000\nadd.d.d\npush.d 0.300000\nset.d.d {cmp=eq}\nconv.b.v\nret.v\n"}},
         "bool 1"},
        {"ordering outside the epsilon", {{"main", "push.d 1.000000\npush.d 1.000001\nset.d.d {cmp=lt}\nconv.b.v\nret.v\n"}}, "bool 0"},
        {"two infinities are equal", {{"main", "push.d inf\npush.d inf\nset.d.d {cmp=eq}\nconv.b.v\nret.v\n"}}, "bool 1"},
        {"a not-a-number is only unequal", {{"main", "push.d nan\npush.d 1.000000\nset.d.d {cmp=ne}\nconv.b.v\nret.v\n"}}, "bool 1"},
        {"a string in a local goes to the handler",
         {{"main", "push.s \"ab\"\nconv.s.v\npop.v.v $s$ {imm=-7 noindex}\npush.l.v $s$ {imm=-7}\npush.s \"cd\"\nconv.s.v\nadd.v.v\nret.v\n"}},
         "string abcd"},
        {"a number stored over a string releases it",
         {{"main", "push.s \"x\"\nconv.s.v\npop.v.v $s$ {imm=-7 noindex}\npush.d 1.500000\nconv.d.v\npop.v.v $s$ {imm=-7 noindex}\n"
                   "push.l.v $s$ {imm=-7}\nret.v\n"}},
         "real 1.5"},
        {"an argument beyond the count reads undefined",
         {{"main", "call.i second {imm=0}\nret.v\n"}, {"second", "push.i -13\npush.v $unknown$ {id=1 noindex}\nret.v\n"}},
         "undefined"},
        {"an undefined operand is still refused",
         {{"main", "call.i none {imm=0}\npush.i 1\nadd.i.v\nret.v\n"}, {"none", "exit\n"}},
         "error: DoAdd :2: undefined value"},
        {"a bool operand of add is still refused", {{"main", "push.b true\npush.i 1\nadd.i.b\nconv.i.v\nret.v\n"}},
         "error: DoAdd :: Execution Error"},
        // Pushes with their operator and store or branch, run as one step
        // only while every operand is a number.
        {"a string local before a grouped sum goes to the handlers",
         {{"main", "push.s \"ab\"\nconv.s.v\npop.v.v $s$ {imm=-7 noindex}\npush.l.v $s$ {imm=-7}\npush.i 1\nadd.i.v\nret.v\n"}},
         "error: DoAdd :: Execution Error"},
        {"a grouped sum stored over a string releases it",
         {{"main", "push.s \"x\"\nconv.s.v\npop.v.v $s$ {imm=-7 noindex}\npush.d 2.500000\nconv.d.v\npop.v.v $i$ {imm=-7 noindex}\n"
                   "push.l.v $i$ {imm=-7}\npush.i 1\nadd.i.v\npop.v.v $s$ {imm=-7 noindex}\npush.l.v $s$ {imm=-7}\nret.v\n"}},
         "real 3.5"},
        {"a grouped sum into a local not made yet makes it",
         {{"main", "push.d 2.500000\nconv.d.v\npop.v.v $i$ {imm=-7 noindex}\npush.l.v $i$ {imm=-7}\npush.l.v $i$ {imm=-7}\nmul.v.v\n"
                   "pop.v.v $t$ {imm=-7 noindex}\npush.l.v $t$ {imm=-7}\nret.v\n"}},
         "real 6.25"},
        {"a string argument compared for equality branches as unequal",
         {{"main", "push.s \"abc\"\nconv.s.v\ncall.i f {imm=1}\nret.v\n"},
          {"f", kArgument + "push.i 2\nset.i.v {cmp=eq}\nbf no\npush.d 1.000000\nconv.d.v\nret.v\nno: push.d 0.000000\nconv.d.v\nret.v\n", 1}},
         "real 0"},
        {"a string argument compared for order still raises",
         {{"main", "push.s \"abc\"\nconv.s.v\ncall.i fib {imm=1}\nret.v\n"}, {"fib", kFib, 1}},
         "error: unable to convert string \"abc\" to int64"},
        {"a grouped sum of reals compared equal within the math epsilon",
         {{"main", CompareLocal("0.100000", "eq", "0.300000", "bt", "0.200000")}}, "real 1"},
        {"a local compared outside the epsilon", {{"main", CompareLocal("1.000000", "lt", "1.000001", "bt")}}, "real 0"},
        {"a local infinity equal to an infinity", {{"main", CompareLocal("inf", "eq", "inf", "bt")}}, "real 1"},
        {"a local minus infinity below an infinity", {{"main", CompareLocal("-inf", "ge", "inf", "bf")}}, "real 1"},
        {"a local infinity above any number", {{"main", CompareLocal("inf", "gt", "1e308", "bt")}}, "real 1"},
        {"a local not-a-number is unequal", {{"main", CompareLocal("nan", "ne", "1.000000", "bf")}}, "real 0"},
        {"a local not-a-number is never at most", {{"main", CompareLocal("nan", "le", "1.000000", "bf")}}, "real 1"},
        {"a local not-a-number is never at least", {{"main", CompareLocal("nan", "ge", "1.000000", "bt")}}, "real 0"},
        {"a local not-a-number is unequal to an infinity", {{"main", CompareLocal("nan", "eq", "inf", "bt")}}, "real 0"},
        {"a local infinity not above itself", {{"main", CompareLocal("inf", "gt", "inf", "bt")}}, "real 0"},
        {"a local infinity above minus infinity", {{"main", CompareLocal("inf", "gt", "-inf", "bt")}}, "real 1"},
        {"a local minus infinity below minus the largest real", {{"main", CompareLocal("-inf", "lt", "-1.79769e308", "bt")}}, "real 1"},
        {"two local infinities are equal", {{"main", CompareLocals("inf", "eq", "inf", "bt")}}, "real 1"},
        {"a local not-a-number is unequal to a local", {{"main", CompareLocals("nan", "ne", "1.000000", "bf")}}, "real 0"},
        {"a local compared with a local holding a string", {{"main", CompareLocals("1.000000", "lt", "push.s \"a\"", "bt")}},
         "error: unable to convert string \"a\" to float"},
        // Groups over an argument and an argument or a constant.
        {"two real arguments subtracted", CallTwo("push.d 0.250000\nconv.d.v\npush.d 1.500000\nconv.d.v\n", kFirst + kSecond + "sub.v.v\nret.v\n"),
         "real 1.25"},
        {"an int64 argument beside a real one",
         CallTwo("push.d 0.500000\nconv.d.v\npush.l 2\nconv.l.v\n", kFirst + kSecond + "mul.v.v\nret.v\n"), "real 1"},
        {"an int64 argument plus a constant", CallTwo("push.i 0\nconv.i.v\npush.l 9007199254740993\nconv.l.v\n", kFirst + "push.i 1\nadd.i.v\nret.v\n"),
         "int64 9007199254740994"},
        {"a bool argument plus a constant", CallTwo("push.i 0\nconv.i.v\npush.b true\nconv.b.v\n", kFirst + "push.i 1\nadd.i.v\nret.v\n"), "real 2"},
        {"an argument past those given in a grouped sum",
         {{"main", "call.i f {imm=0}\nret.v\n"}, {"f", "push.v $argument$ {imm=-13 id=1 noindex}\npush.i 1\nadd.i.v\nret.v\n"}},
         "error: DoAdd :2: undefined value"},
        // The entry above the one argument given holds a real.
        {"a second argument past those given in a grouped sum",
         {{"main", "push.d 5.000000\nconv.d.v\npush.d 1.000000\nconv.d.v\ncall.i f {imm=1}\nret.v\n"}, {"f", kFirst + kSecond + "add.v.v\nret.v\n"}},
         "error: DoAdd :1: undefined value"},
        {"an argument infinity equal to an infinity",
         CallTwo("push.i 0\nconv.i.v\npush.d inf\nconv.d.v\n", kFirst + "push.d inf\nset.d.v {cmp=eq}\nbf no\npush.i 1\nconv.i.v\nret.v\nno: push.i 0\nconv.i.v\nret.v\n"),
         "real 1"},
        {"an argument compared with an argument within the epsilon",
         CallTwo("push.d 0.300000\nconv.d.v\npush.d 0.300001\nconv.d.v\n",
                 kFirst + kSecond + "set.v.v {cmp=gt}\nbt yes\npush.i 0\nconv.i.v\nret.v\nyes: push.i 1\nconv.i.v\nret.v\n"),
         "real 0"},
        {"a branch group to the end of a call returns real 0",
         {{"main", "call.i f {imm=0}\nret.v\n"},
          {"f", "push.d 1.000000\nconv.d.v\npop.v.v $i$ {imm=-7 noindex}\npush.l.v $i$ {imm=-7}\npush.i 2\nset.i.v {cmp=lt}\nbt done\n"
                "push.d 9.000000\nconv.d.v\nret.v\ndone:\n"}},
         "real 0"},
        // Script calls and returns the loop enters itself, beside the ones
        // it leaves to the handler.
        {"a call with fewer arguments than declared fills undefined",
         {{"main", "call.i f {imm=0}\nret.v\n"}, {"f", "push.i -13\npush.v $unknown$ {id=1 noindex}\nret.v\n", 2}},
         "undefined"},
        {"a called function that runs off its end returns real 0",
         {{"main", "call.i f {imm=0}\nret.v\n"}, {"f", "push.i 1\npopz.i\n"}},
         "real 0"},
        {"a constructor called directly is refused",
         {{"main", "call.i make {imm=0}\nret.v\n"}, {"make", "exit\n", 0, 4, 0, true}},
         "error: calling a constructor directly - constructors should only be called using new"},
        // Two locals pushed one after the other are one pair unless either
        // holds more than a number.
        // The last value pushed is the first argument.
        {"two locals pushed as a call's arguments keep their order",
         {{"main", LocalsAB("push.d 7.000000\n", "push.d 2.000000\n"), 0, 2}, {"f", kFirst + "push.i 10\nmul.i.v\n" + kSecond + "add.v.v\nret.v\n", 2}},
         "real 27"},
        {"a string in the second local of a pair",
         {{"main", LocalsAB("push.d 7.000000\n", "push.s \"x\"\n"), 0, 2}, {"f", kFirst + "ret.v\n", 2}},
         "string x"},
        {"a string in the first local of a pair",
         {{"main", LocalsAB("push.s \"y\"\n", "push.d 2.000000\n"), 0, 2}, {"f", kFirst + "ret.v\n", 2}},
         "real 2"},
        {"a call as the last instruction of its caller returns to its end",
         {{"main", "push.d 4.000000\nconv.d.v\ncall.i fib {imm=1}\n"}, {"fib", kFib, 1}},
         "real 3"},
        // Operators over two values on the stack: two reals take the
        // straight way, any other pair the general one.
        {"two real values subtracted", {{"main", RealValue("5.500000") + RealValue("1.250000") + "sub.v.v\nret.v\n"}}, "real 4.25"},
        {"two real values multiplied", {{"main", RealValue("5.500000") + RealValue("1.250000") + "mul.v.v\nret.v\n"}}, "real 6.875"},
        {"two real values added", {{"main", RealValue("5.500000") + RealValue("1.250000") + "add.v.v\nret.v\n"}}, "real 6.75"},
        {"a real value less an int32 value", {{"main", RealValue("5.500000") + "push.i 2\nconv.i.v\nsub.v.v\nret.v\n"}}, "real 3.5"},
        {"an int32 value less a real value", {{"main", "push.i 2\nconv.i.v\n" + RealValue("5.500000") + "sub.v.v\nret.v\n"}}, "real -3.5"},
        {"a real value less a bool value", {{"main", RealValue("5.500000") + "push.b true\nconv.b.v\nsub.v.v\nret.v\n"}}, "real 4.5"},
        {"a real value times an int64 value", {{"main", RealValue("5.500000") + "push.l 2\nconv.l.v\nmul.v.v\nret.v\n"}}, "real 11"},
        {"a string value plus a real value", {{"main", "push.s \"a\"\nconv.s.v\n" + RealValue("1.000000") + "add.v.v\nret.v\n"}},
         "error: DoAdd :: Execution Error"},
        {"two real values compared", {{"main", RealValue("5.500000") + RealValue("1.250000") + "set.v.v {cmp=gt}\nconv.b.v\nret.v\n"}}, "bool 1"},
    };
    for (const LoopCase& c : cases) {
        const auto [fast, handled] = BothWays(c.scripts);
        EXPECT_EQ(fast, c.outcome) << c.title;
        EXPECT_EQ(handled, c.outcome) << c.title;
    }
}

// A grouped comparison of a real with 1 by every kind, as a local's group
// (with the constant, and with a local holding it) and as an argument's,
// taken by bt and by bf, for a value below 1, within the epsilon under and
// over it, and above it: "1" where the branch is taken.
TEST_F(RunLoopForms, GroupedComparisonsOfRealsTakeTheirBranchForEveryKindAndOutcome)
{
    const char* const values[] = {"0.500000", "0.999996", "1.000004", "1.500000"};
    const struct {
        const char* cmp;
        const char* takenOnTrue; // for each value
    } kinds[] = {{"lt", "1000"}, {"le", "1110"}, {"eq", "0110"}, {"ne", "1001"}, {"ge", "0111"}, {"gt", "0001"}};
    for (const auto& kind : kinds) {
        for (const char* branch : {"bt", "bf"}) {
            std::string byLocal;
            std::string byLocals;
            std::string byArgument;
            for (const char* value : values) {
                const std::string local = Outcome({{"main", CompareLocal(value, kind.cmp, "1.000000", branch)}});
                const std::string locals = Outcome({{"main", CompareLocals(value, kind.cmp, "1.000000", branch)}});
                const std::string argument = Outcome(CallTwo(std::string("push.i 0\nconv.i.v\npush.d ") + value + "\nconv.d.v\n",
                                                             kFirst + "push.d 1.000000\nset.d.v {cmp=" + kind.cmp + "}\n" + branch +
                                                                 " taken\npush.i 0\nconv.i.v\nret.v\ntaken: push.i 1\nconv.i.v\nret.v\n"));
                byLocal += local == "real 1" ? '1' : local == "real 0" ? '0' : '?';
                byLocals += locals == "real 1" ? '1' : locals == "real 0" ? '0' : '?';
                byArgument += argument == "real 1" ? '1' : argument == "real 0" ? '0' : '?';
            }
            std::string expected = kind.takenOnTrue;
            if (std::string(branch) == "bf") {
                for (char& c : expected) c = c == '1' ? '0' : '1';
            }
            EXPECT_EQ(byLocal, expected) << kind.cmp << ' ' << branch << " of a local";
            EXPECT_EQ(byLocals, expected) << kind.cmp << ' ' << branch << " of two locals";
            EXPECT_EQ(byArgument, expected) << kind.cmp << ' ' << branch << " of an argument";
        }
    }
}

// x = x op y (or d = x op y) over four rounds of a loop on i, x and y
// set first by `init`, `change` run at the start of round 1; returns
// `result`: a group over two reals stored to a local, by each operator's
// form.
std::string RealStoreRounds(const std::string& init, const std::string& store, const std::string& change = "", const char* result = "x")
{
    const std::string round1 = "push.l.v $i$ {imm=-7}\npush.d 1.000000\nset.d.v {cmp=eq}\nbf same\n" + change + "same: ";
    return "push.d 0.000000\nconv.d.v\npop.v.v $i$ {imm=-7 noindex}\n" + init + "loop: " + round1 + store +
           "push.l.v $i$ {imm=-7}\npush.i 1\nadd.i.v\npop.v.v $i$ {imm=-7 noindex}\npush.l.v $i$ {imm=-7}\npush.d 4.000000\n"
           "set.d.v {cmp=lt}\nbt loop\npush.l.v $" + result + "$ {imm=-7}\nret.v\n";
}

std::string SetLocal(const char* name, const std::string& value)
{
    const std::string made = value.starts_with("push.s") ? "conv.s.v\n" : value.starts_with("push.i") ? "conv.i.v\n" : "conv.d.v\n";
    return value + "\n" + made + "pop.v.v $" + name + "$ {imm=-7 noindex}\n";
}

std::string StoreOf(const char* op, const char* to = "x")
{
    return std::string("push.l.v $x$ {imm=-7}\npush.l.v $y$ {imm=-7}\n") + op + ".v.v\npop.v.v $" + to + "$ {imm=-7 noindex}\n";
}

TEST_F(RunLoopForms, RealStoresOfEveryOperatorGiveWhatTheHandlersGive)
{
    const std::string xy = SetLocal("x", "push.d 100.000000") + SetLocal("y", "push.d 3.000000");
    const std::string half = SetLocal("x", "push.d 1.500000") + SetLocal("y", "push.d 2.000000");
    // f(n) = n < 1 ? 0 : n - f(n - 1), x and y its locals: the caller's
    // group runs on its own locals after each callee's ran on the callee's.
    const std::string f = SetLocal("x", "push.d 0.000000") + kArgument + "push.i 1\nset.i.v {cmp=lt}\nbt done\n" + kArgument +
                          "pop.v.v $x$ {imm=-7 noindex}\n" + kArgument +
                          "push.i 1\nsub.i.v\ncall.i f {imm=1}\npop.v.v $y$ {imm=-7 noindex}\n" + StoreOf("sub") +
                          "done: push.l.v $x$ {imm=-7}\nret.v\n";
    const LoopCase cases[] = {
        {"sums", {{"main", RealStoreRounds(SetLocal("x", "push.d 1.000000") + SetLocal("y", "push.d 0.250000"), StoreOf("add"))}}, "real 2"},
        {"differences", {{"main", RealStoreRounds(xy, StoreOf("sub"))}}, "real 88"},
        {"products", {{"main", RealStoreRounds(half, StoreOf("mul"))}}, "real 24"},
        {"a difference into another local that held a string",
         {{"main", RealStoreRounds(xy + SetLocal("d", "push.s \"d\""), StoreOf("sub", "d"), "", "d")}}, "real 97"},
        {"a product into another local that became a string",
         {{"main", RealStoreRounds(half, StoreOf("mul", "d"), SetLocal("d", "push.s \"d\""), "d")}}, "real 3"},
        {"a product whose local became an int32", {{"main", RealStoreRounds(half, StoreOf("mul"), SetLocal("x", "push.i 7"))}}, "real 56"},
        {"a sum whose operand became a string", {{"main", RealStoreRounds(half, StoreOf("add"), SetLocal("y", "push.s \"s\""))}},
         "error: unable to convert string \"s\" to float"},
        {"a difference whose local became a string", {{"main", RealStoreRounds(xy, StoreOf("sub"), SetLocal("x", "push.s \"s\""))}},
         "error: unable to convert string \"s\" to float"},
        {"a difference in each frame of a recursion", {{"main", CallWith("5.000000", "f")}, {"f", f, 1, 2}}, "real 3"},
    };
    for (const LoopCase& c : cases) {
        const auto [fast, handled] = BothWays(c.scripts);
        EXPECT_EQ(fast, c.outcome) << c.title;
        EXPECT_EQ(handled, c.outcome) << c.title;
    }
}

// The epsilon is read at every comparison, not taken once when the group
// is prepared: the same program compares otherwise once it has changed.
TEST_F(RunLoopForms, AGroupedComparisonUsesTheEpsilonOfTheMomentItRuns)
{
    const double saved = g_MathEpsilon;
    const std::vector<VMScript> program = {{"main", CompareLocal("1.050000", "eq", "1.000000", "bt")}};
    Load(program);
    const auto run = [&] {
        RValue result = Run(nullptr);
        std::string described = Describe(result);
        Value_Free(&result);
        return described;
    };
    EXPECT_EQ(run(), "real 0");
    g_MathEpsilon = 0.1;
    EXPECT_EQ(run(), "real 1");
    g_MathEpsilon = saved;
    EXPECT_EQ(run(), "real 0");
}

// (left mod right) of two pushes, made a value and returned.
std::string Remainder(const std::string& left, const std::string& right, const char* types)
{
    const std::string word = std::string("mod.") + types + "\n";
    const bool raw = types[2] != 'v';
    const std::string made = !raw ? "" : (word.find(".i.i") != std::string::npos ? "conv.i.v\n" : "conv.d.v\n");
    return left + right + word + made + "ret.v\n";
}

// A drawing loop's arguments: remainders of reals and int32s, reals made
// values, and a built-in's result dropped.
TEST_F(RunLoopForms, RemaindersConversionsAndDropsGiveWhatTheHandlersGive)
{
    const std::string i725 = "push.d 725.000000\nconv.d.v\n";
    const LoopCase cases[] = {
        {"a whole real by an int32", {{"main", Remainder(i725, "push.i 360\n", "i.v")}}, "real 5"},
        {"a negative whole real", {{"main", Remainder("push.d -725.000000\nconv.d.v\n", "push.i 360\n", "i.v")}}, "real -5"},
        {"a negative multiple keeps the zero's sign", {{"main", Remainder("push.d -720.000000\nconv.d.v\n", "push.i 360\n", "i.v")}}, "real -0"},
        {"a fraction", {{"main", Remainder("push.d 7.500000\nconv.d.v\n", "push.d 2.000000\n", "d.v")}}, "real 1.5"},
        {"a negative divisor", {{"main", Remainder(i725, "push.i -360\n", "i.v")}}, "real 5"},
        {"raw reals stay raw", {{"main", Remainder("push.d 10.000000\n", "push.d 4.000000\n", "d.d")}}, "real 2"},
        {"raw int32s stay raw", {{"main", Remainder("push.i -7\n", "push.i 3\n", "i.i")}}, "real -1"},
        {"the lowest int32 by minus one", {{"main", Remainder("push.i -2147483648\n", "push.i -1\n", "i.i")}}, "real 0"},
        {"an int32 divisor of zero is refused", {{"main", Remainder("push.i 5\n", "push.i 0\n", "i.i")}}, "error: DoMod :: Divide by zero"},
        {"a value by an int32 divisor of zero is refused", {{"main", Remainder(i725, "push.i 0\n", "i.v")}}, "error: DoMod :: Divide by zero"},
        {"a value by minus one", {{"main", Remainder(i725, "push.i -1\n", "i.v")}}, "real 0"},
        {"a branch to a remainder past another divisor",
         {{"main", i725 + "push.i 7\nb wrapped\npush.i 360\nwrapped: mod.i.v\nret.v\n"}}, "real 4"},
        {"a real divisor within 1e-10 of zero is refused",
         {{"main", Remainder(i725, "push.d 0.000000000010\nconv.d.v\n", "v.v")}}, "error: DoMod :: Divide by zero"},
        {"a not-a-number divisor", {{"main", Remainder(i725, "push.d nan\n", "d.v")}}, "real nan"},
        {"an infinity by a number", {{"main", Remainder("push.d inf\nconv.d.v\n", "push.i 3\n", "i.v")}}, "real -nan"},
        {"a whole real beyond 2^53", {{"main", Remainder("push.d 1e300\nconv.d.v\n", "push.i 7\n", "i.v")}}, "real 1"},
        {"a bool value by an int32", {{"main", Remainder("push.b true\nconv.b.v\n", "push.i 2\n", "i.v")}}, "real 1"},
        {"an int64 value stays the handler's",
         {{"main", Remainder("push.l 9007199254740993\nconv.l.v\n", "push.i 10\n", "i.v")}}, "int64 3"},
        {"a string that reads as a number is the handler's",
         {{"main", Remainder("push.s \"9\"\nconv.s.v\n", "push.i 4\n", "i.v")}}, "real 1"},
        {"an undefined operand is refused",
         {{"main", "call.i none {imm=0}\npush.i 3\nmod.i.v\nret.v\n"}, {"none", "exit\n"}}, "error: DoMod :2: undefined value"},
        {"a negative zero made a value", {{"main", "push.d -0.000000\nconv.d.v\nret.v\n"}}, "real -0"},
        {"a not-a-number made a value", {{"main", "push.d nan\nconv.d.v\nret.v\n"}}, "real nan"},
        {"a negative int32 made a value", {{"main", "push.i -7\nconv.i.v\nret.v\n"}}, "real -7"},
        {"a branch to a conversion past another push",
         {{"main", "push.i 5\nb made\npush.i 9\nmade: conv.i.v\nret.v\n"}}, "real 5"},
        {"a branch to a real's conversion past another push",
         {{"main", "push.d 2.500000\nb made\npush.d 9.000000\nmade: conv.d.v\nret.v\n"}}, "real 2.5"},
        {"an undefined result dropped",
         {{"main", "call.i none {imm=0}\npopz.v\npush.i 4\nconv.i.v\nret.v\n"}, {"none", "exit\n"}}, "real 4"},
        {"a string dropped", {{"main", "push.s \"x\"\nconv.s.v\npopz.v\npush.i 4\nconv.i.v\nret.v\n"}}, "real 4"},
    };
    for (const LoopCase& c : cases) {
        const auto [fast, handled] = BothWays(c.scripts);
        EXPECT_EQ(fast, c.outcome) << c.title;
        EXPECT_EQ(handled, c.outcome) << c.title;
    }
}

void F_LoopStruct(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Struct_New(&result); }

// s = 0; i = 0; do { s = s + i; i = i + 1 } while (i < 10), with s and i
// read and stored through `read` and `store` (a form of push.v and pop.v.v).
std::string SumLoop(const std::string& read, const std::string& store)
{
    auto get = [&](const char* name) { return read + " $" + name + "$ {imm=" + store + " noindex}\n"; };
    auto set = [&](const char* name) { return std::string("pop.v.v $") + name + "$ {imm=" + store + " noindex}\n"; };
    return "push.i 0\nconv.i.v\n" + set("s") + "push.i 0\nconv.i.v\n" + set("i") + "loop: " + get("s") + get("i") + "add.v.v\n" + set("s") +
           get("i") + "push.i 1\nadd.i.v\n" + set("i") + get("i") + "push.d 10.000000\nset.d.v {cmp=lt}\nbt loop\n";
}

// with (a new struct) { body }, then the local r.
std::string InStruct(const std::string& body)
{
    return "call.i test_struct {imm=0}\npush.i -9\npushenv end\nbody: " + body + "end: popenv body\npush.l.v $r$ {imm=-7}\nret.v\n";
}

const std::string kStructLocal = "push.v $st$ {imm=-7 noindex}\n";

// st = {}; st.m = first (stored by firstStore); setup; then st.m = st.m +
// operand, in each of ten rounds when setup is a SumLoop, else once; return
// st.m. The member is s unless named.
std::string MemberUpdate(const std::string& first, const std::string& setup, const std::string& operand,
                         const std::string& firstStore = "pop.v.v", const std::string& name = "s")
{
    const std::string member = " $" + name + "$ {imm=-9 noindex}\n";
    const std::string update = kStructLocal + kStructLocal + "push.v" + member + operand +
                               (operand.starts_with("push.i") ? "add.i.v\n" : "add.v.v\n") + "pop.v.v" + member;
    std::string body = setup;
    if (const size_t loop = body.find("loop: "); loop != std::string::npos) body.insert(loop + 6, update);
    else body += update;
    return "call.i test_struct {imm=0}\npop.v.v $st$ {imm=-7 noindex}\n" + kStructLocal + first + firstStore + member + body + kStructLocal +
           "push.v" + member + "ret.v\n";
}

// The program with every generic push of a local made a push.l.
std::string ByPushL(const std::string& program)
{
    return std::regex_replace(program, std::regex(R"(push\.v (\$\w+\$) \{imm=-7 noindex\})"), "push.l.v $1 {imm=-7}");
}

// An outcome with its variable ids taken out of error texts: each load
// numbers the variables anew.
std::string WithoutIds(const std::string& text) { return std::regex_replace(text, std::regex(R"(\(\d+,)"), "(#,"); }

TEST_F(RunLoopForms, GenericReadsAndStoresGiveWhatTheHandlersGive)
{
    Function_Add("test_struct", F_LoopStruct, 0, false);
    const std::string memberSum = SumLoop("push.v", "-1") + "push.v $s$ {imm=-1 noindex}\npop.v.v $r$ {imm=-7 noindex}\n";
    // The global object lasts from case to case, and each program numbers
    // its variables from the first id: this case comes before any store.
    const LoopCase cases[] = {
        {"a generic read of a global never set", {{"main", "push.v $never$ {imm=-5 noindex}\nret.v\n"}}, "error: Variable <unknown_object>.never("},
        {"locals read with the generic push", {{"main", SumLoop("push.v", "-7") + "push.v $s$ {imm=-7 noindex}\nret.v\n"}}, "real 45"},
        {"a generic read of a local never set", {{"main", "push.v $x$ {imm=-7 noindex}\nret.v\n"}},
         "error: Variable <unknown_object>.x("},
        {"globals through the generic push and store", {{"main", SumLoop("push.v", "-5") + "push.g.v $s$ {imm=-5}\nret.v\n"}}, "real 45"},
        {"globals read with push.g", {{"main", SumLoop("push.g.v", "-5") + "push.v $s$ {imm=-5 noindex}\nret.v\n"}}, "real 45"},
        {"a string in a global goes to the handlers",
         {{"main", "push.s \"ab\"\nconv.s.v\npop.v.v $g$ {imm=-5 noindex}\npush.v $g$ {imm=-5 noindex}\npush.s \"cd\"\nconv.s.v\nadd.v.v\n"
                   "pop.v.v $g$ {imm=-5 noindex}\npush.g.v $g$ {imm=-5}\nret.v\n"}},
         "string abcd"},
        {"a number stored over a string in a global releases it",
         {{"main", "push.s \"x\"\nconv.s.v\npop.v.v $g$ {imm=-5 noindex}\npush.d 1.500000\nconv.d.v\npop.v.v $g$ {imm=-5 noindex}\n"
                   "push.v $g$ {imm=-5 noindex}\nret.v\n"}},
         "real 1.5"},
        {"variables of self", {{"main", InStruct(memberSum)}}, "real 45"},
        {"a string in a variable of self goes to the handlers",
         {{"main", InStruct("push.s \"ab\"\nconv.s.v\npop.v.v $t$ {imm=-1 noindex}\npush.v $t$ {imm=-1 noindex}\npopz.v\npush.d 1.000000\nconv.d.v\n"
                            "pop.v.v $t$ {imm=-1 noindex}\npush.v $t$ {imm=-1 noindex}\npop.v.v $r$ {imm=-7 noindex}\n")}},
         "real 1"},
        {"a generic read of a variable of self never set", {{"main", InStruct("push.v $t$ {imm=-1 noindex}\npopz.v\n")}},
         "error: Push :: Execution Error - Variable Get -1.t("},
        {"a variable of other when there is no other", {{"main", "push.v $t$ {imm=-2 noindex}\nret.v\n"}},
         "error: Push :: Execution Error - Variable Get -2.t("},
        // The running code's statics are made by their first access.
        {"statics through the generic push and store", {{"main", SumLoop("push.v", "-16") + "push.v $s$ {imm=-16 noindex}\nret.v\n"}}, "real 45"},
        {"a static beside a variable of self of the same name",
         {{"main", InStruct("push.i 5\nconv.i.v\npop.v.v $s$ {imm=-1 noindex}\npush.i 7\nconv.i.v\npop.v.v $s$ {imm=-16 noindex}\n"
                            "push.v $s$ {imm=-16 noindex}\npush.v $s$ {imm=-16 noindex}\nadd.v.v\npush.v $s$ {imm=-1 noindex}\nsub.v.v\n"
                            "pop.v.v $r$ {imm=-7 noindex}\n")}},
         "real 9"},
        {"a static read before the statics are made", {{"main", "push.v $t$ {imm=-16 noindex}\nret.v\n"}},
         "error: Push :: Execution Error - Variable Get -16.t("},
        {"a static read before it is set", {{"main", "push.i 1\nconv.i.v\npop.v.v $s$ {imm=-16 noindex}\npush.v $t$ {imm=-16 noindex}\nret.v\n"}},
         "error: Push :: Execution Error - Variable Get -16.t("},
        {"a string in a static goes to the handlers",
         {{"main", "push.s \"ab\"\nconv.s.v\npop.v.v $t$ {imm=-16 noindex}\npush.v $t$ {imm=-16 noindex}\npush.s \"cd\"\nconv.s.v\nadd.v.v\n"
                   "pop.v.v $t$ {imm=-16 noindex}\npush.v $t$ {imm=-16 noindex}\nret.v\n"}},
         "string abcd"},
        {"a number stored over a string in a static releases it",
         {{"main", "push.s \"x\"\nconv.s.v\npop.v.v $t$ {imm=-16 noindex}\npush.d 1.500000\nconv.d.v\npop.v.v $t$ {imm=-16 noindex}\n"
                   "push.v $t$ {imm=-16 noindex}\nret.v\n"}},
         "real 1.5"},
        // st = {}; st.s = 5; st.s = st.s + 2; return st.s
        {"members of a struct on the stack",
         {{"main", "call.i test_struct {imm=0}\npop.v.v $st$ {imm=-7 noindex}\n" + kStructLocal + "push.i 5\nconv.i.v\npop.v.v $s$ {imm=-9 noindex}\n" +
                       kStructLocal + kStructLocal + "push.v $s$ {imm=-9 noindex}\npush.i 2\nadd.i.v\npop.v.v $s$ {imm=-9 noindex}\n" + kStructLocal +
                       "push.v $s$ {imm=-9 noindex}\nret.v\n"}},
         "real 7"},
        {"a member of a struct never set",
         {{"main", "call.i test_struct {imm=0}\npush.v $s$ {imm=-9 noindex}\nret.v\n"}},
         "error: Push :: Execution Error - Variable Get -9.s("},
        // st.s = st.s + x in one step only while st holds a struct, its
        // member a number and x a number.
        {"a struct member summed in a loop", {{"main", MemberUpdate("push.i 0\nconv.i.v\n", SumLoop("push.v", "-7"), "push.v $i$ {imm=-7 noindex}\n")}},
         "real 45"},
        // A member named like a built-in variable is a struct's own; the
        // locals are read by push.l, as compilers write st.x = st.x + i.
        {"a struct member named like a built-in summed in a loop",
         {{"main", ByPushL(MemberUpdate("push.i 0\nconv.i.v\n", SumLoop("push.v", "-7"), "push.v $i$ {imm=-7 noindex}\n", "pop.v.v", "x"))}},
         "real 45"},
        // st.x = i + st.x and st.x = 10 - st.x: the member on the operator's right.
        {"a struct member summed in a loop, on the right of the sum",
         {{"main", "call.i test_struct {imm=0}\npop.v.v $st$ {imm=-7 noindex}\n" + kStructLocal + "push.i 0\nconv.i.v\npop.v.v $x$ {imm=-9 noindex}\n" +
                       std::regex_replace(SumLoop("push.v", "-7"), std::regex("loop: "),
                                          "loop: " + kStructLocal + "push.v $i$ {imm=-7 noindex}\n" + kStructLocal +
                                              "push.v $x$ {imm=-9 noindex}\nadd.v.v\npop.v.v $x$ {imm=-9 noindex}\n") +
                       kStructLocal + "push.v $x$ {imm=-9 noindex}\nret.v\n"}},
         "real 45"},
        {"a struct member taken from a constant",
         {{"main", "call.i test_struct {imm=0}\npop.v.v $st$ {imm=-7 noindex}\n" + kStructLocal + "push.i 3\nconv.i.v\npop.v.v $s$ {imm=-9 noindex}\n" +
                       kStructLocal + "push.d 10.000000\n" + kStructLocal + "push.v $s$ {imm=-9 noindex}\nsub.v.d\npop.v.v $s$ {imm=-9 noindex}\n" +
                       kStructLocal + "push.v $s$ {imm=-9 noindex}\nret.v\n"}},
         "real 7"},
        {"a struct member holding a string on the right of a sum",
         {{"main", "call.i test_struct {imm=0}\npop.v.v $st$ {imm=-7 noindex}\n" + kStructLocal + "push.s \"cd\"\nconv.s.v\npop.v.v $s$ {imm=-9 noindex}\n" +
                       "push.s \"ab\"\nconv.s.v\npop.v.v $t$ {imm=-7 noindex}\n" + kStructLocal + "push.v $t$ {imm=-7 noindex}\n" + kStructLocal +
                       "push.v $s$ {imm=-9 noindex}\nadd.v.v\npop.v.v $s$ {imm=-9 noindex}\n" + kStructLocal + "push.v $s$ {imm=-9 noindex}\nret.v\n"}},
         "string abcd"},
        {"a struct member named like a built-in never set",
         {{"main", "call.i test_struct {imm=0}\npush.v $y$ {imm=-9 noindex}\nret.v\n"}},
         "error: Push :: Execution Error - Variable Get -9.y("},
        {"a struct member holding a string updated from itself",
         {{"main", MemberUpdate("push.s \"ab\"\nconv.s.v\n", "push.s \"cd\"\nconv.s.v\npop.v.v $t$ {imm=-7 noindex}\n",
                                "push.v $t$ {imm=-7 noindex}\n")}},
         "string abcd"},
        {"a struct member updated by a string",
         {{"main", MemberUpdate("push.i 1\nconv.i.v\n", "push.s \"cd\"\nconv.s.v\npop.v.v $t$ {imm=-7 noindex}\n", "push.v $t$ {imm=-7 noindex}\n")}},
         "error: unable to convert string"},
        {"an int64 struct member updated from itself",
         {{"main", MemberUpdate("push.l 9007199254740993\nconv.l.v\n", "", "push.i 1\n")}}, "int64 9007199254740994"},
        {"a struct member never set updated from itself",
         {{"main", "call.i test_struct {imm=0}\npop.v.v $st$ {imm=-7 noindex}\n" + kStructLocal + kStructLocal +
                       "push.v $s$ {imm=-9 noindex}\npush.i 1\nadd.i.v\npop.v.v $s$ {imm=-9 noindex}\npush.i 0\nconv.i.v\nret.v\n"}},
         "error: Push :: Execution Error - Variable Get -9.s("},
        {"a member of a local holding a number updated from itself",
         {{"main", "push.i 3\nconv.i.v\npop.v.v $st$ {imm=-7 noindex}\n" + kStructLocal + kStructLocal +
                       "push.v $s$ {imm=-9 noindex}\npush.i 1\nadd.i.v\npop.v.v $s$ {imm=-9 noindex}\npush.i 0\nconv.i.v\nret.v\n"}},
         "error: "},
        // Grouped sums of locals of other kinds than reals.
        {"an int64 local in a grouped sum",
         {{"main", "push.l 9007199254740993\nconv.l.v\npop.v.v $x$ {imm=-7 noindex}\npush.v $x$ {imm=-7 noindex}\npush.i 1\nadd.i.v\n"
                   "pop.v.v $x$ {imm=-7 noindex}\npush.v $x$ {imm=-7 noindex}\nret.v\n"}},
         "int64 9007199254740994"},
        {"an int64 local beside a real local",
         {{"main", "push.l 2\nconv.l.v\npop.v.v $x$ {imm=-7 noindex}\npush.d 0.500000\nconv.d.v\npop.v.v $y$ {imm=-7 noindex}\n"
                   "push.v $y$ {imm=-7 noindex}\npush.v $x$ {imm=-7 noindex}\nsub.v.v\npop.v.v $s$ {imm=-7 noindex}\n"
                   "push.v $x$ {imm=-7 noindex}\npush.v $y$ {imm=-7 noindex}\nmul.v.v\npush.v $s$ {imm=-7 noindex}\nadd.v.v\nret.v\n"}},
         "real -0.5"},
        {"a real local compared with an int64 local",
         {{"main", "push.l 2\nconv.l.v\npop.v.v $x$ {imm=-7 noindex}\npush.d 2.500000\nconv.d.v\npop.v.v $y$ {imm=-7 noindex}\n"
                   "push.v $y$ {imm=-7 noindex}\npush.v $x$ {imm=-7 noindex}\nset.v.v {cmp=gt}\nbt yes\npush.i 0\nconv.i.v\nret.v\n"
                   "yes: push.i 1\nconv.i.v\nret.v\n"}},
         "real 1"},
        {"a grouped product stored over a string local",
         {{"main", "push.s \"x\"\nconv.s.v\npop.v.v $s$ {imm=-7 noindex}\npush.d 1.500000\nconv.d.v\npop.v.v $y$ {imm=-7 noindex}\n"
                   "push.v $y$ {imm=-7 noindex}\npush.d 2.000000\nmul.d.v\npop.v.v $s$ {imm=-7 noindex}\npush.v $s$ {imm=-7 noindex}\nret.v\n"}},
         "real 3"},
        {"a whole real converted to an int", {{"main", "push.d -3.000000\nconv.d.v\nconv.v.i\nconv.i.v\nret.v\n"}}, "real -3"},
        {"a fraction converted to an int", {{"main", "push.d 2.500000\nconv.d.v\nconv.v.i\nconv.i.v\nret.v\n"}}, "real 2"},
        {"a real past the int range converted to an int", {{"main", "push.d 3000000000.000000\nconv.d.v\nconv.v.i\nconv.i.v\nret.v\n"}},
         "real -2.14748e+09"},
        {"a string converted to an int", {{"main", "push.s \"12\"\nconv.s.v\nconv.v.i\nconv.i.v\nret.v\n"}}, "real 12"},
        {"a member of a string", {{"main", "push.s \"ab\"\nconv.s.v\npush.v $s$ {imm=-9 noindex}\nret.v\n"}},
         "error: Unable to use string \"ab\" as struct"},
        {"a member of a local holding a string",
         {{"main", "push.s \"ab\"\nconv.s.v\npop.v.v $st$ {imm=-7 noindex}\n" + kStructLocal + "push.v $s$ {imm=-9 noindex}\nret.v\n"}},
         "error: Unable to use string \"ab\" as struct"},
        {"a string member of a struct in a local",
         {{"main", "call.i test_struct {imm=0}\npop.v.v $st$ {imm=-7 noindex}\n" + kStructLocal + "push.s \"ab\"\nconv.s.v\npop.v.v $s$ {imm=-9 noindex}\n" +
                       kStructLocal + "push.v $s$ {imm=-9 noindex}\nret.v\n"}},
         "string ab"},
        // st = {}; st.in = {}; st.in.s = 4; return st.in.s
        {"a struct member of a struct in a local",
         {{"main", "call.i test_struct {imm=0}\npop.v.v $st$ {imm=-7 noindex}\n" + kStructLocal + "call.i test_struct {imm=0}\npop.v.v $in$ {imm=-9 noindex}\n" +
                       kStructLocal + "push.v $in$ {imm=-9 noindex}\npush.i 4\nconv.i.v\npop.v.v $s$ {imm=-9 noindex}\n" + kStructLocal +
                       "push.v $in$ {imm=-9 noindex}\npush.v $s$ {imm=-9 noindex}\nret.v\n"}},
         "real 4"},
    };
    // Both ways an error's text must be the same to the end.
    for (const LoopCase& c : cases) {
        const auto [fast, handled] = BothWays(c.scripts);
        EXPECT_EQ(WithoutIds(fast), WithoutIds(handled)) << c.title;
        EXPECT_EQ(fast.substr(0, c.outcome.size()), c.outcome) << c.title;
        if (!c.outcome.starts_with("error: ")) {
            EXPECT_EQ(fast, c.outcome) << c.title;
        }
    }
}

void F_SelfValue(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) { Value_InitObject(&result, self); }

// An instance held as a value keeps its built-ins behind their getter and
// setter: in.x = 5; in.x = in.x + 2 through the value, then in.x + x, the
// second read by self's getter.
TEST_F(RunLoopForms, AnInstanceBuiltInThroughItsValueGivesWhatTheHandlersGive)
{
    Function_Add("test_self_value", F_SelfValue, 0, false);
    const std::string instance = "push.l.v $in$ {imm=-7}\n";
    const std::string program = "call.i test_self_value {imm=0}\npop.v.v $in$ {imm=-7 noindex}\n" + instance +
                                "push.i 5\nconv.i.v\npop.v.v $x$ {imm=-9 noindex}\n" + instance + instance +
                                "push.v $x$ {imm=-9 noindex}\npush.i 2\nadd.i.v\npop.v.v $x$ {imm=-9 noindex}\n" + instance +
                                "push.v $x$ {imm=-9 noindex}\npush.v $x$ {imm=-1 noindex}\nadd.v.v\nret.v\n";
    const auto [fast, handled] = BothWaysWithInstance(program, 0, true);
    EXPECT_EQ(fast, handled);
    EXPECT_EQ(fast, "real 14");
}

// a[i] = i for i < 10 (each store grows the array), then a[i] = a[i] * 2 in
// place, then the sum of the elements.
const std::string kElementLoops =
    "push.i 0\nconv.i.v\npop.v.v $i$ {imm=-7 noindex}\n"
    "fill: push.v $i$ {imm=-7 noindex}\npush.v $i$ {imm=-7 noindex}\nconv.v.i\npop.v.v $a$ {imm=-7}\n"
    "push.v $i$ {imm=-7 noindex}\npush.i 1\nadd.i.v\npop.v.v $i$ {imm=-7 noindex}\n"
    "push.v $i$ {imm=-7 noindex}\npush.d 10.000000\nset.d.v {cmp=lt}\nbt fill\n"
    "push.i 0\nconv.i.v\npop.v.v $i$ {imm=-7 noindex}\n"
    "double: push.v $i$ {imm=-7 noindex}\nconv.v.i\npush.v $a$ {imm=-7}\npush.i 2\nmul.i.v\n"
    "push.v $i$ {imm=-7 noindex}\nconv.v.i\npop.v.v $a$ {imm=-7}\n"
    "push.v $i$ {imm=-7 noindex}\npush.i 1\nadd.i.v\npop.v.v $i$ {imm=-7 noindex}\n"
    "push.v $i$ {imm=-7 noindex}\npush.d 10.000000\nset.d.v {cmp=lt}\nbt double\n"
    "push.i 0\nconv.i.v\npop.v.v $s$ {imm=-7 noindex}\npush.i 0\nconv.i.v\npop.v.v $i$ {imm=-7 noindex}\n"
    "sum: push.v $s$ {imm=-7 noindex}\npush.v $i$ {imm=-7 noindex}\nconv.v.i\npush.v $a$ {imm=-7}\nadd.v.v\npop.v.v $s$ {imm=-7 noindex}\n"
    "push.v $i$ {imm=-7 noindex}\npush.i 1\nadd.i.v\npop.v.v $i$ {imm=-7 noindex}\n"
    "push.v $i$ {imm=-7 noindex}\npush.d 10.000000\nset.d.v {cmp=lt}\nbt sum\n";

// a[1] = 1 (a holds two elements), b = a, then the code under self.
std::string SharedArray(const std::string& code)
{
    return "push.i 1\nconv.i.v\npush.i 1\npop.v.v $a$ {imm=-7}\npush.v $a$ {imm=-7 noindex}\npop.v.v $b$ {imm=-7 noindex}\n" + code;
}

// Element reads and stores of a local's array, in place and by the handlers,
// with copy-on-write off and on: every case must come out the same both ways.
TEST_F(RunLoopForms, ArrayElementsInPlaceGiveWhatTheHandlersGive)
{
    Function_Add("test_struct", F_LoopStruct, 0, false);
    const std::string readA0 = "push.i 0\npush.v $a$ {imm=-7}\n";
    const std::string storeB0 = "push.i 5\nconv.i.v\npush.i 0\npop.v.v $b$ {imm=-7}\n";
    const struct {
        const char* title;
        std::string program;
        std::string withoutCopies; // the outcome with copy-on-write off
        std::string withCopies;    // and on
    } cases[] = {
        {"elements set, doubled in place and summed", kElementLoops + "push.v $s$ {imm=-7 noindex}\nret.v\n", "real 90", "real 90"},
        {"an element past the end", kElementLoops + "push.i 10\npush.v $a$ {imm=-7}\nret.v\n", "error: Push :: Execution Error - Variable Index [10] out of range [10]",
         "error: Push :: Execution Error - Variable Index [10] out of range [10]"},
        {"a negative index", kElementLoops + "push.i -1\npush.v $a$ {imm=-7}\nret.v\n", "error: Push :: Execution Error - Variable Index [-1] out of range [10]",
         "error: Push :: Execution Error - Variable Index [-1] out of range [10]"},
        {"an element of a number", "push.i 3\nconv.i.v\npop.v.v $a$ {imm=-7 noindex}\n" + readA0 + "ret.v\n",
         "error: trying to index a variable which is not an array", "error: trying to index a variable which is not an array"},
        {"a string element, then a number over it",
         SharedArray("push.s \"ab\"\nconv.s.v\npush.i 0\npop.v.v $a$ {imm=-7}\n" + readA0 + "popz.v\npush.d 1.500000\nconv.d.v\npush.i 0\npop.v.v $a$ {imm=-7}\n" +
                     readA0 + "ret.v\n"),
         "real 1.5", "real 1.5"},
        {"a store into an array another local shares", SharedArray(storeB0 + readA0 + "ret.v\n"), "real 5", "real 5"},
        {"a store into a shared array under another owner", SharedArray("push.i 7\nsetowner -5\n" + storeB0 + readA0 + "ret.v\n"), "real 5", "real 0"},
    };
    const bool copyOnWrite = g_ArrayCopyOnWrite;
    for (const bool copies : {false, true}) {
        g_ArrayCopyOnWrite = copies;
        for (const auto& c : cases) {
            const auto [fast, handled] = BothWays({{"main", c.program}});
            const std::string& outcome = copies ? c.withCopies : c.withoutCopies;
            EXPECT_EQ(WithoutIds(fast), WithoutIds(handled)) << c.title << " " << copies;
            EXPECT_EQ(fast.substr(0, outcome.size()), outcome) << c.title << " " << copies;
        }
    }
    g_ArrayCopyOnWrite = copyOnWrite;
}

// r[2] = 5; r[0] = "ab"; a[1] = r; a[0] = 3; then a[i][j] for i and j as given.
std::string GridRead(const std::string& i, const std::string& j)
{
    return "push.i 5\nconv.i.v\npush.i 2\npop.v.v $r$ {imm=-7}\npush.s \"ab\"\nconv.s.v\npush.i 0\npop.v.v $r$ {imm=-7}\n"
           "push.v $r$ {imm=-7 noindex}\npush.i 1\npop.v.v $a$ {imm=-7}\npush.i 3\nconv.i.v\npush.i 0\npop.v.v $a$ {imm=-7}\n"
           "push.d " + i + "\nconv.d.v\npop.v.v $i$ {imm=-7 noindex}\npush.d " + j + "\nconv.d.v\npop.v.v $j$ {imm=-7 noindex}\n"
           "push.v $a$ {imm=-7 noindex}\npush.v $i$ {imm=-7 noindex}\nconv.v.i\npushac -4\n"
           "push.v $j$ {imm=-7 noindex}\nconv.v.i\npushaf -2\nret.v\n";
}

TEST_F(RunLoopForms, TwoDimensionalReadsGiveWhatTheHandlersGive)
{
    const struct {
        const char* title;
        std::string program;
        std::string outcome;
    } cases[] = {
        {"a number", GridRead("1.000000", "2.000000"), "real 5"},
        {"a string", GridRead("1.000000", "0.000000"), "string ab"},
        {"a fraction of an index", GridRead("1.400000", "2.000000"), "real 5"},
        {"past the end of the row", GridRead("1.000000", "3.000000"), "error: Variable Index [3] out of range [3]"},
        {"a row that is a number", GridRead("0.000000", "0.000000"), "error: Variable Index [0] out of range [0]"},
        {"a row past the end", GridRead("4.000000", "0.000000"), "error: Variable Index [0] out of range [0]"},
        {"a shared row under another owner", "push.i 7\nsetowner -5\n" + GridRead("1.000000", "2.000000"), "real 5"},
    };
    const bool copyOnWrite = g_ArrayCopyOnWrite;
    for (const bool copies : {false, true}) {
        g_ArrayCopyOnWrite = copies;
        for (const auto& c : cases) {
            const auto [fast, handled] = BothWays({{"main", c.program}});
            EXPECT_EQ(fast, handled) << c.title << " " << copies;
            EXPECT_EQ(fast.substr(0, c.outcome.size()), c.outcome) << c.title << " " << copies;
        }
    }
    g_ArrayCopyOnWrite = copyOnWrite;
}

// The push and the store of variable s, i or t of the instance with id
// 100001, the id on the stack as the target.
std::string IdVariable(char name) { return std::string("$unknown$ {id=") + (name == 's' ? "100500" : name == 'i' ? "100501" : "100502") + " noindex}\n"; }
std::string IdGet(char name) { return "push.i 100001\npush.v " + IdVariable(name); }
std::string IdSet(char name) { return "push.i 100001\npop.v.v " + IdVariable(name); }

// The flags test_flag_instance gives instance 100001, mid-run.
uint32_t s_instanceFlags = 0;
void F_FlagInstance(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    CInstance::FindById(100001)->m_Instflags |= s_instanceFlags;
    result.kind = VALUE_UNDEFINED;
}
const std::string kFlagInstance = "call.i test_flag_instance {imm=0}\npopz.v\n";

TEST_F(RunLoopForms, MembersOfAnInstanceByIdGiveWhatTheHandlersGive)
{
    Function_Add("test_flag_instance", F_FlagInstance, 0, false);
    const std::string zero = "push.i 0\nconv.i.v\n";
    // s = 0; i = 0; do { s = s + i; i = i + 1 } while (i < 10); return s
    const std::string sum = zero + IdSet('s') + zero + IdSet('i') + "loop: " + IdGet('s') + IdGet('i') + "add.v.v\n" + IdSet('s') + IdGet('i') +
                            "push.i 1\nadd.i.v\n" + IdSet('i') + IdGet('i') + "push.d 10.000000\nset.d.v {cmp=lt}\nbt loop\n" + IdGet('s') + "ret.v\n";
    const struct {
        const char* title;
        std::string program;
        uint32_t flags; // the instance takes at test_flag_instance
        std::string outcome;
    } cases[] = {
        {"numbers read and stored", sum, 0, "real 45"},
        {"a string member", "push.s \"ab\"\nconv.s.v\n" + IdSet('t') + IdGet('t') + "ret.v\n", 0, "string ab"},
        {"a string stored over a number", zero + IdSet('t') + "push.s \"ab\"\nconv.s.v\n" + IdSet('t') + IdGet('t') + "ret.v\n", 0, "string ab"},
        {"a number stored over a string", "push.s \"ab\"\nconv.s.v\n" + IdSet('t') + zero + IdSet('t') + IdGet('t') + "ret.v\n", 0, "real 0"},
        {"a member never set", IdGet('t') + "ret.v\n", 0, "error: Unable to find any instance for object index '100001'"},
        {"a destroyed instance read", zero + IdSet('t') + kFlagInstance + IdGet('t') + "ret.v\n", INSTANCE_DESTROYED, "error: Unable to find any instance for object index '100001'"},
        {"a destroyed instance stored to", zero + IdSet('t') + kFlagInstance + zero + IdSet('t') + "exit\n", INSTANCE_DESTROYED,
         "error: Unable to find any instance for object index '100001'"},
        {"an instance queued for destruction", zero + IdSet('t') + kFlagInstance + IdGet('t') + "ret.v\n", INSTANCE_DESTROY_QUEUED,
         "error: Unable to find any instance for object index '100001'"},
        // The member found by an earlier read or store of it.
        {"a destroyed instance read again", zero + IdSet('t') + IdGet('t') + "popz.v\n" + kFlagInstance + IdGet('t') + "ret.v\n", INSTANCE_DESTROYED,
         "error: Unable to find any instance for object index '100001'"},
        {"an instance queued for destruction stored to again", zero + IdSet('t') + zero + IdSet('t') + kFlagInstance + zero + IdSet('t') + "exit\n",
         INSTANCE_DESTROY_QUEUED, "error: Unable to find any instance for object index '100001'"},
        {"an id of no instance", "push.i 100002\npush.v " + IdVariable('t') + "ret.v\n", 0, "error: Unable to find any instance for object index '100002'"},
        // Grouped with locals and constants.
        {"a local plus a member", "push.i 3\nconv.i.v\n" + IdSet('s') + "push.i 2\nconv.i.v\npop.v.v $l$ {imm=-7 noindex}\n"
                                  "push.v $l$ {imm=-7 noindex}\n" + IdGet('s') + "add.v.v\npop.v.v $l$ {imm=-7 noindex}\npush.v $l$ {imm=-7 noindex}\nret.v\n",
         0, "real 5"},
        {"a member compared with a local", "push.i 3\nconv.i.v\n" + IdSet('s') + "push.i 5\nconv.i.v\npop.v.v $l$ {imm=-7 noindex}\n" + IdGet('s') +
                                               "push.v $l$ {imm=-7 noindex}\nset.v.v {cmp=lt}\nbt yes\n" + zero + "ret.v\nyes: push.i 1\nconv.i.v\nret.v\n",
         0, "real 1"},
        {"a member plus a string member", "push.i 1\nconv.i.v\n" + IdSet('s') + "push.s \"ab\"\nconv.s.v\n" + IdSet('t') + IdGet('s') + IdGet('t') +
                                              "add.v.v\n" + IdSet('s') + IdGet('s') + "ret.v\n",
         0, "error: "},
        {"a grouped sum stored to a destroyed instance", "push.i 1\nconv.i.v\npop.v.v $l$ {imm=-7 noindex}\n" + zero + IdSet('s') + kFlagInstance +
                                                             "push.v $l$ {imm=-7 noindex}\npush.i 1\nadd.i.v\n" + IdSet('s') + "exit\n",
         INSTANCE_DESTROYED, "error: Unable to find any instance for object index '100001'"},
    };
    for (const auto& c : cases) {
        s_instanceFlags = c.flags;
        const auto [fast, handled] = BothWaysWithInstance(c.program, 0);
        EXPECT_EQ(WithoutIds(fast), WithoutIds(handled)) << c.title;
        EXPECT_EQ(fast.substr(0, c.outcome.size()), c.outcome) << c.title;
    }
}

// test_replace_instance: instance 100001 leaves the id map and
// s_replacement, of the same id and with no variables, takes its place.
CInstance* s_replacement = nullptr;
void F_ReplaceInstance(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    InstanceIdMap_Remove(CInstance::FindById(100001));
    InstanceIdMap_Insert(s_replacement);
    result.kind = VALUE_UNDEFINED;
}

TEST_F(RunLoopForms, AMemberOfAnInstanceByIdIsOneOfTheInstanceTheIdNamesNow)
{
    Function_Add("test_replace_instance", F_ReplaceInstance, 0, false);
    // 100001.t = 0, read back; then, the instance replaced, read again.
    const std::string program = "push.i 0\nconv.i.v\n" + IdSet('t') + IdGet('t') + "popz.v\ncall.i test_replace_instance {imm=0}\npopz.v\n" +
                                IdGet('t') + "ret.v\n";
    std::string outcomes[2];
    for (const VMHandlerSet* handlers : {&kOwnHandlers, &kForwarders}) {
        auto* instance = new CInstance(0, 0, 100001, -1, false);
        InstanceIdMap_Insert(instance);
        s_replacement = new CInstance(0, 0, 100001, -1, false);
        g_VMHandlers = *handlers;
        outcomes[handlers == &kOwnHandlers ? 0 : 1] = Outcome({{"main", program}});
        g_VMHandlers = kOwnHandlers;
        InstanceIdMap_Remove(s_replacement);
        InstanceIdMap_Remove(instance);
        delete s_replacement;
        delete instance;
    }
    EXPECT_EQ(WithoutIds(outcomes[0]), WithoutIds(outcomes[1]));
    const std::string missing = "error: Unable to find any instance for object index '100001'";
    EXPECT_EQ(outcomes[0].substr(0, missing.size()), missing);
}

TEST_F(RunLoopForms, BuiltInVariablesOfAnInstanceGiveWhatTheHandlersGive)
{
    Function_Add("test_struct", F_LoopStruct, 0, false);
    const std::string xToR = "push.v $x$ {imm=-1 noindex}\npop.v.v $r$ {imm=-7 noindex}\n";
    const std::string readX = "push.v $x$ {imm=-1 noindex}\nret.v\n";
    const struct {
        const char* title;
        std::string program;
        std::string outcome;
    } cases[] = {
        // x = 0; do x = x + 1 while (x < 10); return x, the instance self
        {"x counted up", "push.i 0\nconv.i.v\npop.v.v $x$ {imm=-1 noindex}\nloop: push.v $x$ {imm=-1 noindex}\npush.i 1\nadd.i.v\n"
                         "pop.v.v $x$ {imm=-1 noindex}\npush.v $x$ {imm=-1 noindex}\npush.d 10.000000\nset.d.v {cmp=lt}\nbt loop\n" + readX,
         "real 10"},
        {"a fraction stored in x is kept as a float", "push.d 0.100000\nconv.d.v\npop.v.v $x$ {imm=-1 noindex}\n" + readX, "real 0.1"},
        {"a string stored in x", "push.s \"ab\"\nconv.s.v\npop.v.v $x$ {imm=-1 noindex}\n" + readX, "error: unable to convert string \"ab\" to number"},
        {"a read-only built-in stored to", "push.i 3\nconv.i.v\npop.v.v $id$ {imm=-1 noindex}\nexit\n", "error: unable to set built in variable id"},
        {"the id built-in read", "push.v $id$ {imm=-1 noindex}\nret.v\n", "ref "},
        {"x of other when there is no other", "push.v $x$ {imm=-2 noindex}\nret.v\n", "error: Push :: Execution Error - Variable Get -2.x("},
        {"x stored to other when there is no other", "push.i 1\nconv.i.v\npop.v.v $x$ {imm=-2 noindex}\nexit\n", "error: Pop :: Execution Error - Variable set failed x - read only variable?"},
        {"x of a struct is a member of it", InStruct("push.i 4\nconv.i.v\npop.v.v $x$ {imm=-1 noindex}\n" + xToR), "real 4"},
        // x = x + c and x < c, each one step while x holds a number.
        {"x past a float's precision keeps the setter's rounding",
         "push.d 16777216.000000\nconv.d.v\npop.v.v $x$ {imm=-1 noindex}\npush.v $x$ {imm=-1 noindex}\npush.i 1\nadd.i.v\n"
         "pop.v.v $x$ {imm=-1 noindex}\npush.v $x$ {imm=-1 noindex}\npush.d 16777216.000000\nsub.d.v\nret.v\n",
         "real 0"},
        {"y set from x", "push.v $x$ {imm=-1 noindex}\npush.i 5\nadd.i.v\npop.v.v $y$ {imm=-1 noindex}\npush.v $y$ {imm=-1 noindex}\nret.v\n", "real 5"},
        {"x counted up to a local", "push.i 3\nconv.i.v\npop.v.v $n$ {imm=-7 noindex}\nloop: push.v $x$ {imm=-1 noindex}\npush.i 1\nadd.i.v\n"
                                    "pop.v.v $x$ {imm=-1 noindex}\npush.v $x$ {imm=-1 noindex}\npush.v $n$ {imm=-7 noindex}\nset.v.v {cmp=lt}\nbt loop\n" + readX,
         "real 3"},
        {"x times a string local", "push.s \"ab\"\nconv.s.v\npop.v.v $t$ {imm=-7 noindex}\npush.v $x$ {imm=-1 noindex}\npush.v $t$ {imm=-7 noindex}\n"
                                   "mul.v.v\npop.v.v $x$ {imm=-1 noindex}\n" + readX,
         "error: "},
        {"id (a reference) counted up", "push.v $id$ {imm=-1 noindex}\npush.i 1\nadd.i.v\npop.v.v $id$ {imm=-1 noindex}\nexit\n",
         "error: DoAdd :2: Malformed variable"},
        {"x of other counted up when there is no other", "push.v $x$ {imm=-2 noindex}\npush.i 1\nadd.i.v\npop.v.v $x$ {imm=-2 noindex}\nexit\n",
         "error: Push :: Execution Error - Variable Get -2.x("},
        {"x of a struct counted up", InStruct("push.i 4\nconv.i.v\npop.v.v $x$ {imm=-1 noindex}\npush.v $x$ {imm=-1 noindex}\npush.i 1\nadd.i.v\n"
                                              "pop.v.v $x$ {imm=-1 noindex}\n" + xToR),
         "real 5"},
        // Built-ins read straight from their float fields, by push.v and by
        // push.b, beside ones whose getters do more.
        {"fields read by both pushes", "push.d 0.100000\nconv.d.v\npop.v.v $image_angle$ {imm=-1 noindex}\npush.d 2.500000\nconv.d.v\n"
                                       "pop.v.v $y$ {imm=-1 noindex}\npush.v $image_angle$ {imm=-1 noindex}\npush.b.v $y$\nadd.v.v\n"
                                       "push.b.v $image_angle$\nadd.v.v\npush.v $y$ {imm=-1 noindex}\nadd.v.v\nret.v\n",
         "real 5.2"},
        {"image_angle compared", "push.d 0.500000\nconv.d.v\npop.v.v $image_angle$ {imm=-1 noindex}\npush.v $image_angle$ {imm=-1 noindex}\n"
                                 "push.d 0.500000\nset.d.v {cmp=eq}\nbt same\npush.i 0\nconv.i.v\nret.v\nsame: push.i 1\nconv.i.v\nret.v\n",
         "real 1"},
        {"push.b of the id built-in", "push.b.v $id$\nret.v\n", "ref "},
        {"push.b of x of a struct", InStruct("push.b.v $x$\npop.v.v $r$ {imm=-7 noindex}\n"), "undefined"},
        {"x of other by a struct's with", InStruct("push.v $x$ {imm=-2 noindex}\npop.v.v $r$ {imm=-7 noindex}\n"), "real 0"},
        {"x of a struct compared", InStruct("push.v $x$ {imm=-1 noindex}\npush.d 0.000000\nset.d.v {cmp=eq}\nbt same\n"
                                            "push.i 0\nconv.i.v\npop.v.v $r$ {imm=-7 noindex}\nsame: push.i 0\nconv.i.v\npop.v.v $r$ {imm=-7 noindex}\n"),
         "error: "},
    };
    for (const auto& c : cases) {
        const auto [fast, handled] = BothWaysWithInstance(c.program, 0, true);
        EXPECT_EQ(WithoutIds(fast), WithoutIds(handled)) << c.title;
        EXPECT_EQ(fast.substr(0, c.outcome.size()), c.outcome) << c.title;
    }
}

TEST_F(RunLoopForms, ALocalOfAFinishedCallIsNeverReadThroughItsCache)
{
    // f(a): if (a) x = 5 else y = 7; return x. The second call's locals
    // object takes the first one's place, and its y the cell that x had;
    // its own x was never set.
    const std::string f = kArgument + "conv.v.b\nbf other\npush.d 5.000000\nconv.d.v\npop.v.v $x$ {imm=-7 noindex}\nb read\n"
                                      "other: push.d 7.000000\nconv.d.v\npop.v.v $y$ {imm=-7 noindex}\n"
                                      "read: push.l.v $x$ {imm=-7}\nret.v\n";
    const std::vector<VMScript> scripts = {
        {"main", "push.d 1.000000\nconv.d.v\ncall.i f {imm=1}\npopz.v\n" + CallWith("0.000000", "f")}, {"f", f, 1, 2}};
    const auto [fast, handled] = BothWays(scripts);
    EXPECT_TRUE(fast.starts_with("error: local variable x(") && fast.ends_with(") not set before reading it.")) << fast;
    EXPECT_EQ(fast, handled);
}

// A member read, or a method fetched and called, at one instruction that
// a loop runs three times, with the struct changed between the rounds (by a
// script without locals: a locals object made would move the epoch of every
// cache): the cell the instruction found last must never stand in for the
// member the struct holds now.
TEST_F(RunLoopForms, MembersReadThroughTheirCacheGiveWhatTheHandlersGive)
{
    Function_Add("test_struct", F_LoopStruct, 0, false);
    Function_Add("variable_struct_remove", F_VariableStructRemove, 2, false);
    Function_Add("method", F_Method, 2, false);
    auto number = [](int n) { return "push.i " + std::to_string(n) + "\nconv.i.v\n"; };
    // object.name = value, the object pushed by `object`.
    auto set = [&](const std::string& object, const std::string& name, const std::string& value) {
        return object + value + "pop.v.v $" + name + "$ {imm=-9 noindex}\n";
    };
    // method(object, script 100000 + n): its self bound to the object.
    auto method = [&](const std::string& object, int n) { return number(VM_SCRIPT_ID_BASE + n) + object + "call.i method {imm=2}\n"; };
    // step(st, round): the change after round 0 and round 1, then the
    // struct the next round reads (st unless the change answers another).
    auto step = [&](const std::string& first, const std::string& second = "") {
        return "push.v $argument$ {imm=-13 id=1 noindex}\npush.i 0\nset.i.v {cmp=eq}\nbf second\n" + first +
               "b done\nsecond: push.v $argument$ {imm=-13 id=1 noindex}\npush.i 1\nset.i.v {cmp=eq}\nbf done\n" + second + "done: " + kFirst +
               "ret.v\n";
    };
    const std::string remove = "push.s \"a\"\nconv.s.v\n" + kFirst + "call.i variable_struct_remove {imm=2}\npopz.v\n";
    std::string manyMembers;
    for (const char* name : {"b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}) manyMembers += set(kFirst, name, number(2));
    // st.o = {}; st.o.a = 5; answered instead of st.
    const std::string other = kFirst + "call.i test_struct {imm=0}\npop.v.v $o$ {imm=-9 noindex}\n" +
                              set(kFirst + "push.v $o$ {imm=-9 noindex}\n", "a", number(5)) + kFirst + "push.v $o$ {imm=-9 noindex}\nret.v\n";
    // main: st = {}; the set-up; cur = st; r = 0; then three rounds of
    // r = r * 10 + read(cur); cur = step(st, round); and r returned.
    auto program = [&](const std::string& setUp, const std::string& read) {
        return "call.i test_struct {imm=0}\npop.v.v $st$ {imm=-7 noindex}\n" + setUp +
               "push.v $st$ {imm=-7 noindex}\npop.v.v $cur$ {imm=-7 noindex}\n"
               "push.i 0\nconv.i.v\npop.v.v $r$ {imm=-7 noindex}\npush.i 0\nconv.i.v\npop.v.v $k$ {imm=-7 noindex}\n"
               "loop: push.v $r$ {imm=-7 noindex}\npush.i 10\nmul.i.v\n" +
               read + "add.v.v\npop.v.v $r$ {imm=-7 noindex}\n"
                      "push.v $k$ {imm=-7 noindex}\npush.v $st$ {imm=-7 noindex}\ncall.i step {imm=2}\npop.v.v $cur$ {imm=-7 noindex}\n"
                      "push.v $k$ {imm=-7 noindex}\npush.i 1\nadd.i.v\npop.v.v $k$ {imm=-7 noindex}\n"
                      "push.v $k$ {imm=-7 noindex}\npush.i 3\nset.i.v {cmp=lt}\nbt loop\npush.v $r$ {imm=-7 noindex}\nret.v\n";
    };
    const std::string cur = "push.v $cur$ {imm=-7 noindex}\n";
    // cur.a and cur.f() through the local (the local and member pair), or
    // by a script that reads them off its argument (the member's own push).
    const struct {
        const char* way;
        std::string member;
        std::string call;
    } readers[] = {{"through a local", cur + "push.v $a$ {imm=-9 noindex}\n", cur + cur + "push.v $f$ {imm=-9 noindex}\ncall.v {imm=0}\n"},
                   {"by a script", cur + "call.i get {imm=1}\n", cur + "call.i call {imm=1}\n"}};
    const struct {
        const char* title;
        bool calls;
        std::string setUp;
        std::string step;
        std::string outcome;
    } cases[] = {
        {"a member read again once others were added", false, set(kStructLocal, "a", number(1)), step(manyMembers, set(kFirst, "a", number(3))),
         "real 113"},
        // The removed member's cell goes back to the pool, the next member
        // made takes it, and a is made again in a cell of its own.
        {"a member removed, then made again", false, set(kStructLocal, "a", number(1)),
         step(remove + set(kFirst, "z", number(7)) + set(kFirst, "a", number(4))), "real 144"},
        {"a member removed, then read", false, set(kStructLocal, "a", number(1)), step(remove + set(kFirst, "z", number(7))),
         "error: Push :: Execution Error - Variable Get -9.a("},
        {"structs of other shapes at the same instruction", false, set(kStructLocal, "a", number(1)), step(set(kFirst, "z", number(6)) + other),
         "real 151"},
        {"a method replaced between calls", true, set(kStructLocal, "f", method(kStructLocal, 3)), step(set(kFirst, "f", method(kFirst, 4))),
         "real 122"},
    };
    for (const auto& reader : readers) {
        for (const auto& c : cases) {
            const std::vector<VMScript> scripts = {
                {"main", program(c.setUp, c.calls ? reader.call : reader.member)},
                {"get", kFirst + "push.v $a$ {imm=-9 noindex}\nret.v\n", 1, 0},
                {"call", kFirst + kFirst + "push.v $f$ {imm=-9 noindex}\ncall.v {imm=0}\nret.v\n", 1, 0},
                {"one", number(1) + "ret.v\n", 0, 0},
                {"two", number(2) + "ret.v\n", 0, 0},
                {"step", c.step, 2, 0}};
            const auto [fast, handled] = BothWays(scripts);
            EXPECT_EQ(WithoutIds(fast), WithoutIds(handled)) << c.title << ", " << reader.way;
            EXPECT_EQ(fast.substr(0, c.outcome.size()), c.outcome) << c.title << ", " << reader.way;
        }
    }
}

// A method held by a local's struct, called with a local as the self value
// (push.v, push.v st, push.v f, call.v), three rounds of r = st.f(k, r)
// over pick(a, b) = b * 10 + self.v: the self and other the call chooses,
// a callee that needs a locals object (the full call), values that are no
// method or no self value, and a call of more arguments than were pushed.
TEST_F(RunLoopForms, AMethodOfALocalsStructCalledGivesWhatTheHandlersGive)
{
    Function_Add("test_struct", F_LoopStruct, 0, false);
    Function_Add("test_undefined", F_TestUndefined, 0, false);
    Function_Add("method", F_Method, 2, false);
    const std::string st = "push.v $st$ {imm=-7 noindex}\n";
    const std::string peer = "push.v $peer$ {imm=-7 noindex}\n";
    auto number = [](int n) { return "push.i " + std::to_string(n) + "\nconv.i.v\n"; };
    auto store = [](const std::string& object, const std::string& name, const std::string& value) {
        return object + value + "pop.v.v $" + name + "$ {imm=-9 noindex}\n";
    };
    // f = method(bind, pick): script 1, or pick_locals (script 2).
    auto method = [&](const std::string& bind, int script) {
        return store(st, "f", number(VM_SCRIPT_ID_BASE + script) + bind + "call.i method {imm=2}\n");
    };
    auto program = [&](const std::string& member, const std::string& selfValue, int argc = 2) {
        return "call.i test_struct {imm=0}\npop.v.v $st$ {imm=-7 noindex}\ncall.i test_struct {imm=0}\npop.v.v $peer$ {imm=-7 noindex}\n" +
               store(st, "v", number(1)) + store(peer, "v", number(7)) + member + number(3) + "pop.v.v $n$ {imm=-7 noindex}\n" + number(0) +
               "pop.v.v $r$ {imm=-7 noindex}\n" + number(0) +
               "pop.v.v $k$ {imm=-7 noindex}\n"
               "loop: push.v $k$ {imm=-7 noindex}\npush.v $r$ {imm=-7 noindex}\n" +
               selfValue + st + "push.v $f$ {imm=-9 noindex}\ncall.v {imm=" + std::to_string(argc) +
               "}\npop.v.v $r$ {imm=-7 noindex}\n"
               "push.v $k$ {imm=-7 noindex}\npush.i 1\nadd.i.v\npop.v.v $k$ {imm=-7 noindex}\n"
               "push.v $k$ {imm=-7 noindex}\npush.i 3\nset.i.v {cmp=lt}\nbt loop\npush.v $r$ {imm=-7 noindex}\nret.v\n";
    };
    const std::string pick = kFirst + "push.i 10\nmul.i.v\npush.v $v$ {imm=-1 noindex}\nadd.v.v\nret.v\n";
    const std::string unbound = "call.i test_undefined {imm=0}\n";
    const struct {
        const char* title;
        std::string program;
        std::string outcome;
    } cases[] = {
        {"bound to the struct", program(method(st, 1), peer), "real 111"},
        {"unbound, a struct as the self value", program(method(unbound, 1), peer), "real 777"},
        {"unbound, the struct itself as the self value", program(method(unbound, 1), st), "real 111"},
        {"bound, a number as the self value", program(method(st, 1), "push.v $n$ {imm=-7 noindex}\n"), "real 111"},
        {"unbound, a number as the self value (the running self, none)", program(method(unbound, 1), "push.v $n$ {imm=-7 noindex}\n"),
         "error: "},
        {"a callee that makes a locals object", program(method(st, 2), peer), "real 111"},
        // A self value the fused form does not take: call.v's own form.
        {"bound, a constant as the self value", program(method(st, 1), "push.i 5\nconv.i.v\n"), "real 111"},
        {"unbound, the struct from a call as the self value", program(method(unbound, 1), "call.i test_struct {imm=0}\n"), "error: "},
        {"bound, a constant as the self value, a callee that makes a locals object", program(method(st, 2), "push.i 5\nconv.i.v\n"),
         "real 111"},
        {"a number where the method would be", program(store(st, "f", number(5)), peer), "error: "},
        {"no such member", program("", peer), "error: "},
        {"a self value that is no number or struct", program(method(unbound, 1), "push.s \"x\"\nconv.s.v\n"), "error: "},
    };
    for (const auto& c : cases) {
        const std::vector<VMScript> scripts = {{"main", c.program}, {"pick", pick, 2, 0}, {"pick_locals", pick, 2, 4}};
        const auto [fast, handled] = BothWays(scripts);
        EXPECT_EQ(WithoutIds(fast), WithoutIds(handled)) << c.title;
        EXPECT_EQ(fast.substr(0, c.outcome.size()), c.outcome) << c.title << ": " << fast;
    }
    // The forwarding handlers take what the call names unchecked: only the
    // loop's own check of the entries stands here, refusing the call as
    // call.v's form refuses it.
    EXPECT_EQ(Outcome({{"main", program(method(st, 1), peer, 3)}, {"pick", pick, 2, 0}}), "error: DoCall :: Execution Engine - stack underflow");
}

// test_read_only_a(st): st's member a may no longer be stored to.
void F_ReadOnlyA(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (RValue* cell = args[0].obj->FindSlot(Variable_FindSlot("a"))) cell->flags &= ~VALUE_FLAG_WRITABLE;
    Value_InitUndefined(&result);
}

// A member named by a string key (target -10), read and stored at the same
// instructions over three rounds, r = r * 10 + cur[key] then cur[key] =
// cur[key] + 1 (or by another update: with a constant key, one group),
// with what the key or the container names changed between the rounds
// (inline: a script's locals object would move the epoch of every cache):
// the cell an instruction found last must never stand in for the member the
// key names now, and whatever the handlers refuse stays their error.
TEST_F(RunLoopForms, MembersNamedByAKeyGiveWhatTheHandlersGive)
{
    Function_Add("test_struct", F_LoopStruct, 0, false);
    Function_Add("test_undefined", F_TestUndefined, 0, false);
    Function_Add("variable_struct_remove", F_VariableStructRemove, 2, false);
    Function_Add("test_read_only_a", F_ReadOnlyA, 1, false);
    auto number = [](int n) { return "push.i " + std::to_string(n) + "\nconv.i.v\n"; };
    auto text = [](const char* t) { return std::string("push.s \"") + t + "\"\nconv.s.v\n"; };
    auto local = [](const char* name) { return std::string("push.v $") + name + "$ {imm=-7 noindex}\n"; };
    auto toLocal = [](const char* name) { return std::string("pop.v.v $") + name + "$ {imm=-7 noindex}\n"; };
    auto read = [](const std::string& key, const std::string& container) { return key + container + "push.v $m$ {imm=-10 noindex}\n"; };
    auto store = [](const std::string& key, const std::string& container, const std::string& value) {
        return key + container + value + "pop.v.v $m$ {imm=-10 noindex}\n";
    };
    const std::string st = local("st");
    const std::string cur = local("cur");
    // The changes run before round 1 and round 2; key: the key's pushes
    // (a constant, or the local `key`).
    auto program = [&](const std::string& setUp, const std::string& first, const std::string& second, const std::string& key,
                       const std::string& update = "push.i 1\nadd.i.v\n") {
        return "call.i test_struct {imm=0}\n" + toLocal("st") + "call.i test_struct {imm=0}\n" + toLocal("other") +
               store(text("a"), st, number(1)) + store(text("b"), st, number(5)) + store(text("z"), local("other"), number(0)) +
               store(text("a"), local("other"), number(7)) + text("a") + toLocal("key") + setUp + st + toLocal("cur") + number(0) + toLocal("r") +
               number(0) + toLocal("k") + "loop: " + local("k") + "push.i 1\nset.i.v {cmp=eq}\nbf second\n" + first + "second: " + local("k") +
               "push.i 2\nset.i.v {cmp=eq}\nbf round\n" + second + "round: " + local("r") + "push.i 10\nmul.i.v\n" + read(key, cur) +
               "add.v.v\n" + toLocal("r") + store(key, cur, read(key, cur) + update) + local("k") + "push.i 1\nadd.i.v\n" +
               toLocal("k") + local("k") + "push.i 3\nset.i.v {cmp=lt}\nbt loop\n" + local("r") + "ret.v\n";
    };
    std::string others;
    for (const char* name : {"c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}) others += store(text(name), st, number(2));
    const std::string removeA = text("a") + st + "call.i variable_struct_remove {imm=2}\npopz.v\n";
    const std::string keyLocal = local("key");
    // Longer than a key cache keeps: found by its name at every access.
    const char* const longKey = "a_member_named_past_the_cache";
    const std::string arrayInCur = "push.i 3\nconv.i.v\npush.i 0\npop.v.v $cur$ {imm=-7}\n";
    const struct {
        const char* title;
        std::string program;
        std::string outcome;
    } cases[] = {
        {"a constant key, other members added", program("", others, "", text("a")), "real 123"},
        {"a key that names another member in round 1", program("", text("b") + toLocal("key"), text("a") + toLocal("key"), keyLocal), "real 152"},
        {"structs of other shapes at the same instructions", program("", local("other") + toLocal("cur"), st + toLocal("cur"), text("a")),
         "real 172"},
        {"a member removed, then made again in another cell", program("", removeA + store(text("y"), st, number(9)) + store(text("a"), st, number(4)), "", text("a")),
         "real 145"},
        {"a member removed, then read", program("", removeA, "", text("a")), "error: "},
        {"a member that holds a string", program("", store(text("a"), st, text("x")), "", text("a")), "error: "},
        {"a key that is a number", program("", number(1) + toLocal("key"), "", keyLocal), "error: "},
        {"a container that is undefined", program("", "call.i test_undefined {imm=0}\n" + toLocal("cur"), "", text("a")),
         "error: Variable undefined.m("},
        {"a container that is a number", program("", number(100001) + toLocal("cur"), "", text("a")), "error: Unable to get object for index 0\n"},
        {"a constant key longer than a cache keeps", program(store(text(longKey), st, number(3)), "", "", text(longKey)), "real 345"},
        {"a member the store adds in round 1, then named", program("", store(text("q"), cur, number(8)) + text("q") + toLocal("key"), "", keyLocal),
         "real 189"},
        {"a constant key, the container an array from round 1", program("", arrayInCur, "", text("a")), "error: "},
        {"a constant key, the container undefined from round 2", program("", "", "call.i test_undefined {imm=0}\n" + toLocal("cur"), text("a")),
         "error: Variable undefined.m("},
        {"a constant key, the member plus a local", program("", "", "", text("a"), local("k") + "add.v.v\n"), "real 112"},
        {"a constant key, the member times a real", program("", "", "", text("a"), "push.d 2.5\nmul.d.v\n"), "real 131.25"},
        {"a constant key, the member less a string", program(text("x") + toLocal("t"), "", "", text("a"), local("t") + "sub.v.v\n"), "error: "},
        {"a constant key, the member less a local never set", program("", "", "", text("a"), local("never") + "sub.v.v\n"), "error: "},
        {"a constant key, the member an int64 from round 1", program("", store(text("a"), st, "push.l 5\nconv.l.v\n"), "", text("a")),
         "real 156"},
        {"a constant key, the member made read-only in round 1", program("", st + "call.i test_read_only_a {imm=1}\npopz.v\n", "", text("a")),
         "real 122"},
    };
    for (const auto& c : cases) {
        const auto [fast, handled] = BothWays({{"main", c.program, 0, 8}});
        EXPECT_EQ(WithoutIds(fast), WithoutIds(handled)) << c.title;
        EXPECT_EQ(fast.substr(0, c.outcome.size()), c.outcome) << c.title << ": " << fast;
    }
}

TEST_F(RunLoopForms, AGroupOfAFinishedCallNeverUsesTheCellsItFound)
{
    // f(a): z = 0; if (a) x = 5 else y = 7; z = x + 1; return z. The first
    // call's group finds the cells of x and z; the second call's locals
    // object takes the first one's place, its y the cell that x had, and
    // its own x was never set.
    const std::string f = "push.i 0\nconv.i.v\npop.v.v $z$ {imm=-7 noindex}\n" + kArgument +
                          "conv.v.b\nbf other\npush.d 5.000000\nconv.d.v\npop.v.v $x$ {imm=-7 noindex}\nb read\n"
                          "other: push.d 7.000000\nconv.d.v\npop.v.v $y$ {imm=-7 noindex}\n"
                          "read: push.l.v $x$ {imm=-7}\npush.i 1\nadd.i.v\npop.v.v $z$ {imm=-7 noindex}\npush.l.v $z$ {imm=-7}\nret.v\n";
    const std::vector<VMScript> first = {{"main", CallWith("1.000000", "f")}, {"f", f, 1, 3}};
    EXPECT_EQ(BothWays(first).first, "real 6");
    const std::vector<VMScript> scripts = {
        {"main", "push.d 1.000000\nconv.d.v\ncall.i f {imm=1}\npopz.v\n" + CallWith("0.000000", "f")}, {"f", f, 1, 3}};
    const auto [fast, handled] = BothWays(scripts);
    EXPECT_TRUE(fast.starts_with("error: local variable x(") && fast.ends_with(") not set before reading it.")) << fast;
    EXPECT_EQ(fast, handled);
}

// depth(n) = n < 1 ? 0 : depth(n - 1) + 1: a thousand frames outgrow the
// stack's first block.
const std::string kDepth = kArgument + "push.i 1\nset.i.v {cmp=lt}\nbf more\npush.i 0\nconv.i.v\nret.v\nmore: " + kArgument +
                           "push.i 1\nsub.i.v\ncall.i depth {imm=1}\npush.i 1\nadd.i.v\nret.v\n";

// The loop enters a script that makes no locals object itself, and returns
// from it itself when the frame holds nothing else to let go; each case runs
// with the callees declaring no locals, asking for no locals object over
// declared ones, and making one (the handler's full call), and all three
// must agree with the handlers.
TEST_F(RunLoopForms, ScriptCallsWithoutALocalsObjectGiveWhatTheHandlersGive)
{
    Function_Add("test_struct", F_LoopStruct, 0, false);
    Function_AddInternals(); // the try hook and the throw
    struct Declaration {
        const char* what;
        uint16_t locals;
        uint16_t flags;
    };
    const Declaration declarations[] = {{"no locals", 0, 0}, {"no locals object", 4, CODE_FLAG_NO_LOCALS}, {"a locals object", 4, 0}};
    struct CallCase {
        const char* title;
        std::string main;
        std::string callee; // named f, or as main calls it
        const char* name;
        std::string outcome;
    };
    const std::string withStruct = "call.i test_struct {imm=0}\npush.i -9\npushenv end\nbody: ";
    const CallCase cases[] = {
        {"recursion", CallWith("10.000000", "fib"), kFib, "fib", "real 55"},
        {"recursion past the stack's first block", CallWith("1000.000000", "depth"), kDepth, "depth", "real 1000"},
        {"a string argument returned", "push.s \"x\"\nconv.s.v\ncall.i f {imm=1}\nret.v\n", kArgument + "ret.v\n", "f", "string x"},
        {"a string argument let go under a number returned", "push.s \"x\"\nconv.s.v\ncall.i f {imm=1}\nret.v\n",
         "push.d 2.000000\nconv.d.v\nret.v\n", "f", "real 2"},
        {"an error inside the callee", "call.i f {imm=0}\nret.v\n", kArgument + "push.i 1\nadd.i.v\nret.v\n", "f",
         "error: DoAdd :2: undefined value"},
        {"an exit inside the callee", "call.i f {imm=0}\nret.v\n", "exit.i\n", "f", "undefined"},
        {"a with-scope in the callee", CallWith("3.000000", "f"), withStruct + "push.i 0\npopz.i\nend: popenv body\n" + kArgument + "ret.v\n", "f", "real 3"},
        {"a return from inside the callee's with-scope", CallWith("3.000000", "f"),
         withStruct + kArgument + "ret.v\nend: popenv body\npush.i 0\nconv.i.v\nret.v\n", "f", "real 3"},
        {"a try region in the callee", CallWith("3.000000", "f"), TryCatch(kArgument + "popz.v\n"), "f", "real 1"},
        {"an exception from the callee caught by the caller", TryCatch("call.i f {imm=0}\npopz.v\n"),
         "push.s \"thrown\"\nconv.s.v\ncall.i @@throw@@ {imm=1}\npopz.v\nexit.i\n", "f", "string thrown"},
    };
    for (const Declaration& d : declarations) {
        for (const CallCase& c : cases) {
            const auto [fast, handled] = BothWays({{"main", c.main}, {c.name, c.callee, 1, d.locals, d.flags}});
            EXPECT_EQ(fast, c.outcome) << c.title << ", " << d.what;
            EXPECT_EQ(handled, c.outcome) << c.title << ", " << d.what;
        }
        // An engine error in the callee, caught by the caller, names the
        // code it was raised in.
        for (const VMHandlerSet* handlers : {&kOwnHandlers, &kForwarders}) {
            g_VMHandlers = *handlers;
            Load({{"main", TryCatch("call.i f {imm=0}\npopz.v\n")}, {"f", kArgument + "push.i 1\nadd.i.v\nret.v\n", 1, d.locals, d.flags}});
            RValue caught = Run();
            ASSERT_EQ(Value_Kind(&caught), VALUE_OBJECT) << d.what;
            EXPECT_STREQ(Value_GetStringText(caught.obj->FindMember("script")), "f") << d.what;
            EXPECT_STREQ(Value_GetStringText(caught.obj->FindMember("message")), "DoAdd :2: undefined value") << d.what;
            Value_Free(&caught);
        }
        g_VMHandlers = kOwnHandlers;
    }
}

// A call instruction run again enters its callee by what its first run
// found: every round gives what the handlers give, with as many arguments
// as the callee declares, fewer, more, a callee that fails or throws only
// in a later round, one whose tables were given up (and made again by the
// call) since the last round, and one with no code at all.
// test_argument_count: what argument_count reads, the running script's
// argument count.
void F_TestArgumentCount(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Value_InitReal(&result, double(g_CurrentArgCount)); }
// test_release_callee: script 1's bytecode gives up its prepared tables.
void F_TestReleaseCallee(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    static_cast<VMBuffer*>(g_ScriptTable[1]->m_code->m_bytecode)->Release();
    Value_InitReal(&result, 0);
}

TEST_F(RunLoopForms, AScriptCallRunAgainGivesWhatTheHandlersGive)
{
    Function_AddInternals(); // the try hook and the throw
    Function_Add("test_argument_count", F_TestArgumentCount, 0, false);
    Function_Add("test_release_callee", F_TestReleaseCallee, 0, false);
    const std::string count = "call.i test_argument_count {imm=0}\nret.v\n";
    // k = 3; do { r = f(pushes); k = k - 1 } while (k > 0), the pushes
    // reading k; then return r.
    const auto rounds = [](const std::string& pushes, int argc) {
        return "push.d 3.000000\nconv.d.v\npop.v.v $k$ {imm=-7 noindex}\nloop: " + pushes + "call.i f {imm=" + std::to_string(argc) +
               "}\npop.v.v $r$ {imm=-7 noindex}\npush.v $k$ {imm=-7 noindex}\npush.d 1.000000\nsub.d.v\npop.v.v $k$ {imm=-7 noindex}\n"
               "push.v $k$ {imm=-7 noindex}\npush.d 0.000000\nset.d.v {cmp=gt}\nbt loop\n";
    };
    const std::string k = "push.v $k$ {imm=-7 noindex}\n";
    const std::string result = "push.v $r$ {imm=-7 noindex}\nret.v\n";
    const auto argument = [](int n) { return "push.i -13\npush.v $unknown$ {id=" + std::to_string(n) + " noindex}\n"; };
    // The callee's argument 0, unless it is 1: then what `last` does.
    const auto untilOne = [&](const std::string& last) {
        return argument(0) + "push.d 1.000000\nset.d.v {cmp=eq}\nbf on\n" + last + "on: " + argument(0) + "ret.v\n";
    };
    const struct {
        const char* title;
        std::string main;
        std::string callee;
        uint16_t args; // the callee declares
        std::string outcome;
    } cases[] = {
        {"as many arguments as declared", rounds(k, 1) + result, argument(0) + "ret.v\n", 1, "real 1"},
        {"fewer arguments than declared", rounds(k, 1) + result, argument(1) + "ret.v\n", 2, "undefined"},
        {"fewer arguments, the given one read", rounds(k, 1) + result, argument(0) + "ret.v\n", 2, "real 1"},
        {"fewer arguments, counted", rounds(k, 1) + result, count, 2, "real 2"},
        {"more arguments, counted", rounds(k + k, 2) + result, count, 1, "real 2"},
        {"more arguments than declared", rounds(k + "push.d 5.000000\nconv.d.v\n", 2) + result, argument(1) + "ret.v\n", 1, "real 1"},
        {"none declared, two given", rounds(k + k, 2) + result, argument(0) + argument(1) + "add.v.v\nret.v\n", 0, "real 2"},
        {"an error in the last round", rounds(k, 1) + result, untilOne(argument(0) + "push.s \"x\"\nconv.s.v\nadd.v.v\nret.v\n"), 1, "error: "},
        {"an exception in the last round caught by the caller", TryCatch(rounds(k, 1)),
         untilOne("push.s \"thrown\"\nconv.s.v\ncall.i @@throw@@ {imm=1}\npopz.v\nexit.i\n"), 1, "string thrown"},
        {"the callee's tables given up before each round", rounds("call.i test_release_callee {imm=0}\npopz.v\n" + k, 1) + result,
         argument(0) + "push.d 2.000000\nmul.d.v\nret.v\n", 1, "real 2"},
        {"a callee without code", rounds(k, 1) + result, "", 1, "real 0"},
    };
    // The callee without locals, with locals but no locals object, and with one.
    const uint16_t declarations[][2] = {{0, 0}, {4, CODE_FLAG_NO_LOCALS}, {4, 0}};
    for (const auto& d : declarations) {
        for (const auto& c : cases) {
            const auto [fast, handled] = BothWays({{"main", c.main}, {"f", c.callee, c.args, d[0], d[1]}});
            EXPECT_EQ(fast, handled) << c.title << ", locals " << d[0] << ", flags " << d[1];
            EXPECT_EQ(fast.substr(0, c.outcome.size()), c.outcome) << c.title << ", locals " << d[0] << ", flags " << d[1];
        }
    }
}

// A grouped sum of arguments that is returned goes straight to the return,
// which then runs as the return it is: at the run's own end (by its
// handler), and from inside a with-block of a call (its record let go as
// the return's layout says).
TEST_F(RunLoopForms, ASumOfArgumentsReturnedGivesWhatTheHandlersGive)
{
    Function_Add("test_struct", F_LoopStruct, 0, false);
    const std::string sum = kFirst + kSecond + "add.v.v\nret.v\n";
    const std::vector<VMScript> programs[] = {
        {{"main", sum, 2}},
        {{"main", "push.d 0.500000\nconv.d.v\npush.d 2.000000\nconv.d.v\ncall.i f {imm=2}\nret.v\n", 2},
         {"f", "call.i test_struct {imm=0}\npush.i -9\npushenv end\nbody: " + sum + "end: popenv body\npush.i 0\nconv.i.v\nret.v\n", 2}},
    };
    for (const std::vector<VMScript>& scripts : programs) {
        for (const VMHandlerSet* handlers : {&kOwnHandlers, &kForwarders}) {
            g_VMHandlers = *handlers;
            Load(scripts);
            RValue args[2];
            Value_InitReal(&args[0], 2);
            Value_InitReal(&args[1], 0.5);
            EXPECT_EQ(Describe(Run(nullptr, nullptr, {args[0], args[1]})), "real 2.5") << scripts.size() << " scripts";
        }
    }
}

TEST_F(RunLoopForms, EveryBranchCountsTowardsTheMessagePump)
{
    // 5000 rounds of a loop with one conditional branch each, taken or not.
    static int s_pumps;
    const std::string loop = "push.i 5000\nloop: push.i 1\nsub.i.i\ndup.i\npush.i 0\nset.i.i {cmp=gt}\nbt loop\nconv.i.v\nret.v\n";
    for (const VMHandlerSet* handlers : {&kOwnHandlers, &kForwarders}) {
        g_VMHandlers = *handlers;
        s_pumps = 0;
        g_VMPumpMessages = [] { ++s_pumps; };
        g_VMBranchCount = 0;
        EXPECT_EQ(Outcome({{"main", loop}}), "real 0");
        EXPECT_EQ(g_VMBranchCount, 5000u);
        EXPECT_EQ(s_pumps, 1);
    }
}

TEST_F(RunLoopForms, TheMessagePumpSeesAGroupedBranchAsItsHandlerWould)
{
    // i = 0; do i = i + 1 while (i < 5000): the comparison and its branch run
    // as one step. The pump must see the branch as the running instruction.
    static int s_pumps;
    static int32_t s_instruction;
    static int32_t s_pc;
    const std::string loop = "push.d 0.000000\nconv.d.v\npop.v.v $i$ {imm=-7 noindex}\nloop: push.l.v $i$ {imm=-7}\npush.i 1\nadd.i.v\n"
                             "pop.v.v $i$ {imm=-7 noindex}\npush.l.v $i$ {imm=-7}\npush.d 5000.000000\nset.d.v {cmp=lt}\nbt loop\n"
                             "push.l.v $i$ {imm=-7}\nret.v\n";
    std::vector<std::pair<int32_t, int32_t>> seen;
    for (const VMHandlerSet* handlers : {&kOwnHandlers, &kForwarders}) {
        g_VMHandlers = *handlers;
        s_pumps = 0;
        g_VMPumpMessages = [] {
            ++s_pumps;
            s_instruction = g_VMContext->currentInstruction;
            s_pc = g_VMContext->pc;
        };
        g_VMBranchCount = 0;
        EXPECT_EQ(Outcome({{"main", loop}}), "real 5000");
        EXPECT_EQ(g_VMBranchCount, 5000u);
        EXPECT_EQ(s_pumps, 1);
        seen.emplace_back(s_instruction, s_pc);
    }
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0].second, seen[0].first + 4);
}

// While the pump runs, a grouped comparison's result stands on the stack as
// the comparison would have pushed it for its branch: true for a bt that
// loops on "below" or "unequal", false for a bf that loops on "not below"
// or "not equal".
TEST_F(RunLoopForms, TheMessagePumpSeesAGroupedComparisonsResultOnTheStack)
{
    static int32_t s_top;
    const auto loop = [](const char* cmp, const char* branch) {
        return std::string("push.d 0.000000\nconv.d.v\npop.v.v $i$ {imm=-7 noindex}\nloop: push.l.v $i$ {imm=-7}\npush.i 1\nadd.i.v\n"
                           "pop.v.v $i$ {imm=-7 noindex}\npush.l.v $i$ {imm=-7}\npush.d 5000.000000\nset.d.v {cmp=") +
               cmp + "}\n" + branch + " loop\npush.l.v $i$ {imm=-7}\nret.v\n";
    };
    const struct {
        const char* cmp;
        const char* branch;
        int32_t result;
    } cases[] = {{"lt", "bt", 1}, {"ge", "bf", 0}, {"ne", "bt", 1}, {"eq", "bf", 0}};
    for (const auto& c : cases) {
        for (const VMHandlerSet* handlers : {&kOwnHandlers, &kForwarders}) {
            g_VMHandlers = *handlers;
            s_top = -1;
            g_VMPumpMessages = [] { s_top = VMStack_Read<int32_t>(g_VMContext->top); };
            g_VMBranchCount = 0;
            EXPECT_EQ(Outcome({{"main", loop(c.cmp, c.branch)}}), "real 5000") << c.branch;
            EXPECT_EQ(s_top, c.result) << c.branch << (handlers == &kOwnHandlers ? " by the loop's forms" : " by the handlers");
        }
    }
}

TEST(RunLoopFormChoice, PushesWithTheirOperatorAndStoreOrBranchBecomeOneGroup)
{
    // push.l, push.i, add.i.v, pop.v.v; then push.l, push.d, set.d.v, bt.
    auto word = [](uint32_t op, uint32_t second, uint32_t first, int32_t low) {
        return op << 24 | second << 20 | first << 16 | uint16_t(low);
    };
    const uint32_t local = VM_VARREF_NO_INDEX | VM_VARREF_IMMEDIATE | 100000;
    std::vector<uint32_t> code = {word(VM_OP_PUSHLOC, 0, VM_TYPE_VARIABLE, VM_TARGET_LOCAL), local,
                                  word(VM_OP_PUSHI, 0, VM_TYPE_IMMEDIATE, 1),
                                  word(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_INT, 0),
                                  word(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, VM_TARGET_LOCAL), local,
                                  word(VM_OP_PUSHLOC, 0, VM_TYPE_VARIABLE, VM_TARGET_LOCAL), local,
                                  word(VM_OP_PUSH, 0, VM_TYPE_DOUBLE, 0), 0, 0x40240000u,
                                  word(VM_OP_SET, VM_TYPE_VARIABLE, VM_TYPE_DOUBLE, VM_CMP_LT << 8),
                                  word(VM_OP_BT, 0, 0, 0) | (uint32_t(-12) & VM_BRANCH_OFFSET_MASK)};
    VMBuffer buffer(reinterpret_cast<uint8_t*>(code.data()), int32_t(code.size() * 4), false);
    buffer.Prepare();
    // Both are over a local and a constant: tried as two reals first.
    ASSERT_EQ(buffer.m_fast[0].op, VM_FAST_REAL_STORE);
    EXPECT_EQ(buffer.m_fast[0].single, VM_FAST_PUSH_LOCAL);
    const VMOperation& sum = buffer.m_operations[buffer.m_fast[0].aux];
    EXPECT_EQ(sum.place, VM_RESULT_LOCAL);
    EXPECT_EQ(sum.count, 4);
    EXPECT_EQ(sum.right.source, VM_SOURCE_INT);
    EXPECT_EQ(sum.right.integer, 1);
    ASSERT_EQ(buffer.m_fast[4].op, VM_FAST_REAL_BRANCH);
    const VMOperation& test = buffer.m_operations[buffer.m_fast[4].aux];
    EXPECT_EQ(test.place, VM_RESULT_BRANCH_TRUE);
    EXPECT_EQ(test.right.source, VM_SOURCE_REAL);
    EXPECT_EQ(test.right.real, 10.0);
    // The branch goes back to instruction 0; the end entry closes the table.
    EXPECT_EQ(buffer.m_fast[7].aux, 0);
    EXPECT_EQ(buffer.m_fast[8].op, VM_FAST_END);
    // Inside the groups each instruction keeps its own form for entry by a
    // branch or when an operand is of another kind.
    EXPECT_EQ(buffer.m_fast[3].op, VM_FAST_POP_LOCAL);
    buffer.Release();
}

TEST(RunLoopFormChoice, TwoLocalsOrAStringAndItsValueBecomeOnePairUnlessTheSecondStartsAGroup)
{
    // push.v a, push.v b, exit; push.v a, push.v b, push.v c, add.v.v,
    // pop.v.v d, exit; push.s, conv.s.v, exit.
    const uint32_t push = uint32_t(VM_OP_PUSH) << 24 | VM_TYPE_VARIABLE << 16 | VM_WORD_OPERAND | uint16_t(VM_TARGET_LOCAL);
    const uint32_t plain = VM_VARREF_NO_INDEX | VM_VARREF_IMMEDIATE;
    const uint32_t exit = uint32_t(VM_OP_EXIT) << 24 | VM_TYPE_INT << 16;
    const uint32_t add = uint32_t(VM_OP_ADD) << 24 | VM_TYPE_VARIABLE << 20 | VM_TYPE_VARIABLE << 16;
    const uint32_t pop = uint32_t(VM_OP_POP) << 24 | VM_TYPE_VARIABLE << 20 | VM_TYPE_VARIABLE << 16 | VM_WORD_OPERAND | uint16_t(VM_TARGET_LOCAL);
    const uint32_t text = uint32_t(VM_OP_PUSH) << 24 | VM_TYPE_STRING << 16 | VM_WORD_OPERAND;
    const uint32_t conv = uint32_t(VM_OP_CONV) << 24 | VM_TYPE_VARIABLE << 20 | VM_TYPE_STRING << 16;
    std::vector<uint32_t> code = {push, plain | 100000, push, plain | 100001, exit, push, plain | 100000, push, plain | 100001, push, plain | 100002,
                                  add, pop, plain | 100003, exit, text, 0, conv, exit};
    VMBuffer buffer(reinterpret_cast<uint8_t*>(code.data()), int32_t(code.size() * 4), false);
    buffer.Prepare();
    EXPECT_EQ(buffer.m_fast[0].op, VM_FAST_LOCAL_NUMBER_PAIR);
    EXPECT_EQ(buffer.m_fast[1].op, VM_FAST_PUSH_LOCAL);
    // The pair would jump over the operation b + c.
    EXPECT_EQ(buffer.m_fast[3].op, VM_FAST_PUSH_LOCAL);
    EXPECT_EQ(buffer.m_fast[4].op, VM_FAST_REAL_STORE);
    EXPECT_EQ(buffer.m_fast[9].op, VM_FAST_CONSTANT_STRING);
    EXPECT_EQ(buffer.m_fast[9].cache, 0);
    EXPECT_EQ(buffer.m_fast[10].op, VM_FAST_CONV_STRING_VALUE);
    buffer.Release();
}

TEST(RunLoopFormChoice, ALocalThenAMemberOfItBecomeOnePair)
{
    // push.v st (target -7), push.v s (target -9), push.v s alone, exit.
    const uint32_t push = uint32_t(VM_OP_PUSH) << 24 | VM_TYPE_VARIABLE << 16 | VM_WORD_OPERAND;
    const uint32_t plain = VM_VARREF_NO_INDEX | VM_VARREF_IMMEDIATE;
    std::vector<uint32_t> code = {push | uint16_t(VM_TARGET_LOCAL), plain | 100000, push | uint16_t(VM_TARGET_STACK), plain | 100001,
                                  push | uint16_t(VM_TARGET_STACK), plain | 100002, uint32_t(VM_OP_EXIT) << 24 | VM_TYPE_INT << 16};
    VMBuffer buffer(reinterpret_cast<uint8_t*>(code.data()), int32_t(code.size() * 4), false);
    buffer.Prepare();
    EXPECT_EQ(buffer.m_fast[0].op, VM_FAST_LOCAL_MEMBER_PAIR);
    EXPECT_EQ(buffer.m_fast[0].single, VM_FAST_PUSH_LOCAL);
    EXPECT_EQ(buffer.m_fast[0].aux, 100001);
    EXPECT_EQ(buffer.m_fast[1].op, VM_FAST_PUSH_STACK_MEMBER);
    EXPECT_EQ(buffer.m_fast[2].op, VM_FAST_PUSH_STACK_MEMBER);
    buffer.Release();
}

// A local, a local and its member, then call.v are one form over the
// pair; a break word on the call takes it apart, and taking the word away
// puts it back.
TEST(RunLoopFormChoice, AMethodOfALocalsStructCalledBecomesOneForm)
{
    qnlasm::Names names;
    std::vector<uint8_t> code =
        qnlasm::Assemble("push.v $n$ {imm=-7 noindex}\npush.v $st$ {imm=-7 noindex}\npush.v $f$ {imm=-9 noindex}\ncall.v {imm=0}\nret.v\n", names)
            .code;
    VMBuffer buffer(code.data(), int32_t(code.size()), false);
    buffer.Prepare();
    EXPECT_EQ(buffer.m_fast[0].op, VM_FAST_LOCAL_METHOD_CALL);
    EXPECT_EQ(buffer.m_fast[0].single, VM_FAST_PUSH_LOCAL);
    EXPECT_EQ(buffer.m_fast[0].aux, int32_t(VM_ReadWord(code.data() + buffer.m_fast[2].at + 4) & VM_VARREF_ID_MASK));
    EXPECT_EQ(buffer.m_fast[1].op, VM_FAST_LOCAL_MEMBER_PAIR);
    EXPECT_EQ(buffer.m_fast[3].op, VM_FAST_CALL_VALUE);
    uint8_t* call = code.data() + buffer.m_fast[3].at;
    VM_MarkWord(call, VM_ReadWord(call));
    EXPECT_EQ(buffer.m_fast[0].op, buffer.m_fast[0].single);
    EXPECT_EQ(buffer.m_fast[1].op, VM_FAST_LOCAL_MEMBER_PAIR);
    VM_UnmarkWord(call);
    EXPECT_EQ(buffer.m_fast[0].op, VM_FAST_LOCAL_METHOD_CALL);
    buffer.Release();
}

// A break word on instruction `marked` of the buffer's code gives the form
// at instruction 0 back its instruction's own; taking the word away gives
// it `form` again.
void ExpectABreakWordTakesItApart(VMBuffer& buffer, uint8_t* code, int32_t marked, VMFastOp form)
{
    uint8_t* at = code + buffer.m_fast[marked].at;
    VM_MarkWord(at, VM_ReadWord(at));
    EXPECT_EQ(buffer.m_fast[0].op, buffer.m_fast[0].single);
    VM_UnmarkWord(at);
    EXPECT_EQ(buffer.m_fast[0].op, form);
}

// A sum of two arguments and the ret.v after it are one form; a break word
// on the return takes it apart (the return must run by its handler), and
// taking the word away puts it back.
TEST(RunLoopFormChoice, AReturnedSumOfArgumentsBecomesOneFormUntilItsReturnIsMarked)
{
    qnlasm::Names names;
    std::vector<uint8_t> code = qnlasm::Assemble(kFirst + kSecond + "add.v.v\nret.v\n", names).code;
    VMBuffer buffer(code.data(), int32_t(code.size()), false);
    buffer.Prepare();
    EXPECT_EQ(buffer.m_fast[0].op, VM_FAST_ARGUMENT_RETURN);
    EXPECT_EQ(buffer.m_operations[buffer.m_fast[0].aux].count, 3);
    EXPECT_EQ(buffer.m_fast[3].op, VM_FAST_RET_VALUE);
    ExpectABreakWordTakesItApart(buffer, code.data(), 3, VM_FAST_ARGUMENT_RETURN);
    buffer.Release();
}

// The store group (instruction 0) and the branch group (4) of
// loop: a = a op b; if (a cmp right) branch loop, right 10 or b: each
// operator's store form, the comparison's form for a constant and for a
// local, and the instructions each group goes on at, the branch's by the
// outcome (below, within the epsilon, above). Instruction 8 is the code's
// end.
TEST(RunLoopFormChoice, AGroupKnowsItsRecordItsOperatorsFormAndWhereItGoesOn)
{
    const struct {
        const char* op;
        const char* right;
        VMFastOp forms[2];   // the store's, the branch's
        const char* test[2]; // the comparison's kind, its branch
        int32_t onOutcome[3];
    } cases[] = {
        {"add", "push.d 10.000000", {VM_FAST_REAL_STORE, VM_FAST_REAL_BRANCH}, {"lt", "bt"}, {0, 8, 8}},
        {"sub", "push.d 10.000000", {VM_FAST_REAL_STORE_SUB, VM_FAST_REAL_BRANCH}, {"lt", "bf"}, {8, 0, 0}},
        {"mul", "push.d 10.000000", {VM_FAST_REAL_STORE_MUL, VM_FAST_REAL_BRANCH}, {"eq", "bt"}, {8, 0, 8}},
        {"add", "push.l.v $b$ {imm=-7}", {VM_FAST_REAL_STORE, VM_FAST_REAL_LOCALS_BRANCH}, {"ne", "bf"}, {8, 0, 8}},
        {"sub", "push.l.v $b$ {imm=-7}", {VM_FAST_REAL_STORE_SUB, VM_FAST_REAL_LOCALS_BRANCH}, {"ge", "bt"}, {8, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.test[0] + " " + c.test[1]);
        qnlasm::Names names;
        std::vector<uint8_t> code = qnlasm::Assemble(std::string("loop: push.l.v $a$ {imm=-7}\npush.l.v $b$ {imm=-7}\n") + c.op +
                                                         ".v.v\npop.v.v $a$ {imm=-7 noindex}\npush.l.v $a$ {imm=-7}\n" + c.right +
                                                         "\nset." + (c.forms[1] == VM_FAST_REAL_BRANCH ? "d" : "v") + ".v {cmp=" + c.test[0] +
                                                         "}\n" + c.test[1] + " loop\n",
                                                     names)
                                        .code;
        VMBuffer buffer(code.data(), int32_t(code.size()), false);
        buffer.Prepare();
        // Each group's entry points at its own record, also once a break
        // word has taken the group apart and its removal put it back.
        const auto expectGroups = [&] {
            ASSERT_EQ(buffer.m_fast[0].op, c.forms[0]);
            ASSERT_EQ(buffer.m_fast[4].op, c.forms[1]);
            for (const int32_t n : {0, 4}) EXPECT_EQ(buffer.m_fast[n].operation, &buffer.m_operations[buffer.m_fast[n].aux]) << n;
            const VMOperation& store = *buffer.m_fast[0].operation;
            const VMOperation& test = *buffer.m_fast[4].operation;
            EXPECT_EQ(store.after, 4);
            EXPECT_EQ(test.after, 8);
            EXPECT_EQ(test.branchIndex, 7);
            for (int32_t outcome = 0; outcome < 3; ++outcome) EXPECT_EQ(test.onOutcome[outcome], c.onOutcome[outcome]) << outcome;
        };
        expectGroups();
        for (const int32_t marked : {2, 7}) {
            uint8_t* at = code.data() + buffer.m_fast[marked].at;
            VM_MarkWord(at, VM_ReadWord(at));
            const int32_t group = marked < 4 ? 0 : 4;
            EXPECT_EQ(buffer.m_fast[group].op, buffer.m_fast[group].single) << marked;
            VM_UnmarkWord(at);
            expectGroups();
        }
        buffer.Release();
    }
}

TEST(RunLoopFormChoice, AMemberUpdatedFromItselfBecomesOneGroup)
{
    // push.v st, push.v st, push.v m (-9), push.v i, add.v.v, pop.v.v to
    // member `stored` (-9), exit: one group only when stored is m, also
    // when m has an id below the scripts' variables, a built-in's (a
    // struct's x).
    const uint32_t push = uint32_t(VM_OP_PUSH) << 24 | VM_TYPE_VARIABLE << 16 | VM_WORD_OPERAND;
    const uint32_t pop = uint32_t(VM_OP_POP) << 24 | VM_TYPE_VARIABLE << 20 | VM_TYPE_VARIABLE << 16 | VM_WORD_OPERAND;
    const uint32_t plain = VM_VARREF_NO_INDEX | VM_VARREF_IMMEDIATE;
    const struct {
        uint32_t member;
        uint32_t stored;
    } cases[] = {{100001u, 100001u}, {100001u, 100003u}, {7u, 7u}};
    for (const auto [member, stored] : cases) {
        std::vector<uint32_t> code = {push | uint16_t(VM_TARGET_LOCAL), plain | 100000, push | uint16_t(VM_TARGET_LOCAL), plain | 100000,
                                      push | uint16_t(VM_TARGET_STACK), plain | member, push | uint16_t(VM_TARGET_LOCAL), plain | 100002,
                                      uint32_t(VM_OP_ADD) << 24 | VM_TYPE_VARIABLE << 20 | VM_TYPE_VARIABLE << 16,
                                      pop | uint16_t(VM_TARGET_STACK), plain | stored, uint32_t(VM_OP_EXIT) << 24 | VM_TYPE_INT << 16};
        VMBuffer buffer(reinterpret_cast<uint8_t*>(code.data()), int32_t(code.size() * 4), false);
        buffer.Prepare();
        if (stored == member) {
            ASSERT_EQ(buffer.m_fast[0].op, VM_FAST_OPERATION);
            const VMOperation& update = buffer.m_operations[buffer.m_fast[0].aux];
            EXPECT_EQ(update.place, VM_RESULT_MEMBER);
            EXPECT_EQ(update.count, 6);
            EXPECT_EQ(update.left.id, 100000);
            EXPECT_EQ(update.right.source, VM_SOURCE_LOCAL);
            EXPECT_EQ(update.right.id, 100002);
            EXPECT_EQ(update.storeId, int32_t(member));
        } else {
            EXPECT_EQ(buffer.m_fast[0].op, VM_FAST_PUSH_LOCAL);
        }
        // The instructions inside keep their forms for entry by a branch
        // or when a value is of another kind.
        EXPECT_EQ(buffer.m_fast[0].single, VM_FAST_PUSH_LOCAL);
        EXPECT_EQ(buffer.m_fast[1].op, VM_FAST_LOCAL_MEMBER_PAIR);
        EXPECT_EQ(buffer.m_fast[5].op, VM_FAST_POP_STACK_MEMBER);
        buffer.Release();
    }
}

// st[$ k] = st[$ k] + i becomes one group over the ten instructions only
// while both keys are the same constant and both containers the same local;
// a break word on the store takes it apart, and taking the word away puts
// it back.
TEST(RunLoopFormChoice, AMemberNamedByAConstantKeyUpdatedFromItselfBecomesOneGroup)
{
    auto update = [](const char* storeKey, const char* storeIn, const char* readKey, const char* readIn) {
        auto access = [](const char* key, const char* in) {
            return std::string("push.s \"") + key + "\"\nconv.s.v\npush.v $" + in + "$ {imm=-7 noindex}\n";
        };
        return access(storeKey, storeIn) + access(readKey, readIn) +
               "push.v $m$ {imm=-10 noindex}\npush.v $i$ {imm=-7 noindex}\nadd.v.v\npop.v.v $m$ {imm=-10 noindex}\nexit\n";
    };
    const struct {
        const char* title;
        std::string program;
        bool grouped;
    } cases[] = {
        {"one key, one container", update("a", "st", "a", "st"), true},
        {"two keys", update("a", "st", "b", "st"), false},
        {"two containers", update("a", "st", "a", "other"), false},
    };
    for (const auto& c : cases) {
        qnlasm::Names names;
        std::vector<uint8_t> code = qnlasm::Assemble(c.program, names).code;
        VMBuffer buffer(code.data(), int32_t(code.size()), false);
        buffer.Prepare();
        // The read keeps its own form inside the group, for entry by a
        // branch or when a value is of another kind.
        EXPECT_EQ(buffer.m_fast[3].op, VM_FAST_LOCAL_KEY_MEMBER) << c.title;
        if (!c.grouped) {
            EXPECT_EQ(buffer.m_fast[0].op, VM_FAST_CONSTANT_STRING) << c.title;
            buffer.Release();
            continue;
        }
        ASSERT_EQ(buffer.m_fast[0].op, VM_FAST_KEY_MEMBER_UPDATE) << c.title;
        EXPECT_EQ(buffer.m_fast[0].cache, 0) << c.title;
        const VMOperation& group = buffer.m_operations[buffer.m_fast[0].aux];
        EXPECT_EQ(group.place, VM_RESULT_KEY_MEMBER);
        EXPECT_EQ(group.count, 10);
        EXPECT_EQ(group.op, VM_FAST_ADD);
        EXPECT_EQ(group.left.id, names.variables.at("st"));
        EXPECT_EQ(group.right.source, VM_SOURCE_LOCAL);
        EXPECT_EQ(group.right.id, names.variables.at("i"));
        ExpectABreakWordTakesItApart(buffer, code.data(), 9, VM_FAST_KEY_MEMBER_UPDATE);
        buffer.Release();
    }
}

TEST(RunLoopFormChoice, RemaindersRealsMadeValuesAndDroppedValuesGetTheirForms)
{
    const auto word = [](uint8_t opcode, uint32_t first, uint32_t second) { return uint32_t(opcode) << 24 | second << 20 | first << 16; };
    const struct {
        uint32_t word;
        VMFastOp op;
    } cases[] = {
        {word(VM_OP_MOD, VM_TYPE_INT, VM_TYPE_VARIABLE), VM_FAST_MOD},
        {word(VM_OP_MOD, VM_TYPE_DOUBLE, VM_TYPE_DOUBLE), VM_FAST_MOD},
        {word(VM_OP_MOD, VM_TYPE_STRING, VM_TYPE_VARIABLE), VM_FAST_NONE},
        {word(VM_OP_MOD, VM_TYPE_INT, VM_TYPE_LONG), VM_FAST_NONE},
        {word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE), VM_FAST_CONV_REAL_VALUE},
        {word(VM_OP_CONV, VM_TYPE_DOUBLE, VM_TYPE_INT), VM_FAST_NONE},
        {word(VM_OP_CONV, VM_TYPE_FLOAT, VM_TYPE_VARIABLE), VM_FAST_NONE},
        {word(VM_OP_POPZ, VM_TYPE_VARIABLE, 0), VM_FAST_POPZ_VALUE},
        {word(VM_OP_POPZ, VM_TYPE_STRING, 0), VM_FAST_NONE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VM_ChooseFastOp(c.word, nullptr, kOwnHandlers.general[VM_HandlerIndex(c.word)]), c.op) << std::hex << c.word;
        EXPECT_EQ(VM_ChooseFastOp(c.word, nullptr, kForwarders.general[VM_HandlerIndex(c.word)]), VM_FAST_NONE) << std::hex << c.word;
    }
}

TEST(RunLoopFormChoice, ANumberMadeAValueOrADivisorWithItsRemainderBecomeOnePairUntilTheSecondIsMarked)
{
    // push.i -3, conv.i.v; push.d 1.5, conv.d.v; push.i 2, push.i 4,
    // conv.i.v (its push is no conversion's); push.d 1.5, conv.i.v (not the
    // double's conversion); push.i 360, mod.i.v; push.i 0, mod.i.v (the
    // handler's refusal); exit.
    const uint32_t pushInt = uint32_t(VM_OP_PUSHI) << 24 | VM_TYPE_IMMEDIATE << 16;
    const uint32_t pushDouble = uint32_t(VM_OP_PUSH) << 24 | VM_TYPE_DOUBLE << 16 | VM_WORD_OPERAND;
    const uint32_t convInt = uint32_t(VM_OP_CONV) << 24 | VM_TYPE_VARIABLE << 20 | VM_TYPE_INT << 16;
    const uint32_t convDouble = uint32_t(VM_OP_CONV) << 24 | VM_TYPE_VARIABLE << 20 | VM_TYPE_DOUBLE << 16;
    const uint32_t mod = uint32_t(VM_OP_MOD) << 24 | VM_TYPE_VARIABLE << 20 | VM_TYPE_INT << 16;
    const uint32_t exit = uint32_t(VM_OP_EXIT) << 24 | VM_TYPE_INT << 16;
    const double half = 1.5;
    uint32_t halfWords[2];
    std::memcpy(halfWords, &half, sizeof half);
    std::vector<uint32_t> code = {pushInt | 0xFFFDu, convInt, pushDouble, halfWords[0], halfWords[1], convDouble, pushInt | 2, pushInt | 4, convInt,
                                  pushDouble, halfWords[0], halfWords[1], convInt, pushInt | 360, mod, pushInt, mod, exit};
    VMBuffer buffer(reinterpret_cast<uint8_t*>(code.data()), int32_t(code.size() * 4), false);
    buffer.Prepare();
    // Each instruction's form; inside a pair the second keeps its own for
    // entry by a branch.
    const VMFastOp forms[] = {VM_FAST_INT_VALUE_PAIR,  VM_FAST_CONV_INT_VALUE, VM_FAST_REAL_VALUE_PAIR, VM_FAST_CONV_REAL_VALUE,
                              VM_FAST_PUSH_IMMEDIATE,  VM_FAST_INT_VALUE_PAIR, VM_FAST_CONV_INT_VALUE,  VM_FAST_PUSH_CONSTANT,
                              VM_FAST_CONV_INT_VALUE,  VM_FAST_MOD_BY_CONSTANT, VM_FAST_MOD,            VM_FAST_PUSH_IMMEDIATE};
    for (int32_t n = 0; n < int32_t(std::size(forms)); ++n) EXPECT_EQ(buffer.m_fast[n].op, forms[n]) << "instruction " << n;
    EXPECT_EQ(buffer.m_fast[0].aux, -3);
    EXPECT_EQ(buffer.m_fast[9].aux, 360);
    // A mark on the conversion (a breakpoint) stops there: the pair would
    // run past it.
    uint8_t* conversion = reinterpret_cast<uint8_t*>(code.data()) + buffer.m_fast[3].at;
    VM_MarkWord(conversion, VM_ReadWord(conversion));
    EXPECT_EQ(buffer.m_fast[2].op, VM_FAST_PUSH_CONSTANT);
    VM_UnmarkWord(conversion);
    EXPECT_EQ(buffer.m_fast[2].op, VM_FAST_REAL_VALUE_PAIR);
    buffer.Release();
}

TEST(RunLoopFormChoice, OnlyTheInterpretersOwnHandlersGetAForm)
{
    const uint32_t pushImmediate = uint32_t(VM_OP_PUSHI) << 24 | VM_TYPE_IMMEDIATE << 16 | 7;
    EXPECT_EQ(VM_ChooseFastOp(pushImmediate, nullptr, kOwnHandlers.general[VM_HandlerIndex(pushImmediate)]), VM_FAST_PUSH_IMMEDIATE);
    EXPECT_EQ(VM_ChooseFastOp(pushImmediate, nullptr, kForwarders.general[VM_HandlerIndex(pushImmediate)]), VM_FAST_NONE);
    // A store to a local with an index on the stack is an element's; one
    // that makes an array stays with its handler.
    const uint32_t pop = uint32_t(VM_OP_POP) << 24 | VM_TYPE_VARIABLE << 20 | VM_TYPE_VARIABLE << 16 | uint16_t(VM_TARGET_LOCAL);
    const uint32_t plain = VM_VARREF_NO_INDEX | VM_VARREF_IMMEDIATE | 100000;
    const uint32_t indexed = VM_VARREF_IMMEDIATE | 100000;
    const uint32_t creating = plain | VM_VARREF_CREATE;
    EXPECT_EQ(VM_ChooseFastOp(pop, reinterpret_cast<const uint8_t*>(&plain), kOwnHandlers.popToLocal), VM_FAST_POP_LOCAL);
    EXPECT_EQ(VM_ChooseFastOp(pop, reinterpret_cast<const uint8_t*>(&indexed), kOwnHandlers.popToLocal), VM_FAST_POP_LOCAL_ELEMENT);
    EXPECT_EQ(VM_ChooseFastOp(pop, reinterpret_cast<const uint8_t*>(&indexed), kForwarders.popToLocal), VM_FAST_NONE);
    EXPECT_EQ(VM_ChooseFastOp(pop, reinterpret_cast<const uint8_t*>(&creating), kOwnHandlers.popToLocal), VM_FAST_NONE);
    // The generic push and store by the target in the word: a member form
    // only for script variables, a store only of a value.
    const auto generic = [](uint8_t opcode, uint32_t source, int32_t target) {
        return uint32_t(opcode) << 24 | source << 20 | VM_TYPE_VARIABLE << 16 | uint16_t(target);
    };
    const uint32_t builtinPlain = VM_VARREF_NO_INDEX | VM_VARREF_IMMEDIATE | 20;
    const uint32_t onStack = VM_VARREF_NO_INDEX | 100500;
    const uint32_t builtinOnStack = VM_VARREF_NO_INDEX | 4096;
    const uint32_t indexedOnStack = 100500;
    const struct {
        uint32_t word;
        const uint32_t* reference;
        VMFastOp op;
    } targets[] = {
        {generic(VM_OP_PUSH, 0, VM_TARGET_LOCAL), &plain, VM_FAST_PUSH_LOCAL},
        {generic(VM_OP_PUSH, 0, VM_TARGET_LOCAL), &indexed, VM_FAST_PUSH_LOCAL_ELEMENT},
        {generic(VM_OP_POP, VM_TYPE_VARIABLE, VM_TARGET_LOCAL), &indexed, VM_FAST_POP_LOCAL_ELEMENT},
        {generic(VM_OP_PUSH, 0, VM_TARGET_GLOBAL), &indexed, VM_FAST_NONE},
        {generic(VM_OP_PUSH, 0, VM_TARGET_GLOBAL), &plain, VM_FAST_PUSH_GLOBAL},
        {generic(VM_OP_PUSH, 0, VM_TARGET_SELF), &plain, VM_FAST_PUSH_MEMBER},
        {generic(VM_OP_PUSH, 0, VM_TARGET_OTHER), &plain, VM_FAST_PUSH_MEMBER},
        {generic(VM_OP_PUSH, 0, VM_TARGET_SELF), &builtinPlain, VM_FAST_PUSH_BUILTIN},
        {generic(VM_OP_POP, VM_TYPE_VARIABLE, VM_TARGET_OTHER), &builtinPlain, VM_FAST_POP_BUILTIN},
        {generic(VM_OP_PUSH, 0, VM_TARGET_GLOBAL), &builtinPlain, VM_FAST_PUSH_GLOBAL},
        {generic(VM_OP_POP, VM_TYPE_INT, VM_TARGET_SELF), &builtinPlain, VM_FAST_NONE},
        {generic(VM_OP_PUSH, 0, VM_TARGET_ARGUMENT), &builtinPlain, VM_FAST_PUSH_ARGUMENT_IMMEDIATE},
        {generic(VM_OP_PUSH, 0, VM_TARGET_ARGUMENT), &plain, VM_FAST_NONE},
        {generic(VM_OP_POP, VM_TYPE_VARIABLE, VM_TARGET_GLOBAL), &plain, VM_FAST_POP_GLOBAL},
        {generic(VM_OP_POP, VM_TYPE_VARIABLE, VM_TARGET_SELF), &plain, VM_FAST_POP_MEMBER},
        {generic(VM_OP_POP, VM_TYPE_INT, VM_TARGET_GLOBAL), &plain, VM_FAST_NONE},
        {generic(VM_OP_POP, VM_TYPE_VARIABLE, VM_TARGET_GLOBAL), &creating, VM_FAST_NONE},
        // The target on the stack (an instance id): script variables only.
        {generic(VM_OP_PUSH, 0, 0), &onStack, VM_FAST_PUSH_ID_MEMBER},
        {generic(VM_OP_POP, VM_TYPE_VARIABLE, 0), &onStack, VM_FAST_POP_ID_MEMBER},
        {generic(VM_OP_POP, VM_TYPE_INT, 0), &onStack, VM_FAST_NONE},
        {generic(VM_OP_PUSH, 0, 0), &builtinOnStack, VM_FAST_NONE},
        {generic(VM_OP_PUSH, 0, 0), &indexedOnStack, VM_FAST_NONE},
    };
    for (const auto& t : targets) {
        const auto* operand = reinterpret_cast<const uint8_t*>(t.reference);
        EXPECT_EQ(VM_ChooseFastOp(t.word | VM_WORD_OPERAND, operand, VM_ChooseHandler(t.word | VM_WORD_OPERAND, operand)), t.op) << std::hex << t.word;
    }
    // push.b: its form with the interpreter's own handler alone.
    const uint32_t pushBuiltin = uint32_t(VM_OP_PUSHBLTN) << 24 | VM_TYPE_VARIABLE << 16 | VM_WORD_OPERAND;
    const auto* builtinOperand = reinterpret_cast<const uint8_t*>(&builtinPlain);
    EXPECT_EQ(VM_ChooseFastOp(pushBuiltin, builtinOperand, kOwnHandlers.general[VM_HandlerIndex(pushBuiltin)]), VM_FAST_PUSH_SELF_BUILTIN);
    EXPECT_EQ(VM_ChooseFastOp(pushBuiltin, builtinOperand, kForwarders.general[VM_HandlerIndex(pushBuiltin)]), VM_FAST_NONE);
    // set with a comparison kind outside 1 to 6, and add of strings.
    const uint32_t set = uint32_t(VM_OP_SET) << 24 | VM_TYPE_DOUBLE << 20 | VM_TYPE_DOUBLE << 16;
    EXPECT_EQ(VM_ChooseFastOp(set | 3 << 8, nullptr, kOwnHandlers.general[VM_HandlerIndex(set)]), VM_FAST_SET);
    EXPECT_EQ(VM_ChooseFastOp(set | 9 << 8, nullptr, kOwnHandlers.general[VM_HandlerIndex(set)]), VM_FAST_NONE);
    const uint32_t addStrings = uint32_t(VM_OP_ADD) << 24 | VM_TYPE_STRING << 20 | VM_TYPE_STRING << 16;
    EXPECT_EQ(VM_ChooseFastOp(addStrings, nullptr, kOwnHandlers.general[VM_HandlerIndex(addStrings)]), VM_FAST_NONE);
}

} // namespace
