// Fuzz target: any bytes as a whole game data file, its window and one
// frame included.
#include "FuzzLoad.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_LoadImage(data, size, true);
    return 0;
}
