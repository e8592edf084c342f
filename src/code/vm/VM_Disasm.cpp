/*
 * Renders bytecode as listing lines and maps code offsets back to source lines. For a listing,
 * FormatLine decodes one instruction into address, word, raw bytes, mnemonic, type suffixes and
 * operand, and the length from the instruction word gives the next offset. For a source position,
 * a code offset goes through VMDebug_FindInfo to a debug entry, whose character position
 * VMDebug_FindLine or VMDebug_GetSourceLine resolves against the source text. Line tables are
 * built on first use and cached by the text's address until VMDebug_FreeLineTables runs. The
 * string tables are globals that have to be set before string operands can show their text.
 */
#include "code/vm/VM_Disasm.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "code/Code_Function.h"
#include "code/Code_Variable.h"
#include "code/vm/VMBuffer.h"
#include "code/vm/VM_Format.h"
#include "platform/Console.h"
#include "platform/HashMap.h"
#include "platform/MemoryManager.h"

// Each table goes with its count: VM_StringTableText and VM_ExpressionStringText check an index
// against the count alone, so the two must change together. While a table is null, its lookups
// answer null.
const uint8_t* const* g_VMStringTable = nullptr;
int32_t g_VMStringTableCount = 0;
const char* const* g_VMExpressionStrings = nullptr;
int32_t g_VMExpressionStringCount = 0;

