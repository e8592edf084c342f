// Bytecode listings and source-line lookup.
//
// A code object's debug table maps code offsets to character positions in
// its source text; a line table per source text (built on first use and kept
// for the life of the process, keyed by the text's address) maps those
// positions to line numbers, "#line name N" directives included.
#pragma once

#include <cstdint>

struct tagIConsole;
class VMBuffer;

// One entry of a debug table.
struct VMDebugEntry {
    int32_t codeOffset;
    int32_t sourcePosition; // characters (UTF-8 code points) into the source text
};

// The string operands: the game's string table (each entry points at a u32
// length followed by the text; entry 0 names no text) and the strings of the
// debugger expression being evaluated. Set by their loaders.
extern const uint8_t* const* g_VMStringTable;
extern int32_t g_VMStringTableCount;
extern const char* const* g_VMExpressionStrings;
extern int32_t g_VMExpressionStringCount;
// The text of a string-table entry; null for an entry that names none or an
// index outside the table.
const char* VM_StringTableText(int32_t index);
// The same for the debugger expression's strings.
const char* VM_ExpressionStringText(int32_t index);

// The last entry whose code offset is not above codeOffset; null without a
// table or when the first entry lies above it. debugTable is the code
// object's debug buffer (a VMBuffer of 8-byte entries).
const VMDebugEntry* VMDebug_FindInfo(const void* debugTable, int32_t codeOffset);
// The line holding the entry's source position, -1 for no entry or a
// position outside the text. When nameOut is given and a "#line" directive
// named the line's file, *nameOut receives a copy of that name (the caller
// frees it with MEM_FREE).
int32_t VMDebug_FindLine(const VMDebugEntry* entry, const char* sourceText, char** nameOut);
// The text of the line holding the entry's position, at most 255 bytes, in a
// buffer reused by the next call; "<unknown source line>" for no entry.
const char* VMDebug_GetSourceLine(const VMDebugEntry* entry, const char* sourceText);
// Frees the line tables kept per source text. They are keyed by the text's
// address, so they go when the texts do (the game data is released).
void VMDebug_FreeLineTables();

// One listing line per instruction from offset 0 to the code size.
void VM_DisassembleCode(const char* codeName, const VMBuffer* buffer, tagIConsole* console);
// Writes the listing line of the instruction at offset; answers the offset
// of the next instruction.
int32_t VM_DisassembleInstruction(const char* codeName, const uint8_t* codeWords, int32_t offset, tagIConsole* console);
// The listing line without writing it (no line break at the end).
void VM_FormatInstruction(const uint8_t* codeWords, int32_t offset, char* out, int32_t outSize);
// The mnemonic of an opcode byte ("unknown" for a byte without one).
const char* VM_OpcodeName(uint8_t opcodeByte, uint32_t word);
// The operand size of a data-type nibble.
int32_t VM_InstructionSize(uint32_t nibble);
// The listing suffix of a data-type nibble ("" for the unused ones).
const char* VM_TypeSuffix(uint32_t nibble);
