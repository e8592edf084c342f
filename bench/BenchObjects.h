// The object table of a benchmark, loaded from an OBJT chunk, with the
// per-event lists built; the returned bytes must outlive the table.
#pragma once

#include <optional>
#include <vector>

#include "datafile/Objects.h"
#include "object/Object_Lists.h"
#include "object/Object_Main.h"
#include "runner/Runner_Form.h"

inline std::vector<uint8_t> Bench_LoadObjects(const std::vector<std::optional<datafile::ObjectRecord>>& records)
{
    datafile::DataFile file;
    datafile::Objects_AddChunk(file, records, 9);
    std::vector<uint8_t> bytes = file.Build();
    Object_Free();
    Object_Init();
    g_FormatVersion = 9;
    Object_Load(bytes.data() + 16, datafile::ReadU32(bytes, 12), bytes.data(), int64_t(bytes.size()));
    ObjectLists_Build();
    return bytes;
}
