// Writes the load target's seed corpus, and with a second folder the
// bytecode target's: fuzz_seeds LOAD_FOLDER [BYTECODE_FOLDER].
#include <cstdio>

#include "FuzzSeeds.h"

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds LOAD_FOLDER [BYTECODE_FOLDER]\n");
        return 2;
    }
    if (!FuzzSeeds_Write(argv[1])) return 1;
    return argc == 2 || FuzzSeeds_WriteBytecode(argv[2]) ? 0 : 1;
}
