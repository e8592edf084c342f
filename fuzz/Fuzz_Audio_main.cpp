// Fuzz target: any bytes as a sound image, WAV and Ogg Vorbis.
#include "FuzzAudio.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzAudio_Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzAudio_Decode(data, size);
    return 0;
}