namespace {

// Twelve instruction bytes make 24 hex digits, so even an instruction with an 8-byte operand keeps
// one space before its mnemonic.
constexpr int32_t kBytesColumn = 25;
constexpr int32_t kMnemonicColumn = 10;
constexpr size_t kScratchBytes = 4096;
constexpr size_t kSourceLineBytes = 256;

struct LineRecord {
    int32_t start; // character position where the line starts
    int32_t line;
    const char* name; // "#line" name, or null
};

// Records are in rising order of start, which the binary search needs. The count includes a
// closing record that marks where the text ends and stands for no line.
struct LineTable {
    int32_t count;
    int64_t textLength;
    LineRecord* records;
};

// Keyed by the text's address: (address >> 8, plus 1) masked to 31 bits.
// Texts closer than 256 bytes share a hash and are told apart by address.
struct LineTableTraits {
    static uint32_t Hash(const char* text) { return uint32_t(reinterpret_cast<uintptr_t>(text) >> 8) + 1u; }
    static bool Equal(const char* a, const char* b) { return a == b; }
    static constexpr bool kCompareHashOnly = false;
    static constexpr bool kLongestProbeRule = true;
};
using LineTableMap = CHashMap<const char*, LineTable*, LineTableTraits>;

// A "#line" name is one copy shared by the run of records it names.
void FreeDirectiveNames(const LineTable* table)
{
    for (int32_t i = 0; i < table->count; ++i) {
        const char* name = table->records[i].name;
        // Sharing records are neighbours, so a name is freed only at the first record of its run:
        // for names null, A, A, B, null this frees A once and B once.
        if (name != nullptr && (i == 0 || table->records[i - 1].name != name)) MEM_FREE(const_cast<char*>(name));
    }
}

void FreeLineTableMap(LineTableMap& map)
{
    for (int32_t k = 0; k < map.Capacity(); ++k) {
        LineTableMap::Element& e = map.Entries()[k];
        if (!e.IsUsed()) continue;
        // The names are reached through the records, so they go first, then the records, then the
        // table.
        FreeDirectiveNames(e.value);
        MEM_FREE(e.value->records);
        MEM_FREE(e.value);
    }
    // Emptying the map drops the freed pointers, so the cache's destructor finds nothing to free
    // again after an explicit release.
    map.Clear();
}

// The cache owns its tables: an exit that skips the game's release (an
// uncaught error ends the process) still gives them back.
struct LineTableCache {
    LineTableMap map;
    ~LineTableCache() { FreeLineTableMap(map); }
};

LineTableMap& LineTables()
{
    static LineTableCache cache;
    return cache.map;
}

// True for the second and later bytes of a UTF-8 character. Source positions count characters, so
// every scan of the text here has to skip these bytes in the same way.
bool IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// The name and number of a "#line name N" directive starting at p.
bool ReadLineDirective(const char* p, const char** name, int32_t* number)
{
    // strncmp stops at the text's terminating zero, so a text that ends inside the prefix is not
    // read past its end.
    if (std::strncmp(p, "#line ", 6) != 0) return false;
    p += 6;
    while (*p == ' ' || *p == '\t') ++p;
    const char* nameStart = p;
    while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') ++p;
    const size_t nameLength = size_t(p - nameStart);
    while (*p == ' ' || *p == '\t') ++p;
    if (nameLength == 0 || *p < '0' || *p > '9') return false;
    int32_t value = 0;
    // The test comes before the multiplication so that value cannot overflow: with 214748364 so
    // far, a 7 is accepted and gives INT32_MAX, while an 8 is refused. Text after the digits is
    // ignored.
    for (; *p >= '0' && *p <= '9'; ++p) {
        // A number no line can have makes no directive.
        if (value > (INT32_MAX - (*p - '0')) / 10) return false;
        value = value * 10 + (*p - '0');
    }
    char* copy = static_cast<char*>(MEM_ALLOC(nameLength + 1));
    std::memcpy(copy, nameStart, nameLength);
    *name = copy;
    *number = value;
    return true;
}

LineTable* BuildLineTable(const char* text)
{
    int32_t newlines = 0;
    for (const char* p = text; *p != '\0'; ++p) newlines += *p == '\n';
    auto* table = static_cast<LineTable*>(MEM_ALLOC(sizeof(LineTable)));
    // Room for the newlines' records plus the first and the closing one; the loop below appends
    // without a bounds check and relies on this count.
    table->records = static_cast<LineRecord*>(MEM_ALLOC(sizeof(LineRecord) * size_t(newlines + 2)));
    table->textLength = int64_t(std::strlen(text));
    LineRecord* out = table->records;
    *out++ = {0, 1, nullptr};
    int32_t line = 1;
    int32_t position = 0;
    const char* name = nullptr;
    for (const char* p = text; *p != '\0'; ++p) {
        if (IsContinuationByte(static_cast<unsigned char>(*p))) continue;
        // Counted before the newline test, so a new record starts at the character after the
        // newline.
        ++position;
        if (*p != '\n') continue;
        ++line;
        const char* directiveName;
        int32_t number;
        // A directive counts only if it begins directly after the newline, with no indentation.
        if (ReadLineDirective(p + 1, &directiveName, &number)) {
            // The previous name is not freed here because earlier records still point to it. Each
            // name read gets into at least the record appended next, through which it is later
            // freed.
            name = directiveName;
            line = number;
        }
        *out++ = {position, line, name};
    }
    *out++ = {position, line, nullptr};
    table->count = int32_t(out - table->records);
    return table;
}

// The address is the only key, so a text must stay unchanged at its address until the tables are
// freed; another text placed there would get the old table.
const LineTable* LineTableOf(const char* text)
{
    LineTableMap& map = LineTables();
    if (LineTableMap::Element* found = map.Find(text)) return found->value;
    LineTable* table = BuildLineTable(text);
    map.Insert(text, table);
    return table;
}

} // namespace

void VMDebug_FreeLineTables() { FreeLineTableMap(LineTables()); }

