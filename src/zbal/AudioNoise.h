// A sound instance: one playing occurrence of an asset on one voice, as far
// as decoding and the tick read it, and the voice table that holds one
// record per voice (record i plays on voice source i for its whole life).
//
// The record grows into the whole instance (gains, pitch, emitter, listener
// mask) with playback; these fields keep their names. The table is used on
// the main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct AudioNoise {
    // Owns its voice and plays, or waits to.
    bool active = false;
    // Fading out, about to be released.
    bool stopping = false;
    int32_t voiceIndex = -1;
    uint32_t instanceId = 0;
    bool loop = false;
    // Seconds; -1 means the asset's default start.
    float startOffset = 0.0f;
    // Seconds; a loop end of 0 is the end of the sound.
    double loopStart = 0.0;
    double loopEnd = 0.0;
};

std::vector<std::unique_ptr<AudioNoise>>& Audio_Voices();
// The voice that is active, not stopping and plays that instance: a fading
// sound is not found.
AudioNoise* Audio_FindNoise(uint32_t instanceId);
