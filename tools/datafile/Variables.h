// Writers of the name-binding chunks, VARI and FUNC, together with the
// bytecode whose references they chain.
//
// Bytecode here is a code chunk of instruction words, each followed by an
// argument word that names a variable or a function. Until the loader patches
// it, every argument word holds the distance to the next reference of the same
// name: in its low 28 bits (variables, new format; the top 5 bits are kept by
// the patch), its low 29 bits (variables, old format) or the whole word
// (functions). A variable reference is the instruction's offset (argument 4
// bytes after it); a function reference is its argument word's offset in the
// new format and the instruction's offset in the old one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/DataFile.h"

namespace datafile {

class Bytecode {
public:
    Bytecode(DataFile& file, Chunk& code, bool newFormat);

    // An instruction and its argument word referring to a variable; the
    // argument's bits above the distance are given (they survive the patch;
    // bit 27 of the new format is the distance's sign).
    void UseVariable(std::string_view name, uint32_t instruction, uint32_t argumentTopBits = 0);
    // An instruction and its argument word calling (or pushing) a function.
    void UseFunction(std::string_view name, uint32_t instruction);
    // The same for an instruction already in the chunk (at a chunk-relative
    // position): its argument word's top bits are kept, the rest chained.
    void AttachVariable(std::string_view name, size_t instructionAt);
    void AttachFunction(std::string_view name, size_t instructionAt);
    // The chain of name claims one reference more, distance bytes after its
    // last one (for loader tests of chains that leave the code).
    void AddDanglingReference(std::string_view name, int32_t distance);

    // The VARI chunk: new format {u32 global count, u32 instance count, u32
    // maximum locals} then 20-byte records (instance type -1, variable ids
    // counting from 0) ending with a zero name; old format only
    // 12-byte records. Fills every variable chain's distances.
    void WriteVariables(uint32_t globalCount, uint32_t instanceCount, uint32_t maxLocals);
    // The FUNC chunk: new format a u32 count then 12-byte records; old
    // format the records alone. Fills every function chain's distances.
    void WriteFunctions();
    // Chunk-relative position of a use's argument word (tests read it back).
    size_t ArgumentPosition(std::string_view name, size_t use) const;

private:
    struct Use {
        Label reference;
        size_t instructionAt;
    };
    struct Chain {
        std::string name;
        bool isFunction;
        std::vector<Use> uses;
        int32_t danglingDistance = 0;
        bool dangling = false;
    };
    Chain& ChainOf(std::string_view name, bool isFunction);
    const Chain& Find(std::string_view name) const;
    size_t ReferenceAt(const Chain& chain, const Use& use) const;
    void FillDistances(const Chain& chain, int32_t distanceBits);
    void WriteChainTail(Chunk& chunk, const Chain& chain);

    DataFile& m_file;
    Chunk& m_code;
    bool m_newFormat;
    std::vector<Chain> m_chains;
};

// Where a chunk's data lies in a built file: offset of the data, its length.
struct ChunkSpan {
    size_t offset;
    size_t length;
};
// The first chunk with the tag; throws when there is none.
ChunkSpan FindChunk(const std::vector<uint8_t>& file, std::string_view tag);

} // namespace datafile
