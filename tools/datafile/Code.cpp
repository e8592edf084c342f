/*
 * Writes code blocks and the entries that run them, then optionally ties the blocks' variable and
 * function references to their own chunks. WriteCodeChunk reports where each block landed, and
 * WriteBoundCode adds those positions to block-relative reference offsets.
 */
#include "datafile/Code.h"

#include <stdexcept>

namespace datafile {

Chunk& WriteCodeChunk(DataFile& file, const std::vector<std::vector<uint8_t>>& blocks, const std::vector<CodeEntry>& entries,
                      std::vector<size_t>* blockPositions)
{
    Chunk& chunk = file.Add("CODE");
    chunk.U32(static_cast<uint32_t>(entries.size()));
    std::vector<Label> labels;
    for (size_t i = 0; i < entries.size(); ++i) {
        labels.push_back(file.NewLabel());
        chunk.Offset(labels.back());
    }
    // Blocks go before the entries because each entry stores the distance to its block, which
    // needs a known position.
    std::vector<size_t> blockAt;
    for (const std::vector<uint8_t>& block : blocks) {
        chunk.Align(4);
        blockAt.push_back(chunk.Size());
        chunk.Bytes(block.data(), block.size());
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const CodeEntry& entry = entries[i];
        if (entry.block < 0 || static_cast<size_t>(entry.block) >= blocks.size()) throw std::out_of_range("code entry names no block");
        chunk.Align(4);
        chunk.Mark(labels[i]);
        chunk.String(entry.name);
        // The length is that of the whole block, even when several entries share it and start at
        // different offsets.
        chunk.U32(static_cast<uint32_t>(blocks[entry.block].size()));
        chunk.U16(entry.locals);
        chunk.U16(entry.argWord);
        // Taken just before the field is written, as the distance counts from the field itself.
        // With one entry and one 8-byte block, the block is at 8, the entry at 16 and this field
        // at 28, so it holds -20.
        const size_t fieldAt = chunk.Size();
        chunk.I32(static_cast<int32_t>(static_cast<int64_t>(blockAt[entry.block]) - static_cast<int64_t>(fieldAt)));
        chunk.U32(entry.startOffset);
    }
    if (blockPositions != nullptr) *blockPositions = blockAt;
    return chunk;
}

void WriteBoundCode(DataFile& file, const std::vector<std::vector<uint8_t>>& blocks, const std::vector<CodeEntry>& entries,
                    const std::vector<std::vector<CodeReference>>& references, uint32_t maxLocals)
{
    std::vector<size_t> blockAt;
    Chunk& chunk = WriteCodeChunk(file, blocks, entries, &blockAt);
    Bytecode bytecode(file, chunk, true);
    // Reference lists pair with blocks by index; lists beyond the last block are ignored.
    for (size_t b = 0; b < references.size() && b < blocks.size(); ++b) {
        for (const CodeReference& reference : references[b]) {
            if (reference.isFunction) bytecode.AttachFunction(reference.name, blockAt[b] + reference.offset);
            else bytecode.AttachVariable(reference.name, blockAt[b] + reference.offset);
        }
    }
    bytecode.WriteVariables(0, 0, maxLocals);
    bytecode.WriteFunctions();
}

void WriteScriptChunk(DataFile& file, const std::vector<std::string>& names)
{
    Chunk& chunk = file.Add("SCPT");
    chunk.U32(uint32_t(names.size()));
    std::vector<Label> records;
    for (size_t i = 0; i < names.size(); ++i) {
        records.push_back(file.NewLabel());
        chunk.Offset(records.back());
    }
    // Each record is the name's offset and the script's own index, which serves as its code entry
    // number.
    for (size_t i = 0; i < names.size(); ++i) chunk.Mark(records[i]).String(names[i]).U32(uint32_t(i));
}

} // namespace datafile