namespace {

// The record holding a character position, null outside every line.
const LineRecord* FindLineRecord(const LineTable* table, int32_t position)
{
    int32_t low = 0;
    // Stopping at the last but one record also keeps the read of records[mid + 1] in bounds. An
    // empty text has two records that both start at 0, so no position is found in it.
    int32_t high = table->count - 2; // the last record only closes the table
    while (low <= high) {
        const int32_t mid = (low + high) / 2;
        const LineRecord& record = table->records[mid];
        if (position < record.start) high = mid - 1;
        else if (position >= table->records[mid + 1].start) low = mid + 1;
        else return &record;
    }
    return nullptr;
}

// A listing line under construction: each piece formatted on its own.
class LineText {
public:
    __attribute__((format(printf, 2, 3))) void Append(const char* format, ...)
    {
        // A single piece is cut at 4095 bytes, while the line as a whole can grow beyond that.
        char scratch[kScratchBytes];
        va_list args;
        va_start(args, format);
        std::vsnprintf(scratch, sizeof scratch, format, args);
        va_end(args);
        m_text += scratch;
    }
    // The caller says how many characters count towards the column, since the line already holds
    // earlier columns. Text at or over the width gets no space.
    void PadTo(size_t width, size_t counted)
    {
        if (counted < width) m_text.append(width - counted, ' ');
    }
    size_t Length() const { return m_text.size(); }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

const char* BreakName(int32_t subOperation)
{
    static const char* const kNames[] = {"break",    "chkindex",    "pushaf",      "popaf",     "pushac",   "setowner",
                                         "isstaticok", "setstatic", "savearef",    "restorearef", "isnullish", "pushref"};
    // Sub-operations are zero or negative, and the negated number is the index: -2 gives "pushaf",
    // -11 gives "pushref". A number outside 0 to -11 falls back to "break".
    return subOperation <= 0 && subOperation >= -11 ? kNames[-subOperation] : "break";
}

template <typename T> T ReadOperand(const uint8_t* at)
{
    T value;
    // Copied bytewise because an operand follows a 4-byte word, so an 8-byte one need not be
    // aligned for a direct read.
    std::memcpy(&value, at, sizeof value);
    return value;
}

void AppendQuoted(LineText& line, const char* text) { line.Append("\"%s\"", text != nullptr ? text : ""); }

void AppendOperand(LineText& line, uint32_t word, int32_t offset, const uint8_t* operand)
{
    const uint8_t opcode = VM_OpcodeByte(word);
    // This opcode carries its number inside the word, so it is handled before the operand flag is
    // looked at.
    if (opcode == VM_OP_PUSHI) {
        line.Append("%d", VM_Immediate(word));
        return;
    }
    if ((word & VM_WORD_OPERAND) != 0) {
        switch (VM_FirstType(word)) {
        case VM_TYPE_DOUBLE: line.Append("%f", ReadOperand<double>(operand)); break;
        case VM_TYPE_FLOAT: line.Append("%f", double(ReadOperand<float>(operand))); break;
        case VM_TYPE_INT: {
            const int32_t id = ReadOperand<int32_t>(operand);
            const char* name = nullptr;
            BuiltinHandler handler;
            int32_t argc;
            // Only a call's id below the script base can name a built-in. Script ids, unknown ids
            // and the int operands of other opcodes are printed as numbers.
            if (opcode == VM_OP_CALL && id < VM_SCRIPT_ID_BASE && Function_GetInfo(id, &name, &handler, &argc)) line.Append("%s", name);
            else line.Append("%d", id);
            break;
        }
        case VM_TYPE_LONG: line.Append("%" PRId64, ReadOperand<int64_t>(operand)); break;
        case VM_TYPE_BOOL: line.Append("%s", ReadOperand<int32_t>(operand) == 1 ? "true" : "false"); break;
        case VM_TYPE_VARIABLE: {
            const uint32_t reference = ReadOperand<uint32_t>(operand);
            if ((reference & VM_VARREF_IMMEDIATE) != 0) {
                const char* name = Variable_GetName(int32_t(reference & VM_VARREF_ID_MASK));
                line.Append("$%s$", name != nullptr ? name : "<unknown variable>");
            } else {
                line.Append("$unknown$");
            }
            break;
        }
        case VM_TYPE_STRING: AppendQuoted(line, VM_StringTableText(ReadOperand<int32_t>(operand))); break;
        case VM_TYPE_DEBUG_STRING: AppendQuoted(line, VM_ExpressionStringText(ReadOperand<int32_t>(operand))); break;
        case VM_TYPE_IMMEDIATE: line.Append("%d", VM_Immediate(word)); break;
        default: break;
        }
        return;
    }
    // Branches store a distance, so the instruction's own offset is needed to print the absolute
    // target.
    if ((word & VM_WORD_BRANCH) != 0) line.Append("0x%08x", uint32_t(VM_BranchTarget(offset, word)));
}

std::string FormatLine(const uint8_t* codeWords, int32_t offset)
{
    // The word is read as it stands in memory, not through VM_CodeWord, so a word the debugger has
    // replaced is listed in its replaced form.
    const uint32_t word = VM_ReadWord(codeWords + offset);
    const int32_t length = VM_InstructionLength(word);
    LineText line;
    line.Append("[%08x] %08x : ", uint32_t(offset), word);
    const size_t bytesStart = line.Length();
    for (int32_t i = 0; i < length; ++i) line.Append("%02x", codeWords[offset + i]);
    line.PadTo(kBytesColumn, line.Length() - bytesStart);

    const uint8_t opcode = VM_OpcodeByte(word);
    const char* mnemonic = VM_OpcodeName(opcode, word);
    line.Append("%s", mnemonic);
    int32_t suffixes = 0;
    // Bits 7 and 5 of the opcode decide how many types are shown: only bit 7 set gives one, both
    // clear gives two, and bit 5 set gives none.
    if ((opcode & 0xA0) == 0x80) {
        line.Append("%s", VM_TypeSuffix(VM_FirstType(word)));
        suffixes = 1;
    } else if ((opcode & 0xA0) == 0) {
        line.Append("%s%s", VM_TypeSuffix(VM_FirstType(word)), VM_TypeSuffix(VM_SecondType(word)));
        suffixes = 2;
    }
    // Each suffix counts as two characters whatever its real length. For "add" with two types that
    // is 3 + 4 = 7, so three spaces follow.
    line.PadTo(kMnemonicColumn, std::strlen(mnemonic) + size_t(2 * suffixes));
    AppendOperand(line, word, offset, codeWords + offset + 4);
    return line.Text();
}

const char* TextOfEntry(const uint8_t* entry)
{
    // The text begins four bytes into an entry.
    return entry != nullptr ? reinterpret_cast<const char*>(entry + 4) : nullptr;
}

} // namespace

const char* VM_StringTableText(int32_t index)
{
    if (g_VMStringTable == nullptr || index < 0 || index >= g_VMStringTableCount) return nullptr;
    return TextOfEntry(g_VMStringTable[index]);
}

const char* VM_ExpressionStringText(int32_t index)
{
    if (g_VMExpressionStrings == nullptr || index < 0 || index >= g_VMExpressionStringCount) return nullptr;
    return g_VMExpressionStrings[index];
}

// Finds the last entry at or before the offset, as one entry covers the code up to the next. With
// entries at 0, 8 and 20, offset 12 gives the one at 8. The entries must be sorted by code offset;
// an offset before the first gives null. The buffer's words are read here as debug entries, not as
// instructions.
const VMDebugEntry* VMDebug_FindInfo(const void* debugTable, int32_t codeOffset)
{
    const auto* table = static_cast<const VMBuffer*>(debugTable);
    if (table == nullptr || table->m_words == nullptr) return nullptr;
    const auto* entries = reinterpret_cast<const VMDebugEntry*>(table->m_words);
    const int32_t count = table->m_size / int32_t(sizeof(VMDebugEntry));
    const VMDebugEntry* found = nullptr;
    int32_t low = 0;
    int32_t high = count - 1;
    while (low <= high) {
        const int32_t mid = (low + high) / 2;
        if (entries[mid].codeOffset <= codeOffset) {
            found = &entries[mid];
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    return found;
}

// Answers -1 without an entry or a text, or when the position lies outside the text. nameOut is
// written only if a "#line" name applies, so the caller should set it beforehand; what it receives
// is a separate copy, independent of the cached table.
int32_t VMDebug_FindLine(const VMDebugEntry* entry, const char* sourceText, char** nameOut)
{
    if (entry == nullptr || sourceText == nullptr) return -1;
    const LineRecord* record = FindLineRecord(LineTableOf(sourceText), entry->sourcePosition);
    if (record == nullptr) return -1;
    if (nameOut != nullptr && record->name != nullptr) *nameOut = MemoryManager_StrDup(record->name);
    return record->line;
}

const char* VMDebug_GetSourceLine(const VMDebugEntry* entry, const char* sourceText)
{
    // One buffer serves all calls: the result holds only until the next call, and a caller that
    // needs it longer must copy it.
    static char s_line[kSourceLineBytes];
    if (entry == nullptr) return "<unknown source line>";
    if (sourceText == nullptr) sourceText = "";
    const char* lineStart = sourceText;
    int32_t position = 0;
    for (const char* p = sourceText; *p != '\0'; ++p) {
        if (IsContinuationByte(static_cast<unsigned char>(*p))) continue;
        // Both tests come before lineStart moves. A position on a newline thus yields the line it
        // ends, and a position past the end yields the last line, even when the text closes with a
        // newline.
        if (position == entry->sourcePosition || p[1] == '\0') break;
        ++position;
        if (*p == '\n') lineStart = p + 1;
    }
    size_t n = 0;
    while (n < kSourceLineBytes - 1 && lineStart[n] != '\0' && lineStart[n] != '\n') ++n;
    std::memcpy(s_line, lineStart, n);
    s_line[n] = '\0';
    return s_line;
}

void VM_DisassembleCode(const char* codeName, const VMBuffer* buffer, tagIConsole* console)
{
    // The loop has no step of its own: it advances by the returned offset, so the size must fall
    // on an instruction boundary or the last read goes beyond the words.
    for (int32_t offset = 0; offset < buffer->m_size;) offset = VM_DisassembleInstruction(codeName, buffer->m_words, offset, console);
}

int32_t VM_DisassembleInstruction(const char*, const uint8_t* codeWords, int32_t offset, tagIConsole* console)
{
    const std::string line = FormatLine(codeWords, offset);
    // The line is passed as an argument, never as the format, since string operands may contain
    // percent signs.
    console->Output("%s\n", line.c_str());
    return offset + VM_InstructionLength(VM_ReadWord(codeWords + offset));
}

void VM_FormatInstruction(const uint8_t* codeWords, int32_t offset, char* out, int32_t outSize)
{
    // A line longer than the buffer is cut and still terminated. outSize must be positive: zero
    // writes nothing, and a negative value would turn into a huge size.
    std::snprintf(out, size_t(outSize), "%s", FormatLine(codeWords, offset).c_str());
}

// The word matters only for the break opcode, whose sub-operation sits in the immediate; the other
// names depend on the opcode byte alone.
const char* VM_OpcodeName(uint8_t opcodeByte, uint32_t word)
{
    switch (opcodeByte) {
    case VM_OP_POPV: return "popv";
    case VM_OP_CONV: return "conv";
    case VM_OP_MUL: return "mul";
    case VM_OP_DIV: return "div";
    case VM_OP_REM: return "rem";
    case VM_OP_MOD: return "mod";
    case VM_OP_ADD: return "add";
    case VM_OP_SUB: return "sub";
    case VM_OP_AND: return "and";
    case VM_OP_OR: return "or";
    case VM_OP_XOR: return "xor";
    case VM_OP_NEG: return "neg";
    case VM_OP_NOT: return "not";
    case VM_OP_SHL: return "shl";
    case VM_OP_SHR: return "shr";
    case VM_OP_SET: return "set";
    case VM_OP_POP: return "pop";
    case VM_OP_PUSHV: return "pushv";
    case VM_OP_PUSHI: return "push.i";
    case VM_OP_DUP: return "dup";
    case VM_OP_CALLV:
    case VM_OP_CALL: return "call";
    case VM_OP_RET: return "ret";
    case VM_OP_EXIT: return "exit";
    case VM_OP_POPZ: return "popz";
    case VM_OP_B: return "b";
    case VM_OP_BT: return "bt";
    case VM_OP_BF: return "bf";
    case VM_OP_PUSHENV: return "pushenv";
    case VM_OP_POPENV: return "popenv";
    case VM_OP_PUSH: return "push";
    case VM_OP_PUSHLOC: return "push.l";
    case VM_OP_PUSHGLB: return "push.g";
    case VM_OP_PUSHBLTN: return "push.b";
    case VM_OP_BREAK: return BreakName(VM_Immediate(word));
    default: return "unknown";
    }
}

// Looks up the operand size for a type nibble; the mask drops any higher bits the caller leaves
// in.
int32_t VM_InstructionSize(uint32_t nibble) { return kVMOperandSizes[nibble & 15]; }

const char* VM_TypeSuffix(uint32_t nibble)
{
    // Nibbles 10 to 14 have an empty suffix, so such a type adds nothing to the mnemonic.
    static const char* const kSuffixes[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds", ".~", ".u", "", "", "", "", "", ".e"};
    return kSuffixes[nibble & 15];
}
