#include "code/Code_Chunk.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "base/DataSpan.h"

#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/vm/VMBuffer.h"
#include "code/vm/VM_Disasm.h"
#include "code/vm/VM_Format.h"
#include "code/vm/VM_Layout.h"
#include "platform/MemoryManager.h"
#include "form/Form_Data.h"

namespace {

struct CodeChunk {
    const uint8_t* file = nullptr;
    const uint8_t* entries = nullptr; // count u32 file offsets
    uint32_t count = 0;
    size_t fileSize = 0;
    bool newFormat = true;
    size_t codeBegin = 0; // the span of the entries' bytecode
    size_t codeEnd = 0;
};
CodeChunk s_chunk;
const uint8_t** s_stringTable = nullptr;

// One entry as the file gives it.
struct CodeEntry {
    const char* name;
    const uint8_t* words;
    uint32_t length;
    uint16_t locals;
    uint16_t argWord;
    uint32_t startOffset;
};

// The entry at a file offset; false when it or its bytecode leaves the file.
bool ReadEntry(const uint8_t* file, size_t fileSize, uint32_t offset, bool newFormat, CodeEntry* out)
{
    const size_t fixed = newFormat ? 20 : 12;
    if (offset == 0 || offset > fileSize || fileSize - offset < fixed) return false;
    const uint8_t* at = file + offset;
    if (!CDataSpan(file, int64_t(fileSize)).Text(ReadU32(at), &out->name)) return false;
    out->length = ReadU32(at + 4);
    std::memcpy(&out->locals, at + 8, 2);
    std::memcpy(&out->argWord, at + 10, 2);
    int64_t wordsAt = int64_t(offset) + 12;
    out->startOffset = 0;
    if (newFormat) {
        int32_t relative;
        std::memcpy(&relative, at + 12, 4);
        wordsAt = int64_t(offset) + 12 + relative;
        out->startOffset = ReadU32(at + 16);
    }
    if (wordsAt < 0 || uint64_t(wordsAt) > fileSize || fileSize - size_t(wordsAt) < out->length || (out->length & 3) != 0) return false;
    if (out->startOffset > out->length || (out->startOffset & 3) != 0) return false;
    out->words = file + wordsAt;
    return true;
}

// ---- the bytecode check --------------------------------------------------------
//
// The run loop trusts the code: it reads a word and its operand wherever pc
// stands and jumps through the offset map without a bound. So every entry is
// checked once, before any of it can run: each instruction (with its
// operand) lies inside the entry, its opcode byte is one of the set, and
// every branch lands on an instruction start inside the entry or on its end.

bool IsKnownOpcode(uint8_t opcode)
{
    switch (opcode) {
    case VM_OP_PUSH: case VM_OP_PUSHV: case VM_OP_PUSHLOC: case VM_OP_PUSHGLB: case VM_OP_PUSHBLTN: case VM_OP_PUSHI:
    case VM_OP_POP: case VM_OP_POPV: case VM_OP_DUP: case VM_OP_CONV: case VM_OP_MUL: case VM_OP_DIV: case VM_OP_REM:
    case VM_OP_MOD: case VM_OP_ADD: case VM_OP_SUB: case VM_OP_AND: case VM_OP_OR: case VM_OP_XOR: case VM_OP_NEG:
    case VM_OP_NOT: case VM_OP_SHL: case VM_OP_SHR: case VM_OP_SET: case VM_OP_B: case VM_OP_BT: case VM_OP_BF:
    case VM_OP_CALLV: case VM_OP_CALL: case VM_OP_PUSHENV: case VM_OP_POPENV: case VM_OP_RET: case VM_OP_EXIT:
    case VM_OP_POPZ: case VM_OP_BREAK: return true;
    default: return false;
    }
}

// The early-leave form of popenv never jumps, so its offset means nothing;
// break shares the branch bit but has none.
bool Jumps(uint32_t word)
{
    switch (VM_OpcodeByte(word)) {
    case VM_OP_B: case VM_OP_BT: case VM_OP_BF: case VM_OP_PUSHENV: return true;
    case VM_OP_POPENV: return VM_TypeByte(word) != 0xF0;
    default: return false;
    }
}

bool FailBytecode(uint32_t index, const CodeEntry& entry, const char* what, int32_t offset)
{
    Error_FailLoad("Error on load\nCode entry %u (%s): %s at offset %d\n", index, entry.name != nullptr ? entry.name : "", what, offset);
    return false;
}

// ---- the stack-layout check ----------------------------------------------------
//
// The handlers trust the stack as well: an entry taken off an empty stack
// reads the run's frame header as a value, and raw bits taken as a string or
// a value are followed as a pointer. So each entry is walked from its start
// along every path (its catch handlers included), and code that could take
// more than the stack holds, or an entry of another kind, is refused.

bool CheckEntryBytecode(uint32_t index, const CodeEntry& entry)
{
    int32_t offset = 0;
    const char* problem = Code_BytecodeProblem(entry.words, int32_t(entry.length), int32_t(entry.startOffset), &offset);
    return problem == nullptr || FailBytecode(index, entry, problem, offset);
}

bool EntryAt(int32_t index, CodeEntry* out)
{
    if (s_chunk.entries == nullptr || index < 0 || uint32_t(index) >= s_chunk.count) return false;
    return ReadEntry(s_chunk.file, s_chunk.fileSize, ReadU32(s_chunk.entries + 4 * index), s_chunk.newFormat, out);
}

} // namespace

