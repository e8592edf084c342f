/*
 * Builds the FEDS chunk in two passes: the offset table, then the name and JSON offsets each used
 * slot points at.
 */
#include "datafile/Effects.h"

namespace datafile {

Chunk& Effects_AddChunk(DataFile& file, const std::vector<EffectDefinitionRecord>& definitions)
{
    Chunk& chunk = file.Add("FEDS");
    chunk.U32(1).U32(uint32_t(definitions.size()));
    std::vector<Label> records;
    for (const EffectDefinitionRecord& d : definitions) {
        // Empty slots take a label too, neither marked nor written, so records[i] keeps matching
        // definitions[i].
        records.push_back(file.NewLabel());
        if (d.empty) chunk.U32(0);
        else chunk.Offset(records.back());
    }
    for (size_t i = 0; i < definitions.size(); ++i) {
        if (!definitions[i].empty) chunk.Mark(records[i]).String(definitions[i].name).String(definitions[i].json);
    }
    return chunk;
}

} // namespace datafile
