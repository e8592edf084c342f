// The PATH chunk: path records.
//
// Body: u32 count, one u32 offset per record (0 for an empty slot). A
// record: name, kind (0 straight, 1 smooth), closed, precision, u32 point
// count, then per point x, y and speed as f32.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/DataFile.h"

namespace datafile {

struct PathPointRecord {
    float x = 0, y = 0, speed = 100;
};

struct PathRecord {
    std::string name = "path";
    int32_t kind = 0;
    bool closed = false;
    int32_t precision = 4;
    std::vector<PathPointRecord> points;
};

Chunk& Paths_AddChunk(DataFile& file, const std::vector<std::optional<PathRecord>>& paths);

} // namespace datafile
