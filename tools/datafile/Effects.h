// The FEDS chunk of effect definitions: a word the engine skips, u32
// count, one u32 file offset per record (0 for an empty slot); a record is
// two string offsets, the name the definition registers under and its
// JSON text.
#pragma once

#include <string>
#include <vector>

#include "datafile/DataFile.h"

namespace datafile {

struct EffectDefinitionRecord {
    bool empty = false; // a slot with offset 0
    std::string name;
    std::string json;
};

Chunk& Effects_AddChunk(DataFile& file, const std::vector<EffectDefinitionRecord>& definitions);

} // namespace datafile
