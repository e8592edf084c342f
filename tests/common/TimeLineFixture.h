// Time-line tables for tests, loaded from a TMLN chunk that the data-file
// writer builds: the same path the game's loader takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/DataFile.h"
#include "datafile/TimeLines.h"
#include "object/TimeLine_Main.h"

using TimeLineSlots = std::vector<std::optional<datafile::TimeLineRecord>>;

// Replaces the time-line table by the chunk's time lines; the answer of
// TimeLine_Load. The loaded names point into the file, which stays alive
// until the next load.
inline bool TimeLineTable_Load(const TimeLineSlots& timeLines)
{
    static std::vector<uint8_t> bytes;
    datafile::DataFile file;
    datafile::TimeLines_AddChunk(file, timeLines);
    bytes = file.Build();
    // "FORM", its length, then the TMLN chunk's tag and length.
    const size_t body = 16;
    TimeLine_Init();
    return TimeLine_Load(bytes.data() + body, datafile::ReadU32(bytes, 12), bytes.data(), int64_t(bytes.size()));
}

// Time lines with these names and no moments, indices in order.
inline void TimeLineTable_LoadNames(const std::vector<std::string>& names)
{
    TimeLineSlots slots;
    for (const std::string& name : names) slots.push_back(datafile::TimeLineRecord{name, {}});
    TimeLineTable_Load(slots);
}
