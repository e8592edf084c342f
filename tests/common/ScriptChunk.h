// A data file whose SCPT chunk lists scripts, for tests that need a script
// table: {name, code index} rows, a null name for an empty slot.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "datafile/DataFile.h"
#include "script/Script_Main.h"

struct ScriptChunk {
    std::vector<uint8_t> bytes;
    size_t body = 0;
    uint32_t length = 0;

    explicit ScriptChunk(const std::vector<std::pair<const char*, uint32_t>>& scripts)
    {
        datafile::DataFile file;
        datafile::Chunk& chunk = file.Add("SCPT");
        chunk.U32(static_cast<uint32_t>(scripts.size()));
        std::vector<datafile::Label> labels;
        for (const auto& [name, index] : scripts) {
            if (name == nullptr) {
                chunk.U32(0);
                continue;
            }
            labels.push_back(file.NewLabel());
            chunk.Offset(labels.back());
        }
        size_t next = 0;
        for (const auto& [name, index] : scripts) {
            if (name == nullptr) continue;
            chunk.Mark(labels[next++]).String(name).U32(index);
        }
        bytes = file.Build();
        body = 16; // "FORM", its length, the chunk tag and the chunk length
        length = datafile::ReadU32(bytes, 12);
    }
    bool Load() { return Script_Load(bytes.data() + body, length, bytes.data(), int64_t(bytes.size())); }
};

