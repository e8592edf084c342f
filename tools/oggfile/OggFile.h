// Writes small sound images for the audio layer's tests, fuzz seeds and
// benchmark: a tone on every channel, encoded with libvorbisenc, and the
// plain WAV image of a mono tone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct OggClip {
    int32_t channels = 2;
    int32_t sampleRate = 44100;
    int64_t frames = 44100;
    // The tone's frequency at the first frame and at the last (a sweep when
    // they differ), in Hz, and its amplitude.
    double frequency = 1000.0;
    double sweepTo = 1000.0;
    double amplitude = 0.5;
    float quality = 0.4f;
    // When not -1, the last page states this length in frames, as a damaged
    // image may: the samples stay those of `frames`.
    int64_t statedFrames = -1;
};

std::vector<uint8_t> OggFile_Encode(const OggClip& clip);
// False when the file could not be written.
bool OggFile_Write(const std::string& path, const OggClip& clip);
// A sine of 16-bit mono samples at 48000 Hz as a WAV image.
std::vector<uint8_t> OggFile_WavTone(double hertz, double amplitude, int32_t frames);
