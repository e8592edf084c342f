// qnlasm INPUT OUTPUT: assembles a bytecode listing into its code words;
// with --data, OUTPUT is a data file with the CODE chunk (one entry named
// after INPUT) and the string table.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "datafile/Code.h"
#include "datafile/DataFile.h"
#include "qnlasm/QnlAsm.h"

int main(int argc, char** argv)
{
    const bool data = argc == 4 && std::strcmp(argv[1], "--data") == 0;
    if (argc != 3 && !data) {
        std::fprintf(stderr, "usage: qnlasm [--data] INPUT OUTPUT\n");
        return 2;
    }
    const char* input = argv[argc - 2];
    const char* output = argv[argc - 1];
    std::ifstream in(input);
    if (!in) {
        std::fprintf(stderr, "qnlasm: cannot read %s\n", input);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        qnlasm::Names names;
        datafile::DataFile file;
        if (data) names.stringPool = [&file](const std::string& s) { return static_cast<int32_t>(file.StringIndex(s)); };
        const qnlasm::Program program = qnlasm::Assemble(text.str(), names);
        if (data) {
            datafile::WriteCodeChunk(file, {program.code}, {{input, 0, 0, 0, 0}});
            if (!file.WriteTo(output)) throw std::runtime_error(std::string("cannot write ") + output);
            return 0;
        }
        std::ofstream out(output, std::ios::binary);
        out.write(reinterpret_cast<const char*>(program.code.data()), static_cast<std::streamsize>(program.code.size()));
        if (!out) throw std::runtime_error(std::string("cannot write ") + output);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qnlasm: %s\n", e.what());
        return 1;
    }
    return 0;
}