const char* Code_BytecodeProblem(const uint8_t* words, int32_t size, int32_t start, int32_t* offset)
{
    std::vector<bool> starts(size_t(size / 4) + 1, false);
    for (int32_t at = 0; at < size;) {
        *offset = at;
        const uint32_t word = VM_ReadWord(words + at);
        if (!IsKnownOpcode(VM_OpcodeByte(word))) return "an unknown opcode";
        const int32_t length = VM_InstructionLength(word);
        if (length > size - at) return "an instruction that runs past the end";
        starts[size_t(at / 4)] = true;
        at += length;
    }
    starts[size_t(size / 4)] = true;
    *offset = start;
    if (!starts[size_t(start / 4)]) return "a start that is not an instruction";
    for (int32_t at = 0; at < size;) {
        *offset = at;
        const uint32_t word = VM_ReadWord(words + at);
        if (Jumps(word)) {
            const int64_t target = int64_t(at) + 4 * int64_t(VM_BranchWords(word));
            if (target < 0 || target > size || !starts[size_t(target / 4)]) return "a branch that lands outside an instruction";
        }
        at += VM_InstructionLength(word);
    }
    VMLayoutProblem problem;
    if (VMLayout_Check(words, size, start, &problem)) return nullptr;
    *offset = problem.offset;
    return problem.what;
}

bool Code_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* file, size_t fileSize, bool newFormat)
{
    Code_FreeChunk();
    if (length < 4) return true;
    const uint32_t count = ReadU32(chunk);
    if (count > (length - 4) / 4) return Runner_FailChunkCount("CODE", count, "entries", length);
    size_t begin = fileSize;
    size_t end = 0;
    for (uint32_t i = 0; i < count; ++i) {
        CodeEntry entry;
        const uint32_t offset = ReadU32(chunk + 4 + 4 * i);
        if (!ReadEntry(file, fileSize, offset, newFormat, &entry)) {
            Error_FailLoad("Error on load\nCode entry %u lies outside the data file\n", i);
            return false;
        }
        begin = std::min(begin, size_t(entry.words - file));
        end = std::max(end, size_t(entry.words - file) + entry.length);
    }
    s_chunk = {file, chunk + 4, count, fileSize, newFormat, count > 0 ? begin : 0, end};
    return true;
}

bool Code_CheckBytecode()
{
    // Entries may share their bytecode; the run prepares one set of tables
    // per block, so every entry over a block must read it at one length,
    // and each start of a block is walked once, whichever entry names it.
    std::map<const uint8_t*, uint32_t> lengths;
    std::set<std::pair<const uint8_t*, uint32_t>> starts;
    for (uint32_t i = 0; i < s_chunk.count; ++i) {
        CodeEntry entry;
        if (!EntryAt(int32_t(i), &entry)) continue;
        const auto block = lengths.emplace(entry.words, entry.length).first;
        if (block->second != entry.length) return FailBytecode(i, entry, "a block of code that another entry reads at another length", 0);
        if (!starts.emplace(entry.words, entry.startOffset).second) continue;
        if (!CheckEntryBytecode(i, entry)) return false;
    }
    return true;
}

bool Code_HasChunk() { return s_chunk.file != nullptr; }

int32_t Code_ChunkEntryCount() { return int32_t(s_chunk.count); }

namespace {

// From the ".zbdebug" file beside the game, when it has this index: the
// source text and the table that maps code offsets to source positions.
void AttachDebugInformation(CCode* code, int32_t index)
{
    if (const char* source = Runner_GetDebugSource(index)) code->m_source = code->m_codeText = source;
    const uint8_t* words = nullptr;
    uint32_t bytes = 0;
    if (!Runner_GetDebugTable(index, &words, &bytes)) return;
    delete static_cast<VMBuffer*>(code->m_debugBuffer);
    code->m_debugBuffer = new VMBuffer(const_cast<uint8_t*>(words), int32_t(bytes), false);
}

} // namespace

bool Code_BindInterpreted(CCode* code, int32_t index)
{
    CodeEntry entry;
    if (!EntryAt(index, &entry)) return false;
    // The words belong to the data file; buffers over the same block share
    // one set of prepared tables.
    auto* buffer = new VMBuffer(const_cast<uint8_t*>(entry.words), int32_t(entry.length), false);
    const int32_t locals = entry.locals;
    const int32_t argWord = entry.argWord;
    Code_AttachBytecode(code, buffer, entry.name, int32_t(entry.startOffset), locals, argWord);
    AttachDebugInformation(code, index);
    return true;
}

void Code_GetChunkRange(size_t* begin, size_t* end)
{
    *begin = s_chunk.codeBegin;
    *end = s_chunk.codeEnd;
}

void Code_SetStringTable(const uint8_t* file, size_t fileSize, uint32_t count, const uint8_t* offsets)
{
    MEM_FREE(s_stringTable);
    s_stringTable = static_cast<const uint8_t**>(MEM_ALLOC(sizeof(const uint8_t*) * (count + 1)));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadU32(offsets + 4 * i);
        const bool inside = offset != 0 && size_t(offset) + 4 < fileSize &&
                            std::memchr(file + offset + 4, 0, fileSize - offset - 4) != nullptr;
        s_stringTable[i] = inside ? file + offset : nullptr;
    }
    g_VMStringTable = s_stringTable;
    g_VMStringTableCount = int32_t(count);
}

void Code_FreeChunk()
{
    s_chunk = CodeChunk{};
    MEM_FREE(s_stringTable);
    s_stringTable = nullptr;
    g_VMStringTable = nullptr;
    g_VMStringTableCount = 0;
}
