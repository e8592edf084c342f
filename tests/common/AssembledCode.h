// Assembled programs as a data file's code: text i becomes block i, its
// strings go into the file's string table and its names are bound at load
// through the VARI and FUNC chunks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/Code.h"
#include "datafile/DataFile.h"
#include "qnlasm/QnlAsm.h"

inline void WriteAssembledCode(datafile::DataFile& file, const std::vector<std::string>& texts,
                               const std::vector<datafile::CodeEntry>& entries, uint32_t maxLocals)
{
    qnlasm::Names names;
    names.bindAtLoad = true;
    names.stringPool = [&file](const std::string& text) { return file.StringIndex(text); };
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<std::vector<datafile::CodeReference>> references;
    for (const std::string& text : texts) {
        const qnlasm::Program program = qnlasm::Assemble(text, names);
        blocks.push_back(program.code);
        std::vector<datafile::CodeReference>& refs = references.emplace_back();
        for (const qnlasm::Reference& r : program.references) refs.push_back({uint32_t(r.offset), r.name, r.isFunction});
    }
    datafile::WriteBoundCode(file, blocks, entries, references, maxLocals);
}
