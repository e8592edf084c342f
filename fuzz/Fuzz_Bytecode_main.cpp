// Fuzz target: any bytes as the bytecode of a game's one global script, in
// an otherwise sound data file. The load checks the code; code that passes
// runs once (within the budget) when the game is prepared. The seeds
// (fuzz_seeds writes them) are code whose paths multiply with its length,
// throwing inside its try regions: mutations raise errors at other
// instructions inside them, each unwinding to a catch.
#include <vector>

#include "FuzzLoad.h"
#include "FuzzSeeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Whole words only: the entry length of a sound file is a multiple of 4.
    const std::vector<uint8_t> words(data, data + (size & ~size_t(3)));
    const std::vector<uint8_t> image = FuzzSeeds_GameWithGlobalScript(words);
    Fuzz_LoadImage(image.data(), image.size(), false);
    return 0;
}
