/*
 * Links the uses of each variable and function in the bytecode into chains, and writes the tables
 * that lead to them. The Use and Attach methods record where each reference stands in the code
 * chunk. WriteVariables and WriteFunctions then store in each use the distance to the next one and
 * write the name, count and first reference. All uses must therefore be recorded before those two
 * run, and the code chunk must still be open to patching at that point.
 */
#include "datafile/Variables.h"

#include <stdexcept>

namespace datafile {

Bytecode::Bytecode(DataFile& file, Chunk& code, bool newFormat) : m_file(file), m_code(code), m_newFormat(newFormat) {}

Bytecode::Chain& Bytecode::ChainOf(std::string_view name, bool isFunction)
{
    // A variable and a function of the same name get separate chains. New chains go at the end, so
    // the tables list names in order of first use.
    for (Chain& chain : m_chains)
        if (chain.name == name && chain.isFunction == isFunction) return chain;
    m_chains.push_back({std::string(name), isFunction, {}});
    return m_chains.back();
}

const Bytecode::Chain& Bytecode::Find(std::string_view name) const
{
    for (const Chain& chain : m_chains)
        if (chain.name == name) return chain;
    throw std::invalid_argument("no references to " + std::string(name));
}

size_t Bytecode::ReferenceAt(const Chain& chain, const Use& use) const
{
    // In the new format a function reference is the argument word: for an instruction at 100 it is
    // 104. Variables, and functions in the old format, refer to the instruction itself.
    return chain.isFunction && m_newFormat ? use.instructionAt + 4 : use.instructionAt;
}

void Bytecode::UseVariable(std::string_view name, uint32_t instruction, uint32_t argumentTopBits)
{
    Chain& chain = ChainOf(name, false);
    const Label reference = m_file.NewLabel();
    const size_t at = m_code.Size();
    // Keeps the top five bits of the argument. FillDistances later overwrites the low 28 bits in
    // the new format or 29 in the old, so the top four or three remain in the end.
    m_code.Mark(reference).U32(instruction).U32(argumentTopBits & 0xF8000000u);
    chain.uses.push_back({reference, at});
}

void Bytecode::UseFunction(std::string_view name, uint32_t instruction)
{
    Chain& chain = ChainOf(name, true);
    const Label reference = m_file.NewLabel();
    const size_t at = m_code.Size();
    if (!m_newFormat) m_code.Mark(reference);
    m_code.U32(instruction);
    if (m_newFormat) m_code.Mark(reference);
    m_code.U32(0);
    chain.uses.push_back({reference, at});
}

void Bytecode::AttachVariable(std::string_view name, size_t instructionAt)
{
    const Label reference = m_file.NewLabel();
    // The instruction and its argument word must already be in the code chunk, since the argument
    // is read back and patched in place.
    m_code.MarkAt(reference, instructionAt);
    const uint32_t argument = ReadU32(m_code.Data(), instructionAt + 4);
    m_code.PatchU32(instructionAt + 4, argument & 0xF8000000u);
    // Uses are linked in the order of the calls, not sorted by position.
    ChainOf(name, false).uses.push_back({reference, instructionAt});
}

void Bytecode::AttachFunction(std::string_view name, size_t instructionAt)
{
    const Label reference = m_file.NewLabel();
    m_code.MarkAt(reference, m_newFormat ? instructionAt + 4 : instructionAt);
    m_code.PatchU32(instructionAt + 4, 0);
    ChainOf(name, true).uses.push_back({reference, instructionAt});
}

void Bytecode::AddDanglingReference(std::string_view name, int32_t distance)
{
    // Find throws if the name has no uses yet, so a use must be recorded before this call.
    Chain& chain = const_cast<Chain&>(Find(name));
    chain.dangling = true;
    chain.danglingDistance = distance;
}

size_t Bytecode::ArgumentPosition(std::string_view name, size_t use) const { return Find(name).uses.at(use).instructionAt + 4; }

void Bytecode::FillDistances(const Chain& chain, int32_t distanceBits)
{
    // Shifting a 32-bit value by 32 is undefined, so the full width gets its own case.
    const uint32_t mask = distanceBits == 32 ? 0xFFFFFFFFu : (1u << distanceBits) - 1;
    for (size_t i = 0; i < chain.uses.size(); ++i) {
        int64_t distance = 0;
        // Uses at 16, 40 and 100 store 24, 60 and 0. The last use stores 0 unless the chain is
        // dangling, when it gets the given distance.
        if (i + 1 < chain.uses.size()) distance = int64_t(chain.uses[i + 1].instructionAt) - int64_t(chain.uses[i].instructionAt);
        else if (chain.dangling) distance = chain.danglingDistance;
        const size_t argument = chain.uses[i].instructionAt + 4;
        const uint32_t old = ReadU32(m_code.Data(), argument);
        // Bits above the mask are kept. A negative distance is cut to the field's width: -8 in 28
        // bits becomes 0x0FFFFFF8.
        m_code.PatchU32(argument, (old & ~mask) | (uint32_t(distance) & mask));
    }
}

void Bytecode::WriteChainTail(Chunk& chunk, const Chain& chain)
{
    // A dangling chain counts one use more than was recorded, to match the extra distance in its
    // last use.
    chunk.U32(uint32_t(chain.uses.size() + (chain.dangling ? 1 : 0)));
    if (chain.uses.empty()) chunk.U32(0);
    else chunk.Offset(chain.uses.front().reference);
}

void Bytecode::WriteVariables(uint32_t globalCount, uint32_t instanceCount, uint32_t maxLocals)
{
    Chunk& chunk = m_file.Add("VARI");
    if (m_newFormat) chunk.U32(globalCount).U32(instanceCount).U32(maxLocals);
    int32_t variableId = 0;
    for (const Chain& chain : m_chains) {
        if (chain.isFunction) continue;
        FillDistances(chain, m_newFormat ? 28 : 29);
        chunk.String(chain.name);
        // Ids count variables alone, so functions between them leave no gaps. With these two words
        // a record is five words long, the same 20 bytes as the zeros that end the list.
        if (m_newFormat) chunk.I32(-1).I32(variableId++);
        WriteChainTail(chunk, chain);
    }
    // The list ends with a zero name; it also keeps a header-only chunk at
    // the 32 bytes below which the loader reads no variables.
    if (m_newFormat) chunk.Zeros(20);
}

void Bytecode::WriteFunctions()
{
    Chunk& chunk = m_file.Add("FUNC");
    uint32_t count = 0;
    // The chains are counted in advance because the new format puts the number of functions ahead
    // of the records.
    for (const Chain& chain : m_chains) count += chain.isFunction ? 1 : 0;
    if (m_newFormat) chunk.U32(count);
    for (const Chain& chain : m_chains) {
        if (!chain.isFunction) continue;
        FillDistances(chain, 32);
        WriteChainTail(chunk.String(chain.name), chain);
    }
}

ChunkSpan FindChunk(const std::vector<uint8_t>& file, std::string_view tag)
{
    // The walk starts behind the file's 8-byte header and steps over tag, length and body: a chunk
    // at 8 with length 100 is followed by one at 116. The result gives the position of the body,
    // not of the tag.
    for (size_t at = 8; at + 8 <= file.size();) {
        const size_t length = ReadU32(file, at + 4);
        if (std::string_view(reinterpret_cast<const char*>(file.data() + at), 4) == tag) return {at + 8, length};
        at += 8 + length;
    }
    throw std::invalid_argument("no chunk " + std::string(tag));
}

} // namespace datafile
