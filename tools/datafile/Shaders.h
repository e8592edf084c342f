// The SHDR chunk: u32 count, one u32 file offset per shader (0 for an empty
// slot), each record {name, kind, six texts, vertex blob, pixel blob,
// attribute count, attribute names}, with the blobs after the records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/DataFile.h"

namespace datafile {

struct ShaderRecord {
    bool empty = false; // a slot with offset 0
    std::string name;
    uint32_t kind = 1;
    std::vector<uint8_t> vertexBlob; // empty: none
    std::vector<uint8_t> pixelBlob;  // empty: none
    std::vector<std::string> attributes;
};

Chunk& Shaders_AddChunk(DataFile& file, const std::vector<ShaderRecord>& shaders);

} // namespace datafile
