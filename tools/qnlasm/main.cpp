// qnlasm INPUT OUTPUT: assembles a bytecode listing into its code words;
// with --data, OUTPUT is a data file with the CODE chunk (one entry named
// after INPUT) and the string table.
//
// qnlasm --game OUTPUT INPUT...: OUTPUT is a whole game that runs the
// listings: the general and options chunks, one empty room, and per INPUT a
// code entry and a script named after the file (its name without folder and
// extension), the first INPUT being the global initialisation script. Names
// are bound when the game loads, so the listings call each other by name.
// An INPUT named qnl_RoomCreation_* is instead the room's creation code,
// which runs once the room is there to hold instances; the game has one
// object without events (index 0) for the instances listings make.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datafile/Code.h"
#include "datafile/DataFile.h"
#include "datafile/General.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "qnlasm/QnlAsm.h"
#include "variable/Variable_BuiltIn.h"

namespace {

std::string ReadText(const char* path)
{
    std::ifstream in(path);
    if (!in) throw std::runtime_error(std::string("cannot read ") + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteCodeWords(const char* input, const char* output, bool data)
{
    qnlasm::Names names;
    datafile::DataFile file;
    if (data) names.stringPool = [&file](const std::string& s) { return static_cast<int32_t>(file.StringIndex(s)); };
    const qnlasm::Program program = qnlasm::Assemble(ReadText(input), names);
    if (data) {
        datafile::WriteCodeChunk(file, {program.code}, {{input, 0, 0, 0, 0}});
        if (!file.WriteTo(output)) throw std::runtime_error(std::string("cannot write ") + output);
        return;
    }
    std::ofstream out(output, std::ios::binary);
    out.write(reinterpret_cast<const char*>(program.code.data()), static_cast<std::streamsize>(program.code.size()));
    if (!out) throw std::runtime_error(std::string("cannot write ") + output);
}

void WriteGame(const char* output, const std::vector<const char*>& inputs)
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.roomOrder = {0};
    datafile::WriteGeneralChunk(file, general);
    datafile::WriteOptionChunk(file, {});
    qnlasm::Names names;
    names.bindAtLoad = true;
    names.stringPool = [&file](const std::string& text) { return file.StringIndex(text); };
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<datafile::CodeEntry> entries;
    std::vector<std::vector<datafile::CodeReference>> references;
    std::vector<std::string> scriptNames;
    uint32_t maxLocals = 0;
    for (const char* input : inputs) {
        const qnlasm::Program program = qnlasm::Assemble(ReadText(input), names);
        scriptNames.push_back(std::filesystem::path(input).stem().string());
        entries.push_back({scriptNames.back(), int(blocks.size()), program.locals, program.arguments, 0});
        blocks.push_back(program.code);
        std::vector<datafile::CodeReference>& refs = references.emplace_back();
        for (const qnlasm::Reference& r : program.references) refs.push_back({uint32_t(r.offset), r.name, r.isFunction});
        maxLocals = std::max<uint32_t>(maxLocals, program.locals);
    }
    datafile::RoomRecord room;
    const auto roomCode = std::find_if(scriptNames.begin(), scriptNames.end(), [](const std::string& name) { return name.starts_with("qnl_RoomCreation_"); });
    if (roomCode != scriptNames.end()) room.creationCode = int32_t(roomCode - scriptNames.begin());
    // Scripts come before the code: binding a call needs its script's name.
    if (!inputs.empty()) {
        datafile::WriteScriptChunk(file, scriptNames);
        if (room.creationCode == 0) file.Add("GLOB").U32(0);
        else file.Add("GLOB").U32(1).U32(0);
        datafile::WriteBoundCode(file, blocks, entries, references, maxLocals);
    }
    datafile::ObjectRecord plain;
    plain.name = "obj_plain";
    datafile::Objects_AddChunk(file, {plain}, general.bytecodeVersion);
    datafile::Rooms_AddChunk(file, {room});
    if (!file.WriteTo(output)) throw std::runtime_error(std::string("cannot write ") + output);
}

} // namespace

int main(int argc, char** argv)
{
    const bool game = argc >= 3 && std::strcmp(argv[1], "--game") == 0;
    const bool data = argc == 4 && std::strcmp(argv[1], "--data") == 0;
    if (argc != 3 && !data && !game) {
        std::fprintf(stderr, "usage: qnlasm [--data] INPUT OUTPUT\n       qnlasm --game OUTPUT [INPUT...]\n");
        return 2;
    }
    try {
        // push.b names a built-in by the index this table gives it.
        Variable_BuiltIn_Init();
        if (game) WriteGame(argv[2], std::vector<const char*>(argv + 3, argv + argc));
        else WriteCodeWords(argv[argc - 2], argv[argc - 1], data);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qnlasm: %s\n", e.what());
        return 1;
    }
    return 0;
}
