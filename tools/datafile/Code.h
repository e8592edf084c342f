// The CODE chunk: the bytecode of interpreted code objects.
//
// Layout: u32 entry count, one u32 file offset per entry, the bytecode
// blocks (4-byte aligned), then the entries: u32 name offset, u32 bytecode
// length, u16 locals count, u16 argument word (13-bit count, 3 flag bits),
// i32 offset of the bytecode relative to that field, u32 start offset of the
// entry within its block. Several entries may share one block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/DataFile.h"
#include "datafile/Variables.h"

namespace datafile {

struct CodeEntry {
    std::string name;
    int block;             // index into the blocks
    uint16_t locals;
    uint16_t argWord;
    uint32_t startOffset;  // where this entry's runs begin in the block
};

// A variable or function reference of a block: the instruction's offset in
// the block (its argument word follows it).
struct CodeReference {
    uint32_t offset;
    std::string name;
    bool isFunction;
};

// Adds the CODE chunk; answers it, with each block's chunk-relative position. String operands of the blocks index the file's string
// table: assemble them with DataFile::StringIndex as the string pool.
Chunk& WriteCodeChunk(DataFile& file, const std::vector<std::vector<uint8_t>>& blocks, const std::vector<CodeEntry>& entries,
                      std::vector<size_t>* blockPositions = nullptr);
// The CODE chunk, then the VARI and FUNC chunks (new format) whose chains run
// through the blocks' references, so that loading binds them.
void WriteBoundCode(DataFile& file, const std::vector<std::vector<uint8_t>>& blocks, const std::vector<CodeEntry>& entries,
                    const std::vector<std::vector<CodeReference>>& references, uint32_t maxLocals);

// The SCPT chunk: script i is named names[i] and runs code entry i.
void WriteScriptChunk(DataFile& file, const std::vector<std::string>& names);

} // namespace datafile
