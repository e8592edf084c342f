#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "VMProgram.h"
#include "code/Code_Internals.h"
#include "code/vm/VM_Layout.h"
#include "qnlasm/LayoutShapes.h"

namespace {

using qnlasm::LayoutShape;

constexpr LayoutShape kShapes[] = {LayoutShape::Diamonds, LayoutShape::SwappedDiamonds, LayoutShape::DeepDiamonds, LayoutShape::BackEdges,
                                   LayoutShape::NestedTries};

// An argument read pushes a new reference to the caller's string.
constexpr const char* kArgument = "push.i -13\npush.v $unknown$ {id=0 noindex}\n";

// The owning values each shape leaves on the stack at its throw.
int OwnedAtThrow(LayoutShape shape, int n) { return shape == LayoutShape::DeepDiamonds ? 2 * n : n; }

struct Assembled {
    qnlasm::Program program;
    int32_t thrown = -1; // the offset of the call that throws
};

Assembled AssembleShape(LayoutShape shape, int n)
{
    qnlasm::Names names;
    names.bindAtLoad = true;
    Assembled out{qnlasm::Assemble(qnlasm::LayoutShapeText(shape, n, kArgument, ""), names)};
    for (const qnlasm::Line& line : out.program.lines)
        if (line.listing.find("@@throw@@") != std::string::npos) out.thrown = line.offset;
    return out;
}

// The try hook and the throw among the built-ins, so the tries count.
class LayoutPass : public VMProgramTest {
protected:
    void SetUp() override
    {
        VMProgramTest::SetUp();
        Function_AddInternals();
    }
};

// However many paths the code has, the pass does a bounded amount of work
// per instruction: eight times the code, at most a little over eight times
// the steps. Its layout at the throw holds every owning entry the shape left.
TEST_F(LayoutPass, PathsThatMultiplyCostWorkLinearInTheCode)
{
    for (LayoutShape shape : kShapes) {
        int64_t steps[2] = {0, 0};
        size_t words[2] = {0, 0};
        const int sizes[2] = {24, 192};
        for (int i = 0; i < 2; ++i) {
            const Assembled code = AssembleShape(shape, sizes[i]);
            ASSERT_GE(code.thrown, 0) << qnlasm::LayoutShapeName(shape);
            CLayoutTable table;
            ASSERT_TRUE(table.Find(code.program.code.data(), int32_t(code.program.code.size()), 0))
                << qnlasm::LayoutShapeName(shape) << ": " << table.Problem().what << " at " << table.Problem().offset;
            VMLayout layout;
            ASSERT_TRUE(table.At(code.thrown, &layout)) << qnlasm::LayoutShapeName(shape);
            int owning = 0;
            for (const VMStackEntry& entry : layout) owning += entry.kind == VMEntryKind::Value || entry.kind == VMEntryKind::String;
            EXPECT_EQ(owning, OwnedAtThrow(shape, sizes[i]) + 1) << qnlasm::LayoutShapeName(shape);
            EXPECT_EQ(layout.back().kind, VMEntryKind::Value) << qnlasm::LayoutShapeName(shape);
            steps[i] = table.Steps();
            words[i] = code.program.code.size() / 4;
        }
        const double perWord[2] = {double(steps[0]) / double(words[0]), double(steps[1]) / double(words[1])};
        EXPECT_LT(perWord[1], perWord[0] * 1.1) << qnlasm::LayoutShapeName(shape) << ": " << steps[0] << " then " << steps[1] << " steps";
        EXPECT_LT(perWord[1], 16.0) << qnlasm::LayoutShapeName(shape);
    }
}

// Paths that bring different kinds to one instruction, or code the budget
// cannot cover, fail with the check's message; the table is then empty.
TEST_F(LayoutPass, CodeWhoseLayoutCannotBeFoundIsRefused)
{
    struct Case {
        const char* title;
        std::string text;
        const char* problem;
    };
    // 16384 values by doubling, then each round copies them all and a call
    // takes the copies back: few words, far more work than their length
    // allows.
    std::string copies = "push.i 1\nconv.i.v\n";
    for (int k = 0; k < 14; ++k) copies += "dup.v {imm=" + std::to_string((1 << k) - 1) + "}\n";
    for (int i = 0; i < 24; ++i) copies += "dup.v {imm=0x3FFF}\ncall.i @@try_unhook@@ {imm=16384}\npopz.v\n";
    const Case cases[] = {
        {"a join of an int and a value", "push.i 0\nbf other\npush.i 1\nb join\nother: push.i 1\nconv.i.v\njoin: popz.v\nexit.i\n",
         "paths that meet with different stack entries"},
        {"a join of two depths", "push.i 0\nbf join\npush.i 1\njoin: exit.i\n", "paths that meet with different stack entries"},
        {"copies past the budget", copies + "exit.i\n", "code whose stack the load cannot follow to its end"},
    };
    for (const Case& c : cases) {
        qnlasm::Names names;
        names.bindAtLoad = true;
        const qnlasm::Program program = qnlasm::Assemble(c.text, names);
        CLayoutTable table;
        EXPECT_FALSE(table.Find(program.code.data(), int32_t(program.code.size()), 0)) << c.title;
        ASSERT_NE(table.Problem().what, nullptr) << c.title;
        EXPECT_STREQ(table.Problem().what, c.problem) << c.title;
        VMLayout layout;
        EXPECT_FALSE(table.At(0, &layout)) << c.title;
    }
}

// The end of the code: paths that run off it with different entries leave
// its layout unknown (the load takes such code), so nothing is released
// there on a guess; paths that agree give it.
TEST_F(LayoutPass, TheCodesEndHasALayoutOnlyWherePathsAgree)
{
    const std::string agree = "push.i 0\nbf last\npush.s \"a\"\nconv.s.v\nb end\nlast: push.s \"b\"\nconv.s.v\nend: conv.v.v\n";
    // One value from the branch to the end, two from the fall.
    std::string runsOff = "push.i 0\nbf last\npush.s \"a\"\nconv.s.v\nb END\nlast: push.s \"b\"\nconv.s.v\npush.s \"c\"\nconv.s.v\n";
    {
        qnlasm::Names names;
        names.bindAtLoad = true;
        std::string probe = runsOff;
        probe.replace(probe.find("END"), 3, "0x00000000");
        char end[16];
        std::snprintf(end, sizeof end, "0x%08zx", qnlasm::Assemble(probe, names).code.size());
        runsOff.replace(runsOff.find("END"), 3, end);
    }
    struct Case {
        std::string text;
        bool known;
    };
    for (const Case& c : {Case{agree, true}, Case{runsOff, false}}) {
        qnlasm::Names names;
        names.bindAtLoad = true;
        const qnlasm::Program program = qnlasm::Assemble(c.text, names);
        CLayoutTable table;
        ASSERT_TRUE(table.Find(program.code.data(), int32_t(program.code.size()), 0)) << c.text << table.Problem().what;
        VMLayout layout;
        EXPECT_EQ(table.At(int32_t(program.code.size()), &layout), c.known) << c.text;
    }
}

// End to end in the interpreter: the exception unwinds from the deepest
// point of each shape to its outermost catch, and every reference the code
// took to the caller's string is given back, once.
TEST_F(LayoutPass, AnExceptionFromThereReleasesExactlyTheOwningEntries)
{
    for (LayoutShape shape : kShapes) {
        const int n = 40;
        Load({{"main", qnlasm::LayoutShapeText(shape, n, kArgument, "push.i 7\nconv.i.v\nret.v\n")}});
        RValue text;
        Value_InitStringCopy(&text, "shared text");
        RValue result;
        const std::string error = ScriptError_Capture([&] { result = Run(nullptr, nullptr, {text}); });
        EXPECT_EQ(error, "") << qnlasm::LayoutShapeName(shape);
        EXPECT_EQ(Describe(result), "real 7") << qnlasm::LayoutShapeName(shape);
        EXPECT_EQ(text.str->refCount, 1) << qnlasm::LayoutShapeName(shape);
        Value_Free(&result);
        Value_Free(&text);
    }
}

} // namespace
