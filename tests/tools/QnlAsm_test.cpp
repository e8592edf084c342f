/*
 * Checks the assembler against the engine's own instruction formatter, and the writer that puts
 * assembled code into a data file's CODE chunk. Source text goes through Assemble with a table of
 * names, and the resulting words are compared with exact values or listed again and compared with
 * the source. The formatter reads global string tables, so a test that lists string operands first
 * points them at its program with UseStrings. The last test follows a program into a built file
 * and reads its entries back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code/Code_Function.h"
#include "code/Code_VariableSlots.h"
#include "code/vm/VM_Disasm.h"
#include "code/vm/VM_Format.h"
#include "datafile/Code.h"
#include "datafile/DataFile.h"
#include "qnlasm/QnlAsm.h"
#include "variable/Variable_BuiltIn.h"
#include "common/BuiltinCall.h"

namespace {


// Every instruction form: each type of push, the variable pushes, pops, dup,
// conv, every operator, set, the branches forwards and backwards, both
// calls, with blocks, ret, exit, popz and every break sub-operation.
const char* const kEveryForm = R"(start:
push.d 1.500000
push.f -2.250000
push.i 7
push.l -9000000000
push.b true
push.b false
push.v $hp$ {imm=-1}
push.v $unknown$ {id=100001 noindex}
push.v $speed$ {imm=-7 create noindex}
push.s "hello world"
push.s "hello world"
push.s ""
push.ds "expr"
push.e 5
pushv.v {imm=-9}
push.l.v $hp$ {imm=-7}
push.g.v $score$ {imm=-5}
push.b.v $x$ {imm=-6}
push.i.e -3
pop.v.v $hp$ {imm=-1}
pop.v.i $hp$ {imm=-7 add}
pop.e.v 4
popv.v.v
dup.v {imm=1}
dup.i
conv.i.v
conv.v.d
mul.d.d
div.i.i
rem.l.l
mod.v.v
add.s.s
sub.d.i
and.b.b
or.b.b
xor.i.i
neg.d.d
not.b.b
shl.i.i
shr.l.i
set.d.d {cmp=lt}
set.v.v {cmp=eq}
loop:
bt done
bf loop ; backwards
b start
call.i asm_test_builtin {imm=2}
call.i 100004 {imm=0}
call.i 499999 {imm=1}
call.v {imm=1}
pushenv done {flag23}
pushenv done
popenv loop
popenv loop {flag23}
ret.v
ret.e
exit.d
popz.v
popz.i
done:
break 0
chkindex -1
pushaf -2
popaf -3
pushac -4
setowner -5
isstaticok -6
setstatic -7
savearef -8
restorearef -9
isnullish -10
pushref 16777218
break -20
)";

// The listing text without the blanks that lay it out (quoted text kept).
std::string Squeeze(const std::string& text)
{
    std::string out;
    bool quoted = false;
    for (char c : text) {
        // The quote is toggled before the blank test, so blanks between quotes survive: push.s "a
        // b" becomes push.s"a b".
        if (c == '"') quoted = !quoted;
        if (quoted || (c != ' ' && c != '\n')) out += c;
    }
    return out;
}

class AssemblerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The function table outlives a single test, so the built-in is registered only when an
        // earlier test has not done so.
        m_builtin = Function_Find("asm_test_builtin");
        if (m_builtin < 0) {
            Function_Add("asm_test_builtin", F_Nothing, 2, false);
            m_builtin = Function_Find("asm_test_builtin");
        }
        m_names.functions["asm_test_builtin"] = m_builtin;
        // push.b names built-ins through the engine's own table.
        if (Variable_BuiltIn_Find("x") < 0) Variable_BuiltIn_Init();
        // The engine's name tables name the ids, as the data file's would.
        for (const char* name : {"hp", "speed", "score", "x"}) m_names.variables[name] = Variable_FindOrAddSlot(name);
    }
    // The globals point into this fixture's vectors, which die with it, so they are cleared for
    // whatever runs next.
    void TearDown() override
    {
        g_VMStringTable = nullptr;
        g_VMStringTableCount = 0;
        g_VMExpressionStrings = nullptr;
        g_VMExpressionStringCount = 0;
    }

    // Points the engine's string tables at the program's.
    void UseStrings(const qnlasm::Program& program)
    {
        // The engine keeps only a raw pointer, so the table is stored in the fixture to stay alive
        // while listings are made.
        m_table = program.StringTable();
        g_VMStringTable = m_table.data();
        g_VMStringTableCount = int32_t(m_table.size());
        // These pointers lead into the program's own strings, so the program must outlive every
        // listing made from it.
        for (const std::string& s : program.expressionStrings) m_expressions.push_back(s.c_str());
        // Taken after the loop, because adding elements can move the vector's storage.
        g_VMExpressionStrings = m_expressions.data();
        g_VMExpressionStringCount = int32_t(m_expressions.size());
    }

    static std::string ListingOf(const qnlasm::Program& program, int32_t offset)
    {
        char line[512];
        VM_FormatInstruction(program.code.data(), offset, line, sizeof line);
        return line;
    }

    qnlasm::Names m_names;
    int32_t m_builtin = -1;
    std::vector<const uint8_t*> m_table;
    std::vector<const char*> m_expressions;
};

TEST_F(AssemblerTest, EveryFormDisassemblesBackToItsSource)
{
    const qnlasm::Program program = qnlasm::Assemble(kEveryForm, m_names);
    UseStrings(program);
    int32_t offset = 0;
    for (const qnlasm::Line& line : program.lines) {
        // The offset is summed from the engine's instruction lengths and must agree with the
        // assembler's. A mismatch stops the test, since every later listing would start in the
        // wrong place.
        ASSERT_EQ(line.offset, offset) << line.listing;
        const std::string listed = ListingOf(program, offset);
        // "[offset] word : bytes" take the first 47 characters.
        EXPECT_EQ(Squeeze(listed.substr(47)), Squeeze(line.listing)) << listed;
        offset += VM_InstructionLength(VM_ReadWord(program.code.data() + offset));
    }
    // The walk must end exactly at the end of the code, with no bytes left over.
    EXPECT_EQ(offset, int32_t(program.code.size()));
    EXPECT_EQ(program.lines.size(), 71u);
    // The text pushed twice is stored once. The operand of push.ds is kept apart, among the
    // expression strings.
    EXPECT_EQ(program.strings, (std::vector<std::string>{"hello world", ""}));
}

TEST_F(AssemblerTest, TextsSpellLineEndsAndBackslashesWithABackslash)
{
    // After C++ has read the literal, the source holds a\nb, c\\n and d\e. The first becomes a
    // line end and the second a single backslash before n, while the unknown \e stays as written.
    const qnlasm::Program program = qnlasm::Assemble("push.s \"a\\nb\"\npush.s \"c\\\\n\"\npush.s \"d\\e\"\nexit.d\n", m_names);
    EXPECT_EQ(program.strings, (std::vector<std::string>{"a\nb", "c\\n", "d\\e"}));
}

TEST_F(AssemblerTest, LabelsBecomeBranchOffsets)
{
    const qnlasm::Program program = qnlasm::Assemble("top:\n"
                                                     "push.i.e 1\n"
                                                     "bf end\n"
                                                     "b top\n"
                                                     "end: exit.d\n",
                                                     m_names);
    ASSERT_EQ(program.code.size(), 16u);
    // A branch counts in 4-byte words from its own address: bf at 4 with 2 goes to 4 + 8 = 12.
    EXPECT_EQ(ListingOf(program, 4), "[00000004] b8000002 : 020000b8                 bf        0x0000000c");
    // The low 23 bits hold a signed distance: 7ffffe is -2, so b at 8 goes back to 0.
    EXPECT_EQ(ListingOf(program, 8), "[00000008] b67ffffe : feff7fb6                 b         0x00000000");
    EXPECT_EQ(program.lines[1].listing, "bf 0x0000000c");
}

TEST_F(AssemblerTest, AnnotationsSetTheFieldsTheListingHides)
{
    const qnlasm::Program program =
        qnlasm::Assemble("pop.v.v $hp$ {imm=-7 noindex create add}\nset.i.i {cmp=ge}\npushenv 0x0 {flag23}\ndup.v {imm=3 t2=5}\n", m_names);
    const auto word = [&](int32_t offset) { return VM_ReadWord(program.code.data() + offset); };
    // The low half is the imm value: -7 as 16 bits is FFF9.
    EXPECT_EQ(word(0), 0x4555FFF9u);
    // The second word is the variable reference, with the slot id in the low bits and the flags in
    // the high ones.
    EXPECT_EQ(word(4), 0xF0000000u | 0x20000000u | uint32_t(m_names.variables.at("hp")));
    EXPECT_EQ(word(8), 0x15220500u);
    // pushenv stands at 12 and aims at 0, which is -3 words in 23 bits. flag23 sets bit 23, just
    // above them.
    EXPECT_EQ(word(12), 0xBA800000u | (uint32_t(-3) & 0x7FFFFFu));
    // imm=3 fills the low bits and t2=5 the second type field, next to the 5 that .v gives the
    // first.
    EXPECT_EQ(word(16), 0x86550003u);
}

// An argument read with target -13 in the word: the id is the argument's
// number, and the name is neither bound nor added to the names.
TEST_F(AssemblerTest, AnIdOnANamedReferenceIsTheWordsOwn)
{
    // Assembling can add names to the table, so the count is kept to show that this form does not.
    const size_t known = m_names.variables.size();
    const qnlasm::Program program = qnlasm::Assemble("push.v $argument$ {imm=-13 id=1 noindex}\nexit.d\n", m_names);
    EXPECT_EQ(VM_ReadWord(program.code.data()), 0xC005FFF3u);
    EXPECT_EQ(VM_ReadWord(program.code.data() + 4), 0xA0000001u);
    // No reference is recorded, so nothing is left to bind at load time.
    EXPECT_TRUE(program.references.empty());
    EXPECT_EQ(m_names.variables.size(), known);
}

// push.b carries a built-in's index, as a compiler writes it: the loader has
// nothing to bind, so the listing runs even where no data file names it.
TEST_F(AssemblerTest, PushBuiltinCarriesTheBuiltinsIndex)
{
    const qnlasm::Program program = qnlasm::Assemble("push.b.v $image_index$ {imm=-6}\nexit.v\n", m_names);
    // Checked first, because a negative result would turn into a meaningless index in the
    // comparison below.
    ASSERT_GE(Variable_BuiltIn_Find("image_index"), 0);
    EXPECT_EQ(VM_ReadWord(program.code.data() + 4), VM_VARREF_IMMEDIATE | uint32_t(Variable_BuiltIn_Find("image_index")));
    EXPECT_TRUE(program.references.empty());
    EXPECT_EQ(Squeeze(ListingOf(program, 0).substr(47)), Squeeze("push.b.v $image_index$"));
}

TEST_F(AssemblerTest, DebugPositionsFillTheDebugTable)
{
    // A .pos applies to the instruction after it. push.i.e takes 4 bytes and push.d 4 + 8, so the
    // second position belongs to offset 16.
    const qnlasm::Program program = qnlasm::Assemble(".pos 0\npush.i.e 1\npush.d 2.000000\n.pos 12\nexit.d\n", m_names);
    ASSERT_EQ(program.debugTable.size(), 2u);
    EXPECT_EQ(program.debugTable[0].codeOffset, 0);
    EXPECT_EQ(program.debugTable[1].codeOffset, 16);
    EXPECT_EQ(program.debugTable[1].sourcePosition, 12);
    // Each entry takes 8 bytes: two 32-bit numbers.
    EXPECT_EQ(program.DebugTableBytes().size(), 16u);
}

TEST_F(AssemblerTest, BadInputNamesItsLine)
{
    struct Row {
        const char* text;
        const char* message;
    };
    // Lines count from 1. A branch to an unknown label is read as a number, which is why "b
    // nowhere" gets that message.
    const Row rows[] = {
        {"exit.d\nfrob.i 1\n", "line 2: unknown mnemonic frob.i"},
        {"chkindex -2\n", "line 1: chkindex is not sub-operation -2"},
        {"push.b maybe\n", "line 1: not a bool: maybe"},
        {"b nowhere\n", "line 1: not a number: nowhere"},
        {"add.d.d 4\n", "line 1: no form of add.d.d takes an operand"},
        {"push.v $x$ {colour=red}\n", "line 1: unknown annotation colour=red"},
        {"push.b.v $no_such_builtin$\n", "line 1: not a built-in variable: no_such_builtin"},
    };
    for (const Row& row : rows) {
        try {
            qnlasm::Assemble(row.text, m_names);
            // Reached only when Assemble did not throw, which would otherwise pass unnoticed.
            ADD_FAILURE() << row.text;
        } catch (const qnlasm::AsmError& e) {
            EXPECT_EQ(std::string(e.what()), row.message);
        }
    }
}

// ---- The CODE chunk ----------------------------------------------------------

TEST(CodeChunkWriter, EntriesShareBlocksAndStringOperandsUseTheFileStringTable)
{
    datafile::DataFile file;
    file.Add("GEN8").U32(0);
    // Takes index 0 of the file's string table, so "greeting" has to get 1 and not the 0 it would
    // have in a table of its own.
    file.StringIndex("already there");
    qnlasm::Names names;
    // Text operands now get their index from the file's table. The file is held by reference, so
    // it must outlive every use of these names.
    names.stringPool = [&file](const std::string& s) { return int32_t(file.StringIndex(s)); };
    const qnlasm::Program program = qnlasm::Assemble("push.s \"greeting\"\nexit.d\n", names);
    // Both entries name block 0, so one copy of the code serves them. The last number is the byte
    // where an entry starts: 8 is exit.d, behind the 8-byte push.s.
    datafile::WriteCodeChunk(file, {program.code},
                             {{"qnl_Script_first", 0, 2, 0x2003, 0}, {"qnl_Script_second", 0, 0, 1, 8}});
    const std::vector<uint8_t> bytes = file.Build();

    const size_t chunk = 8 + 12 + 8; // FORM, GEN8, the CODE chunk's header
    ASSERT_EQ(datafile::ReadU32(bytes, chunk), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t entry = datafile::ReadU32(bytes, chunk + 4 + 4 * i);
        EXPECT_EQ(datafile::ReadText(bytes, datafile::ReadU32(bytes, entry)), i == 0 ? "qnl_Script_first" : "qnl_Script_second");
        EXPECT_EQ(datafile::ReadU32(bytes, entry + 4), 12u);
        // The distance to the code is signed and counts from the field that holds it, at entry +
        // 12, not from the start of the entry or file.
        const int32_t relative = int32_t(datafile::ReadU32(bytes, entry + 12));
        const size_t code = entry + 12 + size_t(int64_t(relative));
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + long(code), bytes.begin() + long(code) + 12), program.code);
        EXPECT_EQ(datafile::ReadU32(bytes, entry + 16), i == 0 ? 0u : 8u);
    }
    const uint32_t first = datafile::ReadU32(bytes, chunk + 4);
    // One word holds both numbers, locals in the low half and the argument word in the high half.
    EXPECT_EQ(datafile::ReadU32(bytes, first + 8), 0x20030002u); // locals 2, argument word 0x2003
    // The operand is the text's index in the string table, after the texts before it.
    EXPECT_EQ(datafile::ReadU32(program.code, 4), 1u);
}

} // namespace
