// Object tables for tests, loaded from an OBJT chunk that the data-file
// writer builds: the same path the game's loader takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/DataFile.h"
#include "datafile/Objects.h"
#include "object/Object_Class.h"
#include "run/Run_Main.h"
#include "runner/Runner_Form.h"

using ObjectSlots = std::vector<std::optional<datafile::ObjectRecord>>;

// Replaces the object table by the chunk's objects; the answer of Object_Load.
inline bool ObjectTable_Load(const ObjectSlots& objects, int32_t formatVersion = 9)
{
    datafile::DataFile file;
    datafile::Objects_AddChunk(file, objects, formatVersion);
    const std::vector<uint8_t> bytes = file.Build();
    // "FORM", its length, then the OBJT chunk's tag and length.
    const size_t body = 16;
    Object_Free();
    Object_Init();
    g_FormatVersion = formatVersion;
    return Object_Load(bytes.data() + body, datafile::ReadU32(bytes, 12), bytes.data(), int64_t(bytes.size()));
}

// Objects with these names and no events, indices in order.
inline void ObjectTable_LoadNames(const std::vector<std::string>& names)
{
    ObjectSlots slots;
    for (const std::string& name : names) {
        datafile::ObjectRecord record;
        record.name = name;
        slots.push_back(record);
    }
    ObjectTable_Load(slots);
}
