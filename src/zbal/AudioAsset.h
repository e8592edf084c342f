// A sound the layer can play, as far as decoding reads it: whether it is
// compressed or streamed from a file, its compressed bytes or its file, its
// name for the AL buffers that play it and its default start.
//
// The record grows into the whole asset (gain, pitch, loop points, group,
// queue fields) with the sound-asset tables; these fields keep their names.
#pragma once

#include <cstdint>
#include <string>

#include "zbal/CompressedAudioStream.h"

struct AudioAsset {
    std::string name;
    // Read from a file while it plays.
    bool streamed = false;
    // Ogg Vorbis, decoded while it plays (from memory, or from the file).
    bool compressed = false;
    // The compressed bytes decoded from memory.
    const uint8_t* streamData = nullptr;
    uint32_t streamDataLength = 0;
    std::string fileName;
    AudioFormatInfo format;
    // Seconds: where a sound of this asset starts when its play names no
    // offset.
    float startPosition = 0.0f;
};
