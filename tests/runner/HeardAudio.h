// Reading what a run heard: the WAV that QUARNEL_AUDIO_CAPTURE collects
// (16-bit stereo at 48000 Hz, its data right after a 44-byte header).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runner/ByteText.h"

// One channel (0 left, 1 right) in full-scale units.
inline std::vector<double> HeardChannel(const std::string& wav, int channel)
{
    std::vector<double> samples;
    if (wav.size() < 44) return samples;
    const size_t frames = U32At(wav, 40) / 4;
    for (size_t i = 0; i < frames && 44 + i * 4 + 4 <= wav.size(); ++i) {
        int16_t sample = 0;
        std::memcpy(&sample, wav.data() + 44 + i * 4 + size_t(channel) * 2, 2);
        samples.push_back(sample / 32768.0);
    }
    return samples;
}

inline double HeardRms(const std::vector<double>& samples, size_t from, size_t count)
{
    double sum = 0;
    for (size_t i = from; i < from + count; ++i) sum += samples[i] * samples[i];
    return std::sqrt(sum / double(count));
}
