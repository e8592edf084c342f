// The TMLN chunk: time lines with their moments.
//
// Body: u32 slot count, one u32 offset per slot (0 for an empty slot). A
// record: name, u32 moment count, then per moment {i32 time; offset of its
// action list}, each action list of the OBJT layout (one action, the code
// index at offset 32 of the action record).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DataFile.h"

namespace datafile {

struct TimeLineMoment {
    int32_t time;
    int32_t codeIndex; // -1: an action without code
};

struct TimeLineRecord {
    std::string name;
    std::vector<TimeLineMoment> moments; // in ascending time
};

// One slot per entry; an empty optional leaves the slot without a time line.
Chunk& TimeLines_AddChunk(DataFile& file, const std::vector<std::optional<TimeLineRecord>>& timeLines);

} // namespace datafile
