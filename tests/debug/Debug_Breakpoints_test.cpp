// The debugger's patch table, its breakpoints in running bytecode and its
// watches, in this process without a link: code assembled with qnlasm runs
// through the interpreter as a game's code does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "buffer/IBuffer.h"
#include "code/Code_Main.h"
#include "code/vm/VMBuffer.h"
#include "code/vm/VM_Exec.h"
#include "code/vm/VM_Handlers.h"
#include "debug/Debug_Breakpoints.h"
#include "debug/Debug_Link.h"
#include "debug/DebugWatchCode.h"
#include "platform/Main_Thread.h"
#include "platform/MemoryManager.h"
#include "qnlasm/QnlAsm.h"

namespace debug_breakpoints_test {

// Assembled code on the code list, run as a game's code runs.
class Code {
public:
    // The buffer gets its own heap copy of the assembled bytes. Break words are planted in that
    // copy, while m_program keeps the listing that maps lines to offsets.
    Code(const std::string& text, qnlasm::Names& names) : m_program(qnlasm::Assemble(text, names))
    {
        auto* words = static_cast<uint8_t*>(MEM_ALLOC(m_program.code.size()));
        std::memcpy(words, m_program.code.data(), m_program.code.size());
        m_buffer = new VMBuffer(words, int32_t(m_program.code.size()), true);
        m_code = Code_CreateInterpreted(0, 0, "breakpoints_test", m_buffer, 0, 2, 0);
    }
    ~Code() { delete m_code; }
    // A copy would hold the same m_code and delete it a second time.
    Code(const Code&) = delete;
    Code& operator=(const Code&) = delete;

