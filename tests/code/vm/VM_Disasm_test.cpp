#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_VariableSlots.h"
#include "code/vm/VMBuffer.h"
#include "code/vm/VM_Disasm.h"
#include "platform/MemoryManager.h"
#include "common/BuiltinCall.h"

namespace {


std::string Listing(std::vector<uint32_t> words, int32_t offset = 0)
{
    // Code before `offset` is padding so branch targets print as they would
    // in place.
    std::vector<uint32_t> code(size_t(offset / 4), 0x9D000000u);
    code.insert(code.end(), words.begin(), words.end());
    TErrStreamConsole console;
    VM_DisassembleInstruction("test", reinterpret_cast<const uint8_t*>(code.data()), offset, &console);
    return console.GetText();
}

TEST(Disassembler, LinesHaveTheListingLayout)
{
    struct Row {
        std::vector<uint32_t> words;
        int32_t offset;
        const char* line;
    };
    const Row rows[] = {
        {{0xC0040000u, 1}, 0, "[00000000] c0040000 : 000004c001000000         push.b    true\n"},
        {{0xC0040000u, 0}, 0, "[00000000] c0040000 : 000004c000000000         push.b    false\n"},
        {{0xB67FFFFEu}, 16, "[00000010] b67ffffe : feff7fb6                 b         0x00000008\n"},
        {{0xB6000003u}, 16, "[00000010] b6000003 : 030000b6                 b         0x0000001c\n"},
        {{0xD9020003u, 100005}, 0, "[00000000] d9020003 : 030002d9a5860100         call.i    100005\n"},
        {{0x8400FFFBu}, 0, "[00000000] 8400fffb : fbff0084                 push.i.d  -5\n"},
        {{0xC0000000u, 0, 0x3FF80000u}, 0, "[00000000] c0000000 : 000000c0000000000000f83f push.d    1.500000\n"},
        {{0xC0030000u, 0xFFFFFFFFu, 0xFFFFFFFFu}, 0, "[00000000] c0030000 : 000003c0ffffffffffffffff push.l    -1\n"},
        {{0xC0050000u, 0x00000007u}, 0, "[00000000] c0050000 : 000005c007000000         push.v    $unknown$\n"},
        {{0x0C520000u}, 0, "[00000000] 0c520000 : 0000520c                 add.i.v   \n"},
        {{0x45F50000u, 0}, 0, "[00000000] 45f50000 : 0000f54500000000         pop.v.e   $unknown$\n"},
        {{0x9E050000u}, 0, "[00000000] 9e050000 : 0000059e                 popz.v    \n"},
        {{0x9D000000u}, 0, "[00000000] 9d000000 : 0000009d                 exit.d    \n"},
        {{0xFF0FFFFFu}, 0, "[00000000] ff0fffff : ffff0fff                 chkindex  -1\n"},
        {{0xFF0FFFF7u}, 0, "[00000000] ff0ffff7 : f7ff0fff                 restorearef-9\n"},
        {{0xFF0FFFECu}, 0, "[00000000] ff0fffec : ecff0fff                 break     -20\n"},
        {{0xFF02FFF5u, 0x0E000003u}, 0, "[00000000] ff02fff5 : f5ff02ff0300000e         pushref   234881027\n"},
        {{0x01000000u}, 0, "[00000000] 01000000 : 00000001                 unknown.d.d\n"},
        {{0xBAFFFFFFu}, 8, "[00000008] baffffff : ffffffba                 pushenv   0x00000004\n"},
        {{0x07AA0000u}, 0, "[00000000] 07aa0000 : 0000aa07                 conv  \n"}, // nibbles 10-14 have no suffix
    };
    for (const Row& row : rows) EXPECT_EQ(Listing(row.words, row.offset), row.line);
}

TEST(Disassembler, CallOfABuiltinPrintsItsName)
{
    static const char* const kNames[] = {"listing_0", "listing_1", "listing_2", "listing_3", "listing_4", "listing_5"};
    while (g_BuiltinFunctionCount < 6) Function_Add(kNames[g_BuiltinFunctionCount], F_Nothing, 0, false);
    const char* name;
    BuiltinHandler handler;
    int32_t argc;
    ASSERT_TRUE(Function_GetInfo(5, &name, &handler, &argc));
    EXPECT_EQ(Listing({0xD9020003u, 5}), std::string("[00000000] d9020003 : 030002d905000000         call.i    ") + name + "\n");
    // A value call's id is an ordinary integer operand; so is an index past the table.
    EXPECT_EQ(Listing({0xD9020000u, 0x7FFF}), "[00000000] d9020000 : 000002d9ff7f0000         call.i    32767\n");
}

TEST(Disassembler, StringOperandsQuoteTheirText)
{
    const uint8_t hello[] = {5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0};
    const uint8_t* table[] = {nullptr, hello};
    const char* expressionStrings[] = {"x y"};
    g_VMStringTable = table;
    g_VMStringTableCount = 2;
    g_VMExpressionStrings = expressionStrings;
    g_VMExpressionStringCount = 1;
    EXPECT_EQ(Listing({0xC0060000u, 1}), "[00000000] c0060000 : 000006c001000000         push.s    \"hello\"\n");
    EXPECT_EQ(Listing({0xC0060000u, 0}), "[00000000] c0060000 : 000006c000000000         push.s    \"\"\n");
    EXPECT_EQ(Listing({0xC0060000u, 9}), "[00000000] c0060000 : 000006c009000000         push.s    \"\"\n");
    // ".ds" counts as two characters when the mnemonic is padded.
    EXPECT_EQ(Listing({0xC0070000u, 0}), "[00000000] c0070000 : 000007c000000000         push.ds    \"x y\"\n");
    g_VMStringTable = nullptr;
    g_VMStringTableCount = 0;
    g_VMExpressionStrings = nullptr;
    g_VMExpressionStringCount = 0;
}

TEST(Disassembler, NamedVariableReferencePrintsTheNameOfItsId)
{
    const uint32_t id = uint32_t(Variable_FindOrAddSlot("listing_hp"));
    const uint32_t reference = 0xA0000000u | id;
    char bytes[32];
    std::snprintf(bytes, sizeof bytes, "000005c0%02x%02x%02x%02x", reference & 0xFF, (reference >> 8) & 0xFF, (reference >> 16) & 0xFF,
                  reference >> 24);
    EXPECT_EQ(Listing({0xC0050000u, reference}), std::string("[00000000] c0050000 : ") + bytes + "         push.v    $listing_hp$\n");
    // Bit 30 adds 100000 to the target, not to the name's id.
    EXPECT_NE(Listing({0xC0050000u, reference | 0x40000000u}).find("$listing_hp$"), std::string::npos);
}

TEST(Disassembler, WholeCodeIsOneLinePerInstruction)
{
    const uint32_t words[] = {0x84000001u, 0xC0020000u, 7, 0x9D000000u};
    VMBuffer buffer(reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(words)), 16, false);
    TErrStreamConsole console;
    VM_DisassembleCode("test", &buffer, &console);
    EXPECT_EQ(std::string(console.GetText()),
              "[00000000] 84000001 : 01000084                 push.i.d  1\n"
              "[00000004] c0020000 : 000002c007000000         push.i    7\n"
              "[0000000c] 9d000000 : 0000009d                 exit.d    \n");
    EXPECT_EQ(VM_OpcodeName(0x99, 0), std::string("call"));
    EXPECT_EQ(VM_OpcodeName(0x30, 0), std::string("unknown"));
}

