// wendrake_gen: writes Wendrake's data file, or turns an input script into
// a -playback recording.
//
// Usage: wendrake_gen OUT.win [-rooms FOLDER] [-font FILE]
//        wendrake_gen -playback SCRIPT [SCRIPT...] OUT.rec
// The scripts of a recording are its segments, played one after another.
// On any error it prints one line naming the cause, leaves the output as it
// was and exits 1.
#include <cstdio>
#include <cstring>

#include "wendrake/Generator.h"
#include "wendrake/Playback.h"

namespace {

constexpr const char* kUsage = "usage: wendrake_gen OUT.win [-rooms FOLDER] [-font FILE]\n       wendrake_gen -playback SCRIPT [SCRIPT...] OUT.rec\n";

std::vector<uint8_t> Recording(int argc, char** argv)
{
    return wendrakegen::Playback_Record(wendrakegen::Playback_ReadSegments(std::vector<std::string>(argv + 2, argv + argc - 1)).frames);
}

// The data file's options; false on an argument it does not know.
bool ReadOptions(int argc, char** argv, wendrakegen::GenerateOptions* options, const char** out)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-rooms") == 0 && i + 1 < argc) options->roomsDir = argv[++i];
        else if (std::strcmp(argv[i], "-font") == 0 && i + 1 < argc) options->fontFile = argv[++i];
        else if (*out == nullptr && argv[i][0] != '-') *out = argv[i];
        else return false;
    }
    return *out != nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    const bool playback = argc >= 4 && std::strcmp(argv[1], "-playback") == 0;
    wendrakegen::GenerateOptions options;
    options.roomsDir = WENDRAKE_ROOMS_DIR;
    const char* out = playback ? argv[argc - 1] : nullptr;
    if (!playback && !ReadOptions(argc, argv, &options, &out)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        std::string error;
        const std::vector<uint8_t> bytes = playback ? Recording(argc, argv) : wendrakegen::Generate(options);
        if (!wendrakegen::WriteAtomically(out, bytes, &error)) throw wendrakegen::GenerateError(error);
    } catch (const wendrakegen::GenerateError& e) {
        std::fprintf(stderr, "wendrake_gen: %s\n", e.what());
        return 1;
    }
    return 0;
}
