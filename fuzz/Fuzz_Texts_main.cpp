// Fuzz target: any bytes as a structure text or an INI document.
#include "FuzzTexts.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzTexts_Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzTexts_Read(data, size);
    return 0;
}