    double Run()
    {
        RValue result;
        // Starts at -1, a result no test expects, so code that sets no result is noticed. The real
        // is read out before the value is freed.
        Value_InitReal(&result, -1);
        VM_RunCode(m_code, nullptr, nullptr, &result, nullptr, 0, nullptr);
        const double real = Value_GetReal(&result);
        Value_Free(&result);
        return real;
    }
    // The instruction word of listing line n.
    uint8_t* Word(size_t line) const { return m_buffer->m_words + m_program.lines.at(line).offset; }
    // Reads the live memory, so it shows the break word while a patch is planted and the
    // instruction otherwise. A line past the listing throws from at().
    uint32_t WordValue(size_t line) const { return VM_ReadWord(Word(line)); }
    VMBuffer* Buffer() const { return m_buffer; }
    int32_t Size() const { return m_buffer->m_size; }

private:
    qnlasm::Program m_program;
    VMBuffer* m_buffer;
    CCode* m_code;
};

using Watch = DebugWatchCodeBytes;

// Bare bytecode that is not put on the code list, for watches and conditions, which travel as
// bytes.
std::vector<uint8_t> Assembled(const std::string& text, qnlasm::Names& names) { return qnlasm::Assemble(text, names).code; }

// The patch table is global, so it is emptied before and after each test. The names are shared by
// everything one test assembles: a condition that says $hits$ therefore reaches the same local as
// the code it stops.
class DebugBreakpoints : public ::testing::Test {
protected:
    void SetUp() override
    {
        Main_SetMainThread();
        // The handlers have to exist before any code runs, so they are made here and not in the
        // tests.
        g_VMHandlers = VM_MakeHandlerSet();
        Debug_ResetPatches();
    }
    void TearDown() override { Debug_ResetPatches(); }
    qnlasm::Names names;
};

// 300 pairs of push.i (with its operand) and popz.i: 600 instructions.
std::string ManyInstructions()
{
    std::string text;
    for (int i = 0; i < 300; ++i) text += "push.i " + std::to_string(i) + "\npopz.i\n";
    return text + "push.i 1\nconv.i.v\nret.v\n";
}

TEST_F(DebugBreakpoints, TheBreakWordStandsWhileTheGameRunsAndTheSavedWordWhileTheDebuggerIsServed)
{
    Code code(ManyInstructions(), names);
    const uint32_t original = code.WordValue(4);
    // Adding records the target and its present word but does not change the code. The break word
    // appears with Debug_ApplyPatches.
    Debug_AddPatch(code.Word(4), 0, nullptr);
    ASSERT_NE(Debug_FindPatch(code.Word(4)), nullptr);
    EXPECT_EQ(Debug_FindPatch(code.Word(4))->savedWord, original);
    Debug_ApplyPatches();
    EXPECT_EQ(code.WordValue(4), VM_BREAKPOINT_WORD);
    Debug_RestorePatches();
    EXPECT_EQ(code.WordValue(4), original);
    // A restart holds the patches off until it has been carried out.
    Debug_ApplyPatches();
    // Takes the break words out at once and blocks later applies: the next Debug_ApplyPatches
    // leaves the original word in place.
    Debug_HoldPatchesForRestart();
    EXPECT_EQ(code.WordValue(4), original);
    Debug_ApplyPatches();
    EXPECT_EQ(code.WordValue(4), original);
    // Cleared by hand here, since no restart takes place in this test. From then on patches are
    // planted again.
    g_DebuggerPatchHold = false;
    Debug_ApplyPatches();
    // Removed while planted, the word still gets its instruction back.
    Debug_RemovePatch(code.Word(4));
    EXPECT_EQ(Debug_FindPatch(code.Word(4)), nullptr);
    EXPECT_EQ(code.WordValue(4), original);
    // A break word left behind or a wrongly restored word would show in the run.
    EXPECT_DOUBLE_EQ(code.Run(), 1.0);
}

TEST_F(DebugBreakpoints, ASecondPatchOfAWordKeepsTheFirstAndThe256thIsNotRecorded)
{
    Code code(ManyInstructions(), names);
    const uint8_t first[] = {1, 2, 3, 4};
    const uint8_t second[] = {5, 6};
    Debug_AddPatch(code.Word(0), 4, first);
    Debug_AddPatch(code.Word(0), 2, second);
    ASSERT_NE(Debug_FindPatch(code.Word(0)), nullptr);
    // The size and last byte are those of the first condition. The second add changes nothing, so
    // it cannot replace a condition without a removal first.
    EXPECT_EQ(Debug_FindPatch(code.Word(0))->conditionSize, 4);
    EXPECT_EQ(Debug_FindPatch(code.Word(0))->condition[3], 4);
    for (size_t line = 1; line < 256; ++line) Debug_AddPatch(code.Word(line), 0, nullptr);
    EXPECT_NE(Debug_FindPatch(code.Word(254)), nullptr);
    EXPECT_EQ(Debug_FindPatch(code.Word(255)), nullptr);
    // The table's last slot stays empty even after the refused add.
    EXPECT_EQ(g_DebugPatches[kDebugPatchCount - 1].target, nullptr);
    // Freeing one makes room again.
    Debug_RemovePatch(code.Word(7));
    Debug_AddPatch(code.Word(255), 0, nullptr);
    EXPECT_NE(Debug_FindPatch(code.Word(255)), nullptr);
}

TEST_F(DebugBreakpoints, CodeThatGoesAwayTakesItsPatchesAndLeavesTheOthers)
{
    // Held by pointer so that it can be destroyed in the middle of the test, while its break word
    // is planted.
    auto gone = std::make_unique<Code>(ManyInstructions(), names);
    Code kept(ManyInstructions(), names);
    // Kept as an address to look up. Once the code is gone it must not be read through.
    const uint8_t* goneWord = gone->Word(2);
    Debug_AddPatch(gone->Word(2), 0, nullptr);
    Debug_AddPatch(kept.Word(2), 0, nullptr);
    Debug_ApplyPatches();
    gone.reset();
    EXPECT_EQ(Debug_FindPatch(goneWord), nullptr);
    ASSERT_NE(Debug_FindPatch(kept.Word(2)), nullptr);
    // The next poll's bracket writes only into live code.
    Debug_RestorePatches();
    EXPECT_NE(kept.WordValue(2), VM_BREAKPOINT_WORD);
    Debug_ApplyPatches();
    EXPECT_EQ(kept.WordValue(2), VM_BREAKPOINT_WORD);
}

TEST_F(DebugBreakpoints, OnlyInstructionWordsOfListedCodeAreTargets)
{
    // push.d: a word and an 8-byte operand; then popz.v and the end.
    Code code("push.d 1.500000\nconv.d.v\nret.v\n", names);
    // The instructions start at bytes 0, 12 and 16, the operand fills 4 to 11, and the code ends
    // at 20. The offsets in the table follow from this.
    const uint64_t words = uint64_t(reinterpret_cast<uintptr_t>(code.Buffer()->m_words));
    // Readable memory that belongs to no code. The address 0x10 goes further: the lookup must
    // match a target against the listed code before reading through it.
    uint8_t unrelated[16] = {};
    const struct {
        const char* title;
        uint64_t target;
        bool found;
    } cases[] = {
        {"the first instruction", words, true},
        {"the instruction after the operand", words + 12, true},
        {"an operand word", words + 4, false},
        {"the operand's second word", words + 8, false},
        {"an unaligned address", words + 2, false},
        {"the code's end", words + uint64_t(code.Size()), false},
        {"memory of no code", uint64_t(reinterpret_cast<uintptr_t>(unrelated)), false},
        {"a number that is no address", 0x10, false},
    };
    for (const auto& c : cases) {
        uint8_t* word = Debug_FindListedWord(c.target);
        EXPECT_EQ(word != nullptr, c.found) << c.title;
        if (word != nullptr) {
            // A target is either refused or answered exactly. It is not rounded to a nearby
            // instruction.
            EXPECT_EQ(uint64_t(reinterpret_cast<uintptr_t>(word)), c.target) << c.title;
        }
    }
}

// The loop adds 3 to a local ten times: push.l.v, push.i, add and pop.v.v
// run as one fused operation.
const char* kLoop = "push.i 0\nconv.i.v\npop.v.v $sum$ {imm=-7 noindex}\npush.i 0\nconv.i.v\npop.v.v $hits$ {imm=-7 noindex}\n"
                    "push.i 10\nloop: dup.i\npush.i 0\nset.i.i {cmp=gt}\nbf done\n"
                    "push.l.v $sum$ {imm=-7}\npush.i 3\nadd.i.v\npop.v.v $sum$ {imm=-7 noindex}\n"
                    "push.i 1\nsub.i.i\nb loop\ndone: popz.i\n"
                    "push.l.v $hits$ {imm=-7}\npush.i 1000\nmul.i.v\npush.l.v $sum$ {imm=-7}\nadd.v.v\nret.v\n";
constexpr size_t kGroupStart = 11; // push.l.v $sum$ in the loop
constexpr size_t kInsideGroup = 12; // push.i 3

// The two tables the interpreter runs from, copied by value because planting a patch rewrites them
// in place.
struct FastCopy {
    std::vector<VMFastEntry> fast;
    std::vector<VMHandler> handlers;
};
FastCopy CopyTables(const VMBuffer* buffer)
{
    // Takes one entry more than there are instructions. Here the code has always run before, so
    // the tables are in place.
    const int32_t count = buffer->m_tables->instructionCount + 1;
    return {std::vector<VMFastEntry>(buffer->m_fast, buffer->m_fast + count), std::vector<VMHandler>(buffer->m_handlers, buffer->m_handlers + count)};
}
bool SameTables(const FastCopy& a, const FastCopy& b)
{
    // Both copies come from the same buffer and have equal lengths, so a's size serves for both.
    // Fields are compared one by one, as memcmp would also compare any padding.
    for (size_t i = 0; i < a.fast.size(); ++i) {
        const VMFastEntry &x = a.fast[i], &y = b.fast[i];
        if (x.op != y.op || x.single != y.single || x.length != y.length || x.at != y.at || x.cache != y.cache || x.aux != y.aux || x.takes != y.takes) return false;
    }
    return a.handlers == b.handlers;
}

TEST_F(DebugBreakpoints, ABreakpointInsideAFusedGroupIsReachedAndRemovingItRestoresTheGroup)
{
    Code code(kLoop, names);
    // The code returns hits * 1000 + sum. Without a breakpoint that is 0 * 1000 + 10 * 3 = 30.
    EXPECT_DOUBLE_EQ(code.Run(), 30.0);
    // The byte offset divided by 4 is a word index, which the offset map turns into an index into
    // the fast table. Operands take words too, so the two indices differ.
    const int32_t group = code.Buffer()->m_offsetMap[(code.Word(kGroupStart) - code.Buffer()->m_words) / 4];
    const VMFastOp groupForm = code.Buffer()->m_fast[group].op;
    // If the loop were not fused, the rest of the test would pass without proving anything.
    ASSERT_TRUE(groupForm == VM_FAST_OPERATION || groupForm == VM_FAST_REAL_STORE || groupForm == VM_FAST_REAL_BRANCH);
    const FastCopy before = CopyTables(code.Buffer());

    // The condition counts its runs in the stopped code's locals and gives 0.
    Watch condition;
    // Adds 1 to $hits$ and returns 0, so the condition is false and the code runs on. The count it
    // leaves in the loop's own local shows how often the breakpoint was reached.
    condition.code = Assembled("push.l.v $hits$ {imm=-7}\npush.i 1\nadd.i.v\npop.v.v $hits$ {imm=-7 noindex}\npush.i 0\nconv.i.v\nret.v\n", names);
    const std::vector<uint8_t> bytes = condition.Bytes();
    Debug_AddPatch(code.Word(kInsideGroup), int32_t(bytes.size()), bytes.data());
    Debug_ApplyPatches();
    EXPECT_NE(code.Buffer()->m_fast[group].op, groupForm);
    // Each of the ten rounds meets the break word and runs on after it.
    EXPECT_DOUBLE_EQ(code.Run(), 10030.0);
    EXPECT_EQ(code.WordValue(kInsideGroup), VM_BREAKPOINT_WORD);

    Debug_RestorePatches();
    Debug_RemovePatch(code.Word(kInsideGroup));
    // Removal has to bring back the fused form with all its fields, not just code that gives the
    // same result.
    EXPECT_TRUE(SameTables(before, CopyTables(code.Buffer())));
    EXPECT_DOUBLE_EQ(code.Run(), 30.0);
}

TEST_F(DebugBreakpoints, CodePreparedWhileABreakWordStandsIsReadFromItsSavedWord)
{
    // The operand form: a planted break word would otherwise read as a
    // one-word instruction and its operand as code.
    Code code("push.d 2.500000\nconv.d.v\nret.v\n", names);
    // Patched before the first run on purpose, so the interpreter's tables are made while the
    // break word is in memory.
    Debug_AddPatch(code.Word(0), 0, nullptr);
    Debug_ApplyPatches();
    EXPECT_DOUBLE_EQ(code.Run(), 2.5);
}

// A code update packet: the header, the count, then {target, kind, size, bytes} blocks.
struct Block {
    uint64_t target;
    // Kind 1 sets a patch with the bytes as its condition. Kind 0 clears the target's patch,
    // whatever bytes come with it.
    uint32_t kind;
    std::vector<uint8_t> bytes;
};
// The count is passed apart from the blocks so that a case can claim more blocks than it sends.
// The 16 header bytes stay zero, and the 64-bit target goes out low word first.
std::vector<uint8_t> CodeUpdate(uint32_t count, const std::vector<Block>& blocks)
{
    std::vector<uint8_t> packet(16, 0);
    const auto word = [&](uint32_t value) { packet.insert(packet.end(), reinterpret_cast<uint8_t*>(&value), reinterpret_cast<uint8_t*>(&value) + 4); };
    word(count);
    for (const Block& block : blocks) {
        word(uint32_t(block.target));
        word(uint32_t(block.target >> 32));
        word(block.kind);
        word(uint32_t(block.bytes.size()));
        packet.insert(packet.end(), block.bytes.begin(), block.bytes.end());
    }
    return packet;
}

TEST_F(DebugBreakpoints, CodeUpdatesSetAndClearOnlyListedTargets)
{
    Code code(ManyInstructions(), names);
    const uint64_t words = uint64_t(reinterpret_cast<uintptr_t>(code.Buffer()->m_words));
    const auto at = [&](size_t line) { return uint64_t(reinterpret_cast<uintptr_t>(code.Word(line))); };
    // A block claiming 100 condition bytes that the packet does not carry.
    std::vector<uint8_t> overstated = CodeUpdate(1, {{at(0), 1, {}}});
    // 16 header bytes, 4 of count, then 8 of target and 4 of kind lead to byte 32, the low byte of
    // the block's size.
    overstated[16 + 4 + 12] = 100;
    // A bad target costs just its own block, and the next one is still taken. A count of 5 with
    // one block sent refuses the whole packet, so even the complete first block sets nothing.
    const struct {
        const char* title;
        std::vector<uint8_t> packet;
        std::vector<size_t> patched; // listing lines holding a patch afterwards
    } cases[] = {
        {"two targets set", CodeUpdate(2, {{at(0), 1, {}}, {at(2), 1, {9, 9}}}), {0, 2}},
        {"an operand word is skipped, the next block taken", CodeUpdate(2, {{words + 4, 1, {}}, {at(1), 1, {}}}), {1}},
        {"a target before the code", CodeUpdate(1, {{words - 8, 1, {}}}), {}},
        {"an unaligned target", CodeUpdate(1, {{at(1) + 2, 1, {}}}), {}},
        {"set, then cleared by kind 0", CodeUpdate(2, {{at(0), 1, {}}, {at(0), 0, {1, 2, 3}}}), {}},
        {"a count the packet cannot hold", CodeUpdate(5, {{at(0), 1, {}}}), {}},
        {"a condition size past the packet", overstated, {}},
    };
    for (const auto& c : cases) {
        // Patches outlast a packet, so each case starts from an empty table.
        Debug_ResetPatches();
        Debug_ProcessCodeUpdate(c.packet.data(), int32_t(c.packet.size()));
        for (size_t line = 0; line < 4; ++line) {
            const bool expected = std::find(c.patched.begin(), c.patched.end(), line) != c.patched.end();
            EXPECT_EQ(Debug_FindPatch(code.Word(line)) != nullptr, expected) << c.title << ", line " << line;
        }
    }
    EXPECT_TRUE(g_DebuggerCodeReceived);
}

// The reply of command 10: count, then per watch its id and its value.
struct WatchResult {
    uint32_t id;
    uint32_t kind;
    double real;
    std::string text;
};
// Builds the packet with each id in front of its watch, evaluates it, and reads the reply back
// from the buffer's start. Results come in reply order.
std::vector<WatchResult> EvaluateWatches(const std::vector<std::pair<uint32_t, Watch>>& watches)
{
    std::vector<uint8_t> packet(16, 0);
    const auto word = [&](uint32_t value) { packet.insert(packet.end(), reinterpret_cast<uint8_t*>(&value), reinterpret_cast<uint8_t*>(&value) + 4); };
    word(uint32_t(watches.size()));
    for (const auto& [id, watch] : watches) {
        word(id);
        watch.AppendTo(packet);
    }
    DebugRequest request(packet.data(), int32_t(packet.size()));
    IBuffer reply(1024, BUFFER_GROW, 1);
    Debug_EvaluateWatches(&reply, request);
    std::vector<WatchResult> results;
    const uint8_t* at = reply.m_pData;
    const auto read = [&](void* out, size_t n) {
        std::memcpy(out, at, n);
        at += n;
    };
    uint32_t count = 0;
    read(&count, 4);
    for (uint32_t i = 0; i < count; ++i) {
        WatchResult result{};
        read(&result.id, 4);
        read(&result.kind, 4);
        // The low 24 bits of the kind choose what follows: 0 a double, 1 a text. Nothing is read
        // for other kinds, so watches used here must answer a real or a string, or the next result
        // is read from the wrong place.
        if ((result.kind & 0xFFFFFF) == 0) read(&result.real, 8);
        if ((result.kind & 0xFFFFFF) == 1) {
            uint32_t n = 0;
            read(&n, 4);
            // The length counts the closing zero: "seen" arrives as 5 and is kept as 4 characters.
            result.text.assign(reinterpret_cast<const char*>(at), n - 1);
            at += n;
        }
        results.push_back(result);
    }
    return results;
}

TEST_F(DebugBreakpoints, WatchesThatCannotBeLinkedOrRunAnswerUnableToEvaluate)
{
    const std::string seven = "push.i 7\nconv.i.v\nret.v\n";
    Watch constant;
    constant.code = Assembled(seven, names);
    Watch unknown = constant;
    // The bytecode itself is good. It is the variable name, which the game does not know, that
    // makes the link fail.
    unknown.variables = {{"no_such_variable_anywhere", {{0, 0}}}};
    Watch pastTheEnd = constant;
    // An offset equal to the code's size is the first one outside it, the closest value that must
    // be refused.
    pastTheEnd.variables = {{"x", {{0, uint32_t(constant.code.size())}}}};
    Watch rewrittenAtStart = constant;
    // Offset 0 is the word of push.i itself, and this watch carries no strings.
    rewrittenAtStart.rewritten = {0};
    Watch badOpcode;
    // Read as a little-endian word this is 0x01000000: the opcode sits in the top byte.
    badOpcode.code = {0, 0, 0, 0x01};
    Watch text;
    text.code = Assembled("push.ds \"seen\"\nconv.s.v\nret.v\n", names);
    text.strings = {"seen"};
    // The good text watch comes last, after four that fail, to show that a failed watch still gets
    // its answer and does not cut the reply short.
    const std::vector<WatchResult> results =
        EvaluateWatches({{1, constant}, {2, unknown}, {3, pastTheEnd}, {4, rewrittenAtStart}, {5, badOpcode}, {6, text}});
    // An assertion, because the loop below indexes expected by the number of results and would run
    // past its six rows.
    ASSERT_EQ(results.size(), 6u);
    const struct {
        uint32_t id;
        bool isText;
        double real;
        const char* text;
    } expected[] = {
        {1, false, 7.0, ""},
        {2, true, 0, "Unable to evaluate"},
        {3, true, 0, "Unable to evaluate"},
        {4, true, 0, "Unable to evaluate"},
        {5, true, 0, "Unable to evaluate"},
        {6, true, 0, "seen"},
    };
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].id, expected[i].id);
        if (expected[i].isText) {
            EXPECT_EQ(results[i].text, expected[i].text) << "watch " << expected[i].id;
        } else {
            EXPECT_DOUBLE_EQ(results[i].real, expected[i].real) << "watch " << expected[i].id;
        }
    }
}

} // namespace debug_breakpoints_test
