// Writes the load target's seed corpus: fuzz_seeds FOLDER.
#include <cstdio>

#include "FuzzSeeds.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    return FuzzSeeds_Write(argv[1]) ? 0 : 1;
}
