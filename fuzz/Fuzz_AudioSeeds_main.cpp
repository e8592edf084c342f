// Writes the audio target's seed corpus: fuzz_audio_seeds FOLDER.
#include <cstdio>

#include "FuzzAudio.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_audio_seeds FOLDER\n");
        return 2;
    }
    return FuzzAudio_WriteSeeds(argv[1]) ? 0 : 1;
}
