// Interpreted mode: the data file's CODE chunk, whose entries give code
// objects their bytecode, and the string table the bytecode's string
// operands index.
//
// Invariants: the chunk and the string table point into the loaded data
// file and are forgotten with it (Code_FreeChunk); every entry that
// Code_LoadChunk accepted lies inside the file, its bytecode too, so binding
// a code index never reads outside the file. Only a build without a compiled
// module loads the chunk; with it loaded, every new code object of a code
// index below the entry count runs its bytecode in the interpreter.
#pragma once

#include <cstddef>
#include <cstdint>

class CCode;

// Takes the CODE chunk (u32 entry count, one u32 file offset per entry).
// newFormat: entries carry a relative bytecode offset and a start offset
// (bytecode 15 and later); older entries have the words right after the
// u16 pair. False, with the load error reported, for an entry or bytecode
// outside the file.
bool Code_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* file, size_t fileSize, bool newFormat);
// Checks the bytecode of every loaded entry once, before any of it runs (the
// interpreter trusts it): instructions and operands inside the entry, known
// opcodes, branches and the start offset on instruction starts. False, with
// the load error naming the first entry that fails, otherwise true.
bool Code_CheckBytecode();
// The same checks (and the stack-layout walk from start) of any block of
// code words: the first problem found and its offset, or null when the code
// can run.
const char* Code_BytecodeProblem(const uint8_t* words, int32_t size, int32_t start, int32_t* offset);
// A CODE chunk is loaded (interpreted mode).
bool Code_HasChunk();
int32_t Code_ChunkEntryCount();
// Gives the code object the bytecode, name, locals, start offset, argument
// count and flags of CODE entry `index`; false (nothing changed) without one.
bool Code_BindInterpreted(CCode* code, int32_t index);
// The byte range [begin, end) of the file that the chunk's bytecode spans
// (the name-binding chunks may patch only there).
void Code_GetChunkRange(size_t* begin, size_t* end);
// The interpreter's string table from the STRG list: count u32 file offsets,
// each pointing at a u32 length followed by the text. An entry whose text
// does not end inside the file names no text.
void Code_SetStringTable(const uint8_t* file, size_t fileSize, uint32_t count, const uint8_t* offsets);
// Forgets the chunk and the string table (the data file is released).
void Code_FreeChunk();
