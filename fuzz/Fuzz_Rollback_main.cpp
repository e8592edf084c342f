// Fuzz target: any bytes as a rollback state's instances and as a value.
#include "FuzzRollback.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzRollback_Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzRollback_Read(data, size);
    return 0;
}
