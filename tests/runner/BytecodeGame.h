// Data files whose global initialisation scripts are assembled bytecode,
// for the tests that run the interpreted program on them.
#pragma once

#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "runner/GameFixture.h"

struct GlobalScript {
    std::string name;
    std::string text;
};

// The game file: the minimal game, one code entry per script (entry i is
// block i), the names bound through VARI and FUNC, and every entry in the
// global initialisation list in order.
inline void WriteGame(const std::string& path, const std::vector<GlobalScript>& scripts)
{
    datafile::DataFile file;
    AddMinimalGame(file);
    std::vector<std::string> texts;
    std::vector<datafile::CodeEntry> entries;
    for (size_t i = 0; i < scripts.size(); ++i) {
        texts.push_back(scripts[i].text);
        entries.push_back({scripts[i].name, int(i), 1, 0, 0});
    }
    WriteAssembledCode(file, texts, entries, 1);
    datafile::Chunk& glob = file.Add("GLOB");
    glob.U32(uint32_t(scripts.size()));
    for (size_t i = 0; i < scripts.size(); ++i) glob.U32(uint32_t(i));
    file.WriteTo(path);
}