// ---- Source lines ----------------------------------------------------------

VMDebugEntry At(int32_t position) { return {0, position}; }

TEST(SourceLines, LineDirectiveRenamesAndRenumbersTheLinesAfterIt)
{
    static const char kText[] = "a = 1;\nb = 2;\n#line enemy.qnl 10\nc = 3;\nd = 4;";
    struct Row {
        int32_t position;
        int32_t line;
        const char* name;
    };
    const Row rows[] = {
        {0, 1, nullptr}, {6, 1, nullptr}, {7, 2, nullptr}, {14, 10, "enemy.qnl"}, {34, 11, "enemy.qnl"}, {41, 12, "enemy.qnl"},
        {46, -1, nullptr}, // past the text
    };
    for (const Row& row : rows) {
        const VMDebugEntry entry = At(row.position);
        char* name = nullptr;
        EXPECT_EQ(VMDebug_FindLine(&entry, kText, &name), row.line) << row.position;
        EXPECT_EQ(name != nullptr ? std::string(name) : "", row.name != nullptr ? row.name : "") << row.position;
        MEM_FREE(name);
    }
    EXPECT_EQ(VMDebug_FindLine(nullptr, kText, nullptr), -1);
}

TEST(SourceLines, TextWithoutNewlinesIsLineOne)
{
    static const char kText[] = "x = 1; y = 2;";
    for (int32_t position = 0; position < int32_t(std::strlen(kText)); ++position) {
        const VMDebugEntry entry = At(position);
        EXPECT_EQ(VMDebug_FindLine(&entry, kText, nullptr), 1) << position;
    }
}

TEST(SourceLines, PositionsCountCharactersNotBytes)
{
    static const char kText[] = "s = \"\xC3\xA9\xC3\xA9\";\nt = 1;"; // two two-byte characters on line 1
    const VMDebugEntry lastOfFirst = At(9);
    const VMDebugEntry firstOfSecond = At(10);
    EXPECT_EQ(VMDebug_FindLine(&lastOfFirst, kText, nullptr), 1);
    EXPECT_EQ(VMDebug_FindLine(&firstOfSecond, kText, nullptr), 2);
    EXPECT_STREQ(VMDebug_GetSourceLine(&firstOfSecond, kText), "t = 1;");
}

TEST(SourceLines, SourceLineTextIsTheWholeLineCutAt255Bytes)
{
    static const char kText[] = "first line\nsecond line\nthird";
    const VMDebugEntry inSecond = At(15);
    EXPECT_STREQ(VMDebug_GetSourceLine(&inSecond, kText), "second line");
    const VMDebugEntry beyond = At(500);
    EXPECT_STREQ(VMDebug_GetSourceLine(&beyond, kText), "third");
    EXPECT_STREQ(VMDebug_GetSourceLine(nullptr, kText), "<unknown source line>");

    static std::string longText = "x\n" + std::string(300, 'q') + "\n";
    const VMDebugEntry inLong = At(10);
    EXPECT_EQ(std::string(VMDebug_GetSourceLine(&inLong, longText.c_str())), std::string(255, 'q'));
}

TEST(SourceLines, DebugEntryIsTheLastNotAboveTheOffset)
{
    const int32_t entries[] = {4, 0, 12, 5, 20, 9};
    VMBuffer table(reinterpret_cast<uint8_t*>(const_cast<int32_t*>(entries)), int32_t(sizeof entries), false);
    struct Row {
        int32_t offset;
        int32_t position; // -1: no entry
    };
    const Row rows[] = {{0, -1}, {4, 0}, {8, 0}, {12, 5}, {19, 5}, {20, 9}, {400, 9}};
    for (const Row& row : rows) {
        const VMDebugEntry* entry = VMDebug_FindInfo(&table, row.offset);
        EXPECT_EQ(entry != nullptr ? entry->sourcePosition : -1, row.position) << row.offset;
    }
    EXPECT_EQ(VMDebug_FindInfo(nullptr, 0), nullptr);
}

} // namespace
